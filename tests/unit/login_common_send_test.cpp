// Sender pieces that need no server: the common headers, the proxy mask for
// log lines, header entries, the basic-authorization value, body copies and
// the local address toward a server.
#include <gtest/gtest.h>

#include <arpa/inet.h>

#include <cstring>
#include <string>
#include <vector>

#include "commlib.h"
#include "http/login_common.h"
#include "keso.h"
#include "zel_login/codes.h"

namespace
{

// Clears the whole entry first so that no stray bytes follow the texts. The copies are unbounded,
// so name and value must fit their fields with a terminator.
tagHTTP_HEADER Header(const char *name, const char *value)
{
    tagHTTP_HEADER h;
    std::memset(&h, 0, sizeof(h));
    std::strcpy(h.name, name);
    std::strcpy(h.value, value);
    return h;
}

// Fields not set here stay empty strings. An empty user_agent is what produces the row without an
// agent below.
UsgHttpHeader Values(const char *user_agent)
{
    UsgHttpHeader v;
    std::memset(&v, 0, sizeof(v));
    std::strcpy(v.version, "5.1.0");
    std::strcpy(v.app_id, "app-7");
    std::strcpy(v.os_name, "linux");
    std::strcpy(v.device_model, "room-x");
    std::strcpy(v.user_agent, user_agent);
    return v;
}

// Reads names in array order and keeps empty ones, so a spare entry shows up as "" instead of
// vanishing from the comparison.
std::vector<std::string> Names(const tagHTTP_REQUEST &r)
{
    std::vector<std::string> names;
    for (uint32_t i = 0; i < r.header_count; ++i) {
        names.push_back(r.headers[i].name);
    }
    return names;
}

// The order is the four terminal headers, the caller's own in their order, then the agent. The
// expected count is 4 + caller headers, plus 1 if the caller brought no agent: 4 + 1 + 1 = 6 in
// the first row, 4 + 2 = 6 in the second.
TEST(LoginCommonSend, CommonHeadersOrderAndUserAgent)
{
    const std::vector<std::string> terminal = {"x-request-terminal-version", "x-request-terminal-appid",
                                               "x-request-terminal-platform",
                                               "x-request-terminal-devicemodel"};
    struct Row {
        std::vector<tagHTTP_HEADER> caller;
        const char *agent;
        std::vector<std::string> want_tail; // after the four terminal headers
        uint32_t want_count;
    };
    const Row rows[] = {
        {{Header("X-Auth-Token", "t")}, "Agent/1", {"X-Auth-Token", "user-agent"}, 6},
        // A caller's User-Agent in any case suppresses ours: caller + 4.
        {{Header("User-Agent", "mine"), Header("A", "1")}, "Agent/1", {"User-Agent", "A"}, 6},
        // Two caller user agents are still counted once: never a short array.
        {{Header("user-agent", "a"), Header("USER-AGENT", "b")}, "Agent/1", {"user-agent", "USER-AGENT"}, 6},
        // No user agent set: the spare last entry stays empty (ignored).
        {{Header("A", "1")}, "", {"A", ""}, 6},
        {{}, "Agent/1", {"user-agent"}, 5},
    };
    for (const Row &row : rows) {
        tagHTTP_REQUEST r;
        std::memset(&r, 0, sizeof(r));
        r.headers = row.caller.empty() ? nullptr : row.caller.data();
        r.header_count = static_cast<uint32_t>(row.caller.size());
        std::vector<tagHTTP_HEADER> storage;
        ASSERT_EQ(AddCommonHeader(&r, Values(row.agent), &storage), 0u);
        // Must stop the test on a mismatch: the split after the fourth name and the fixed indexes
        // below would run outside a shorter array.
        ASSERT_EQ(r.header_count, row.want_count);
        std::vector<std::string> names = Names(r);
        std::vector<std::string> head(names.begin(), names.begin() + 4);
        std::vector<std::string> tail(names.begin() + 4, names.end());
        EXPECT_EQ(head, terminal);
        EXPECT_EQ(tail, row.want_tail);
        EXPECT_STREQ(r.headers[0].value, "5.1.0");
        EXPECT_STREQ(r.headers[3].value, "room-x");
        // True only where the module added its own lower-case entry at the end, the first and last
        // rows. The row with two caller agents ends in "USER-AGENT" and is skipped, since its
        // value is the caller's.
        if (row.want_tail.back() == "user-agent") {
            EXPECT_STREQ(r.headers[r.header_count - 1].value, "Agent/1");
        }
    }
}

// From 8 characters on, the first and the last six stay and the rest become '*', so n characters
// give n - 7 stars. The proxy address has 22 characters and therefore 15 stars; the length is
// kept.
TEST(LoginCommonSend, ProxyMaskKeepsFirstAndLastSix)
{
    struct Row {
        std::string in;
        std::string want;
    };
    const Row rows[] = {
        {"", ""},
        {"http://", "http://"},   // 7 characters: unmasked
        {"12345678", "1*345678"}, // 8: only the second becomes '*'
        {"http://proxy.corp:8080", "h***************p:8080"},
    };
    for (const Row &row : rows) {
        char out[256];
        ProxySensitiveConfig(row.in.c_str(), out, sizeof(out));
        EXPECT_EQ(std::string(out), row.want) << row.in;
    }
    // At most 256 bytes of input are used; the result always fits.
    std::string longer(400, 'a');
    // The buffer takes 255 characters and a terminator, and the result fills it: 1 kept + 248
    // stars + 6 kept = 255.
    char out[256];
    ProxySensitiveConfig(longer.c_str(), out, sizeof(out));
    EXPECT_EQ(std::strlen(out), 255u);
    EXPECT_EQ(out[0], 'a');
    EXPECT_EQ(std::string(out + 1, 248), std::string(248, '*'));
    EXPECT_EQ(std::string(out + 249), "aaaaaa");
}

// The return value is the number of entries written, 1 or 0. A refused value also clears the name,
// so an entry reused from an earlier call cannot be sent with its old content.
TEST(LoginCommonSend, AddHeaderLeavesEmptyValueOut)
{
    tagHTTP_HEADER h = Header("stale", "stale");
    EXPECT_EQ(addHeader(&h, "X-Auth-Token", "tok"), 1u);
    EXPECT_STREQ(h.name, "X-Auth-Token");
    EXPECT_STREQ(h.value, "tok");
    EXPECT_EQ(addHeader(&h, "X-Auth-Token", ""), 0u);
    EXPECT_STREQ(h.name, "");
    EXPECT_EQ(addHeader(&h, "X-Auth-Token", nullptr), 0u);
    std::string too_long(1024, 'v'); // does not fit char[1024] with its terminator
    EXPECT_EQ(addHeader(&h, "X", too_long.c_str()), 0u);
    EXPECT_STREQ(h.name, "");
}

// Encodes the expected value separately from the function under test. The string is built from the
// reported length, which therefore must not count a terminator.
std::string Base64(const std::string &plain)
{
    char out[256];
    uint32_t len = 0;
    EXPECT_EQ(PLX_BASE64Encode(reinterpret_cast<const uint8_t *>(plain.data()), plain.size(), out,
                               sizeof(out), &len),
              0u);
    return std::string(out, len);
}

TEST(LoginCommonSend, BasicAuthorizationValue)
{
    char *value = nullptr;
    uint32_t size = 0;
    // The password holds a colon and a space to show that it is encoded unchanged after the
    // joining colon. The last argument 1 asks for the " Basic " prefix with its leading space; 0,
    // used below, gives bare Base64.
    ASSERT_EQ(HTTP_CreateAuthCode("alice@corp", "p:ss w0rd", &value, &size, 1), 0u);
    std::string want = " Basic " + Base64("alice@corp:p:ss w0rd");
    EXPECT_EQ(std::string(value), want);
    EXPECT_EQ(size, want.size() + 1);
    LoginFreeSecret(&value);
    EXPECT_EQ(value, nullptr);

    ASSERT_EQ(HTTP_CreateAuthCode("u", "", &value, &size, 0), 0u);
    EXPECT_EQ(std::string(value), Base64("u:"));
    // The size includes the terminator: "u:" is 2 bytes, which encode to 4 characters, plus 1.
    EXPECT_EQ(size, 5u);
    LoginFreeSecret(&value);

    EXPECT_EQ(HTTP_CreateAuthCode(nullptr, "p", &value, &size, 1), LOGIN_E_ERR_PARAM_INVALID);
    EXPECT_EQ(HTTP_CreateAuthCode("u", "p", nullptr, &size, 1), LOGIN_E_ERR_PARAM_INVALID);
    // A credential that does not fit is refused, never sent cut short.
    std::string huge(600, 'x');
    EXPECT_EQ(HTTP_CreateAuthCode("u", huge.c_str(), &value, &size, 1), LOGIN_E_ERR_SECURE_FUNC_FAILED);
}

TEST(LoginCommonSend, StringFromBody)
{
    // Null input or zero length gives null, not an empty string, so a caller has to test the
    // result before using it.
    EXPECT_EQ(HTTP_GetStringFromBody(nullptr, 3), nullptr);
    EXPECT_EQ(HTTP_GetStringFromBody("abc", 0), nullptr);
    const char raw[] = {'{', '}', 'X', 'Y'}; // not terminated
    // The length decides where the copy ends, as the source has no terminator: 2 of the 4 bytes
    // are taken and the copy gets its own. The caller owns it and releases it with KESO_MemFree.
    char *copy = HTTP_GetStringFromBody(raw, 2);
    ASSERT_NE(copy, nullptr);
    EXPECT_STREQ(copy, "{}");
    KESO_MemFree(copy);
}

TEST(LoginCommonSend, LocalAddressTowardServer)
{
    char out[64];
    ASSERT_EQ(GetBestLocalIp("127.0.0.1", out, sizeof(out)), 0u);
    EXPECT_STREQ(out, "127.0.0.1");
    // Every loopback peer is reached from lo's own address.
    ASSERT_EQ(GetBestLocalIp("127.0.0.5", out, sizeof(out)), 0u);
    EXPECT_STREQ(out, "127.0.0.1");
    EXPECT_EQ(GetBestLocalIp("not-an-address", out, sizeof(out)), LOGIN_E_ERR_NO_LOCAL_IP);
    EXPECT_EQ(GetBestLocalIp(nullptr, out, sizeof(out)), LOGIN_E_ERR_PARAM_INVALID);

    // inet_addr returns the address in network byte order, so getIpString has to take it in that
    // order.
    EXPECT_EQ(getIpString(inet_addr("192.0.2.17"), out, sizeof(out)), 0u);
    EXPECT_STREQ(out, "192.0.2.17");
}

} // namespace
