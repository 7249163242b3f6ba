// net_tools.cpp - lifetime of the network-tools library and its detection
// thread.
//
// Threads and locks. The state's lifetime mutex guards the init count and
// the thread object; its queue mutex guards the job queue and the flags.
// Lock order: lifetime before queue; neither is held while a probe runs or a
// callback is called, so a callback may start another detection.
//
// Process exit without zel_net_tools_uninit: the state is never destroyed
// (destroying the condition variable under its waiting thread hangs exit),
// and an exit hook ends the thread before OpenSSL's own exit hook tears
// OpenSSL down under a running probe: it aborts the probe in progress, drops
// the queued requests without calling back, and joins the thread (from a
// completion callback that calls exit, it leaves the thread alone).
#include "net_tools.h"

#include <openssl/crypto.h>
#include <openssl/ssl.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>

#include "keso.h"
#include "net_tools_int.h"

namespace net_tools
{

DetectJob::~DetectJob()
{
    OPENSSL_cleanse(&request.tls, sizeof(request.tls));
}

} // namespace net_tools

namespace
{

using net_tools::DetectJob;

struct NetToolsState {
    std::mutex lifetimeMutex;
    uint32_t users = 0;
    std::thread thread;
    bool exitHooked = false;

    std::mutex queueMutex;
    std::condition_variable queueCv;
    std::deque<std::unique_ptr<DetectJob>> queue;
    bool stop = false;
    bool running = false;   // accepts requests
    bool abandon = false;   // process exit: no more probes, no callbacks
    int abortFd = -1;       // readable once the process exits
    std::thread::id worker; // the detection thread while it runs
};

NetToolsState &State()
{
    static NetToolsState *state = [] {
        auto *made = new NetToolsState; // never freed, see above
        made->abortFd = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
        return made;
    }();
    return *state;
}

void Complete(const DetectJob &job, const std::vector<NET_DETECT_RESULT_S> &results)
{
    NET_DETECT_COMPLETION_S completion{};
    std::memcpy(completion.sn, job.request.sn, sizeof(completion.sn));
    completion.result_count = static_cast<uint32_t>(results.size());
    completion.results = results.data();
    completion.user = job.request.user;
    job.request.callback(&completion);
}

// The detection thread: one job at a time, in acceptance order. At stop the
// jobs that never started still call back, with nothing ok; at process exit
// nothing calls back any more.
void DetectThread()
{
    KESO_PthreadSetName("net_tools");
    NetToolsState &s = State();
    for (;;) {
        std::unique_ptr<DetectJob> job;
        bool stopping = false;
        {
            std::unique_lock<std::mutex> lock(s.queueMutex);
            s.queueCv.wait(lock, [&s] { return s.stop || !s.queue.empty(); });
            if (s.queue.empty() || s.abandon) {
                return; // stop requested and nothing left, or process exit
            }
            job = std::move(s.queue.front());
            s.queue.pop_front();
            stopping = s.stop;
        }
        if (job->run) {
            job->run(stopping, s.abortFd);
            continue;
        }
        std::vector<NET_DETECT_RESULT_S> results =
            stopping ? net_tools::FailedResults(*job) : net_tools::RunDetectJob(*job, s.abortFd);
        {
            std::lock_guard<std::mutex> lock(s.queueMutex);
            if (s.abandon) {
                return;
            }
        }
        Complete(*job, results);
    }
}

// Makes the abort descriptor readable for good: every probe loop stops.
void AbortProbes(const NetToolsState &s)
{
    const uint64_t one = 1;
    if (s.abortFd >= 0) {
        const ssize_t written = ::write(s.abortFd, &one, sizeof(one));
        (void)written; // an eventfd takes a write unless its counter is full
    }
}

void StopAtExit()
{
    NetToolsState &s = State();
    {
        std::lock_guard<std::mutex> lock(s.queueMutex);
        s.abandon = true;
        s.stop = true;
        s.running = false;
        if (s.worker == std::this_thread::get_id()) {
            return; // exit called from a completion callback: nothing to wait for
        }
    }
    s.queueCv.notify_all();
    AbortProbes(s);
    std::deque<std::unique_ptr<DetectJob>> dropped; // wiped as they go
    {
        std::lock_guard<std::mutex> lock(s.queueMutex);
        dropped.swap(s.queue);
    }
    std::lock_guard<std::mutex> lifetime(s.lifetimeMutex);
    if (s.thread.joinable()) {
        s.thread.join();
    }
    s.users = 0;
}

// Once, at the first start. OpenSSL is started first, so that its exit hook
// is registered before ours and runs after it.
void HookExit(NetToolsState &s)
{
    if (s.exitHooked) {
        return;
    }
    OPENSSL_init_ssl(0, nullptr);
    s.exitHooked = std::atexit(StopAtExit) == 0;
}

bool ValidTarget(const NET_DETECT_TARGET_S &target)
{
    if (memchr(target.host, '\0', sizeof(target.host)) == nullptr || target.host[0] == '\0') {
        return false;
    }
    if ((target.port & 0xFFFFu) == 0) {
        return false;
    }
    const void *end = memchr(target.path, '\0', sizeof(target.path));
    if (end == nullptr) {
        return false;
    }
    // Only visible ASCII: a blank, CR or LF would change the request line.
    for (const char *p = target.path; *p != '\0'; ++p) {
        if (*p <= ' ' || *p > '~') {
            return false;
        }
    }
    for (const char *p = target.host; *p != '\0'; ++p) {
        if (*p <= ' ' || *p > '~' || *p == '/') {
            return false;
        }
    }
    return true;
}

bool ValidRequest(const NET_SERVER_STATE_DETECT_S *request)
{
    if (request == nullptr || request->callback == nullptr || request->targets == nullptr) {
        return false;
    }
    if (request->target_count == 0 || request->target_count > NET_DETECT_MAX_TARGETS) {
        return false;
    }
    if (request->probe_type < NET_PROBE_TCP || request->probe_type > NET_PROBE_HTTPS) {
        return false;
    }
    if (request->timeout_ms == 0 || request->timeout_ms > 60000) {
        return false;
    }
    if (memchr(request->sn, '\0', sizeof(request->sn)) == nullptr) {
        return false;
    }
    for (uint32_t i = 0; i < request->target_count; ++i) {
        if (!ValidTarget(request->targets[i])) {
            return false;
        }
    }
    return true;
}

} // namespace

