// Single-port and any-port detection of the network-tools library against
// real TCP ports on 127.0.0.2 to 127.0.0.5 (open, refusing, never
// answering), on the library's detection thread (this program also runs
// under ThreadSanitizer).
#include "net_tools.h"

#include <arpa/inet.h>

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstring>
#include <map>
#include <mutex>
#include <vector>

#include "sim_tcp_ports.h"

namespace
{

using namespace std::chrono_literals;

// What the callbacks saw, in order; filled on the detection thread.
struct Seen {
    std::mutex mutex;
    std::condition_variable cv;
    // single[i] and single_results[i] come from the same callback; both are appended under one
    // lock.
    std::vector<NET_PORT_RESULT_S> single;
    std::vector<uint32_t> single_results;
    std::vector<NET_ANY_PORT_REPORT_S> any;

    // Both counts must be reached; passing 0 for one side leaves it out of the wait. A limit of 0
    // ms turns the call into a plain check of what has arrived.
    bool WaitFor(size_t singles, size_t reports, std::chrono::milliseconds limit)
    {
        std::unique_lock<std::mutex> lock(mutex);
        return cv.wait_for(lock, limit, [&] { return single.size() >= singles && any.size() >= reports; });
    }
};

// These callbacks get no user pointer, so they find the running test's Seen through this global.
Seen *g_seen = nullptr;

// The result comes as a half-open range [begin, end), which holds one element for a single port.
// That element is copied, so the test does not depend on the library's memory later.
void OnSingle(const NET_SINGLE_PORT_RESULT_S *result)
{
    std::lock_guard<std::mutex> lock(g_seen->mutex);
    EXPECT_EQ(result->end - result->begin, 1);
    g_seen->single.push_back(*result->begin);
    g_seen->single_results.push_back(result->result);
    g_seen->cv.notify_all();
}

// Appends in order of arrival, which the test on entries, groups and end relies on.
void OnAny(const NET_ANY_PORT_REPORT_S *report)
{
    std::lock_guard<std::mutex> lock(g_seen->mutex);
    g_seen->any.push_back(*report);
    g_seen->cv.notify_all();
}

// The limit of a probe and room for the thread to report it.
constexpr auto kReportWithin = std::chrono::milliseconds(NET_PORT_DETECT_LIMIT_MS) + 3s;

class NetToolsPort : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        // Set before init, so a callback on the detection thread cannot meet a null pointer.
        g_seen = &seen_;
        ASSERT_EQ(zel_net_tools_init(), 0u);
    }
    void TearDown() override
    {
        // The reverse of SetUp: uninit may still deliver callbacks, so the global is cleared after
        // it.
        zel_net_tools_uninit();
        g_seen = nullptr;
    }

    NET_ANY_PORT_ENTRY_S Entry(const char *ipv4, uint16_t port, uint8_t kind)
    {
        NET_ANY_PORT_ENTRY_S entry{};
        uint32_t family = 4;
        std::memcpy(entry.address, &family, sizeof(family));
        inet_pton(AF_INET, ipv4, entry.address + 4);
        entry.port = port;
        entry.kind = kind;
        return entry;
    }

    zelsim::TcpPorts ports_;
    Seen seen_;
};

// Eight probes started together over the three kinds of port: each reports
// once, with its own mode, num and type, within the limit.
TEST_F(NetToolsPort, EightProbesAtOnceEachReportTheirMode)
{
    struct Case {
        const char *address;
        uint16_t port;
        uint8_t mode;
    };
    std::vector<Case> cases;
    const char *addresses[] = {"127.0.0.2", "127.0.0.3", "127.0.0.4", "127.0.0.5"};
    // Each address adds an open and a closed port, giving eight cases with the open ones at even
    // indexes and the closed ones at odd indexes.
    for (const char *address : addresses) {
        uint16_t open = ports_.Open(address);
        uint16_t closed = ports_.Closed(address);
        ASSERT_NE(open, 0);
        ASSERT_NE(closed, 0);
        cases.push_back({address, open, NET_PORT_MODE_REACHABLE});
        cases.push_back({address, closed, NET_PORT_MODE_REFUSED});
    }
    uint16_t filtered = ports_.Filtered("127.0.0.2");
    ASSERT_NE(filtered, 0);
    cases[7] = {"127.0.0.2", filtered, NET_PORT_MODE_NO_ANSWER};
    for (size_t i = 0; i < cases.size(); ++i) {
        // The number 100 + i ties a report back to its case, so number 103 belongs to cases[3].
        // The type alternates with the index, to show that it is carried through per probe.
        ASSERT_EQ(zel_single_port_detect(static_cast<int32_t>(100 + i), cases[i].address, cases[i].port,
                                         i % 2 == 0 ? NET_PORT_TYPE_FIRST : NET_PORT_TYPE_SECOND, OnSingle),
                  0u);
    }
    ASSERT_TRUE(seen_.WaitFor(cases.size(), 0, kReportWithin));
    // Reports arrive in order of finishing, not of starting, so they are looked up by number.
    // emplace returns false for a number already present, which exposes a double report.
    std::map<int32_t, NET_PORT_RESULT_S> by_num;
    for (const NET_PORT_RESULT_S &r : seen_.single) {
        EXPECT_TRUE(by_num.emplace(r.num, r).second) << "reported twice: " << r.num;
    }
    for (size_t i = 0; i < cases.size(); ++i) {
        const NET_PORT_RESULT_S &r = by_num.at(static_cast<int32_t>(100 + i));
        EXPECT_EQ(r.mode, cases[i].mode) << i;
        EXPECT_EQ(r.port, cases[i].port);
        EXPECT_EQ(r.type, i % 2 == 0 ? NET_PORT_TYPE_FIRST : NET_PORT_TYPE_SECOND);
        // The extra 500 ms allows for scheduling delay after the limit has passed.
        EXPECT_LE(r.elapsed_ms, NET_PORT_DETECT_LIMIT_MS + 500u);
    }
    for (uint32_t result : seen_.single_results) {
        EXPECT_EQ(result, 0u);
    }
}

