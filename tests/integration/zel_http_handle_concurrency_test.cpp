// Handles across threads: a release from another thread ends a stalled
// blocking send; asynchronous sends complete on the transfer thread, copy
// their inputs, and never call back once released.
#include "sim_server.h"
#include "zel_http.h"

#include <gtest/gtest.h>

#include <pthread.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <future>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace
{

using Clock = std::chrono::steady_clock;

// Text longer than the field is cut to size - 1 characters and still terminated; size must be that
// of the whole array.
void Put(char *field, size_t size, const std::string &text)
{
    std::snprintf(field, size, "%s", text.c_str());
}

// The library is started once for the suite, while each test gets its own server with a stalling
// path and a quick one. Tests build requests with Record and send them either blocking or
// asynchronously; asynchronous outcomes come back through OnCompletion into a Completion
// registered with Watch.
class ZelHttpHandleTest : public ::testing::Test
{
  protected:
    // Since all tests share this one start, a test that stops the library has to start it again
    // before it ends.
    static void SetUpTestSuite() { ASSERT_EQ(zel_http_init(), 0u); }
    static void TearDownTestSuite() { zel_http_uninit(); }

    void SetUp() override
    {
        zelsim::Reply stall;
        stall.stall = true;
        srv_.SetCase("", "/stall", stall);
        srv_.SetCase("GET", "/v1/info", {200, "{\"v\":1}"});
        ASSERT_TRUE(srv_.Start()) << srv_.error();
        Put(tls_.ca_cert_path, sizeof(tls_.ca_cert_path), srv_.ca_file());
        tls_.verify_mode = 1;
        tls_.verify_server_mode = 1;
    }

    // The returned record points at the fixture's tls_ and holds no copy of it. Blocking senders
    // on several threads share that block, so it must stay unchanged while they run.
    tagHTTP_REQUEST Record(const std::string &path)
    {
        tagHTTP_REQUEST r{};
        Put(r.url, sizeof(r.url), srv_.Url(path));
        r.method = ZEL_HTTP_METHOD_GET;
        r.tls = &tls_;
        r.request_timeout = 20;
        return r;
    }

    zelsim::Server srv_;
    HTTP_TLS_PARAM_S tls_{};
};

TEST_F(ZelHttpHandleTest, ReleaseFromAnotherThreadEndsAStalledSend)
{
    // The handle is created without a record here; the request is first given at the send.
    // Creating it separately gives this thread something to release while the other one is
    // blocked.
    ZEL_HTTP_HANDLE h = 0;
    ASSERT_EQ(zel_http_create_handle(nullptr, 0, &h), 0u);
    ASSERT_NE(h, 0u);
    tagHTTP_REQUEST r = Record("/stall");
    // The lambda uses h and r by reference. A future from std::async waits in its destructor, so
    // both outlive the sending thread even when an assertion leaves the test early.
    std::future<uint32_t> sent =
        std::async(std::launch::async, [&] { return zel_http_syn_send_with_handle(h, &r); });
    // Without this wait the release could come before the send, which also ends in
    // ZEL_HTTP_E_INTERRUPTED but is the case of the next test.
    ASSERT_TRUE(srv_.WaitForStalled(1, 10000)) << "the request reached the server";

    auto t0 = Clock::now();
    EXPECT_EQ(zel_http_release_handle(h), 0u);
    // Checked before get(), which would block without limit if the release had not ended the send.
    ASSERT_EQ(sent.wait_for(std::chrono::seconds(5)), std::future_status::ready);
    auto took = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - t0);
    EXPECT_EQ(sent.get(), ZEL_HTTP_E_INTERRUPTED);
    EXPECT_LT(took.count(), 2000) << "loose bound; the abort is immediate";
    EXPECT_EQ(r.status, 0u);
    EXPECT_EQ(zel_http_release_handle(h), uint32_t{ZEL_HTTP_E_PARAM}) << "the handle is gone";
    srv_.ReleaseStalls();
}

