// sim_server.cpp - zel_sim on cpp-httplib (OpenSSL).
#include "sim_server.h"

#include "sim_compress.h"

#include <httplib.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <vector>

namespace zelsim
{
namespace
{

// Bound on packed_: Compressed() drops the oldest entry before a ninth would go in. A hit does not
// move an entry, so age counts from insertion.
constexpr size_t kPackedKept = 8;

// Sizes are compared first so that std::equal cannot run past the end of `b`. The casts matter
// because std::tolower is undefined for negative char values.
bool SameText(const std::string &a, const std::string &b)
{
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) ==
                      std::tolower(static_cast<unsigned char>(y));
           });
}

std::string HostText(const std::string &host)
{
    return host.find(':') != std::string::npos ? "[" + host + "]" : host;
}

std::string MakeTempDir()
{
    // mkdtemp overwrites the six X in place, hence the writable string. A failure comes back as
    // "", which Start checks for.
    std::string tmpl = (std::filesystem::temp_directory_path() / "zel_sim.XXXXXX").string();
    char *made = mkdtemp(tmpl.data());
    return made != nullptr ? std::string(made) : std::string();
}

} // namespace

std::string LoggedRequest::Header(const std::string &name) const
{
    // A header that is absent and one sent with an empty value both give ""; search `headers`
    // directly to tell them apart.
    for (const auto &h : headers) {
        if (SameText(h.first, name)) {
            return h.second;
        }
    }
    return std::string();
}

Server::Server(Options options) : options_(std::move(options))
{
    // A fresh Reply is a 200 with a JSON type, so the answer for unmatched requests has to
    // override both.
    default_.status = 404;
    default_.content_type = "text/plain";
}

Server::~Server()
{
    // Stop joins the listening thread first, so the directory and the members go away after
    // serving has ended. The error_code form of remove_all keeps a failed cleanup from throwing
    // out of the destructor.
    Stop();
    if (!dir_.empty()) {
        std::error_code ec;
        std::filesystem::remove_all(dir_, ec);
    }
}