TEST_F(NetToolsPort, RefusesMalformedStarts)
{
    // Filled to the last byte with no terminator, so the host has no end within the permitted
    // length.
    char unterminated[NET_DETECT_HOST_LEN];
    std::memset(unterminated, 'a', sizeof(unterminated));
    EXPECT_EQ(zel_single_port_detect(1, nullptr, 80, 1, OnSingle), (uint32_t)NET_TOOLS_E_PARAM);
    EXPECT_EQ(zel_single_port_detect(1, "", 80, 1, OnSingle), (uint32_t)NET_TOOLS_E_PARAM);
    EXPECT_EQ(zel_single_port_detect(1, unterminated, 80, 1, OnSingle), (uint32_t)NET_TOOLS_E_PARAM);
    EXPECT_EQ(zel_single_port_detect(1, "127.0.0.1", 0, 1, OnSingle), (uint32_t)NET_TOOLS_E_PARAM);
    EXPECT_EQ(zel_single_port_detect(1, "127.0.0.1", 80, 3, OnSingle), (uint32_t)NET_TOOLS_E_PARAM);
    EXPECT_EQ(zel_single_port_detect(1, "127.0.0.1", 80, 1, nullptr), (uint32_t)NET_TOOLS_E_PARAM);
    NET_ANY_PORT_REQUEST_S request{};
    EXPECT_EQ(zel_any_port_detect(1, &request, OnAny), (uint32_t)NET_TOOLS_E_PARAM); // no group
    request.group_count = 8;
    EXPECT_EQ(zel_any_port_detect(1, &request, OnAny), (uint32_t)NET_TOOLS_E_PARAM);
    // Back to an accepted number of groups, so the entry count of 5 is what gets the next call
    // refused.
    request.group_count = 1;
    request.groups[0].count = 5;
    EXPECT_EQ(zel_any_port_detect(1, &request, OnAny), (uint32_t)NET_TOOLS_E_PARAM);
    EXPECT_FALSE(seen_.WaitFor(1, 1, 0ms));
}