TEST_F(ZelHttpHandleTest, ReleaseBeforeTheSendInterruptsWithoutSending)
{
    ZEL_HTTP_HANDLE h = 0;
    tagHTTP_REQUEST r = Record("/v1/info");
    ASSERT_EQ(zel_http_create_handle(&r, 0, &h), 0u);
    ASSERT_EQ(zel_http_release_handle(h), 0u);
    // The release before the send succeeds but leaves the handle known: the send that follows uses
    // it up and reports the interruption, where an unknown handle would give ZEL_HTTP_E_PARAM. The
    // empty request log shows that nothing went out.
    EXPECT_EQ(zel_http_syn_send_with_handle(h, &r), ZEL_HTTP_E_INTERRUPTED);
    EXPECT_TRUE(srv_.Requests().empty());

    // A handle ends with its send: a second send on it is refused.
    ASSERT_EQ(zel_http_create_handle(&r, 0, &h), 0u);
    ASSERT_EQ(zel_http_syn_send_with_handle(h, &r), 0u);
    EXPECT_EQ(r.status, 200u);
    zel_http_free(r.resp_body);
    zel_http_free(r.resp_headers);
    EXPECT_EQ(zel_http_syn_send_with_handle(h, &r), uint32_t{ZEL_HTTP_E_PARAM});
    EXPECT_EQ(zel_http_release_handle(h), uint32_t{ZEL_HTTP_E_PARAM});
}

TEST_F(ZelHttpHandleTest, StoppingTheLibraryInterruptsASendAndItStartsAgain)
{
    tagHTTP_REQUEST r = Record("/stall");
    // This kind of send gives the caller no handle to release, so stopping the library is what
    // ends it here.
    std::future<uint32_t> sent = std::async(std::launch::async, [&] { return zel_http_syn_send_ex(&r, 0); });
    ASSERT_TRUE(srv_.WaitForStalled(1, 10000));
    zel_http_uninit();
    ASSERT_EQ(sent.wait_for(std::chrono::seconds(5)), std::future_status::ready);
    EXPECT_EQ(sent.get(), ZEL_HTTP_E_INTERRUPTED);
    srv_.ReleaseStalls();

    tagHTTP_REQUEST before = Record("/v1/info");
    EXPECT_EQ(zel_http_syn_send_ex(&before, 0), uint32_t{ZEL_HTTP_E_NOMEM}) << "not started";
    // Restores the started state that the other tests and TearDownTestSuite rely on.
    ASSERT_EQ(zel_http_init(), 0u);
    tagHTTP_REQUEST after = Record("/v1/info");
    ASSERT_EQ(zel_http_syn_send_ex(&after, 0), 0u);
    EXPECT_EQ(after.status, 200u);
    zel_http_free(after.resp_body);
    zel_http_free(after.resp_headers);
}

// Collects what one asynchronous transfer reported. OnCompletion writes all fields under mu. The
// registry keeps a plain pointer to it, so it must stay alive until its transfer has called back
// or has been released.
struct Completion {
    std::mutex mu;
    std::condition_variable cv;
    int calls = 0;
    // This start value, also used for trace_ret and release_ret, differs from the success code 0,
    // so a field that was not written cannot pass as a success.
    uint32_t result = 0xFFFFFFFF;
    uint32_t status = 0;
    bool had_response = false;
    uint32_t user_word = 0;
    std::string body;
    std::string thread_name;
    HTTP_TRACE_INFO_S trace{};
    uint32_t trace_ret = 0xFFFFFFFF;
    uint32_t release_ret = 0xFFFFFFFF;

    // Returns false after ten seconds. The count is tested before sleeping, so a callback that ran
    // before this call is not missed.
    bool WaitCalls(int n)
    {
        std::unique_lock<std::mutex> lock(mu);
        return cv.wait_for(lock, std::chrono::seconds(10), [&] { return calls >= n; });
    }
};

// Completions keyed by user word, so the callback needs no globals' order.
std::mutex g_mu;
// Guarded by g_mu and indexed by user word. Entries are not removed, so a word handed out in one
// test is not reused by a later one.
std::vector<Completion *> g_completions;

