// sim_tcp_ports.h - plain TCP ports on loopback for the port probes: one
// that accepts, one that refuses and one that never answers.
//
// Threads: Open, Closed and Filtered are called from the test's thread; the
// open listeners are served by one accept thread of the object's own, which
// the destructor stops. Every socket is closed by the destructor.
#pragma once

#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace zelsim
{

class TcpPorts
{
  public:
    TcpPorts() = default;
    TcpPorts(const TcpPorts &) = delete;
    TcpPorts &operator=(const TcpPorts &) = delete;
    ~TcpPorts();

    // A listener on `address` (an IPv4 literal, e.g. 127.0.0.2) that accepts
    // every connection and closes it; `port` 0 picks a free one. The port,
    // or 0 when it cannot be bound.
    uint16_t Open(const std::string &address, uint16_t port = 0);
    // A port that was bound and closed again: connects are refused.
    uint16_t Closed(const std::string &address);
    // A listener with a backlog of 0 that never accepts, whose queue is
    // filled by connections held here: further connects get no answer.
    uint16_t Filtered(const std::string &address);

  private:
    void AcceptLoop();

    std::mutex mutex_;
    std::vector<int> listeners_; // open ports, served by the thread
    std::vector<int> held_;      // filtered listeners and their fillers
    int wake_[2] = {-1, -1};
    std::thread thread_;
};

} // namespace zelsim
