// http_int.h - shared by the transfer library's own files only. The only
// header of the project that includes <curl/curl.h>.
//
// Threads. Asynchronous sends and downloads run on the one transfer thread
// ("zel_http"), which owns its curl multi handle, their easy handles and the
// easy-handle pool; other threads only hand it commands (start, abort)
// through Engine's inbox and wake it with curl_multi_wakeup. A blocking send
// runs on its caller's thread, on a runner (a multi handle with one easy
// handle) borrowed from Engine's runner pool for the length of the send; a
// release from another thread sets the transfer's flag and wakes the
// runner's multi (Transfer::waker), and the caller's loop ends the transfer.
// Every easy handle is attached to the one share handle, so connections, TLS
// sessions and DNS answers are shared between threads.
//
// Locks, outer to inner: Engine::mu_ (handle table, inbox, callback marker,
// blocking sends in flight, runner pool), then Transfer::mu (the runner a
// blocking send is driven on), then the share handle's per-data locks. No
// lock is held while a user callback runs or a transfer is driven.
#pragma once

#include "http_result.h"
#include "zel_http.h"

#include <curl/curl.h>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#define ZEL_HTTP_MODULE "zel_http"
#define HTTP_LOG(level, ...) DoLog(ZEL_HTTP_MODULE, (level), 0, __func__, __FILE__, __LINE__, __VA_ARGS__)

namespace zelhttp
{

// Decoded bytes an answer may have (ZEL_HTTP_ANSWER_CAP); downloads go to
// their file and are not capped.
constexpr size_t kAnswerCap = ZEL_HTTP_ANSWER_CAP;

// ---- secrets -----------------------------------------------------------------

// Text that may hold a secret (body, headers with tokens, key password,
// proxy credentials). Its bytes are wiped when it is destroyed or replaced.
// Sized once: it never reallocates behind the caller's back.
class SecretText
{
  public:
    SecretText() = default;
    SecretText(const char *data, size_t len) { Assign(data, len); }
    explicit SecretText(const char *text) { Assign(text, text ? std::strlen(text) : 0); }
    SecretText(const SecretText &o) { Assign(o.data(), o.size()); }
    SecretText &operator=(const SecretText &o);
    ~SecretText() { Wipe(); }
    void Assign(const char *data, size_t len);
    void Wipe();
    const char *c_str() const { return bytes_.empty() ? "" : bytes_.data(); }
    const char *data() const { return c_str(); }
    size_t size() const { return bytes_.empty() ? 0 : bytes_.size() - 1; }
    bool empty() const { return size() == 0; }

  private:
    std::vector<char> bytes_; // text + terminator, or empty
};

// A growing byte buffer on malloc that wipes every block it gives up, so an
// answer body never leaves a stale copy in freed memory.
class WipedBuffer
{
  public:
    WipedBuffer() = default;
    WipedBuffer(const WipedBuffer &) = delete;
    WipedBuffer &operator=(const WipedBuffer &) = delete;
    ~WipedBuffer() { Clear(); }
    // Grows by doubling, but never past `limit` bytes (plus the terminator).
    bool Append(const char *data, size_t len, size_t limit = SIZE_MAX);
    // Room for `len` bytes and a terminator, so an answer whose length is
    // announced is received without growing (and copying) the block.
    bool Reserve(size_t len);
    void Clear();
    // Hands the terminated block to the caller (freed with zel_http_free);
    // null when nothing arrived.
    char *Release(uint32_t *len);
    const char *data() const { return data_; }
    size_t size() const { return len_; }

