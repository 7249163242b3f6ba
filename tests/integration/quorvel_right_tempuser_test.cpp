// Temporary users (requests 7 and 8) and the quick join (41) through the
// public interface against loopback simulator servers.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <utility>

#include <json/json.h>

#include "commlib.h"
#include "module_fixture.h"
#include "service_files.h"
#include "service_routes.h"
#include "signin/quorvel_right_auth.h"
#include "sim_server.h"
#include "test_env.h"
#include "zel_cfg.h"
#include "zel_login/zel_login.h"

namespace zeltest
{
namespace
{

constexpr const char *kAuthPath = "/v1/mmc/management/conferences/anonymous/auth";
constexpr const char *kSitePath = "/getClientParam.action";
constexpr const char *kQuickPath = "/v1/mmc/management/conferences/access/auth";
constexpr const char *kRandom = "q+R/s=T+u/v=="; // base64 with "+", "/", "="

// The content type is set to XML because the site stage answers in XML, unlike the JSON of the
// other stages.
zelsim::Reply Xml(const std::string &fixture)
{
    zelsim::Reply reply(200, ReadFixture("guest/" + fixture));
    reply.content_type = "text/xml";
    return reply;
}

// "random=<value>&..." -> the percent-decoded value.
std::string FormValue(const std::string &body, const std::string &name)
{
    const size_t at = body.find(name + "=");
    if (at == std::string::npos) {
        // A marker that differs from the empty string, so a missing field is not taken for an
        // empty one.
        return "<none>";
    }
    // For "random=a%2Bb&x=1" the "&" is at 12, so the length is 12 - 0 - 6 - 1 = 5 and the result
    // "a%2Bb". For the last field find gives npos; the length is then huge and substr stops at the
    // end of the body.
    const std::string coded = body.substr(at + name.size() + 1, body.find('&', at) - at - name.size() - 1);
    std::string plain;
    for (size_t i = 0; i < coded.size(); ++i) {
        // Needs two more characters after the "%"; a cut-off escape at the end is copied as it
        // stands. "%2B" becomes the character 43, a "+".
        if (coded[i] == '%' && i + 2 < coded.size()) {
            plain += static_cast<char>(std::stoi(coded.substr(i + 1, 2), nullptr, 16));
            i += 2;
        } else {
            // A bare "+" means a space in a form. A random sent without escaping its "+" would
            // therefore come back changed and fail the comparison.
            plain += coded[i] == '+' ? ' ' : coded[i];
        }
    }
    return plain;
}

class TempuserTest : public ModuleTest
{
  protected:
    // Addresses the simulator by host and port. The record starts zeroed, so fields a test does
    // not set are empty or 0.
    LOGIN_S_CONFINFO_PARAM Conf(const zelsim::Server &server, const char *password, uint32_t registe)
    {
        LOGIN_S_CONFINFO_PARAM p{};
        std::strcpy(p.server_url, "127.0.0.1");
        p.server_port = static_cast<uint32_t>(server.port());
        std::strcpy(p.conf_id, "912345678");
        std::strcpy(p.conf_pwd, password);
        p.registe = registe;
        return p;
    }
    // The first stage answers with the site address and the random for the second. The address
    // points back to the same server, so both requests land in one log in the order they were
    // sent.
    void ServeStageOne(zelsim::Server &server)
    {
        server.SetCase(
            "GET", kAuthPath,
            zelsim::Reply(200, "{\"siteUrl\":\"https://127.0.0.1:" + std::to_string(server.port()) +
                                   "\",\"random\":\"" + kRandom + "\"}"));
    }
};

// Follows a conference login through both stages: a GET that yields the site and the random, then
// a POST of that random to the site.
TEST_F(TempuserTest, TwoStagesWithAndWithoutPasswordAndAccount)
{
    struct Case {
        const char *password;
        uint32_t registe;
        const char *fixture;
        // An empty password must leave the header out, not send it empty.
        size_t passwordHeaders;
        bool hasBody;
        // Expected from the site's answer. The second case asks for 912345678 and gets 987654321,
        // which shows that the answer's number is the one reported.
        const char *confId;
    };
    const Case cases[] = {
        {"", 0, "nested.xml", 0, true, "912345678"},
        {"pa ss+word", 0, "flat.xml", 1, true, "987654321"},
        {"pw", 1, "account.xml", 1, true, "912345679"},
        {"pw", 1, "nested.xml", 1, false, ""}, // no account came back: no body
    };
    zelsim::Server &server = StartServer();
    ServeStageOne(server);
    StartModule();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.fixture);
        server.SetCase("POST", kSitePath, Xml(c.fixture));
        server.ClearLog();
        Events().Clear();
        const LOGIN_S_CONFINFO_PARAM p = Conf(server, c.password, c.registe);
        // 0 says only that the request was accepted; the outcome comes with the event.
        ASSERT_EQ(zel_login_get_tempuserinfo_from_confinfo(&p), 0u);
        RecordedEvent done;
        ASSERT_TRUE(Events().WaitFor(LOGIN_E_EVT_GET_TEMPUSER_RESULT, &done));
        EXPECT_EQ(done.param1, 0u);
        EXPECT_EQ(done.hasBody, c.hasBody);
        if (c.hasBody) {
            EXPECT_STREQ(done.As<LOGIN_S_TEMPUSER_INFO>().conf_id, c.confId);
        }
        // Two action notices, each before the result.
        const auto all = Events().Events();
        // Counts events of all kinds, so an extra notice or a second result would fail here.
        ASSERT_EQ(all.size(), 3u);
        EXPECT_EQ(all[0].id, LOGIN_E_EVT_JOIN_CONF_ACTION_NOTIFY);
        EXPECT_NE(all[0].text.find(kAuthPath), std::string::npos);
        EXPECT_EQ(all[1].id, LOGIN_E_EVT_JOIN_CONF_ACTION_NOTIFY);
        EXPECT_NE(
            all[1].text.find("/getClientParam.action?client=Mirado_PC&registe=" + std::to_string(c.registe)),
            std::string::npos);
        const auto requests = server.Requests();
        ASSERT_EQ(requests.size(), 2u);
        size_t headers = 0;
        // Counted by hand, because comparing the value with "" cannot tell an absent header from
        // an empty one.
        for (const auto &h : requests[0].headers) {
            headers += h.first == "X-Password" ? 1 : 0;
        }
        EXPECT_EQ(headers, c.passwordHeaders);
        EXPECT_EQ(requests[0].Header("X-Password"), c.password);
        EXPECT_EQ(FormValue(requests[1].body, "random"), kRandom); // "+" is not read back as a space
    }
    // The random and the password are credentials and must not show up in the log in plain form.
    EXPECT_EQ(LogText().find(kRandom), std::string::npos);
    EXPECT_EQ(LogText().find("pa ss+word"), std::string::npos);
}

