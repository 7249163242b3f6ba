// login_common_send.cpp - the blocking and asynchronous cores of the request
// sender: one fresh record per send, the default time-outs, the TLS block
// and proxy record decrypted for exactly one send, the common headers, the
// domain second chance, tracking, and the copy of the outcome back to the
// caller.
//
// Threads: blocking sends on the "Login" thread; asynchronous sends on the
// "Login" thread or the timer thread (heartbeat). Settings come from one
// snapshot per send, so a send never sees a half-written setting.
#include <cinttypes>
#include <cstring>
#include <memory>
#include <string>
#include <strings.h>
#include <vector>

#include "commlib.h"
#include "core/login_log.h"
#include "http/login_common.h"
#include "http/login_common_int.h"
#include "keso.h"
#include "track.h"
#include "zel_cfg.h"
#include "zel_login/codes.h"

namespace
{

constexpr uint32_t kTraceApiType = 6;
constexpr const char *kConfigFileCaller = "GetYRNConfigFileRspNotify";

// The plain TLS block and proxy record of one send. Both are wiped when the
// send is over, whichever way it ends.
struct SendSecrets {
    SecretBlock<HTTP_TLS_PARAM_S> tls;
    SecretBlock<HTTP_PROXY_PARAM_S> proxy;
};

// Decrypts the stored TLS record. When none is stored the library's safe
// defaults are spelled out: peer and host verification on, system CA store.
void FillTls(const LoginSettings &settings, uint32_t without_ca_verify, HTTP_TLS_PARAM_S *tls)
{
    if (settings.tls.length == 0 || zel_http_decrypt_tls_param(&settings.tls, tls) != 0) {
        KESO_SecureZero(tls, sizeof(*tls));
        tls->verify_mode = 1;
        tls->verify_server_mode = 1;
        LOG_WARN("tls param not set, verify with the system store");
    }
    if (without_ca_verify != 0) {
        tls->verify_mode = 0;
    }
}

void DecryptProxy(const HTTP_PROTECTED_PARAM_S &stored, HTTP_PROXY_PARAM_S *proxy)
{
    KESO_SecureZero(proxy, sizeof(*proxy));
    if (stored.length != 0 && zel_http_decrypt_proxy_param(&stored, proxy) != 0) {
        KESO_SecureZero(proxy, sizeof(*proxy));
        LOG_ERR("zel_http_decrypt_proxy_param failed");
    }
}

void FillProxy(const LoginSettings &settings, uint32_t signal_proxy, HTTP_PROXY_PARAM_S *proxy)
{
    KESO_SecureZero(proxy, sizeof(*proxy));
    if (signal_proxy != 0) {
        // The signal proxy is the server itself: no HTTP proxy in between.
        LOG_INFO("use signal proxy");
        return;
    }
    LOG_INFO("use native network");
    DecryptProxy(settings.proxy, proxy);
}

// What both cores do before they send: inputs, time-outs, TLS, proxy, headers.
uint32_t PrepareRecord(const tagHTTP_REQUEST &caller, const LoginSettings &settings, uint32_t signal_proxy,
                       uint32_t without_ca_verify, SendSecrets *secrets, std::vector<tagHTTP_HEADER> *headers,
                       tagHTTP_REQUEST *local)
{
    LoginCopyRequestInputs(caller, local);
    local->tcp_timeout = caller.tcp_timeout != 0 ? caller.tcp_timeout : settings.init.tcpCreate_time_out;
    local->request_timeout =
        caller.request_timeout != 0 ? caller.request_timeout : settings.init.request_time_out;
    local->reserved = 0;
    if (!secrets->tls.valid() || !secrets->proxy.valid()) {
        return LOGIN_E_ERR_MALLOC_FAILED;
    }
    FillTls(settings, without_ca_verify, secrets->tls.get());
    local->tls = secrets->tls.get();
    FillProxy(settings, signal_proxy, secrets->proxy.get());
    local->proxy = secrets->proxy.get();
    if (settings.header.version[0] != '\0') {
        return AddCommonHeader(local, settings.header, headers);
    }
    return 0;
}

// The domain second chance: a time-out on an address that the address walk
// found for the user-server domain is tried once more by that domain name.
bool SecondChanceUrl(const tagHTTP_REQUEST &record, uint32_t result, std::string *url)
{
    if (result != ZEL_HTTP_E_TIMEOUT || LoginIsLocalDeployment()) {
        return false;
    }
    std::string prefix;
    std::string host;
    std::string rest;
    if (GetLoginHostName(record.url, &prefix, &host, &rest) != 0 || KESO_IsDomain(host.c_str()) != 0) {
        return false;
    }
    std::string domain = LoginDomainForSecondChance(host);
    if (domain.empty()) {
        return false;
    }
    *url = prefix + domain + rest;
    return true;
}

constexpr size_t kTraceBodyMax = 4096;

void TrackOutcome(const char *url, const tagHTTP_REQUEST &local, uint32_t result, uint32_t track)
{
    const char *body = local.resp_body != nullptr ? local.resp_body : "";
    // The tracking library cuts its lines at 4 KB: masking more of a large
    // answer (the service data runs to hundreds of KB) is wasted on every send.
    // The raw copy holds the answer's tokens: wiped once it is masked.
    std::string raw(body, strnlen(body, kTraceBodyMax));
    std::string masked = LogStream::FilterWord(raw, LOG_REG_TOKEN);
    KESO_SecureZero(&raw[0], raw.size());
    Track_AddTraceApiLog(
        kTraceApiType, 0, "url: %s, result: %d, responseCode: %d, requestId: %s, responseBody: %s", url,
        static_cast<int>(result), static_cast<int>(local.status), local.request_id, masked.c_str());
    if (result == 0 && local.status == LOGIN_HTTP_STATUS_OK) {
        return;
    }
    if (track == 1) {
        track_http_error(url, local.request_id, result, local.status, masked.c_str());
    }
    LoginRaiseTransferAlert(local.url, result);
}

void CopyOutcome(const tagHTTP_REQUEST &local, tagHTTP_REQUEST *caller)
{
    LoginCopyTextLogged(caller->local_ip, sizeof(caller->local_ip), local.local_ip);
    LoginCopyTextLogged(caller->primary_ip, sizeof(caller->primary_ip), local.primary_ip);
    caller->resp_body = local.resp_body;
    caller->resp_body_len = local.resp_body_len;
    caller->status = local.status;
    LoginCopyTextLogged(caller->request_id, sizeof(caller->request_id), local.request_id);
    caller->resp_headers = local.resp_headers;
    caller->resp_header_count = local.resp_header_count;
    LoginCopyTextLogged(caller->host_used, sizeof(caller->host_used), local.host_used);
}

} // namespace

