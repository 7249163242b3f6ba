// zel_get_addr_ip: the fixed 20-byte address record that the network tools
// take for a server text. Literals are converted in place; a host name is
// resolved with the system resolver on the caller's thread (first answer).
#include "commlib_int.h"

#include <arpa/inet.h>
#include <cstring>
#include <netdb.h>
#include <sys/socket.h>

static_assert(sizeof(ZEL_ADDR_IP_S) == 20, "the address record is 20 bytes");

namespace
{

bool FromLiteral(const std::string &host, ZEL_ADDR_IP_S *out)
{
    if (::inet_pton(AF_INET, host.c_str(), out->addr) == 1) {
        out->family = ZEL_ADDR_FAMILY_IPV4;
        return true;
    }
    std::string v6 = host.substr(0, host.find('%'));
    if (::inet_pton(AF_INET6, v6.c_str(), out->addr) == 1) {
        out->family = ZEL_ADDR_FAMILY_IPV6;
        return true;
    }
    return false;
}

bool FromResolver(const std::string &host, ZEL_ADDR_IP_S *out)
{
    struct addrinfo hints {
    };
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    struct addrinfo *list = nullptr;
    if (::getaddrinfo(host.c_str(), nullptr, &hints, &list) != 0 || list == nullptr) {
        return false;
    }
    bool ok = false;
    if (list->ai_family == AF_INET) {
        const auto *sin = reinterpret_cast<const struct sockaddr_in *>(list->ai_addr);
        std::memcpy(out->addr, &sin->sin_addr, 4);
        out->family = ZEL_ADDR_FAMILY_IPV4;
        ok = true;
    } else if (list->ai_family == AF_INET6) {
        const auto *sin6 = reinterpret_cast<const struct sockaddr_in6 *>(list->ai_addr);
        std::memcpy(out->addr, &sin6->sin6_addr, 16);
        out->family = ZEL_ADDR_FAMILY_IPV6;
        ok = true;
    }
    ::freeaddrinfo(list);
    return ok;
}

} // namespace

extern "C" ZEL_ADDR_IP_S zel_get_addr_ip(const char *server)
{
    ZEL_ADDR_IP_S out;
    std::memset(&out, 0, sizeof(out));
    if (server == nullptr || server[0] == '\0') {
        return out;
    }
    std::string host = StringHelper::RemoveIpv6Brackets(server);
    if (!FromLiteral(host, &out) && !FromResolver(host, &out)) {
        std::memset(&out, 0, sizeof(out));
        COMMLIB_LOG(LOG_LEVEL_WARN, "no address for server (len=%zu)", host.size());
    }
    return out;
}
