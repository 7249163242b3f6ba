// The one recorder of the module's events: both callbacks feed it, a test
// waits on it (a condition variable, bounded by kWaitBound) and reads what
// arrived in order.
#pragma once

#include <gtest/gtest.h>

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "test_env.h"

namespace zeltest
{

enum class Callback { kPlain, kExtended };

// A copy of one event as a callback received it. The body is valid only
// during the callback, so what the tests read is copied: the whole record for
// the events whose body is a record (As<T>), the text otherwise.
struct RecordedEvent {
    uint32_t id = 0;
    uint32_t param1 = 0;
    uint32_t param2 = 0;
    Callback callback = Callback::kPlain;
    bool hasBody = false;
    std::vector<uint8_t> record;      // record bodies
    std::string text;                 // other bodies, up to the first zero byte (at most 256 bytes)
    std::string jsonContent;          // the text the record points to: GET_SERVER_JSONDATA_RESULT's
                                      // answer, REG_REQUEST_SLIDER_RESULT's shadow image
    std::vector<uint8_t> entries;     // QUERY_CORPAPPLICANT_RESULT: the entries it points to
    std::vector<std::string> pointed; // the heap texts a pairing record points to, in field order

    // The record; a zero record (and a failure) when the body was not one.
    template <typename T> const T &As() const
    {
        if (record.size() < sizeof(T)) {
            ADD_FAILURE() << "event 0x" << std::hex << id << " carries no record of " << std::dec << sizeof(T)
                          << " bytes";
            static const T none{};
            return none;
        }
        return *reinterpret_cast<const T *>(record.data());
    }
};

class EventRecorder
{
  public:
    // Process-wide: the module's callbacks carry no user pointer.
    static EventRecorder &Get();
    // The two callbacks to register with the module.
    static void Plain(uint32_t id, uint32_t p1, uint32_t p2, void *body);
    static void Extended(uint32_t id, uint32_t p1, uint32_t p2, void *body);

    void Clear();
    // Every event of both callbacks, in the order of arrival.
    std::vector<RecordedEvent> All() const;
    // Every event that reached `which`, in the order of arrival.
    std::vector<RecordedEvent> Events(Callback which = Callback::kPlain) const;
    std::vector<RecordedEvent> Events(uint32_t id, Callback which = Callback::kPlain) const;
    size_t Count(uint32_t id, Callback which = Callback::kPlain) const;
    // Waits until the `nth` event `id` (counted from the last Clear) reached
    // `which`, and copies it into `out`.
    bool WaitFor(uint32_t id, RecordedEvent *out = nullptr, size_t nth = 1,
                 Callback which = Callback::kPlain) const;

  private:
    void Add(RecordedEvent event);

    mutable std::mutex mutex_;
    mutable std::condition_variable arrived_;
    std::vector<RecordedEvent> events_;
};

} // namespace zeltest