// Finds the Completion for the user word, queries and releases the handle from inside the
// callback, then publishes everything at once. g_mu is dropped before c->mu is taken, so the two
// locks are not held together.
uint32_t OnCompletion(ZEL_HTTP_HANDLE handle, uint32_t result, const HTTP_RESPONSE_S *rsp, uint32_t user_word)
{
    Completion *c = nullptr;
    {
        std::lock_guard<std::mutex> lock(g_mu);
        // Word 0 and any word beyond the list give null, and the callback then returns 1 without
        // touching a Completion.
        c = user_word < g_completions.size() ? g_completions[user_word] : nullptr;
    }
    if (c == nullptr) {
        return 1;
    }
    char name[32] = {0};
    pthread_getname_np(pthread_self(), name, sizeof(name));
    HTTP_TRACE_INFO_S trace;
    // The trace has to be read before the release on the next line, because a handle that has
    // ended answers with ZEL_HTTP_E_PARAM.
    uint32_t trace_ret = HTTPAPI_GetTraceInfo(handle, &trace);
    uint32_t release_ret = HTTPAPI_ReleaseHandle(handle);
    std::lock_guard<std::mutex> lock(c->mu);
    ++c->calls;
    c->result = result;
    c->status = rsp != nullptr ? rsp->status : 0;
    c->had_response = rsp != nullptr;
    c->user_word = user_word;
    // Copied by length into a string of its own, so tests can read the body after the callback has
    // returned. A missing response and a missing body both become an empty string.
    c->body = rsp != nullptr && rsp->body != nullptr ? std::string(rsp->body, rsp->body_len) : std::string();
    c->thread_name = name;
    c->trace = trace;
    c->trace_ret = trace_ret;
    c->release_ret = release_ret;
    c->cv.notify_all();
    return 0;
}

// Registers a Completion and returns its index as the user word: the first call stores the null
// entry and returns 1, the next returns 2. Call it before sending, or the callback may not find
// its entry.
uint32_t Watch(Completion *c)
{
    std::lock_guard<std::mutex> lock(g_mu);
    if (g_completions.empty()) {
        g_completions.push_back(nullptr); // user word 0 is never a watch
    }
    g_completions.push_back(c);
    return static_cast<uint32_t>(g_completions.size() - 1);
}

TEST_F(ZelHttpHandleTest, AsyncSendCompletesOnTheTransferThreadFromItsOwnCopy)
{
    Completion c;
    tagHTTP_REQUEST r = Record("/v1/info");
    r.callback = OnCompletion;
    r.user_word = Watch(&c);
    ZEL_HTTP_HANDLE h = 0;
    ASSERT_EQ(zel_http_asyn_send(&r, &h), 0u);
    ASSERT_NE(h, 0u);
    std::string url = r.url;
    // Record leaves request_id empty, so the 32 characters expected below were written into the
    // caller's record by the send. They are saved now to be compared with the trace later.
    std::string id = r.request_id;
    // The caller may wipe its blocks at once: the transfer has its own copy.
    std::memset(&tls_, 0, sizeof(tls_));
    Put(tls_.ca_cert_path, sizeof(tls_.ca_cert_path), "/nonexistent/ca.pem");
    // A transfer that still read the caller's record would have no address left to connect to.
    std::memset(r.url, 0, sizeof(r.url));

    ASSERT_TRUE(c.WaitCalls(1));
    EXPECT_EQ(c.result, 0u);
    EXPECT_EQ(c.status, 200u);
    EXPECT_EQ(c.body, "{\"v\":1}");
    // The name was read inside the callback, so it identifies the thread that ran it.
    EXPECT_EQ(c.thread_name, "zel_http");
    EXPECT_EQ(c.trace_ret, 0u);
    EXPECT_EQ(std::string(c.trace.url), url);
    EXPECT_EQ(std::string(c.trace.request_id), id);
    EXPECT_EQ(id.size(), 32u);
    EXPECT_EQ(c.release_ret, 0u);
    HTTP_TRACE_INFO_S after;
    EXPECT_EQ(HTTPAPI_GetTraceInfo(h, &after), uint32_t{ZEL_HTTP_E_PARAM}) << "the handle ended";
}

TEST_F(ZelHttpHandleTest, AnAsyncTransferWithoutAnAnswerCallsBackWithoutAResponse)
{
    // A server is started just to obtain a port and is destroyed at the end of the block, leaving
    // an address where the connection is expected to fail.
    int dead_port = 0;
    {
        zelsim::Server gone;
        ASSERT_TRUE(gone.Start());
        dead_port = gone.port();
    }
    Completion c;
    tagHTTP_REQUEST r = Record("/v1/info");
    Put(r.url, sizeof(r.url), "https://127.0.0.1:" + std::to_string(dead_port) + "/v1/info");
    r.callback = OnCompletion;
    r.user_word = Watch(&c);
    // The handle output may be null. OnCompletion receives the handle as an argument and can still
    // trace and release it.
    ASSERT_EQ(zel_http_asyn_send(&r, nullptr), 0u);
    ASSERT_TRUE(c.WaitCalls(1));
    EXPECT_EQ(c.result, uint32_t{ZEL_HTTP_E_CONNECT});
    EXPECT_FALSE(c.had_response);
    EXPECT_EQ(c.user_word, r.user_word) << "the user word arrives without a response too";
    EXPECT_EQ(c.trace_ret, 0u);
}

