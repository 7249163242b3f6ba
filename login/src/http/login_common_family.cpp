// login_common_family.cpp - the send functions the request handlers call:
// each fills a zeroed record from its arguments, runs one of the two cores
// and hands the outcome back. Also the basic-authorization value, the copy
// of an asynchronous body, and the upgrade download.
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <string>

#include "commlib.h"
#include "core/login_log.h"
#include "http/login_common.h"
#include "http/login_common_int.h"
#include "keso.h"
#include "zel_login/codes.h"

namespace
{

constexpr uint32_t kDownloadTotalTimeoutS = 3600;
constexpr size_t kAuthPlainSize = 512;
constexpr const char *kBasicPrefix = " Basic ";

struct SynArgs {
    const char *url;
    const char *body;
    uint32_t body_len;
    uint32_t method;
    const tagHTTP_HEADER *headers;
    uint32_t header_count;
    const tagHTTP_HEADER_EX *headers_ex;
    uint32_t header_ex_count;
    uint32_t pass_through;
    uint32_t track;
};

void FillRecord(const SynArgs &args, tagHTTP_REQUEST *record)
{
    std::memset(record, 0, sizeof(*record));
    (void)LoginCopyTextLogged(record->url, sizeof(record->url), args.url);
    record->method = args.method;
    record->body = args.body;
    record->body_len = args.body_len;
    record->headers = args.headers;
    record->header_count = args.header_count;
    record->headers_ex = args.headers_ex;
    record->header_ex_count = args.header_ex_count;
    record->pass_through = args.pass_through;
    record->track = args.track;
}

// Hands body, status and request id to the caller's out parameters; the
// body is the caller's from now on. Response headers not asked for are
// freed here.
void HandBack(tagHTTP_REQUEST *record, char **out_body, uint32_t *out_status, char *out_request_id)
{
    if (out_body != nullptr) {
        *out_body = record->resp_body;
    } else {
        LoginFreeHttpBody(&record->resp_body);
    }
    record->resp_body = nullptr;
    if (out_status != nullptr) {
        *out_status = record->status;
    }
    if (out_request_id != nullptr) {
        (void)LoginCopyTextLogged(out_request_id, LOGIN_REQUEST_ID_SIZE, record->request_id);
    }
}

void DropHeaders(tagHTTP_REQUEST *record)
{
    zel_http_free(record->resp_headers);
    record->resp_headers = nullptr;
    record->resp_header_count = 0;
}

uint32_t SynSendPlain(const SynArgs &args, char **out_body, uint32_t *out_status, char *out_request_id,
                      uint32_t port, uint32_t signal_proxy, uint32_t without_ca_verify)
{
    tagHTTP_REQUEST record;
    FillRecord(args, &record);
    uint32_t ret = CommonHttpSynSend(&record, port, signal_proxy, nullptr, 0, without_ca_verify,
                                     LOGIN_HTTP_HANDLE_PLAIN);
    HandBack(&record, out_body, out_status, out_request_id);
    DropHeaders(&record);
    return ret;
}

uint32_t AsynSend(const SynArgs &args, ZEL_HTTP_ASYN_CB callback, const char *caller, uint32_t user_word,
                  char *out_request_id, uint32_t tcp_timeout, uint32_t request_timeout, uint32_t signal_proxy)
{
    tagHTTP_REQUEST record;
    FillRecord(args, &record);
    record.callback = callback;
    record.user_word = user_word;
    record.tcp_timeout = tcp_timeout;
    record.request_timeout = request_timeout;
    ZEL_HTTP_HANDLE handle = 0;
    uint32_t ret = CommonHttpAsynSend(&record, &handle, signal_proxy, caller);
    if (out_request_id != nullptr) {
        (void)LoginCopyTextLogged(out_request_id, LOGIN_REQUEST_ID_SIZE, record.request_id);
    }
    return ret;
}

} // namespace

uint32_t HTTP_SynSend(const char *url, const char *body, uint32_t body_len, uint32_t method,
                      const tagHTTP_HEADER *headers, uint32_t header_count, uint32_t pass_through,
                      char **out_body, uint32_t *out_status, char *out_request_id, uint32_t port,
                      uint32_t signal_proxy)
{
    SynArgs args{url, body, body_len, method, headers, header_count, nullptr, 0, pass_through, 1};
    return SynSendPlain(args, out_body, out_status, out_request_id, port, signal_proxy, 0);
}

uint32_t HTTP_SynSendWithOutCaVerify(const char *url, const char *body, uint32_t body_len, uint32_t method,
                                     const tagHTTP_HEADER *headers, uint32_t header_count,
                                     uint32_t pass_through, char **out_body, uint32_t *out_status,
                                     char *out_request_id, uint32_t port, uint32_t signal_proxy)
{
    SynArgs args{url, body, body_len, method, headers, header_count, nullptr, 0, pass_through, 1};
    return SynSendPlain(args, out_body, out_status, out_request_id, port, signal_proxy, 1);
}

