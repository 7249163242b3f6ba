// Recording stand-ins for the C functions the JSON commands call: each
// records its name and a copy of what it was given, and returns the result
// a test set. Installed through the command table's seam.
#pragma once

#include <cstdint>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "service/service_commands.h"

namespace zeltest
{

struct StubCall {
    std::string function;
    std::vector<unsigned char> record; // the record argument, byte for byte
    std::string text;                  // a text argument (token, log path, cert path)
    std::string device_id;             // init
    int32_t verify_mode = -1;          // init
    uint32_t numbers[3] = {};          // log calls, logout
};

class StubCalls
{
  public:
    static StubCalls &Get();
    // Installs the stubs (every call returns `result`) and forgets earlier calls.
    void Install(uint32_t result = 0);
    void Uninstall();
    std::vector<StubCall> Calls();
    uint32_t result() const { return result_; }
    void Record(StubCall call);

    template <typename T> static T RecordAs(const StubCall &call)
    {
        T out{};
        std::memcpy(&out, call.record.data(),
                    sizeof(T) < call.record.size() ? sizeof(T) : call.record.size());
        return out;
    }

  private:
    std::mutex mutex_;
    std::vector<StubCall> calls_;
    uint32_t result_ = 0;
};

} // namespace zeltest
