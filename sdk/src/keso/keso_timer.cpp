// Relative timers on one timer thread.
//
// Ownership: the timer service (state below) is created on first use and never
// destroyed, so calls made from other static destructors at exit stay safe.
// Every field of the service and of each KesoTimer except `expiry`, `mode`
// and `name` (fixed at creation) is guarded by TimerService::mutex. The timer
// thread takes a due timer out of the schedule, marks it `running`, and calls
// its expiry function with the mutex released; KESO_StopRelTimer_Safe and
// KESO_FreeRelTimer on other threads wait on `idle` until `running` no longer
// names their timer. The timer thread itself never waits on `idle`.
#include "keso.h"

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>
#include <system_error>
#include <thread>

namespace
{

using Clock = std::chrono::steady_clock;

// The schedule is a list of armed timers sorted by due time, linked through
// the timers themselves: arming never allocates, so it cannot fail, and a
// process has a handful of timers, so the linear insert costs nothing.
struct TimerService {
    std::mutex mutex;
    std::condition_variable wake; // timer thread: earlier expiry or stop
    std::condition_variable idle; // stoppers: the running expiry returned
    KesoTimer *schedule = nullptr;
    KesoTimer *running = nullptr;
    std::thread thread;
    bool started = false;
    bool stopping = false;
    bool exit_hook = false; // StopTimerThread registered with atexit
};

TimerService &Service()
{
    static TimerService *service = new TimerService; // never freed, see above
    return *service;
}

thread_local bool t_onTimerThread = false;

} // namespace

struct KesoTimer {
    KESO_TIMER_FN expiry;
    uint32_t mode;
    char name[32];
    Clock::duration period{};
    Clock::time_point due{};   // valid while armed
    KesoTimer *next = nullptr; // the schedule's link, valid while armed
    bool armed = false;
    bool freeAfterRun = false;
};

namespace
{

void Disarm(TimerService &s, KesoTimer *t)
{
    if (!t->armed) {
        return;
    }
    KesoTimer **link = &s.schedule;
    while (*link != t) {
        link = &(*link)->next;
    }
    *link = t->next;
    t->next = nullptr;
    t->armed = false;
}

// Inserts after the timers due at the same time, so equal dues fire in the
// order they were started.
void Arm(TimerService &s, KesoTimer *t, Clock::time_point due)
{
    KesoTimer **link = &s.schedule;
    while (*link != nullptr && (*link)->due <= due) {
        link = &(*link)->next;
    }
    t->due = due;
    t->next = *link;
    *link = t;
    t->armed = true;
}

// A late periodic expiry skips the periods it missed instead of catching up.
Clock::time_point NextDue(Clock::time_point due, Clock::duration period)
{
    Clock::time_point next = due + period;
    Clock::time_point now = Clock::now();
    return next > now ? next : now + period;
}

// Runs one expiry with the mutex released; `lock` is held on entry and exit.
void RunExpiry(TimerService &s, std::unique_lock<std::mutex> &lock, KesoTimer *t)
{
    const Clock::time_point due = t->due;
    Disarm(s, t);
    if (t->mode == KESO_TIMER_MODE_PERIODIC) {
        Arm(s, t, NextDue(due, t->period));
    }
    s.running = t;
    lock.unlock();
    t->expiry(t);
    lock.lock();
    s.running = nullptr;
    if (t->freeAfterRun) {
        delete t;
    }
    s.idle.notify_all();
}

void TimerLoop()
{
    TimerService &s = Service();
    t_onTimerThread = true;
    KESO_PthreadSetName("KesoTimer");
    std::unique_lock<std::mutex> lock(s.mutex);
    while (!s.stopping) {
        if (s.schedule == nullptr) {
            s.wake.wait(lock);
            continue;
        }
        // A copy: the timer may be stopped or freed during the wait.
        const Clock::time_point due = s.schedule->due;
        if (due > Clock::now()) {
            s.wake.wait_until(lock, due);
            continue;
        }
        RunExpiry(s, lock, s.schedule);
    }
}

// atexit handler: ends the timer thread before the statics created before it
// are destroyed. Allocated timers are left alone; they never fire again.
void StopTimerThread()
{
    TimerService &s = Service();
    {
        std::lock_guard<std::mutex> lock(s.mutex);
        s.stopping = true;
    }
    s.wake.notify_all();
    if (!s.thread.joinable()) {
        return;
    }
    if (t_onTimerThread) {
        s.thread.detach(); // exit() called from an expiry function
    } else {
        s.thread.join();
    }
}

// Starts the timer thread on first use; false once it cannot run.
bool EnsureTimerThread(TimerService &s)
{
    if (s.stopping) {
        return false;
    }
    if (s.started) {
        return true;
    }
    // Without the exit hook the thread would outlive the statics it uses.
    if (!s.exit_hook) {
        if (std::atexit(StopTimerThread) != 0) {
            return false;
        }
        s.exit_hook = true;
    }
    try {
        s.thread = std::thread(TimerLoop);
    } catch (const std::system_error &) {
        return false;
    }
    s.started = true;
    return true;
}

// Stops `t`; from another thread also waits out its running expiry. The
// expiry may restart the timer, so it is disarmed again after each wait.
void StopAndWait(TimerService &s, std::unique_lock<std::mutex> &lock, KesoTimer *t)
{
    Disarm(s, t);
    if (t_onTimerThread) {
        return;
    }
    while (s.running == t) {
        s.idle.wait(lock);
        Disarm(s, t);
    }
}

} // namespace

