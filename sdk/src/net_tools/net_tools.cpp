// net_tools.cpp - lifetime of the network-tools library and its detection
// thread.
//
// Threads and locks. g_lifetimeMutex guards the init count and the thread
// object; g_queueMutex guards the job queue and the stop flag. Lock order:
// lifetime before queue; neither is held while a probe runs or a callback is
// called, so a callback may start another detection.
#include "net_tools.h"

#include <openssl/crypto.h>

#include <condition_variable>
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

std::mutex g_lifetimeMutex;
uint32_t g_users = 0;
std::thread g_thread;

std::mutex g_queueMutex;
std::condition_variable g_queueCv;
std::deque<std::unique_ptr<DetectJob>> g_queue;
bool g_stop = false;
bool g_running = false; // accepts requests; under g_queueMutex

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
// jobs that never started still call back, with nothing ok.
void DetectThread()
{
    KESO_PthreadSetName("net_tools");
    for (;;) {
        std::unique_ptr<DetectJob> job;
        bool stopping = false;
        {
            std::unique_lock<std::mutex> lock(g_queueMutex);
            g_queueCv.wait(lock, [] { return g_stop || !g_queue.empty(); });
            if (g_queue.empty()) {
                return; // stop requested and nothing left
            }
            job = std::move(g_queue.front());
            g_queue.pop_front();
            stopping = g_stop;
        }
        if (job->run) {
            job->run(stopping);
        } else if (stopping) {
            Complete(*job, net_tools::FailedResults(*job));
        } else {
            Complete(*job, net_tools::RunDetectJob(*job));
        }
    }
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
    std::lock_guard<std::mutex> lifetime(g_lifetimeMutex);
    if (g_users == 0) {
        {
            std::lock_guard<std::mutex> lock(g_queueMutex);
            g_stop = false;
            g_running = true;
        }
        try {
            g_thread = std::thread(DetectThread);
        } catch (...) {
            std::lock_guard<std::mutex> lock(g_queueMutex);
            g_running = false;
            return NET_TOOLS_E_NOMEM;
        }
    }
    ++g_users;
    return NET_TOOLS_OK;
}

void zel_net_tools_uninit(void)
{
    std::lock_guard<std::mutex> lifetime(g_lifetimeMutex);
    if (g_users == 0) {
        return;
    }
    if (--g_users > 0) {
        return;
    }
    {
        std::lock_guard<std::mutex> lock(g_queueMutex);
        g_stop = true;
        g_running = false;
    }
    g_queueCv.notify_all();
    if (g_thread.joinable()) {
        g_thread.join();
    }
}

uint32_t zel_net_tools_is_running(void)
{
    std::lock_guard<std::mutex> lock(g_lifetimeMutex);
    return g_users > 0 ? 1 : 0;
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
    {
        std::lock_guard<std::mutex> lock(g_queueMutex);
        if (!g_running) {
            return false;
        }
        g_queue.push_back(std::move(job));
    }
    g_queueCv.notify_one();
    return true;
}

bool StopRequested()
{
    std::lock_guard<std::mutex> lock(g_queueMutex);
    return g_stop;
}

} // namespace net_tools
