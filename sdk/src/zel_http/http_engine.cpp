// http_engine.cpp - the transfer thread: one curl multi handle drives every
// asynchronous transfer and download; other threads only post commands and
// wake it. The handle table and release serve blocking sends too.
#include "http_int.h"

#include "commlib.h"
#include "zel_http_tuning.h"

#include <pthread.h>

#include <algorithm>

namespace zelhttp
{
namespace
{

// Work comes in through Register, which gives a transfer its handle, and Submit, which queues it
// in inbox_. Loop drains that queue, drives libcurl and sends each ended transfer through Finish
// and Deliver to its callback. mu_ guards the table, the inbox, the tombstones and in_callback_;
// active_ and pool_ belong to the transfer thread and take no lock. Start must come before Submit,
// and Stop refuses new work before it ends what is left.
constexpr int kPollMs = 1000;             // idle wait; commands wake it early
constexpr size_t kReleasedUnsentMax = 64; // tombstones of released, unsent handles

} // namespace

// Sending twice is acceptable only when the first try got no answer: the send failed on a reused
// connection (no new connects) and no header byte came back. Both counters start at -1, so a
// failed query counts as a no.
bool ShouldResendFresh(Transfer *t, CURLcode code)
{
    if (code != CURLE_SEND_ERROR || t->resent || t->released.load()) {
        return false;
    }
    long connects = -1, header_bytes = -1;
    curl_easy_getinfo(t->easy, CURLINFO_NUM_CONNECTS, &connects);
    curl_easy_getinfo(t->easy, CURLINFO_HEADER_SIZE, &header_bytes);
    return connects == 0 && header_bytes == 0;
}

// The easy handle must be out of its multi here; the caller adds it again afterwards. What the
// first try left in the answer is dropped, so the second starts empty.
void PrepareResend(Transfer *t)
{
    t->resent = true;
    t->too_large = false;
    t->answer.body.Clear();
    t->answer.headers.clear();
    t->answer.status = 0;
    // Without this libcurl could pick another idle connection that the server has also closed, and
    // resent allows no third try.
    curl_easy_setopt(t->easy, CURLOPT_FRESH_CONNECT, 1L);
    HTTP_LOG(LOG_LEVEL_WARN, "[reqid:%s] reused connection was closed, sending again",
             t->job.request_id.c_str());
}

void LogFailure(const Transfer *t, uint32_t result)
{
    if (Engine::Get().stopping()) {
        return; // no logging while shutting down: the log may be gone
    }
    // The URL through the URL mask: a query may carry a code or token.
    std::string url = LogStream::FilterWord(t->job.url, LOG_REG_URL);
    HTTP_LOG(LOG_LEVEL_ERROR, "[reqid:%s] transfer failed: result %u, status %u, url %s, %s",
             t->job.request_id.c_str(), result, t->answer.status, url.c_str(), t->error);
}

Engine &Engine::Get()
{
    static Engine engine;
    return engine;
}

uint32_t Engine::Start()
{
    multi_ = NewMulti();
    if (multi_ == nullptr) {
        return ZEL_HTTP_E_NOMEM;
    }
    // Cleared before the thread exists: a true left by an earlier Stop would end Loop at once.
    stop_ = false;
    std::mutex started_mu;
    std::condition_variable started_cv;
    bool started = false;
    try {
        thread_ = std::make_unique<std::thread>([&] {
            pthread_setname_np(pthread_self(), "zel_http");
            {
                std::lock_guard<std::mutex> lock(mu_);
                thread_id_ = std::this_thread::get_id();
                running_ = true;
            }
            {
                // Notify under the lock: Start's stack (cv included) may go
                // away as soon as the waiter can take the lock.
                std::lock_guard<std::mutex> lock(started_mu);
                started = true;
                started_cv.notify_one();
            }
            Loop();
        });
    } catch (const std::exception &) {
        curl_multi_cleanup(multi_);
        multi_ = nullptr;
        return ZEL_HTTP_E_NOMEM;
    }
    std::unique_lock<std::mutex> lock(started_mu);
    // Returning only now means a Submit right after Start finds running_ set and is not refused.
    started_cv.wait(lock, [&] { return started; });
    return ZEL_HTTP_OK;
}

// Call it from another thread, since a thread cannot join itself. Runners and multi_ are freed
// only after the join, when nothing drives them.
void Engine::Stop()
{
    if (!thread_) {
        return;
    }
    {
        // Submit and BeginCallerSend test stop_ under this same lock, so a send is either listed
        // before this point or refused.
        std::lock_guard<std::mutex> lock(mu_);
        stop_ = true;
    }
    InterruptCallers();
    Wake();
    thread_->join();
    thread_.reset();
    FreeRunners();
    curl_multi_cleanup(multi_);
    multi_ = nullptr;
}

// running_ is set after thread_id_, so a reader that sees true also sees the right id.
bool Engine::OnTransferThread() const
{
    return running_.load() && std::this_thread::get_id() == thread_id_;
}

// curl_multi_wakeup may be called from any thread. A wakeup sent before the poll begins makes that
// poll return at once, so a command posted just after Drain does not wait out the interval.
void Engine::Wake()
{
    if (multi_ != nullptr) {
        curl_multi_wakeup(multi_);
    }
}

uint32_t Engine::Register(const TransferPtr &t)
{
    std::lock_guard<std::mutex> lock(mu_);
    uint32_t id = next_id_++;
    if (next_id_ == 0) {
        next_id_ = 1; // 0 is never a handle
    }
    t->id = id;
    // Trace reads these copies under mu_ instead of the job's own fields; Publish refreshes them
    // once the job has changed.
    t->trace_url = t->job.url;
    t->trace_id = t->job.request_id;
    table_.emplace_back(id, t);
    return id;
}

void Engine::Publish(const TransferPtr &t)
{
    std::lock_guard<std::mutex> lock(mu_);
    t->trace_url = t->job.url;
    t->trace_id = t->job.request_id;
}

bool Engine::Trace(uint32_t id, HTTP_TRACE_INFO_S *info)
{
    std::lock_guard<std::mutex> lock(mu_);
    for (auto &row : table_) {
        if (row.first == id) {
            CopyText(row.second->trace_id, info->request_id, sizeof(info->request_id));
            CopyText(row.second->trace_url, info->url, sizeof(info->url));
            return true;
        }
    }
    return false;
}

// A tombstone is used up by the first send that meets it: that send gets null with was_released
// true, a second one gets null with false.
TransferPtr Engine::TakeForSend(uint32_t id, bool *was_released)
{
    std::lock_guard<std::mutex> lock(mu_);
    *was_released = false;
    auto gone = std::find(released_unsent_.begin(), released_unsent_.end(), id);
    if (gone != released_unsent_.end()) {
        released_unsent_.erase(gone);
        *was_released = true;
        return nullptr;
    }
    for (auto &row : table_) {
        if (row.first == id && row.second->job.kind == Kind::kBlocking && !row.second->started.load()) {
            // Tested and set under mu_, so of two threads sending on one handle just one gets the
            // transfer.
            row.second->started = true; // one send per handle
            return row.second;
        }
    }
    return nullptr;
}

uint32_t Engine::Submit(const TransferPtr &t)
{
    {
        // Shutdown empties inbox_ and clears running_ under this lock, so no command can slip in
        // after the last drain and be lost.
        std::lock_guard<std::mutex> lock(mu_);
        if (!running_.load() || stop_.load()) {
            return ZEL_HTTP_E_NOMEM;
        }
        t->started = true;
        inbox_.push_back({Command::kStart, t});
    }
    Wake();
    return ZEL_HTTP_OK;
}

uint32_t Engine::Release(uint32_t id)
{
    std::unique_lock<std::mutex> lock(mu_);
    auto row = std::find_if(table_.begin(), table_.end(), [id](const auto &r) { return r.first == id; });
    if (row == table_.end()) {
        return ZEL_HTTP_E_PARAM;
    }
    // The copy keeps the transfer alive once its row is erased.
    TransferPtr t = row->second;
    table_.erase(row);
    t->released = true;
    if (!t->started.load()) {
        released_unsent_.push_back(id);
        // The 65th tombstone pushes out the oldest, whose handle is from then on simply unknown to
        // TakeForSend.
        if (released_unsent_.size() > kReleasedUnsentMax) {
            released_unsent_.erase(released_unsent_.begin());
        }
        return ZEL_HTTP_OK;
    }
    if (t->job.kind == Kind::kBlocking) {
        // This takes t->mu while mu_ is held, so code holding t->mu must not ask for mu_.
        WakeCaller(t.get()); // its caller's loop ends it
        return ZEL_HTTP_OK;
    }
    inbox_.push_back({Command::kAbort, t});
    Wake();
    // A release made inside a callback must not wait: in_callback_ is cleared only after that
    // callback returns.
    if (std::this_thread::get_id() != thread_id_) {
        // After we return, no callback of this handle may run.
        cv_.wait(lock, [&] { return in_callback_ != id; });
    }
    return ZEL_HTTP_OK;
}

bool Engine::BeginCallback(const Transfer *t)
{
    // Testing released and setting in_callback_ under one lock leaves two outcomes: Release came
    // first and the callback is skipped, or Release sees the id and waits.
    std::lock_guard<std::mutex> lock(mu_);
    if (t->released.load()) {
        return false;
    }
    in_callback_ = t->id;
    return true;
}

void Engine::EndCallback(const Transfer *)
{
    {
        std::lock_guard<std::mutex> lock(mu_);
        in_callback_ = 0;
    }
    // Wakes all waiters, because releases of different handles share cv_ and each tests its own
    // id.
    cv_.notify_all();
}

// The limit holds separately for pool_ and for the runners of blocking sends: 4 allows 4 idle easy
// handles and 4 idle runners. Lowering it frees nothing at once.
void Engine::SetPoolSize(size_t n)
{
    pool_size_ = n;
}

void SetEasyPoolSize(size_t n)
{
    Engine::Get().SetPoolSize(n);
}

CURL *Engine::TakeEasy()
{
    if (!pool_.empty()) {
        CURL *e = pool_.back();
        pool_.pop_back();
        return e;
    }
    return curl_easy_init();
}

void Engine::GiveBackEasy(CURL *easy)
{
    if (pool_.size() < pool_size_.load()) {
        curl_easy_reset(easy); // options go, the shared caches stay
        pool_.push_back(easy);
    } else {
        curl_easy_cleanup(easy);
    }
}

void Engine::Loop()
{
    while (!stop_.load()) {
        // Draining first lets new transfers start in this same pass.
        Drain();
        int still_running = 0;
        curl_multi_perform(multi_, &still_running);
        ReadDone();
        curl_multi_poll(multi_, nullptr, 0, kPollMs, nullptr);
    }
    Shutdown();
}

void Engine::ReadDone()
{
    int queued = 0;
    while (CURLMsg *msg = curl_multi_info_read(multi_, &queued)) {
        if (msg->msg != CURLMSG_DONE) {
            continue;
        }
        Transfer *raw = nullptr;
        curl_easy_getinfo(msg->easy_handle, CURLINFO_PRIVATE, reinterpret_cast<char **>(&raw));
        // Copied now, because removing the handle from the multi invalidates msg.
        CURLcode code = msg->data.result;
        // The raw pointer is only compared until active_ yields the owning one.
        auto it = std::find_if(active_.begin(), active_.end(),
                               [raw](const TransferPtr &p) { return p.get() == raw; });
        if (it == active_.end()) {
            continue;
        }
        TransferPtr t = *it;
        if (ShouldResendFresh(t.get(), code)) {
            curl_multi_remove_handle(multi_, t->easy);
            PrepareResend(t.get());
            // If adding fails, control falls through and the first send error is reported.
            if (curl_multi_add_handle(multi_, t->easy) == CURLM_OK) {
                continue;
            }
        }
        CollectInfo(t.get());
        Finish(t, TransferResult(t.get(), code));
    }
}

// Every asynchronous transfer ends now, without its callback (Stop has
// already interrupted the blocking sends).
void Engine::Shutdown()
{
    std::vector<Command> left;
    {
        std::lock_guard<std::mutex> lock(mu_);
        left.swap(inbox_);
        for (auto &row : table_) {
            // Makes BeginCallback refuse, so Finish cleans up without calling back.
            row.second->released = true;
        }
        table_.clear();
        running_ = false;
    }
    for (auto &c : left) {
        if (c.what == Command::kStart) {
            c.transfer->released = true;
            Finish(c.transfer, ZEL_HTTP_E_INTERRUPTED);
        }
    }
    while (!active_.empty()) {
        // A copy, not a reference: Finish erases the entry from active_ while still using t. Each
        // Finish removes one entry, which ends this loop.
        TransferPtr t = active_.back();
        t->released = true;
        Finish(t, ZEL_HTTP_E_INTERRUPTED);
    }
    for (CURL *e : pool_) {
        curl_easy_cleanup(e);
    }
    pool_.clear();
}

void Engine::Drain()
{
    std::vector<Command> work;
    {
        std::lock_guard<std::mutex> lock(mu_);
        // Swapped out so the work runs without mu_; a failed start calls back from here, and that
        // callback may itself submit or release.
        work.swap(inbox_);
    }
    for (auto &c : work) {
        if (c.what == Command::kStart) {
            StartOne(c.transfer);
            continue;
        }
        // May find nothing: with start and abort queued together, StartOne sees the release and
        // finishes the transfer, so the abort has no more to do.
        auto it = std::find(active_.begin(), active_.end(), c.transfer);
        if (it != active_.end()) {
            TransferPtr t = *it;
            // Must precede Finish, which gives the easy handle back; LogFailure prints the status
            // read here.
            CollectInfo(t.get());
            Finish(t, ZEL_HTTP_E_INTERRUPTED);
        }
    }
}

void Engine::StartOne(const TransferPtr &t)
{
    if (t->released.load()) {
        Finish(t, ZEL_HTTP_E_INTERRUPTED);
        return;
    }
    t->easy = TakeEasy();
    uint32_t ret = t->easy == nullptr ? uint32_t{ZEL_HTTP_E_NOMEM} : ConfigureEasy(t.get());
    if (ret == ZEL_HTTP_OK && curl_multi_add_handle(multi_, t->easy) != CURLM_OK) {
        ret = ZEL_HTTP_E_NOMEM;
    }
    // Listed even when setup failed, as Finish below takes it out again.
    active_.push_back(t);
    if (ret != ZEL_HTTP_OK) {
        HTTP_LOG(LOG_LEVEL_ERROR, "[reqid:%s] setup failed: %u", t->job.request_id.c_str(), ret);
        Finish(t, ret);
    }
}

void Engine::Finish(const TransferPtr &t, uint32_t result)
{
    // A release wins over any other result, even over a transfer that had just succeeded.
    if (t->released.load()) {
        result = ZEL_HTTP_E_INTERRUPTED;
    }
    if (t->easy != nullptr) {
        // The order matters: detach first, then free the lists libcurl was reading, then reset or
        // free the handle.
        curl_multi_remove_handle(multi_, t->easy); // harmless when not added
        FreeLists(t.get());
        GiveBackEasy(t->easy);
        t->easy = nullptr;
    }
    active_.erase(std::remove(active_.begin(), active_.end(), t), active_.end());
    if (t->job.kind == Kind::kDownload) {
        // The file is closed before the callback runs, and a failed write or close turns OK into
        // ZEL_HTTP_E_FILE.
        result = FinishDownloadFile(t.get(), result);
    }
    if (result != ZEL_HTTP_OK) {
        LogFailure(t.get(), result);
    }
    Deliver(t, result);
}

void Engine::Deliver(const TransferPtr &t, uint32_t result)
{
    std::vector<tagHTTP_HEADER> headers = HeaderArray(t->answer);
    // rsp and the header array live in this call, so a callback must copy what it wants to keep.
    HTTP_RESPONSE_S rsp{};
    rsp.status = t->answer.status;
    rsp.user_word = t->job.user_word;
    if (t->job.kind != Kind::kDownload && t->answer.body.size() != 0) {
        rsp.body = const_cast<char *>(t->answer.body.data());
        rsp.body_len = static_cast<uint32_t>(t->answer.body.size());
    }
    rsp.headers = headers.empty() ? nullptr : headers.data();
    rsp.header_count = static_cast<uint32_t>(headers.size());
    CopyText(t->answer.local_ip, rsp.local_ip, sizeof(rsp.local_ip));
    CopyText(t->answer.primary_ip, rsp.primary_ip, sizeof(rsp.primary_ip));
    CopyText(t->job.request_id, rsp.request_id, sizeof(rsp.request_id));
    if (BeginCallback(t.get())) {
        // Runs without mu_, so the callback may release its own handle. With no status, as after a
        // failed connect, it gets a null response.
        t->job.callback(t->id, result, rsp.status != 0 ? &rsp : nullptr, t->job.user_word);
        EndCallback(t.get());
    }
    // The handle ends with its callback (a release inside it already did).
    Forget(t);
}

void Engine::Forget(const TransferPtr &t)
{
    std::lock_guard<std::mutex> lock(mu_);
    // Matches the transfer itself; if Release or Shutdown already took the row, nothing changes.
    table_.erase(std::remove_if(table_.begin(), table_.end(), [&](const auto &r) { return r.second == t; }),
                 table_.end());
}

} // namespace zelhttp
