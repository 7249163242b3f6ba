// login_common_attempt.cpp - one blocking attempt (plain or interruptible),
// the interruption slots of CFG_LOGIN_INTERRUPT, and the record helpers the
// sender files share.
//
// Interruption: another library sets the flag word of CFG_LOGIN_INTERRUPT
// and releases the handles it finds in the slots. A handle is registered
// before its send and the flag is read again after the registration was
// written, so a flag set at any moment either stops the send before it
// starts or finds the handle in its slot.
#include <cinttypes>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>
#include <strings.h>

#include "commlib.h"
#include "core/login_log.h"
#include "http/login_common.h"
#include "http/login_common_int.h"
#include "keso.h"
#include "zel_cfg.h"
#include "zel_login/codes.h"

namespace
{

constexpr size_t kProxyMaskInput = 256;
constexpr size_t kProxyMaskKeepTail = 6;
constexpr size_t kProxyMaskMinLength = 8;

// The record is read, changed and written whole: the module's own changes
// (a slot by the worker, the flag by a cancel) go one at a time, so neither
// overwrites the other.
std::mutex g_interruptMutex;

ZEL_CFG_LOGIN_INTERRUPT_S ReadInterrupt()
{
    ZEL_CFG_LOGIN_INTERRUPT_S record;
    std::memset(&record, 0, sizeof(record));
    (void)ZelGetGlobalCfg(CFG_LOGIN_INTERRUPT, &record, sizeof(record));
    return record;
}

void WriteInterrupt(const ZEL_CFG_LOGIN_INTERRUPT_S &record)
{
    (void)ZelSetGlobalCfg(CFG_LOGIN_INTERRUPT, &record, sizeof(record));
}

uint32_t SendInterruptible(tagHTTP_REQUEST *record)
{
    ZEL_HTTP_HANDLE handle = 0;
    uint32_t ret = zel_http_create_handle(record, 0, &handle);
    if (ret != 0) {
        return ret;
    }
    if (!LoginInterruptRegister(handle)) {
        (void)zel_http_release_handle(handle);
        LOG_WARN("login interrupted before send");
        return LOGIN_E_ERR_LOGIN_INTERRUPTED;
    }
    return zel_http_syn_send_with_handle(handle, record);
}

} // namespace

uint32_t LoginInterruptFlag()
{
    return ReadInterrupt().interrupt;
}

bool LoginInterruptRegister(ZEL_HTTP_HANDLE handle)
{
    std::lock_guard<std::mutex> lock(g_interruptMutex);
    ZEL_CFG_LOGIN_INTERRUPT_S record = ReadInterrupt();
    if (record.interrupt != 0) {
        return false;
    }
    for (ZEL_CFG_INTERRUPT_SLOT_S &slot : record.slots) {
        if (slot.in_use == 0) {
            slot.in_use = 1;
            slot.handle = handle;
            slot.start_ms = KESO_GetTickMs();
            WriteInterrupt(record);
            break;
        }
    }
    // A flag raised while the slot was being written may have missed it.
    return LoginInterruptFlag() == 0;
}

void LoginInterruptClearSlots()
{
    std::lock_guard<std::mutex> lock(g_interruptMutex);
    ZEL_CFG_LOGIN_INTERRUPT_S record = ReadInterrupt();
    std::memset(record.slots, 0, sizeof(record.slots));
    WriteInterrupt(record);
}

void LoginInterruptRaise()
{
    std::lock_guard<std::mutex> lock(g_interruptMutex);
    ZEL_CFG_LOGIN_INTERRUPT_S record = ReadInterrupt();
    record.interrupt = 1;
    WriteInterrupt(record);
    // Released under the lock, so the worker cannot clear a slot (and reuse
    // its handle number) between the read and the release.
    for (const ZEL_CFG_INTERRUPT_SLOT_S &slot : record.slots) {
        if (slot.in_use != 0) {
            LOG_INFO("interrupt: release handle %u", slot.handle);
            (void)zel_http_release_handle(slot.handle);
        }
    }
}

void LoginInterruptLower()
{
    std::lock_guard<std::mutex> lock(g_interruptMutex);
    ZEL_CFG_LOGIN_INTERRUPT_S record = ReadInterrupt();
    record.interrupt = 0;
    WriteInterrupt(record);
}

void ProxySensitiveConfig(const char *proxy_url, char *out, uint32_t out_size)
{
    if (out == nullptr || out_size == 0) {
        return;
    }
    out[0] = '\0';
    if (proxy_url == nullptr) {
        return;
    }
    std::string text(proxy_url, strnlen(proxy_url, kProxyMaskInput - 1));
    if (text.size() >= kProxyMaskMinLength) {
        for (size_t i = 1; i + kProxyMaskKeepTail < text.size(); ++i) {
            text[i] = '*';
        }
    }
    (void)LoginCopyTextLogged(out, out_size, text.c_str());
}

