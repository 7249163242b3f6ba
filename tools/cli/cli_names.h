// cli_names.h - names and readable texts of events and result codes, from
// the library's public name and text functions (zel_login/names.h).
#pragma once

#include <cstdint>
#include <string>

namespace zelcli
{

// "LOGIN_E_EVT_..." or "" for an id the module never delivers.
const char *EventName(uint32_t event_id);

// "LOGIN_E_ERR_..." or "" when the code is not one of the module's own.
const char *ResultName(uint32_t result);

// A service code passed through by the module: the gateway's
// (200000000 + n) or the conference management's (100000000 + n).
struct ServiceCode {
    const char *origin; // "gateway", "conference management", or nullptr
    uint32_t code;      // n
};
ServiceCode SplitServiceCode(uint32_t result);

// One readable phrase: "success", "LOGIN_E_ERR_TIMEOUT (412100003): The time
// limit ran out ...", "service code 10401 from the gateway (200010401)".
std::string DescribeResult(uint32_t result);

// "0x8F000037"
std::string HexId(uint32_t id);

} // namespace zelcli
