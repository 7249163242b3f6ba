// login_common_family.cpp - the HTTP_* send families: each turns its
// arguments into a request record, runs the one exchange and hands the
// outcome back through its out parameters. Also the basic-authorization
// value, the copy of an asynchronous body, and the upgrade download.
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <string>
#include <utility>

#include "commlib.h"
#include "core/login_log.h"
#include "http/login_common.h"
#include "http/login_common_exchange.h"
#include "http/login_common_int.h"
#include "keso.h"
#include "zel_login/codes.h"

namespace
{

// Goes into the download record's total_timeout. The connect timeout of the same download comes
// from the settings instead.
constexpr uint32_t kDownloadTotalTimeoutS = 3600;
// Must hold user, colon, password and the terminating zero, so user and password together may take
// at most 510 bytes; EncodeCredentials rejects anything longer.
constexpr size_t kAuthPlainSize = 512;
// Both blanks are part of the value: the last one separates the scheme from the base64 text, and
// the first one is handed to the caller too, so the result starts with a blank.
constexpr const char *kBasicPrefix = " Basic ";

// The named fields every family shares.
LoginRequest Request(std::string url, const char *body, uint32_t body_len, uint32_t method,
                     const tagHTTP_HEADER *headers, uint32_t header_count, uint32_t port,
                     uint32_t signal_proxy)
{
    // Fields not set here keep what LoginRequest starts with; each send form adds its own extras,
    // such as headers_ex or pass_through, before the exchange runs.
    LoginRequest request;
    request.url = std::move(url);
    request.method = method;
    request.body = body;
    request.body_len = body_len;
    request.headers = headers;
    request.header_count = header_count;
    request.port = port;
    request.signal_proxy = signal_proxy;
    return request;
}

// Hands body, status and request id to the caller's out parameters; the
// body is the caller's from now on.
void HandBack(LoginAnswer *answer, char **out_body, uint32_t *out_status, char *out_request_id)
{
    // The body leaves the answer only when the caller gave a place for it; with a null out_body it
    // stays with the answer. Each of the three parameters is optional by itself.
    if (out_body != nullptr) {
        *out_body = answer->TakeBody();
    }
    if (out_status != nullptr) {
        *out_status = answer->status();
    }
    // No size comes with this pointer, so a non-null buffer must have room for
    // LOGIN_REQUEST_ID_SIZE bytes.
    if (out_request_id != nullptr) {
        (void)LoginCopyTextLogged(out_request_id, LOGIN_REQUEST_ID_SIZE, answer->request_id());
    }
}

// Copies the host that was used and the local address into buffers whose sizes the caller states.
// A null buffer or a size of zero skips that one copy and leaves the other unaffected.
void HandBackHosts(const LoginAnswer &answer, char *host_out, uint32_t host_size, char *local_out,
                   uint32_t local_size)
{
    if (host_out != nullptr && host_size != 0) {
        (void)LoginCopyTextLogged(host_out, host_size, answer.host_used());
    }
    if (local_out != nullptr && local_size != 0) {
        (void)LoginCopyTextLogged(local_out, local_size, answer.local_ip());
    }
}

// Common end of the plain blocking forms. The out parameters are filled whatever the exchange
// returned, so a caller may find a status or request id next to an error code. It has to happen
// here because the answer is gone when this function returns.
uint32_t SynSend(const LoginRequest &request, char **out_body, uint32_t *out_status, char *out_request_id)
{
    LoginAnswer answer;
    const uint32_t ret = LoginExchange(request, &answer);
    HandBack(&answer, out_body, out_status, out_request_id);
    return ret;
}

// Common end of the asynchronous forms: completes the request the caller has begun with the
// callback, its user word and both timeouts, then starts the exchange. The return value is that of
// LoginExchange; the request id is the only thing copied out of the answer here.
uint32_t AsynSend(LoginRequest *request, ZEL_HTTP_ASYN_CB callback, const char *caller, uint32_t user_word,
                  char *out_request_id, uint32_t tcp_timeout, uint32_t request_timeout)
{
    request->callback = callback;
    request->caller = caller;
    request->user_word = user_word;
    request->tcp_timeout = tcp_timeout;
    request->request_timeout = request_timeout;
    // Neither asynchronous form has a track parameter, so the value is fixed here for both.
    request->track = 0;
    LoginAnswer answer;
    const uint32_t ret = LoginExchange(*request, &answer);
    HandBack(&answer, nullptr, nullptr, out_request_id);
    return ret;
}

// The request of the two GetHostIp forms.
LoginRequest HostIpRequest(const char *url, const char *body, uint32_t body_len, uint32_t method,
                           const tagHTTP_HEADER *headers, uint32_t header_count,
                           const tagHTTP_HEADER_EX *headers_ex, uint32_t header_ex_count, uint32_t track,
                           uint32_t port, uint32_t signal_proxy)
{
    // A std::string must not be built from a null pointer, so a null url becomes an empty one and
    // the exchange gets to deal with it. The other forms that take a url do the same.
    LoginRequest request =
        Request(url != nullptr ? url : "", body, body_len, method, headers, header_count, port, signal_proxy);
    request.headers_ex = headers_ex;
    request.header_ex_count = header_ex_count;
    request.track = track;
    return request;
}

// Sends it and hands back the body and both addresses; the answer's headers
// only when `out_headers` asks for them.
uint32_t SendGettingHosts(const LoginRequest &request, char **out_body, uint32_t *out_status,
                          char *out_request_id, char *host_out, uint32_t host_size, char *local_out,
                          uint32_t local_size, tagHTTP_HEADER **out_headers, uint32_t *out_header_count)
{
    LoginAnswer answer;
    const uint32_t ret = LoginExchange(request, &answer);
    // The hosts are only read from the answer, while HandBack and TakeHeaders take things out of
    // it. All of them run on failure as well as on success.
    HandBackHosts(answer, host_out, host_size, local_out, local_size);
    HandBack(&answer, out_body, out_status, out_request_id);
    // Both pointers are needed, because the header array is of no use without its count. If either
    // is null, the headers stay with the answer.
    if (out_headers != nullptr && out_header_count != nullptr) {
        *out_headers = answer.TakeHeaders(out_header_count);
    }
    return ret;
}

} // namespace

