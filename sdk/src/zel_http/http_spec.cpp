// http_spec.cpp - copies a caller's record into a TransferSpec, so that the
// transfer never reads caller memory after the send call returned.
#include "http_int.h"

#include <openssl/crypto.h>

#include <cstring>

namespace zelhttp
{
namespace
{

// Checks a request or download record and copies it into a TransferSpec. Fixed-width text is cut
// at its terminator or its width, optional TLS and proxy records are copied only when given, and a
// zero timeout is replaced by one of these defaults. The URL and other required fields are checked
// first; callback, user word and request id are filled in only when nothing can be refused any
// more. After ZEL_HTTP_E_PARAM the spec may be partly filled and must not be used.
constexpr long kDefaultConnectS = 10;
constexpr long kDefaultRequestS = 30;
// Downloads get their own, longer default for the whole transfer; the connect default is shared
// with requests.
constexpr long kDefaultDownloadS = 3600;

// A bounded text field copied up to its terminator (or its width).
std::string Field(const char *text, size_t width)
{
    // A field filled to its last byte has no terminator, so strnlen keeps the read inside it: four
    // characters in a char[4] give a string of 4.
    return std::string(text, strnlen(text, width));
}

void CopyTls(const HTTP_TLS_PARAM_S *tls, TlsSpec *out)
{
    if (tls == nullptr) {
        return; // verification on, system store
    }
    // A zeroed record differs from a null one: with both mode fields 0, both checks are switched
    // off. A caller that only wants to name a CA file must still set the modes.
    out->verify_peer = tls->verify_mode != 0;
    out->verify_host = tls->verify_server_mode != 0;
    out->ca_file = Field(tls->ca_cert_path, sizeof(tls->ca_cert_path));
    out->client_cert = Field(tls->client_cert_path, sizeof(tls->client_cert_path));
    out->client_key = Field(tls->client_key_path, sizeof(tls->client_key_path));
    out->key_password.Assign(tls->client_privkey_pwd,
                             strnlen(tls->client_privkey_pwd, sizeof(tls->client_privkey_pwd)));
}

void CopyProxy(const HTTP_PROXY_PARAM_S *proxy, ProxySpec *out)
{
    // An empty server_uri means no proxy, and the port, user and password beside it are then
    // ignored.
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
    if (std::memchr(name, ':', name_len) || std::memchr(name, '\r', name_len) ||
        std::memchr(name, '\n', name_len) || std::memchr(value, '\r', value_len) ||
        std::memchr(value, '\n', value_len)) {
        return ZEL_HTTP_E_PARAM;
    }
    SecretText line;
    // The 2 is for the colon and the blank: name "Host" and value "a" need 4 + 2 + 1 = 7 bytes.
    // There is no terminator, since Assign gets the length.
    std::vector<char> joined(name_len + 2 + value_len);
    std::memcpy(joined.data(), name, name_len);
    joined[name_len] = ':';
    joined[name_len + 1] = ' ';
    std::memcpy(joined.data() + name_len + 2, value, value_len);
    line.Assign(joined.data(), joined.size());
    // The value may be a credential, and a plain vector does not wipe its memory when freed.
    OPENSSL_cleanse(joined.data(), joined.size());
    out->push_back(line);
    return ZEL_HTTP_OK;
}

uint32_t CopyHeaders(const tagHTTP_REQUEST &r, std::vector<SecretText> *out)
{
    if ((r.headers == nullptr && r.header_count != 0) ||
        (r.headers_ex == nullptr && r.header_ex_count != 0)) {
        return ZEL_HTTP_E_PARAM;
    }
    // The plain headers go first and the extended ones after them; equal names are not merged. The
    // first refusal ends the copy with earlier headers already in `out`.
    for (uint32_t i = 0; i < r.header_count; ++i) {
        const tagHTTP_HEADER &h = r.headers[i];
        uint32_t ret = AddHeader(h.name, strnlen(h.name, sizeof(h.name)), h.value,
                                 strnlen(h.value, sizeof(h.value)), out);
        if (ret != ZEL_HTTP_OK) {
            return ret;
        }
    }
    for (uint32_t i = 0; i < r.header_ex_count; ++i) {
        const tagHTTP_HEADER_EX &h = r.headers_ex[i];
        if (h.name == nullptr) {
            continue;
        }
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

uint32_t SpecFromRequest(const tagHTTP_REQUEST &r, Kind kind, TransferSpec *spec)
{
    spec->kind = kind;
    spec->url = Field(r.url, sizeof(r.url));
    // GET is the highest method number accepted, so a larger one is refused here.
    if (spec->url.empty() || r.method > ZEL_HTTP_METHOD_GET || (r.body == nullptr && r.body_len != 0)) {
        return ZEL_HTTP_E_PARAM;
    }
    spec->method = r.method;
    // A body given with GET is dropped without an error.
    if (r.method != ZEL_HTTP_METHOD_GET && r.body != nullptr) {
        spec->body.Assign(r.body, r.body_len);
    }
    uint32_t ret = CopyHeaders(r, &spec->headers);
    if (ret == ZEL_HTTP_OK) {
        ret = CopyConnectTo(r.connect_to, sizeof(r.connect_to), &spec->connect_to);
    }
    if (ret != ZEL_HTTP_OK) {
        return ret;
    }
    CopyTls(r.tls, &spec->tls);
    CopyProxy(r.proxy, &spec->proxy);
    spec->connect_timeout_s = r.tcp_timeout != 0 ? r.tcp_timeout : kDefaultConnectS;
    spec->timeout_s = r.request_timeout != 0 ? r.request_timeout : kDefaultRequestS;
    spec->callback = r.callback;
    spec->user_word = r.user_word;
    spec->request_id = NewRequestId();
    return ZEL_HTTP_OK;
}

uint32_t SpecFromDownload(const HTTP_DOWNLOAD_S &r, TransferSpec *spec)
{
    spec->kind = Kind::kDownload;
    spec->url = Field(r.url, sizeof(r.url));
    spec->download.file_name = Field(r.file_name, sizeof(r.file_name));
    // A download must have on_done, whereas SpecFromRequest accepts a null callback.
    if (spec->url.empty() || spec->download.file_name.empty() || r.on_done == nullptr) {
        return ZEL_HTTP_E_PARAM;
    }
    spec->method = ZEL_HTTP_METHOD_GET;
    spec->download.resume = r.resume != 0;
    // Without resume the offset is ignored: resume 0 with start_offset 1000 starts at 0.
    spec->download.start_offset = spec->download.resume ? r.start_offset : 0;
    spec->download.on_progress = r.on_progress;
    // One field drives both checks, so a download cannot verify the chain and skip the host name.
    spec->tls.verify_peer = r.verify_mode != 0;
    spec->tls.verify_host = r.verify_mode != 0;
    spec->tls.ca_file = Field(r.ca_cert_path, sizeof(r.ca_cert_path));
    CopyProxy(r.proxy, &spec->proxy);
    spec->connect_timeout_s = r.tcp_timeout != 0 ? r.tcp_timeout : kDefaultConnectS;
    spec->timeout_s = r.total_timeout != 0 ? r.total_timeout : kDefaultDownloadS;
    spec->callback = r.on_done;
    spec->user_word = r.user_word;
    spec->request_id = NewRequestId();
    return ZEL_HTTP_OK;
}

} // namespace zelhttp
