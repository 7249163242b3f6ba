// The anonymous dialogue (requests 71 to 76), the cascading join (77) and
// the scan-to-join (55) through the public interface against a loopback
// simulator server.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include <json/json.h>

#include "module_fixture.h"
#include "service_files.h"
#include "signin/quorvel_right.h"
#include "sim_server.h"
#include "zel_login/zel_login.h"

namespace zeltest
{
namespace
{

// Runs the anonymous conference dialogue, the cascading join and the scan-to-join against a
// loopback server, checking both the requests sent and the events that come back. The anonymous
// fixture gives the server one good answer per step, points the module at it and wraps each step
// in a helper that posts and then waits for its event. Tests replace single answers to provoke
// failures. The joins need a session instead, which their fixture writes straight into the
// module's globals on its worker.
constexpr const char *kBase = "/v1/mmc/management/conferences";
const std::string kAuthConf = std::string(kBase) + "/anonymous/authConf";
const std::string kSms = std::string(kBase) + "/anonymous/sms";
const std::string kGetSlider = std::string(kBase) + "/slideverifycode/get";
const std::string kCheckSlider = std::string(kBase) + "/slideverifycode/check";
const std::string kConfInfo = std::string(kBase) + "/anonymous/clientParams";
constexpr const char *kCascadePath = "/v1/mmc/management/self-cascading-join";
constexpr const char *kScanPath = "/v1/usg/acs/ap/joinconf";
constexpr const char *kSessionToken = "session-token-secret";

// A body that does not parse is recorded as a failure without ending the test, because the
// function still has to return a value.
Json::Value BodyOf(const zelsim::LoggedRequest &request)
{
    Json::Value body;
    std::string error;
    EXPECT_TRUE(zelsim::ParseJsonObject(request.body, &body, &error)) << request.body;
    return body;
}

class AnonymousTest : public ModuleTest
{
  protected:
    void SetUp() override
    {
        ModuleTest::SetUp();
        server_ = &StartServer();
        // These cases are the good path. A test that wants another outcome sets a new case for the
        // same path after SetUp.
        server_->SetCase("GET", kAuthConf,
                         zelsim::Reply(200, R"({"siteUrl":"https://site.test","random":"r-1"})"));
        server_->SetCase("GET", kGetSlider,
                         zelsim::Reply(200, R"({"shadowImage":"SHADOW==","cutImage":"CUT","pointY":17,
                                                "token":"slider-token","expire":"120"})"));
        server_->SetCase("POST", kCheckSlider,
                         zelsim::Reply(200, R"({"token":"checked-token","expire":"60"})"));
        server_->SetCase("POST", kSms, zelsim::Reply(200, "{}"));
        server_->SetCase("POST", kConfInfo,
                         zelsim::Reply(200, R"({"confInfo":{"confID":"912345678","confRole":"1",
                                                "conferenceState":"Scheduled"},
                                                "accountInfo":{"account":"anon-7","password":"anon-pass"},
                                                "uuid":"uuid-7"})"));
        StartModule();
        LOGIN_S_ANONYMOUS_SERVER_PARAM server{};
        std::strcpy(server.server, "127.0.0.1");
        server.port = static_cast<uint32_t>(server_->port());
        // Directs the dialogue steps to the loopback server. The port is known only once the
        // server runs, so this cannot come before StartServer.
        ASSERT_EQ(zel_login_anonymous_set_server_param(&server), 0u);
    }

    RecordedEvent Wait(uint32_t id)
    {
        RecordedEvent event;
        EXPECT_TRUE(Events().WaitFor(id, &event, Events().Count(id) + 1));
        return event;
    }

    // Each step, posted with its record; returns its event.
    RecordedEvent AuthConf(const char *password)
    {
        // Read before the post. With one earlier event the wait asks for the second, so an old
        // result is not taken for this one, and a result that arrives before the wait starts still
        // counts.
        const size_t before = Events().Count(LOGIN_E_EVT_ANONYMOUSE_AUTH_CONF_RESULT);
        EXPECT_EQ(zel_login_anonymous_auth_conf("912 345", password), 0u);
        RecordedEvent event;
        EXPECT_TRUE(Events().WaitFor(LOGIN_E_EVT_ANONYMOUSE_AUTH_CONF_RESULT, &event, before + 1));
        return event;
    }
    // Posts one request and returns the event it causes. The count is taken first, as in AuthConf,
    // so a step can be repeated within a test. A refused post is recorded as a failure, but the
    // wait still runs and the returned event may be an empty one.
    RecordedEvent Step(uint32_t id, const std::function<uint32_t()> &post)
    {
        const size_t before = Events().Count(id);
        EXPECT_EQ(post(), 0u);
        RecordedEvent event;
        EXPECT_TRUE(Events().WaitFor(id, &event, before + 1));
        return event;
    }
    RecordedEvent Sms()
    {
        return Step(LOGIN_E_EVT_ANONYMOUSE_SEND_SMS_RESULT, [] {
            LOGIN_S_ANONYMOUS_SMS_PARAM p{};
            std::strcpy(p.random, "r-1");
            // The quotes would end the JSON string early if the module copied the number into the
            // body unescaped.
            std::strcpy(p.smsNumber, "+86 \"138\"");
            std::strcpy(p.sliderToken, "checked-token");
            return zel_login_anonymous_send_sms(&p);
        });
    }
    RecordedEvent Slider()
    {
        return Step(LOGIN_E_EVT_ANONYMOUSE_GET_SLIDER_RESULT, [] {
            LOGIN_S_ANONYMOUS_SLIDER_PARAM p{};
            std::strcpy(p.random, "r-1");
            // The & and = would split the query into two parameters if they went out unencoded.
            std::strcpy(p.client, "pc&x=1");
            return zel_login_anonymous_get_slider(&p);
        });
    }
    RecordedEvent Check()
    {
        return Step(LOGIN_E_EVT_ANONYMOUSE_CHECK_SLIDER_RESULT, [] {
            LOGIN_S_ANONYMOUS_CHECK_SLIDER_PARAM p{};
            // The field holds one backslash, which has to be doubled in the JSON body to survive
            // parsing.
            std::strcpy(p.token, "slider\\token");
            p.pointX = -12;
            p.slideTime = 900;
            std::strcpy(p.random, "r-1");
            return zel_login_anonymous_check_slider(&p);
        });
    }
    RecordedEvent ConfInfo()
    {
        const uint32_t port = static_cast<uint32_t>(server_->port());
        return Step(LOGIN_E_EVT_ANONYMOUSE_GET_CONF_INFO_RESULT, [port] {
            LOGIN_S_ANONYMOUS_CONF_INFO_PARAM p{};
            std::strcpy(p.random, "r-1");
            std::strcpy(p.verifyCode, "424242");
            std::strcpy(p.uuid, "uuid-7");
            std::strcpy(p.userAgent, "agent/1");
            // This request also sets the server for later steps, so the helper names the server
            // already in use and nothing moves.
            std::strcpy(p.server, "127.0.0.1");
            p.port = port;
            return zel_login_anonymous_get_conf_info(&p);
        });
    }

    zelsim::Server *server_ = nullptr;
};

TEST_F(AnonymousTest, DialogueInServerOrder)
{
    const RecordedEvent auth = AuthConf("");
    EXPECT_EQ(auth.param1, 0u);
    EXPECT_STREQ(auth.As<LOGIN_S_ANONYMOUS_AUTH_RESULT>().siteUrl, "https://site.test");
    EXPECT_STREQ(auth.As<LOGIN_S_ANONYMOUS_AUTH_RESULT>().random, "r-1");

    const RecordedEvent slider = Slider();
    EXPECT_EQ(slider.param1, 0u);
    const auto &puzzle = slider.As<LOGIN_S_ANONYMOUS_SLIDER_RESULT>();
    // The lengths count the image text as it was sent, without a terminator: "SHADOW==" has 8
    // characters and "CUT" has 3.
    EXPECT_EQ(puzzle.shadowImageLen, 8u);
    EXPECT_EQ(puzzle.cutImageLen, 3u);
    EXPECT_EQ(puzzle.pointY, 17u);
    EXPECT_STREQ(puzzle.token, "slider-token");

    const RecordedEvent check = Check();
    EXPECT_EQ(check.param1, 0u);
    EXPECT_STREQ(check.As<LOGIN_S_ANONYMOUS_CHECK_SLIDER_RESULT>().token, "checked-token");

    EXPECT_EQ(Sms().param1, 0u);

    const RecordedEvent info = ConfInfo();
    EXPECT_EQ(info.param1, 0u);
    const auto &detail = info.As<LOGIN_S_ANONYMOUS_CONF_DETAIL>();
    EXPECT_STREQ(detail.confID, "912345678");
    // The server sends the role as the string "1" and the record holds the number 1. Likewise the
    // state "Scheduled" becomes notScheduled 0.
    EXPECT_EQ(detail.confRole, 1u);
    EXPECT_EQ(detail.notScheduled, 0u);
    EXPECT_STREQ(detail.account, "anon-7");

    // What went out: encoded query values, escaped bodies. (The empty
    // "X-Password" goes on the wire as "X-Password:", which the simulator's
    // HTTP parser drops, so it is not visible here.)
    const auto requests = server_->Requests();
    // Every step waited for its result before the next was posted, so the log order is the call
    // order: conference check, slider, slider check, SMS, conference details.
    ASSERT_EQ(requests.size(), 5u);
    EXPECT_EQ(requests[0].query, "conferenceID=912%20345&guestWaiting=0");
    EXPECT_EQ(requests[1].query, "client=pc%26x%3D1");
    EXPECT_EQ(requests[1].Header("X-Random"), "r-1");
    // The body is parsed before comparing, so getting the single backslash back shows that it was
    // escaped on the wire.
    EXPECT_EQ(BodyOf(requests[2])["token"].asString(), "slider\\token");
    EXPECT_EQ(BodyOf(requests[2])["pointX"].asInt(), -12);
    EXPECT_EQ(BodyOf(requests[3])["smsNumber"].asString(), "+86 \"138\"");
    EXPECT_EQ(BodyOf(requests[4])["verifyCode"].asString(), "424242");
    EXPECT_EQ(requests[4].Header("x-token-type"), "LongTicket");
    // One notice for each of the five answered requests.
    EXPECT_EQ(Events().Count(LOGIN_E_EVT_JOIN_CONF_ACTION_NOTIFY), 5u);
    const std::string log = LogText();
    // The two tokens are searched with the quote that closes them in JSON, which finds a body
    // logged raw. The code and the password may not appear anywhere.
    for (const char *secret : {"424242", "anon-pass", "checked-token\"", "slider-token\""}) {
        EXPECT_EQ(log.find(secret), std::string::npos) << secret;
    }
}

TEST_F(AnonymousTest, TooManyRequestsOnEveryStep)
{
    for (const std::string &path : {kAuthConf, kSms, kGetSlider, kCheckSlider, kConfInfo}) {
        // The empty method has to stand for both GET and POST here and to win over the good
        // answers from SetUp, or some steps would still succeed.
        server_->SetCase("", path, zelsim::Reply(429, "{\"error_code\":\"MMC.9\"}"));
    }
    // A braced list is evaluated from left to right, so the five steps run one after another in
    // this order.
    const RecordedEvent events[] = {AuthConf("pw"), Sms(), Slider(), Check(), ConfInfo()};
    for (const RecordedEvent &event : events) {
        // The status decides before the body does: the MMC.9 in the answer is not turned into a
        // result of its own, as MMC.12 is in the SMS test below.
        EXPECT_EQ(event.param1, LOGIN_E_ERR_TOO_MANY_REQUESTS) << std::hex << event.id;
        EXPECT_FALSE(event.hasBody) << std::hex << event.id;
    }
}

TEST_F(AnonymousTest, SendSmsByStatus)
{
    struct Case {
        int status;
        const char *body;
        uint32_t result;
        const char *text;
    };
    // A 500 with a message but no code counts as success and passes the message on. With a code
    // the result is 100000000 plus its number, so MMC.12 gives 100000012, and the message is
    // dropped. At status 200 the message is ignored.
    const Case cases[] = {
        {200, R"({"error_msg":"ignored"})", 0, ""},
        {500, R"({"error_msg":"sms gateway down"})", 0, "sms gateway down"},
        {500, R"({"error_code":"MMC.12","error_msg":"x"})", 100000012u, ""},
        {404, "{}", LOGIN_E_ERR_HTTP_FAILED, ""},
    };
    for (const Case &c : cases) {
        server_->SetCase("POST", kSms, zelsim::Reply(c.status, c.body));
        const RecordedEvent event = Sms();
        EXPECT_EQ(event.param1, c.result) << c.status << " " << c.body;
        EXPECT_EQ(event.text, c.text) << c.status << " " << c.body;
    }
}

// The server named in a conference details request becomes the target of the following steps. The
// next conference check must therefore be answered by the second server, and the first must see no
// such request.
TEST_F(AnonymousTest, ConfInfoMovesTheAnonymousServer)
{
    zelsim::Server &other = StartServer("127.0.0.2");
    other.SetCase("GET", kAuthConf, zelsim::Reply(200, R"({"siteUrl":"https://other.test","random":"r-2"})"));
    // An empty object is enough for result 0, so the move does not depend on any conference
    // details in the answer.
    other.SetCase("POST", kConfInfo, zelsim::Reply(200, "{}"));
    const uint32_t port = static_cast<uint32_t>(other.port());
    EXPECT_EQ(Step(LOGIN_E_EVT_ANONYMOUSE_GET_CONF_INFO_RESULT,
                   [port] {
                       LOGIN_S_ANONYMOUS_CONF_INFO_PARAM p{};
                       std::strcpy(p.server, "127.0.0.2");
                       p.port = port;
                       return zel_login_anonymous_get_conf_info(&p);
                   })
                  .param1,
              0u);
    EXPECT_STREQ(AuthConf("pw").As<LOGIN_S_ANONYMOUS_AUTH_RESULT>().siteUrl, "https://other.test");
    EXPECT_EQ(CountPath(*server_, kAuthConf), 0u);
}

// ---- cascading join and scan-to-join -----------------------------------------

class SessionJoinTest : public ModuleTest
{
  protected:
    void Session(const std::string &host, int port)
    {
        // The globals belong to the module's worker, so they are written there and not from the
        // test's thread. The lambda holds host and port by reference, so it must have finished
        // before Session returns.
        RunOnWorker([&] {
            QuorvelSaveServerAddrInfo(host.c_str(), static_cast<uint32_t>(port), 0);
            std::strcpy(g_stQuorvelCtrl.acAccessToken, kSessionToken);
            std::strcpy(g_stRegisterServer.acServer, host.c_str());
            g_stRegisterServer.ulPort = static_cast<uint32_t>(port);
        });
    }
};

TEST_F(SessionJoinTest, CascadingAndScanOutcomes)
{
    struct Case {
        int status; // 0: nothing listens
        const char *body;
        uint32_t cascading;
        uint32_t scan;
    };
    // The fourth row tells the two joins apart: a cascading join turns MMC.123 into 100000123,
    // while a scan reports the same answer as a plain HTTP failure.
    const Case cases[] = {
        {200, R"({"conf_servicetp":true,"conf_id":"77","password":"joined-pw"})", 0, 0},
        {403, "{}", LOGIN_E_ERR_UNAUTHORIZED, LOGIN_E_ERR_UNAUTHORIZED},
        {404, "{}", LOGIN_E_ERR_HTTP_FAILED, LOGIN_E_ERR_HTTP_FAILED},
        {400, R"({"error_code":"MMC.123"})", 100000123u, LOGIN_E_ERR_HTTP_FAILED},
        {0, "", LOGIN_E_ERR_HTTP_RESULT_105, LOGIN_E_ERR_HTTP_RESULT_105},
    };
    zelsim::Server &server = StartServer();
    StartModule();
    size_t nth = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.status);
        // Each case produces one result event per join, so the nth event of either kind belongs to
        // the nth case.
        ++nth;
        Session(c.status == 0 ? "127.0.0.3" : "127.0.0.1", server.port());
        server.SetCase("POST", kCascadePath, zelsim::Reply(c.status, c.body));
        server.SetCase("POST", kScanPath, zelsim::Reply(c.status, c.body));
        // Leaves this case's two requests alone in the log, which the indexes below rely on.
        server.ClearLog();
        const size_t notices = Events().Count(LOGIN_E_EVT_JOIN_CONF_ACTION_NOTIFY);

        ASSERT_EQ(zel_login_join_cascading_conf("", "912", ""), 0u);
        RecordedEvent cascade;
        ASSERT_TRUE(Events().WaitFor(LOGIN_E_EVT_JOIN_CASCADING_CONF_RESULT, &cascade, nth));
        EXPECT_EQ(cascade.param1, c.cascading);
        EXPECT_STREQ(cascade.As<LOGIN_S_CASCADING_JOIN_RESULT>().conf_id, c.cascading == 0 ? "77" : "");

        LOGIN_S_SCAN_JOIN_PARAM scan{};
        std::strcpy(scan.pair_code, "pc-1");
        std::strcpy(scan.signature, "sig\"1");
        std::strcpy(scan.conf_id, "912");
        ASSERT_EQ(zel_login_scan_join(&scan), 0u);
        RecordedEvent scanned;
        ASSERT_TRUE(Events().WaitFor(LOGIN_E_EVT_SCAN_PAIRCODE_FOR_JOIN_RESULT, &scanned, nth));
        EXPECT_EQ(scanned.param1, c.scan);
        EXPECT_FALSE(scanned.hasBody);
        // Two joins are answered, yet they raise one notice between them. When the connection
        // fails there is none.
        EXPECT_EQ(Events().Count(LOGIN_E_EVT_JOIN_CONF_ACTION_NOTIFY) - notices, c.status == 0 ? 0u : 1u);
        if (c.status != 0) {
            const auto requests = server.Requests();
            ASSERT_EQ(requests.size(), 2u);
            EXPECT_EQ(requests[0].Header("X-Auth-Token"), kSessionToken);
            const Json::Value join = BodyOf(requests[0]);
            // The first and third arguments were empty, and empty values are left out of the body
            // instead of being sent as "".
            EXPECT_EQ(join.getMemberNames(), std::vector<std::string>{"settled_conf_id"});
            const Json::Value body = BodyOf(requests[1]);
            EXPECT_EQ(body["signature"].asString(), "sig\"1");
            // The scan record was zeroed apart from the three fields filled above, and an unset
            // password is omitted as well.
            EXPECT_FALSE(body.isMember("confPwd"));
        }
    }
}

} // namespace
} // namespace zeltest