  private:
    char *data_ = nullptr;
    size_t len_ = 0;
    size_t cap_ = 0;
};

// ---- what a transfer needs, copied from the caller's record -------------------

struct TlsJob {
    bool verify_peer = true;
    bool verify_host = true;
    std::string ca_file; // empty: the system store
    std::string client_cert;
    std::string client_key;
    SecretText key_password;
};

struct ProxyJob {
    std::string uri; // empty: direct, environment proxies ignored
    uint32_t port = 0;
    SecretText user;
    SecretText password;
};

enum class Kind { kBlocking, kAsync, kDownload };

struct DownloadJob {
    std::string file_name;
    bool resume = false;
    uint64_t start_offset = 0;
    ZEL_HTTP_PROGRESS_CB on_progress = nullptr;
};

struct TransferJob {
    Kind kind = Kind::kBlocking;
    std::string url;
    uint32_t method = ZEL_HTTP_METHOD_GET;
    SecretText body;
    std::vector<SecretText> headers; // "Name: value"
    TlsJob tls;
    ProxyJob proxy;
    long connect_timeout_s = 10;
    long timeout_s = 30;
    std::string connect_to; // address literal, brackets added when IPv6
    std::string request_id;
    ZEL_HTTP_ASYN_CB callback = nullptr;
    uint32_t user_word = 0;
    DownloadJob download;
};

// Copies `record` (everything its pointers refer to) into a job.
uint32_t JobFromRequest(const tagHTTP_REQUEST &record, Kind kind, TransferJob *job);
uint32_t JobFromDownload(const HTTP_DOWNLOAD_S &record, TransferJob *job);

// ---- answer collection -----------------------------------------------------------

struct Answer {
    uint32_t status = 0;
    WipedBuffer body;
    std::vector<std::pair<std::string, std::string>> headers;
    std::string local_ip;
    std::string primary_ip;
    long verify_result = 0;
    uint32_t connect_code = 0; // a proxy's answer to CONNECT, 0 when none
};

// ---- one transfer ----------------------------------------------------------------

struct Transfer {
    uint32_t id = 0;
    TransferJob job;
    CURL *easy = nullptr;
    curl_slist *header_list = nullptr;
    curl_slist *connect_to_list = nullptr;
    char error[CURL_ERROR_SIZE] = {0};
    std::string verify_name; // host the certificate must name
    Answer answer;
    std::atomic<bool> released{false};
    std::atomic<bool> started{false}; // sent (blocking) or handed to the transfer thread
    bool resent = false;              // sent again after a stale connection
    bool too_large = false;           // the answer passed kAnswerCap

    // Download sink (transfer thread only).
    std::string range; // CURLOPT_RANGE text, kept alive here
    FILE *file = nullptr;
    bool file_opened = false;
    bool file_failed = false;
    uint64_t file_base = 0; // bytes kept from before this transfer
    uint64_t last_total = 0, last_current = 0;
    uint64_t last_progress_ms = 0;

    // Trace information, read by other threads: Engine::mu_ guards both.
    std::string trace_url;
    std::string trace_id;

    // Multi handle a blocking send is driven on, null while it is not
    // driven; guarded by mu so that a release never wakes a runner that has
    // been given back.
    std::mutex mu;
    CURLM *waker = nullptr;

    ~Transfer();
};

using TransferPtr = std::shared_ptr<Transfer>;

// Sets every option of `t->easy` from `t->job`. 0 or a transfer result.
uint32_t ConfigureEasy(Transfer *t);
// Reads status, addresses and TLS verify result after the transfer ended.
void CollectInfo(Transfer *t);
// The transfer result of an ended transfer (after CollectInfo): libcurl's
// code, read with what only the transfer knows (answer cap, CONNECT answer,
// release).
uint32_t TransferResult(const Transfer *t, CURLcode code);
// Frees the header and connect-to lists (wiping the header texts).
void FreeLists(Transfer *t);
// A request that failed while being written on a reused connection the
// server had already closed never reached the server: true when `t` should
// be sent once more, on a fresh connection (PrepareResend sets it up).
bool ShouldResendFresh(Transfer *t, CURLcode code);
void PrepareResend(Transfer *t);
// The failure line of a transfer that did not end with an answer.
void LogFailure(const Transfer *t, uint32_t result);

// Download sink (transfer thread): writes a body chunk (returns len, or 0
// to fail the transfer), reports progress, and settles the file when the
// transfer ends (returns the result, ZEL_HTTP_E_FILE when the file failed).
size_t WriteDownload(Transfer *t, const char *data, size_t len);
void ReportDownloadProgress(Transfer *t, uint64_t dltotal, uint64_t dlnow);
uint32_t FinishDownloadFile(Transfer *t, uint32_t result);
void CloseDownloadFile(Transfer *t);

// ---- the library's shared state ---------------------------------------------------

// The one share handle (connections, TLS sessions, DNS); null before init.
CURLSH *Share();
// A multi handle whose transfers may keep the shared cache's connections.
CURLM *NewMulti();
// Whether zel_http_init has run (and zel_http_uninit has not).
bool Started();
// 32 hex digits from RAND_bytes.
std::string NewRequestId();
// Milliseconds of a monotonic clock.
uint64_t NowMs();

// Fills the caller's blocking out fields from `t` (hands the body over).
void FillBlockingOut(Transfer *t, tagHTTP_REQUEST *record);
// The answer headers in the record's entry form (long texts are cut).
std::vector<tagHTTP_HEADER> HeaderArray(const Answer &answer);
// Bounded copy that always terminates (cuts what does not fit).
void CopyText(const std::string &text, char *out, size_t size);

// ---- the engine: handle table, transfer thread, blocking runners -------------------

class Engine
{
  public:
    static Engine &Get();
    // At process exit without zel_http_uninit: the thread is stopped and
    // joined (a joinable std::thread would end the process).
    ~Engine() { Stop(); }

