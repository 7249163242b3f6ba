// net_tools_port.cpp - single-port and any-port detection: TCP connects whose
// outcome is a firewall mode, run on the detection thread in one poll loop
// that also takes in the probes of calls made while it runs, so probes
// waiting together run side by side.
//
// Threads and locks. g_portMutex guards the waiting probes and the flag that
// a loop job is queued or running; it is taken before the library's queue
// lock (EnqueueJob) and never held while a socket is polled or a callback
// runs. Everything else belongs to the loop on the detection thread.
#include <arpa/inet.h>
#include <netdb.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <memory>
#include <mutex>
#include <vector>

#include "net_tools_int.h"

static_assert(sizeof(NET_PORT_RESULT_S) == 20, "a single-port outcome is 20 bytes");
static_assert(offsetof(NET_PORT_RESULT_S, mode) == 5, "the firewall mode is byte 5");
static_assert(sizeof(NET_ANY_PORT_ENTRY_S) == 132 && offsetof(NET_ANY_PORT_ENTRY_S, port) == 128 &&
                  offsetof(NET_ANY_PORT_ENTRY_S, kind) == 130,
              "any-port entry layout");
static_assert(sizeof(NET_ANY_PORT_GROUP_S) == 536 && offsetof(NET_ANY_PORT_GROUP_S, entries) == 8,
              "any-port group layout");
static_assert(sizeof(NET_ANY_PORT_REQUEST_S) == 3768 && offsetof(NET_ANY_PORT_REQUEST_S, groups) == 16,
              "any-port request layout");
static_assert(sizeof(NET_ANY_PORT_REPORT_S) == 208 && offsetof(NET_ANY_PORT_REPORT_S, modes) == 28,
              "any-port report layout");

namespace
{

using Clock = std::chrono::steady_clock;

// The reports of one any-port request, shared by its probes.
struct AnyPortRun {
    int32_t num = 0;
    NET_ANY_PORT_CB callback = nullptr;
    uint32_t group_count = 0;
    uint32_t left_in_group[NET_ANY_PORT_MAX_GROUPS] = {0};
    uint32_t reachable_mask[NET_ANY_PORT_MAX_GROUPS] = {0};
    uint32_t left = 0;
    uint32_t reachable = 0;
    uint32_t result = NET_TOOLS_OK;
    uint8_t modes[NET_ANY_PORT_MAX_GROUPS][NET_ANY_PORT_MAX_ENTRIES];
    bool started = false; // the empty groups have been reported
};

// One TCP connect. A single-port probe names its server (resolved when it
// starts); an any-port probe carries its address.
struct PortProbe {
    int32_t num = 0;
    uint16_t port = 0;
    std::string host; // single port
    uint8_t type = 0;
    NET_SINGLE_PORT_CB single = nullptr;
    std::shared_ptr<AnyPortRun> run; // any port
    uint32_t group = 0;
    uint32_t entry = 0;
    uint8_t kind = 0;
    sockaddr_storage addr{};
    socklen_t addr_len = 0;

    int fd = -1;
    Clock::time_point start{};
    Clock::time_point deadline{};

    PortProbe() = default;
    PortProbe(const PortProbe &) = delete;
    PortProbe &operator=(const PortProbe &) = delete;
    ~PortProbe()
    {
        if (fd >= 0) {
            close(fd);
        }
    }
};

using ProbeList = std::vector<std::unique_ptr<PortProbe>>;

std::mutex g_portMutex;
ProbeList g_waiting;       // accepted, not yet taken by the loop
bool g_loopQueued = false; // a loop job is queued or running
int g_wakeFd = -1;         // eventfd: new probes for a running loop

uint32_t ElapsedMs(const PortProbe &probe)
{
    auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - probe.start).count();
    return static_cast<uint32_t>(std::max<long long>(ms, 0));
}

void ReportAny(AnyPortRun &run, uint32_t kind, uint32_t value, uint32_t group, const PortProbe *probe)
{
    NET_ANY_PORT_REPORT_S report{};
    report.result = run.result;
    report.kind = kind;
    report.value = value;
    report.num = run.num;
    report.group = group;
    if (probe != nullptr) {
        report.entry = probe->entry;
        report.port = probe->port;
        report.entry_kind = probe->kind;
    }
    if (kind == NET_ANY_PORT_DONE) {
        std::memcpy(report.modes, run.modes, sizeof(report.modes));
    }
    run.callback(&report);
}

