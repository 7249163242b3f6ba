// sim_proxy.h - a loopback HTTP proxy that only tunnels (CONNECT), with
// optional Basic authentication, for tests of proxied HTTPS:
//
//   zelsim::ConnectProxy proxy({"127.0.0.1", "user", "secret"});
//   ASSERT_TRUE(proxy.Start());
//   ... send through http://127.0.0.1:proxy.port() ...
//   auto connects = proxy.Connects();
//
// A CONNECT without the right credentials gets 407 with a Basic challenge
// on the same connection (so a client may answer it); one with them, to a
// loopback target, gets 200 and a byte tunnel. Any other method gets 405.
// Threads: one accepting thread and one per client connection; Stop (and
// the destructor) wakes and joins them all.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace zelsim
{

struct ProxyOptions {
    std::string bind = "127.0.0.1";
    std::string user; // empty: no authentication asked
    std::string password;
};

// One CONNECT request as the proxy saw it.
struct ConnectRecord {
    std::string target;        // "host:port"
    std::string authorization; // the Proxy-Authorization value, or ""
    bool accepted = false;     // answered 200 and tunnelled
};

class ConnectProxy
{
  public:
    explicit ConnectProxy(ProxyOptions options = ProxyOptions());
    ~ConnectProxy();
    ConnectProxy(const ConnectProxy &) = delete;
    ConnectProxy &operator=(const ConnectProxy &) = delete;

    bool Start(); // binds a free port and starts accepting
    void Stop();
    int port() const { return port_; }

    std::vector<ConnectRecord> Connects() const;
    bool WaitForConnects(size_t n, int timeout_ms) const;

  private:
    void Accept();
    void Serve(int client);
    // Answers CONNECT requests on `client` until one is accepted; returns
    // the upstream socket (or -1) and leaves early tunnel bytes in `extra`.
    int Negotiate(int client, std::string *extra);
    void Relay(int client, int upstream, const std::string &extra);
    bool WaitReadable(int fd) const; // false when stopping
    void Record(const ConnectRecord &record);

    ProxyOptions options_;
    int listen_fd_ = -1;
    int wake_[2] = {-1, -1}; // written once by Stop: wakes every wait
    int port_ = 0;
    std::thread acceptor_;

    mutable std::mutex mu_;
    mutable std::condition_variable cv_;
    std::vector<std::thread> workers_;
    std::vector<ConnectRecord> connects_;
};

} // namespace zelsim
