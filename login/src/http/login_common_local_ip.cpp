// login_common_local_ip.cpp - the local address that faces a server.
//
// The kernel picks the source address when a UDP socket is connected: no
// packet leaves the machine, but the socket gets bound to the address of the
// interface that routes to the peer. getsockname() then reads that address.
// This is the route lookup and interface table walk of other systems in one
// step, with the same answer.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "commlib.h"
#include "core/login_log.h"
#include "http/login_common.h"
#include "zel_login/codes.h"

namespace
{

// Any port will do: connect() on a datagram socket only records the peer.
constexpr uint16_t kProbePort = 9;

// Closes the socket when it goes out of scope.
class SocketGuard
{
  public:
    explicit SocketGuard(int fd) : fd_(fd) {}
    ~SocketGuard()
    {
        if (fd_ >= 0) {
            close(fd_);
        }
    }
    SocketGuard(const SocketGuard &) = delete;
    SocketGuard &operator=(const SocketGuard &) = delete;
    int get() const { return fd_; }

  private:
    int fd_;
};

// Fills `peer` from an IPv4 or IPv6 literal (brackets allowed); false when
// the text is neither.
bool ParsePeer(const std::string &server, sockaddr_storage &peer, socklen_t &len)
{
    std::string bare = StringHelper::RemoveIpv6Brackets(server);
    std::memset(&peer, 0, sizeof(peer));
    auto *v4 = reinterpret_cast<sockaddr_in *>(&peer);
    if (inet_pton(AF_INET, bare.c_str(), &v4->sin_addr) == 1) {
        v4->sin_family = AF_INET;
        v4->sin_port = htons(kProbePort);
        len = sizeof(sockaddr_in);
        return true;
    }
    auto *v6 = reinterpret_cast<sockaddr_in6 *>(&peer);
    if (inet_pton(AF_INET6, bare.c_str(), &v6->sin6_addr) == 1) {
        v6->sin6_family = AF_INET6;
        v6->sin6_port = htons(kProbePort);
        len = sizeof(sockaddr_in6);
        return true;
    }
    return false;
}

// The address part of `local` as text into `out`; false when it does not fit.
bool AddressText(const sockaddr_storage &local, char *out, uint32_t size)
{
    const void *addr = nullptr;
    if (local.ss_family == AF_INET) {
        addr = &reinterpret_cast<const sockaddr_in *>(&local)->sin_addr;
    } else if (local.ss_family == AF_INET6) {
        addr = &reinterpret_cast<const sockaddr_in6 *>(&local)->sin6_addr;
    } else {
        return false;
    }
    return inet_ntop(local.ss_family, addr, out, size) != nullptr;
}

} // namespace

uint32_t GetBestLocalIp(const char *server, char *out, uint32_t size)
{
    if (server == nullptr || out == nullptr || size == 0) {
        LOG_ERR("param is null");
        return LOGIN_E_ERR_PARAM_INVALID;
    }
    sockaddr_storage peer{};
    socklen_t peer_len = 0;
    if (!ParsePeer(server, peer, peer_len)) {
        LOG_ERR("no best route to server");
        return LOGIN_E_ERR_NO_LOCAL_IP;
    }
    SocketGuard sock(socket(peer.ss_family, SOCK_DGRAM | SOCK_CLOEXEC, 0));
    if (sock.get() < 0 || connect(sock.get(), reinterpret_cast<sockaddr *>(&peer), peer_len) != 0) {
        LOG_ERR("no best route to server, errno:%d", errno);
        return LOGIN_E_ERR_NO_LOCAL_IP;
    }
    sockaddr_storage local{};
    socklen_t local_len = sizeof(local);
    if (getsockname(sock.get(), reinterpret_cast<sockaddr *>(&local), &local_len) != 0 ||
        !AddressText(local, out, size)) {
        LOG_ERR("Call to getsockname failed %d", errno);
        out[0] = '\0';
        return LOGIN_E_ERR_NO_LOCAL_IP;
    }
    LOG_DEBUG("best local address found, family:%d", static_cast<int>(local.ss_family));
    return 0;
}

uint32_t getIpString(uint32_t address, char *out, uint32_t size)
{
    if (out == nullptr || size == 0) {
        return LOGIN_E_ERR_PARAM_INVALID;
    }
    in_addr in{};
    in.s_addr = address; // already in network byte order
    if (inet_ntop(AF_INET, &in, out, size) == nullptr) {
        out[0] = '\0';
        LOG_ERR("secure func return err:%d", errno);
        return LOGIN_E_ERR_SECURE_FUNC_FAILED;
    }
    return 0;
}
