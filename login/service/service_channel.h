// service_channel.h - the service's message channels: rings of owned texts.
//
// A ring holds 2048 heap texts. Its write and read indices only ever grow
// (slot = index AND 2047), so full is write - read = 2048 and empty is
// write == read. A full ring never blocks its producer: the text is dropped
// and the drop is logged.
//
// Threads: any thread may push (host threads, "LoginSrv", the notify thread)
// and any may take; both happen under the channel's recursive mutex. The
// indices are atomics so that the lock-free "is there anything" test of a
// polling host sees a published slot with its text.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

#include "keso.h"

// Largest text a ring accepts (bytes without the terminator).
constexpr size_t kServiceMaxText = 0x63FFFFF;
constexpr uint32_t kServiceRingSlots = 2048;

class ServiceRing
{
  public:
    ServiceRing() = default;
    ~ServiceRing(); // wipes and frees what was never taken
    ServiceRing(const ServiceRing &) = delete;
    ServiceRing &operator=(const ServiceRing &) = delete;

    // Takes ownership of a malloc'd text; false when full (the caller still owns it).
    bool Push(char *text);
    // The oldest text (ownership passes to the caller), or null when empty.
    char *Take();
    bool Empty() const
    {
        return write_.load(std::memory_order_acquire) == read_.load(std::memory_order_acquire);
    }

  private:
    std::atomic<uint32_t> write_{0};
    std::atomic<uint32_t> read_{0};
    char *slots_[kServiceRingSlots] = {};
};

// Wipes a zero-terminated heap text and frees it (null is ignored).
void ServiceFreeText(char *text);

class ServiceChannel
{
  public:
    explicit ServiceChannel(const char *name);
    ~ServiceChannel();
    ServiceChannel(const ServiceChannel &) = delete;
    ServiceChannel &operator=(const ServiceChannel &) = delete;

    // Inbound: takes a malloc'd command text; a full ring wipes and frees it.
    bool PushInbound(char *text);
    char *TakeInbound();
    // Outbound: takes a malloc'd text of `length` bytes (1 to
    // kServiceMaxText) plus its terminator; refused or full, it is wiped
    // and freed and nothing is queued.
    bool PushOutbound(char *text, size_t length);
    char *TakeOutbound();

    // Holds the channel's mutex for a caller that must push and take as one
    // step (the synchronous call). A channel without a mutex refuses every
    // text, so there is nothing to hold.
    class Hold
    {
      public:
        explicit Hold(ServiceChannel &channel) : channel_(channel)
        {
            if (channel_.mutex_ != nullptr) {
                KESO_MutexLock(channel_.mutex_);
            }
        }
        ~Hold()
        {
            if (channel_.mutex_ != nullptr) {
                KESO_MutexUnLock(channel_.mutex_);
            }
        }
        Hold(const Hold &) = delete;
        Hold &operator=(const Hold &) = delete;

      private:
        ServiceChannel &channel_;
    };

  private:
    const char *name_;
    KESO_MUTEX_HANDLE mutex_ = nullptr;
    ServiceRing inbound_;
    ServiceRing outbound_;
};