// Reports the groups without entries, and the end when nothing is to probe.
void StartAny(AnyPortRun &run)
{
    if (run.started) {
        return;
    }
    run.started = true;
    for (uint32_t g = 0; g < run.group_count; ++g) {
        if (run.left_in_group[g] == 0) {
            ReportAny(run, NET_ANY_PORT_GROUP, 0, g, nullptr);
        }
    }
    if (run.left == 0) {
        ReportAny(run, NET_ANY_PORT_DONE, 0, 0, nullptr);
    }
}

// Calls the probe's owner back with its mode; `result` is NET_TOOLS_OK or
// NET_TOOLS_E_STOPPED.
void Finish(PortProbe &probe, uint8_t mode, uint32_t result)
{
    if (probe.fd >= 0) {
        close(probe.fd);
        probe.fd = -1;
    }
    if (probe.single != nullptr) {
        NET_PORT_RESULT_S outcome{};
        outcome.num = probe.num;
        outcome.type = probe.type;
        outcome.mode = mode;
        outcome.port = probe.port;
        outcome.elapsed_ms = ElapsedMs(probe);
        NET_SINGLE_PORT_RESULT_S record{result, &outcome, &outcome + 1};
        probe.single(&record);
        return;
    }
    AnyPortRun &run = *probe.run;
    if (result != NET_TOOLS_OK) {
        run.result = result;
    }
    run.modes[probe.group][probe.entry] = mode;
    if (mode == NET_PORT_MODE_REACHABLE) {
        run.reachable_mask[probe.group] |= 1u << probe.entry;
        ++run.reachable;
    }
    ReportAny(run, NET_ANY_PORT_ENTRY, mode, probe.group, &probe);
    if (--run.left_in_group[probe.group] == 0) {
        ReportAny(run, NET_ANY_PORT_GROUP, run.reachable_mask[probe.group], probe.group, nullptr);
    }
    if (--run.left == 0) {
        ReportAny(run, NET_ANY_PORT_DONE, run.reachable, 0, nullptr);
    }
}

uint8_t ModeOfError(int err)
{
    return err == ECONNREFUSED ? NET_PORT_MODE_REFUSED : NET_PORT_MODE_NO_ANSWER;
}

bool Resolve(PortProbe &probe)
{
    if (probe.addr_len != 0) {
        return true;
    }
    std::string host = net_tools::StripBrackets(probe.host.c_str());
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo *found = nullptr;
    if (getaddrinfo(host.c_str(), nullptr, &hints, &found) != 0 || found == nullptr) {
        return false;
    }
    std::memcpy(&probe.addr, found->ai_addr, found->ai_addrlen);
    probe.addr_len = found->ai_addrlen;
    freeaddrinfo(found);
    return true;
}

