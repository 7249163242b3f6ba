// Server-state detection of the network-tools library, its detection thread
// included (this program also runs under ThreadSanitizer): real TLS probes
// against small servers on loopback, time limits, certificate checks,
// request checks and the library's stop.
#include "net_tools.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "test_env.h"

namespace
{

using namespace std::chrono_literals;

// A self-signed certificate for the given subject alternative names, written
// as PEM files into `dir` (cert.pem, key.pem).
void MakeCertificate(const std::string &dir, const char *san)
{
    // ASSERT_NE leaves just this helper when it fails, which is also why the function has to
    // return void.
    EVP_PKEY *key = EVP_EC_gen("P-256");
    ASSERT_NE(key, nullptr);
    X509 *cert = X509_new();
    // The version field counts from zero, so 2 means X.509 v3, the version that may carry the
    // extensions added below.
    X509_set_version(cert, 2);
    ASN1_INTEGER_set(X509_get_serialNumber(cert), 1);
    // The validity starts one hour (3600 s) in the past, so a small clock step does not make the
    // certificate "not yet valid", and it ends a day ahead.
    X509_gmtime_adj(X509_getm_notBefore(cert), -3600);
    X509_gmtime_adj(X509_getm_notAfter(cert), 24 * 3600);
    X509_set_pubkey(cert, key);
    X509_NAME *name = X509_get_subject_name(cert);
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC,
                               reinterpret_cast<const unsigned char *>("probe test"), -1, -1, 0);
    // Issuer and subject are the same name and the key signs its own certificate, so cert.pem
    // serves both as the server's certificate and as the CA file handed to the library.
    X509_set_issuer_name(cert, name);
    X509V3_CTX ctx;
    X509V3_set_ctx_nodb(&ctx);
    X509V3_set_ctx(&ctx, cert, cert, nullptr, nullptr, 0);
    X509_EXTENSION *ext = X509V3_EXT_conf_nid(nullptr, &ctx, NID_subject_alt_name, san);
    // X509_add_ext stores a copy, so the extension is freed here by its creator; -1 appends it to
    // the end of the list.
    X509_add_ext(cert, ext, -1);
    X509_EXTENSION_free(ext);
    X509_EXTENSION *bc = X509V3_EXT_conf_nid(nullptr, &ctx, NID_basic_constraints, "critical,CA:TRUE");
    X509_add_ext(cert, bc, -1);
    X509_EXTENSION_free(bc);
    // Signing comes after all fields and extensions are set, because the signature covers them; a
    // later change would make the certificate invalid.
    X509_sign(cert, key, EVP_sha256());
    FILE *out = fopen((dir + "/cert.pem").c_str(), "w");
    PEM_write_X509(out, cert);
    fclose(out);
    out = fopen((dir + "/key.pem").c_str(), "w");
    // No cipher and no passphrase: the key is written in plain PEM, so the server can load it
    // without a prompt.
    PEM_write_PrivateKey(out, key, nullptr, nullptr, 0, nullptr, nullptr);
    fclose(out);
    X509_free(cert);
    EVP_PKEY_free(key);
}

