// service_channel.cpp - rings of owned texts and the channel around them.
#include "service_channel.h"

#include <cstdlib>
#include <cstring>

#include "core/login_log.h"

// Passes heap texts between threads through two fixed rings, one for incoming commands and one for
// outgoing texts. A push on the channel takes ownership whatever happens: the text is either
// queued or wiped and freed, so the caller must not touch it afterwards. A take hands ownership to
// the caller. The rings alone do not guard against several producers or takers; ServiceChannel
// runs each push and take under its mutex.
ServiceRing::~ServiceRing()
{
    while (char *text = Take()) {
        ServiceFreeText(text);
    }
}

bool ServiceRing::Push(char *text)
{
    const uint32_t write = write_.load(std::memory_order_relaxed);
    // The unsigned difference stays right when the indices wrap past 32 bits. With write 2050 and
    // read 3 it is 2047, so one more text fits, in slot 2050 AND 2047 = 2.
    if (write - read_.load(std::memory_order_acquire) >= kServiceRingSlots) {
        return false;
    }
    slots_[write & (kServiceRingSlots - 1)] = text;
    write_.store(write + 1, std::memory_order_release);
    return true;
}

char *ServiceRing::Take()
{
    const uint32_t read = read_.load(std::memory_order_relaxed);
    if (read == write_.load(std::memory_order_acquire)) {
        return nullptr;
    }
    char *&slot = slots_[read & (kServiceRingSlots - 1)];
    char *text = slot;
    slot = nullptr;
    read_.store(read + 1, std::memory_order_release);
    return text;
}

void ServiceFreeText(char *text)
{
    if (text != nullptr) {
        KESO_SecureZero(text, std::strlen(text));
        std::free(text);
    }
}

ServiceChannel::ServiceChannel(const char *name) : name_(name)
{
    const uint32_t ret = KESO_MutexInitRecursive(&mutex_);
    if (ret != 0) {
        // Without its mutex the channel cannot be shared: it refuses every text.
        LOG_ERR("%s KESO_MutexInitRecursive failed ret:0x%x", name_, ret);
        mutex_ = nullptr;
    }
}

ServiceChannel::~ServiceChannel()
{
    if (mutex_ != nullptr) {
        KESO_MutexDestroy(mutex_);
    }
}

bool ServiceChannel::PushInbound(char *text)
{
    bool queued = false;
    if (mutex_ != nullptr) {
        Hold hold(*this);
        queued = inbound_.Push(text);
    }
    if (!queued) {
        LOG_ERR("%s inbound ring full (%u texts) or no mutex: command dropped", name_, kServiceRingSlots);
        ServiceFreeText(text);
    }
    return queued;
}

char *ServiceChannel::TakeInbound()
{
    // This test without the lock is only a shortcut: another thread may empty the ring before the
    // lock is held, and Take then returns null.
    if (mutex_ == nullptr || inbound_.Empty()) {
        return nullptr;
    }
    Hold hold(*this);
    return inbound_.Take();
}

bool ServiceChannel::PushOutbound(char *text, size_t length)
{
    if (mutex_ == nullptr || text == nullptr || length == 0 || length > kServiceMaxText) {
        LOG_ERR("%s outbound text refused (length %zu)", name_, length);
        ServiceFreeText(text);
        return false;
    }
    bool queued = false;
    {
        Hold hold(*this);
        queued = outbound_.Push(text);
    }
    if (!queued) {
        LOG_ERR("%s outbound ring full (%u texts): text dropped", name_, kServiceRingSlots);
        ServiceFreeText(text);
    }
    return queued;
}

char *ServiceChannel::TakeOutbound()
{
    if (mutex_ == nullptr || outbound_.Empty()) {
        return nullptr;
    }
    Hold hold(*this);
    return outbound_.Take();
}
