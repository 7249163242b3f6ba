// StringHelper: splitting, IPv6 brackets, default ports, encodings.
#include "commlib.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{

using StringHelper::Split;

TEST(CommlibString, Split)
{
    using V = std::vector<std::string>;
    EXPECT_EQ(Split("a;b;c", ";"), (V{"a", "b", "c"}));
    EXPECT_EQ(Split("a;;b;", ";"), (V{"a", "", "b", ""}));
    EXPECT_EQ(Split("a::b", "::"), (V{"a", "b"}));
    EXPECT_EQ(Split("", ";"), V{});
    EXPECT_EQ(Split("abc", ""), V{"abc"});
    EXPECT_EQ(Split("abc", ";"), V{"abc"});
}

TEST(CommlibString, Ipv6Brackets)
{
    const std::pair<const char *, const char *> add[] = {
        {"fe80::1", "[fe80::1]"},
        {"::1", "[::1]"},
        {"2001:db8::8a2e:370:7334", "[2001:db8::8a2e:370:7334]"},
        {"fe80::1%eth0", "[fe80::1%eth0]"},
        {"[fe80::1]", "[fe80::1]"},
        {"10.0.0.1", "10.0.0.1"},
        {"host.example", "host.example"},
        {"host:443", "host:443"},
        {"", ""},
        {"not:an::v6::addr", "not:an::v6::addr"},
    };
    for (const auto &c : add) {
        EXPECT_EQ(StringHelper::Ipv6AddrCheckAndAddBrackets(c.first), c.second) << c.first;
    }
    EXPECT_EQ(StringHelper::RemoveIpv6Brackets("[fe80::1]"), "fe80::1");
    EXPECT_EQ(StringHelper::RemoveIpv6Brackets("[::1]:443"), "[::1]:443");
    EXPECT_EQ(StringHelper::RemoveIpv6Brackets("[host]"), "[host]");
    EXPECT_EQ(StringHelper::RemoveIpv6Brackets("10.0.0.1"), "10.0.0.1");
}

TEST(CommlibString, DefaultPorts)
{
    const std::pair<const char *, const char *> cases[] = {
        {"host.example", "host.example:443"},
        {"host.example:8443", "host.example:8443"},
        {"10.0.0.1", "10.0.0.1:443"},
        {"[::1]", "[::1]:443"},
        {"::1", "[::1]:443"},
        {"[::1]:80", "[::1]:80"},
        {"host:", "host:443"},
        {"https://host.example/path?a=1", "https://host.example:443/path?a=1"},
        {"https://[fe80::1]:9/x", "https://[fe80::1]:9/x"},
        // User info is neither host nor port.
        {"http://user:pass@proxy.example:3128", "http://user:pass@proxy.example:3128"},
        {"http://user:pass@proxy.example/x", "http://user:pass@proxy.example:443/x"},
        {"host.example:009813", "host.example:009813"},
        {"", ""},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(StringHelper::AddDefaultPort(c.first, 443), c.second) << c.first;
        EXPECT_EQ(StringHelper::AppendDefaultPort(c.first, "443"), c.second) << c.first;
    }
    EXPECT_EQ(StringHelper::AppendDefaultPort("host", "abc"), "host");
    EXPECT_EQ(StringHelper::AppendDefaultPort("host", "70000"), "host");
    EXPECT_EQ(StringHelper::AddDefaultPort("host", 0), "host");
}

TEST(CommlibString, ReplaceDomain)
{
    EXPECT_EQ(StringHelper::ReplaceDomain("https://cfg.example:8443/a/b?x=1", "proxy.example"),
              "https://proxy.example:8443/a/b?x=1");
    EXPECT_EQ(StringHelper::ReplaceDomain("https://cfg.example/a", "10.0.0.5:9443"),
              "https://10.0.0.5:9443/a");
    EXPECT_EQ(StringHelper::ReplaceDomain("https://cfg.example/a", "fe80::5"), "https://[fe80::5]/a");
    EXPECT_EQ(StringHelper::ReplaceDomain("https://[fe80::1]:443/a", "[fe80::2]"), "https://[fe80::2]:443/a");
    EXPECT_EQ(StringHelper::ReplaceDomain("https://cfg.example/a", ""), "https://cfg.example/a");
    EXPECT_EQ(StringHelper::ReplaceDomain("https://u:p@cfg.example:8443/a", "proxy.example"),
              "https://u:p@proxy.example:8443/a");
}

TEST(CommlibString, UrlEncodeAndJsonEscape)
{
    EXPECT_EQ(StringHelper::UrlEncode("AZaz09-_.~"), "AZaz09-_.~");
    EXPECT_EQ(StringHelper::UrlEncode("a b&c=d/e?+%"), "a%20b%26c%3Dd%2Fe%3F%2B%25");
    EXPECT_EQ(StringHelper::UrlEncode("\xe4\xbd\xa0"), "%E4%BD%A0");
    EXPECT_EQ(StringHelper::UrlEncode(std::string("\0x", 2)), "%00x");

    EXPECT_EQ(StringHelper::JsonEscape(R"(say "hi" \o/)"), R"(say \"hi\" \\o/)");
    EXPECT_EQ(StringHelper::JsonEscape("a\nb\tc\x01\x1f"), "a\\u000ab\\u0009c\\u0001\\u001f");
    EXPECT_EQ(StringHelper::JsonEscape("\xe4\xbd\xa0/"), "\xe4\xbd\xa0/");
}

TEST(CommlibString, AddressRecordForServerTexts)
{
    ZEL_ADDR_IP_S v4 = zel_get_addr_ip("127.0.0.1");
    EXPECT_EQ(v4.family, static_cast<uint32_t>(ZEL_ADDR_FAMILY_IPV4));
    EXPECT_EQ(v4.addr[0], 127);
    EXPECT_EQ(v4.addr[3], 1);
    EXPECT_EQ(v4.addr[4], 0);

    ZEL_ADDR_IP_S v6 = zel_get_addr_ip("[::1]");
    EXPECT_EQ(v6.family, static_cast<uint32_t>(ZEL_ADDR_FAMILY_IPV6));
    EXPECT_EQ(v6.addr[15], 1);

    ZEL_ADDR_IP_S local = zel_get_addr_ip("localhost");
    EXPECT_NE(local.family, static_cast<uint32_t>(ZEL_ADDR_FAMILY_NONE));

    for (const char *none : {"", "no-such-host.invalid"}) {
        ZEL_ADDR_IP_S r = zel_get_addr_ip(none);
        EXPECT_EQ(r.family, static_cast<uint32_t>(ZEL_ADDR_FAMILY_NONE)) << none;
    }
    EXPECT_EQ(zel_get_addr_ip(nullptr).family, static_cast<uint32_t>(ZEL_ADDR_FAMILY_NONE));
}

} // namespace
