// URL and address texts from the application and from the service's answers:
// the transfer library's URL split, the sender's host split (which the
// domain second chance uses to put another host into a URL), the address
// helpers that add default ports and brackets, and the proxy mask of the log.
//
// Beyond "no crash", each reader must keep its promise on any text:
// - a split URL gives back the same URL with only the host swapped;
// - adding a default port never changes the host, the path or a given port;
// - the proxy mask leaves only the first and the last six characters.
#include <algorithm>
#include <cctype>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "commlib.h"
#include "fuzz_check.h"
#include "http/login_common.h"
#include "http/login_common_int.h"
#include "readers/login_xml.h"
#include "zel_http.h"

namespace
{

bool Parse(const std::string &url, HTTP_URL_PARTS_S *parts)
{
    std::memset(parts, 0, sizeof(*parts));
    return zel_http_parse_url(url.c_str(), parts) == 0;
}

bool SameAddressing(const HTTP_URL_PARTS_S &a, const HTTP_URL_PARTS_S &b)
{
    return std::strcmp(a.scheme, b.scheme) == 0 && a.port == b.port && a.port_given == b.port_given &&
           std::strcmp(a.path, b.path) == 0;
}

// prefix + other host + rest is the same URL with the other host: a name
// and an IPv6 literal (bracketed, as a caller puts it into a URL).
void CheckHostSwap(const std::string &url, const HTTP_URL_PARTS_S &parts)
{
    Require(parts.host[0] != '\0' && parts.host_length != 0);
    Require(static_cast<size_t>(parts.host_offset) + parts.host_length <= url.size());
    const std::string prefix = url.substr(0, parts.host_offset);
    const std::string rest = url.substr(parts.host_offset + parts.host_length);
    struct Swap {
        const char *text; // as put into the URL
        const char *host; // as the split reports it
        uint32_t ipv6;
    };
    for (const Swap &swap :
         {Swap{"swap.example.test", "swap.example.test", 0}, Swap{"[2001:db8::5]", "2001:db8::5", 1}}) {
        HTTP_URL_PARTS_S again;
        Require(Parse(prefix + swap.text + rest, &again));
        Require(std::strcmp(again.host, swap.host) == 0 && again.is_ipv6 == swap.ipv6);
        Require(SameAddressing(parts, again));
    }
}

// The sender's split agrees with the transfer library's.
void CheckLoginSplit(const std::string &url, bool parsed, const HTTP_URL_PARTS_S &parts)
{
    std::string prefix;
    std::string host;
    std::string rest;
    const uint32_t ret = GetLoginHostName(url.c_str(), &prefix, &host, &rest);
    Require((ret == 0) == parsed);
    if (ret != 0) {
        return;
    }
    Require(host == parts.host);
    Require(prefix.size() == parts.host_offset &&
            prefix.size() + parts.host_length + rest.size() == url.size());
    Require(url.compare(0, prefix.size(), prefix) == 0 &&
            url.compare(url.size() - rest.size(), rest.size(), rest) == 0);
}

// An address as the transfer library would see it in a URL.
std::string AsUrl(const std::string &address)
{
    return address.find("://") != std::string::npos ? address : "https://" + address;
}

// The address forms the helpers are made for: an address, or "scheme://"
// and an address in front of a path (a text like "https:/h/?u=a://b" or
// "/x" is neither).
bool AddressForm(const std::string &text)
{
    const size_t sep = text.find("://");
    const size_t host = sep == std::string::npos ? 0 : sep + 3;
    if (host < text.size() && text[host] == '/') {
        return false;
    }
    if (sep == std::string::npos) {
        return true;
    }
    if (sep == 0 || !std::isalpha(static_cast<unsigned char>(text[0]))) {
        return false;
    }
    for (size_t i = 0; i < sep; ++i) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        if (!std::isalnum(c) && c != '+' && c != '-' && c != '.') {
            return false;
        }
    }
    return true;
}

// AddDefaultPort on an address that is a valid URL, or host[:port]: the
// host and the path stay, a given port stays, a missing one becomes `port`.
void CheckDefaultPort(const std::string &address, uint32_t port)
{
    const std::string with = StringHelper::AddDefaultPort(address, port);
    HTTP_URL_PARTS_S before;
    if (!AddressForm(address) || !Parse(AsUrl(address), &before)) {
        return;
    }
    const bool portValid = port >= 1 && port <= 65535;
    if ((before.port_given != 0 && before.port >= 1 && before.port <= 65535) || !portValid) {
        Require(with == address);
        return;
    }
    HTTP_URL_PARTS_S after;
    Require(Parse(AsUrl(with), &after));
    Require(std::strcmp(before.host, after.host) == 0 && std::strcmp(before.path, after.path) == 0);
    Require(after.port_given == 1 && after.port == port);
}

// The list form: every item keeps its place, empty items go.
void CheckDefaultPortList(const std::string &list)
{
    const std::string joined = LoginAddDefaultPorts(list.c_str(), 443);
    size_t items = 0;
    for (const std::string &item : StringHelper::Split(list, ";")) {
        items += item.empty() ? 0 : 1;
    }
    size_t out = 0;
    for (const std::string &item : StringHelper::Split(joined, ";")) {
        Require(!item.empty());
        ++out;
    }
    Require(out == items);
}

void CheckHostForms(const std::string &text)
{
    const std::string bare = LoginBareHost(text);
    const std::string bracketed = LoginUrlHost(text);
    Require(LoginBareHost(bracketed) == bare);
    Require(LoginSameHost(text, "x.example.test") == LoginSameHost("x.example.test", text));
}

// Of the proxy text (first 255 bytes) at most the first and the last six
// characters stay in clear once it has 8 or more.
void CheckProxyMask(const std::string &text)
{
    char out[300];
    ProxySensitiveConfig(text.c_str(), out, sizeof(out));
    const size_t used = std::min<size_t>(text.size(), 255);
    const size_t len = strnlen(out, sizeof(out));
    Require(len == used);
    if (used >= 8) {
        for (size_t i = 1; i + 6 < used; ++i) {
            Require(out[i] == '*');
        }
    }
    char small[4];
    ProxySensitiveConfig(text.c_str(), small, sizeof(small));
    Require(strnlen(small, sizeof(small)) < sizeof(small));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const char *chars = reinterpret_cast<const char *>(data);
    const std::string text(chars, strnlen(chars, size)); // as a C caller would pass it
    HTTP_URL_PARTS_S parts;
    const bool parsed = Parse(text, &parts);
    if (parsed) {
        CheckHostSwap(text, parts);
    }
    CheckLoginSplit(text, parsed, parts);
    const uint32_t port = size >= 2 ? (static_cast<uint32_t>(data[0]) << 8 | data[1]) : 8443;
    CheckDefaultPort(text, port);
    CheckDefaultPort(text, 8443);
    CheckDefaultPortList(text);
    CheckHostForms(text);
    CheckProxyMask(text);
    return 0;
}
