// The tracking library's text readers from hostile bytes: the guaranteed
// address list (application setting), the domain strategy applied to a
// service address (service answer) and the take-over server text (setting).
// The input is up to four texts separated by '\n', in that order, plus the
// strategy.
//
// Name resolution is answered in this program (see getaddrinfo below), so
// the run never asks a real resolver about the names it invents.
//
// Beyond "no crash":
// - every answer of the address cache is at most 16 distinct canonical IP
//   literals, and holds the guaranteed addresses given for the host;
// - the address confirmed last comes first;
// - the domain strategy changes only the last label of a ".com" host;
// - take-over entries are distinct literals with ports in 1..65535.
#include <arpa/inet.h>
#include <netdb.h>
#include <sys/socket.h>

#include <algorithm>
#include <cctype>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "fuzz_check.h"
#include "track.h"
#include "zel_http.h"

// ---- resolver of this program ------------------------------------------------------
//
// Names under "example.test" resolve to one to three addresses derived from
// the name (IPv4 of 192.0.2.0/24 and IPv6 of 2001:db8::/32); every other name
// is unknown. These definitions take the place of the C library's.

namespace
{

uint32_t NameHash(const char *name)
{
    uint32_t h = 2166136261u;
    for (const char *p = name; *p != '\0'; ++p) {
        h = (h ^ static_cast<unsigned char>(*p)) * 16777619u;
    }
    return h;
}

bool FakeName(const char *name)
{
    static const char kZone[] = "example.test";
    const size_t n = std::strlen(name);
    const size_t z = sizeof(kZone) - 1;
    return n >= z && std::strcmp(name + n - z, kZone) == 0;
}

addrinfo *NewEntry(int family, const void *address)
{
    auto *entry = static_cast<addrinfo *>(std::calloc(1, sizeof(addrinfo)));
    entry->ai_family = family;
    entry->ai_socktype = SOCK_STREAM;
    if (family == AF_INET) {
        auto *sa = static_cast<sockaddr_in *>(std::calloc(1, sizeof(sockaddr_in)));
        sa->sin_family = AF_INET;
        std::memcpy(&sa->sin_addr, address, sizeof(sa->sin_addr));
        entry->ai_addr = reinterpret_cast<sockaddr *>(sa);
        entry->ai_addrlen = sizeof(sockaddr_in);
    } else {
        auto *sa = static_cast<sockaddr_in6 *>(std::calloc(1, sizeof(sockaddr_in6)));
        sa->sin6_family = AF_INET6;
        std::memcpy(&sa->sin6_addr, address, sizeof(sa->sin6_addr));
        entry->ai_addr = reinterpret_cast<sockaddr *>(sa);
        entry->ai_addrlen = sizeof(sockaddr_in6);
    }
    return entry;
}

} // namespace

extern "C" int getaddrinfo(const char *node, const char *, const struct addrinfo *, struct addrinfo **res)
{
    *res = nullptr;
    if (node == nullptr || !FakeName(node)) {
        return EAI_NONAME;
    }
    const uint32_t h = NameHash(node);
    addrinfo **tail = res;
    for (uint32_t i = 0; i <= h % 3; ++i) {
        if ((h >> (8 + i)) & 1u) {
            const uint8_t v4[4] = {192, 0, 2, static_cast<uint8_t>(1 + (h >> (i * 4)) % 250)};
            *tail = NewEntry(AF_INET, v4);
        } else {
            uint8_t v6[16] = {0x20, 0x01, 0x0d, 0xb8};
            v6[15] = static_cast<uint8_t>(h >> (i * 8));
            *tail = NewEntry(AF_INET6, v6);
        }
        tail = &(*tail)->ai_next;
    }
    return 0;
}

extern "C" void freeaddrinfo(struct addrinfo *res)
{
    while (res != nullptr) {
        addrinfo *next = res->ai_next;
        std::free(res->ai_addr);
        std::free(res);
        res = next;
    }
}

// ---- checks ----------------------------------------------------------------------------

