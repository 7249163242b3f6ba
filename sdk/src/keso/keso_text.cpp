// Text and address helpers of the adapter.
#include "keso.h"

#include <arpa/inet.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <string_view>

namespace
{

bool IsIpv4Literal(const char *text)
{
    in_addr addr{};
    return inet_pton(AF_INET, text, &addr) == 1;
}

// Accepts "::1", "[::1]" and a zone suffix ("fe80::1%eth0"), which
// inet_pton alone refuses. Works on a stack copy: no allocation, so nothing
// can throw through the C interface.
bool IsIpv6Literal(const char *text)
{
    size_t length = std::strlen(text);
    if (length >= 2 && text[0] == '[' && text[length - 1] == ']') {
        ++text;
        length -= 2;
    }
    char host[INET6_ADDRSTRLEN + 1];
    const size_t zone = std::string_view(text, length).find('%');
    if (zone != std::string_view::npos) {
        if (zone + 1 == length) {
            return false; // "%" without a zone name
        }
        length = zone;
    }
    if (length >= sizeof host) {
        return false;
    }
    std::memcpy(host, text, length);
    host[length] = '\0';
    in6_addr addr{};
    return inet_pton(AF_INET6, host, &addr) == 1;
}

} // namespace

extern "C" {

char *KESO_StrDup(const char *text)
{
    if (text == nullptr) {
        return nullptr;
    }
    size_t size = std::strlen(text) + 1;
    auto *copy = static_cast<char *>(KESO_MemMallocS(size, 0, __LINE__, __FILE__));
    if (copy != nullptr) {
        std::memcpy(copy, text, size);
    }
    return copy;
}

int32_t KESO_StrToInt(const char *text)
{
    if (text == nullptr) {
        return 0;
    }
    // strtoll instead of atoi: atoi is undefined beyond the int range.
    long long value = std::strtoll(text, nullptr, 10);
    if (value > INT32_MAX) {
        return INT32_MAX;
    }
    if (value < INT32_MIN) {
        return INT32_MIN;
    }
    return static_cast<int32_t>(value);
}

uint32_t KESO_Strtoul(const char *text, char **end, int base)
{
    if (text == nullptr) {
        if (end != nullptr) {
            *end = nullptr;
        }
        return 0;
    }
    int saved = errno;
    unsigned long value = std::strtoul(text, end, base);
    errno = saved;
    // On LP64 unsigned long is 64 bits: clamp so a u32 field never wraps.
    return value > UINT32_MAX ? UINT32_MAX : static_cast<uint32_t>(value);
}

uint32_t KESO_IsDomain(const char *host)
{
    if (host == nullptr || host[0] == '\0') {
        return 0;
    }
    return (IsIpv4Literal(host) || IsIpv6Literal(host)) ? 0 : 1;
}

uint32_t KESO_InetAddr(const char *text)
{
    in_addr addr{};
    if (text == nullptr || inet_pton(AF_INET, text, &addr) != 1) {
        return 0xFFFFFFFFu;
    }
    return addr.s_addr;
}

} // extern "C"