bool Server::Start()
{
    if (options_.tls) {
        dir_ = MakeTempDir();
        std::vector<std::string> names = options_.names;
        if (names.empty()) {
            names = LocalNames();
            names.push_back("usg.test.invalid");
        }
        // The empty check comes first, so MakeCertificates is not called when there is no
        // directory to write into.
        if (dir_.empty() || !MakeCertificates(dir_, names, &certs_)) {
            error_ = "certificates could not be made";
            return false;
        }
        server_ = std::make_unique<httplib::SSLServer>(certs_.cert_file.c_str(), certs_.key_file.c_str());
    } else {
        server_ = std::make_unique<httplib::Server>();
    }
    if (!server_->is_valid()) {
        error_ = "server setup failed";
        return false;
    }
    // Keep-alive as a real gateway does, but short enough that Stop, which
    // waits for idle connections, stays quick.
    server_->set_keep_alive_max_count(1000);
    server_->set_keep_alive_timeout(1);
    // Headers and body go out in separate writes; without this the body
    // waits for the client's delayed acknowledgement (tens of ms a request).
    server_->set_tcp_nodelay(true);
    // The handler passes plain pointers because the header only forward-declares httplib::Server;
    // Handle casts them back. One catch-all pattern per method leaves the routing to Handle
    // instead of the library.
    auto handler = [this](const httplib::Request &req, httplib::Response &res) { Handle(&req, &res); };
    server_->Get(".*", handler);
    server_->Post(".*", handler);
    server_->Put(".*", handler);
    server_->Delete(".*", handler);
    server_->Patch(".*", handler);
    // Cleared so that a value left by some earlier call is not reported as the reason for this
    // bind.
    errno = 0;
    // The two bind calls report differently, one with a port or -1, the other with a bool. Both
    // are reduced to a port number here, with -1 for failure.
    port_ = options_.port == 0 ? server_->bind_to_any_port(options_.bind)
                               : (server_->bind_to_port(options_.bind, options_.port) ? options_.port : -1);
    if (port_ <= 0) {
        // errno is the failed bind's, or the address lookup's when it is 0.
        const int why = errno;
        error_ = "cannot listen on " + options_.bind + " port " + std::to_string(options_.port) + ": " +
                 (why != 0 ? std::strerror(why) : "not a local address");
        return false;
    }
    // The socket listens from here on: a client may connect before the
    // thread below accepts, the kernel queues it.
    thread_ = std::thread([this] { server_->listen_after_bind(); });
    // stop() is a no-op until the accept loop runs, so Stop would then wait
    // forever: hold Start until it runs (bounded).
    for (int i = 0; i < 5000 && !server_->is_running(); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    if (!server_->is_running()) {
        error_ = "accept loop did not start";
        return false;
    }
    return true;
}

// The order matters: waiting handlers are released before the join, because the listening thread
// does not finish while a pool thread still sits in Wait(). A second call is harmless, as the
// thread is no longer joinable. stopping_ stays set, so later waits end at once.
void Server::Stop()
{
    {
        // Set under the lock that waiters hold while testing it; otherwise a waiter between its
        // test and its sleep could miss the notify.
        std::lock_guard<std::mutex> lock(mu_);
        stopping_ = true;
    }
    cv_.notify_all();
    if (server_) {
        server_->stop();
    }
    if (thread_.joinable()) {
        thread_.join();
    }
}

std::string Server::Url(const std::string &path) const
{
    return UrlFor(options_.bind, path);
}

std::string Server::UrlFor(const std::string &host, const std::string &path) const
{
    return std::string(options_.tls ? "https://" : "http://") + HostText(host) + ":" + std::to_string(port_) +
           path;
}

void Server::SetCase(const std::string &method, const std::string &path, const Reply &reply)
{
    std::lock_guard<std::mutex> lock(mu_);
    cases_.push_back({method, path, reply});
}

void Server::SetDefault(const Reply &reply)
{
    std::lock_guard<std::mutex> lock(mu_);
    default_ = reply;
}

// Scans from the newest case back, so recency beats precision: after ("GET", "/a") and then ("",
// "/a"), a GET of /a gets the second reply. The result is a copy, usable after the lock is gone.
Reply Server::Lookup(const std::string &method, const std::string &path) const
{
    std::lock_guard<std::mutex> lock(mu_);
    for (auto it = cases_.rbegin(); it != cases_.rend(); ++it) {
        if (it->path == path && (it->method.empty() || it->method == method)) {
            return it->reply;
        }
    }
    return default_;
}

std::vector<LoggedRequest> Server::Requests() const
{
    std::lock_guard<std::mutex> lock(mu_);
    std::vector<LoggedRequest> out;
    out.reserve(log_.size());
    for (const auto &row : log_) {
        out.push_back(row.second);
    }
    return out;
}

void Server::SetCompression(bool on)
{
    std::lock_guard<std::mutex> lock(mu_);
    options_.compress = on;
}

// Compression runs between two lock scopes so that a large body does not hold up other handlers.
// Two threads may therefore both miss and store the same entry twice, which costs a slot but
// changes no answer. On failure the cache is left as it was.
bool Server::Compressed(const std::string &encoding, const std::string &body, std::string *out)
{
    {
        std::lock_guard<std::mutex> lock(mu_);
        for (const Packed &p : packed_) {
            if (p.encoding == encoding && p.body == body) {
                *out = p.packed;
                return true;
            }
        }
    }
    if (!Compress(encoding, body, out)) {
        return false;
    }
    std::lock_guard<std::mutex> lock(mu_);
    // Equality is enough: entries are added under this lock, one at a time, right after this
    // check.
    if (packed_.size() == kPackedKept) {
        packed_.erase(packed_.begin());
    }
    packed_.push_back({encoding, body, *out});
    return true;
}

// Finds the entry by serial, not by position, because ClearLog may have emptied the log while the
// answer was being made; then nothing matches and nothing is recorded. The search starts at the
// end, where recent entries are.
void Server::LogAnswer(uint64_t serial, const std::string &encoding, size_t wire_bytes)
{
    std::lock_guard<std::mutex> lock(mu_);
    for (auto it = log_.rbegin(); it != log_.rend(); ++it) {
        if (it->first == serial) {
            it->second.answer_encoding = encoding;
            it->second.answer_wire_bytes = wire_bytes;
            return;
        }
    }
}

bool Server::WaitForRequests(size_t n, int timeout_ms) const
{
    // The count is the log's current size, so `n` is relative to the last ClearLog. The condition
    // is tested before sleeping: enough earlier requests mean an immediate true.
    std::unique_lock<std::mutex> lock(mu_);
    return cv_.wait_for(lock, std::chrono::milliseconds(timeout_ms), [&] { return log_.size() >= n; });
}

size_t Server::ConnectionCount() const
{
    // Requests sharing a kept-alive connection have the same address and port and count once.
    std::lock_guard<std::mutex> lock(mu_);
    return connections_.size();
}

size_t Server::Stalled() const
{
    std::lock_guard<std::mutex> lock(mu_);
    return stalled_;
}

// Wait() notifies as soon as it has counted a stall. Call this before ReleaseStalls, which does
// not affect requests that stall later.
bool Server::WaitForStalled(size_t n, int timeout_ms) const
{
    std::unique_lock<std::mutex> lock(mu_);
    return cv_.wait_for(lock, std::chrono::milliseconds(timeout_ms), [&] { return stalled_ >= n; });
}

void Server::ReleaseStalls()
{
    {
        std::lock_guard<std::mutex> lock(mu_);
        // A counter rather than a flag: stalls that noted 3 end when it becomes 4, while a request
        // stalling afterwards notes 4 and waits for the next release. No reset is needed.
        ++release_gen_;
    }
    cv_.notify_all();
}

void Server::ClearLog()
{
    std::lock_guard<std::mutex> lock(mu_);
    // next_serial_ is kept, so an answer still in progress cannot match an entry logged after the
    // clear.
    log_.clear();
    connections_.clear();
}

// A stall ignores `ms` and ends on a release or on Stop; a plain delay ends on its timeout or on
// Stop, and ReleaseStalls does not shorten it. The lock is given up while waiting, so other
// handlers go on.
void Server::Wait(int ms, bool stall)
{
    std::unique_lock<std::mutex> lock(mu_);
    uint64_t gen = release_gen_;
    auto done = [&] { return stopping_ || (stall && release_gen_ != gen); };
    if (stall) {
        ++stalled_;
        // Wakes WaitForStalled, which shares this condition variable.
        cv_.notify_all();
        cv_.wait(lock, done);
        --stalled_;
    } else {
        cv_.wait_for(lock, std::chrono::milliseconds(ms), done);
    }
}

void Server::Handle(const void *raw_req, void *raw_res)
{
    const auto &req = *static_cast<const httplib::Request *>(raw_req);
    auto &res = *static_cast<httplib::Response *>(raw_res);
    LoggedRequest entry;
    entry.method = req.method;
    entry.path = req.path;
    // The query is cut from the raw target: "/v1/a?x=1" gives "x=1". A bare trailing "?" gives "",
    // the same as no query.
    size_t q = req.target.find('?');
    entry.query = q == std::string::npos ? std::string() : req.target.substr(q + 1);
    for (const auto &h : req.headers) {
        // These four are connection details that httplib puts among the headers; the client did
        // not send them.
        if (h.first != "REMOTE_ADDR" && h.first != "REMOTE_PORT" && h.first != "LOCAL_ADDR" &&
            h.first != "LOCAL_PORT") {
            entry.headers.emplace_back(h.first, h.second);
        }
    }
    entry.body = req.body;
    entry.remote_addr = req.remote_addr;
    entry.remote_port = req.remote_port;
    entry.local_addr = req.local_addr;
    uint64_t serial = 0;
    {
        // Logged before the answer is chosen, so that tests can see a request that is still
        // delayed or stalled. Taking the serial under the same lock keeps the log in serial order.
        std::lock_guard<std::mutex> lock(mu_);
        connections_.emplace(req.remote_addr, req.remote_port);
        serial = ++next_serial_;
        log_.emplace_back(serial, entry);
    }
    cv_.notify_all();

    Reply reply;
    // When the responder returns false, anything it wrote into `reply` is replaced by the
    // looked-up case.
    if (!responder_ || !responder_(entry, &reply)) {
        reply = Lookup(req.method, req.path);
    }
    Answer(&req, reply, &res, serial);
    if (answer_hook_) {
        std::unique_lock<std::mutex> lock(mu_);
        for (auto it = log_.rbegin(); it != log_.rend(); ++it) {
            if (it->first == serial) {
                entry = it->second; // with how the answer travelled
                break;
            }
        }
        // The hook runs without mu_, which is not recursive, so it may call Requests() and the
        // like without deadlock. If the log was cleared meanwhile, it gets the entry as first
        // recorded.
        lock.unlock();
        answer_hook_(entry, reply);
    }
}

void Server::Answer(const void *raw_req, const Reply &reply, void *raw_res, uint64_t serial)
{
    const auto &req = *static_cast<const httplib::Request *>(raw_req);
    auto &res = *static_cast<httplib::Response *>(raw_res);
    // The checks run from strongest to weakest: a stall overrides everything else, a file replaces
    // `body`, and a shaped body skips compression, so its byte limits count the body as given.
    if (reply.stall) {
        Wait(-1, true);
        res.status = 500;
        res.set_header("Connection", "close");
        // An answer that cannot complete: the client sees the connection go.
        res.set_content_provider(1, "text/plain", [](size_t, size_t, httplib::DataSink &) { return false; });
        return;
    }
    if (reply.delay_ms > 0) {
        Wait(reply.delay_ms, false);
    }
    if (reply.ignore_range) {
        // The request object is the library's own, not const: a server that
        // ignores Range answers as if none was sent.
        const_cast<httplib::Request &>(req).ranges.clear();
    }
    // A range request for a whole-body answer gets 206 and the range, as a
    // real server sends it (the library cuts the body to the range).
    res.status = reply.status == 200 && !req.ranges.empty() ? 206 : reply.status;
    for (const auto &h : reply.headers) {
        res.set_header(h.first, h.second);
    }
    if (!reply.body_file.empty()) {
        SetFileBody(reply, &res);
        return;
    }
    if (reply.cut_after >= 0 || reply.stall_after >= 0 || reply.rate_kbps > 0) {
        // The library calls the provider after this handler has returned, when `reply` no longer
        // exists, so the bytes need a shared owner.
        auto body = std::make_shared<std::string>(reply.body);
        SetShapedBody(
            reply, body->size(),
            [body](uint64_t offset, char *to, size_t n) {
                // Keeps the copy inside the body: at offset 400 of 500 bytes, a request for 200
                // yields 100. The offset must not exceed the size, or the subtraction would wrap.
                n = std::min(n, body->size() - static_cast<size_t>(offset));
                std::memcpy(to, body->data() + offset, n);
                return n;
            },
            &res);
        return;
    }
    SetBody(reply, req.get_header_value("Accept-Encoding"), &res, serial);
}

void Server::SetFileBody(const Reply &reply, void *raw_res)
{
    auto &res = *static_cast<httplib::Response *>(raw_res);
    auto file = std::make_shared<std::ifstream>(reply.body_file, std::ios::binary);
    std::error_code ec;
    const uint64_t size = std::filesystem::file_size(reply.body_file, ec);
    if (!*file || ec) {
        res.status = 404;
        return;
    }
    SetShapedBody(
        reply, size,
        [file](uint64_t offset, char *to, size_t n) {
            // A read that hit the end of the file leaves the stream failed, and seekg would then
            // do nothing. gcount reports short reads, 0 included.
            file->clear();
            file->seekg(static_cast<std::streamoff>(offset));
            file->read(to, static_cast<std::streamsize>(n));
            return static_cast<size_t>(file->gcount());
        },
        &res, &file_bytes_sent_);
}

void Server::SetShapedBody(const Reply &reply, uint64_t size, const BodyReader &read, void *raw_res,
                           std::atomic<uint64_t> *sent)
{
    auto &res = *static_cast<httplib::Response *>(raw_res);
    constexpr uint64_t kChunk = uint64_t{64} * 1024;
    // An unset limit becomes the full size, which offsets inside the body do not reach, so it has
    // no effect.
    const uint64_t cut = reply.cut_after >= 0 ? static_cast<uint64_t>(reply.cut_after) : size;
    const uint64_t stall = reply.stall_after >= 0 ? static_cast<uint64_t>(reply.stall_after) : size;
    // With rate_kbps 100 this is 102400 bytes per second, sent in pieces of 10240. At 1000 a tenth
    // would be 102400, so the 64 KiB cap applies.
    const uint64_t rate = static_cast<uint64_t>(std::max(reply.rate_kbps, 0)) * 1024; // bytes per second
    // Paced in tenths of a second so a slow answer still flows evenly.
    const uint64_t chunk = rate > 0 ? std::clamp<uint64_t>(rate / 10, 1, kChunk) : kChunk;
    // The full size is announced even when the body will be cut; that is how the client notices
    // the missing bytes. The lambda copies its values because it outlives this call.
    res.set_content_provider(
        size, reply.content_type,
        [this, read, sent, cut, stall, rate, chunk](size_t offset, size_t length, httplib::DataSink &sink) {
            if (offset >= cut) {
                return false; // close the connection here
            }
            if (offset >= stall) {
                Wait(-1, true);
                return false;
            }
            // Pieces end exactly at a limit: with 1000 bytes and cut_after 300, the first holds
            // 300 and the next call starts at the cut. The checks above ensure that neither
            // subtraction wraps.
            std::vector<char> buffer(std::min<uint64_t>({length, chunk, cut - offset, stall - offset}));
            const size_t got = read(offset, buffer.data(), buffer.size());
            // An empty read, such as from a file that shrank, ends the answer instead of looping
            // without progress.
            if (got == 0 || !sink.write(buffer.data(), got)) {
                return false;
            }
            if (sent != nullptr) {
                *sent += got;
            }
            if (rate > 0) {
                // The pause matches what was just sent: 10240 bytes at 102400 per second wait 100
                // ms. Stop cuts it short.
                Wait(static_cast<int>(got * 1000 / rate), false);
            }
            return true;
        });
}

void Server::SetBody(const Reply &reply, const std::string &accept_encoding, void *raw_res, uint64_t serial)
{
    auto &res = *static_cast<httplib::Response *>(raw_res);
    std::string encoding = reply.content_encoding;
    auto body = std::make_shared<std::string>();
    bool compress = false;
    {
        std::lock_guard<std::mutex> lock(mu_);
        compress = options_.compress;
    }
    // A body of exactly 1024 bytes still goes out plain. If no encoding is agreed on or
    // compression fails, `encoding` ends up empty and the plain branch below serves the body.
    if (encoding.empty() && compress && reply.body.size() > kCompressAbove) {
        encoding = ChooseEncoding(accept_encoding);
        if (!encoding.empty() && !Compressed(encoding, reply.body, body.get())) {
            encoding.clear();
        }
    }
    if (encoding.empty()) {
        LogAnswer(serial, encoding, reply.body.size());
        res.set_content(reply.body, reply.content_type);
        return;
    }
    // Compressed() has already filled `body` in the other case; here the case's own bytes are
    // passed on untouched.
    if (!reply.content_encoding.empty()) {
        *body = reply.body;
    }
    LogAnswer(serial, encoding, body->size());
    res.set_header("Content-Encoding", encoding);
    res.set_header("Vary", "Accept-Encoding");
    // A provider of known length: the library sends it as it is.
    res.set_content_provider(body->size(), reply.content_type,
                             [body](size_t offset, size_t length, httplib::DataSink &sink) {
                                 sink.write(body->data() + offset, std::min(length, body->size() - offset));
                                 return true;
                             });
}

} // namespace zelsim