// Two groups and an empty third: every entry reports (kind 0) before its
// group (kind 1), and the end (kind 2) comes once, last, with every mode.
TEST_F(NetToolsPort, AnyPortReportsEntriesThenGroupsThenTheEndOnce)
{
    uint16_t open = ports_.Open("127.0.0.3");
    uint16_t closed = ports_.Closed("127.0.0.3");
    ASSERT_NE(open, 0);
    ASSERT_NE(closed, 0);
    // Zeroing leaves groups[2].count at 0; that is the empty third group, which still gets its own
    // report.
    NET_ANY_PORT_REQUEST_S request{};
    request.group_count = 3;
    request.groups[0].count = 2;
    request.groups[0].entries[0] = Entry("127.0.0.3", open, 7);
    request.groups[0].entries[1] = Entry("127.0.0.3", closed, 8);
    request.groups[1].count = 2;
    request.groups[1].entries[0] = Entry("127.0.0.3", open, 9);
    // The port is valid and open on another address, so the missing address alone leads to the
    // "unresolved" mode expected below.
    request.groups[1].entries[1] = NET_ANY_PORT_ENTRY_S{}; // no address
    request.groups[1].entries[1].port = open;
    ASSERT_EQ(zel_any_port_detect(42, &request, OnAny), 0u);
    // 4 entries + 3 groups + the end.
    ASSERT_TRUE(seen_.WaitFor(0, 8, kReportWithin));
    std::vector<NET_ANY_PORT_REPORT_S> reports = seen_.any;
    ASSERT_EQ(reports.size(), 8u);
    EXPECT_EQ(reports.back().kind, (uint32_t)NET_ANY_PORT_DONE);
    uint32_t entries_done[3] = {0, 0, 0};
    std::map<uint32_t, uint32_t> group_mask;
    // i + 1 < size leaves out the last report, the end, which is checked separately.
    for (size_t i = 0; i + 1 < reports.size(); ++i) {
        const NET_ANY_PORT_REPORT_S &r = reports[i];
        EXPECT_EQ(r.num, 42);
        ASSERT_LT(r.group, 3u);
        if (r.kind == NET_ANY_PORT_ENTRY) {
            // count() looks without inserting, so a group appears in the map just once its own
            // report has come.
            EXPECT_EQ(group_mask.count(r.group), 0u) << "entry after its group";
            ++entries_done[r.group];
        } else {
            ASSERT_EQ(r.kind, (uint32_t)NET_ANY_PORT_GROUP);
            // The group's report has to wait for all its entries: 2 == 2 for the first two groups
            // and 0 == 0 for the empty one.
            EXPECT_EQ(entries_done[r.group], request.groups[r.group].count);
            group_mask[r.group] = r.value;
        }
    }
    // In groups 0 and 1 entry 0 is reachable and entry 1 is not, one refused and one unresolved,
    // and both masks are 0x1; the empty group has none.
    EXPECT_EQ(group_mask[0], 0x1u);
    EXPECT_EQ(group_mask[1], 0x1u);
    EXPECT_EQ(group_mask[2], 0x0u);
    const NET_ANY_PORT_REPORT_S &end = reports.back();
    EXPECT_EQ(end.value, 2u);
    EXPECT_EQ(end.modes[0][0], NET_PORT_MODE_REACHABLE);
    EXPECT_EQ(end.modes[0][1], NET_PORT_MODE_REFUSED);
    EXPECT_EQ(end.modes[1][0], NET_PORT_MODE_REACHABLE);
    EXPECT_EQ(end.modes[1][1], NET_PORT_MODE_UNRESOLVED);
    EXPECT_EQ(end.modes[2][0], NET_ANY_PORT_MODE_UNUSED);
    // Slots past a group's count are marked unused too, not just those of an empty group.
    EXPECT_EQ(end.modes[0][2], NET_ANY_PORT_MODE_UNUSED);
    for (const NET_ANY_PORT_REPORT_S &r : reports) {
        if (r.kind == NET_ANY_PORT_ENTRY && r.group == 0 && r.entry == 0) {
            EXPECT_EQ(r.entry_kind, 7);
            EXPECT_EQ(r.port, open);
        }
    }
}

// Uninit while probes wait on a port that never answers: every probe calls
// back exactly once before uninit returns, and none afterwards.
TEST_F(NetToolsPort, UninitCallsEveryProbeBackOnce)
{
    uint16_t filtered = ports_.Filtered("127.0.0.4");
    ASSERT_NE(filtered, 0);
    // The starts are not followed by a wait, so the stop below meets probes that have not been
    // answered.
    for (int32_t i = 0; i < 6; ++i) {
        ASSERT_EQ(zel_single_port_detect(i, "127.0.0.4", filtered, NET_PORT_TYPE_FIRST, OnSingle), 0u);
    }
    NET_ANY_PORT_REQUEST_S request{};
    request.group_count = 1;
    request.groups[0].count = 1;
    request.groups[0].entries[0] = Entry("127.0.0.4", filtered, 1);
    ASSERT_EQ(zel_any_port_detect(9, &request, OnAny), 0u);
    zel_net_tools_uninit();
    size_t singles = 0;
    size_t reports = 0;
    {
        // The lock is limited to this block, since WaitFor further down takes the same mutex.
        std::lock_guard<std::mutex> lock(seen_.mutex);
        singles = seen_.single.size();
        reports = seen_.any.size();
        std::map<int32_t, int> count;
        for (const NET_PORT_RESULT_S &r : seen_.single) {
            ++count[r.num];
            // The exact mode of an interrupted probe is left open; it just must not claim that the
            // port was reached.
            EXPECT_NE(r.mode, NET_PORT_MODE_REACHABLE);
        }
        EXPECT_EQ(count.size(), 6u);
        for (auto &entry : count) {
            EXPECT_EQ(entry.second, 1) << entry.first;
        }
    }
    EXPECT_EQ(singles, 6u);
    EXPECT_EQ(reports, 3u); // entry, group, end
    EXPECT_EQ(zel_single_port_detect(1, "127.0.0.4", filtered, 1, OnSingle), (uint32_t)NET_TOOLS_E_STOPPED);
    // Asks for one single-port report more than were counted, so a late callback within 200 ms
    // would make this fail.
    EXPECT_FALSE(seen_.WaitFor(singles + 1, 0, 200ms));
    ASSERT_EQ(zel_net_tools_init(), 0u); // for TearDown's uninit
}

} // namespace
