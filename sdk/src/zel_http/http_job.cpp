// http_job.cpp - copies a caller's record into a TransferJob, so that the
// transfer never reads caller memory after the send call returned.
#include "http_int.h"

#include <openssl/crypto.h>

#include <cstring>

namespace zelhttp
{
namespace
{

// Seconds, used when the record leaves the matching timeout at 0, so a caller cannot ask for "no
// limit" by passing 0. The download default is an hour because it covers the whole transfer.
constexpr long kDefaultConnectS = 10;
constexpr long kDefaultRequestS = 30;
constexpr long kDefaultDownloadS = 3600;

// A bounded text field copied up to its terminator (or its width).
std::string Field(const char *text, size_t width)
{
    // strnlen stops at width, so a field filled to its last byte without a terminator is still
    // read within bounds.
    return std::string(text, strnlen(text, width));
}

void CopyTls(const HTTP_TLS_PARAM_S *tls, TlsJob *out)
{
    if (tls == nullptr) {
        return; // verification on, system store
    }
    out->verify_peer = tls->verify_mode != 0;
    out->verify_host = tls->verify_server_mode != 0;
    out->ca_file = Field(tls->ca_cert_path, sizeof(tls->ca_cert_path));
    out->client_cert = Field(tls->client_cert_path, sizeof(tls->client_cert_path));
    out->client_key = Field(tls->client_key_path, sizeof(tls->client_key_path));
    // Assigned straight from the record rather than through Field, which would leave an unwiped
    // std::string copy of the password.
    out->key_password.Assign(tls->client_privkey_pwd,
                             strnlen(tls->client_privkey_pwd, sizeof(tls->client_privkey_pwd)));
}

void CopyProxy(const HTTP_PROXY_PARAM_S *proxy, ProxyJob *out)
{
    // An empty uri in the job means a direct connection, so port and credentials given without a
    // server are ignored.
    if (proxy == nullptr || proxy->server_uri[0] == '\0') {
        return;
    }
    out->uri = Field(proxy->server_uri, sizeof(proxy->server_uri));
    out->port = proxy->server_port;
    out->user.Assign(proxy->user_name, strnlen(proxy->user_name, sizeof(proxy->user_name)));
    out->password.Assign(proxy->password, strnlen(proxy->password, sizeof(proxy->password)));
}

// "Name: value"; a header without a name is skipped, one whose name or
// value would break the header block (CR, LF, or a colon in the name) is
// refused as a whole, so caller text cannot inject another header.
uint32_t AddHeader(const char *name, size_t name_len, const char *value, size_t value_len,
                   std::vector<SecretText> *out)
{
    if (name_len == 0) {
        return ZEL_HTTP_OK;
    }
    // Only the name may not hold a colon; a value such as "host:80" passes.
    if (std::memchr(name, ':', name_len) || std::memchr(name, '\r', name_len) ||
        std::memchr(name, '\n', name_len) || std::memchr(value, '\r', value_len) ||
        std::memchr(value, '\n', value_len)) {
        return ZEL_HTTP_E_PARAM;
    }
    SecretText line;
    if (value_len == 0) {
        // libcurl drops "Name:" (it removes a header so); "Name;" sends it empty.
        std::vector<char> empty(name, name + name_len);
        empty.push_back(';');
        line.Assign(empty.data(), empty.size());
        out->push_back(line);
        return ZEL_HTTP_OK;
    }
    // Sized exactly once, so no regrowth leaves a partial copy behind: name "A" and value "bc"
    // need 1 + 2 + 2 = 5 bytes for "A: bc".
    std::vector<char> joined(name_len + 2 + value_len);
    std::memcpy(joined.data(), name, name_len);
    joined[name_len] = ':';
    joined[name_len + 1] = ' ';
    std::memcpy(joined.data() + name_len + 2, value, value_len);
    line.Assign(joined.data(), joined.size());
    // A plain vector does not wipe its bytes when destroyed, and the value may be a token. This
    // must come after Assign has taken its copy.
    OPENSSL_cleanse(joined.data(), joined.size());
    out->push_back(line);
    return ZEL_HTTP_OK;
}

uint32_t CopyHeaders(const tagHTTP_REQUEST &r, std::vector<SecretText> *out)
{
    // A null array is accepted only with a count of 0; both arrays are checked before any header
    // is added.
    if ((r.headers == nullptr && r.header_count != 0) ||
        (r.headers_ex == nullptr && r.header_ex_count != 0)) {
        return ZEL_HTTP_E_PARAM;
    }
    for (uint32_t i = 0; i < r.header_count; ++i) {
        const tagHTTP_HEADER &h = r.headers[i];
        uint32_t ret = AddHeader(h.name, strnlen(h.name, sizeof(h.name)), h.value,
                                 strnlen(h.value, sizeof(h.value)), out);
        // Headers added before the refused one stay in the list, so the job must be dropped on
        // failure.
        if (ret != ZEL_HTTP_OK) {
            return ret;
        }
    }
    for (uint32_t i = 0; i < r.header_ex_count; ++i) {
        const tagHTTP_HEADER_EX &h = r.headers_ex[i];
        if (h.name == nullptr) {
            continue;
        }
        // A null value counts as empty, so the header is sent as "Name;" rather than skipped.
        const char *value = h.value != nullptr ? h.value : "";
        uint32_t ret = AddHeader(h.name, std::strlen(h.name), value, std::strlen(value), out);
        if (ret != ZEL_HTTP_OK) {
            return ret;
        }
    }
    return ZEL_HTTP_OK;
}

// An address literal for CURLOPT_CONNECT_TO; IPv6 gets its brackets.
uint32_t CopyConnectTo(const char *text, size_t width, std::string *out)
{
    std::string addr = Field(text, width);
    if (addr.empty()) {
        return ZEL_HTTP_OK;
    }
    if (addr.find_first_of(" \t\r\n/@?#") != std::string::npos) {
        return ZEL_HTTP_E_PARAM;
    }
    if (addr.front() != '[' && addr.find(':') != std::string::npos) {
        addr = "[" + addr + "]";
    }
    *out = addr;
    return ZEL_HTTP_OK;
}

} // namespace

// Checks that can refuse the record run first; the TLS, proxy and timeout copies after them cannot
// fail. On an error the job is left partly filled.
uint32_t JobFromRequest(const tagHTTP_REQUEST &r, Kind kind, TransferJob *job)
{
    job->kind = kind;
    job->url = Field(r.url, sizeof(r.url));
    // GET is the highest method value accepted. A null body with a length is refused for every
    // method, even GET.
    if (job->url.empty() || r.method > ZEL_HTTP_METHOD_GET || (r.body == nullptr && r.body_len != 0)) {
        return ZEL_HTTP_E_PARAM;
    }
    job->method = r.method;
    // A body given with GET is silently left out of the job.
    if (r.method != ZEL_HTTP_METHOD_GET && r.body != nullptr) {
        job->body.Assign(r.body, r.body_len);
    }
    uint32_t ret = CopyHeaders(r, &job->headers);
    if (ret == ZEL_HTTP_OK) {
        ret = CopyConnectTo(r.connect_to, sizeof(r.connect_to), &job->connect_to);
    }
    if (ret != ZEL_HTTP_OK) {
        return ret;
    }
    CopyTls(r.tls, &job->tls);
    CopyProxy(r.proxy, &job->proxy);
    job->connect_timeout_s = r.tcp_timeout != 0 ? r.tcp_timeout : kDefaultConnectS;
    job->timeout_s = r.request_timeout != 0 ? r.request_timeout : kDefaultRequestS;
    job->callback = r.callback;
    job->user_word = r.user_word;
    job->request_id = NewRequestId();
    return ZEL_HTTP_OK;
}

uint32_t JobFromDownload(const HTTP_DOWNLOAD_S &r, TransferJob *job)
{
    job->kind = Kind::kDownload;
    job->url = Field(r.url, sizeof(r.url));
    job->download.file_name = Field(r.file_name, sizeof(r.file_name));
    if (job->url.empty() || job->download.file_name.empty() || r.on_done == nullptr) {
        return ZEL_HTTP_E_PARAM;
    }
    job->method = ZEL_HTTP_METHOD_GET;
    job->download.resume = r.resume != 0;
    // The offset counts only with resume set: resume 0 with offset 500 starts at 0.
    job->download.start_offset = job->download.resume ? r.start_offset : 0;
    job->download.on_progress = r.on_progress;
    // One flag switches both checks here, whereas CopyTls reads a separate field for each.
    job->tls.verify_peer = r.verify_mode != 0;
    job->tls.verify_host = r.verify_mode != 0;
    job->tls.ca_file = Field(r.ca_cert_path, sizeof(r.ca_cert_path));
    CopyProxy(r.proxy, &job->proxy);
    job->connect_timeout_s = r.tcp_timeout != 0 ? r.tcp_timeout : kDefaultConnectS;
    job->timeout_s = r.total_timeout != 0 ? r.total_timeout : kDefaultDownloadS;
    job->callback = r.on_done;
    job->user_word = r.user_word;
    job->request_id = NewRequestId();
    return ZEL_HTTP_OK;
}

} // namespace zelhttp