TEST_F(ZelHttpHandleTest, AReleasedAsyncTransferNeverCallsBack)
{
    Completion stalled, later;
    tagHTTP_REQUEST r = Record("/stall");
    r.callback = OnCompletion;
    r.user_word = Watch(&stalled);
    ZEL_HTTP_HANDLE h = 0;
    ASSERT_EQ(zel_http_asyn_send(&r, &h), 0u);
    ASSERT_TRUE(srv_.WaitForStalled(1, 10000));
    // The release happens while the server holds the request, so the transfer is under way and has
    // not yet had a chance to complete.
    EXPECT_EQ(zel_http_release_handle(h), 0u);
    srv_.ReleaseStalls();

    // Callbacks run one at a time in completion order on one thread: once a
    // later transfer has called back, the released one is settled.
    tagHTTP_REQUEST next = Record("/v1/info");
    next.callback = OnCompletion;
    next.user_word = Watch(&later);
    ASSERT_EQ(zel_http_asyn_send(&next, nullptr), 0u);
    ASSERT_TRUE(later.WaitCalls(1));
    std::lock_guard<std::mutex> lock(stalled.mu);
    EXPECT_EQ(stalled.calls, 0);
}

// Holds the transfer thread inside a callback until the test lets it go.
struct Gate {
    std::mutex mu;
    std::condition_variable cv;
    bool entered = false;
    bool open = false;
};
// The callback takes only a number from its caller, so the gate is reached through this pointer.
// It must be set before the send and stay valid until the callback has returned.
Gate *g_gate = nullptr;

uint32_t OnCompletionHeld(ZEL_HTTP_HANDLE, uint32_t, const HTTP_RESPONSE_S *, uint32_t)
{
    std::unique_lock<std::mutex> lock(g_gate->mu);
    g_gate->entered = true;
    g_gate->cv.notify_all();
    // Waiting gives up the lock, which lets the test set open. The ten-second limit frees the
    // transfer thread even if the test ends without opening the gate.
    g_gate->cv.wait_for(lock, std::chrono::seconds(10), [] { return g_gate->open; });
    return 0;
}

TEST_F(ZelHttpHandleTest, ABlockingSendRunsOnItsCallerWhileTheTransferThreadIsBusy)
{
    Gate gate;
    g_gate = &gate;
    tagHTTP_REQUEST held = Record("/v1/info");
    held.callback = OnCompletionHeld;
    ASSERT_EQ(zel_http_asyn_send(&held, nullptr), 0u);
    {
        // Past this point the transfer thread is known to be inside the callback, so the sends
        // below really run while it is occupied.
        std::unique_lock<std::mutex> lock(gate.mu);
        ASSERT_TRUE(gate.cv.wait_for(lock, std::chrono::seconds(10), [&] { return gate.entered; }));
    }

    // Setting the flag under the lock keeps the wake-up from being lost between the callback's
    // check and its wait. Calling it twice is harmless, which the failure path below makes use of.
    auto open = [&] {
        {
            std::lock_guard<std::mutex> lock(gate.mu);
            gate.open = true;
        }
        gate.cv.notify_all();
    };
    // The transfer thread is stuck in the callback; a blocking send does not
    // need it. A release from another thread still ends a stalled one.
    tagHTTP_REQUEST r = Record("/v1/info");
    std::future<uint32_t> quick = std::async(std::launch::async, [&] { return zel_http_syn_send_ex(&r, 0); });
    bool ready = quick.wait_for(std::chrono::seconds(5)) == std::future_status::ready;
    EXPECT_TRUE(ready) << "the blocking send waited for the transfer thread";
    // If the send did depend on the transfer thread, get() would block while the gate is shut.
    // Opening it first lets the test fail and move on.
    if (!ready) {
        open();
    }
    EXPECT_EQ(quick.get(), 0u);
    EXPECT_EQ(r.status, 200u);
    zel_http_free(r.resp_body);
    zel_http_free(r.resp_headers);

    ZEL_HTTP_HANDLE h = 0;
    ASSERT_EQ(zel_http_create_handle(nullptr, 0, &h), 0u);
    tagHTTP_REQUEST stalled = Record("/stall");
    std::future<uint32_t> sent =
        std::async(std::launch::async, [&] { return zel_http_syn_send_with_handle(h, &stalled); });
    EXPECT_TRUE(srv_.WaitForStalled(1, 10000));
    EXPECT_EQ(zel_http_release_handle(h), 0u);
    ready = sent.wait_for(std::chrono::seconds(5)) == std::future_status::ready;
    // Recorded with EXPECT so that the test continues: the stall and the gate must both be let go
    // before get() is called.
    EXPECT_TRUE(ready) << "the release waited for the transfer thread";
    srv_.ReleaseStalls();
    open();
    EXPECT_EQ(sent.get(), ZEL_HTTP_E_INTERRUPTED);

    // The callback has returned once a later asynchronous send calls back.
    Completion later;
    tagHTTP_REQUEST next = Record("/v1/info");
    next.callback = OnCompletion;
    next.user_word = Watch(&later);
    ASSERT_EQ(zel_http_asyn_send(&next, nullptr), 0u);
    EXPECT_TRUE(later.WaitCalls(1));
    // Cleared only after the later callback, because gate lives on this stack and the held
    // callback uses it until it returns.
    g_gate = nullptr;
}

