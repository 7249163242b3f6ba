// netif.cpp - the local address toward a server and the adapters' hardware
// addresses, on Linux.
//
// The kernel picks the source address when a UDP socket is connected: no
// packet leaves the machine, but the socket gets bound to the address of the
// interface that routes to the peer, and getsockname() reads it. This is the
// route lookup and the walk of the interface address table in one step, with
// the same answer. Hardware addresses come from getifaddrs() (AF_PACKET).
#include "netif.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <linux/if_packet.h>
#include <net/if.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace
{

// Any port will do: connect() on a datagram socket only records the peer.
constexpr uint16_t kProbePort = 9;

// Closes the socket when it goes out of scope, keeping errno for the caller.
class SocketGuard
{
  public:
    explicit SocketGuard(int fd) : fd_(fd) {}
    ~SocketGuard()
    {
        if (fd_ >= 0) {
            const int saved = errno;
            close(fd_);
            errno = saved;
        }
    }
    SocketGuard(const SocketGuard &) = delete;
    SocketGuard &operator=(const SocketGuard &) = delete;
    int get() const { return fd_; }

  private:
    int fd_;
};

bool ParsePeer(const char *server, sockaddr_storage *peer, socklen_t *len)
{
    std::memset(peer, 0, sizeof(*peer));
    auto *v4 = reinterpret_cast<sockaddr_in *>(peer);
    if (inet_pton(AF_INET, server, &v4->sin_addr) == 1) {
        v4->sin_family = AF_INET;
        v4->sin_port = htons(kProbePort);
        *len = sizeof(sockaddr_in);
        return true;
    }
    auto *v6 = reinterpret_cast<sockaddr_in6 *>(peer);
    if (inet_pton(AF_INET6, server, &v6->sin6_addr) == 1) {
        v6->sin6_family = AF_INET6;
        v6->sin6_port = htons(kProbePort);
        *len = sizeof(sockaddr_in6);
        return true;
    }
    return false;
}

// The connect() failures that mean "no way there" rather than a broken call.
bool IsNoRoute(int err)
{
    return err == ENETUNREACH || err == EHOSTUNREACH || err == EADDRNOTAVAIL || err == ENETDOWN;
}

bool IsUsableHardwareAddress(const ifaddrs *entry)
{
    if (entry->ifa_addr == nullptr || entry->ifa_addr->sa_family != AF_PACKET ||
        (entry->ifa_flags & IFF_LOOPBACK) != 0) {
        return false;
    }
    const auto *link = reinterpret_cast<const sockaddr_ll *>(entry->ifa_addr);
    if (link->sll_halen != NETIF_HWADDR_LEN) {
        return false;
    }
    for (unsigned i = 0; i < NETIF_HWADDR_LEN; ++i) {
        if (link->sll_addr[i] != 0) {
            return true;
        }
    }
    return false;
}

} // namespace

uint32_t NETIF_GetLocalAddrToward(const char *server, char *out, uint32_t size)
{
    if (server == nullptr || out == nullptr || size == 0) {
        return NETIF_E_PARAM;
    }
    out[0] = '\0';
    sockaddr_storage peer{};
    socklen_t peer_len = 0;
    if (!ParsePeer(server, &peer, &peer_len)) {
        return NETIF_E_PARAM;
    }
    SocketGuard sock(socket(peer.ss_family, SOCK_DGRAM | SOCK_CLOEXEC, 0));
    if (sock.get() < 0) {
        return NETIF_E_SYSTEM;
    }
    if (connect(sock.get(), reinterpret_cast<sockaddr *>(&peer), peer_len) != 0) {
        return IsNoRoute(errno) ? NETIF_E_NO_ROUTE : NETIF_E_SYSTEM;
    }
    sockaddr_storage local{};
    socklen_t local_len = sizeof(local);
    if (getsockname(sock.get(), reinterpret_cast<sockaddr *>(&local), &local_len) != 0) {
        return NETIF_E_SYSTEM;
    }
    const void *addr =
        local.ss_family == AF_INET
            ? static_cast<const void *>(&reinterpret_cast<const sockaddr_in *>(&local)->sin_addr)
            : static_cast<const void *>(&reinterpret_cast<const sockaddr_in6 *>(&local)->sin6_addr);
    if (inet_ntop(local.ss_family, addr, out, size) == nullptr) {
        out[0] = '\0';
        return errno == ENOSPC ? NETIF_E_BUFFER : NETIF_E_SYSTEM;
    }
    return NETIF_OK;
}

uint32_t NETIF_ListHardwareAddrs(NETIF_HWADDR_VISITOR visit, void *context)
{
    if (visit == nullptr) {
        return NETIF_E_PARAM;
    }
    ifaddrs *list = nullptr;
    if (getifaddrs(&list) != 0) {
        return NETIF_E_SYSTEM;
    }
    for (const ifaddrs *entry = list; entry != nullptr; entry = entry->ifa_next) {
        if (IsUsableHardwareAddress(entry)) {
            visit(reinterpret_cast<const sockaddr_ll *>(entry->ifa_addr)->sll_addr, context);
        }
    }
    freeifaddrs(list);
    return NETIF_OK;
}