// The number after "MMC." becomes the result, so "MMC.5" gives 5. An error code without such a
// number, and an answer without a random, end with the module's own errors.
TEST_F(TempuserTest, StageOneErrorsAndWhichReachTracking)
{
    struct Case {
        const char *answer;
        uint32_t result;
        // The code inside the record, which can differ from the event's result: the answer without
        // a random carries no service code, so it stays 0 there.
        uint32_t resultCode;
        // The waiting-room answer is the one error here that must not be written to the tracking
        // log.
        bool tracked;
    };
    const Case cases[] = {
        {R"({"error_code":"MMC.111070009","error_msg":"waiting room"})", 111070009u, 111070009u, false},
        {R"({"error_code":"MMC.5","error_msg":"no such conference"})", 5u, 5u, true},
        {R"({"error_code":"nonsense"})", LOGIN_E_ERR_SECURE_FUNC_FAILED, LOGIN_E_ERR_SECURE_FUNC_FAILED,
         true},
        {R"({"siteUrl":"https://127.0.0.1"})", LOGIN_E_ERR_JSON_PARSE_FAILED, 0, true}, // no random
    };
    zelsim::Server &server = StartServer();
    StartModule();
    const std::string trackLog = dir_.file("track.txt");
    ASSERT_EQ(UpdateLogConfig("track", trackLog.c_str(), 0, 3), 0u);
    // The events are not cleared between the cases, so each case waits for the next result in the
    // count.
    size_t nth = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.answer);
        server.SetCase("GET", kAuthPath, zelsim::Reply(200, c.answer));
        const std::string before = ReadFile(trackLog);
        const LOGIN_S_CONFINFO_PARAM p = Conf(server, "", 0);
        ASSERT_EQ(zel_login_get_tempuserinfo_from_confinfo(&p), 0u);
        RecordedEvent done;
        ASSERT_TRUE(Events().WaitFor(LOGIN_E_EVT_GET_TEMPUSER_RESULT, &done, ++nth));
        EXPECT_EQ(done.param1, c.result);
        EXPECT_EQ(done.As<LOGIN_S_TEMPUSER_INFO>().result_code, c.resultCode);
        // Looks only at what this case added; an entry from an earlier case would otherwise count
        // for it. This holds as long as the file only grows.
        const std::string added = ReadFile(trackLog).substr(before.size());
        EXPECT_EQ(added.find("result: 414100057") != std::string::npos, c.tracked);
    }
    // The request log was not cleared either, so this covers all cases: after an error in the
    // first stage the site is never asked.
    EXPECT_EQ(CountPath(server, kSitePath), 0u);
}

