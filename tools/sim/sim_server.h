// sim_server.h - zel_sim, a loopback HTTP(S) server for tests and the
// service simulator: cases as data, a request log, a connection count.
//
//   zelsim::Server srv;                       // 127.0.0.1, free port, HTTPS
//   srv.SetCase("POST", "/v1/login", {200, "{\"ok\":true}"});
//   ASSERT_TRUE(srv.Start());
//   ... send to srv.Url("/v1/login") trusting srv.ca_file() ...
//   auto reqs = srv.Requests();
//
// Threads: handlers run on the server's own pool; every public call is safe
// from any thread. The destructor stops the server: stalled and delayed
// answers are released at once, then the listening thread is joined.
#pragma once

#include "sim_certs.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace httplib
{
class Server;
}

namespace zelsim
{

using Headers = std::vector<std::pair<std::string, std::string>>;

// What to serve for a request.
struct Reply {
    Reply() = default;
    Reply(int status_, std::string body_, Headers headers_ = Headers())
        : status(status_), body(std::move(body_)), headers(std::move(headers_))
    {
    }

    int status = 200;
    std::string body;
    Headers headers; // extra answer headers
    std::string content_type = "application/json;charset=UTF-8";
    int delay_ms = 0;             // wait before answering (cut short by Stop)
    bool stall = false;           // wait until ReleaseStalls() or Stop(),
                                  // then drop the connection unanswered
    long long cut_after = -1;     // announce the whole body but close the
                                  // connection after this many bytes
    long long stall_after = -1;   // send this many bytes, then fall silent
                                  // on the open connection (as a stall)
    int rate_kbps = 0;            // body sent at most this fast (0: as fast
                                  // as the connection takes it)
    bool ignore_range = false;    // a Range header is not honoured: 200 and
                                  // the whole body
    std::string content_encoding; // the body is already encoded so (sent as
                                  // is, never compressed again)
    std::string body_file;        // non-empty: the body is this file, read
                                  // from disk in chunks as it is sent
                                  // (ranges and cut_after apply)
    std::string route;            // what answered, for a request log
};

// One request as the server saw it.
struct LoggedRequest {
    std::string method;
    std::string path;
    std::string query; // raw text after "?", without it
    Headers headers;   // names as sent
    std::string body;
    std::string remote_addr;
    int remote_port = 0;
    std::string local_addr; // the address the client connected to
    // How the answer travelled: "" (as is), "gzip" or "br", and its body
    // bytes on the wire; filled once the answer is made.
    std::string answer_encoding;
    size_t answer_wire_bytes = 0;

    // First header value with this name (case-insensitive), or "".
    std::string Header(const std::string &name) const;
};

struct Options {
    std::string bind = "127.0.0.1"; // 127.0.0.x or ::1
    int port = 0;                   // 0: a free port
    bool tls = true;
    // Names in the server certificate. Empty: LocalNames() plus
    // "usg.test.invalid".
    std::vector<std::string> names;
    // Answers of more than kCompressAbove bytes go out compressed when the
    // request's Accept-Encoding offers gzip or br (gzip first), as a gateway
    // compressing JSON does. Server::SetCompression changes it later.
    bool compress = true;
};

constexpr size_t kCompressAbove = 1024;

class Server
{
  public:
    explicit Server(Options options = Options());
    ~Server();
    Server(const Server &) = delete;
    Server &operator=(const Server &) = delete;

    // Makes the certificates (TLS), binds and starts listening. False when
    // any step fails (the reason is in error()).
    bool Start();
    void Stop();

    int port() const { return port_; }
    // "https://127.0.0.1:<port><path>" (brackets for ::1).
    std::string Url(const std::string &path) const;
    // "https://<host>:<port><path>" for a name in the certificate.
    std::string UrlFor(const std::string &host, const std::string &path) const;
    // The CA that signed the server certificate (TLS only).
    const std::string &ca_file() const { return certs_.ca_file; }
    const std::string &error() const { return error_; }