TEST_F(ZelHttpHandleTest, ConcurrentBlockingSendersKeepTheirConnectionsOpen)
{
    // More senders than libcurl keeps per easy handle by default (4): no
    // sender's ended transfer may close another's idle connection, so no
    // more connections are opened than were ever in use at once.
    constexpr int kThreads = 6;
    constexpr int kSends = 10;
    std::atomic<int> ok{0};
    std::vector<std::thread> senders;
    for (int t = 0; t < kThreads; ++t) {
        senders.emplace_back([&] {
            for (int i = 0; i < kSends; ++i) {
                tagHTTP_REQUEST r = Record("/v1/info");
                if (zel_http_syn_send_ex(&r, 0) == 0 && r.status == 200) {
                    ++ok;
                }
                zel_http_free(r.resp_body);
                zel_http_free(r.resp_headers);
            }
        });
    }
    for (auto &s : senders) {
        s.join();
    }
    EXPECT_EQ(ok.load(), kThreads * kSends);
    // Sixty sends over at most six connections: each sender has one request open at a time, so any
    // further connection would mean an idle one was closed instead of reused.
    EXPECT_LE(srv_.ConnectionCount(), static_cast<size_t>(kThreads));
}

TEST_F(ZelHttpHandleTest, ParallelSendsEachCompleteOnce)
{
    constexpr int kAsync = 16;
    constexpr int kThreads = 4;
    // Sized once and not grown, because the registry holds the address of each element and a
    // Completion, with its mutex, cannot be moved.
    std::vector<Completion> done(kAsync);
    for (int i = 0; i < kAsync; ++i) {
        // The record goes out of scope at the end of each pass while its transfer may still be
        // running, which relies on the send having copied its inputs.
        tagHTTP_REQUEST r = Record("/v1/info");
        r.callback = OnCompletion;
        r.user_word = Watch(&done[i]);
        ASSERT_EQ(zel_http_asyn_send(&r, nullptr), 0u);
    }
    std::atomic<int> ok{0};
    std::vector<std::thread> senders;
    for (int t = 0; t < kThreads; ++t) {
        senders.emplace_back([&] {
            for (int i = 0; i < 4; ++i) {
                tagHTTP_REQUEST r = Record("/v1/info");
                uint32_t ret = zel_http_syn_send_ex(&r, 0);
                if (ret == 0 && r.status == 200) {
                    ++ok;
                } else {
                    // Keeps failure reports from several senders apart by letting one thread
                    // report at a time.
                    std::lock_guard<std::mutex> lock(g_mu);
                    ADD_FAILURE() << "result " << ret << ", status " << r.status;
                }
                zel_http_free(r.resp_body);
                zel_http_free(r.resp_headers);
            }
        });
    }
    for (auto &s : senders) {
        s.join();
    }
    EXPECT_EQ(ok.load(), kThreads * 4);
    for (auto &c : done) {
        // Waits for at least one call and then requires exactly one. The 16 asynchronous transfers
        // ran alongside 4 * 4 = 16 blocking ones, so a lost or doubled completion would show here.
        ASSERT_TRUE(c.WaitCalls(1));
        std::lock_guard<std::mutex> lock(c.mu);
        EXPECT_EQ(c.calls, 1);
        EXPECT_EQ(c.status, 200u);
    }
}

} // namespace
