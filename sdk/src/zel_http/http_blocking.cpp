// http_blocking.cpp - blocking sends, driven on the caller's own thread.
//
// A send borrows a runner (a multi handle and one easy handle, attached to
// the share handle) from Engine's pool, drives it with curl_multi_perform /
// curl_multi_poll until the transfer ends, and gives it back. No thread
// hand-off, and the easy handle is reset rather than made anew. While it is
// driven the transfer is listed in Engine::callers_ and its runner's multi is
// its waker: a release (or zel_http_uninit) sets the flag and wakes the
// poll, and the loop ends the transfer at once.
#include "http_int.h"

#include <algorithm>

namespace zelhttp
{
namespace
{

constexpr int kPollMs = 1000; // a release wakes the poll early

// The result of the transfer on `multi`, once it has ended.
bool Ended(CURLM *multi, CURLcode *code)
{
    int queued = 0;
    while (CURLMsg *msg = curl_multi_info_read(multi, &queued)) {
        if (msg->msg == CURLMSG_DONE) {
            *code = msg->data.result;
            return true;
        }
    }
    return false;
}

} // namespace

void Engine::WakeCaller(Transfer *t)
{
    std::lock_guard<std::mutex> lock(t->mu);
    if (t->waker != nullptr) {
        curl_multi_wakeup(t->waker);
    }
}

// Lists `t` as driven and lends it a runner; false when the library is not
// running (or stopping), so no send starts that zel_http_uninit would miss.
bool Engine::BeginCallerSend(const TransferPtr &t, Runner *runner)
{
    {
        std::lock_guard<std::mutex> lock(mu_);
        if (!running_.load() || stop_.load()) {
            return false;
        }
        callers_.push_back(t);
        if (!runners_.empty()) {
            *runner = runners_.back();
            runners_.pop_back();
            return true;
        }
    }
    runner->multi = NewMulti();
    runner->easy = curl_easy_init();
    return true; // a null handle fails the send, which then ends normally
}

void Engine::EndCallerSend(const TransferPtr &t, Runner runner)
{
    if (runner.easy != nullptr) {
        curl_easy_reset(runner.easy); // drops every pointer into `t`
    }
    bool usable = runner.multi != nullptr && runner.easy != nullptr;
    std::unique_lock<std::mutex> lock(mu_);
    if (usable && runners_.size() < pool_size_.load() && !stop_.load()) {
        runners_.push_back(runner);
    } else {
        // Freed while the send is still listed: zel_http_uninit waits for
        // the list to empty before it frees the share handle, which refuses
        // to go while an easy handle is attached to it.
        lock.unlock();
        curl_easy_cleanup(runner.easy);
        curl_multi_cleanup(runner.multi);
        lock.lock();
    }
    callers_.erase(std::remove(callers_.begin(), callers_.end(), t), callers_.end());
    lock.unlock();
    callers_cv_.notify_all();
}

// Drives the transfer on `runner` until it ends or `t` is released.
uint32_t Engine::Drive(const TransferPtr &t, const Runner &runner)
{
    if (curl_multi_add_handle(runner.multi, t->easy) != CURLM_OK) {
        return ZEL_HTTP_E_NOMEM;
    }
    CURLcode code = CURLE_OK;
    for (;;) {
        int running = 0;
        if (curl_multi_perform(runner.multi, &running) != CURLM_OK) {
            code = CURLE_OUT_OF_MEMORY;
            break;
        }
        if (Ended(runner.multi, &code)) {
            break;
        }
        if (t->released.load()) {
            code = CURLE_ABORTED_BY_CALLBACK;
            break;
        }
        curl_multi_poll(runner.multi, nullptr, 0, kPollMs, nullptr);
    }
    // Removing an unfinished transfer closes its connection.
    curl_multi_remove_handle(runner.multi, t->easy);
    if (ShouldResendFresh(t.get(), code)) {
        PrepareResend(t.get());
        return Drive(t, runner);
    }
    CollectInfo(t.get());
    return TransferResult(t.get(), code);
}

uint32_t Engine::RunBlocking(const TransferPtr &t)
{
    Runner runner;
    if (!BeginCallerSend(t, &runner)) {
        return ZEL_HTTP_E_NOMEM;
    }
    uint32_t ret = ZEL_HTTP_E_NOMEM;
    if (runner.multi != nullptr && runner.easy != nullptr) {
        t->easy = runner.easy;
        ret = ConfigureEasy(t.get());
    }
    if (ret == ZEL_HTTP_OK) {
        {
            std::lock_guard<std::mutex> lock(t->mu);
            t->waker = runner.multi;
        }
        // A release before the waker was set is seen here.
        ret = t->released.load() ? uint32_t{ZEL_HTTP_E_INTERRUPTED} : Drive(t, runner);
        std::lock_guard<std::mutex> lock(t->mu);
        t->waker = nullptr;
    }
    if (t->released.load()) {
        ret = ZEL_HTTP_E_INTERRUPTED;
    }
    FreeLists(t.get());
    t->easy = nullptr;
    if (ret != ZEL_HTTP_OK) {
        LogFailure(t.get(), ret); // before the send ends: uninit waits for it
    }
    EndCallerSend(t, runner);
    return ret;
}

// zel_http_uninit: every blocking send in flight ends with
// ZEL_HTTP_E_INTERRUPTED, and no runner outlives the share handle.
void Engine::InterruptCallers()
{
    std::unique_lock<std::mutex> lock(mu_);
    for (const TransferPtr &t : callers_) {
        t->released = true;
        WakeCaller(t.get());
    }
    callers_cv_.wait(lock, [&] { return callers_.empty(); });
}

void Engine::FreeRunners()
{
    std::vector<Runner> idle;
    {
        std::lock_guard<std::mutex> lock(mu_);
        idle.swap(runners_);
    }
    for (Runner &r : idle) {
        curl_easy_cleanup(r.easy);
        curl_multi_cleanup(r.multi);
    }
}

} // namespace zelhttp
