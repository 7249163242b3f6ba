// Timers share one thread that fires them in due order, so a probe timer that
// falls due after a given point proves every earlier expiry has run: the
// tests use it instead of waiting and hoping that nothing more fires.
#include "keso.h"

#include "test_env.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace
{

using namespace std::chrono_literals;
constexpr auto kBound = 10s;

zeltest::Watched<int> g_probeFired{0};
void ProbeExpiry(KESO_TIMER_HANDLE)
{
    g_probeFired.fetch_add(1);
}

// Returns once every expiry due within `ms` from now has run.
void RunTimersFor(uint32_t ms)
{
    KESO_TIMER_HANDLE probe = KESO_CreateRelTimerM(ProbeExpiry, KESO_TIMER_MODE_ONESHOT, "probe");
    ASSERT_NE(probe, nullptr);
    int before = g_probeFired.load();
    ASSERT_EQ(KESO_StartRelTimer(probe, ms, 0), 0u);
    ASSERT_TRUE(g_probeFired.WaitAtLeast(before + 1, kBound));
    KESO_FreeRelTimer(probe);
}

// One state per test; expiry functions find it through a global because the
// C callback carries only the handle.
struct Counter {
    zeltest::Watched<int> fired{0};
    zeltest::Watched<int> inExpiry{0};
    std::atomic<int> stopAt{0}; // stop own timer from inside at this count
    std::atomic<bool> restartSelf{false};
    std::atomic<bool> freeSelf{false};
    std::atomic<int> holdMs{0}; // work inside the expiry, to widen races
};
Counter *g_counter = nullptr;

void CountingExpiry(KESO_TIMER_HANDLE timer)
{
    Counter &c = *g_counter;
    c.inExpiry.store(1);
    if (int hold = c.holdMs.load()) {
        std::this_thread::sleep_for(std::chrono::milliseconds(hold));
    }
    int n = c.fired.fetch_add(1) + 1;
    if (c.restartSelf.load()) {
        KESO_StartRelTimer(timer, 1, 0);
    }
    if (n == c.stopAt.load()) {
        KESO_StopRelTimer_Safe(timer); // own timer: must not deadlock
    }
    c.inExpiry.store(0);
    if (c.freeSelf.load()) {
        KESO_FreeRelTimer(timer); // freed once this function returns
    }
}

class KesoTimerTest : public ::testing::Test
{
  protected:
    void SetUp() override { g_counter = &counter; }
    KESO_TIMER_HANDLE Make(uint32_t mode)
    {
        KESO_TIMER_HANDLE t = KESO_CreateRelTimerM(CountingExpiry, mode, "test timer");
        EXPECT_NE(t, nullptr);
        return t;
    }
    bool WaitFired(int n) { return counter.fired.WaitAtLeast(n, kBound); }
    Counter counter;
};

TEST_F(KesoTimerTest, OneShotFiresOncePerStart)
{
    KESO_TIMER_HANDLE t = Make(KESO_TIMER_MODE_ONESHOT);
    ASSERT_EQ(KESO_StartRelTimer(t, 5, 0), 0u);
    ASSERT_TRUE(WaitFired(1));
    RunTimersFor(60); // a periodic timer would have fired about 12 more times
    EXPECT_EQ(counter.fired.load(), 1);

    ASSERT_EQ(KESO_StartRelTimer(t, 1, 0), 0u); // a new start fires again, once
    ASSERT_TRUE(WaitFired(2));
    RunTimersFor(30);
    EXPECT_EQ(counter.fired.load(), 2);
    EXPECT_EQ(KESO_FreeRelTimer(t), 0u);
}

TEST_F(KesoTimerTest, PeriodicRepeatsUntilStopped)
{
    KESO_TIMER_HANDLE t = Make(KESO_TIMER_MODE_PERIODIC);
    ASSERT_EQ(KESO_StartRelTimer(t, 2, 0), 0u);
    ASSERT_TRUE(WaitFired(5));
    ASSERT_EQ(KESO_StopRelTimer_Safe(t), 0u);
    int atStop = counter.fired.load();
    RunTimersFor(30);
    EXPECT_EQ(counter.fired.load(), atStop);
    EXPECT_EQ(KESO_FreeRelTimer(t), 0u);
}

TEST_F(KesoTimerTest, RestartReplacesPeriodAndNextExpiry)
{
    KESO_TIMER_HANDLE t = Make(KESO_TIMER_MODE_PERIODIC);
    ASSERT_EQ(KESO_StartRelTimer(t, 3600 * 1000, 0), 0u);
    ASSERT_EQ(KESO_StartRelTimer(t, 2, 0), 0u); // an hour becomes 2 ms
    ASSERT_TRUE(WaitFired(3));

    ASSERT_EQ(KESO_StartRelTimer(t, 3600 * 1000, 0), 0u); // and back
    int atRestart = counter.fired.load();
    RunTimersFor(40);
    // An expiry already running when the restart came may still complete.
    EXPECT_LE(counter.fired.load(), atRestart + 1);
    EXPECT_EQ(KESO_FreeRelTimer(t), 0u);
}

TEST_F(KesoTimerTest, ExpiryMayStopItsOwnTimer)
{
    counter.stopAt.store(3);
    KESO_TIMER_HANDLE t = Make(KESO_TIMER_MODE_PERIODIC);
    ASSERT_EQ(KESO_StartRelTimer(t, 1, 0), 0u);
    ASSERT_TRUE(WaitFired(3));
    RunTimersFor(30);
    EXPECT_EQ(counter.fired.load(), 3);
    EXPECT_EQ(KESO_FreeRelTimer(t), 0u);
}

// Periodic, and one-shot restarting itself from its expiry: in both cases a
// stop from another thread returns with no expiry running, and none follows.
TEST_F(KesoTimerTest, StopFromAnotherThreadLeavesNoRunningExpiry)
{
    for (bool restartSelf : {false, true}) {
        SCOPED_TRACE(restartSelf ? "one-shot restarting itself" : "periodic");
        counter.fired.store(0);
        counter.holdMs.store(2);
        counter.restartSelf.store(restartSelf);
        KESO_TIMER_HANDLE t = Make(restartSelf ? KESO_TIMER_MODE_ONESHOT : KESO_TIMER_MODE_PERIODIC);
        for (int round = 0; round < 20; ++round) {
            ASSERT_EQ(KESO_StartRelTimer(t, 1, 0), 0u);
            ASSERT_TRUE(counter.inExpiry.WaitAtLeast(1, kBound));
            ASSERT_EQ(KESO_StopRelTimer_Safe(t), 0u);
            ASSERT_EQ(counter.inExpiry.load(), 0) << "round " << round;
            int atStop = counter.fired.load();
            RunTimersFor(5);
            ASSERT_EQ(counter.fired.load(), atStop) << "round " << round;
        }
        EXPECT_EQ(KESO_FreeRelTimer(t), 0u);
    }
}

TEST_F(KesoTimerTest, FreeDuringExpiryWaitsForIt)
{
    counter.holdMs.store(5);
    for (int round = 0; round < 10; ++round) {
        KESO_TIMER_HANDLE t = Make(KESO_TIMER_MODE_PERIODIC);
        ASSERT_EQ(KESO_StartRelTimer(t, 1, 0), 0u);
        ASSERT_TRUE(counter.inExpiry.WaitAtLeast(1, kBound));
        EXPECT_EQ(KESO_FreeRelTimer(t), 0u); // ASan reports a use after free if it did not wait
        EXPECT_EQ(counter.inExpiry.load(), 0);
    }
    int atFree = counter.fired.load();
    RunTimersFor(10);
    EXPECT_EQ(counter.fired.load(), atFree);
}

TEST_F(KesoTimerTest, ExpiryMayFreeItsOwnTimer)
{
    counter.freeSelf.store(true);
    KESO_TIMER_HANDLE t = Make(KESO_TIMER_MODE_PERIODIC);
    ASSERT_EQ(KESO_StartRelTimer(t, 1, 0), 0u);
    ASSERT_TRUE(WaitFired(1));
    RunTimersFor(20);
    EXPECT_EQ(counter.fired.load(), 1);
}

TEST_F(KesoTimerTest, RefusesBadArguments)
{
    EXPECT_EQ(KESO_CreateRelTimerM(nullptr, KESO_TIMER_MODE_ONESHOT, "x"), nullptr);
    EXPECT_EQ(KESO_CreateRelTimerM(CountingExpiry, 7, "x"), nullptr);
    EXPECT_EQ(KESO_StartRelTimer(nullptr, 10, 0), static_cast<uint32_t>(KESO_ERR_PARAM));
    EXPECT_EQ(KESO_StopRelTimer_Safe(nullptr), static_cast<uint32_t>(KESO_ERR_PARAM));
    EXPECT_EQ(KESO_FreeRelTimer(nullptr), 0u);

    // A periodic timer of 0 ms would spin the timer thread; a one-shot fires at once.
    KESO_TIMER_HANDLE periodic = Make(KESO_TIMER_MODE_PERIODIC);
    EXPECT_EQ(KESO_StartRelTimer(periodic, 0, 0), static_cast<uint32_t>(KESO_ERR_PARAM));
    KESO_FreeRelTimer(periodic);
    KESO_TIMER_HANDLE once = Make(KESO_TIMER_MODE_ONESHOT);
    EXPECT_EQ(KESO_StartRelTimer(once, 0, 0), 0u);
    EXPECT_TRUE(WaitFired(1));
    KESO_FreeRelTimer(once);
}

// A timer left allocated and running at exit must not crash the process.
TEST(KesoTimerExit, ProcessExitsCleanlyWithTimersAllocated)
{
    // A fresh process: a forked copy of this one would inherit a timer
    // service whose thread does not exist in the child.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            KESO_TIMER_HANDLE t = KESO_CreateRelTimerM(ProbeExpiry, KESO_TIMER_MODE_PERIODIC, "left");
            KESO_StartRelTimer(t, 1, 0);
            g_probeFired.WaitAtLeast(1, kBound);
            std::exit(0);
        },
        ::testing::ExitedWithCode(0), "");
}

} // namespace