// Starts directly at the second stage with a given site address and random. The action name has to
// be added after the address's own path.
TEST_F(TempuserTest, SiteUrlKeepsItsPortAndPath)
{
    zelsim::Server &site = StartServer("127.0.0.2");
    site.SetCase("POST", "/branch/getClientParam.action", Xml("error.xml"));
    StartModule();
    LOGIN_S_RANDOM_PARAM r{};
    const std::string url = "https://127.0.0.2:" + std::to_string(site.port()) + "/branch";
    std::strcpy(r.site_url, url.c_str());
    std::strcpy(r.random, kRandom);
    // Unescaped, the "&" would end the field and the value would be read back as "id".
    std::strcpy(r.id_prefix, "id&x");
    r.client_type = 1;
    ASSERT_EQ(zel_login_get_tempuserinfo_from_random(&r), 0u);
    RecordedEvent done;
    ASSERT_TRUE(Events().WaitFor(LOGIN_E_EVT_GET_TEMPUSER_RESULT, &done));
    // Site codes are reported on top of 100000000, so 5 becomes 100000005.
    EXPECT_EQ(done.param1, 100000005u); // the site's resultCode 5
    EXPECT_STREQ(done.As<LOGIN_S_TEMPUSER_INFO>().result_desc, "conference not found");
    const auto requests = site.Requests();
    ASSERT_EQ(requests.size(), 1u);
    // client_type 1 selects the mobile client name; registe is 0 from the zeroed record.
    EXPECT_EQ(requests[0].query, "client=Mirado_Mobile&registe=0");
    EXPECT_EQ(FormValue(requests[0].body, "idPrefix"), "id&x");
}

// The signal-proxy address loses only a port suffix: an IPv6 literal keeps
// its address.
TEST(SignalProxyAddress, CutsOnlyThePort)
{
    // Without brackets an address with several colons has no port, so the "2" after the last colon
    // of 2001:db8::2 must stay. With brackets only what follows the "]" may be cut.
    const std::pair<const char *, const char *> cases[] = {
        {"proxy.test:8443", "proxy.test"}, {"10.0.0.2", "10.0.0.2"}, {"[2001:db8::2]:443", "[2001:db8::2]"},
        {"2001:db8::2", "2001:db8::2"},    {"[::1]", "[::1]"},       {"", ""},
    };
    for (const auto &c : cases) {
        char address[256] = {0};
        std::strcpy(address, c.first);
        EXPECT_EQ(CheckUrlFormatWithoutPort(address), c.second) << c.first;
    }
}

// ---- quick join -------------------------------------------------------------

constexpr const char *kQuickAnswer =
    R"({"confInfo":{"confID":"912345678","confMode":"RTC"},"accountInfo":{"account":"anon-1",
        "accessToken":"quick-token-secret"},"uuid":"u-1","serviceTp":{},"corpCfg":{}})";

// The quick join makes a single request in place of the two stages, and reports with its own
// event.
class QuickJoinTest : public TempuserTest
{
  protected:
    // nth is the position of the awaited result among those recorded so far. The checks are EXPECT
    // because ASSERT cannot be used in a function that returns a value; after a timeout the caller
    // gets an empty record.
    RecordedEvent Join(const LOGIN_S_CONFINFO_PARAM &p, size_t nth)
    {
        EXPECT_EQ(zel_login_quick_get_tempuserinfo_from_confinfo(&p), 0u);
        RecordedEvent done;
        EXPECT_TRUE(Events().WaitFor(LOGIN_E_EVT_QUICK_ANONYMOUS_JOIN_CONF_RESULT, &done, nth));
        return done;
    }
};