uint32_t HTTP_SynSend(const char *url, const char *body, uint32_t body_len, uint32_t method,
                      const tagHTTP_HEADER *headers, uint32_t header_count, uint32_t pass_through,
                      char **out_body, uint32_t *out_status, char *out_request_id, uint32_t port,
                      uint32_t signal_proxy)
{
    LoginRequest request =
        Request(url != nullptr ? url : "", body, body_len, method, headers, header_count, port, signal_proxy);
    request.pass_through = pass_through;
    return SynSend(request, out_body, out_status, out_request_id);
}

uint32_t HTTP_SynSendWithOutCaVerify(const char *url, const char *body, uint32_t body_len, uint32_t method,
                                     const tagHTTP_HEADER *headers, uint32_t header_count,
                                     uint32_t pass_through, char **out_body, uint32_t *out_status,
                                     char *out_request_id, uint32_t port, uint32_t signal_proxy)
{
    LoginRequest request =
        Request(url != nullptr ? url : "", body, body_len, method, headers, header_count, port, signal_proxy);
    request.pass_through = pass_through;
    // The one difference from HTTP_SynSend; arguments, exchange and results are otherwise handled
    // alike.
    request.without_ca_verify = 1;
    return SynSend(request, out_body, out_status, out_request_id);
}

uint32_t HTTP_SynSendWithExHeader(const char *url, const char *body, uint32_t body_len, uint32_t method,
                                  const tagHTTP_HEADER *headers, uint32_t header_count,
                                  const tagHTTP_HEADER_EX *headers_ex, uint32_t header_ex_count,
                                  char **out_body, uint32_t *out_status, char *out_request_id, uint32_t port,
                                  uint32_t signal_proxy)
{
    // This form has no pass_through parameter, so that field keeps its initial value; in exchange
    // it carries a second header list of type tagHTTP_HEADER_EX.
    LoginRequest request =
        Request(url != nullptr ? url : "", body, body_len, method, headers, header_count, port, signal_proxy);
    request.headers_ex = headers_ex;
    request.header_ex_count = header_ex_count;
    return SynSend(request, out_body, out_status, out_request_id);
}

// Takes its input from a send record and writes the outcome back into the same record. The record
// is not sent itself: a new request is built from the fields named below, so others the caller may
// have set, such as connect_to or tls, do not reach the exchange. Port, proxy signalling and
// handle type come from the arguments.
uint32_t HTTP_SynSendEx(tagHTTP_REQUEST *record, char **out_body, uint32_t *out_status, char *out_request_id,
                        uint32_t port, uint32_t signal_proxy, uint32_t handle_type)
{
    if (record == nullptr) {
        return LOGIN_E_ERR_PARAM_INVALID;
    }
    LoginRequest request = Request(LoginFieldText(record->url), record->body, record->body_len,
                                   record->method, record->headers, record->header_count, port, signal_proxy);
    request.headers_ex = record->headers_ex;
    request.header_ex_count = record->header_ex_count;
    request.pass_through = record->pass_through;
    request.track = record->track;
    request.tcp_timeout = record->tcp_timeout;
    request.request_timeout = record->request_timeout;
    request.handle_type = handle_type;
    LoginAnswer answer;
    const uint32_t ret = LoginExchange(request, &answer);
    // The caller's record shows the outcome, as a send record does.
    record->status = answer.status();
    (void)LoginCopyTextLogged(record->request_id, answer.request_id());
    (void)LoginCopyTextLogged(record->host_used, answer.host_used());
    (void)LoginCopyTextLogged(record->local_ip, answer.local_ip());
    (void)LoginCopyTextLogged(record->primary_ip, answer.primary_ip());
    // Comes after the write-back and takes only the body out of the answer. Status and request id
    // thus reach the caller twice, in the record and through the out parameters.
    HandBack(&answer, out_body, out_status, out_request_id);
    return ret;
}