uint32_t ZelHttpSynSendCommon(tagHTTP_REQUEST *record, uint32_t handle_type)
{
    if (record == nullptr) {
        LOG_ERR("param is null");
        return LOGIN_E_ERR_PARAM_INVALID;
    }
    const uint64_t start = KESO_GetTickMs();
    uint32_t ret = 0;
    if (handle_type == LOGIN_HTTP_HANDLE_PLAIN) {
        ret = zel_http_syn_send_ex(record, 0);
    } else if (handle_type == LOGIN_HTTP_HANDLE_INTERRUPTIBLE) {
        ret = SendInterruptible(record);
    }
    IntelligentAnalyseDoStubToLog("HTTP", "[reqid:%s][resp:%s] status = %d. httpHandleType:%d",
                                  record->request_id, record->url, static_cast<int>(record->status),
                                  static_cast<int>(handle_type));
    if (ret != 0) {
        // The proxy through the log's own proxy mask, as every other line
        // that names it: a half-masked address would give it away.
        const std::string proxy = LogStream::FilterWord(
            record->proxy != nullptr ? std::string(record->proxy->server_uri,
                                                   strnlen(record->proxy->server_uri, kProxyMaskInput - 1))
                                     : std::string(),
            LOG_REG_PROXY);
        LOG_ERR("http request error, res: %d, url: %s, requestId: %s, proxyUrl: %s, reqestTime: %llu, "
                "lastErr: %d",
                static_cast<int>(ret), record->url, record->request_id, proxy.c_str(),
                static_cast<unsigned long long>(KESO_GetTickMs() - start),
                static_cast<int>(KESO_GetLastErr()));
    }
    return ret;
}

void LoginFillHeader(tagHTTP_HEADER *entry, const char *name, const char *value)
{
    (void)LoginCopyTextLogged(entry->name, sizeof(entry->name), name);
    (void)LoginCopyTextLogged(entry->value, sizeof(entry->value), value);
}

uint32_t addHeader(tagHTTP_HEADER *entry, const char *name, const char *value)
{
    if (entry == nullptr) {
        return 0;
    }
    std::memset(entry, 0, sizeof(*entry));
    if (name == nullptr || value == nullptr || value[0] == '\0') {
        return 0;
    }
    if (!LoginCopyTextLogged(entry->name, sizeof(entry->name), name) ||
        !LoginCopyTextLogged(entry->value, sizeof(entry->value), value)) {
        std::memset(entry, 0, sizeof(*entry));
        return 0;
    }
    return 1;
}

void LoginCopyRequestInputs(const tagHTTP_REQUEST &caller, tagHTTP_REQUEST *local)
{
    std::memset(local, 0, sizeof(*local));
    (void)LoginCopyTextLogged(local->url, sizeof(local->url), caller.url);
    local->method = caller.method;
    local->body = caller.body;
    local->body_len = caller.body_len;
    local->headers = caller.headers;
    local->header_count = caller.header_count;
    local->headers_ex = caller.headers_ex;
    local->header_ex_count = caller.header_ex_count;
    local->pass_through = caller.pass_through;
    local->tcp_timeout = caller.tcp_timeout;
    local->request_timeout = caller.request_timeout;
    local->track = caller.track;
}

void LoginResetAnswer(tagHTTP_REQUEST *record)
{
    LoginFreeHttpBody(&record->resp_body);
    record->resp_body_len = 0;
    zel_http_free(record->resp_headers);
    record->resp_headers = nullptr;
    record->resp_header_count = 0;
    record->status = 0;
    record->request_id[0] = '\0';
    record->local_ip[0] = '\0';
    record->primary_ip[0] = '\0';
}

void LoginFreeHttpBody(char **body)
{
    if (body == nullptr || *body == nullptr) {
        return;
    }
    KESO_SecureZero(*body, std::strlen(*body));
    zel_http_free(*body);
    *body = nullptr;
}

void LoginFreeSecret(char **text)
{
    if (text == nullptr || *text == nullptr) {
        return;
    }
    KESO_SecureZero(*text, std::strlen(*text));
    KESO_MemFreeSetNull(text);
}

void IntelligentAnalyseDoStubToLog(const char *tag, const char *fmt, ...)
{
    char line[2048];
    va_list args;
    va_start(args, fmt);
    (void)std::vsnprintf(line, sizeof(line), fmt, args);
    va_end(args);
    LOG_INFO("[%s] %s", tag != nullptr ? tag : "", line);
}

std::string LoginBareHost(const std::string &host)
{
    return StringHelper::RemoveIpv6Brackets(host);
}

std::string LoginUrlHost(const std::string &host)
{
    return StringHelper::Ipv6AddrCheckAndAddBrackets(LoginBareHost(host));
}

bool LoginIsPlainHost(const std::string &host)
{
    if (host.empty()) {
        return false;
    }
    for (char ch : host) {
        const bool ok = (ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z') || (ch >= '0' && ch <= '9') ||
                        ch == '.' || ch == '-' || ch == '_' || ch == ':' || ch == '[' || ch == ']';
        if (!ok) {
            return false;
        }
    }
    return true;
}

std::string LoginHttpsUrl(const std::string &host, uint32_t port, const std::string &path)
{
    return "https://" + LoginHostPort(host, port) + path;
}

std::string LoginHostPort(const std::string &host, uint32_t port)
{
    return LoginUrlHost(host) + ":" + std::to_string(port);
}

bool LoginSameHost(const std::string &a, const std::string &b)
{
    std::string x = LoginBareHost(a);
    std::string y = LoginBareHost(b);
    return !x.empty() && x.size() == y.size() && strcasecmp(x.c_str(), y.c_str()) == 0;
}
