// cli_names.cpp - name tables generated from the catalogue's X-macros.
#include "cli_names.h"

#include "core/login_catalog.h"

#include <cstdio>

namespace zelcli
{
namespace
{

struct EventRow {
    uint32_t id;
    const char *name;
};
#define ZELCLI_EVENT_ROW(name, logged) {name, #name},
const EventRow kEvents[] = {LOGIN_EVENT_LIST(ZELCLI_EVENT_ROW)};
#undef ZELCLI_EVENT_ROW

struct ResultRow {
    uint32_t code;
    const char *name;
    const char *meaning;
};
#define ZELCLI_RESULT_ROW(name, meaning) {name, #name, meaning},
const ResultRow kResults[] = {LOGIN_RESULT_LIST(ZELCLI_RESULT_ROW)};
#undef ZELCLI_RESULT_ROW

const ResultRow *FindResult(uint32_t code)
{
    for (const ResultRow &row : kResults) {
        if (row.code == code) {
            return &row;
        }
    }
    return nullptr;
}

// Service codes carry their origin in the base (the gateway's and the
// conference management's error-code bases).
constexpr uint32_t kGatewayBase = 200000000u;
constexpr uint32_t kConferenceBase = 100000000u;

} // namespace

const char *EventName(uint32_t event_id)
{
    for (const EventRow &row : kEvents) {
        if (row.id == event_id) {
            return row.name;
        }
    }
    return "";
}

const char *ResultName(uint32_t result)
{
    const ResultRow *row = FindResult(result);
    return row != nullptr ? row->name : "";
}

const char *ResultMeaning(uint32_t result)
{
    const ResultRow *row = FindResult(result);
    return row != nullptr ? row->meaning : "";
}

ServiceCode SplitServiceCode(uint32_t result)
{
    if (result > kGatewayBase && result < kGatewayBase + kConferenceBase) {
        return {"gateway", result - kGatewayBase};
    }
    if (result > kConferenceBase && result < kGatewayBase && FindResult(result) == nullptr) {
        return {"conference management", result - kConferenceBase};
    }
    return {nullptr, 0};
}

std::string DescribeResult(uint32_t result)
{
    if (result == 0) {
        return "success";
    }
    if (const ResultRow *row = FindResult(result)) {
        return std::string(row->name) + " (" + std::to_string(result) + "): " + row->meaning;
    }
    ServiceCode service = SplitServiceCode(result);
    if (service.origin != nullptr) {
        return "service code " + std::to_string(service.code) + " from the " + service.origin + " (" +
               std::to_string(result) + ")";
    }
    return "result " + std::to_string(result);
}

std::string HexId(uint32_t id)
{
    char text[16];
    std::snprintf(text, sizeof(text), "0x%08X", id);
    return text;
}

} // namespace zelcli