// A TLS server on 127.0.0.1 or ::1 with an ephemeral port. Each connection
// gets the handshake, its request head is recorded, and `reply` is written
// (an empty reply holds the connection open without answering until stop).
class TlsServer
{
  public:
    // Expects cert.pem and key.pem in `dir` already. A failed bind or listen does not throw; it
    // leaves ok() false and no acceptor running, so callers check ok() before they use port().
    TlsServer(const std::string &dir, std::string reply, int family = AF_INET, const char *ipv4 = "127.0.0.1")
        : reply_(std::move(reply))
    {
        ctx_ = SSL_CTX_new(TLS_server_method());
        SSL_CTX_use_certificate_file(ctx_, (dir + "/cert.pem").c_str(), SSL_FILETYPE_PEM);
        SSL_CTX_use_PrivateKey_file(ctx_, (dir + "/key.pem").c_str(), SSL_FILETYPE_PEM);
        listen_ = socket(family, SOCK_STREAM | SOCK_CLOEXEC, 0);
        int one = 1;
        setsockopt(listen_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof(one));
        if (family == AF_INET6) {
            // The zeroed address leaves the port at 0, which makes the kernel pick a free one;
            // getsockname then reads back the number that was chosen.
            sockaddr_in6 addr{};
            addr.sin6_family = AF_INET6;
            addr.sin6_addr = in6addr_loopback;
            // On a machine without an IPv6 loopback this bind fails, and the IPv6 test skips
            // itself on the resulting ok() == false.
            ok_ = bind(listen_, reinterpret_cast<sockaddr *>(&addr), sizeof(addr)) == 0;
            socklen_t len = sizeof(addr);
            getsockname(listen_, reinterpret_cast<sockaddr *>(&addr), &len);
            port_ = ntohs(addr.sin6_port);
        } else {
            sockaddr_in addr{};
            addr.sin_family = AF_INET;
            inet_pton(AF_INET, ipv4, &addr.sin_addr);
            ok_ = bind(listen_, reinterpret_cast<sockaddr *>(&addr), sizeof(addr)) == 0;
            socklen_t len = sizeof(addr);
            getsockname(listen_, reinterpret_cast<sockaddr *>(&addr), &len);
            port_ = ntohs(addr.sin_port);
        }
        ok_ = ok_ && listen(listen_, 16) == 0;
        if (ok_) {
            // Started last, when the socket is listening and the members the thread reads are set.
            // A client may connect even before the thread runs, since the kernel queues
            // connections from listen() on.
            acceptor_ = std::thread([this] { AcceptLoop(); });
        }
    }
    // The order matters: set stop, wake the sleepers, join the acceptor, then join the workers.
    // The acceptor is what appends to workers_, so the vector may be walked just after it has
    // ended. The listening socket and the TLS context go last, because the threads use them until
    // they are joined.
    ~TlsServer()
    {
        {
            // stop_ is atomic, yet it is set under the mutex so that a worker cannot test it, find
            // it false, and then go to sleep after the notification has passed.
            std::lock_guard<std::mutex> lock(mutex_);
            stop_ = true;
        }
        changed_.notify_all();
        shutdown(listen_, SHUT_RDWR); // wakes the acceptor's poll
        if (acceptor_.joinable()) {
            acceptor_.join();
        }
        for (auto &t : workers_) {
            t.join();
        }
        close(listen_);
        SSL_CTX_free(ctx_);
    }
    bool ok() const { return ok_; }
    uint32_t port() const { return port_; }
    // Returns a copy made under the lock, because workers may still be adding requests while the
    // test looks at the list.
    std::vector<std::string> Requests()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return requests_;
    }
    bool WaitForRequest(std::chrono::milliseconds timeout)
    {
        std::unique_lock<std::mutex> lock(mutex_);
        // Also true at once when a request was recorded before the call; false means the time ran
        // out with none.
        return changed_.wait_for(lock, timeout, [this] { return !requests_.empty(); });
    }

  private:
    void AcceptLoop()
    {
        while (!stop_) {
            pollfd p{listen_, POLLIN, 0};
            if (poll(&p, 1, 10000) <= 0) { // bounded; the destructor's shutdown ends it
                continue;
            }
            // After the destructor's shutdown, poll returns but accept4 fails; the negative fd is
            // ignored and the loop ends, as stop_ was set before the shutdown.
            int fd = accept4(listen_, nullptr, nullptr, SOCK_CLOEXEC);
            if (fd >= 0) {
                // Each connection gets its own thread, so one that is held open without an answer
                // does not keep the next from being served.
                workers_.emplace_back([this, fd] { Serve(fd); });
            }
        }
    }
    void Serve(int fd)
    {
        // A 50 ms receive timeout cuts blocking reads into slices, so the loops below can look at
        // stop_ between them; 100 slices of 50 ms give the 5 s bound.
        timeval tv{0, 50 * 1000};
        setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof(tv));
        SSL *ssl = SSL_new(ctx_);
        SSL_set_fd(ssl, fd);
        int ret = -1;
        for (int i = 0; i < 100 && !stop_ && ret != 1; ++i) { // bounded: 5 s
            // A receive timeout shows up as SSL_ERROR_WANT_READ, and calling SSL_accept again
            // resumes the handshake. Other errors end the attempt with ret != 1, which also skips
            // the read loop.
            ret = SSL_accept(ssl);
            if (ret != 1 && SSL_get_error(ssl, ret) != SSL_ERROR_WANT_READ) {
                break;
            }
        }
        std::string head;
        char buf[512];
        // Reads until the blank line that ends a request head. The head may arrive in several
        // pieces, so the search runs over all that was collected, not just the last read.
        for (int i = 0; ret == 1 && i < 100 && !stop_ && head.find("\r\n\r\n") == std::string::npos; ++i) {
            int n = SSL_read(ssl, buf, sizeof(buf));
            if (n > 0) {
                head.append(buf, static_cast<size_t>(n));
            } else if (SSL_get_error(ssl, n) != SSL_ERROR_WANT_READ) {
                break;
            }
        }
        // The request is recorded before the reply goes out, so a test that has seen the answer is
        // sure to find the request in Requests(). A head cut short is recorded too, as long as it
        // is not empty.
        if (!head.empty()) {
            std::lock_guard<std::mutex> lock(mutex_);
            requests_.push_back(head);
            changed_.notify_all();
        }
        // A connection whose handshake failed takes the else branch as well: its socket stays open
        // until the server stops, and its thread is joined by the destructor.
        if (ret == 1 && !reply_.empty()) {
            SSL_write(ssl, reply_.data(), static_cast<int>(reply_.size()));
            SSL_shutdown(ssl);
        } else {
            std::unique_lock<std::mutex> lock(mutex_); // hold the peer until stop
            changed_.wait(lock, [this] { return stop_.load(); });
        }
        SSL_free(ssl);
        ERR_clear_error();
        // SSL_set_fd does not hand over ownership of the descriptor, so SSL_free leaves it open
        // and it is closed here.
        close(fd);
    }

    SSL_CTX *ctx_ = nullptr;
    int listen_ = -1;
    bool ok_ = false;
    uint32_t port_ = 0;
    // Set before the acceptor starts and not changed afterwards, so workers read it without the
    // lock.
    std::string reply_;
    // Atomic because the accept and read loops test it without holding mutex_.
    std::atomic<bool> stop_{false};
    std::condition_variable changed_; // a request arrived, or stop
    std::thread acceptor_;
    std::vector<std::thread> workers_; // touched by the acceptor, joined after it
    // Guards requests_ and the setting of stop_, the two conditions waited for on changed_.
    std::mutex mutex_;
    std::vector<std::string> requests_;
};

