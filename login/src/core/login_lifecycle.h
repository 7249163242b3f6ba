// login_lifecycle.h - what start, stop and the registrations share: the one
// lifecycle lock, the test for the notify thread, the bounded waits for the
// queue threads, and the mapping of queue-service failures to module codes.
#pragma once

#include <cstdint>

// Serialises LoginInit, LoginUninit and the two registrations, so that calls
// from any number of threads behave as if made one after another.
//
// A caller on the notify thread (inside a callback) waits for its turn like
// any other, with one exception: while an uninit is ending the notify thread,
// the callback does not get the lock (held() is false), since that uninit
// waits for the callback to return. The callback's call then acts as if it
// came just before that uninit.
class LoginLifecycleLock
{
  public:
    LoginLifecycleLock();
    ~LoginLifecycleLock();
    LoginLifecycleLock(const LoginLifecycleLock &) = delete;
    LoginLifecycleLock &operator=(const LoginLifecycleLock &) = delete;

    bool held() const { return held_; }
    // Called by the uninit holding the lock before it waits for and ends the
    // notify thread: callbacks waiting for the lock stop waiting.
    void EndingNotifyThread();

  private:
    bool held_ = false;
};

// True inside a callback: the caller runs on the thread of "UI_Login".
bool LoginOnNotifyThread();

// Largest number of 10 ms steps the start of a queue thread is waited for.
constexpr uint32_t kLoginThreadWaitMaxSteps = 500;

// Waits until the thread of `queue` runs, woken by its start, for at most
// kLoginThreadWaitMaxSteps steps of 10 ms. Returns the steps waited (rounded
// down), or kLoginThreadWaitMaxSteps when the thread did not start.
uint32_t LoginWaitForQueueThread(const char *queue);

// Waits until the notify thread has handed out every event posted before the
// call (its callbacks returned), for at most 2 s.
void LoginWaitForEventsDelivered();

// A failure of the queue service as the module's own code, so that no caller
// of start, stop or registration sees the service's numbers.
uint32_t LoginQueueFailure(uint32_t queueCode);
