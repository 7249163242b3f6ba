// Start and stop from many threads at once, and from inside a callback: the
// callers get the codes of calls made one after another, nothing hangs, and
// the module ends fully stopped (queues gone, network tools released; the
// sanitizer runs see no leaked timer or block).
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "core/login_main.h"
#include "core/login_msg.h"
#include "keso_msg.h"
#include "net_tools.h"
#include "test_env.h"
#include "zel_login/zel_login.h"

using namespace std::chrono_literals;

namespace
{

constexpr int kThreads = 8;
constexpr int kRounds = 20;
constexpr auto kRaceBound = 60s;

// Runs fn(0..n-1) on n threads released together. A race that does not end
// within the bound is a hang: the test cannot join such threads, so it stops
// the process with a message rather than waiting for the outer time limit.
void RunTogether(int n, const std::function<void(int)> &fn)
{
    std::mutex mutex;
    std::condition_variable cv;
    int ready = 0;
    int finished = 0;
    std::vector<std::thread> threads;
    for (int i = 0; i < n; ++i) {
        threads.emplace_back([&, i] {
            {
                std::unique_lock<std::mutex> lock(mutex);
                ++ready;
                cv.notify_all();
                cv.wait(lock, [&] { return ready == n; });
            }
            fn(i);
            std::lock_guard<std::mutex> lock(mutex);
            ++finished;
            cv.notify_all();
        });
    }
    std::unique_lock<std::mutex> lock(mutex);
    if (!cv.wait_for(lock, kRaceBound, [&] { return finished == n; })) {
        std::fprintf(stderr, "lifecycle race hung: %d of %d callers returned\n", finished, n);
        std::abort();
    }
    lock.unlock();
    for (auto &t : threads) {
        t.join();
    }
}

// Codes by value, filled from any thread.
class CodeCount
{
  public:
    void Add(uint32_t code)
    {
        std::lock_guard<std::mutex> lock(mutex_);
        ++counts_[code];
    }
    std::map<uint32_t, int> Get()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return counts_;
    }
    int Of(uint32_t code) { return Get()[code]; }
    void Clear()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        counts_.clear();
    }

  private:
    std::mutex mutex_;
    std::map<uint32_t, int> counts_;
};

std::string Describe(const std::map<uint32_t, int> &counts)
{
    std::string text;
    for (const auto &c : counts) {
        text += std::to_string(c.first) + " x" + std::to_string(c.second) + "; ";
    }
    return text;
}

void QuietCallback(uint32_t, uint32_t, uint32_t, void *) {}

// Whatever ran, the module is wholly running or wholly stopped.
void ExpectConsistent(const char *when)
{
    const bool initialised = LoginIsInitialised() != 0;
    EXPECT_EQ(KESO_MSG_GetStatus(LOGIN_SERVER_PROCESS_MSG_NAME) == KESO_MSG_RUNNING, initialised) << when;
    EXPECT_EQ(zel_net_tools_is_running() != 0, initialised) << when;
}

void ExpectStopped()
{
    EXPECT_EQ(LoginIsInitialised(), 0u);
    EXPECT_EQ(KESO_MSG_GetStatus(LOGIN_SERVER_PROCESS_MSG_NAME), static_cast<uint32_t>(KESO_MSG_NONE));
    EXPECT_EQ(KESO_MSG_GetStatus(LOGIN_SERVER_NOTIFY_MSG_NAME), static_cast<uint32_t>(KESO_MSG_NONE));
    EXPECT_EQ(zel_net_tools_is_running(), 0u) << "the module's use of the network tools is given back";
}

struct RaceCase {
    const char *name;
    bool startRunning; // init and a callback before the race
    int inits;         // callers of init; the other threads call uninit
};

const RaceCase kRaces[] = {
    {"init x init", false, kThreads},
    {"uninit x uninit", true, 0},
    {"init x uninit", true, kThreads / 2},
};

} // namespace

