// Controller pairing and projection codes against the simulated service:
// the pairing chain step by step (what reached the server, what the events
// carry), the refusals, and the projection request in its four forms.
#include <gtest/gtest.h>
#include <json/json.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "network_service.h"
#include "service_routes_pairing.h"

namespace
{

using zeltest::RecordedEvent;

using zeltest::ParseBody;

// Follows pairing and projection requests from the call to the event and to the server's log. In
// the chain test the output of one step is the input of a later one: the slider check yields the
// token for the credential request, and the offline pairing yields the JWT for the pairing auth.
// Small results sit in the event's record, while larger blocks such as images and the JWT are read
// from its pointed list. Await fetches an event by kind and occurrence, so loops and repeated
// calls must pass a rising count. A derived fixture runs the same calls without a sign-in.
class PairingTest : public zeltest::ServiceSessionTest
{
  protected:
    // Uses EXPECT because gtest's ASSERT macros need a function that returns void. When the wait
    // fails, the test goes on with a default event, so callers should check its contents before
    // building on them.
    RecordedEvent Await(uint32_t event, size_t nth = 1)
    {
        RecordedEvent e;
        EXPECT_TRUE(Events().WaitFor(event, &e, nth)) << std::hex << event;
        return e;
    }
};

// The chain: slider -> verify -> credential -> offline bind -> pairing auth.
TEST_F(PairingTest, ChainFromSliderToPairingAuth)
{
    ControllerSliderReq slider{};
    std::strcpy(slider.business, "pair");
    // The quote would end a JSON string if the key were pasted in raw; reading key"1 back from the
    // parsed body shows that it was escaped.
    std::strcpy(slider.userKey, "key\"1");
    slider.width = 320;
    slider.height = 160;
    ASSERT_EQ(zel_login_request_controller_slider(&slider), 0u);
    RecordedEvent e = Await(LOGIN_E_EVT_REQUEST_CONTROLLER_SLIDER_RESULT);
    ASSERT_EQ(e.param1, 0u);
    const auto &puzzle = e.As<ControllerSliderResult>();
    EXPECT_STREQ(puzzle.verificationId, "verify-1");
    EXPECT_EQ(puzzle.pointY, 42);
    EXPECT_EQ(puzzle.reacquireIntervalSecond, 60);
    // Two images of 100 * 1024 = 102400 bytes, told apart by their fill letter. They are compared
    // whole, so a cut or a swap of the two shows.
    ASSERT_EQ(e.pointed.size(), 2u);
    EXPECT_EQ(e.pointed[0], std::string(100 * 1024, 'S'));
    EXPECT_EQ(e.pointed[1], std::string(100 * 1024, 'C'));
    zelsim::LoggedRequest sent = LastRequest("/v1/usg/vcs/verification/slide");
    Json::Value body = ParseBody(sent.body);
    EXPECT_EQ(body["userKey"].asString(), "key\"1");
    // A number sent as a JSON string would fail here, because isUInt does not convert.
    EXPECT_TRUE(body["width"].isUInt());
    EXPECT_EQ(body["height"].asUInt(), 160u);
    EXPECT_EQ(sent.Header("Content-Type"), "application/json;charset=UTF-8");
    // Kept for the last step of the chain, which must fall back to this same token.
    const std::string session_token = sent.Header("X-Auth-Token");
    EXPECT_FALSE(session_token.empty());

    ControllerSliderCheck check{};
    std::strcpy(check.verificationId, "verify-1");
    check.pointX = 7;
    check.slideTime = 900;
    ASSERT_EQ(zel_login_check_controller_slider(&check), 0u);
    e = Await(LOGIN_E_EVT_CHECK_CONTROLLER_SLIDER_RESULT);
    ASSERT_EQ(e.param1, 0u);
    // Copied out of the event, because e is overwritten by the next Await while the token is still
    // needed for the credential request and the log check.
    const std::string slide_token = e.As<SliderCheckResult>().token;
    EXPECT_EQ(slide_token, "slide-token-verify-1");
    EXPECT_EQ(ParseBody(LastRequest("/v1/usg/vcs/verification/slide/verify").body)["slideTime"].asUInt(),
              900u);

    CredentialReq credential{};
    std::strcpy(credential.verification_token, slide_token.c_str());
    std::strcpy(credential.pair_code, "PC1");
    std::strcpy(credential.device_id, "device-9");
    credential.client_type = 3;
    ASSERT_EQ(zel_login_request_credential(&credential), 0u);
    e = Await(LOGIN_E_EVT_REQUEST_CREDENTIAL_RESULT);
    ASSERT_EQ(e.param1, 0u);
    EXPECT_STREQ(e.As<CredentialResult>().credential, "cred-PC1");
    sent = LastRequest("/v1/usg/acs/ap/pre/offline-bind");
    EXPECT_EQ(sent.Header("x-device-id"), "device-9");
    // The session is signed in, yet this step must go out without its token; the device is named
    // by the x-device-id header instead.
    EXPECT_EQ(sent.Header("X-Auth-Token"), "");
    EXPECT_EQ(ParseBody(sent.body)["client_type"].asUInt(), 3u);

    OfflinePairReq pair{};
    pair.client_type = 3;
    std::strcpy(pair.verify_code, "vc");
    std::strcpy(pair.device_id, "device-9");
    std::strcpy(pair.credential, "cred-PC1");
    ASSERT_EQ(zel_login_request_offline_pair(&pair), 0u);
    e = Await(LOGIN_E_EVT_REQUEST_OFFLINE_PAIR_RESULT);
    ASSERT_EQ(e.param1, 0u);
    EXPECT_STREQ(e.As<OfflinePairResult>().accessToken, "pair-access-secret");
    EXPECT_STREQ(e.As<OfflinePairResult>().credential, "pair-credential-secret");
    ASSERT_EQ(e.pointed.size(), 1u);
    const std::string jwt = e.pointed[0];
    // The JWT has 4 + 600 + 7 = 611 characters and arrives as a pointed block, apart from the
    // record with the access token and the credential.
    EXPECT_EQ(jwt, "jwt-" + std::string(600, 'j') + "-secret");

    // A JWT longer than any header field of the sender.
    const std::string long_jwt = jwt + std::string(3000, 'x');
    ASSERT_EQ(zel_login_offline_pair_auth(long_jwt.c_str()), 0u);
    // The pairing auth answers with the same event as the offline pairing above, hence the second
    // occurrence.
    e = Await(LOGIN_E_EVT_REQUEST_OFFLINE_PAIR_RESULT, 2);
    ASSERT_EQ(e.param1, 0u);
    ASSERT_EQ(e.pointed.size(), 1u);
    // The event hands back the full 611 + 3000 = 3611 characters, so neither the request nor the
    // event may cut the JWT to a fixed size.
    EXPECT_EQ(e.pointed[0], long_jwt);
    sent = LastRequest("/v1/usg/acs/auth/pairing-auth");
    EXPECT_EQ(sent.Header("X-JWT-Authorization"), long_jwt);
    // The JWT travels in the header alone; the request has no body.
    EXPECT_TRUE(sent.body.empty());

    NonceTicketReq ticket{};
    std::strcpy(ticket.auth_code, "ac-1");
    std::strcpy(ticket.token, "caller-token");
    // With use_token at 0 the token in the struct must be ignored: the header checked below has to
    // equal the session token, not caller-token.
    ticket.use_token = 0;
    ASSERT_EQ(zel_login_query_nonce_ticket(&ticket), 0u);
    e = Await(LOGIN_E_EVT_QUERY_NONCE_TICKET_RESULT);
    ASSERT_EQ(e.param1, 0u);
    EXPECT_STREQ(e.As<NonceTicketResult>().nonce, "ticket-nonce-ac-1");
    EXPECT_STREQ(e.As<NonceTicketResult>().code, "ticket-code");
    EXPECT_EQ(LastRequest("/v1/usg/acs/auth/create-nonce-ticket").Header("X-Auth-Token"), session_token);

    // Read once at the end so that it covers all the steps. The long JWT begins with the short
    // one, so looking for the short one finds both.
    const std::string log = LogText();
    for (const std::string &secret :
         {std::string("pair-access-secret"), std::string("pair-credential-secret"), jwt, slide_token,
          std::string("cred-PC1"), std::string("ticket-nonce")}) {
        EXPECT_EQ(log.find(secret), std::string::npos) << secret;
    }
}

// Bind and unbind entries go to their arrays; the links block is freed by
// the module on every path (ASan sees a leak otherwise).
TEST_F(PairingTest, LinkReportAndUnbind)
{
    struct Case {
        uint32_t count;
        bool null_links;
        uint32_t result;
        size_t binds, unbinds;
    };
    // A bind with an unbind, an empty report, and a count without its list. The empty report is
    // still sent, with two empty arrays; the last row is refused and sends nothing.
    const Case cases[] = {
        {2, false, 0, 1, 1}, {0, false, 0, 0, 0}, {1, true, LOGIN_E_ERR_PARAM_INVALID, 0, 0}};
    size_t nth = 0;
    // Counts requests, while nth counts events. They part at the refused row: after it there are
    // three events but still two requests.
    size_t sent = 0;
    for (const Case &c : cases) {
        PairLinkReport report{};
        report.count = c.count;
        if (!c.null_links && c.count > 0) {
            // The module takes over this block, so the test must neither free it nor read it after
            // the call. Writing links[1] is in range because the row that allocates has a count of
            // 2.
            report.links = static_cast<PairLink *>(std::calloc(c.count, sizeof(PairLink)));
            std::strcpy(report.links[0].user, "bound-user");
            std::strcpy(report.links[0].agent, "agent");
            report.links[0].pairing_mode = 2;
            std::strcpy(report.links[1].user, "unbound-user");
            report.links[1].is_unbind = 1;
        }
        // Even the missing list is accepted here with 0; the refusal arrives in the event.
        ASSERT_EQ(zel_login_report_link_info(&report), 0u);
        RecordedEvent e = Await(LOGIN_E_EVT_REPORT_PAIR_LINK_INFO_RESULT, ++nth);
        EXPECT_EQ(e.param1, c.result);
        EXPECT_FALSE(e.hasBody);
        if (c.result != 0) {
            EXPECT_EQ(zeltest::CountPath(*server_, "/v1/usg/acs/ap/link-report"), sent);
            continue;
        }
        ++sent;
        Json::Value body = ParseBody(LastRequest("/v1/usg/acs/ap/link-report").body);
        // Both keys must be arrays even when they have no entries; a missing key would read as
        // null and fail.
        ASSERT_TRUE(body["link_bind_info"].isArray());
        ASSERT_TRUE(body["link_unbind_info"].isArray());
        EXPECT_EQ(body["link_bind_info"].size(), c.binds);
        EXPECT_EQ(body["link_unbind_info"].size(), c.unbinds);
        if (c.binds > 0) {
            EXPECT_EQ(body["link_bind_info"][0]["link_bind_user"].asString(), "bound-user");
            EXPECT_EQ(body["link_bind_info"][0]["pairing_mode"].asUInt(), 2u);
            EXPECT_EQ(body["link_unbind_info"][0]["link_unbind_user"].asString(), "unbound-user");
            // The pairing mode belongs to binds; an unbind entry must leave the key out, not send
            // it as 0.
            EXPECT_FALSE(body["link_unbind_info"][0].isMember("pairing_mode"));
        }
    }
    PairLinkUnbind unbind{};
    std::strcpy(unbind.link_unbind_user, "u");
    std::strcpy(unbind.agent, "a");
    std::strcpy(unbind.device_id, "d");
    ASSERT_EQ(zel_login_unbind_pair_link(&unbind), 0u);
    RecordedEvent e = Await(LOGIN_E_EVT_UNBIND_PAIR_LINK_INFO_RESULT);
    EXPECT_EQ(e.param1, 0u);
    EXPECT_FALSE(e.hasBody);
    EXPECT_EQ(ParseBody(LastRequest("/v1/usg/acs/ap/link-unbind").body)["device_id"].asString(), "d");
}

TEST_F(PairingTest, FailedAnswers)
{
    struct Case {
        zelsim::Reply reply;
        uint32_t result;
        bool body;
    };
    // An unreadable 200 answer still gives a record, while a refusal by HTTP status gives none, so
    // a receiver has to check for the body before reading it.
    const Case cases[] = {
        {zelsim::Reply(200, "not json"), LOGIN_E_ERR_JSON_PARSE_FAILED, true},
        {zelsim::Reply(429, "{}"), LOGIN_E_ERR_TOO_MANY_REQUESTS, false},
    };
    size_t nth = 0;
    for (const Case &c : cases) {
        // Added for the same path in each round; the newer reply has to win, or the second row
        // would get the first one's answer.
        service_.scenario().Add("POST", "/v1/usg/acs/ap/pre/offline-bind", c.reply);
        CredentialReq credential{};
        std::strcpy(credential.pair_code, "PC1");
        ASSERT_EQ(zel_login_request_credential(&credential), 0u);
        RecordedEvent e = Await(LOGIN_E_EVT_REQUEST_CREDENTIAL_RESULT, ++nth);
        EXPECT_EQ(e.param1, c.result);
        EXPECT_EQ(e.hasBody, c.body);
    }
}

class UnsignedPairingTest : public PairingTest
{
  protected:
    // Set in the constructor, which gtest runs before SetUp, so the value is in place before any
    // set-up step can read it.
    UnsignedPairingTest() { signed_in_ = false; }
};

TEST_F(UnsignedPairingTest, WithoutSignInNothingIsSent)
{
    ControllerSliderReq slider{};
    // The missing sign-in is not reported by the return value; the call gives 0 and the event
    // carries the refusal.
    ASSERT_EQ(zel_login_request_controller_slider(&slider), 0u);
    RecordedEvent e = Await(LOGIN_E_EVT_REQUEST_CONTROLLER_SLIDER_RESULT);
    EXPECT_EQ(e.param1, LOGIN_E_ERR_NOT_LOGGED_IN);
    EXPECT_FALSE(e.hasBody);
    PairLinkReport report{};
    report.count = 1;
    report.links = static_cast<PairLink *>(std::calloc(1, sizeof(PairLink)));
    ASSERT_EQ(zel_login_report_link_info(&report), 0u); // freed by the module all the same
    EXPECT_EQ(Await(LOGIN_E_EVT_REPORT_PAIR_LINK_INFO_RESULT).param1, LOGIN_E_ERR_NOT_LOGGED_IN);
    // Checked after both events, when neither request can still be on its way.
    EXPECT_TRUE(server_->Requests().empty());
}

// Projection: pairing x token decide the URL, the body's end and the
// authorization; the answer's fields come back, the key as bytes.
TEST_F(PairingTest, ProjectionCodeInItsFourForms)
{
    struct Case {
        uint32_t pairing;
        bool token;
    };
    const Case cases[] = {{0, false}, {0, true}, {1, false}, {1, true}};
    size_t nth = 0;
    for (const Case &c : cases) {
        // Zeroed anew in each round, so the token of one row cannot leak into the next.
        ProjectionCodeParam param{};
        param.server_port = static_cast<uint32_t>(server_->port());
        std::strcpy(param.server_uri, "127.0.0.1");
        // Account and password are filled in for all four rows, so the rows with a token also show
        // that the token takes precedence over them.
        std::strcpy(param.account, zeltest::kServiceAccount);
        std::strcpy(param.password, zeltest::kServicePassword);
        std::strcpy(param.number, "T+1&2");
        param.mode = 2;
        if (c.token) {
            std::strcpy(param.token, "alice-token-secret");
        }
        std::strcpy(param.user_agent, "agent/2");
        param.bIsPair = c.pairing;
        ASSERT_EQ(zel_login_get_projection_code(&param), 0u);
        RecordedEvent e = Await(LOGIN_E_EVT_GET_PROJECTION_CODE_RESULT, ++nth);
        ASSERT_EQ(e.param1, 0u) << c.pairing << c.token;
        EXPECT_EQ(e.param2, c.pairing);
        const auto &result = e.As<ProjectionCodeResult>();
        EXPECT_STREQ(result.project_code, "123456");
        EXPECT_EQ(result.valid_time, 300u);
        // Compared as bytes because the key holds a zero after its third character, where a string
        // comparison would stop. The 12 is 11 key bytes plus the literal's closing zero.
        EXPECT_EQ(std::memcmp(result.tmpKey, "key\0with+\xfb\xff", 12), 0);

        const std::string path = c.pairing ? "/eua/wireless-projection-code/rest/refresh"
                                           : "/eua/wireless-projection-code/refresh";
        zelsim::LoggedRequest sent = LastRequest(path);
        if (c.pairing) {
            // The query tells the service which proof to expect: 1 with a token, 0 with account
            // and password.
            EXPECT_EQ(sent.query, c.token ? "authType=1" : "authType=0");
        }
        // T+1&2 must become T%2B1%262: in a form a raw + reads as a space and a raw & starts a new
        // field.
        const std::string form = "IPAddress=0.0.0.0&terminalNumber=T%2B1%262&PrjCodeMode=2&Account=alice";
        EXPECT_EQ(sent.body, c.pairing ? form + "&pubKey=0000" : form);
        EXPECT_EQ(sent.Header("User-Agent"), "agent/2");
        EXPECT_EQ(sent.Header("X-Auth-Token"), c.token ? "alice-token-secret" : "");
        const std::string auth = sent.Header("Authorization");
        // Exactly one proof goes out: Basic credentials when there is no token, and no Basic when
        // there is one.
        EXPECT_EQ(auth.find("Basic") != std::string::npos, !c.token) << auth;
    }
    const std::string log = LogText();
    EXPECT_EQ(log.find("alice-token-secret"), std::string::npos);
    EXPECT_EQ(log.find(zeltest::kServicePassword), std::string::npos);
}

TEST_F(PairingTest, RefusedProjectionHasNoBody)
{
    ProjectionCodeParam param{};
    param.server_port = static_cast<uint32_t>(server_->port());
    std::strcpy(param.server_uri, "127.0.0.1");
    std::strcpy(param.account, zeltest::kServiceAccount);
    std::strcpy(param.password, "wrong");
    param.bIsPair = 1;
    ASSERT_EQ(zel_login_get_projection_code(&param), 0u);
    RecordedEvent e = Await(LOGIN_E_EVT_GET_PROJECTION_CODE_RESULT);
    EXPECT_EQ(e.param1, LOGIN_E_ERR_UNAUTHORIZED);
    // The pairing flag comes back in param2 on failure too, so the receiver can tell which form
    // was refused.
    EXPECT_EQ(e.param2, 1u);
    EXPECT_FALSE(e.hasBody);
}

} // namespace
