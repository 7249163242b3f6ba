// login_lifecycle.cpp - the lifecycle lock and the waits of start and stop.
//
// The lock's state lives on the heap and is never destroyed: a thread still
// waiting for the lock when the process exits must not meet a destroyed
// condition variable (destroying one under a waiter hangs the exit).
#include "core/login_lifecycle.h"

#include <chrono>
#include <condition_variable>
#include <mutex>

#include "core/login_msg.h"
#include "keso_msg.h"
#include "zel_login/codes.h"

namespace
{

constexpr uint32_t kThreadWaitStepMs = 10;
constexpr uint32_t kEndDeliveryWaitMs = 2000;

struct LifecycleGate {
    std::mutex mutex;
    std::condition_variable cv;
    bool busy = false;         // a start, stop or registration runs
    bool notifyEnding = false; // that call is an uninit ending the notify thread
};

LifecycleGate &Gate()
{
    static LifecycleGate *gate = new LifecycleGate; // never freed, see above
    return *gate;
}

} // namespace

LoginLifecycleLock::LoginLifecycleLock()
{
    LifecycleGate &gate = Gate();
    const bool inCallback = LoginOnNotifyThread();
    std::unique_lock<std::mutex> lock(gate.mutex);
    gate.cv.wait(lock, [&] { return !gate.busy || (inCallback && gate.notifyEnding); });
    if (gate.busy) {
        return; // an uninit is ending this very thread
    }
    gate.busy = true;
    held_ = true;
}

LoginLifecycleLock::~LoginLifecycleLock()
{
    if (!held_) {
        return;
    }
    LifecycleGate &gate = Gate();
    {
        std::lock_guard<std::mutex> lock(gate.mutex);
        gate.busy = false;
        gate.notifyEnding = false;
    }
    gate.cv.notify_all();
}

void LoginLifecycleLock::EndingNotifyThread()
{
    LifecycleGate &gate = Gate();
    {
        std::lock_guard<std::mutex> lock(gate.mutex);
        gate.notifyEnding = true;
    }
    gate.cv.notify_all();
}

bool LoginOnNotifyThread()
{
    return KESO_MSG_IsQueueThread(LOGIN_SERVER_NOTIFY_MSG_NAME) != 0;
}

uint32_t LoginWaitForQueueThread(const char *queue)
{
    const auto start = std::chrono::steady_clock::now();
    if (KESO_MSG_WaitRunning(queue, kLoginThreadWaitMaxSteps * kThreadWaitStepMs) != KESO_MSG_OK) {
        return kLoginThreadWaitMaxSteps;
    }
    const auto waited = std::chrono::steady_clock::now() - start;
    return static_cast<uint32_t>(std::chrono::duration_cast<std::chrono::milliseconds>(waited).count() /
                                 kThreadWaitStepMs);
}

void LoginWaitForEventsDelivered()
{
    (void)KESO_MSG_WaitDelivered(LOGIN_SERVER_NOTIFY_MSG_NAME, kEndDeliveryWaitMs);
}

uint32_t LoginQueueFailure(uint32_t queueCode)
{
    switch (queueCode) {
    case KESO_MSG_OK:
        return 0;
    case KESO_MSG_ERR_NO_MEMORY:
    case KESO_MSG_ERR_THREAD: // no thread could be created: out of resources
        return LOGIN_E_ERR_MALLOC_FAILED;
    default: // the queue could not be made, or is being ended
        return LOGIN_E_ERR_NOT_RUNNING;
    }
}