// Starts the connect; true while it waits for the answer, false once the
// probe finished.
bool Start(PortProbe &probe)
{
    probe.start = Clock::now();
    probe.deadline = probe.start + std::chrono::milliseconds(NET_PORT_DETECT_LIMIT_MS);
    if (probe.run) {
        StartAny(*probe.run);
    }
    if (!Resolve(probe)) {
        Finish(probe, NET_PORT_MODE_UNRESOLVED, NET_TOOLS_OK);
        return false;
    }
    if (probe.port == 0) {
        Finish(probe, NET_PORT_MODE_NO_ANSWER, NET_TOOLS_OK);
        return false;
    }
    auto *in4 = reinterpret_cast<sockaddr_in *>(&probe.addr);
    auto *in6 = reinterpret_cast<sockaddr_in6 *>(&probe.addr);
    if (probe.addr.ss_family == AF_INET) {
        in4->sin_port = htons(probe.port);
    } else {
        in6->sin6_port = htons(probe.port);
    }
    probe.fd = socket(probe.addr.ss_family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (probe.fd < 0) {
        Finish(probe, NET_PORT_MODE_NO_ANSWER, NET_TOOLS_OK);
        return false;
    }
    if (connect(probe.fd, reinterpret_cast<const sockaddr *>(&probe.addr), probe.addr_len) == 0) {
        Finish(probe, NET_PORT_MODE_REACHABLE, NET_TOOLS_OK);
        return false;
    }
    if (errno != EINPROGRESS) {
        Finish(probe, ModeOfError(errno), NET_TOOLS_OK);
        return false;
    }
    return true;
}

void Step(PortProbe &probe)
{
    int err = 0;
    socklen_t len = sizeof(err);
    if (getsockopt(probe.fd, SOL_SOCKET, SO_ERROR, &err, &len) != 0) {
        err = errno;
    }
    Finish(probe, err == 0 ? static_cast<uint8_t>(NET_PORT_MODE_REACHABLE) : ModeOfError(err), NET_TOOLS_OK);
}

void DrainWake()
{
    uint64_t count = 0;
    while (read(g_wakeFd, &count, sizeof(count)) > 0) {
    }
}

// The loop job: runs until no probe is waiting or running. After stop,
// probes not yet started call back at once as stopped; those running finish
// within their limit. At process exit it drops everything without a call.
void RunPortLoop(bool stopping, int abort_fd)
{
    ProbeList active;
    std::vector<pollfd> fds;
    for (;;) {
        ProbeList taken;
        {
            std::lock_guard<std::mutex> lock(g_portMutex);
            taken.swap(g_waiting);
            if (taken.empty() && active.empty()) {
                g_loopQueued = false;
                return;
            }
        }
        if (net_tools::Abandoned()) {
            return; // process exit: the probes' owners are gone
        }
        stopping = stopping || net_tools::StopRequested();
        for (auto &probe : taken) {
            if (probe->run && probe->group >= NET_ANY_PORT_MAX_GROUPS) {
                StartAny(*probe->run); // a request without entries
            } else if (stopping) {
                probe->start = Clock::now();
                if (probe->run) {
                    StartAny(*probe->run);
                }
                Finish(*probe, NET_PORT_MODE_NO_ANSWER, NET_TOOLS_E_STOPPED);
            } else if (Start(*probe)) {
                active.push_back(std::move(probe));
            }
        }
        Clock::time_point next = Clock::now() + std::chrono::milliseconds(NET_PORT_DETECT_LIMIT_MS);
        fds.clear();
        fds.push_back(pollfd{g_wakeFd, POLLIN, 0});
        fds.push_back(pollfd{abort_fd, POLLIN, 0}); // a negative descriptor is skipped
        for (auto &probe : active) {
            fds.push_back(pollfd{probe->fd, POLLOUT, 0});
            next = std::min(next, probe->deadline);
        }
        auto wait = std::chrono::duration_cast<std::chrono::milliseconds>(next - Clock::now()).count();
        if (poll(fds.data(), fds.size(), static_cast<int>(std::max<long long>(wait, 0) + 1)) < 0) {
            for (pollfd &p : fds) {
                p.revents = 0; // interrupted: the deadlines below still hold
            }
        }
        if (fds[1].revents != 0 || net_tools::Abandoned()) {
            return; // process exit: the probes' owners are gone
        }
        if (fds[0].revents != 0) {
            DrainWake();
        }
        Clock::time_point now = Clock::now();
        ProbeList still;
        for (size_t i = 0; i < active.size(); ++i) {
            PortProbe &probe = *active[i];
            if (fds[i + 2].revents != 0) {
                Step(probe);
            } else if (now >= probe.deadline) {
                Finish(probe, NET_PORT_MODE_NO_ANSWER, NET_TOOLS_OK);
            } else {
                still.push_back(std::move(active[i]));
            }
        }
        active.swap(still);
    }
}

// Hands `probes` to the loop, queuing a loop job when none is queued.
uint32_t Accept(ProbeList probes)
{
    std::lock_guard<std::mutex> lock(g_portMutex);
    if (g_wakeFd < 0) {
        g_wakeFd = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
        if (g_wakeFd < 0) {
            return NET_TOOLS_E_NOMEM;
        }
    }
    // Not zel_net_tools_is_running: its lifetime lock is held by uninit
    // while it waits for the loop, which needs g_portMutex to end.
    if (!net_tools::Accepting()) {
        return NET_TOOLS_E_STOPPED;
    }
    if (!g_loopQueued) {
        std::unique_ptr<net_tools::DetectJob> job;
        try {
            job.reset(new net_tools::DetectJob);
            job->run = RunPortLoop;
        } catch (...) {
            return NET_TOOLS_E_NOMEM;
        }
        if (!net_tools::EnqueueJob(std::move(job))) {
            return NET_TOOLS_E_STOPPED;
        }
        g_loopQueued = true;
    }
    for (auto &probe : probes) {
        g_waiting.push_back(std::move(probe));
    }
    uint64_t one = 1;
    (void)write(g_wakeFd, &one, sizeof(one));
    return NET_TOOLS_OK;
}

// The socket address of the common library's address record; false for a
// record that gives none.
bool AddressOfRecord(const uint8_t record[20], PortProbe *probe)
{
    uint32_t family = 0;
    std::memcpy(&family, record, sizeof(family));
    if (family == 4) {
        auto *in4 = reinterpret_cast<sockaddr_in *>(&probe->addr);
        in4->sin_family = AF_INET;
        std::memcpy(&in4->sin_addr, record + 4, 4);
        probe->addr_len = sizeof(sockaddr_in);
        return true;
    }
    if (family == 6) {
        auto *in6 = reinterpret_cast<sockaddr_in6 *>(&probe->addr);
        in6->sin6_family = AF_INET6;
        std::memcpy(&in6->sin6_addr, record + 4, 16);
        probe->addr_len = sizeof(sockaddr_in6);
        return true;
    }
    return false;
}

} // namespace