// Collects completions; the callback runs on the library's thread.
struct Completions {
    // results[i] and hosts[i] describe the same target. The host is kept as a string of its own,
    // so it stays readable after the callback has returned.
    struct Entry {
        std::string sn;
        std::vector<NET_DETECT_RESULT_S> results;
        std::vector<std::string> hosts;
    };
    // Guards entries. The tests read entries without it once WaitFor has seen the awaited
    // completion or uninit has returned, when no further callback is due.
    std::mutex mutex;
    std::condition_variable cv;
    std::vector<Entry> entries;

    // A static function, since the library takes a plain function pointer; the object to fill
    // comes back through `user`, which Request() sets to done_. The entry is built first, so the
    // lock is held just for the append and the wake-up.
    static void Callback(const NET_DETECT_COMPLETION_S *c)
    {
        auto *self = static_cast<Completions *>(c->user);
        Entry entry;
        entry.sn = c->sn;
        for (uint32_t i = 0; i < c->result_count; ++i) {
            entry.results.push_back(c->results[i]);
            entry.hosts.emplace_back(c->results[i].host);
        }
        std::lock_guard<std::mutex> lock(self->mutex);
        self->entries.push_back(std::move(entry));
        self->cv.notify_all();
    }
    // n is the total collected since entries was last cleared, not the number of new arrivals, so
    // tests that loop over cases clear the list before each one.
    bool WaitFor(size_t n, std::chrono::milliseconds timeout)
    {
        std::unique_lock<std::mutex> lock(mutex);
        return cv.wait_for(lock, timeout, [&] { return entries.size() >= n; });
    }
};

