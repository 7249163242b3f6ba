#include "module_fixture.h"

#include <cstring>

#include "commlib.h"
#include "zel_login/zel_login.h"

namespace zeltest
{

EventLog &EventLog::Get()
{
    static EventLog log;
    return log;
}

void EventLog::Clear()
{
    std::lock_guard<std::mutex> lock(mutex_);
    events_.clear();
}

void EventLog::Add(const RecordedEvent &event)
{
    std::lock_guard<std::mutex> lock(mutex_);
    events_.push_back(event);
}

std::vector<RecordedEvent> EventLog::Snapshot()
{
    std::lock_guard<std::mutex> lock(mutex_);
    return events_;
}

size_t EventLog::Count(uint32_t id, int callback)
{
    std::lock_guard<std::mutex> lock(mutex_);
    size_t n = 0;
    for (const auto &e : events_) {
        n += (e.id == id && (callback == 0 || e.callback == callback)) ? 1 : 0;
    }
    return n;
}

bool EventLog::WaitFor(uint32_t id, std::chrono::milliseconds timeout, int callback)
{
    return WaitUntil([&] { return Count(id, callback) > 0; }, timeout);
}

namespace
{

void Record(uint32_t id, uint32_t p1, uint32_t p2, void *body, int callback)
{
    RecordedEvent e{id, p1, p2, body != nullptr, {}, callback};
    if (body != nullptr) {
        e.body.assign(static_cast<const char *>(body), strnlen(static_cast<const char *>(body), 256));
    }
    EventLog::Get().Add(e);
}

} // namespace

void RecordPlainCallback(uint32_t id, uint32_t p1, uint32_t p2, void *body)
{
    Record(id, p1, p2, body, 1);
}

void RecordExtendedCallback(uint32_t id, uint32_t p1, uint32_t p2, void *body)
{
    Record(id, p1, p2, body, 2);
}

void ModuleTest::SetUp()
{
    EventLog::Get().Clear();
    ASSERT_EQ(zel_login_init("", 1, "test-device"), 0u);
    ASSERT_EQ(zel_login_register_process_notifiy(RecordPlainCallback), 0u);
}

void ModuleTest::TearDown()
{
    zel_login_uninit();
    zel_commlib_log_stop();
    LogStream::ClearSensitiveWords();
}

void ModuleTest::StartLog(uint32_t level)
{
    ASSERT_EQ(zel_login_set_log_params(level, 4096, 1, dir_.path().c_str()), 0u);
}

std::string ModuleTest::LogText() const
{
    zel_commlib_log_stop();
    return ReadFile(dir_.file("native_sdk.txt"));
}

} // namespace zeltest