uint32_t zel_single_port_detect(int32_t num, const char *server, uint16_t port, uint32_t type,
                                NET_SINGLE_PORT_CB callback)
{
    if (server == nullptr || callback == nullptr || port == 0 ||
        (type != NET_PORT_TYPE_FIRST && type != NET_PORT_TYPE_SECOND)) {
        return NET_TOOLS_E_PARAM;
    }
    const void *end = std::memchr(server, '\0', NET_DETECT_HOST_LEN);
    if (end == nullptr || server[0] == '\0') {
        return NET_TOOLS_E_PARAM;
    }
    ProbeList probes;
    try {
        probes.emplace_back(new PortProbe);
        probes.back()->host = server;
    } catch (...) {
        return NET_TOOLS_E_NOMEM;
    }
    PortProbe &probe = *probes.back();
    probe.num = num;
    probe.port = port;
    probe.type = static_cast<uint8_t>(type);
    probe.single = callback;
    return Accept(std::move(probes));
}

uint32_t zel_any_port_detect(int32_t num, const NET_ANY_PORT_REQUEST_S *request, NET_ANY_PORT_CB callback)
{
    if (request == nullptr || callback == nullptr || request->group_count == 0 ||
        request->group_count > NET_ANY_PORT_MAX_GROUPS) {
        return NET_TOOLS_E_PARAM;
    }
    for (uint32_t g = 0; g < request->group_count; ++g) {
        if (request->groups[g].count > NET_ANY_PORT_MAX_ENTRIES) {
            return NET_TOOLS_E_PARAM;
        }
    }
    ProbeList probes;
    std::shared_ptr<AnyPortRun> run;
    try {
        run = std::make_shared<AnyPortRun>();
        run->num = num;
        run->callback = callback;
        run->group_count = request->group_count;
        std::memset(run->modes, NET_ANY_PORT_MODE_UNUSED, sizeof(run->modes));
        for (uint32_t g = 0; g < request->group_count; ++g) {
            const NET_ANY_PORT_GROUP_S &group = request->groups[g];
            run->left_in_group[g] = group.count;
            run->left += group.count;
            for (uint32_t e = 0; e < group.count; ++e) {
                const NET_ANY_PORT_ENTRY_S &entry = group.entries[e];
                probes.emplace_back(new PortProbe);
                PortProbe &probe = *probes.back();
                probe.num = num;
                probe.port = entry.port;
                probe.run = run;
                probe.group = g;
                probe.entry = e;
                probe.kind = entry.kind;
                if (!AddressOfRecord(entry.address, &probe)) {
                    probe.host.clear(); // not resolved: Resolve fails on the empty text
                }
            }
        }
    } catch (...) {
        return NET_TOOLS_E_NOMEM;
    }
    if (probes.empty()) {
        // Nothing to probe: the loop still reports the groups and the end,
        // through a probe-less start on the detection thread.
        std::unique_ptr<PortProbe> marker;
        try {
            marker.reset(new PortProbe);
        } catch (...) {
            return NET_TOOLS_E_NOMEM;
        }
        marker->run = run;
        marker->group = NET_ANY_PORT_MAX_GROUPS; // no entry
        probes.push_back(std::move(marker));
    }
    return Accept(std::move(probes));
}