TEST(LoginLifecycleRace, RacingInitsAndUninitsActOneAfterAnother)
{
    for (const RaceCase &race : kRaces) {
        SCOPED_TRACE(race.name);
        for (int round = 0; round < kRounds; ++round) {
            if (race.startRunning) {
                ASSERT_EQ(zel_login_init("", 0, "dev"), 0u);
                ASSERT_EQ(zel_login_register_process_notifiy(QuietCallback), 0u);
            }
            CodeCount inits;
            CodeCount uninits;
            RunTogether(kThreads, [&](int i) {
                if (i < race.inits) {
                    inits.Add(zel_login_init("", 0, "dev"));
                } else {
                    uninits.Add(zel_login_uninit());
                }
            });
            EXPECT_EQ(inits.Of(0), race.inits) << Describe(inits.Get());
            const int stopped = uninits.Of(0);
            const int idle = uninits.Of(LOGIN_E_ERR_NOT_RUNNING);
            EXPECT_EQ(stopped + idle, kThreads - race.inits) << Describe(uninits.Get());
            if (race.startRunning) {
                // Inits do not stop the module: the first uninit in any order stops it.
                EXPECT_GE(stopped, 1);
            }
            if (race.inits == 0) {
                EXPECT_EQ(stopped, 1);
            }
            ExpectConsistent("after the race");
            const uint32_t last = zel_login_uninit();
            EXPECT_TRUE(last == 0 || last == LOGIN_E_ERR_NOT_RUNNING) << last;
            EXPECT_EQ(zel_login_uninit(), LOGIN_E_ERR_NOT_RUNNING);
            ExpectStopped();
        }
    }
}

namespace
{

// A callback that tries every lifecycle call on each device-info event.
CodeCount g_callbackUninits;
CodeCount g_callbackInits;
CodeCount g_callbackRegisters;
zeltest::Watched<int> g_infoEvents;

void LifecycleCallingCallback(uint32_t id, uint32_t, uint32_t, void *)
{
    if (id != LOGIN_E_EVT_GET_DEVICE_INFO_RESULT) {
        return;
    }
    g_callbackUninits.Add(zel_login_uninit());
    g_callbackInits.Add(zel_login_init("", 0, "dev"));
    g_callbackRegisters.Add(zel_login_register_process_notifiy(LifecycleCallingCallback));
    g_infoEvents.fetch_add(1);
}

bool WaitInfoEvents(int n)
{
    return g_infoEvents.WaitAtLeast(n, 20s);
}

} // namespace

TEST(LoginLifecycleRace, UninitFromTheCallbackIsRefusedWhileOtherCallsWork)
{
    ASSERT_EQ(zel_login_init("", 0, "dev"), 0u);
    ASSERT_EQ(zel_login_register_process_notifiy(LifecycleCallingCallback), 0u);

    RunTogether(kThreads, [](int) { EXPECT_EQ(zel_login_get_device_info(), 0u); });
    ASSERT_TRUE(WaitInfoEvents(kThreads)) << g_infoEvents.load();
    EXPECT_EQ(g_callbackUninits.Of(LOGIN_E_ERR_IN_CALLBACK), kThreads) << Describe(g_callbackUninits.Get());
    EXPECT_EQ(g_callbackInits.Of(0), kThreads) << Describe(g_callbackInits.Get());
    EXPECT_EQ(g_callbackRegisters.Of(0), kThreads) << Describe(g_callbackRegisters.Get());

    // The refusals changed nothing: requests still run and events still arrive.
    EXPECT_EQ(LoginIsInitialised(), 1u);
    ASSERT_EQ(zel_login_get_device_info(), 0u);
    ASSERT_TRUE(WaitInfoEvents(kThreads + 1));

    // A real stop while callbacks call init and register: neither side waits
    // for the other for ever.
    g_callbackUninits.Clear();
    CodeCount posts;
    uint32_t stop = 1;
    RunTogether(kThreads, [&](int i) {
        if (i == 0) {
            stop = zel_login_uninit();
        } else {
            posts.Add(zel_login_get_device_info());
        }
    });
    EXPECT_EQ(stop, 0u);
    EXPECT_EQ(posts.Of(0) + posts.Of(LOGIN_E_ERR_NOT_INITIALIZED), kThreads - 1) << Describe(posts.Get());
    for (const auto &code : g_callbackUninits.Get()) {
        EXPECT_EQ(code.first, LOGIN_E_ERR_IN_CALLBACK) << "an uninit from a callback ran";
    }
    ExpectStopped();
}
