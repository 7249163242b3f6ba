// cli_events_network.cpp - how the events of region queries and port probes show.
#include "cli_event_format.h"
#include "cli_names.h"

#include <zel_login/zel_login.h>

namespace zelcli
{
namespace
{

// Turns region query answers and port probe reports into JSON records and then into one-line
// texts. The table at the end ties a body's cast to its event id, and the texts depend on the key
// names set here; uuid stays in the record and is not printed.
Json::Value RegionRecord(const void *body)
{
    const auto *r = static_cast<const LOGIN_S_REGION_INFO *>(body);
    Json::Value rec;
    rec["regionIp"] = Text(r->region_ip);
    rec["uuid"] = Text(r->uuid);
    return rec;
}

std::string RegionPretty(const Event &e)
{
    if (e.result != 0) {
        return "Region query failed: " + DescribeResult(e.result);
    }
    return "The conference is served at " + e.record["regionIp"].asString();
}

// The end report of a port probe: each used entry's firewall mode, by group.
Json::Value PortReportRecord(const void *body)
{
    const auto *r = static_cast<const AnyPortDetectReport *>(body);
    Json::Value rec;
    rec["reachable"] = r->value;
    Json::Value groups(Json::arrayValue);
    for (const auto &group : r->modes) {
        Json::Value modes(Json::arrayValue);
        for (uint8_t mode : group) {
            // 0xFF marks an unused entry and is dropped: a group of 1, 0xFF, 3 becomes [1, 3].
            if (mode != 0xFF) {
                modes.append(mode);
            }
        }
        // Groups left empty are skipped, so a position in "modes" is not the group's original
        // index: if the first group is unused, the second lands at position 0.
        if (!modes.empty()) {
            groups.append(modes);
        }
    }
    rec["modes"] = groups;
    return rec;
}

std::string PortReportPretty(const Event &e)
{
    return "Port probes done: " + std::to_string(e.record["reachable"].asUInt()) + " reachable";
}

} // namespace

const FormatterTable &NetworkFormatters()
{
    static const FormatterTable kTable = {
        {LOGIN_E_EVT_QUERY_REGION_INFO_RESULT, RegionRecord, RegionPretty},
        {LOGIN_E_EVT_FIREWALL_DETECT_ANY_PORT_RESULT, PortReportRecord, PortReportPretty},
    };
    return kTable;
}

} // namespace zelcli
