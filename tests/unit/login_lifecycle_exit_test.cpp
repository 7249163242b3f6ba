// A program that ends without zel_login_uninit must end at once: no thread
// of the module or of its layers may hold the exit up (a destructor joining
// a running thread, a condition variable destroyed under its waiter).
//
// Each run is a child process that starts the module with every thread it
// has, leaves some of them busy (a blocking send on the worker thread, an
// asynchronous send, a network probe, all towards a loopback port that never
// answers), and then ends as a return from main does: exit hooks and static
// destructors run. The parent forks before any thread exists.
#include <gtest/gtest.h>

#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

#include "core/login_main.h"
#include "core/login_msg.h"
#include "net_tools.h"
#include "test_env.h"
#include "zel_http.h"
#include "zel_login/zel_login.h"

using namespace std::chrono_literals;

namespace
{

constexpr int kRuns = 20;
constexpr int kExitBoundMs = 2000;
constexpr uint32_t kBusyRequest = LOGIN_E_CHANGE_SITE_REQUEST;
constexpr uint32_t kSilentTimeoutS = 30;

// The child's exit codes for a setup that failed (anything else is the
// exit path's own result).
enum ChildFailure { kSetupFailed = 3, kNotBusy = 4 };

uint16_t g_silentPort = 0;
zeltest::Watched<bool> g_workerBusy;

// A port that accepts connections (the kernel completes them) and never says
// a word: TLS handshakes towards it wait for their time limit.
int ListenSilently(uint16_t *port)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof(addr);
    if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr *>(&addr), sizeof(addr)) != 0 ||
        ::listen(fd, 16) != 0 || ::getsockname(fd, reinterpret_cast<sockaddr *>(&addr), &len) != 0) {
        return -1;
    }
    *port = ntohs(addr.sin_port);
    return fd;
}

void FillSilentRecord(tagHTTP_REQUEST *record)
{
    std::memset(record, 0, sizeof(*record));
    std::snprintf(record->url, sizeof(record->url), "https://127.0.0.1:%u/", g_silentPort);
    record->method = ZEL_HTTP_METHOD_GET;
    record->request_timeout = kSilentTimeoutS;
}

// Runs on the "Login" thread: a blocking send still waiting at exit.
uint32_t BlockingSendHandler(void *)
{
    tagHTTP_REQUEST record;
    FillSilentRecord(&record);
    g_workerBusy = true;
    zel_http_syn_send_ex(&record, 0);
    zel_http_free(record.resp_body);
    zel_http_free(record.resp_headers);
    return 0;
}

uint32_t IgnoreAnswer(ZEL_HTTP_HANDLE, uint32_t, const HTTP_RESPONSE_S *, uint32_t)
{
    return 0;
}

void IgnoreDetection(const NET_DETECT_COMPLETION_S *) {}

void IgnoreEvent(uint32_t, uint32_t, uint32_t, void *) {}

bool StartSilentDetection()
{
    NET_DETECT_TARGET_S target{};
    std::snprintf(target.host, sizeof(target.host), "127.0.0.1");
    target.port = g_silentPort;
    NET_SERVER_STATE_DETECT_S request{};
    request.probe_type = NET_PROBE_TLS;
    request.timeout_ms = kSilentTimeoutS * 1000;
    request.targets = &target;
    request.target_count = 1;
    request.callback = IgnoreDetection;
    return zel_server_state_detect(&request) == NET_TOOLS_OK;
}

[[noreturn]] void RunChild()
{
    if (ListenSilently(&g_silentPort) < 0 || zel_login_init("", 0, "dev") != 0 ||
        zel_login_register_process_notifiy(IgnoreEvent) != 0) {
        std::_Exit(kSetupFailed);
    }
    LoginSetHandlerOverrideForTest(kBusyRequest, BlockingSendHandler);
    tagHTTP_REQUEST record;
    FillSilentRecord(&record);
    record.callback = IgnoreAnswer;
    if (MsgAsynSend(kBusyRequest, 0, 0, 0, nullptr, 0) != 0 || zel_http_asyn_send(&record, nullptr) != 0 ||
        !StartSilentDetection() || MsgNotify(LOGIN_E_EVT_GLOBAL_DETECT_RESULT, 0, 0, nullptr, 0) != 0) {
        std::_Exit(kSetupFailed);
    }
    if (!g_workerBusy.Wait([](bool busy) { return busy; }, 10s)) {
        std::_Exit(kNotBusy);
    }
    std::exit(0); // as a return from main, without zel_login_uninit
}

// Waits for the child to end within the bound; false when it did not (it is
// killed then). *status gets its wait status.
bool EndsWithin(pid_t child, int boundMs, int *status)
{
    const int pidfd = static_cast<int>(::syscall(SYS_pidfd_open, child, 0));
    bool ended = false;
    if (pidfd >= 0) {
        pollfd ready{pidfd, POLLIN, 0};
        ended = ::poll(&ready, 1, boundMs) == 1;
        ::close(pidfd);
    }
    if (!ended) {
        ::kill(child, SIGKILL);
    }
    ::waitpid(child, status, 0);
    return ended;
}

} // namespace

TEST(LoginLifecycleExit, ProcessEndsPromptlyWithoutUninit)
{
    int hung = 0;
    for (int run = 0; run < kRuns; ++run) {
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            RunChild();
        }
        int status = 0;
        if (!EndsWithin(child, kExitBoundMs, &status)) {
            ++hung;
            continue;
        }
        ASSERT_TRUE(WIFEXITED(status)) << "run " << run << " ended by signal " << WTERMSIG(status);
        ASSERT_EQ(WEXITSTATUS(status), 0) << "run " << run;
    }
    EXPECT_EQ(hung, 0) << "of " << kRuns << " runs";
}