extern "C" {

KESO_TIMER_HANDLE KESO_CreateRelTimerM(KESO_TIMER_FN expiry, uint32_t mode, const char *name)
{
    if (expiry == nullptr || (mode != KESO_TIMER_MODE_PERIODIC && mode != KESO_TIMER_MODE_ONESHOT)) {
        return nullptr;
    }
    auto *t = new (std::nothrow) KesoTimer{};
    if (t == nullptr) {
        return nullptr;
    }
    t->expiry = expiry;
    t->mode = mode;
    if (name != nullptr) {
        std::strncpy(t->name, name, sizeof t->name - 1);
    }
    TimerService &s = Service();
    std::lock_guard<std::mutex> lock(s.mutex);
    if (!EnsureTimerThread(s)) {
        delete t;
        return nullptr;
    }
    return t;
}

uint32_t KESO_StartRelTimer(KESO_TIMER_HANDLE timer, uint32_t ms, uint32_t flag)
{
    (void)flag;
    if (timer == nullptr || (ms == 0 && timer->mode == KESO_TIMER_MODE_PERIODIC)) {
        return KESO_ERR_PARAM;
    }
    TimerService &s = Service();
    std::unique_lock<std::mutex> lock(s.mutex);
    if (s.stopping) {
        return KESO_ERR_STOPPED;
    }
    Disarm(s, timer);
    timer->period = std::chrono::milliseconds(ms);
    Arm(s, timer, Clock::now() + timer->period);
    bool earliest = s.schedule == timer;
    lock.unlock();
    if (earliest) {
        s.wake.notify_one();
    }
    return KESO_OK;
}

uint32_t KESO_StopRelTimer_Safe(KESO_TIMER_HANDLE timer)
{
    if (timer == nullptr) {
        return KESO_ERR_PARAM;
    }
    TimerService &s = Service();
    std::unique_lock<std::mutex> lock(s.mutex);
    StopAndWait(s, lock, timer);
    return KESO_OK;
}

uint32_t KESO_FreeRelTimer(KESO_TIMER_HANDLE timer)
{
    if (timer == nullptr) {
        return KESO_OK;
    }
    TimerService &s = Service();
    std::unique_lock<std::mutex> lock(s.mutex);
    StopAndWait(s, lock, timer);
    if (s.running == timer) {
        timer->freeAfterRun = true; // its own expiry: freed once that returns
        return KESO_OK;
    }
    delete timer;
    return KESO_OK;
}

} // extern "C"
