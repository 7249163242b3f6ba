// cli_cmd_firewall.cpp - firewall: probes whether TCP connections to the
// given servers and ports get through, side by side, and shows the report
// as a table (--pretty) or one JSON line per probe and the end report.
#include "cli_commands.h"
#include "cli_fields.h"
#include "cli_run.h"

#include <zel_login/zel_login.h>

#include <cstdio>
#include <cstring>
#include <string>

namespace zelcli
{
namespace
{

const Command kFirewallCmd = {
    "firewall",
    "probe TCP servers and ports through the local firewall",
    kCommonGroup | kFirewallGroup,
    false,
    nullptr,
    "Start the simulator with --tcp-listen 127.0.0.1:PORT for a port that is open;\n"
    "a port nothing listens on is refused. Exit code 1 when a probe did not get\n"
    "through.\n"};

// The firewall modes of the end report.
const char *ModeText(unsigned mode)
{
    // The index is the mode number from the report, so the order of these texts must follow that
    // numbering.
    static const char *const kModes[] = {"reachable", "refused", "no answer", "no address"};
    return mode < 4 ? kModes[mode] : "unknown";
}

// Row i pairs probe i with modes[i], so the probes must keep the order in which RunFirewall put
// them into the group. A probe without a mode gets 0xFF, which ModeText turns into "unknown"; a
// short or empty list therefore still prints a row for each probe.
void PrintTable(const RequestOptions &r, const Json::Value &modes)
{
    std::printf("%-40s %-6s %s\n", "SERVER", "PORT", "RESULT");
    for (size_t i = 0; i < r.probes.size(); ++i) {
        const unsigned mode = i < modes.size() ? modes[static_cast<Json::ArrayIndex>(i)].asUInt() : 0xFFu;
        std::printf("%-40s %-6u %s\n", r.probes[i].host.c_str(), r.probes[i].port, ModeText(mode));
    }
    (void)std::fflush(stdout);
}

} // namespace

int RunFirewall(int argc, char **argv, int first)
{
    Run run(kFirewallCmd);
    int rc = run.Begin(argc, argv, first);
    // A negative result means go on; zero or more is an exit code to return at once.
    if (rc >= 0) {
        return rc;
    }
    const RequestOptions &r = run.options().request;
    if (r.probes.empty()) {
        return run.Fail(kExitUsage, "needs --probe HOST:PORT (see 'zel-login help firewall')");
    }
    PortDetectGroupList groups{};
    groups.num_of_group = 1;
    PortDetectGroup &group = groups.groups[0];
    group.num = static_cast<uint32_t>(r.probes.size());
    for (size_t i = 0; i < r.probes.size(); ++i) {
        PortDetectEntry &entry = group.entries[i];
        entry.port = static_cast<uint16_t>(r.probes[i].port);
        // A host that does not fit its field ends the run here, before anything is posted.
        if (!Put(entry.server, r.probes[i].host)) {
            return run.Fail(kExitUsage, "the probe's host " + r.probes[i].host + " is too long");
        }
    }
    const bool pretty = run.options().common.pretty;
    if (pretty) {
        // Replaced before the request is posted, so that no event of the probe reaches the default
        // printer.
        run.set_printer([](const Event &) {}); // the table says it all
    }
    const uint32_t posted = zel_login_firewall_detect_any_port(0, &groups);
    Event report;
    rc = run.Finish(posted, LOGIN_E_EVT_FIREWALL_DETECT_ANY_PORT_RESULT, "port probe", &report);
    if (rc != kExitOk) {
        return rc;
    }
    // The outer list has one element per group and one group was sent, hence index 0. Without it
    // the null value has size 0 and the table shows "unknown".
    const Json::Value modes = report.record["modes"].empty() ? Json::Value() : report.record["modes"][0];
    if (pretty) {
        PrintTable(r, modes);
    }
    // With three probes and two reachable this is false and the run ends with kExitRefused, after
    // the table has been printed.
    const bool all = report.record["reachable"].asUInt() == r.probes.size();
    return all ? kExitOk : run.Fail(kExitRefused, "not every probe got through");
}

} // namespace zelcli
