// track_domain.cpp - the service's domain strategy and the take-over
// server's address list.
#include "track_int.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>

namespace track
{
namespace
{

constexpr uint32_t kDefaultPort = 443;

// Where the authority starts: after "scheme://" when the text begins with
// one, else at 0. A "://" after anything but a scheme (the query of
// "https:/h/?u=a://b.com") is not where the host is.
size_t AuthorityStart(const std::string &uri)
{
    const size_t sep = uri.find("://");
    if (sep == std::string::npos || sep == 0 || !std::isalpha(static_cast<unsigned char>(uri[0]))) {
        return 0;
    }
    for (size_t i = 0; i < sep; ++i) {
        const unsigned char c = static_cast<unsigned char>(uri[i]);
        if (!std::isalnum(c) && c != '+' && c != '-' && c != '.') {
            return 0;
        }
    }
    return sep + 3;
}

// Where the host sits in `uri`: after "scheme://" and "user@", up to the
// port, path, query or fragment; an IPv6 literal keeps its brackets.
bool FindHost(const std::string &uri, size_t *begin, size_t *end)
{
    size_t start = AuthorityStart(uri);
    size_t auth_end = uri.find_first_of("/?#", start);
    size_t at = uri.rfind('@', auth_end == std::string::npos ? std::string::npos : auth_end);
    if (at != std::string::npos && at >= start) {
        start = at + 1;
    }
    if (start < uri.size() && uri[start] == '[') {
        size_t close = uri.find(']', start);
        if (close == std::string::npos) {
            return false;
        }
        *begin = start;
        *end = close + 1;
        return true;
    }
    size_t stop = uri.find_first_of(":/?#", start);
    *begin = start;
    *end = stop == std::string::npos ? uri.size() : stop;
    return *end > *begin;
}

bool IsLabel(const std::string &s)
{
    return !s.empty() && s.size() < 64 &&
           std::all_of(s.begin(), s.end(), [](unsigned char c) { return std::isalnum(c) || c == '-'; });
}

bool EndsWithCom(const std::string &host)
{
    if (host.size() < 5) {
        return false;
    }
    std::string tail = HostKey(host.substr(host.size() - 4));
    return tail == ".com";
}

// The decimal port after an entry's ':'; 0 (refused) when it passes 65535,
// which a plain cast to 32 bits would turn into another port
// (4295032831 into 65535).
uint32_t PortOf(const char *text)
{
    const unsigned long value = std::strtoul(text, nullptr, 10);
    return value <= 65535 ? static_cast<uint32_t>(value) : 0;
}

// One "host[:port]" / "[v6]:port" / bare IPv6 entry.
bool SplitHostPort(const std::string &entry, std::string *host, uint32_t *port)
{
    *port = kDefaultPort;
    if (!entry.empty() && entry.front() == '[') {
        size_t close = entry.find(']');
        if (close == std::string::npos) {
            return false;
        }
        *host = entry.substr(1, close - 1);
        if (close + 1 < entry.size()) {
            if (entry[close + 1] != ':') {
                return false;
            }
            *port = PortOf(entry.c_str() + close + 2);
        }
    } else if (std::count(entry.begin(), entry.end(), ':') == 1) {
        size_t colon = entry.find(':');
        *host = entry.substr(0, colon);
        *port = PortOf(entry.c_str() + colon + 1);
    } else {
        *host = entry; // a name, or an IPv6 literal without a port
    }
    return !host->empty() && *port > 0 && *port <= 65535;
}

void Append(DNS_ADDR_PORT_LIST_S *list, const char *addr, uint32_t port)
{
    for (uint32_t i = 0; i < list->count; ++i) {
        if (list->entries[i].port == port && std::strcmp(list->entries[i].addr, addr) == 0) {
            return;
        }
    }
    if (list->count < DNS_MAX_ADDRS) {
        // A cut address would name another host: such an entry is left out.
        int n = std::snprintf(list->entries[list->count].addr, DNS_ADDR_LEN, "%s", addr);
        if (n < 0 || n >= DNS_ADDR_LEN) {
            return;
        }
        list->entries[list->count].port = port;
        ++list->count;
    }
}

} // namespace
} // namespace track

extern "C" uint32_t GetRightServerDomain(char *uri, uint32_t size, const char *strategy)
{
    using namespace track;
    if (uri == nullptr || strategy == nullptr || size == 0) {
        return 1;
    }
    std::string s = HostKey(strategy);
    std::string text(uri, strnlen(uri, size));
    size_t b = 0, e = 0;
    if (s.empty() || s == "com" || !FindHost(text, &b, &e)) {
        return 0;
    }
    if (!IsLabel(s)) {
        TRACK_LOG(LOG_LEVEL_WARN, "domain strategy is not a label, ignored");
        return 1;
    }
    std::string host = text.substr(b, e - b);
    if (!CanonicalIp(host).empty() || !EndsWithCom(host)) {
        return 0;
    }
    std::string out = text.substr(0, e - 3) + s + text.substr(e);
    if (out.size() + 1 > size) {
        return 1;
    }
    std::memcpy(uri, out.c_str(), out.size() + 1);
    return 0;
}

extern "C" uint32_t GetLocalRegionAddrListByServer(const char *server, DNS_ADDR_PORT_LIST_S *list)
{
    using namespace track;
    if (server == nullptr || list == nullptr) {
        return 1;
    }
    std::memset(list, 0, sizeof(*list));
    for (const std::string &entry : SplitTrim(server, ";,")) {
        std::string host;
        uint32_t port = 0;
        if (!SplitHostPort(entry, &host, &port)) {
            TRACK_LOG(LOG_LEVEL_WARN, "take-over entry skipped");
            continue;
        }
        DNS_IP_LIST_S ips;
        if (DnsGetIpFromBuffer(host.c_str(), &ips) != 0) {
            continue;
        }
        for (uint32_t i = 0; i < ips.count; ++i) {
            Append(list, ips.addrs[i], port);
        }
    }
    return list->count != 0 ? 0 : 2;
}