TEST_F(QuickJoinTest, FillsTheRecordAndEscapesTheBody)
{
    zelsim::Server &server = StartServer();
    server.SetCase("POST", kQuickPath, zelsim::Reply(200, kQuickAnswer));
    StartModule();
    // The password is pw"with\both: a quote and a backslash, the two characters that break a JSON
    // string when they are not escaped.
    LOGIN_S_CONFINFO_PARAM p = Conf(server, "pw\"with\\both", 0);
    std::strcpy(p.random, "rnd+1/=");
    std::strcpy(p.app_id, "app-1");
    std::strcpy(p.user_id, "user one");
    std::strcpy(p.corp_id, "corp");
    std::strcpy(p.signature, "sig-secret");
    std::strcpy(p.nonce, "n-1");
    // Read as a signed 32-bit number this would become 4102444800 - 4294967296 = -192522496.
    p.expire_time = 4102444800; // above 2^31
    const RecordedEvent done = Join(p, 1);
    EXPECT_EQ(done.param1, 0u);
    const auto &result = done.As<LOGIN_S_ANONYMOUS_JOIN_RESULT>();
    EXPECT_STREQ(result.conf_info.conf_id, "912345678");
    // The mode "RTC" of the answer is reported as 1.
    EXPECT_EQ(result.conf_info.conf_mode, 1u);
    EXPECT_STREQ(result.conf_info.account, "anon-1");

    char mac[1024] = {0};
    // One byte less than the buffer, so the last byte stays 0 and the text is terminated.
    ZelGetGlobalCfg(CFG_MAC_ADDRESS, mac, sizeof(mac) - 1);
    // Built from the user id, the corp id and the client name, with the space escaped as %20. The
    // same text is stored in the configuration and sent as macAddr.
    EXPECT_STREQ(mac, "user%20one-corp-Mirado_PC");
    const auto requests = server.Requests();
    ASSERT_EQ(requests.size(), 1u);
    Json::Value body;
    std::string error;
    // Parsing the body proves the escaping: a raw quote in the password would end the string
    // early.
    ASSERT_TRUE(zelsim::ParseJsonObject(requests[0].body, &body, &error)) << requests[0].body;
    EXPECT_EQ(body["password"].asString(), "pw\"with\\both");
    EXPECT_EQ(body["random"].asString(), "rnd+1/=");
    EXPECT_EQ(body["macAddr"].asString(), "user%20one-corp-Mirado_PC");
    EXPECT_EQ(body["appAuthInfo"]["expireTime"].asInt64(), 4102444800);
    EXPECT_EQ(body["appAuthInfo"]["signature"].asString(), "sig-secret");
    const std::string log = LogText();
    // The last entry is the password as it looks inside JSON, with the backslash before the quote,
    // since a logged request body would show it in that form.
    for (const char *secret : {"sig-secret", "rnd+1/=", "quick-token-secret", "pw\\\"with"}) {
        EXPECT_EQ(log.find(secret), std::string::npos) << secret;
    }
}

// The second try through the signal proxy needs all of these: access type 1, a proxy address, and
// a native server that answers 503 or cannot be reached. An error from the service itself is
// final.
TEST_F(QuickJoinTest, SignalProxyRetry)
{
    enum class Native { Status503, ServiceError, Refused };
    struct Case {
        uint32_t accessType;
        Native native;
        const char *proxy;
        size_t nativeAttempts;
        size_t proxyAttempts;
        uint32_t result;
    };
    const Case cases[] = {
        {1, Native::Status503, "127.0.0.2", 1, 1, 0},
        {1, Native::Status503, "", 1, 0, LOGIN_E_ERR_SERVER_ERROR},
        {0, Native::Status503, "127.0.0.2", 1, 0, LOGIN_E_ERR_SERVER_ERROR},
        {1, Native::ServiceError, "127.0.0.2", 1, 0, 111070010u},
        {1, Native::Refused, "127.0.0.2:1", 0, 1, 0}, // the proxy's own port is cut off
    };
    zelsim::Server &native = StartServer("127.0.0.1");
    zelsim::Server &proxy = StartServer("127.0.0.2", native.port());
    proxy.SetCase("POST", kQuickPath, zelsim::Reply(200, kQuickAnswer));
    StartModule();
    size_t nth = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(static_cast<int>(c.native));
        SCOPED_TRACE(c.accessType);
        native.ClearLog();
        proxy.ClearLog();
        native.SetCase("POST", kQuickPath,
                       c.native == Native::ServiceError
                           ? zelsim::Reply(400, R"({"error_code":"MMC.111070010","error_msg":"closed"})")
                           : zelsim::Reply(503, "{}"));
        LOGIN_S_CONFINFO_PARAM p = Conf(native, "", 0);
        if (c.native == Native::Refused) {
            // The port stays the native one, but at an address without a listener, so the
            // connection is refused and the native server logs no attempt.
            std::strcpy(p.server_url, "127.0.0.3"); // nothing listens there
        }
        p.access_type = c.accessType;
        std::strcpy(p.signal_proxy_addr, c.proxy);
        const RecordedEvent done = Join(p, ++nth);
        EXPECT_EQ(done.param1, c.result);
        EXPECT_EQ(CountPath(native, kQuickPath), c.nativeAttempts);
        EXPECT_EQ(CountPath(proxy, kQuickPath), c.proxyAttempts);
        // After a failure the record must not carry an account from an earlier join.
        EXPECT_EQ(std::string(done.As<LOGIN_S_ANONYMOUS_JOIN_RESULT>().conf_info.account),
                  c.result == 0 ? "anon-1" : "");
    }
}

