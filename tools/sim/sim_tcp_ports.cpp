// sim_tcp_ports.cpp - the loopback TCP ports of the port probes.
#include "sim_tcp_ports.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

namespace zelsim
{

namespace
{

// A socket bound to address:port (port 0: a free one); -1 on failure.
int Bind(const std::string &address, uint16_t port, uint16_t *bound)
{
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(port);
    // Takes dotted IPv4 only: "::1" or "localhost" fails here, before there is a socket to close.
    if (inet_pton(AF_INET, address.c_str(), &addr.sin_addr) != 1) {
        return -1;
    }
    int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        return -1;
    }
    int one = 1;
    // Lets a fixed port be bound again while old connections on it are still in TIME_WAIT.
    setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof(one));
    socklen_t len = sizeof(addr);
    // getsockname overwrites addr with the port the kernel picked, which is how a request for port
    // 0 learns its number.
    if (bind(fd, reinterpret_cast<sockaddr *>(&addr), sizeof(addr)) != 0 ||
        getsockname(fd, reinterpret_cast<sockaddr *>(&addr), &len) != 0) {
        close(fd);
        return -1;
    }
    *bound = ntohs(addr.sin_port);
    return fd;
}

// Connects to address:port without blocking; true when the connection is
// made within `wait_ms`. The socket is kept in *fd either way.
bool ConnectWithin(const std::string &address, uint16_t port, int wait_ms, int *fd)
{
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(port);
    inet_pton(AF_INET, address.c_str(), &addr.sin_addr);
    *fd = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (*fd < 0) {
        return false;
    }
    if (connect(*fd, reinterpret_cast<sockaddr *>(&addr), sizeof(addr)) == 0) {
        return true;
    }
    // EINPROGRESS means the handshake is still pending; any other error is final.
    if (errno != EINPROGRESS) {
        return false;
    }
    pollfd p{*fd, POLLOUT, 0};
    if (poll(&p, 1, wait_ms) != 1) {
        return false;
    }
    // A socket turns writable on a failed connect too, so SO_ERROR has to tell success from
    // refusal.
    int err = 0;
    socklen_t len = sizeof(err);
    return getsockopt(*fd, SOL_SOCKET, SO_ERROR, &err, &len) == 0 && err == 0;
}

} // namespace

TcpPorts::~TcpPorts()
{
    // The thread is joined before any listener is closed, because AcceptLoop polls those
    // descriptors and a closed number could be reused for something else.
    if (thread_.joinable()) {
        char stop = 's';
        (void)write(wake_[1], &stop, 1);
        thread_.join();
    }
    for (int fd : listeners_) {
        close(fd);
    }
    for (int fd : held_) {
        close(fd);
    }
    for (int fd : wake_) {
        if (fd >= 0) {
            close(fd);
        }
    }
}

// The first successful call creates the pipe and starts the thread; later ones add to the running
// loop. Returns 0 on failure, with the new socket closed.
uint16_t TcpPorts::Open(const std::string &address, uint16_t port)
{
    uint16_t bound = 0;
    int fd = Bind(address, port, &bound);
    if (fd < 0 || listen(fd, 128) != 0) {
        if (fd >= 0) {
            close(fd);
        }
        return 0;
    }
    std::lock_guard<std::mutex> lock(mutex_);
    if (!thread_.joinable()) {
        // Non-blocking because AcceptLoop reads until the pipe is empty; a blocking read would
        // hang there.
        if (pipe2(wake_, O_CLOEXEC | O_NONBLOCK) != 0) {
            close(fd);
            return 0;
        }
        listeners_.push_back(fd);
        thread_ = std::thread([this] { AcceptLoop(); });
        return bound;
    }
    listeners_.push_back(fd);
    // The loop may be asleep in poll with its old list; this byte makes it build a new one that
    // includes the listener.
    char more = 'l';
    (void)write(wake_[1], &more, 1);
    return bound;
}

// Binding finds a free port, and closing it leaves nothing listening, so a connect is refused. The
// number is not reserved after the return.
uint16_t TcpPorts::Closed(const std::string &address)
{
    uint16_t bound = 0;
    int fd = Bind(address, 0, &bound);
    if (fd < 0) {
        return 0;
    }
    close(fd);
    return bound;
}

// Nothing accepts on this listener. Once its queue is full, Linux drops further connection
// attempts, so a client sees silence rather than a refusal.
uint16_t TcpPorts::Filtered(const std::string &address)
{
    uint16_t bound = 0;
    int fd = Bind(address, 0, &bound);
    if (fd < 0 || listen(fd, 0) != 0) {
        if (fd >= 0) {
            close(fd);
        }
        return 0;
    }
    std::lock_guard<std::mutex> lock(mutex_);
    // The listener and its fillers stay open until the destructor; closing them would end the
    // silence.
    held_.push_back(fd);
    // Fill the accept queue: connect until one gets no answer.
    for (int i = 0; i < 16; ++i) {
        int filler = -1;
        bool made = ConnectWithin(address, bound, 200, &filler);
        if (filler >= 0) {
            held_.push_back(filler);
        }
        if (!made) {
            return bound;
        }
    }
    return 0; // the queue never filled: not a filtered port
}

void TcpPorts::AcceptLoop()
{
    std::vector<pollfd> fds;
    for (;;) {
        fds.clear();
        fds.push_back(pollfd{wake_[0], POLLIN, 0});
        {
            // Held just for the copy, not during poll, so Open can add a listener while the loop
            // sleeps.
            std::lock_guard<std::mutex> lock(mutex_);
            for (int fd : listeners_) {
                fds.push_back(pollfd{fd, POLLIN, 0});
            }
        }
        // After EINTR the round goes on harmlessly: the entries are fresh, with revents still 0.
        if (poll(fds.data(), fds.size(), -1) < 0 && errno != EINTR) {
            return;
        }
        if (fds[0].revents != 0) {
            char c = 0;
            bool stop = false;
            // Several bytes may have queued up. All are drained, and one 's' among them is enough
            // to stop.
            while (read(wake_[0], &c, 1) == 1) {
                stop = stop || c == 's';
            }
            if (stop) {
                return;
            }
        }
        for (size_t i = 1; i < fds.size(); ++i) {
            if (fds[i].revents != 0) {
                int conn = accept4(fds[i].fd, nullptr, nullptr, SOCK_CLOEXEC);
                if (conn >= 0) {
                    // Closed at once: completing the handshake is all that an open port has to
                    // show.
                    close(conn);
                }
            }
        }
    }
}

} // namespace zelsim