NET_DETECT_TARGET_S Target(const char *host, uint32_t port, uint32_t kind,
                           const char *path = "v1/usg/acs/heartbeat")
{
    // Zeroing first gives the fields not set here a defined value; snprintf cuts an overlong host
    // or path to fit and still terminates it.
    NET_DETECT_TARGET_S t{};
    snprintf(t.host, sizeof(t.host), "%s", host);
    t.port = port;
    t.method = NET_PROBE_METHOD_GET;
    snprintf(t.path, sizeof(t.path), "%s", path);
    t.kind = kind;
    t.answer_limit_kb = 20;
    return t;
}

class NetToolsDetect : public ::testing::Test
{
  protected:
    // The certificate is written before a test can build a TlsServer or a Request, as both refer
    // to cert.pem in dir_.
    void SetUp() override
    {
        MakeCertificate(dir_.path(), "IP:127.0.0.1,IP:::1");
        ASSERT_EQ(zel_net_tools_init(), 0u);
    }
    // Runs while done_ still exists, so a callback made during uninit finds its target. A test
    // that stops the library itself has to initialise it again before it ends.
    void TearDown() override { zel_net_tools_uninit(); }

    // Builds a valid request that tests then alter. It stores a pointer into the caller's vector
    // rather than a copy, so the vector must not be resized or destroyed before the request has
    // been handed over.
    NET_SERVER_STATE_DETECT_S Request(const std::vector<NET_DETECT_TARGET_S> &targets, const char *sn,
                                      uint32_t timeout_ms = 2000)
    {
        NET_SERVER_STATE_DETECT_S r{};
        r.probe_type = NET_PROBE_HTTPS;
        // The class is the first digit of the status: 2 accepts 200 and 204 but not 404, and 0
        // accepts any well-formed status.
        r.ok_status_class = 2;
        r.timeout_ms = timeout_ms;
        r.targets = targets.data();
        r.target_count = static_cast<uint32_t>(targets.size());
        r.callback = Completions::Callback;
        snprintf(r.sn, sizeof(r.sn), "%s", sn);
        snprintf(r.tls.ca_cert_path, sizeof(r.tls.ca_cert_path), "%s", dir_.file("cert.pem").c_str());
        r.tls.verify_mode = 1;
        r.tls.verify_server_mode = 1;
        r.use_tls_param = 1;
        r.user = &done_;
        return r;
    }
    // A port on which nothing listens.
    static uint32_t ClosedPort()
    {
        // Binding with port 0 reserves a number the kernel considers free; the socket never
        // listens and is closed again, so a connection to that number is refused.
        int fd = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        bind(fd, reinterpret_cast<sockaddr *>(&addr), sizeof(addr));
        socklen_t len = sizeof(addr);
        getsockname(fd, reinterpret_cast<sockaddr *>(&addr), &len);
        close(fd);
        return ntohs(addr.sin_port);
    }

    zeltest::TempDir dir_;
    Completions done_;
};

// Content-Length 2 matches the body "{}", and "Connection: close" matches the server, which ends
// the session after one reply.
const char kOk[] = "HTTP/1.1 200 OK\r\nContent-Length: 2\r\nConnection: close\r\n\r\n{}";

