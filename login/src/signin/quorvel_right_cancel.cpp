// quorvel_right_cancel.cpp - the pending sign-ins and their cancel.
#include "signin/quorvel_right_cancel.h"

#include <cstdint>
#include <mutex>

#include "core/login_log.h"
#include "http/login_common.h"

namespace
{

// Posting, ending, cancel and reset all hold the mutex across both the count change and the
// interrupt call, so a new post cannot slip in between the count reaching zero and the flag being
// lowered.
struct PendingSignIns {
    std::mutex mutex;
    uint32_t count = 0;
};

PendingSignIns &Pending()
{
    static PendingSignIns pending;
    return pending;
}

} // namespace

void SignInPosted()
{
    PendingSignIns &p = Pending();
    std::lock_guard<std::mutex> lock(p.mutex);
    ++p.count;
}

void SignInEnded()
{
    PendingSignIns &p = Pending();
    std::lock_guard<std::mutex> lock(p.mutex);
    // A handler run without a post (tests drive it directly) counts nothing.
    if (p.count > 0 && --p.count == 0) {
        LoginInterruptLower();
    }
}

void SignInCancel()
{
    PendingSignIns &p = Pending();
    std::lock_guard<std::mutex> lock(p.mutex);
    if (p.count == 0) {
        LOG_INFO("no sign-in to cancel");
        return;
    }
    LOG_INFO("cancel %u pending sign-in(s)", p.count);
    LoginInterruptRaise();
}

void SignInCancelReset()
{
    PendingSignIns &p = Pending();
    std::lock_guard<std::mutex> lock(p.mutex);
    // A late SignInEnded then finds zero and changes nothing.
    p.count = 0;
    LoginInterruptLower();
}