    uint32_t Start();
    void Stop();
    bool running() const { return running_.load(); }
    bool stopping() const { return stop_.load(); }

    // Registers a new transfer and returns its handle id.
    uint32_t Register(const TransferPtr &t);
    // Publishes the job's URL and request id as the handle's trace.
    void Publish(const TransferPtr &t);
    // Trace information of a live handle; false when it is not.
    bool Trace(uint32_t id, HTTP_TRACE_INFO_S *info);
    // Removes a registered blocking handle for its send. Sets *was_released
    // when the handle had been released before the send started.
    TransferPtr TakeForSend(uint32_t id, bool *was_released);
    // Hands `t` to the transfer thread. 0 or a transfer result.
    uint32_t Submit(const TransferPtr &t);
    // Runs a blocking transfer on the calling thread. Returns the result.
    uint32_t RunBlocking(const TransferPtr &t);
    uint32_t Release(uint32_t id);
    // Drops a handle whose transfer has ended.
    void Forget(const TransferPtr &t);
    bool OnTransferThread() const;

    // Brackets a user callback of `t` on the transfer thread. Begin returns
    // false when the handle was released (the callback must not run).
    bool BeginCallback(const Transfer *t);
    void EndCallback(const Transfer *t);

    // Easy handles and runners kept for reuse (0 disables both pools).
    void SetPoolSize(size_t n);

  private:
    struct Command {
        enum { kStart, kAbort } what;
        TransferPtr transfer;
    };
    // What a blocking send is driven on: a multi handle of its own, so that
    // another thread can wake it, and an easy handle reused send after send.
    struct Runner {
        CURLM *multi = nullptr;
        CURL *easy = nullptr;
    };

    void Loop();
    void Drain();
    void ReadDone();
    void Shutdown();
    void StartOne(const TransferPtr &t);
    void Finish(const TransferPtr &t, uint32_t result);
    void Deliver(const TransferPtr &t, uint32_t result);
    CURL *TakeEasy();
    void GiveBackEasy(CURL *easy);
    void Wake();

    // Blocking sends (http_blocking.cpp).
    bool BeginCallerSend(const TransferPtr &t, Runner *runner);
    void EndCallerSend(const TransferPtr &t, Runner runner);
    uint32_t Drive(const TransferPtr &t, const Runner &runner);
    void InterruptCallers();
    void FreeRunners();
    static void WakeCaller(Transfer *t);

    std::mutex mu_;              // guards everything below up to pool_
    std::condition_variable cv_; // callback marker changes
    std::vector<Command> inbox_;
    std::vector<std::pair<uint32_t, TransferPtr>> table_; // live handles
    std::vector<uint32_t> released_unsent_;               // bounded, newest last
    uint32_t next_id_ = 1;
    uint32_t in_callback_ = 0;           // handle whose callback runs now
    std::vector<TransferPtr> callers_;   // blocking sends being driven
    std::condition_variable callers_cv_; // callers_ became empty
    std::vector<Runner> runners_;        // idle runners, attached to the share

    // Transfer thread only.
    std::vector<TransferPtr> active_;
    std::vector<CURL *> pool_;
    std::atomic<size_t> pool_size_{8};

    CURLM *multi_ = nullptr;
    std::thread::id thread_id_;
    std::unique_ptr<std::thread> thread_;
    std::atomic<bool> running_{false};
    std::atomic<bool> stop_{false};
};

} // namespace zelhttp