int32_t LoginDeployMode()
{
    return ZelGetGlobalInt32CfgWithDefVal(CFG_DEPLOY_MODE, -1);
}

bool LoginIsLocalDeployment()
{
    return LoginDeployMode() == 1;
}

uint32_t CommonHttpSynSend(tagHTTP_REQUEST *record, uint32_t port, uint32_t signal_proxy,
                           uint32_t without_ca_verify, uint32_t handle_type)
{
    if (record == nullptr) {
        return LOGIN_E_ERR_PARAM_INVALID;
    }
    const LoginSettings settings = LoginSettingsSnapshot();
    tagHTTP_REQUEST local;
    SendSecrets secrets;
    std::vector<tagHTTP_HEADER> headers;
    uint32_t ret =
        PrepareRecord(*record, settings, signal_proxy, without_ca_verify, &secrets, &headers, &local);
    if (ret != 0) {
        return ret;
    }
    ret = commonHttpSynEx(&local, port, signal_proxy, handle_type);
    std::string second;
    if (SecondChanceUrl(*record, ret, &second)) {
        LOG_INFO("retry by domain after time-out");
        LoginResetAnswer(&local);
        LoginCopyTextLogged(local.url, sizeof(local.url), second.c_str());
        ret = commonHttpSynEx(&local, port, signal_proxy, handle_type);
    }
    TrackOutcome(record->url, local, ret, record->track);
    CopyOutcome(local, record);
    return ret;
}

