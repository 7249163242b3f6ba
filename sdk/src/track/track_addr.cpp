// track_addr.cpp - address text helpers of the DNS side.
#include "track_int.h"

#include <arpa/inet.h>

#include <algorithm>
#include <cctype>
#include <cstring>

namespace track
{

// Turns address and host texts into the forms that the DNS code compares and stores. CanonicalIp
// calls StripBrackets first, so bracketed and bare literals give the same text, and an empty
// result means "not an address". HostKey makes the map key for host names, and SplitTrim cuts
// configured lists into pieces. The functions share no state.
std::string StripBrackets(const std::string &text)
{
    if (text.size() >= 2 && text.front() == '[' && text.back() == ']') {
        return text.substr(1, text.size() - 2);
    }
    return text;
}

std::string CanonicalIp(const std::string &text)
{
    std::string ip = StripBrackets(text);
    char out[INET6_ADDRSTRLEN] = {0};
    unsigned char bin[sizeof(struct in6_addr)];
    if (inet_pton(AF_INET, ip.c_str(), bin) == 1) {
        return inet_ntop(AF_INET, bin, out, sizeof(out)) ? std::string(out) : std::string();
    }
    // inet_pton takes no zone, so the zone is cut off, checked and put back: "[::0001%eth0]" loses
    // its brackets, splits into "::0001" and "%eth0", and returns "::1%eth0".
    std::string zone;
    size_t pct = ip.find('%');
    if (pct != std::string::npos) {
        zone = ip.substr(pct);
        ip = ip.substr(0, pct);
        bool zone_ok = zone.size() > 1 && std::all_of(zone.begin() + 1, zone.end(), [](unsigned char c) {
                           return std::isalnum(c) || c == '_' || c == '-' || c == '.';
                       });
        if (!zone_ok) {
            return std::string();
        }
    }
    if (inet_pton(AF_INET6, ip.c_str(), bin) == 1 && inet_ntop(AF_INET6, bin, out, sizeof(out))) {
        return std::string(out) + zone;
    }
    return std::string();
}

// Drops whitespace everywhere, also inside the text, so a host must pass through here both when
// stored and when looked up.
std::string HostKey(const std::string &host)
{
    std::string key;
    for (char c : host) {
        if (!std::isspace(static_cast<unsigned char>(c))) {
            key += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        }
    }
    return key;
}

std::vector<std::string> SplitTrim(const std::string &text, const char *separators)
{
    std::vector<std::string> out;
    size_t start = 0;
    // start may equal the size: for "a," the last round sees an empty piece and drops it. The end
    // then lies at the size, so start passes it and the loop stops.
    while (start <= text.size()) {
        size_t end = text.find_first_of(separators, start);
        if (end == std::string::npos) {
            end = text.size();
        }
        std::string piece = text.substr(start, end - start);
        size_t b = piece.find_first_not_of(" \t\r\n");
        size_t e = piece.find_last_not_of(" \t\r\n");
        if (b != std::string::npos) {
            out.push_back(piece.substr(b, e - b + 1));
        }
        start = end + 1;
    }
    return out;
}

} // namespace track
