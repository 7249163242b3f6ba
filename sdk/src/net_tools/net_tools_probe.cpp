// net_tools_probe.cpp - the probes of one detection request, run side by side
// on the detection thread over non-blocking sockets and one poll loop.
//
// A probe walks: resolve -> TCP connect (each resolved address in turn) ->
// TLS handshake -> send the request -> read the answer head. A probe of type
// NET_PROBE_TCP stops after the connect, NET_PROBE_TLS after the handshake.
// Every probe of a request shares one deadline (start + timeout_ms); a probe
// that has not finished by then is not ok.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <openssl/crypto.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <memory>

#include "net_tools_int.h"

namespace net_tools
{

namespace
{

using Clock = std::chrono::steady_clock;

// Step runs the stages in this order and falls through from one to the next while nothing blocks.
// Done is the start value as well as the end value, and the poll loop skips it.
enum class Stage { Connect, Handshake, Send, Read, Done };

struct SslCtxFree {
    void operator()(SSL_CTX *ctx) const { SSL_CTX_free(ctx); }
};
struct SslFree {
    void operator()(SSL *ssl) const { SSL_free(ssl); }
};
struct AddrInfoFree {
    void operator()(addrinfo *info) const { freeaddrinfo(info); }
};

// One target's probe. Owns its socket, TLS session and resolved addresses.
struct Probe {
    const NET_DETECT_TARGET_S *target = nullptr;
    // Owns the list that next points into, so it has to live as long as addresses are still being
    // tried.
    std::unique_ptr<addrinfo, AddrInfoFree> addrs;
    addrinfo *next = nullptr; // next address to try
    int fd = -1;
    std::unique_ptr<SSL, SslFree> ssl;
    Stage stage = Stage::Done;
    short events = 0; // what the stage waits for
    std::string request;
    size_t sent = 0;
    std::string head;
    // Checked after each piece is appended, so head can pass the limit by up to one read buffer
    // less a byte.
    size_t head_limit = 4096;
    NET_DETECT_RESULT_S result{};
    // Stays at the clock's epoch until Finish runs; RunDetectJob uses that to spot a probe that
    // never got a connection started.
    Clock::time_point finished{};

    Probe() = default;
    Probe(const Probe &) = delete;
    Probe &operator=(const Probe &) = delete;
    ~Probe() { CloseSocket(); }