uint32_t HTTP_SynSendWithExHeader(const char *url, const char *body, uint32_t body_len, uint32_t method,
                                  const tagHTTP_HEADER *headers, uint32_t header_count,
                                  const tagHTTP_HEADER_EX *headers_ex, uint32_t header_ex_count,
                                  char **out_body, uint32_t *out_status, char *out_request_id, uint32_t port,
                                  uint32_t signal_proxy)
{
    SynArgs args{url, body, body_len, method, headers, header_count, headers_ex, header_ex_count, 0, 1};
    return SynSendPlain(args, out_body, out_status, out_request_id, port, signal_proxy, 0);
}

uint32_t HTTP_SynSendEx(tagHTTP_REQUEST *record, char **out_body, uint32_t *out_status, char *out_request_id,
                        uint32_t port, uint32_t signal_proxy, uint32_t handle_type)
{
    if (record == nullptr) {
        return LOGIN_E_ERR_PARAM_INVALID;
    }
    uint32_t ret = CommonHttpSynSend(record, port, signal_proxy, nullptr, 0, 0, handle_type);
    HandBack(record, out_body, out_status, out_request_id);
    DropHeaders(record);
    return ret;
}

uint32_t HTTP_SynSendGetHostIp(const char *url, const char *body, uint32_t body_len, uint32_t method,
                               const tagHTTP_HEADER *headers, uint32_t header_count,
                               const tagHTTP_HEADER_EX *headers_ex, uint32_t header_ex_count, char **out_body,
                               uint32_t *out_status, char *out_request_id, char *host_out, uint32_t host_size,
                               char *local_out, uint32_t local_size, uint32_t track, uint32_t port,
                               uint32_t signal_proxy)
{
    SynArgs args{url, body, body_len, method, headers, header_count, headers_ex, header_ex_count, 0, track};
    tagHTTP_REQUEST record;
    FillRecord(args, &record);
    uint32_t ret =
        CommonHttpSynSend(&record, port, signal_proxy, host_out, host_size, 0, LOGIN_HTTP_HANDLE_PLAIN);
    if (local_out != nullptr && local_size != 0) {
        (void)LoginCopyTextLogged(local_out, local_size, record.local_ip);
    }
    HandBack(&record, out_body, out_status, out_request_id);
    DropHeaders(&record);
    return ret;
}

uint32_t HTTP_SynSendGetHostIpEx(const char *url, const char *body, uint32_t body_len, uint32_t method,
                                 const tagHTTP_HEADER *headers, uint32_t header_count,
                                 const tagHTTP_HEADER_EX *headers_ex, uint32_t header_ex_count,
                                 char **out_body, uint32_t *out_status, char *out_request_id, char *host_out,
                                 uint32_t host_size, char *local_out, uint32_t local_size, uint32_t track,
                                 uint32_t port, uint32_t signal_proxy, tagHTTP_HEADER **out_headers,
                                 uint32_t *out_header_count)
{
    SynArgs args{url, body, body_len, method, headers, header_count, headers_ex, header_ex_count, 0, track};
    tagHTTP_REQUEST record;
    FillRecord(args, &record);
    uint32_t ret = CommonHttpSynSend(&record, port, signal_proxy, host_out, host_size, 0,
                                     LOGIN_HTTP_HANDLE_INTERRUPTIBLE);
    LoginInterruptClearSlots();
    if (local_out != nullptr && local_size != 0) {
        (void)LoginCopyTextLogged(local_out, local_size, record.local_ip);
    }
    HandBack(&record, out_body, out_status, out_request_id);
    if (out_headers != nullptr && out_header_count != nullptr) {
        *out_headers = record.resp_headers;
        *out_header_count = record.resp_header_count;
        record.resp_headers = nullptr;
    }
    DropHeaders(&record);
    return ret;
}

uint32_t HTTP_AsynSend(const char *url, const char *body, uint32_t body_len, uint32_t method,
                       const tagHTTP_HEADER *headers, uint32_t header_count, ZEL_HTTP_ASYN_CB callback,
                       const char *caller, uint32_t user_word, char *out_request_id, uint32_t tcp_timeout,
                       uint32_t request_timeout, uint32_t signal_proxy)
{
    SynArgs args{url, body, body_len, method, headers, header_count, nullptr, 0, 0, 0};
    return AsynSend(args, callback, caller, user_word, out_request_id, tcp_timeout, request_timeout,
                    signal_proxy);
}

uint32_t HTTP_AsynSendWithExHeaders(const char *url, const char *body, uint32_t body_len, uint32_t method,
                                    const tagHTTP_HEADER *headers, uint32_t header_count,
                                    const tagHTTP_HEADER_EX *headers_ex, uint32_t header_ex_count,
                                    ZEL_HTTP_ASYN_CB callback, const char *caller, uint32_t user_word,
                                    char *out_request_id, uint32_t tcp_timeout, uint32_t request_timeout,
                                    uint32_t signal_proxy)
{
    SynArgs args{url, body, body_len, method, headers, header_count, headers_ex, header_ex_count, 0, 0};
    return AsynSend(args, callback, caller, user_word, out_request_id, tcp_timeout, request_timeout,
                    signal_proxy);
}

