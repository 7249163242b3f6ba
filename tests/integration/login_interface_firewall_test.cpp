// The firewall calls against real TCP ports on loopback: argument checks,
// the probes each slot starts, and the events the network tools' reports
// become.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "api/login_interface_firewall.h"
#include "module_fixture.h"
#include "sim_tcp_ports.h"
#include "zel_login/zel_login.h"

namespace
{

using namespace std::chrono_literals;

// GoogleTest builds a new fixture object for each test, so every test works with its own ports_.
// Tests that need the module running call StartModule() themselves; the argument checks below run
// without that call.
class FirewallTest : public zeltest::ModuleTest
{
  protected:
    // Cuts a name that is too long and still terminates it, so the unterminated names below have
    // to be made with memset instead.
    static void SetServer(StgServer *slot, const char *server, uint32_t port)
    {
        std::snprintf(slot->server, sizeof(slot->server), "%s", server);
        slot->port = port;
    }

    zelsim::TcpPorts ports_;
};

TEST_F(FirewallTest, RefusesMalformedLists)
{
    StgServerList list{};
    list.num_of_stg = 1;
    // The one slot in use is well formed, which leaves the null pointer or the count as the reason
    // for each refusal up to the loop's end.
    SetServer(&list.first_servers[0], "127.0.0.2", 1);
    EXPECT_EQ(zel_login_firewall_detect(1, nullptr), LOGIN_E_ERR_PARAM_INVALID);
    // Just outside the accepted range on both sides: the next test passes 4 slots and succeeds.
    for (uint32_t count : {0u, 5u}) {
        list.num_of_stg = count;
        EXPECT_EQ(zel_login_firewall_detect(1, &list), LOGIN_E_ERR_PARAM_INVALID) << count;
    }
    list.num_of_stg = 1;
    // Overwrites the whole array, last byte included, so no terminating zero remains. The port of
    // this entry is still 0, so the text is checked even where nothing would be probed.
    std::memset(list.second_servers[0].server, 'x', sizeof(list.second_servers[0].server));
    EXPECT_EQ(zel_login_firewall_detect(1, &list), LOGIN_E_ERR_PARAM_INVALID) << "unterminated";

    PortDetectGroupList groups{};
    EXPECT_EQ(zel_login_firewall_detect_any_port(1, nullptr), LOGIN_E_ERR_PARAM_INVALID);
    for (uint32_t count : {0u, 8u}) {
        groups.num_of_group = count;
        EXPECT_EQ(zel_login_firewall_detect_any_port(1, &groups), LOGIN_E_ERR_PARAM_INVALID) << count;
    }
    // Groups 0 to 5 stay zeroed, and an empty group is acceptable, so the refusal must come from
    // the last group, index 6.
    groups.num_of_group = 7;
    groups.groups[6].num = 5;
    EXPECT_EQ(zel_login_firewall_detect_any_port(1, &groups), LOGIN_E_ERR_PARAM_INVALID) << "group num 5";
    // Removes the previous reason for refusal and puts entries[0] in use, so its text is what
    // fails next.
    groups.groups[6].num = 1;
    std::memset(groups.groups[6].entries[0].server, 'x', sizeof(groups.groups[6].entries[0].server));
    EXPECT_EQ(zel_login_firewall_detect_any_port(1, &groups), LOGIN_E_ERR_PARAM_INVALID) << "unterminated";
}

// Slots whose ports are all 0 start nothing; two slots with both ports set
// give four results with the modes of their ports.
TEST_F(FirewallTest, ProbesEveryUsedServerOfEverySlot)
{
    StartModule();
    uint16_t open = ports_.Open("127.0.0.2");
    uint16_t closed = ports_.Closed("127.0.0.3");
    ASSERT_NE(open, 0);
    ASSERT_NE(closed, 0);
    // The largest list, with every name filled in: the zero ports alone keep it idle, and the call
    // still succeeds.
    StgServerList idle{};
    idle.num_of_stg = 4;
    for (int i = 0; i < 4; ++i) {
        SetServer(&idle.first_servers[i], "127.0.0.2", 0);
        SetServer(&idle.second_servers[i], "127.0.0.2", 0);
    }
    EXPECT_EQ(zel_login_firewall_detect(1, &idle), 0u);

    StgServerList list{};
    list.num_of_stg = 2;
    SetServer(&list.first_servers[0], "127.0.0.2", open);
    SetServer(&list.second_servers[0], "127.0.0.3", closed);
    // With open = 40000 (0x9C40) the slot holds 105536 (0x19C40), whose low 16 bits are 40000
    // again.
    SetServer(&list.first_servers[1], "127.0.0.2", 0x10000u | open); // only the low 16 bits count
    SetServer(&list.second_servers[1], "127.0.0.3", closed);
    // Index 2 lies beyond num_of_stg = 2; probing it would add a fifth event and break the count
    // below.
    SetServer(&list.first_servers[2], "127.0.0.2", open); // slot not used
    ASSERT_EQ(zel_login_firewall_detect(2, &list), 0u);
    ASSERT_TRUE(Events().WaitFor(LOGIN_E_EVT_FIREWALL_DETECT_RESULT, nullptr, 4));
    // The wait above is satisfied by four events, so the worker is waited for before the exact
    // count is taken.
    WaitForWorker();
    std::vector<zeltest::RecordedEvent> events = Events().Events(LOGIN_E_EVT_FIREWALL_DETECT_RESULT);
    ASSERT_EQ(events.size(), 4u) << "the idle list must have started nothing";
    std::vector<uint32_t> modes;
    for (const zeltest::RecordedEvent &e : events) {
        EXPECT_EQ(e.param1, 0u);
        modes.push_back(e.param2);
    }
    // The probes may finish in any order, so the modes are compared sorted.
    std::sort(modes.begin(), modes.end());
    EXPECT_EQ(modes, (std::vector<uint32_t>{0, 0, 1, 1}));
}

TEST_F(FirewallTest, AnyPortReportsBecomeTheirEvents)
{
    StartModule();
    uint16_t open = ports_.Open("127.0.0.4");
    ASSERT_NE(open, 0);
    PortDetectGroupList groups{};
    groups.num_of_group = 2;
    groups.groups[0].num = 1;
    groups.groups[0].entries[0].port = open;
    groups.groups[0].entries[0].kind = 3;
    std::snprintf(groups.groups[0].entries[0].server, sizeof(groups.groups[0].entries[0].server),
                  "127.0.0.4");
    groups.groups[1].num = 0; // passed on with no entries
    ASSERT_EQ(zel_login_firewall_detect_any_port(5, &groups), 0u);
    zeltest::RecordedEvent end;
    // The counts below are read without another wait, so they rely on this event being posted
    // after the single-port and group events.
    ASSERT_TRUE(Events().WaitFor(LOGIN_E_EVT_FIREWALL_DETECT_ANY_PORT_RESULT, &end));
    EXPECT_EQ(end.param2, 0u);
    const auto &report = end.As<AnyPortDetectReport>();
    EXPECT_EQ(report.kind, 2u);
    // The 5 passed as the first argument of the call comes back here.
    EXPECT_EQ(report.num, 5);
    EXPECT_EQ(report.modes[0][0], 0u);
    // One event for the single entry, then one for each of the two groups, the empty one included.
    EXPECT_EQ(Events().Count(LOGIN_E_EVT_FIREWALL_DETECT_RESULT), 1u);
    EXPECT_EQ(Events().Count(LOGIN_E_EVT_FIREWALL_DETECT_3PORT_RESULT), 2u);
    std::vector<uint32_t> masks; // the empty group reports at once, the other when its entry is done
    for (const zeltest::RecordedEvent &e : Events().Events(LOGIN_E_EVT_FIREWALL_DETECT_3PORT_RESULT)) {
        masks.push_back(e.param2);
    }
    // Left unsorted, unlike the modes in the test above, because the order of the two reports is
    // part of what is checked.
    EXPECT_EQ(masks, (std::vector<uint32_t>{0x0, 0x1}));
}

// The callbacks alone: an empty result sequence still reports (mode 0); a
// report kind the module does not know posts nothing.
TEST_F(FirewallTest, CallbacksOnEdgeRecords)
{
    StartModule();
    // The 7 must come back as param1, while the null pointers make the result sequence empty.
    NET_SINGLE_PORT_RESULT_S empty{7, nullptr, nullptr};
    zel_single_port_detect_ret_notify(&empty);
    zeltest::RecordedEvent event;
    ASSERT_TRUE(Events().WaitFor(LOGIN_E_EVT_FIREWALL_DETECT_RESULT, &event));
    EXPECT_EQ(event.param1, 7u);
    EXPECT_EQ(event.param2, 0u);

    NET_ANY_PORT_REPORT_S other{};
    other.kind = 3;
    zel_any_port_detect_ret_notify(&other);
    other.kind = NET_ANY_PORT_GROUP;
    // The first report carried value 0, so the 9 tells the two apart if both were posted.
    other.value = 9;
    zel_any_port_detect_ret_notify(&other); // a later event shows the first was dropped
    ASSERT_TRUE(Events().WaitFor(LOGIN_E_EVT_FIREWALL_DETECT_3PORT_RESULT, &event));
    EXPECT_EQ(event.param2, 9u);
    EXPECT_EQ(Events().Count(LOGIN_E_EVT_FIREWALL_DETECT_3PORT_RESULT), 1u);
    EXPECT_EQ(Events().Count(LOGIN_E_EVT_FIREWALL_DETECT_ANY_PORT_RESULT), 0u);
}

} // namespace
