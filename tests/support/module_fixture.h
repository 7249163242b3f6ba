// A test fixture that starts the module, records every event its callbacks
// receive, and stops the module cleanly at the end of each test.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "test_env.h"

namespace zeltest
{

struct RecordedEvent {
    uint32_t id;
    uint32_t param1;
    uint32_t param2;
    bool hasBody;
    std::string body; // the first bytes of the body, for text bodies
    int callback;     // 1 plain, 2 extended
};

// Process-wide event recorder for the module's two callbacks.
class EventLog
{
  public:
    static EventLog &Get();
    void Clear();
    void Add(const RecordedEvent &event);
    std::vector<RecordedEvent> Snapshot();
    // Waits until an event with `id` arrived on `callback` (0 = any).
    bool WaitFor(uint32_t id, std::chrono::milliseconds timeout, int callback = 0);
    size_t Count(uint32_t id, int callback = 0);

  private:
    std::mutex mutex_;
    std::vector<RecordedEvent> events_;
};

// The callbacks that feed EventLog; text bodies are recorded up to 256 bytes.
void RecordPlainCallback(uint32_t id, uint32_t p1, uint32_t p2, void *body);
void RecordExtendedCallback(uint32_t id, uint32_t p1, uint32_t p2, void *body);

class ModuleTest : public ::testing::Test
{
  protected:
    void SetUp() override;
    void TearDown() override;
    // Starts the log of the module into the test's directory.
    void StartLog(uint32_t level = 3);
    std::string LogText() const;

    TempDir dir_;
};

} // namespace zeltest
