// StringHelper: the text helpers shared by the SDK's libraries. Addresses
// are "host", "host:port", "[v6]", "[v6]:port" or a bare IPv6 literal,
// optionally inside a URL ("scheme://" before, "/path" after).
#include "commlib_int.h"

#include <arpa/inet.h>
#include <cctype>
#include <cstdio>

namespace
{

// Brackets make inet_pton fail, so "[::1]" is no literal here; BracketHost relies on that to avoid
// bracketing a host twice.
bool IsIpv6Literal(const std::string &text)
{
    if (text.find(':') == std::string::npos) {
        return false;
    }
    std::string addr = text.substr(0, text.find('%')); // a zone ("%eth0") is not checked
    struct in6_addr parsed {
    };
    return ::inet_pton(AF_INET6, addr.c_str(), &parsed) == 1;
}

// Where the host and port of a URL or address start and end. A user-info
// part ("user:pass@") stays before them, so its ':' is never taken for a
// port and rewriting the host keeps it.
struct Authority {
    size_t begin;
    size_t end;
};

Authority FindAuthority(const std::string &text)
{
    size_t scheme = text.find("://");
    size_t begin = (scheme == std::string::npos) ? 0 : scheme + 3;
    size_t end = text.find_first_of("/?#", begin);
    end = end == std::string::npos ? text.size() : end;
    // Searching back from end ignores an '@' in the path or query, and taking the last one keeps a
    // password holding '@' inside the user info. With end 0, end - 1 would wrap round.
    size_t at = text.rfind('@', end == 0 ? 0 : end - 1);
    if (at != std::string::npos && at >= begin && at < end) {
        begin = at + 1;
    }
    return {begin, end};
}

// Decimal 1..65535; leading zeros are allowed, as in a URL ("08443").
bool IsPortText(const std::string &text)
{
    if (text.empty()) {
        return false;
    }
    for (char c : text) {
        if (!std::isdigit(static_cast<unsigned char>(c))) {
            return false;
        }
    }
    const size_t first = text.find_first_not_of('0');
    // Refuses all zeros, and the limit of five significant digits means std::stoul below cannot
    // overflow and throw.
    if (first == std::string::npos || text.size() - first > 5) {
        return false;
    }
    unsigned long port = std::stoul(text.substr(first));
    return port <= 65535;
}

// Splits an authority into host (brackets kept) and port text ("" when it
// has none).
void SplitHostPort(const std::string &authority, std::string *host, std::string *port)
{
    host->clear();
    port->clear();
    if (!authority.empty() && authority[0] == '[') {
        size_t close = authority.find(']');
        if (close != std::string::npos) {
            *host = authority.substr(0, close + 1);
            if (close + 1 < authority.size() && authority[close + 1] == ':') {
                *port = authority.substr(close + 2);
            }
            return;
        }
    }
    size_t colon = authority.rfind(':');
    // "host:80" has one colon and is split; "fe80::1" has two, so it stays whole.
    if (colon == std::string::npos || authority.find(':') != colon) {
        *host = authority; // no port, or a bare IPv6 literal
        return;
    }
    *host = authority.substr(0, colon);
    *port = authority.substr(colon + 1);
}

std::string BracketHost(const std::string &host)
{
    return IsIpv6Literal(host) ? "[" + host + "]" : host;
}

} // namespace

namespace commlib
{

// The brackets go so that the host, registered as a sensitive word, matches lines that show it
// with or without them.
std::string HostOf(const std::string &address)
{
    Authority a = FindAuthority(address);
    std::string authority = address.substr(a.begin, a.end - a.begin);
    std::string host, port;
    SplitHostPort(authority, &host, &port);
    return StringHelper::RemoveIpv6Brackets(host);
}

} // namespace commlib

