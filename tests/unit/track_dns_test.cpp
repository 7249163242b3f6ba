// The DNS side of the tracking library: answers, the confirmed address,
// guaranteed lists, the domain strategy and the take-over address list.
#include "track.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace
{

// Checks address lookup and the texts that influence it through calls that fill a caller's list
// and return a code. In these tests 1 marks an argument that cannot be used and 2 an input that
// yields no address. The cache and the guaranteed lists outlive a single test, so the fixture
// resets them on both sides of each one. A guaranteed list has to be set before the lookup it
// should extend. Addrs copies the valid part of a list into a vector, so that order and length are
// compared together.
std::vector<std::string> Addrs(const DNS_IP_LIST_S &list)
{
    std::vector<std::string> out;
    for (uint32_t i = 0; i < list.count; ++i) {
        out.emplace_back(list.addrs[i]);
    }
    return out;
}

class TrackDnsTest : public ::testing::Test
{
  protected:
    void SetUp() override { Reset(); }
    void TearDown() override { Reset(); }
    static void Reset()
    {
        DnsClearCache();
        SetGuaranteedIpAddressesList("");
        // A record of zeros carries no addresses, so setting it removes the global list.
        DNS_GLOBAL_GUARANTEED_S none{};
        SetGlobalGuaranteedIpAddressesList(&none);
    }
};

TEST_F(TrackDnsTest, LiteralsComeBackAsTheOnlyAddress)
{
    DNS_IP_LIST_S list;
    ASSERT_EQ(DnsGetIpFromBuffer("10.1.2.3", &list), 0u);
    EXPECT_EQ(Addrs(list), std::vector<std::string>{"10.1.2.3"});
    // The brackets are removed and the address is written in lower case, so one address has one
    // spelling in the results.
    ASSERT_EQ(DnsGetIpFromBuffer("[2001:DB8::1]", &list), 0u);
    EXPECT_EQ(Addrs(list), std::vector<std::string>{"2001:db8::1"});
    EXPECT_EQ(DnsGetIpFromBuffer("", &list), 1u);
    EXPECT_EQ(DnsGetIpFromBuffer(nullptr, &list), 1u);
}

TEST_F(TrackDnsTest, ResolvedThenGuaranteedThenGlobalWithTheConfirmedAddressFirst)
{
    // "localhost" resolves without a network; the guaranteed lists extend it.
    ASSERT_EQ(SetGuaranteedIpAddressesList(" LocalHost = 192.0.2.10, [2001:db8::10] ; other.test=192.0.2.99"),
              0u);
    DNS_GLOBAL_GUARANTEED_S global{};
    const uint8_t g[4] = {198, 51, 100, 7};
    // Only slot 1 is filled. The answer below has a single global address, which shows that zero
    // slots are skipped, even one in front of a filled slot.
    std::memcpy(global.ipv4[1], g, 4);
    ASSERT_EQ(SetGlobalGuaranteedIpAddressesList(&global), 0u);

    DNS_IP_LIST_S list;
    ASSERT_EQ(DnsGetIpFromBuffer("localhost", &list), 0u);
    std::vector<std::string> got = Addrs(list);
    // At least one resolved address plus the three guaranteed ones. Localhost may resolve to one
    // or more addresses, so the guaranteed part is counted from the end.
    ASSERT_GE(got.size(), 4u);
    EXPECT_TRUE(got[0] == "127.0.0.1" || got[0] == "::1") << got[0];
    std::vector<std::string> tail(got.end() - 3, got.end());
    EXPECT_EQ(tail, (std::vector<std::string>{"192.0.2.10", "2001:db8::10", "198.51.100.7"}));

    // The name is matched without regard to case. The confirmed address moves from second-last
    // place to the front, and the count must stay the same.
    DnsAdjustIpList("LOCALHOST", "2001:db8::10");
    ASSERT_EQ(DnsGetIpFromBuffer("localhost", &list), 0u);
    EXPECT_STREQ(list.addrs[0], "2001:db8::10");
    EXPECT_EQ(list.count, got.size()) << "moved, not added";

    // A name nobody resolves still has its guaranteed addresses.
    ASSERT_EQ(DnsGetIpFromBuffer("other.test", &list), 0u);
    EXPECT_EQ(Addrs(list), (std::vector<std::string>{"192.0.2.99", "198.51.100.7"}));
}

TEST_F(TrackDnsTest, GuaranteedListSkipsBadEntriesAndReplacesThePreviousList)
{
    // One entry has no name, and b.test has no valid address. c.test keeps its good address and
    // loses only 999.1.1.1. The call returns 0 because something usable remains.
    EXPECT_EQ(SetGuaranteedIpAddressesList(
                  "a.test=192.0.2.1;=192.0.2.2;b.test=not-an-ip;c.test=192.0.2.3,999.1.1.1"),
              0u);
    DNS_IP_LIST_S list;
    ASSERT_EQ(DnsGetIpFromBuffer("a.test", &list), 0u);
    EXPECT_EQ(Addrs(list), std::vector<std::string>{"192.0.2.1"});
    ASSERT_EQ(DnsGetIpFromBuffer("c.test", &list), 0u);
    EXPECT_EQ(Addrs(list), std::vector<std::string>{"192.0.2.3"});
    EXPECT_EQ(DnsGetIpFromBuffer("b.test", &list), 2u);

    // A text with nothing usable returns 2 but still replaces the previous list, as the next
    // lookup of a.test shows.
    EXPECT_EQ(SetGuaranteedIpAddressesList("b.test=junk"), 2u) << "nothing usable";
    EXPECT_EQ(DnsGetIpFromBuffer("a.test", &list), 2u) << "the old list is gone";
    EXPECT_EQ(SetGuaranteedIpAddressesList(nullptr), 1u);
}

// uri is copied into a buffer and rewritten there with strategy; want is the buffer's expected
// content afterwards, also when ret reports a refusal.
struct DomainRow {
    const char *uri, *strategy, *want;
    uint32_t ret;
};

TEST_F(TrackDnsTest, DomainStrategyRewritesOnlyComHosts)
{
    // Only the last label of the host changes; a ".com" in the path and the port stay. An IP
    // address, a host under another ending, and the strategies "com" and "" leave the text alone
    // and return 0. "c/n" is no valid label, so it returns 1.
    const DomainRow rows[] = {
        {"https://conf.example.com:443/path.com", "cn", "https://conf.example.cn:443/path.com", 0},
        {"conf.example.COM", "eu", "conf.example.eu", 0},
        {"https://conf.example.com/x", "com", "https://conf.example.com/x", 0},
        {"https://conf.example.com/x", "", "https://conf.example.com/x", 0},
        {"https://10.0.0.1/x", "cn", "https://10.0.0.1/x", 0},
        {"https://conf.example.org/x", "cn", "https://conf.example.org/x", 0},
        {"https://conf.example.com/x", "c/n", "https://conf.example.com/x", 1},
        // A "://" that does not follow a scheme at the start is no host.
        {"https:/h.example/?u=a://conf.example.com", "cn", "https:/h.example/?u=a://conf.example.com", 0},
    };
    for (const DomainRow &r : rows) {
        char buf[128];
        std::strcpy(buf, r.uri);
        EXPECT_EQ(GetRightServerDomain(buf, sizeof(buf), r.strategy), r.ret) << r.uri << " " << r.strategy;
        EXPECT_STREQ(buf, r.want) << r.uri << " " << r.strategy;
    }
    // "a.example.longlabel" has 19 characters and needs 20 bytes, but the buffer has 16.
    char tight[16] = "a.example.com";
    EXPECT_EQ(GetRightServerDomain(tight, sizeof(tight), "longlabel"), 1u);
    EXPECT_STREQ(tight, "a.example.com") << "unchanged when it does not fit";
}

TEST_F(TrackDnsTest, TakeOverServerTextBecomesAddressPortPairs)
{
    DNS_ADDR_PORT_LIST_S list;
    // Semicolons and commas both separate entries, and blanks are skipped. The fifth entry repeats
    // the first and is dropped, so four remain. Without a port the entry gets 443, and an IPv6
    // address without brackets is read whole, its last group not taken for a port.
    ASSERT_EQ(GetLocalRegionAddrListByServer(
                  "192.0.2.5:8443; [2001:db8::5]:9443,192.0.2.6,2001:db8::6,192.0.2.5:8443", &list),
              0u);
    ASSERT_EQ(list.count, 4u);
    EXPECT_STREQ(list.entries[0].addr, "192.0.2.5");
    EXPECT_EQ(list.entries[0].port, 8443u);
    EXPECT_STREQ(list.entries[1].addr, "2001:db8::5");
    EXPECT_EQ(list.entries[1].port, 9443u);
    EXPECT_STREQ(list.entries[2].addr, "192.0.2.6");
    EXPECT_EQ(list.entries[2].port, 443u);
    EXPECT_STREQ(list.entries[3].addr, "2001:db8::6");
    EXPECT_EQ(list.entries[3].port, 443u);
    // A host name is not accepted as an address, and 70000 is above the highest port, 65535.
    EXPECT_EQ(GetLocalRegionAddrListByServer("host.invalid:70000;", &list), 2u);
    // 2^32 + 65535 is no port, not port 65535.
    EXPECT_EQ(GetLocalRegionAddrListByServer("192.0.2.5:4295032831;[2001:db8::5]:4294967739", &list), 2u);
    EXPECT_EQ(GetLocalRegionAddrListByServer(nullptr, &list), 1u);
}

} // namespace
