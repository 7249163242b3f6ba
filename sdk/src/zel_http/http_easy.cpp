// http_easy.cpp - one easy handle set up from a TransferJob, and the answer
// read back from it. Runs on the thread that drives the transfer.
#include "http_int.h"

#include "commlib.h"
#include "zel_http_tuning.h"

#include <openssl/crypto.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>

#include <cstring>
#include <strings.h>

namespace zelhttp
{
namespace
{

std::atomic<bool> g_reuse{true};

// libcurl hands over the decoded body, so the cap holds for what the answer
// expands to, not for what travelled.
size_t OnBody(char *data, size_t size, size_t count, void *user)
{
    auto *t = static_cast<Transfer *>(user);
    size_t len = size * count;
    if (t->job.kind == Kind::kDownload) {
        return WriteDownload(t, data, len);
    }
    if (len > kAnswerCap - t->answer.body.size()) {
        t->too_large = true;
        t->answer.body.Clear(); // a cut answer is of no use: its memory goes now
        return 0;               // ends the transfer
    }
    return t->answer.body.Append(data, len, kAnswerCap) ? len : 0;
}

constexpr size_t kReserveMax = kAnswerCap; // an announced length is a hint, not a promise

bool IsBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

// [b, e) without surrounding blanks.
void Trim(const char **b, const char **e)
{
    while (*b < *e && IsBlank(**b)) {
        ++*b;
    }
    while (*e > *b && IsBlank((*e)[-1])) {
        --*e;
    }
}

bool NameIs(const char *b, const char *e, const char *name)
{
    size_t n = std::strlen(name);
    return static_cast<size_t>(e - b) == n && strncasecmp(b, name, n) == 0;
}

// Room for the announced body, so it arrives without the buffer growing.
void ReserveBody(Transfer *t, const char *b, const char *e)
{
    if (t->job.kind == Kind::kDownload) {
        return;
    }
    size_t len = 0;
    for (const char *p = b; p < e; ++p) {
        if (*p < '0' || *p > '9' || len > kReserveMax) {
            return;
        }
        len = len * 10 + static_cast<size_t>(*p - '0');
    }
    if (len != 0 && len <= kReserveMax) {
        t->answer.body.Reserve(len);
    }
}

// Header lines arrive one by one; a status line starts a new answer (after a
// proxy's CONNECT reply or an interim 1xx), so it drops what came before.
size_t OnHeader(char *data, size_t size, size_t count, void *user)
{
    auto *t = static_cast<Transfer *>(user);
    size_t len = size * count;
    if (len >= 5 && std::memcmp(data, "HTTP/", 5) == 0) {
        t->answer.headers.clear();
        return len;
    }
    const char *end = data + len;
    const char *colon = static_cast<const char *>(std::memchr(data, ':', len));
    if (colon == nullptr || colon == data) {
        return len; // the blank line that ends the block, or junk
    }
    const char *nb = data, *ne = colon, *vb = colon + 1, *ve = end;
    Trim(&nb, &ne);
    Trim(&vb, &ve);
    if (NameIs(nb, ne, "Content-Length")) {
        ReserveBody(t, vb, ve);
    }
    t->answer.headers.emplace_back(std::string(nb, ne), std::string(vb, ve));
    return len;
}

int OnProgress(void *user, curl_off_t dltotal, curl_off_t dlnow, curl_off_t, curl_off_t)
{
    auto *t = static_cast<Transfer *>(user);
    if (t->released.load()) {
        return 1; // aborts with CURLE_ABORTED_BY_CALLBACK
    }
    if (t->job.kind == Kind::kDownload) {
        ReportDownloadProgress(t, static_cast<uint64_t>(dltotal), static_cast<uint64_t>(dlnow));
    }
    return 0;
}

bool SetMethod(CURL *e, const TransferJob &s)
{
    bool ok = true;
    switch (s.method) {
    case ZEL_HTTP_METHOD_GET:
        return curl_easy_setopt(e, CURLOPT_HTTPGET, 1L) == CURLE_OK;
    case ZEL_HTTP_METHOD_PUT:
        ok = curl_easy_setopt(e, CURLOPT_CUSTOMREQUEST, "PUT") == CURLE_OK;
        break;
    case ZEL_HTTP_METHOD_DELETE:
        ok = curl_easy_setopt(e, CURLOPT_CUSTOMREQUEST, "DELETE") == CURLE_OK;
        if (s.body.empty()) {
            return ok;
        }
        break;
    default:
        break;
    }
    // The body is the job's own copy, valid until the transfer ends.
    return ok &&
           curl_easy_setopt(e, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(s.body.size())) ==
               CURLE_OK &&
           curl_easy_setopt(e, CURLOPT_POSTFIELDS, s.body.c_str()) == CURLE_OK;
}

// Every encoding this libcurl decodes ("": gzip, deflate, br, zstd as
// built). A caller's own Accept-Encoding header replaces libcurl's, and
// libcurl still decodes what comes back. A download is stored as it travels.
bool SetEncoding(CURL *e, const TransferJob &s)
{
    return s.kind == Kind::kDownload || curl_easy_setopt(e, CURLOPT_ACCEPT_ENCODING, "") == CURLE_OK;
}

bool AppendHeader(Transfer *t, const char *line)
{
    curl_slist *next = curl_slist_append(t->header_list, line);
    if (next != nullptr) {
        t->header_list = next;
    }
    return next != nullptr;
}

bool HasHeader(const TransferJob &s, const char *name)
{
    size_t n = std::strlen(name);
    for (const SecretText &h : s.headers) {
        if (h.size() > n && h.c_str()[n] == ':' && strncasecmp(h.c_str(), name, n) == 0) {
            return true;
        }
    }
    return false;
}

bool SetHeaders(Transfer *t)
{
    for (const SecretText &h : t->job.headers) {
        if (!AppendHeader(t, h.c_str())) {
            return false;
        }
    }
    // No "Expect: 100-continue" wait before larger bodies.
    if (!AppendHeader(t, "Expect:")) {
        return false;
    }
    // A POST or PUT without a body has no content to type: libcurl's
    // default form type would claim one.
    const TransferJob &s = t->job;
    bool posts = s.method == ZEL_HTTP_METHOD_POST || s.method == ZEL_HTTP_METHOD_PUT;
    if (posts && s.body.empty() && !HasHeader(s, "Content-Type") && !AppendHeader(t, "Content-Type:")) {
        return false;
    }
    return curl_easy_setopt(t->easy, CURLOPT_HTTPHEADER, t->header_list) == CURLE_OK;
}

bool SetTls(CURL *e, const TlsJob &tls)
{
    bool ok = curl_easy_setopt(e, CURLOPT_SSL_VERIFYPEER, tls.verify_peer ? 1L : 0L) == CURLE_OK &&
              curl_easy_setopt(e, CURLOPT_SSL_VERIFYHOST, tls.verify_host ? 2L : 0L) == CURLE_OK;
    if (ok && !tls.ca_file.empty()) {
        ok = curl_easy_setopt(e, CURLOPT_CAINFO, tls.ca_file.c_str()) == CURLE_OK;
    }
    if (ok && !tls.client_cert.empty()) {
        ok = curl_easy_setopt(e, CURLOPT_SSLCERT, tls.client_cert.c_str()) == CURLE_OK;
    }
    if (ok && !tls.client_key.empty()) {
        ok = curl_easy_setopt(e, CURLOPT_SSLKEY, tls.client_key.c_str()) == CURLE_OK;
    }
    // Always set, empty when none is given: without it OpenSSL falls back to
    // its own pass-phrase prompt on the terminal, which blocks the transfer.
    // An empty pass phrase cannot open an encrypted key, so such a key fails
    // at once with SSL_CERTPROBLEM.
    if (ok) {
        ok = curl_easy_setopt(e, CURLOPT_KEYPASSWD, tls.key_password.c_str()) == CURLE_OK;
    }
    return ok;
}

// The host of the URL, without brackets; "" when it does not parse.
std::string UrlHost(const std::string &url)
{
    CURLU *u = curl_url();
    char *host = nullptr;
    std::string out;
    if (u != nullptr && curl_url_set(u, CURLUPART_URL, url.c_str(), 0) == CURLUE_OK &&
        curl_url_get(u, CURLUPART_HOST, &host, 0) == CURLUE_OK && host != nullptr) {
        out = host;
        curl_free(host);
    }
    curl_url_cleanup(u);
    if (out.size() > 1 && out.front() == '[') {
        out = out.substr(1, out.size() - 2);
    }
    return out;
}

// OpenSSL checks the certificate against the URL's host during the
// handshake (libcurl checks it again afterwards). A mismatch then shows as
// X509_V_ERR_HOSTNAME_MISMATCH, which tells it from an untrusted chain.
// The host is taken from the URL here, when a connection is set up, so a
// send on a reused connection does not parse its URL for nothing.
CURLcode OnSslCtx(CURL *, void *ctx, void *user)
{
    auto *t = static_cast<Transfer *>(user);
    t->verify_name = UrlHost(t->job.url);
    const std::string &name = t->verify_name;
    if (name.empty()) {
        return CURLE_OK; // libcurl refuses the URL itself
    }
    X509_VERIFY_PARAM *param = SSL_CTX_get0_param(static_cast<SSL_CTX *>(ctx));
    int ok = name.find(':') != std::string::npos || name.find_first_not_of("0123456789.") == std::string::npos
                 ? X509_VERIFY_PARAM_set1_ip_asc(param, name.c_str())
                 : X509_VERIFY_PARAM_set1_host(param, name.c_str(), name.size());
    return ok == 1 ? CURLE_OK : CURLE_SSL_CONNECT_ERROR;
}

bool StartsWith(const std::string &text, const char *prefix)
{
    return strncasecmp(text.c_str(), prefix, std::strlen(prefix)) == 0;
}

bool SetHostCheck(Transfer *t)
{
    const TlsJob &tls = t->job.tls;
    // libcurl would run the callback for an HTTPS proxy's handshake too,
    // where the origin's name does not apply; its own check still runs.
    if (!tls.verify_peer || !tls.verify_host || !StartsWith(t->job.url, "https://") ||
        StartsWith(t->job.proxy.uri, "https://")) {
        return true;
    }
    return curl_easy_setopt(t->easy, CURLOPT_SSL_CTX_FUNCTION, OnSslCtx) == CURLE_OK &&
           curl_easy_setopt(t->easy, CURLOPT_SSL_CTX_DATA, t) == CURLE_OK;
}

bool SetProxy(CURL *e, const ProxyJob &p)
{
    // "" turns proxies off, including the environment's: the module decides.
    bool ok = curl_easy_setopt(e, CURLOPT_PROXY, p.uri.c_str()) == CURLE_OK;
    if (!ok || p.uri.empty()) {
        return ok;
    }
    if (p.port != 0) {
        ok = curl_easy_setopt(e, CURLOPT_PROXYPORT, static_cast<long>(p.port)) == CURLE_OK;
    }
    if (ok && !p.user.empty()) {
        ok = curl_easy_setopt(e, CURLOPT_PROXYUSERNAME, p.user.c_str()) == CURLE_OK &&
             curl_easy_setopt(e, CURLOPT_PROXYPASSWORD, p.password.c_str()) == CURLE_OK &&
             curl_easy_setopt(e, CURLOPT_PROXYAUTH, static_cast<long>(CURLAUTH_ANY)) == CURLE_OK;
    }
    return ok;
}

// Any host, any port: connect to the given address on the URL's port,
// while SNI, Host and the certificate check keep the URL's host.
bool SetConnectTo(Transfer *t)
{
    if (t->job.connect_to.empty()) {
        return true;
    }
    std::string rule = "::" + t->job.connect_to + ":";
    t->connect_to_list = curl_slist_append(nullptr, rule.c_str());
    return t->connect_to_list != nullptr &&
           curl_easy_setopt(t->easy, CURLOPT_CONNECT_TO, t->connect_to_list) == CURLE_OK;
}

bool SetDownload(Transfer *t)
{
    const DownloadJob &d = t->job.download;
    if (!d.resume || d.start_offset == 0) {
        return true;
    }
    // CURLOPT_RANGE, not RESUME_FROM: a server that ignores the range and
    // sends the whole file (200) is accepted, and the file is rewritten.
    t->range = std::to_string(d.start_offset) + "-";
    return curl_easy_setopt(t->easy, CURLOPT_RANGE, t->range.c_str()) == CURLE_OK;
}

void WipeList(curl_slist *list)
{
    for (curl_slist *p = list; p != nullptr; p = p->next) {
        OPENSSL_cleanse(p->data, std::strlen(p->data));
    }
    curl_slist_free_all(list);
}

} // namespace

void SetConnectionReuse(bool reuse)
{
    g_reuse = reuse;
}

uint32_t ConfigureEasy(Transfer *t)
{
    CURL *e = t->easy;
    const TransferJob &s = t->job;
    bool ok = curl_easy_setopt(e, CURLOPT_PRIVATE, t) == CURLE_OK &&
              curl_easy_setopt(e, CURLOPT_URL, s.url.c_str()) == CURLE_OK &&
              curl_easy_setopt(e, CURLOPT_PROTOCOLS_STR, "http,https") == CURLE_OK &&
              curl_easy_setopt(e, CURLOPT_FOLLOWLOCATION, 0L) == CURLE_OK &&
              curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L) == CURLE_OK &&
              curl_easy_setopt(e, CURLOPT_SHARE, Share()) == CURLE_OK &&
              curl_easy_setopt(e, CURLOPT_CONNECTTIMEOUT, s.connect_timeout_s) == CURLE_OK &&
              curl_easy_setopt(e, CURLOPT_TIMEOUT, s.timeout_s) == CURLE_OK &&
              curl_easy_setopt(e, CURLOPT_TCP_KEEPALIVE, 1L) == CURLE_OK &&
              curl_easy_setopt(e, CURLOPT_ERRORBUFFER, t->error) == CURLE_OK &&
              curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, OnBody) == CURLE_OK &&
              curl_easy_setopt(e, CURLOPT_WRITEDATA, t) == CURLE_OK &&
              curl_easy_setopt(e, CURLOPT_HEADERFUNCTION, OnHeader) == CURLE_OK &&
              curl_easy_setopt(e, CURLOPT_HEADERDATA, t) == CURLE_OK &&
              curl_easy_setopt(e, CURLOPT_NOPROGRESS, 0L) == CURLE_OK &&
              curl_easy_setopt(e, CURLOPT_XFERINFOFUNCTION, OnProgress) == CURLE_OK &&
              curl_easy_setopt(e, CURLOPT_XFERINFODATA, t) == CURLE_OK &&
              curl_easy_setopt(e, CURLOPT_FORBID_REUSE, g_reuse.load() ? 0L : 1L) == CURLE_OK &&
              curl_easy_setopt(e, CURLOPT_FRESH_CONNECT, g_reuse.load() ? 0L : 1L) == CURLE_OK &&
              SetEncoding(e, s) && SetMethod(e, s) && SetHeaders(t) && SetTls(e, s.tls) && SetHostCheck(t) &&
              SetProxy(e, s.proxy) && SetConnectTo(t) && SetDownload(t);
    return ok ? ZEL_HTTP_OK : ZEL_HTTP_E_NOMEM;
}