TEST_F(NetToolsDetect, ProbesRunSideBySideAndReportPerKindInTargetOrder)
{
    TlsServer alive(dir_.path(), kOk);
    TlsServer silent(dir_.path(), ""); // accepts, never answers
    ASSERT_TRUE(alive.ok() && silent.ok());
    // Four outcomes in one request: answered, silent, refused, answered. The last port carries
    // extra high bits: with port 40000, 40000 | 0x50000 is 367680, whose low 16 bits are 40000
    // again. Its path starts with a slash and the others do not, yet the request lines checked
    // below have exactly one.
    std::vector<NET_DETECT_TARGET_S> targets = {
        Target("127.0.0.1", alive.port(), 1),
        Target("127.0.0.1", silent.port(), 3),
        Target("127.0.0.1", ClosedPort(), 2, "v1/mmc/control/reliability/probing"),
        Target("127.0.0.1", alive.port() | 0x50000u, 4, "/v1/mmc/control/reliability/probing"),
    };
    auto start = std::chrono::steady_clock::now();
    NET_SERVER_STATE_DETECT_S request = Request(targets, "a1b2c3d4", 800);
    ASSERT_EQ(zel_server_state_detect(&request), 0u);
    // One completion covers all four targets, so the wait is for a single entry.
    ASSERT_TRUE(done_.WaitFor(1, 5s));
    auto took = std::chrono::steady_clock::now() - start;

    const auto &entry = done_.entries[0];
    EXPECT_EQ(entry.sn, "a1b2c3d4");
    ASSERT_EQ(entry.results.size(), 4u);
    // The order is that of the targets, not of finishing: the silent server is listed second
    // although its probe lasts until the 800 ms limit.
    const uint32_t kinds[] = {1, 3, 2, 4};
    const uint32_t oks[] = {1, 0, 0, 1};
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(entry.results[i].kind, kinds[i]) << i;
        EXPECT_EQ(entry.results[i].ok, oks[i]) << i;
        EXPECT_EQ(entry.hosts[i], "127.0.0.1");
    }
    EXPECT_EQ(entry.results[0].status, 200u);
    EXPECT_EQ(entry.results[3].port, alive.port()); // only the low 16 bits
    // The silent server held its probe until the limit, and the others did
    // not wait in line behind it.
    EXPECT_GE(entry.results[1].elapsed_ms, 700u);
    EXPECT_LT(took, 3s);

    auto requests = alive.Requests();
    ASSERT_EQ(requests.size(), 2u);
    bool heartbeat = false, probing = false;
    // Each connection has its own worker, so the two requests may be recorded in either order;
    // flags are gathered instead of comparing by index. rfind(text, 0) == 0 is a "starts with"
    // test.
    for (const auto &r : requests) {
        heartbeat |= r.rfind("GET /v1/usg/acs/heartbeat HTTP/1.1\r\n", 0) == 0;
        probing |= r.rfind("GET /v1/mmc/control/reliability/probing HTTP/1.1\r\n", 0) == 0;
        EXPECT_NE(r.find("\r\nHost: 127.0.0.1:" + std::to_string(alive.port()) + "\r\n"), std::string::npos);
    }
    EXPECT_TRUE(heartbeat && probing);
}

TEST_F(NetToolsDetect, AnswerMustBeAnHttpStatusInTheAcceptedClass)
{
    // A status outside the class is still reported, so 404 gives ok 0 with class 2 and ok 1 with
    // class 0. When the status line does not parse, as with the four digits of "2000" or the cut
    // "20", status stays 0 and even class 0 does not accept it.
    struct Case {
        const char *reply;
        uint32_t ok_class;
        uint32_t ok;
        uint32_t status;
    } cases[] = {
        {"HTTP/1.1 200 OK\r\n\r\n", 2, 1, 200},
        {"HTTP/1.1 204 No Content\r\n\r\n", 2, 1, 204},
        {"HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\n\r\n", 2, 0, 404},
        {"HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\n\r\n", 0, 1, 404},
        {"HTTP/1.0 503 Busy\r\n\r\n", 5, 1, 503},
        {"SSH-2.0-OpenSSH_9.2\r\n", 0, 0, 0},
        {"HTTP/1.1 2000 OK\r\n\r\n", 0, 0, 0},
        {"HTTP/1.1 20", 0, 0, 0}, // cut short, then closed
    };
    for (const Case &c : cases) {
        // Without this, WaitFor(1) would return at once with the previous case's entry. The
        // previous request has completed, so nothing else touches the list here.
        done_.entries.clear();
        // The reply is fixed at construction, so each case has its own server; it is stopped and
        // joined at the end of the loop body.
        TlsServer server(dir_.path(), c.reply);
        ASSERT_TRUE(server.ok());
        std::vector<NET_DETECT_TARGET_S> targets = {Target("127.0.0.1", server.port(), 7)};
        NET_SERVER_STATE_DETECT_S request = Request(targets, "sn");
        request.ok_status_class = c.ok_class;
        ASSERT_EQ(zel_server_state_detect(&request), 0u);
        ASSERT_TRUE(done_.WaitFor(1, 5s)) << c.reply;
        EXPECT_EQ(done_.entries[0].results[0].ok, c.ok) << c.reply;
        EXPECT_EQ(done_.entries[0].results[0].status, c.status) << c.reply;
    }
}