    // Frees the session before closing the descriptor it uses; SSL_set_fd does not hand over
    // ownership, so the close here is the only one. Resetting fd to -1 makes repeated calls
    // harmless, and StartConnect, Finish and the destructor all make them.
    void CloseSocket()
    {
        ssl.reset();
        if (fd >= 0) {
            close(fd);
            fd = -1;
        }
    }
};

// Expects the host without brackets. The buffer has room for either address family and its content
// is dropped; only whether the text parses matters.
bool IsIpLiteral(const std::string &host)
{
    unsigned char buf[sizeof(in6_addr)];
    return inet_pton(AF_INET, host.c_str(), buf) == 1 || inet_pton(AF_INET6, host.c_str(), buf) == 1;
}

// OpenSSL calls this while it reads the private key. The returned length marks the end of the
// password, so no terminator is copied; one that does not fit with a byte to spare gives 0.
int UseKeyPassword(char *buf, int size, int, void *user)
{
    const char *pwd = static_cast<const char *>(user);
    size_t len = strnlen(pwd, sizeof(HTTP_TLS_PARAM_S::client_privkey_pwd));
    if (len >= static_cast<size_t>(size)) {
        return 0;
    }
    std::memcpy(buf, pwd, len);
    return static_cast<int>(len);
}

// The TLS context of a request, from its TLS block; null when the block
// names files that cannot be used (every TLS probe then fails).
struct Verify {
    bool peer = true;
    bool host = true; // address literals too
};

std::unique_ptr<SSL_CTX, SslCtxFree> MakeContext(const NET_SERVER_STATE_DETECT_S &request, Verify *verify)
{
    std::unique_ptr<SSL_CTX, SslCtxFree> ctx(SSL_CTX_new(TLS_client_method()));
    if (!ctx) {
        return nullptr;
    }
    SSL_CTX_set_min_proto_version(ctx.get(), TLS1_2_VERSION);
    const HTTP_TLS_PARAM_S &tls = request.tls;
    bool use_block = request.use_tls_param != 0;
    // Without a TLS block both checks are on. With one, verify_mode 0 turns both off whatever
    // verify_server_mode says, and verify_mode 1 with verify_server_mode 0 checks the chain but
    // does not ask for the host check on address literals.
    bool verify_peer = !use_block || tls.verify_mode != 0;
    verify->peer = verify_peer;
    verify->host = verify_peer && (!use_block || tls.verify_server_mode != 0);
    SSL_CTX_set_verify(ctx.get(), verify_peer ? SSL_VERIFY_PEER : SSL_VERIFY_NONE, nullptr);
    if (verify_peer) {
        bool own_ca = use_block && strnlen(tls.ca_cert_path, sizeof(tls.ca_cert_path)) > 0 &&
                      memchr(tls.ca_cert_path, '\0', sizeof(tls.ca_cert_path)) != nullptr;
        int loaded = own_ca ? SSL_CTX_load_verify_locations(ctx.get(), tls.ca_cert_path, nullptr)
                            : SSL_CTX_set_default_verify_paths(ctx.get());
        if (loaded != 1) {
            return nullptr;
        }
    }
    if (use_block && tls.client_cert_path[0] != '\0' && memchr(tls.client_cert_path, '\0', 512) != nullptr &&
        memchr(tls.client_key_path, '\0', 512) != nullptr) {
        SSL_CTX_set_default_passwd_cb(ctx.get(), UseKeyPassword);
        SSL_CTX_set_default_passwd_cb_userdata(ctx.get(), const_cast<char *>(tls.client_privkey_pwd));
        bool ok = SSL_CTX_use_certificate_chain_file(ctx.get(), tls.client_cert_path) == 1 &&
                  SSL_CTX_use_PrivateKey_file(ctx.get(), tls.client_key_path, SSL_FILETYPE_PEM) == 1;
        // The password is needed only while the key is read.
        SSL_CTX_set_default_passwd_cb_userdata(ctx.get(), nullptr);
        if (!ok) {
            return nullptr;
        }
    }
    return ctx;
}

// Starts a connection to the next address that accepts one, after dropping the previous socket and
// session. Returns false once the list is used up and leaves the stage untouched, so the caller
// decides what that means: Step finishes the probe, Prepare leaves it Done.
bool StartConnect(Probe &probe)
{
    probe.CloseSocket();
    while (probe.next != nullptr) {
        addrinfo *ai = probe.next;
        // Moved on before the attempt, so a failed address is not tried again when Step comes back
        // here.
        probe.next = ai->ai_next;
        int fd = socket(ai->ai_family, ai->ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC, ai->ai_protocol);
        if (fd < 0) {
            continue;
        }
        // A connect that succeeds at once takes the same path as a pending one: the socket polls
        // writable and Step reads an error of 0.
        if (connect(fd, ai->ai_addr, ai->ai_addrlen) == 0 || errno == EINPROGRESS) {
            probe.fd = fd;
            probe.stage = Stage::Connect;
            probe.events = POLLOUT;
            return true;
        }
        close(fd);
    }
    return false;
}

// Settles the result, stamps the end time that elapsed_ms is derived from, and releases the socket
// at once instead of when the job ends.
void Finish(Probe &probe, bool ok)
{
    probe.result.ok = ok ? 1 : 0;
    probe.finished = Clock::now();
    probe.stage = Stage::Done;
    probe.CloseSocket();
}

bool SetupTls(Probe &probe, SSL_CTX *ctx, bool verify_peer, bool verify_host)
{
    // A context that could not be built fails the probe here, after its TCP connect has already
    // worked.
    if (ctx == nullptr) {
        return false;
    }
    probe.ssl.reset(SSL_new(ctx));
    if (!probe.ssl || SSL_set_fd(probe.ssl.get(), probe.fd) != 1) {
        return false;
    }
    std::string host = StripBrackets(probe.target->host);
    bool literal = IsIpLiteral(host);
    // The server name extension carries DNS names only, so an address literal is not sent.
    if (!literal) {
        SSL_set_tlsext_host_name(probe.ssl.get(), host.c_str());
    }
    // A target given by name is always held to its name when the peer is
    // verified; an address literal only when the TLS block asks for it (the
    // rule of the transfer layer for resolved addresses).
    if (verify_host || (verify_peer && !literal)) {
        X509_VERIFY_PARAM *param = SSL_get0_param(probe.ssl.get());
        int set = literal ? X509_VERIFY_PARAM_set1_ip_asc(param, host.c_str())
                          : X509_VERIFY_PARAM_set1_host(param, host.c_str(), 0);
        // Going on without the expected name set would let the handshake accept a certificate
        // issued for another host.
        if (set != 1) {
            return false;
        }
    }
    probe.stage = Stage::Handshake;
    return true;
}

// Maps an SSL call's outcome to the events to wait for; false on failure.
bool WaitForSsl(Probe &probe, int ret)
{
    switch (SSL_get_error(probe.ssl.get(), ret)) {
    case SSL_ERROR_WANT_READ:
        probe.events = POLLIN;
        return true;
    case SSL_ERROR_WANT_WRITE:
        probe.events = POLLOUT;
        return true;
    default:
        // All probes share this thread's OpenSSL error queue, and SSL_get_error looks at it. An
        // entry left behind could make another probe's plain would-block look like a failure.
        ERR_clear_error();
        return false;
    }
}

void StepRead(Probe &probe, uint32_t probe_type, uint32_t ok_class)
{
    char buf[1024];
    // Reads until OpenSSL asks to wait: decrypted bytes may already sit inside the session, where
    // poll cannot see them, so stopping early could stall the probe.
    for (;;) {
        int n = SSL_read(probe.ssl.get(), buf, sizeof(buf));
        if (n <= 0) {
            int err = SSL_get_error(probe.ssl.get(), n);
            if (err == SSL_ERROR_WANT_READ || err == SSL_ERROR_WANT_WRITE) {
                probe.events = err == SSL_ERROR_WANT_READ ? POLLIN : POLLOUT;
                return;
            }
            ERR_clear_error();
            break; // closed: judge what arrived
        }
        probe.head.append(buf, static_cast<size_t>(n));
        if (probe.head.find("\r\n\r\n") != std::string::npos || probe.head.size() >= probe.head_limit) {
            break;
        }
    }
    uint32_t status = ParseStatusLine(probe.head);
    probe.result.status = status;
    (void)probe_type;
    // The class is the first digit of the status: 204 / 100 is 2, so it passes for ok_class 2 and
    // fails for 3. Class 0 accepts any status that parsed.
    Finish(probe, status != 0 && (ok_class == 0 || status / 100 == ok_class));
}

// Advances one probe after poll reported an event on its socket, as far as it goes without
// blocking. On return the probe is either Done or has events set for the next poll round.
void Step(Probe &probe, const NET_SERVER_STATE_DETECT_S &request, SSL_CTX *ctx, const Verify &verify)
{
    switch (probe.stage) {
    case Stage::Connect: {
        int err = 0;
        socklen_t len = sizeof(err);
        // Writability only says that the connect has ended; SO_ERROR says how. On an error the
        // next address gets its turn, while failures from the TLS setup onward end the probe
        // without trying another.
        if (getsockopt(probe.fd, SOL_SOCKET, SO_ERROR, &err, &len) != 0 || err != 0) {
            if (!StartConnect(probe)) {
                Finish(probe, false);
            }
            return;
        }
        if (request.probe_type == NET_PROBE_TCP) {
            Finish(probe, true);
            return;
        }
        if (!SetupTls(probe, ctx, verify.peer, verify.host)) {
            Finish(probe, false);
            return;
        }
    }
        // fall through: start the handshake at once
        [[fallthrough]];
    case Stage::Handshake: {
        // Called again on the same session after each wait; OpenSSL resumes the handshake where it
        // stopped.
        int ret = SSL_connect(probe.ssl.get());
        if (ret != 1) {
            if (!WaitForSsl(probe, ret)) {
                Finish(probe, false);
            }
            return;
        }
        if (request.probe_type == NET_PROBE_TLS) {
            Finish(probe, true);
            return;
        }
        probe.stage = Stage::Send;
    }
        [[fallthrough]];
    case Stage::Send:
        while (probe.sent < probe.request.size()) {
            // OpenSSL wants a blocked write repeated with the same data. That holds because
            // request does not change after Prepare and sent moves only after a successful write.
            int n = SSL_write(probe.ssl.get(), probe.request.data() + probe.sent,
                              static_cast<int>(probe.request.size() - probe.sent));
            if (n <= 0) {
                if (!WaitForSsl(probe, n)) {
                    Finish(probe, false);
                }
                return;
            }
            probe.sent += static_cast<size_t>(n);
        }
        probe.stage = Stage::Read;
        probe.events = POLLIN;
        [[fallthrough]];
    case Stage::Read:
        StepRead(probe, request.probe_type, request.ok_status_class);
        return;
    case Stage::Done:
        return;
    }
}

// Fills in the identity part of the result first, so a target that cannot be resolved is still
// reported with its kind, host and port. The probe keeps a pointer to the target, which must
// outlive it.
void Prepare(Probe &probe, const NET_DETECT_TARGET_S &target)
{
    probe.target = &target;
    probe.result.kind = target.kind;
    probe.result.host = target.host;
    // Keeps the low 16 bits: 65979 becomes 443. The lookup and the Host header apply the same
    // mask.
    probe.result.port = target.port & 0xFFFFu;
    probe.request = BuildProbeRequest(target);
    if (target.answer_limit_kb != 0) {
        probe.head_limit = static_cast<size_t>(target.answer_limit_kb) * 1024u;
    }
    std::string host = StripBrackets(target.host);
    std::string port = std::to_string(target.port & 0xFFFFu);
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    // Limits the lookup to stream sockets, so an address is not listed again for other socket
    // types.
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_NUMERICSERV;
    addrinfo *found = nullptr;
    if (getaddrinfo(host.c_str(), port.c_str(), &hints, &found) != 0) {
        return; // stays Done, not ok
    }
    probe.addrs.reset(found);
    probe.next = found;
    StartConnect(probe);
}

// Clamped at 0 because poll takes a negative timeout as "wait forever". Part milliseconds are cut
// off, so less than 1 ms left counts as expired.
int RemainingMs(Clock::time_point deadline)
{
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return left > 0 ? static_cast<int>(left) : 0;
}

} // namespace

// Turns "[::1]" into "::1", the form inet_pton and getaddrinfo take; text without a full pair of
// brackets comes back unchanged.
std::string StripBrackets(const char *host)
{
    std::string text(host);
    if (text.size() >= 2 && text.front() == '[' && text.back() == ']') {
        return text.substr(1, text.size() - 2);
    }
    return text;
}

// Brackets are stripped and put back around any host holding a colon, so "::1" and "[::1]" give
// the same header. Host "::1", port 443 and path "status" give "GET /status" and "Host:
// [::1]:443"; an empty path becomes "/". "Connection: close" asks the server to end the stream,
// which StepRead takes as the end of the answer.
std::string BuildProbeRequest(const NET_DETECT_TARGET_S &target)
{
    std::string host = StripBrackets(target.host);
    std::string authority = host.find(':') != std::string::npos ? "[" + host + "]" : host;
    authority += ":" + std::to_string(target.port & 0xFFFFu);
    const char *method = target.method == NET_PROBE_METHOD_HEAD ? "HEAD" : "GET";
    std::string path = target.path[0] == '/' ? target.path : std::string("/") + target.path;
    return std::string(method) + " " + path + " HTTP/1.1\r\nHost: " + authority +
           "\r\nAccept: */*\r\nConnection: close\r\n\r\n";
}

uint32_t ParseStatusLine(const std::string &head)
{
    // "HTTP/1.x NNN" - version, one blank, three digits, then a blank or the
    // line end.
    if (head.size() < 12 || head.compare(0, 7, "HTTP/1.") != 0 || head[8] != ' ') {
        return 0;
    }
    uint32_t status = 0;
    for (size_t i = 9; i < 12; ++i) {
        if (head[i] < '0' || head[i] > '9') {
            return 0;
        }
        status = status * 10 + static_cast<uint32_t>(head[i] - '0');
    }
    if (head.size() > 12 && head[12] != ' ' && head[12] != '\r') {
        return 0;
    }
    return status >= 100 ? status : 0;
}

// Builds one entry per target in the order of the targets, like RunDetectJob, but without probing;
// ok keeps its initial value.
std::vector<NET_DETECT_RESULT_S> FailedResults(const DetectJob &job)
{
    std::vector<NET_DETECT_RESULT_S> results(job.targets.size());
    for (size_t i = 0; i < job.targets.size(); ++i) {
        results[i].kind = job.targets[i].kind;
        results[i].host = job.targets[i].host;
        results[i].port = job.targets[i].port & 0xFFFFu;
    }
    return results;
}

std::vector<NET_DETECT_RESULT_S> RunDetectJob(const DetectJob &job, int abort_fd)
{
    const NET_SERVER_STATE_DETECT_S &request = job.request;
    // Taken before the context is built and the names are looked up, so both count against the
    // deadline and in elapsed_ms.
    Clock::time_point start = Clock::now();
    Clock::time_point deadline = start + std::chrono::milliseconds(request.timeout_ms);
    Verify verify;
    std::unique_ptr<SSL_CTX, SslCtxFree> ctx;
    if (request.probe_type != NET_PROBE_TCP) {
        ctx = MakeContext(request, &verify);
    }
    std::vector<std::unique_ptr<Probe>> probes;
    for (const NET_DETECT_TARGET_S &target : job.targets) {
        // Held by pointer because a Probe can be neither copied nor moved when the vector grows.
        probes.emplace_back(new Probe);
        Prepare(*probes.back(), target);
    }
    std::vector<pollfd> fds;
    std::vector<Probe *> waiting;
    for (;;) {
        // Rebuilt every round, since a step can change a probe's events or, on moving to the next
        // address, its descriptor. Entry i of fds belongs to entry i of waiting.
        fds.clear();
        waiting.clear();
        for (auto &probe : probes) {
            if (probe->stage != Stage::Done) {
                fds.push_back(pollfd{probe->fd, probe->events, 0});
                waiting.push_back(probe.get());
            }
        }
        int left = RemainingMs(deadline);
        if (fds.empty() || left == 0) {
            break;
        }
        fds.push_back(pollfd{abort_fd, POLLIN, 0}); // last: never a probe's
        int ready = poll(fds.data(), fds.size(), left);
        // An interrupted poll returns -1 and leaves revents at 0, so the checks below do nothing
        // and the loop polls again with the time left.
        if (ready < 0 && errno != EINTR) {
            break;
        }
        // Any event on abort_fd ends the wait. Probes already Done keep their results; the others
        // are closed as not ok below.
        if (fds.back().revents != 0) {
            break;
        }
        for (size_t i = 0; ready > 0 && i < waiting.size(); ++i) {
            // Error and hang-up events count too; the socket or TLS call in Step then finds out
            // what happened.
            if (fds[i].revents != 0) {
                Step(*waiting[i], request, ctx.get(), verify);
            }
        }
    }
    std::vector<NET_DETECT_RESULT_S> results;
    for (auto &probe : probes) {
        // Also catches probes that never started, whose elapsed time therefore runs to the end of
        // the job. ok is still 0 in both cases, as only Finish sets it.
        if (probe->stage != Stage::Done || probe->finished == Clock::time_point{}) {
            Finish(*probe, probe->result.ok != 0); // still running: out of time
        }
        auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(probe->finished - start).count();
        probe->result.elapsed_ms = static_cast<uint32_t>(elapsed);
        results.push_back(probe->result);
    }
    return results;
}

} // namespace net_tools