uint32_t HTTP_SynSendGetHostIp(const char *url, const char *body, uint32_t body_len, uint32_t method,
                               const tagHTTP_HEADER *headers, uint32_t header_count,
                               const tagHTTP_HEADER_EX *headers_ex, uint32_t header_ex_count, char **out_body,
                               uint32_t *out_status, char *out_request_id, char *host_out, uint32_t host_size,
                               char *local_out, uint32_t local_size, uint32_t track, uint32_t port,
                               uint32_t signal_proxy)
{
    const LoginRequest request = HostIpRequest(url, body, body_len, method, headers, header_count, headers_ex,
                                               header_ex_count, track, port, signal_proxy);
    // The two nulls mean that answer headers are not asked for.
    return SendGettingHosts(request, out_body, out_status, out_request_id, host_out, host_size, local_out,
                            local_size, nullptr, nullptr);
}

uint32_t HTTP_SynSendGetHostIpEx(const char *url, const char *body, uint32_t body_len, uint32_t method,
                                 const tagHTTP_HEADER *headers, uint32_t header_count,
                                 const tagHTTP_HEADER_EX *headers_ex, uint32_t header_ex_count,
                                 char **out_body, uint32_t *out_status, char *out_request_id, char *host_out,
                                 uint32_t host_size, char *local_out, uint32_t local_size, uint32_t track,
                                 uint32_t port, uint32_t signal_proxy, tagHTTP_HEADER **out_headers,
                                 uint32_t *out_header_count)
{
    LoginRequest request = HostIpRequest(url, body, body_len, method, headers, header_count, headers_ex,
                                         header_ex_count, track, port, signal_proxy);
    // With this handle type commonHttpSynEx takes a timeout as final while LoginInterruptFlag is
    // non-zero, and returns without trying further addresses. HTTP_SynSendGetHostIp leaves the
    // field at its initial value.
    request.handle_type = LOGIN_HTTP_HANDLE_INTERRUPTIBLE;
    return SendGettingHosts(request, out_body, out_status, out_request_id, host_out, host_size, local_out,
                            local_size, out_headers, out_header_count);
}

uint32_t HTTP_AsynSend(const char *url, const char *body, uint32_t body_len, uint32_t method,
                       const tagHTTP_HEADER *headers, uint32_t header_count, ZEL_HTTP_ASYN_CB callback,
                       const char *caller, uint32_t user_word, char *out_request_id, uint32_t tcp_timeout,
                       uint32_t request_timeout, uint32_t signal_proxy)
{
    // The asynchronous forms have no port parameter and pass 0 in its place.
    LoginRequest request =
        Request(url != nullptr ? url : "", body, body_len, method, headers, header_count, 0, signal_proxy);
    return AsynSend(&request, callback, caller, user_word, out_request_id, tcp_timeout, request_timeout);
}

uint32_t HTTP_AsynSendWithExHeaders(const char *url, const char *body, uint32_t body_len, uint32_t method,
                                    const tagHTTP_HEADER *headers, uint32_t header_count,
                                    const tagHTTP_HEADER_EX *headers_ex, uint32_t header_ex_count,
                                    ZEL_HTTP_ASYN_CB callback, const char *caller, uint32_t user_word,
                                    char *out_request_id, uint32_t tcp_timeout, uint32_t request_timeout,
                                    uint32_t signal_proxy)
{
    LoginRequest request =
        Request(url != nullptr ? url : "", body, body_len, method, headers, header_count, 0, signal_proxy);
    request.headers_ex = headers_ex;
    request.header_ex_count = header_ex_count;
    return AsynSend(&request, callback, caller, user_word, out_request_id, tcp_timeout, request_timeout);
}