// ---- against the simulated service ------------------------------------------

class SimulatedGuestTest : public TempuserTest
{
  protected:
    // Answers come from the simulated service instead of fixed cases, so it can remember which
    // randoms have been used.
    zelsim::Server &Serve()
    {
        std::string error;
        EXPECT_TRUE(service_.guest().Load(ZEL_SIM_CONFERENCES, &error)) << error;
        EXPECT_TRUE(service_.answers().Load(ZEL_SIM_DATA_DIR, "127.0.0.1", &error)) << error;
        zelsim::Server &server = StartServer();
        // The responder reaches service_ through this, so the fixture has to live until the last
        // request has been answered.
        server.SetResponder(
            [this](const zelsim::LoggedRequest &r, zelsim::Reply *out) { return service_.Respond(r, out); });
        return server;
    }
    zelsim::Service service_;
};

TEST_F(SimulatedGuestTest, TemporaryAccountAndQuickJoin)
{
    zelsim::Server &server = Serve();
    StartModule();
    LOGIN_S_CONFINFO_PARAM p = Conf(server, "guest-1234", 1);
    ASSERT_EQ(zel_login_get_tempuserinfo_from_confinfo(&p), 0u);
    RecordedEvent temp;
    ASSERT_TRUE(Events().WaitFor(LOGIN_E_EVT_GET_TEMPUSER_RESULT, &temp));
    EXPECT_EQ(temp.param1, 0u);
    EXPECT_STREQ(temp.As<LOGIN_S_TEMPUSER_INFO>().account, "tmp_user_01");
    EXPECT_STREQ(temp.As<LOGIN_S_TEMPUSER_INFO>().conf_id, "912345678");

    // The random is taken once: the same site exchange again is refused.
    const auto site = server.Requests().back();
    ASSERT_EQ(site.path, kSitePath);
    LOGIN_S_RANDOM_PARAM again{};
    std::strcpy(again.site_url, ("https://127.0.0.1:" + std::to_string(server.port())).c_str());
    // Decoded first, because the module escapes the value again when it sends it.
    const std::string used = FormValue(site.body, "random");
    std::strcpy(again.random, used.c_str());
    ASSERT_EQ(zel_login_get_tempuserinfo_from_random(&again), 0u);
    // Waits for the second result of this kind; the first is still recorded.
    ASSERT_TRUE(Events().WaitFor(LOGIN_E_EVT_GET_TEMPUSER_RESULT, &temp, 2));
    // The site's code 7 on top of 100000000.
    EXPECT_EQ(temp.param1, 100000007u);

    std::strcpy(p.random, "app-random");
    ASSERT_EQ(zel_login_quick_get_tempuserinfo_from_confinfo(&p), 0u);
    RecordedEvent quick;
    ASSERT_TRUE(Events().WaitFor(LOGIN_E_EVT_QUICK_ANONYMOUS_JOIN_CONF_RESULT, &quick));
    EXPECT_EQ(quick.param1, 0u);
    EXPECT_STREQ(quick.As<LOGIN_S_ANONYMOUS_JOIN_RESULT>().conf_info.account, "guest-912345678");
    // Checked only for being present, as the token's value is not fixed here.
    EXPECT_NE(quick.As<LOGIN_S_ANONYMOUS_JOIN_RESULT>().conf_info.access_token[0], '\0');

    std::strcpy(p.conf_pwd, "wrong");
    ASSERT_EQ(zel_login_get_tempuserinfo_from_confinfo(&p), 0u);
    // This is the third result, not the fourth: the quick join in between reports with a different
    // event.
    ASSERT_TRUE(Events().WaitFor(LOGIN_E_EVT_GET_TEMPUSER_RESULT, &temp, 3));
    EXPECT_EQ(temp.param1, 111070002u);
}

} // namespace
} // namespace zeltest