void CollectInfo(Transfer *t)
{
    long status = 0;
    char *ip = nullptr;
    curl_easy_getinfo(t->easy, CURLINFO_RESPONSE_CODE, &status);
    t->answer.status = status > 0 ? static_cast<uint32_t>(status) : 0;
    if (curl_easy_getinfo(t->easy, CURLINFO_LOCAL_IP, &ip) == CURLE_OK && ip != nullptr) {
        t->answer.local_ip = ip;
    }
    ip = nullptr;
    if (curl_easy_getinfo(t->easy, CURLINFO_PRIMARY_IP, &ip) == CURLE_OK && ip != nullptr) {
        t->answer.primary_ip = ip;
    }
    curl_easy_getinfo(t->easy, CURLINFO_SSL_VERIFYRESULT, &t->answer.verify_result);
    long connect_code = 0;
    curl_easy_getinfo(t->easy, CURLINFO_HTTP_CONNECTCODE, &connect_code);
    t->answer.connect_code = connect_code > 0 ? static_cast<uint32_t>(connect_code) : 0;
}

uint32_t TransferResult(const Transfer *t, CURLcode code)
{
    if (code == CURLE_OK) {
        return ZEL_HTTP_OK;
    }
    if (t->too_large && !t->released.load()) {
        return ZEL_HTTP_E_TOO_LARGE;
    }
    // A proxy that refused the tunnel (407 to bad credentials, 403, 502...)
    // shows only in the CONNECT answer: libcurl reports it as a receive
    // failure, which would make it look like a dropped connection.
    const uint32_t connect = t->answer.connect_code;
    if (connect != 0 && (connect < 200 || connect > 299) && !t->released.load()) {
        return ZEL_HTTP_E_PROXY;
    }
    return ResultFromCurl(code, t->answer.verify_result, t->released.load());
}

void FreeLists(Transfer *t)
{
    WipeList(t->header_list);
    t->header_list = nullptr;
    curl_slist_free_all(t->connect_to_list);
    t->connect_to_list = nullptr;
}

Transfer::~Transfer()
{
    FreeLists(this);
    CloseDownloadFile(this);
    // Answer headers may carry cookies or tokens.
    for (auto &h : answer.headers) {
        OPENSSL_cleanse(&h.second[0], h.second.size());
    }
}

} // namespace zelhttp