    // Cases: an exact path and a method ("" matches any method). The last
    // case set for a (method, path) wins; unmatched requests get the default
    // (404, empty body, until SetDefault).
    void SetCase(const std::string &method, const std::string &path, const Reply &reply);
    void SetDefault(const Reply &reply);

    // Answers computed per request (the service simulator's routes): asked
    // before the cases; returning false falls through to them. Set it before
    // Start(); it runs on the server's pool threads.
    using Responder = std::function<bool(const LoggedRequest &, Reply *)>;
    void SetResponder(Responder responder) { responder_ = std::move(responder); }
    // Called once a request has been answered (a stall: once it ended), with
    // the request as logged, how its answer travelled included. Set it
    // before Start(); it runs on the server's pool threads.
    using AnswerHook = std::function<void(const LoggedRequest &, const Reply &)>;
    void SetAnswerHook(AnswerHook hook) { answer_hook_ = std::move(hook); }

    void SetCompression(bool on);

    std::vector<LoggedRequest> Requests() const;
    // Waits (bounded) until at least `n` requests were logged.
    bool WaitForRequests(size_t n, int timeout_ms) const;
    // Distinct client connections seen (remote address and port).
    size_t ConnectionCount() const;
    // Requests currently held by a stall.
    size_t Stalled() const;
    bool WaitForStalled(size_t n, int timeout_ms) const;
    void ReleaseStalls();
    void ClearLog();
    // Body bytes of file answers (Reply::body_file) written so far.
    uint64_t FileBytesSent() const { return file_bytes_sent_.load(); }

  private:
    struct Case {
        std::string method, path;
        Reply reply;
    };
    Reply Lookup(const std::string &method, const std::string &path) const;
    void Handle(const void *req, void *res);
    void Answer(const void *req, const Reply &reply, void *res, uint64_t serial);
    // The answer's body, compressed when the client offers an encoding and
    // the body is large enough (or already encoded by the case).
    void SetBody(const Reply &reply, const std::string &accept_encoding, void *res, uint64_t serial);
    // A file body, streamed from disk in chunks.
    void SetFileBody(const Reply &reply, void *res);
    // A body cut, stalled or slowed as the reply says; `read` copies up to
    // `n` bytes from `offset` and returns how many it copied; `sent` (if
    // any) counts the bytes written.
    using BodyReader = std::function<size_t(uint64_t offset, char *to, size_t n)>;
    void SetShapedBody(const Reply &reply, uint64_t size, const BodyReader &read, void *res,
                       std::atomic<uint64_t> *sent = nullptr);
    // The compressed form of `body`, made once: a gateway keeps the
    // compressed form of the answers it serves again and again.
    bool Compressed(const std::string &encoding, const std::string &body, std::string *out);
    // Records how the answer of log entry `serial` travelled.
    void LogAnswer(uint64_t serial, const std::string &encoding, size_t wire_bytes);
    // Waits up to `ms` (forever for -1) unless stopped or released.
    void Wait(int ms, bool stall);

    Options options_;
    CertFiles certs_;
    std::string dir_;
    std::string error_;
    int port_ = 0;
    std::unique_ptr<httplib::Server> server_;
    std::thread thread_;

    mutable std::mutex mu_;
    mutable std::condition_variable cv_;
    std::vector<Case> cases_;
    Responder responder_;
    AnswerHook answer_hook_;
    Reply default_;
    std::vector<std::pair<uint64_t, LoggedRequest>> log_; // serial, request
    struct Packed {
        std::string encoding, body, packed;
    };
    std::vector<Packed> packed_; // newest last, a few entries
    uint64_t next_serial_ = 0;
    std::set<std::pair<std::string, int>> connections_;
    size_t stalled_ = 0;
    uint64_t release_gen_ = 0;
    bool stopping_ = false;
    std::atomic<uint64_t> file_bytes_sent_{0};
};

} // namespace zelsim