namespace
{

// The base64 text of "user:password" into a std::string that is wiped by
// the caller; the plain text is wiped here.
uint32_t EncodeCredentials(const char *user, const char *password, std::string *encoded)
{
    char plain[kAuthPlainSize];
    int len = std::snprintf(plain, sizeof(plain), "%s:%s", user, password);
    // snprintf returns the length the full text needs, so a result of 512 or more means it was cut
    // off. Encoding the cut text would yield wrong credentials, hence the error; 511 is the
    // longest that fits. The buffer may already hold part of the password and is wiped first.
    if (len < 0 || static_cast<size_t>(len) >= sizeof(plain)) {
        KESO_SecureZero(plain, sizeof(plain));
        LOG_ERR("secure func return err:%d", len);
        return LOGIN_E_ERR_SECURE_FUNC_FAILED;
    }
    // Base64 turns every started group of 3 bytes into 4 characters, and one more byte is for the
    // terminator. For "user:secret", 11 bytes, this gives (11 + 2) / 3 = 4 groups, 16 characters
    // and a size of 17.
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
    // Wiped before the result is looked at, so success and failure are both covered.
    KESO_SecureZero(plain, sizeof(plain));
    if (ret == 0) {
        encoded->assign(out, out_len);
    }
    // The encoded text reveals the password as readily as the plain one. It is released before the
    // error return below, so that path does not leak the block.
    LoginFreeSecret(&out);
    if (ret != 0) {
        LOG_ERR("PLX_BASE64Encode error!");
        return LOGIN_E_ERR_ENCODE_FAILED;
    }
    return 0;
}

} // namespace

// Builds the authorization value in a new block that belongs to the caller on success. On any
// error *out and *out_size are left as they were.
uint32_t HTTP_CreateAuthCode(const char *user, const char *password, char **out, uint32_t *out_size,
                             uint32_t prefix)
{
    if (user == nullptr || password == nullptr || out == nullptr || out_size == nullptr) {
        return LOGIN_E_ERR_PARAM_INVALID;
    }
    std::string encoded;
    uint32_t ret = EncodeCredentials(user, password, &encoded);
    if (ret == 0) {
        // For user "a" and password "b" the encoded text is "YTpi"; with a non-zero prefix the
        // value becomes " Basic YTpi", 11 characters, and *out_size is 12 because it counts the
        // terminator.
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
        // Reached after a failed allocation too, so the local copy is wiped either way.
        KESO_SecureZero(&value[0], value.size());
    }
    // Empty when encoding failed, in which case there is nothing to wipe.
    if (!encoded.empty()) {
        KESO_SecureZero(&encoded[0], encoded.size());
    }
    return ret;
}

char *HTTP_GetStringFromBody(const char *body, uint32_t body_len)
{
    // An empty body gives null, just as a failed allocation does; only the latter is logged.
    if (body == nullptr || body_len == 0) {
        return nullptr;
    }
    // The sum is done in size_t, since in 32 bits the largest body_len plus one would wrap to 0.
    // The extra byte is the terminator: the copy below does not write it and relies on the
    // allocator having zeroed the block.
    char *copy = static_cast<char *>(KESO_MemMallocSetNull(static_cast<size_t>(body_len) + 1));
    if (copy == nullptr) {
        LOG_ERR("malloc failed!");
        return nullptr;
    }
    std::memcpy(copy, body, body_len);
    // The caller owns the copy. Zero bytes inside the body are copied too, so read as a C string
    // it ends at the first of them.
    return copy;
}

uint32_t HTTP_Download(const char *url, const char *file_name, uint32_t resume, uint64_t start_offset,
                       ZEL_HTTP_ASYN_CB on_done, ZEL_HTTP_PROGRESS_CB on_progress, uint32_t user_word,
                       ZEL_HTTP_HANDLE *handle, char *out_request_id, const HTTP_TLS_PARAM_S *tls)
{
    // There is no fallback for missing TLS parameters, because the certificate path and verify
    // mode are read from them below.
    if (tls == nullptr) {
        LOG_ERR("params error! pstTlsParam is null");
        return LOGIN_E_ERR_PARAM_INVALID;
    }
    // One snapshot serves the whole call, so the connect timeout and the proxy come from the same
    // state of the settings.
    const LoginSettings settings = LoginSettingsSnapshot();
    SecretBlock<HTTP_DOWNLOAD_S> record;
    SecretBlock<HTTP_PROXY_PARAM_S> proxy;
    // Both blocks are checked before either is used; the proxy block is needed even when no proxy
    // is configured.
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
    // The decrypted proxy is attached only if one is stored and its decryption returns 0. In the
    // other cases the pointer is not set here and the download is started all the same.
    if (settings.proxy.length != 0 && zel_http_decrypt_proxy_param(&settings.proxy, proxy.get()) == 0) {
        download->proxy = proxy.get();
    }
    // The library copies the proxy record before it returns; the block is
    // wiped when `proxy` goes out of scope.
    uint32_t ret = zel_http_download_file(download, handle);
    // Copied whatever the download call returned, and before the record block goes out of scope.
    if (out_request_id != nullptr) {
        (void)LoginCopyTextLogged(out_request_id, LOGIN_REQUEST_ID_SIZE, download->request_id);
    }
    return ret;
}
