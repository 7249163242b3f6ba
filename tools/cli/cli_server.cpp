// cli_server.cpp - reading a --server text.
#include "cli_server.h"

#include <cctype>
#include <cerrno>
#include <cstdlib>

namespace zelcli
{
namespace
{

// The cast matters: isalnum is undefined for negative values, which a plain char above 127 can
// have.
bool IsNameChar(char c)
{
    return std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '-' || c == '.' || c == '_';
}

// The dot admits forms with an IPv4 tail, such as ::ffff:192.0.2.1. Only the characters are
// tested, and a zone suffix with % is refused.
bool IsIpv6Char(char c)
{
    return std::isxdigit(static_cast<unsigned char>(c)) != 0 || c == ':' || c == '.';
}

// Empty text is false, which is how ":8443" and "[]" are refused for want of a host.
bool AllOf(const std::string &text, bool (*allowed)(char))
{
    for (char c : text) {
        if (!allowed(c)) {
            return false;
        }
    }
    return !text.empty();
}

bool ParsePort(const std::string &text, uint32_t *port)
{
    char *end = nullptr;
    // strtoul sets errno on overflow but does not clear it on success, so an older error would
    // otherwise refuse a good port.
    errno = 0;
    unsigned long v = std::strtoul(text.c_str(), &end, 10);
    // strtoul itself skips leading blanks and takes a sign, hence the test of the first character;
    // the test of *end refuses "80a", where parsing stops at the letter.
    if (text.empty() || !std::isdigit(static_cast<unsigned char>(text[0])) || *end != '\0' || errno != 0 ||
        v < 1 || v > 65535) {
        return false;
    }
    *port = static_cast<uint32_t>(v);
    return true;
}

} // namespace

bool ParseServer(const std::string &text, ServerAddress *out, std::string *error)
{
    std::string rest = text;
    const std::string https = "https://";
    if (rest.compare(0, https.size(), https) == 0) {
        rest.erase(0, https.size());
        if (!rest.empty() && rest.back() == '/') {
            rest.pop_back();
        }
    } else if (rest.find("://") != std::string::npos) {
        *error = "only https:// is spoken: " + text;
        return false;
    }
    if (rest.find_first_of("/?#@") != std::string::npos) {
        *error = "a server is host[:port] without a path, query or user: " + text;
        return false;
    }
    // Filled locally and copied to `out` at the end, so a refused text leaves the caller's address
    // unchanged.
    ServerAddress address;
    std::string port_text;
    bool has_port = false;
    if (!rest.empty() && rest[0] == '[') {
        const size_t close = rest.find(']');
        if (close == std::string::npos) {
            *error = "unclosed [ in " + text;
            return false;
        }
        // For "[::1]:8443" close is 4: the host is the 3 characters "::1" and what follows the
        // bracket is ":8443".
        address.host = rest.substr(1, close - 1);
        std::string after = rest.substr(close + 1);
        if (!after.empty() && after[0] != ':') {
            *error = "text after ] in " + text;
            return false;
        }
        // A colon with nothing behind it still counts as a port, so "[::1]:" is refused by
        // ParsePort and not read as port 0.
        has_port = !after.empty();
        port_text = has_port ? after.substr(1) : "";
        if (!AllOf(address.host, IsIpv6Char)) {
            *error = "not an IPv6 address in brackets: " + text;
            return false;
        }
    } else if (rest.find(':') != rest.rfind(':')) {
        // Two colons or more: a bare IPv6 address, which cannot carry a port.
        address.host = rest;
        if (!AllOf(address.host, IsIpv6Char)) {
            *error =
                "not a host name or address: " + text + " (an IPv6 address with a port goes in brackets)";
            return false;
        }
    } else {
        // At most one colon is left in this branch. Without one, substr takes the whole text as
        // host and the port stays 0.
        const size_t colon = rest.find(':');
        address.host = rest.substr(0, colon);
        has_port = colon != std::string::npos;
        port_text = has_port ? rest.substr(colon + 1) : "";
        if (!AllOf(address.host, IsNameChar)) {
            *error = "not a host name or address: " + text;
            return false;
        }
    }
    if (has_port && !ParsePort(port_text, &address.port)) {
        *error = "the port must be a number from 1 to 65535: " + text;
        return false;
    }
    *out = address;
    return true;
}

std::string HostPort(const std::string &host, uint32_t port)
{
    // A host name or IPv4 address holds no colon, so a colon marks IPv6: "::1" and 8443 give
    // "[::1]:8443".
    const bool ipv6 = host.find(':') != std::string::npos;
    return (ipv6 ? "[" + host + "]" : host) + ":" + std::to_string(port);
}

} // namespace zelcli
