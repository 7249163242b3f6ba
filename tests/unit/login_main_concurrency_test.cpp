// Many application threads post while events flow back: every request is
// handled exactly once and in posting order per thread, every event is
// delivered exactly once, and uninit during posting neither crashes nor
// hangs.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <thread>
#include <vector>

#include "core/login_main.h"
#include "core/login_msg.h"
#include "module_fixture.h"
#include "zel_login/zel_login.h"

using namespace std::chrono_literals;

namespace
{

constexpr uint32_t kRequest = LOGIN_E_CHANGE_SITE_REQUEST;
constexpr uint32_t kEvent = LOGIN_E_EVT_GLOBAL_DETECT_RESULT;
constexpr int kThreads = 8;
// With 8 threads this gives 80000 requests, and the handler answers each with one event.
constexpr uint32_t kPerThread = 10000;

// Travels as the request body and then as the event's two parameters. thread indexes g_nextSeq and
// g_eventSeen, so it stays below kThreads; seq counts from 0 for each thread.
struct Stamp {
    uint32_t thread;
    uint32_t seq;
};

// Touched only on the "Login" thread, except for the final reads after the
// counters show that everything arrived.
std::vector<uint32_t> g_nextSeq(kThreads, 0);
std::atomic<uint32_t> g_outOfOrder{0};
std::atomic<uint32_t> g_handled{0};

// Touched only on the "UI_Login" thread.
std::vector<std::vector<uint8_t>> g_eventSeen(kThreads, std::vector<uint8_t>(kPerThread, 0));
zeltest::Watched<uint32_t> g_events{0};
std::atomic<uint32_t> g_duplicateEvents{0};

// Compares the stamp with the number expected next from its thread, then resumes from the number
// that came. If 5 arrives where 4 was expected, that is one error, and 6 is expected afterwards.
uint32_t OrderCheckingHandler(void *body)
{
    Stamp stamp;
    std::memcpy(&stamp, body, sizeof(stamp));
    if (stamp.seq != g_nextSeq[stamp.thread]) {
        g_outOfOrder++;
    }
    g_nextSeq[stamp.thread] = stamp.seq + 1;
    // The release pairs with the test's acquire load, which makes the g_nextSeq writes visible
    // there. Counting before MsgNotify means a delivered event's request is already counted.
    g_handled.fetch_add(1, std::memory_order_release);
    MsgNotify(kEvent, stamp.thread, stamp.seq, &stamp, sizeof(stamp));
    return 0;
}

void CountingCallback(uint32_t id, uint32_t thread, uint32_t seq, void *)
{
    if (id != kEvent) {
        return;
    }
    uint8_t &seen = g_eventSeen[thread][seq];
    if (seen != 0) {
        g_duplicateEvents++;
    }
    seen = 1;
    // Raised last, so the marks are in place when the test's wait returns. Repeats count too: one
    // lost and one doubled event still make 80000, which is why the test also checks
    // g_duplicateEvents.
    g_events.fetch_add(1);
}

// Sends no event, so the uninit test leaves the per-event marks alone.
uint32_t QuietHandler(void *)
{
    return 0;
}

// The tests start and stop the module themselves.
class LoginMainConcurrency : public zeltest::ModuleTest
{
};

} // namespace

TEST_F(LoginMainConcurrency, EveryRequestAndEventExactlyOnceInPostingOrder)
{
    ASSERT_EQ(zel_login_init("", 0, "dev"), 0u);
    ASSERT_EQ(zel_login_register_process_notifiy(CountingCallback), 0u);
    LoginSetHandlerOverrideForTest(kRequest, OrderCheckingHandler);

    std::atomic<uint32_t> refused{0};
    std::vector<std::thread> posters;
    for (uint32_t t = 0; t < kThreads; ++t) {
        posters.emplace_back([t, &refused] {
            for (uint32_t i = 0; i < kPerThread; ++i) {
                const Stamp stamp{t, i};
                // A refused post would produce no event and leave the total out of reach, so
                // refusals are checked before the long wait.
                if (MsgAsynSend(kRequest, 0, 0, 0, &stamp, sizeof(stamp)) != 0) {
                    refused++;
                }
            }
        });
    }
    for (auto &p : posters) {
        p.join();
    }
    const uint32_t total = kThreads * kPerThread;
    ASSERT_EQ(refused.load(), 0u);
    ASSERT_TRUE(g_events.WaitAtLeast(total, 120s))
        << "handled " << g_handled.load() << ", delivered " << g_events.load();
    EXPECT_EQ(g_handled.load(std::memory_order_acquire), total);
    EXPECT_EQ(g_outOfOrder.load(), 0u);
    EXPECT_EQ(g_duplicateEvents.load(), 0u);
    for (uint32_t t = 0; t < kThreads; ++t) {
        EXPECT_EQ(g_nextSeq[t], kPerThread);
    }
    LoginSetHandlerOverrideForTest(kRequest, nullptr);
    EXPECT_EQ(zel_login_uninit(), 0u);
}

TEST_F(LoginMainConcurrency, UninitWhileThreadsPostNeitherCrashesNorHangs)
{
    for (int round = 0; round < 3; ++round) {
        ASSERT_EQ(zel_login_init("", 0, "dev"), 0u);
        ASSERT_EQ(zel_login_register_process_notifiy(CountingCallback), 0u);
        LoginSetHandlerOverrideForTest(kRequest, QuietHandler);
        std::atomic<bool> stop{false};
        zeltest::Watched<uint32_t> accepted{0};
        zeltest::Watched<uint32_t> refused{0};
        std::vector<std::thread> posters;
        for (int t = 0; t < 4; ++t) {
            posters.emplace_back([&] {
                const Stamp stamp{0, 0};
                while (!stop.load()) {
                    // Other codes are counted nowhere, so they would show up as a wait that runs
                    // out of time.
                    const uint32_t ret = MsgAsynSend(kRequest, 0, 0, 0, &stamp, sizeof(stamp));
                    if (ret == 0) {
                        accepted++;
                    } else if (ret == LOGIN_E_ERR_NOT_INITIALIZED) {
                        refused++;
                    }
                }
            });
        }
        // Accepted posts show that the posters are really at work when uninit is called.
        ASSERT_TRUE(accepted.WaitAtLeast(101, 10s));
        EXPECT_EQ(zel_login_uninit(), 0u);
        // After uninit every post is refused; none may crash.
        const uint32_t refusedAtUninit = refused.load();
        // Posters keep running, so the count read after uninit may already be above zero. Read as
        // 40, it must reach 140, which shows that threads still post and get refused after the
        // stop.
        ASSERT_TRUE(refused.WaitAtLeast(refusedAtUninit + 100, 10s));
        const Stamp stamp{0, 0};
        EXPECT_EQ(MsgAsynSend(kRequest, 0, 0, 0, &stamp, sizeof(stamp)), LOGIN_E_ERR_NOT_INITIALIZED);
        // Set after the wait above, because the posters' own loops produce the refusals it waits
        // for.
        stop = true;
        for (auto &p : posters) {
            p.join();
        }
        LoginSetHandlerOverrideForTest(kRequest, nullptr);
    }
}