namespace StringHelper
{

// Empty fields are kept: "a,,b" gives "a", "" and "b", and "a," ends with an empty part. Empty
// text gives no parts at all.
std::vector<std::string> Split(const std::string &text, const std::string &separator)
{
    std::vector<std::string> parts;
    if (text.empty()) {
        return parts;
    }
    // An empty separator would be found at pos itself every time, so the loop below would never
    // end.
    if (separator.empty()) {
        parts.push_back(text);
        return parts;
    }
    size_t pos = 0;
    while (true) {
        size_t next = text.find(separator, pos);
        parts.push_back(text.substr(pos, next == std::string::npos ? std::string::npos : next - pos));
        if (next == std::string::npos) {
            return parts;
        }
        pos = next + separator.size();
    }
}

std::string Ipv6AddrCheckAndAddBrackets(const std::string &address)
{
    return BracketHost(address);
}

// Only brackets around a whole valid literal go; "[fe80::1]:80" and "[name]" come back as they
// are.
std::string RemoveIpv6Brackets(const std::string &address)
{
    if (address.size() > 2 && address.front() == '[' && address.back() == ']') {
        std::string inner = address.substr(1, address.size() - 2);
        if (IsIpv6Literal(inner)) {
            return inner;
        }
    }
    return address;
}

std::string AppendDefaultPort(const std::string &address, const std::string &port)
{
    if (address.empty() || !IsPortText(port)) {
        return address;
    }
    Authority a = FindAuthority(address);
    std::string host, old_port;
    SplitHostPort(address.substr(a.begin, a.end - a.begin), &host, &old_port);
    // A valid port is kept, while an empty or invalid one, as in "host:" or "host:abc", gives way
    // to the default.
    if (host.empty() || IsPortText(old_port)) {
        return address;
    }
    // "fe80::1" with "443" becomes "[fe80::1]:443"; without brackets the port would read as part
    // of the address.
    return address.substr(0, a.begin) + BracketHost(host) + ":" + port + address.substr(a.end);
}

// A port of 0 or above 65535 fails IsPortText, so the address comes back unchanged.
std::string AddDefaultPort(const std::string &address, uint32_t port)
{
    return AppendDefaultPort(address, std::to_string(port));
}

std::string ReplaceDomain(const std::string &url, const std::string &domain)
{
    if (url.empty() || domain.empty()) {
        return url;
    }
    Authority a = FindAuthority(url);
    std::string old_host, old_port, new_host, new_port;
    SplitHostPort(url.substr(a.begin, a.end - a.begin), &old_host, &old_port);
    // The domain skips FindAuthority, so it must be a plain host with an optional port, without
    // scheme or path.
    SplitHostPort(domain, &new_host, &new_port);
    std::string authority = BracketHost(new_host);
    const std::string &port = new_port.empty() ? old_port : new_port;
    if (!port.empty()) {
        authority += ":" + port;
    }
    return url.substr(0, a.begin) + authority + url.substr(a.end);
}

// Encodes byte by byte and turns '/' into "%2F" too, so pass one URL component, not a whole URL.
std::string UrlEncode(const std::string &text)
{
    static const char kHex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(text.size() * 3);
    for (unsigned char c : text) {
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
            c == '_' || c == '.' || c == '~') {
            out += static_cast<char>(c);
        } else {
            out += '%';
            out += kHex[c >> 4];
            out += kHex[c & 0x0F];
        }
    }
    return out;
}

// Adds no surrounding quotes. Bytes from 0x80 up pass through, so the text must already be UTF-8
// for the result to be valid JSON.
std::string JsonEscape(const std::string &text)
{
    std::string out;
    out.reserve(text.size() + 8);
    for (unsigned char c : text) {
        if (c == '"' || c == '\\') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c < 0x20) {
            char buf[8];
            (void)std::snprintf(buf, sizeof(buf), "\\u%04x", c); // six bytes always fit
            out += buf;
        } else {
            out += static_cast<char>(c);
        }
    }
    return out;
}

} // namespace StringHelper