TEST_F(NetToolsDetect, CertificateChecksFollowTheTlsBlock)
{
    // The certificate names 127.0.0.1 and ::1, not 127.0.0.2 or "localhost".
    TlsServer named(dir_.path(), kOk);
    // Presents the same certificate as the first server, so the address is what differs between
    // the "named" and "not named" rows.
    TlsServer unnamed(dir_.path(), kOk, AF_INET, "127.0.0.2");
    ASSERT_TRUE(named.ok() && unnamed.ok());
    struct Case {
        const char *name;
        const char *host;
        uint32_t port;
        bool own_ca;
        uint32_t verify_peer;
        uint32_t verify_host;
        uint32_t use_block;
        uint32_t ok;
    } cases[] = {
        {"trusted CA, address named", "127.0.0.1", named.port(), true, 1, 1, 1, 1},
        {"system store only", "127.0.0.1", named.port(), false, 1, 1, 1, 0},
        {"no TLS block: system store", "127.0.0.1", named.port(), true, 1, 1, 0, 0},
        {"peer check off", "127.0.0.1", named.port(), false, 0, 1, 1, 1},
        {"address not named", "127.0.0.2", unnamed.port(), true, 1, 1, 1, 0},
        {"address not named, host check off", "127.0.0.2", unnamed.port(), true, 1, 0, 1, 1},
        {"name not named", "localhost", named.port(), true, 1, 1, 1, 0},
        {"name not named, host check off", "localhost", named.port(), true, 1, 0, 1, 0},
    };
    for (const Case &c : cases) {
        done_.entries.clear();
        std::vector<NET_DETECT_TARGET_S> targets = {Target(c.host, c.port, 1)};
        NET_SERVER_STATE_DETECT_S request = Request(targets, "sn");
        if (!c.own_ca) {
            request.tls.ca_cert_path[0] = '\0';
        }
        request.tls.verify_mode = c.verify_peer;
        request.tls.verify_server_mode = c.verify_host;
        request.use_tls_param = c.use_block;
        ASSERT_EQ(zel_server_state_detect(&request), 0u) << c.name;
        ASSERT_TRUE(done_.WaitFor(1, 5s)) << c.name;
        EXPECT_EQ(done_.entries[0].results[0].ok, c.ok) << c.name;
    }
}

TEST_F(NetToolsDetect, ProbesAnIpv6LiteralInBrackets)
{
    TlsServer server(dir_.path(), kOk, AF_INET6);
    if (!server.ok()) {
        GTEST_SKIP() << "no IPv6 loopback on this machine";
    }
    // The same address with and without brackets; both spellings have to reach the server.
    std::vector<NET_DETECT_TARGET_S> targets = {Target("[::1]", server.port(), 1),
                                                Target("::1", server.port(), 2)};
    NET_SERVER_STATE_DETECT_S request = Request(targets, "v6");
    ASSERT_EQ(zel_server_state_detect(&request), 0u);
    ASSERT_TRUE(done_.WaitFor(1, 5s));
    EXPECT_EQ(done_.entries[0].results[0].ok, 1u);
    EXPECT_EQ(done_.entries[0].results[1].ok, 1u);
    auto requests = server.Requests();
    ASSERT_FALSE(requests.empty());
    // Either target's request may be recorded first, so this holds reliably because both spellings
    // lead to the bracketed Host header.
    EXPECT_NE(requests[0].find("\r\nHost: [::1]:" + std::to_string(server.port()) + "\r\n"),
              std::string::npos);
}