namespace
{

std::vector<std::string> Split(const std::string &text, char separator)
{
    std::vector<std::string> out;
    size_t at = 0;
    while (true) {
        const size_t end = text.find(separator, at);
        out.push_back(text.substr(at, end == std::string::npos ? std::string::npos : end - at));
        if (end == std::string::npos) {
            return out;
        }
        at = end + 1;
    }
}

std::string Trim(const std::string &text)
{
    const size_t b = text.find_first_not_of(" \t\r\n");
    const size_t e = text.find_last_not_of(" \t\r\n");
    return b == std::string::npos ? std::string() : text.substr(b, e - b + 1);
}

// A literal exactly in the form the cache keeps (dotted IPv4, or IPv6 as
// the C library prints it; a zone of letters and digits allowed).
bool Canonical(const std::string &text)
{
    const size_t pct = text.find('%');
    const std::string ip = text.substr(0, pct);
    if (pct != std::string::npos) {
        const std::string zone = text.substr(pct + 1);
        if (zone.empty()) {
            return false;
        }
        for (unsigned char c : zone) {
            if (!std::isalnum(c) && c != '_' && c != '-' && c != '.') {
                return false;
            }
        }
    }
    unsigned char bin[16];
    char out[INET6_ADDRSTRLEN];
    if (pct == std::string::npos && inet_pton(AF_INET, ip.c_str(), bin) == 1) {
        return inet_ntop(AF_INET, bin, out, sizeof(out)) != nullptr && ip == out;
    }
    return inet_pton(AF_INET6, ip.c_str(), bin) == 1 &&
           inet_ntop(AF_INET6, bin, out, sizeof(out)) != nullptr && ip == out;
}

bool IsLiteral(const std::string &text)
{
    std::string ip = text.size() >= 2 && text.front() == '[' && text.back() == ']'
                         ? text.substr(1, text.size() - 2)
                         : text;
    ip = ip.substr(0, ip.find('%'));
    unsigned char bin[16];
    return inet_pton(AF_INET, ip.c_str(), bin) == 1 || inet_pton(AF_INET6, ip.c_str(), bin) == 1;
}

std::string Key(const std::string &host)
{
    std::string key;
    for (unsigned char c : host) {
        if (!std::isspace(c)) {
            key += static_cast<char>(std::tolower(c));
        }
    }
    return key;
}

std::vector<std::string> Answer(const std::string &host, uint32_t *ret)
{
    DNS_IP_LIST_S list;
    std::memset(&list, 0xA5, sizeof(list));
    *ret = DnsGetIpFromBuffer(host.c_str(), &list);
    std::vector<std::string> out;
    if (*ret != 0) {
        Require(*ret == 1 || (*ret == 2 && list.count == 0));
        return out;
    }
    Require(list.count >= 1 && list.count <= DNS_MAX_ADDRS);
    for (uint32_t i = 0; i < list.count; ++i) {
        const size_t len = strnlen(list.addrs[i], DNS_ADDR_LEN);
        Require(len > 0 && len < DNS_ADDR_LEN);
        out.emplace_back(list.addrs[i], len);
        Require(Canonical(out.back()));
    }
    Require(std::set<std::string>(out.begin(), out.end()).size() == out.size());
    return out;
}

// Guaranteed addresses reach the host's answer; a confirmed one leads it.
void CheckGuaranteed(const std::string &text)
{
    const uint32_t ret = SetGuaranteedIpAddressesList(text.c_str());
    Require(ret == 0 || ret == 2);
    for (const std::string &entry : Split(text, ';')) {
        const size_t eq = entry.find('=');
        if (eq == std::string::npos) {
            continue;
        }
        const std::string host = Key(entry.substr(0, eq));
        if (host.empty() || IsLiteral(host)) {
            continue;
        }
        uint32_t found = 0;
        const std::vector<std::string> answer = Answer(host, &found);
        std::vector<std::string> given;
        for (const std::string &item : Split(entry.substr(eq + 1), ',')) {
            const std::string address = Trim(item);
            if (Canonical(address) && address.size() < DNS_ADDR_LEN) {
                given.push_back(address);
            }
        }
        Require(given.empty() || found == 0);
        if (answer.size() < DNS_MAX_ADDRS) {
            for (const std::string &address : given) {
                Require(std::set<std::string>(answer.begin(), answer.end()).count(address) == 1);
            }
        }
        if (answer.size() > 1) {
            DnsAdjustIpList(host.c_str(), answer.back().c_str());
            const std::vector<std::string> again = Answer(host, &found);
            Require(!again.empty() && again.front() == answer.back());
        }
    }
}

// Only the "com" of a ".com" host becomes the strategy; everything else of
// the address stays, and a result that does not fit leaves it as it was.
void CheckStrategy(const std::string &uri, const std::string &strategy, uint32_t size)
{
    // Exactly `size` bytes, so a write past them is caught; the text may
    // fill them without a terminator.
    std::vector<char> buffer(size, '\0');
    std::memcpy(buffer.data(), uri.data(), std::min<size_t>(uri.size(), size));
    const std::vector<char> before = buffer;
    const uint32_t ret = GetRightServerDomain(buffer.data(), size, strategy.c_str());
    Require(ret == 0 || ret == 1);
    if (ret == 1 || buffer == before) {
        Require(buffer == before);
        return;
    }
    const std::string old(before.data(), strnlen(before.data(), size));
    const std::string now(buffer.data(), strnlen(buffer.data(), size));
    Require(now.size() < size);
    HTTP_URL_PARTS_S a;
    HTTP_URL_PARTS_S b;
    if (zel_http_parse_url(old.c_str(), &a) != 0) {
        return;
    }
    const std::string oldHost = a.host;
    Require(oldHost.size() > 4 && Key(oldHost.substr(oldHost.size() - 4)) == ".com");
    if (zel_http_parse_url(now.c_str(), &b) != 0) {
        // Only a host grown past what the URL parser takes (255 bytes).
        Require(oldHost.size() - 3 + Key(strategy).size() >= sizeof(b.host));
        return;
    }
    const std::string newHost = b.host;
    Require(newHost == oldHost.substr(0, oldHost.size() - 3) + Key(strategy));
    Require(std::strcmp(a.path, b.path) == 0 && a.port == b.port && std::strcmp(a.scheme, b.scheme) == 0);
}

void CheckTakeoverList(const std::string &server)
{
    DNS_ADDR_PORT_LIST_S list;
    std::memset(&list, 0xA5, sizeof(list));
    const uint32_t ret = GetLocalRegionAddrListByServer(server.c_str(), &list);
    Require((ret == 0 && list.count >= 1 && list.count <= DNS_MAX_ADDRS) || (ret == 2 && list.count == 0));
    std::set<std::pair<std::string, uint32_t>> seen;
    for (uint32_t i = 0; i < list.count; ++i) {
        const size_t len = strnlen(list.entries[i].addr, DNS_ADDR_LEN);
        Require(len > 0 && len < DNS_ADDR_LEN);
        const std::string addr(list.entries[i].addr, len);
        Require(Canonical(addr));
        const uint32_t port = list.entries[i].port;
        Require(port >= 1 && port <= 65535);
        // A port that was not given is 443; any other was written out.
        Require(port == 443 || server.find(std::to_string(port)) != std::string::npos);
        Require(seen.insert({addr, port}).second);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size == 0) {
        return 0;
    }
    const uint32_t bufferSize = 1 + data[0] % 128;
    const std::string text(reinterpret_cast<const char *>(data + 1), size - 1);
    std::vector<std::string> fields = Split(std::string(text.c_str()), '\n');
    fields.resize(4);
    CheckGuaranteed(fields[0]);
    CheckStrategy(fields[1], fields[2], bufferSize);
    CheckStrategy(fields[1], fields[2], 512);
    CheckTakeoverList(fields[3]);
    // Each input starts from an empty cache and no guaranteed list.
    SetGuaranteedIpAddressesList("");
    DnsClearCache();
    return 0;
}