uint32_t zel_net_tools_init(void)
{
    NetToolsState &s = State();
    std::lock_guard<std::mutex> lifetime(s.lifetimeMutex);
    if (s.users == 0) {
        HookExit(s);
        {
            std::lock_guard<std::mutex> lock(s.queueMutex);
            if (s.abandon) {
                return NET_TOOLS_E_STOPPED; // the process is exiting
            }
            s.stop = false;
            s.running = true;
        }
        try {
            s.thread = std::thread(DetectThread);
            std::lock_guard<std::mutex> lock(s.queueMutex);
            s.worker = s.thread.get_id();
        } catch (...) {
            std::lock_guard<std::mutex> lock(s.queueMutex);
            s.running = false;
            return NET_TOOLS_E_NOMEM;
        }
    }
    ++s.users;
    return NET_TOOLS_OK;
}

void zel_net_tools_uninit(void)
{
    NetToolsState &s = State();
    std::lock_guard<std::mutex> lifetime(s.lifetimeMutex);
    if (s.users == 0) {
        return;
    }
    if (--s.users > 0) {
        return;
    }
    {
        std::lock_guard<std::mutex> lock(s.queueMutex);
        s.stop = true;
        s.running = false;
    }
    s.queueCv.notify_all();
    if (s.thread.joinable()) {
        s.thread.join();
    }
    std::lock_guard<std::mutex> lock(s.queueMutex);
    s.worker = std::thread::id();
}

uint32_t zel_net_tools_is_running(void)
{
    NetToolsState &s = State();
    std::lock_guard<std::mutex> lock(s.lifetimeMutex);
    return s.users > 0 ? 1 : 0;
}

uint32_t zel_server_state_detect(const NET_SERVER_STATE_DETECT_S *request)
{
    if (!ValidRequest(request)) {
        return NET_TOOLS_E_PARAM;
    }
    std::unique_ptr<DetectJob> job;
    try {
        job.reset(new DetectJob);
        job->request = *request;
        job->targets.assign(request->targets, request->targets + request->target_count);
    } catch (...) {
        return NET_TOOLS_E_NOMEM;
    }
    job->request.targets = nullptr;
    return net_tools::EnqueueJob(std::move(job)) ? NET_TOOLS_OK : NET_TOOLS_E_STOPPED;
}

namespace net_tools
{

bool EnqueueJob(std::unique_ptr<DetectJob> job)
{
    NetToolsState &s = State();
    {
        std::lock_guard<std::mutex> lock(s.queueMutex);
        if (!s.running) {
            return false;
        }
        s.queue.push_back(std::move(job));
    }
    s.queueCv.notify_one();
    return true;
}

bool Accepting()
{
    NetToolsState &s = State();
    std::lock_guard<std::mutex> lock(s.queueMutex);
    return s.running;
}

bool StopRequested()
{
    NetToolsState &s = State();
    std::lock_guard<std::mutex> lock(s.queueMutex);
    return s.stop;
}

bool Abandoned()
{
    NetToolsState &s = State();
    std::lock_guard<std::mutex> lock(s.queueMutex);
    return s.abandon;
}

} // namespace net_tools