TEST_F(NetToolsDetect, RefusesMalformedRequestsWithoutCallingBack)
{
    std::vector<NET_DETECT_TARGET_S> good = {Target("127.0.0.1", 443, 1)};
    // Starts from a valid request each time and lets `change` break one thing, so a refusal can be
    // put down to that change. The targets pointer is set again afterwards because the change may
    // have emptied the vector.
    auto with = [&](auto change) {
        std::vector<NET_DETECT_TARGET_S> targets = good;
        NET_SERVER_STATE_DETECT_S request = Request(targets, "sn");
        change(request, targets);
        request.targets = targets.empty() ? nullptr : targets.data();
        return zel_server_state_detect(&request);
    };
    using T = std::vector<NET_DETECT_TARGET_S>;
    EXPECT_EQ(zel_server_state_detect(nullptr), (uint32_t)NET_TOOLS_E_PARAM);
    EXPECT_EQ(with([](NET_SERVER_STATE_DETECT_S &r, T &) { r.callback = nullptr; }),
              (uint32_t)NET_TOOLS_E_PARAM);
    EXPECT_EQ(with([](NET_SERVER_STATE_DETECT_S &r, T &t) {
                  t.clear();
                  r.target_count = 0;
              }),
              (uint32_t)NET_TOOLS_E_PARAM);
    EXPECT_EQ(with([](NET_SERVER_STATE_DETECT_S &r, T &) { r.timeout_ms = 0; }), (uint32_t)NET_TOOLS_E_PARAM);
    EXPECT_EQ(with([](NET_SERVER_STATE_DETECT_S &r, T &) { r.probe_type = 4; }), (uint32_t)NET_TOOLS_E_PARAM);
    // The low 16 bits of 0x10000 are zero, so no usable port remains, unlike the port with high
    // bits in the first test.
    EXPECT_EQ(with([](NET_SERVER_STATE_DETECT_S &, T &t) { t[0].port = 0x10000; }),
              (uint32_t)NET_TOOLS_E_PARAM);
    EXPECT_EQ(with([](NET_SERVER_STATE_DETECT_S &, T &t) { t[0].host[0] = '\0'; }),
              (uint32_t)NET_TOOLS_E_PARAM);
    // A path that would add a header line to the probe request.
    EXPECT_EQ(with([](NET_SERVER_STATE_DETECT_S &, T &t) { strcpy(t[0].path, "x HTTP/1.1\r\nX-A: 1"); }),
              (uint32_t)NET_TOOLS_E_PARAM);
    // Fills the whole array, terminator included, so the host has no end within its field.
    EXPECT_EQ(with([](NET_SERVER_STATE_DETECT_S &, T &t) { memset(t[0].host, 'a', sizeof(t[0].host)); }),
              (uint32_t)NET_TOOLS_E_PARAM);
    EXPECT_FALSE(done_.WaitFor(1, 50ms));
}

TEST_F(NetToolsDetect, StopFinishesTheRunningRequestAndFailsTheQueuedOnes)
{
    // The silent server keeps the first request busy until its 500 ms limit, which leaves the
    // second waiting in the queue when the stop comes.
    TlsServer silent(dir_.path(), "");
    TlsServer alive(dir_.path(), kOk);
    ASSERT_TRUE(silent.ok() && alive.ok());
    std::vector<NET_DETECT_TARGET_S> first = {Target("127.0.0.1", silent.port(), 1)};
    std::vector<NET_DETECT_TARGET_S> second = {Target("127.0.0.1", alive.port(), 2)};
    NET_SERVER_STATE_DETECT_S r1 = Request(first, "first", 500);
    NET_SERVER_STATE_DETECT_S r2 = Request(second, "second", 500);
    ASSERT_EQ(zel_server_state_detect(&r1), 0u);
    ASSERT_EQ(zel_server_state_detect(&r2), 0u);
    // Let the first request start before the stop.
    ASSERT_TRUE(silent.WaitForRequest(3s));
    zel_net_tools_uninit();
    // Both callbacks ran before uninit returned.
    ASSERT_EQ(done_.entries.size(), 2u);
    EXPECT_EQ(done_.entries[0].sn, "first");
    EXPECT_EQ(done_.entries[1].sn, "second");
    // This server would have answered with 200, so ok 0 shows that the stop, not the server, ended
    // the request.
    EXPECT_EQ(done_.entries[1].results[0].ok, 0u);
    EXPECT_EQ(done_.entries[1].results[0].kind, 2u);
    // The same request was accepted before the stop, so the code tells a stopped library apart
    // from a bad parameter.
    EXPECT_EQ(zel_server_state_detect(&r2), (uint32_t)NET_TOOLS_E_STOPPED);
    ASSERT_EQ(zel_net_tools_init(), 0u); // for TearDown's uninit
}

} // namespace
