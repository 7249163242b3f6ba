// sim_proxy.cpp - see sim_proxy.h. Plain POSIX sockets: cpp-httplib does not
// serve CONNECT.
#include "sim_proxy.h"

#include <openssl/evp.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstring>
#include <strings.h>
#include <utility>

namespace zelsim
{
namespace
{

// An HTTP CONNECT proxy that tunnels to loopback targets, can demand Basic credentials and records
// the tunnel requests it gets. Start binds a listener and launches the Accept thread, which gives
// each client a worker running Serve: Negotiate handles the request heads, then Relay copies bytes
// both ways. mu_ guards the worker and record lists, and cv_ wakes WaitForConnects. The poll calls
// also watch the wake_ pipe; Stop writes one byte that nobody reads, so it stays visible to all
// the threads at once.
constexpr size_t kMaxHead = 16384;

std::string Base64(const std::string &text)
{
    // Four characters for each started group of three bytes, plus the NUL that EVP_EncodeBlock
    // adds. "a:b" needs 4 + 1 = 5, and the resize below drops the NUL.
    std::string out(4 * ((text.size() + 2) / 3) + 1, '\0');
    int n =
        EVP_EncodeBlock(reinterpret_cast<unsigned char *>(&out[0]),
                        reinterpret_cast<const unsigned char *>(text.data()), static_cast<int>(text.size()));
    out.resize(n > 0 ? static_cast<size_t>(n) : 0);
    return out;
}

bool SendAll(int fd, const char *data, size_t len)
{
    while (len > 0) {
        // send may accept only part of the data, so the loop continues after the bytes taken.
        // MSG_NOSIGNAL turns a closed peer into an error return instead of a SIGPIPE that would
        // end the process.
        ssize_t n = send(fd, data, len, MSG_NOSIGNAL);
        if (n <= 0) {
            return false;
        }
        data += n;
        len -= static_cast<size_t>(n);
    }
    return true;
}

// The value of header `name` in a request head, or "".
std::string HeaderValue(const std::string &head, const char *name)
{
    const size_t n = std::strlen(name);
    // Starting at the first line break skips the request line.
    size_t pos = head.find("\r\n");
    while (pos != std::string::npos && pos + 2 < head.size()) {
        size_t start = pos + 2;
        size_t end = head.find("\r\n", start);
        std::string line = head.substr(start, end == std::string::npos ? std::string::npos : end - start);
        // The colon must follow the name directly, so a longer header that merely begins with it
        // does not match. Case is ignored, as HTTP requires.
        if (line.size() > n && line[n] == ':' && strncasecmp(line.c_str(), name, n) == 0) {
            size_t v = line.find_first_not_of(" \t", n + 1);
            return v == std::string::npos ? std::string() : line.substr(v);
        }
        pos = end;
    }
    return std::string();
}

// A loopback "host:port" only: the proxy is never a way off the machine.
int ConnectLoopback(const std::string &target)
{
    size_t colon = target.rfind(':');
    if (colon == std::string::npos) {
        return -1;
    }
    std::string host = target.substr(0, colon);
    // Strips the brackets of an IPv6 target: "[::1]:443" leaves "::1".
    if (host.size() > 1 && host.front() == '[') {
        host = host.substr(1, host.size() - 2);
    }
    addrinfo hints{};
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_NUMERICHOST | AI_NUMERICSERV;
    addrinfo *found = nullptr;
    if (getaddrinfo(host.c_str(), target.substr(colon + 1).c_str(), &hints, &found) != 0) {
        return -1;
    }
    int fd = -1;
    const sockaddr *addr = found->ai_addr;
    bool loopback = (found->ai_family == AF_INET &&
                     (ntohl(reinterpret_cast<const sockaddr_in *>(addr)->sin_addr.s_addr) >> 24) == 127) ||
                    (found->ai_family == AF_INET6 &&
                     IN6_IS_ADDR_LOOPBACK(&reinterpret_cast<const sockaddr_in6 *>(addr)->sin6_addr));
    if (loopback) {
        fd = socket(found->ai_family, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (fd >= 0 && connect(fd, addr, found->ai_addrlen) != 0) {
            close(fd);
            fd = -1;
        }
    }
    // addr points into this list, so it can be released only after connect.
    freeaddrinfo(found);
    return fd;
}

} // namespace

ConnectProxy::ConnectProxy(ProxyOptions options) : options_(std::move(options)) {}

ConnectProxy::~ConnectProxy()
{
    Stop();
}

bool ConnectProxy::Start()
{
    // The pipe must exist before the acceptor starts, because WaitReadable polls it.
    if (pipe2(wake_, O_CLOEXEC) != 0) {
        return false;
    }
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    listen_fd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (listen_fd_ < 0 || inet_pton(AF_INET, options_.bind.c_str(), &addr.sin_addr) != 1 ||
        bind(listen_fd_, reinterpret_cast<sockaddr *>(&addr), sizeof(addr)) != 0 ||
        listen(listen_fd_, 16) != 0) {
        return false;
    }
    socklen_t len = sizeof(addr);
    // The address was bound with port 0, so the kernel chose a free port; this reads it back.
    getsockname(listen_fd_, reinterpret_cast<sockaddr *>(&addr), &len);
    port_ = ntohs(addr.sin_port);
    acceptor_ = std::thread([this] { Accept(); });
    return true;
}

// The order matters: wake the threads, join the acceptor so that no new workers appear, join the
// workers, and only then close the descriptors they were polling.
void ConnectProxy::Stop()
{
    if (wake_[1] >= 0) {
        (void)!write(wake_[1], "x", 1);
    }
    if (acceptor_.joinable()) {
        acceptor_.join();
    }
    std::vector<std::thread> workers;
    {
        std::lock_guard<std::mutex> lock(mu_);
        // The threads are moved out so they can be joined without the lock; a worker may still
        // need mu_ in Record, and joining while holding it would deadlock.
        workers.swap(workers_);
    }
    for (std::thread &w : workers) {
        w.join();
    }
    // Setting each descriptor to -1 lets Stop run twice, as when the destructor follows an
    // explicit call.
    for (int *fd : {&listen_fd_, &wake_[0], &wake_[1]}) {
        if (*fd >= 0) {
            close(*fd);
            *fd = -1;
        }
    }
}

std::vector<ConnectRecord> ConnectProxy::Connects() const
{
    std::lock_guard<std::mutex> lock(mu_);
    return connects_;
}

bool ConnectProxy::WaitForConnects(size_t n, int timeout_ms) const
{
    std::unique_lock<std::mutex> lock(mu_);
    // Returns at once if n requests are already recorded, and false when the time runs out first.
    // Refused requests count too.
    return cv_.wait_for(lock, std::chrono::milliseconds(timeout_ms), [&] { return connects_.size() >= n; });
}

void ConnectProxy::Record(const ConnectRecord &record)
{
    {
        std::lock_guard<std::mutex> lock(mu_);
        connects_.push_back(record);
    }
    cv_.notify_all();
}

bool ConnectProxy::WaitReadable(int fd) const
{
    pollfd fds[2] = {{fd, POLLIN, 0}, {wake_[0], POLLIN, 0}};
    // False once the wake pipe has an event, even if fd is ready as well, so stopping takes
    // precedence. A hang-up on fd also gives true, and the caller's next call on it reports the
    // end.
    return poll(fds, 2, -1) > 0 && fds[1].revents == 0;
}

void ConnectProxy::Accept()
{
    while (WaitReadable(listen_fd_)) {
        int client = accept4(listen_fd_, nullptr, nullptr, SOCK_CLOEXEC);
        if (client < 0) {
            // A client can vanish between poll and accept; that must not end the listener.
            continue;
        }
        std::lock_guard<std::mutex> lock(mu_);
        workers_.emplace_back([this, client] { Serve(client); });
    }
}

// Owns client, and also the upstream socket once Negotiate returns it, and closes both here.
void ConnectProxy::Serve(int client)
{
    std::string extra;
    int upstream = Negotiate(client, &extra);
    if (upstream >= 0) {
        Relay(client, upstream, extra);
        close(upstream);
    }
    close(client);
}

// Handles one request head per round and returns a connected upstream socket, or -1 when the
// client is to be dropped. The buffer survives between rounds, so bytes that arrived behind a head
// are kept for the next request or, through extra, for the tunnel.
int ConnectProxy::Negotiate(int client, std::string *extra)
{
    const std::string expected =
        options_.user.empty() ? std::string() : "Basic " + Base64(options_.user + ":" + options_.password);
    std::string buffer;
    char chunk[4096];
    for (;;) {
        size_t end = buffer.find("\r\n\r\n");
        while (end == std::string::npos) {
            // Bounds what a client can make the proxy store without finishing its head.
            if (buffer.size() > kMaxHead || !WaitReadable(client)) {
                return -1;
            }
            ssize_t n = recv(client, chunk, sizeof(chunk), 0);
            if (n <= 0) {
                return -1;
            }
            buffer.append(chunk, static_cast<size_t>(n));
            end = buffer.find("\r\n\r\n");
        }
        // Keeps the line break of the last header but not the blank line; the erase below removes
        // both.
        const std::string head = buffer.substr(0, end + 2);
        buffer.erase(0, end + 4);
        const std::string line = head.substr(0, head.find("\r\n"));
        if (line.rfind("CONNECT ", 0) != 0) {
            const char *refuse =
                "HTTP/1.1 405 Method Not Allowed\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
            SendAll(client, refuse, std::strlen(refuse));
            return -1;
        }
        ConnectRecord record;
        record.target = line.substr(8, line.find(' ', 8) - 8);
        record.authorization = HeaderValue(head, "Proxy-Authorization");
        if (!expected.empty() && record.authorization != expected) {
            Record(record);
            const char *challenge =
                "HTTP/1.1 407 Proxy Authentication Required\r\n"
                "Proxy-Authenticate: Basic realm=\"zel_sim\"\r\nContent-Length: 0\r\n\r\n";
            if (!SendAll(client, challenge, std::strlen(challenge))) {
                return -1;
            }
            continue; // the client may answer the challenge on this connection
        }
        // Connecting comes before the answer, so a 200 means that the tunnel's far end is already
        // open.
        int upstream = ConnectLoopback(record.target);
        record.accepted = upstream >= 0;
        // Recorded before the answer is sent, so a client that has seen the answer can rely on the
        // record being there.
        Record(record);
        const char *answer =
            upstream >= 0 ? "HTTP/1.1 200 Connection established\r\n\r\n"
                          : "HTTP/1.1 502 Bad Gateway\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
        if (!SendAll(client, answer, std::strlen(answer)) || upstream < 0) {
            if (upstream >= 0) {
                close(upstream);
            }
            return -1;
        }
        *extra = buffer;
        return upstream;
    }
}

void ConnectProxy::Relay(int client, int upstream, const std::string &extra)
{
    // Bytes sent right behind the CONNECT head belong to the tunnel and must reach upstream before
    // anything read later.
    if (!extra.empty() && !SendAll(upstream, extra.data(), extra.size())) {
        return;
    }
    char chunk[16384];
    for (;;) {
        pollfd fds[3] = {{client, POLLIN, 0}, {upstream, POLLIN, 0}, {wake_[0], POLLIN, 0}};
        if (poll(fds, 3, -1) <= 0 || fds[2].revents != 0) {
            return;
        }
        for (int i = 0; i < 2; ++i) {
            if (fds[i].revents == 0) {
                continue;
            }
            ssize_t n = recv(fds[i].fd, chunk, sizeof(chunk), 0);
            // What one side sends goes to the other, index 1 - i. End of data or an error on
            // either side ends both directions, and Serve then closes the sockets.
            if (n <= 0 || !SendAll(fds[1 - i].fd, chunk, static_cast<size_t>(n))) {
                return;
            }
        }
    }
}

} // namespace zelsim