uint32_t CommonHttpAsynSend(tagHTTP_REQUEST *record, ZEL_HTTP_HANDLE *handle, uint32_t signal_proxy,
                            const char *caller)
{
    if (record == nullptr) {
        return LOGIN_E_ERR_PARAM_INVALID;
    }
    const char *name = caller != nullptr ? caller : "";
    const LoginSettings settings = LoginSettingsSnapshot();
    tagHTTP_REQUEST local;
    SendSecrets secrets;
    std::vector<tagHTTP_HEADER> headers;
    uint32_t ret = PrepareRecord(*record, settings, signal_proxy, 0, &secrets, &headers, &local);
    if (ret != 0) {
        return ret;
    }
    local.callback = record->callback;
    local.user_word = record->user_word;
    (void)LoginCopyTextLogged(local.connect_to, sizeof(local.connect_to), record->connect_to);
    LoginApplyRoute(&local);
    // The configuration-file download of a local deployment goes through the
    // inner proxy in place of the outer one.
    if (LoginIsLocalDeployment() && std::strcmp(name, kConfigFileCaller) == 0 && signal_proxy == 0 &&
        settings.inner_proxy.length != 0) {
        LOG_INFO("is inner http proxy");
        DecryptProxy(settings.inner_proxy, secrets.proxy.get());
    }
    // The library copies the record, the headers and both blocks before it
    // returns (its documented contract), so they are wiped on return below.
    ret = zel_http_asyn_send(&local, handle);
    if (handle != nullptr) {
        LOG_INFO("[asyn:%s][handle:%d][reqid:%s][req:%s][req_timeout:%d][tcp_timeout:%d] init.", name,
                 static_cast<int>(*handle), local.request_id, local.url,
                 static_cast<int>(local.request_timeout), static_cast<int>(local.tcp_timeout));
    }
    LoginCopyTextLogged(record->request_id, sizeof(record->request_id), local.request_id);
    return ret;
}

uint32_t AddCommonHeader(tagHTTP_REQUEST *record, const UsgHttpHeader &values,
                         std::vector<tagHTTP_HEADER> *storage)
{
    if (record == nullptr || storage == nullptr) {
        return LOGIN_E_ERR_PARAM_INVALID;
    }
    uint32_t caller_count = record->headers != nullptr ? record->header_count : 0;
    // At most one "user-agent" is counted, so the array can never be short.
    uint32_t has_agent = 0;
    for (uint32_t i = 0; i < caller_count; ++i) {
        if (strcasecmp(record->headers[i].name, "user-agent") == 0) {
            has_agent = 1;
            break;
        }
    }
    bool add_agent = has_agent == 0 && values.user_agent[0] != '\0';
    try {
        // Without a user agent to add, the last entry stays empty (ignored).
        storage->assign(caller_count + 5 - has_agent, tagHTTP_HEADER{});
    } catch (const std::bad_alloc &) {
        LOG_ERR("header assign mem failed");
        return LOGIN_E_ERR_MALLOC_FAILED;
    }
    tagHTTP_HEADER *out = storage->data();
    LoginFillHeader(out++, "x-request-terminal-version", values.version);
    LoginFillHeader(out++, "x-request-terminal-appid", values.app_id);
    LoginFillHeader(out++, "x-request-terminal-platform", values.os_name);
    LoginFillHeader(out++, "x-request-terminal-devicemodel", values.device_model);
    for (uint32_t i = 0; i < caller_count; ++i) {
        *out++ = record->headers[i];
    }
    if (add_agent) {
        LoginFillHeader(out++, "user-agent", values.user_agent);
    }
    record->headers = storage->data();
    record->header_count = static_cast<uint32_t>(storage->size());
    return 0;
}