namespace
{

// The base64 text of "user:password" into a std::string that is wiped by
// the caller; the plain text is wiped here.
uint32_t EncodeCredentials(const char *user, const char *password, std::string *encoded)
{
    char plain[kAuthPlainSize];
    int len = std::snprintf(plain, sizeof(plain), "%s:%s", user, password);
    if (len < 0 || static_cast<size_t>(len) >= sizeof(plain)) {
        KESO_SecureZero(plain, sizeof(plain));
        LOG_ERR("secure func return err:%d", len);
        return LOGIN_E_ERR_SECURE_FUNC_FAILED;
    }
    const uint32_t out_size = (static_cast<uint32_t>(len) + 2) / 3 * 4 + 1;
    char *out = static_cast<char *>(KESO_MemMallocSetNull(out_size));
    if (out == nullptr) {
        KESO_SecureZero(plain, sizeof(plain));
        LOG_ERR("malloc failed!");
        return LOGIN_E_ERR_MALLOC_FAILED;
    }
    uint32_t out_len = 0;
    uint32_t ret = PLX_BASE64Encode(reinterpret_cast<const uint8_t *>(plain), static_cast<uint32_t>(len), out,
                                    out_size, &out_len);
    KESO_SecureZero(plain, sizeof(plain));
    if (ret == 0) {
        encoded->assign(out, out_len);
    }
    LoginFreeSecret(&out);
    if (ret != 0) {
        LOG_ERR("PLX_BASE64Encode error!");
        return LOGIN_E_ERR_ENCODE_FAILED;
    }
    return 0;
}

} // namespace

uint32_t HTTP_CreateAuthCode(const char *user, const char *password, char **out, uint32_t *out_size,
                             uint32_t prefix)
{
    if (user == nullptr || password == nullptr || out == nullptr || out_size == nullptr) {
        return LOGIN_E_ERR_PARAM_INVALID;
    }
    std::string encoded;
    uint32_t ret = EncodeCredentials(user, password, &encoded);
    if (ret == 0) {
        std::string value = prefix != 0 ? kBasicPrefix + encoded : encoded;
        char *copy = static_cast<char *>(KESO_MemMallocSetNull(value.size() + 1));
        if (copy == nullptr) {
            LOG_ERR("malloc failed!");
            ret = LOGIN_E_ERR_MALLOC_FAILED;
        } else {
            std::memcpy(copy, value.c_str(), value.size() + 1);
            *out = copy;
            *out_size = static_cast<uint32_t>(value.size() + 1);
        }
        KESO_SecureZero(&value[0], value.size());
    }
    if (!encoded.empty()) {
        KESO_SecureZero(&encoded[0], encoded.size());
    }
    return ret;
}

char *HTTP_GetStringFromBody(const char *body, uint32_t body_len)
{
    if (body == nullptr || body_len == 0) {
        return nullptr;
    }
    char *copy = static_cast<char *>(KESO_MemMallocSetNull(static_cast<size_t>(body_len) + 1));
    if (copy == nullptr) {
        LOG_ERR("malloc failed!");
        return nullptr;
    }
    std::memcpy(copy, body, body_len);
    return copy;
}

uint32_t HTTP_Download(const char *url, const char *file_name, uint32_t resume, uint64_t start_offset,
                       ZEL_HTTP_ASYN_CB on_done, ZEL_HTTP_PROGRESS_CB on_progress, uint32_t user_word,
                       ZEL_HTTP_HANDLE *handle, char *out_request_id, const HTTP_TLS_PARAM_S *tls)
{
    if (tls == nullptr) {
        LOG_ERR("params error! pstTlsParam is null");
        return LOGIN_E_ERR_PARAM_INVALID;
    }
    const LoginSettings settings = LoginSettingsSnapshot();
    SecretBlock<HTTP_DOWNLOAD_S> record;
    SecretBlock<HTTP_PROXY_PARAM_S> proxy;
    if (!record.valid() || !proxy.valid()) {
        return LOGIN_E_ERR_MALLOC_FAILED;
    }
    HTTP_DOWNLOAD_S *download = record.get();
    (void)LoginCopyTextLogged(download->url, sizeof(download->url), url);
    (void)LoginCopyTextLogged(download->file_name, sizeof(download->file_name), file_name);
    download->resume = resume;
    download->start_offset = start_offset;
    download->on_done = on_done;
    download->on_progress = on_progress;
    download->user_word = user_word;
    (void)LoginCopyTextLogged(download->ca_cert_path, sizeof(download->ca_cert_path), tls->ca_cert_path);
    download->verify_mode = tls->verify_mode;
    download->tcp_timeout = settings.init.tcpCreate_time_out;
    download->total_timeout = kDownloadTotalTimeoutS;
    if (settings.proxy.length != 0 && zel_http_decrypt_proxy_param(&settings.proxy, proxy.get()) == 0) {
        download->proxy = proxy.get();
    }
    // The library copies the proxy record before it returns; the block is
    // wiped when `proxy` goes out of scope.
    uint32_t ret = zel_http_download_file(download, handle);
    if (out_request_id != nullptr) {
        (void)LoginCopyTextLogged(out_request_id, LOGIN_REQUEST_ID_SIZE, download->request_id);
    }
    return ret;
}
