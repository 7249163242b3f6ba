// net_tools_int.h - shared by the network-tools library's own files only.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "net_tools.h"

namespace net_tools
{

// One accepted detection request: a deep copy owned by the detection thread.
// The TLS block may hold a key password; the destructor wipes it.
struct DetectJob {
    NET_SERVER_STATE_DETECT_S request{}; // targets pointer unused: see targets
    std::vector<NET_DETECT_TARGET_S> targets;
    // Set for work of the library's own (the port probes): run in place of
    // the probes above; `stopping` is true when uninit asked the thread to
    // end, and `abort_fd` becomes readable at process exit. It calls back
    // everything it holds, except after process exit (Abandoned()).
    std::function<void(bool stopping, int abort_fd)> run;

    DetectJob() = default;
    DetectJob(const DetectJob &) = delete;
    DetectJob &operator=(const DetectJob &) = delete;
    ~DetectJob();
};

// Queues `job` for the detection thread; false when the library is not
// started (the job is dropped).
bool EnqueueJob(std::unique_ptr<DetectJob> job);

// True while the library takes requests (the queue lock only: safe under
// the caller's own locks, unlike zel_net_tools_is_running).
bool Accepting();

// True once uninit asked the detection thread to end.
bool StopRequested();

// True once the process exits: nothing calls back any more.
bool Abandoned();

// Runs every probe of `job` at the same time and returns one result per
// target, in target order (host pointers refer into job.targets). Blocks the
// calling thread for at most the job's time limit plus name resolution, or
// until `abort_fd` (-1: none) becomes readable: the probes still running are
// then not ok.
std::vector<NET_DETECT_RESULT_S> RunDetectJob(const DetectJob &job, int abort_fd);

// Results with every target not ok (a job dropped at stop).
std::vector<NET_DETECT_RESULT_S> FailedResults(const DetectJob &job);

// The request line and headers of an HTTPS probe for `target`.
std::string BuildProbeRequest(const NET_DETECT_TARGET_S &target);

// The status code of an HTTP status line at the start of `head`
// ("HTTP/1.1 200 OK\r\n"), or 0 when `head` does not start with one.
uint32_t ParseStatusLine(const std::string &head);

// The host text without IPv6 brackets.
std::string StripBrackets(const char *host);

} // namespace net_tools
