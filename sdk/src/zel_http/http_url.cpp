// http_url.cpp - zel_http_parse_url on libcurl's URL parser, plus the host's
// place in the original text so callers can swap the host.
#include "http_int.h"

#include <cstring>
#include <memory>
#include <string>
#include <strings.h>

namespace zelhttp
{
namespace
{

struct UrlFree {
    void operator()(CURLU *u) const { curl_url_cleanup(u); }
};

std::string Part(CURLU *u, CURLUPart what, unsigned flags)
{
    char *text = nullptr;
    if (curl_url_get(u, what, &text, flags) != CURLUE_OK || text == nullptr) {
        return std::string();
    }
    std::string out(text);
    curl_free(text);
    return out;
}

bool Fits(const std::string &text, size_t size)
{
    return text.size() < size;
}

// Offset and length of the host (with brackets) in `url`: right after the
// scheme's "://" and any "user@", up to the port, path, query or fragment.
// libcurl also takes one or three slashes; such a URL is refused, because a
// "://" searched for in the text could lie in its query
// ("https:/host/?u=http://other") and name another host than libcurl's.
bool LocateHost(const char *url, const std::string &scheme, uint32_t *offset, uint32_t *length)
{
    if (strncasecmp(url, scheme.c_str(), scheme.size()) != 0 ||
        std::strncmp(url + scheme.size(), "://", 3) != 0 || url[scheme.size() + 3] == '/') {
        return false;
    }
    const char *start = url + scheme.size() + 3;
    size_t auth_len = std::strcspn(start, "/?#");
    const char *at = static_cast<const char *>(std::memchr(start, '@', auth_len));
    const char *host = at != nullptr ? at + 1 : start;
    const char *end = nullptr;
    if (*host == '[') {
        end = std::strchr(host, ']');
        if (end == nullptr) {
            return false;
        }
        ++end;
    } else {
        end = host + std::strcspn(host, ":/?#");
    }
    *offset = static_cast<uint32_t>(host - url);
    *length = static_cast<uint32_t>(end - host);
    return *length != 0;
}

} // namespace
} // namespace zelhttp

extern "C" uint32_t zel_http_parse_url(const char *url, HTTP_URL_PARTS_S *parts)
{
    using namespace zelhttp;
    if (url == nullptr || parts == nullptr) {
        return ZEL_HTTP_E_PARAM;
    }
    std::memset(parts, 0, sizeof(*parts));
    std::unique_ptr<CURLU, UrlFree> u(curl_url());
    if (!u || curl_url_set(u.get(), CURLUPART_URL, url, 0) != CURLUE_OK) {
        return ZEL_HTTP_E_PARAM;
    }
    std::string scheme = Part(u.get(), CURLUPART_SCHEME, 0);
    std::string host = Part(u.get(), CURLUPART_HOST, 0);
    std::string given_port = Part(u.get(), CURLUPART_PORT, 0);
    std::string port = Part(u.get(), CURLUPART_PORT, CURLU_DEFAULT_PORT);
    std::string path = Part(u.get(), CURLUPART_PATH, 0);
    std::string query = Part(u.get(), CURLUPART_QUERY, 0);
    std::string zone = Part(u.get(), CURLUPART_ZONEID, 0);
    if (!query.empty()) {
        path += "?" + query;
    }
    if (path.empty()) {
        path = "/";
    }
    bool ipv6 = host.size() > 1 && host.front() == '[' && host.back() == ']';
    if (ipv6) {
        host = host.substr(1, host.size() - 2);
        if (!zone.empty() && host.find('%') == std::string::npos) {
            host += "%" + zone;
        }
    }
    uint32_t off = 0, len = 0;
    if (host.empty() || !Fits(scheme, sizeof(parts->scheme)) || !Fits(host, sizeof(parts->host)) ||
        !Fits(path, sizeof(parts->path)) || !LocateHost(url, scheme, &off, &len)) {
        return ZEL_HTTP_E_PARAM;
    }
    CopyText(scheme, parts->scheme, sizeof(parts->scheme));
    CopyText(host, parts->host, sizeof(parts->host));
    CopyText(path, parts->path, sizeof(parts->path));
    parts->port = static_cast<uint32_t>(std::strtoul(port.c_str(), nullptr, 10));
    parts->port_given = given_port.empty() ? 0u : 1u;
    parts->is_ipv6 = ipv6 ? 1u : 0u;
    parts->host_offset = off;
    parts->host_length = len;
    return ZEL_HTTP_OK;
}
