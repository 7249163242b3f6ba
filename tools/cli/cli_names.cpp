// cli_names.cpp - readable results on top of the library's name and text
// functions: the client keeps no table of its own.
#include "cli_names.h"

#include <zel_login/zel_login.h>

#include <cstdio>

namespace zelcli
{
namespace
{

// The bases of the service codes (zel_login/names.h).
constexpr uint32_t kConferenceBase = 100000000u;
constexpr uint32_t kGatewayBase = 200000000u;
constexpr uint32_t kServiceRangeWidth = 100000000u;

} // namespace

const char *EventName(uint32_t event_id)
{
    return zel_login_event_name(event_id);
}

const char *ResultName(uint32_t result)
{
    return zel_login_result_name(result);
}

ServiceCode SplitServiceCode(uint32_t result)
{
    if (result > kGatewayBase && result < kGatewayBase + kServiceRangeWidth) {
        return {"gateway", result - kGatewayBase};
    }
    if (result > kConferenceBase && result < kConferenceBase + kServiceRangeWidth) {
        return {"conference management", result - kConferenceBase};
    }
    return {nullptr, 0};
}

std::string DescribeResult(uint32_t result)
{
    if (result == 0) {
        return "success";
    }
    const std::string code = std::to_string(result);
    const char *name = zel_login_result_name(result);
    if (name[0] != '\0') {
        return std::string(name) + " (" + code + "): " + zel_login_result_text(result);
    }
    ServiceCode service = SplitServiceCode(result);
    if (service.origin != nullptr) {
        return "service code " + std::to_string(service.code) + " from the " + service.origin + " (" + code +
               ")";
    }
    return "result " + code + ": " + zel_login_result_text(result);
}

std::string HexId(uint32_t id)
{
    char text[16];
    (void)std::snprintf(text, sizeof(text), "0x%08X", id); // ten characters: always fits
    return text;
}

} // namespace zelcli
