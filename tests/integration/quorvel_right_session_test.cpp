// Logout and nonce through the public interface, after a real sign-in
// against the loopback gateway.
#include "quorvel_right_signin.h"

namespace zeltest
{
namespace
{

// Runs logout and nonce requests from the public call to the gateway and back. A test signs in,
// makes the call and waits for the matching result event, because a return value of 0 means only
// that the request was taken on; success or failure is in the event's param1. The gateway's
// request log then shows what was really sent.
constexpr const char *kLogoutPath = "/v1/usg/acs/logout/sc";
constexpr const char *kNoncePath = "/v1/usg/acs/auth/skipnonce";

class SessionTest : public SignInTest
{
  protected:
    void SignedIn()
    {
        ServeSignIn(*gateway_);
        gateway_->SetCase("POST", kLogoutPath, Json(200, "{}"));
        ASSERT_EQ(SignIn(*Param(0)).param1, 0u);
        // Drops the sign-in's own requests, so that Requests()[0] and the counts in the tests
        // refer to what follows.
        gateway_->ClearLog();
    }

    // nth counts logout events from 1 within a test. A second logout must pass 2, or the wait
    // would be met by the first event again.
    RecordedEvent Logout(uint32_t sn, size_t nth)
    {
        EXPECT_EQ(zel_login_logout(sn), 0u);
        RecordedEvent event;
        EXPECT_TRUE(Events().WaitFor(LOGIN_E_EVT_LOGOUT_RESULT, &event, nth));
        return event;
    }
};

TEST_F(SessionTest, LogoutSendsTokenAndForgetsSession)
{
    SignedIn();
    const RecordedEvent first = Logout(31, 1);
    EXPECT_EQ(first.param1, 0u);
    EXPECT_EQ(first.param2, 31u);
    ASSERT_EQ(CountPath(*gateway_, kLogoutPath), 1u);
    EXPECT_EQ(gateway_->Requests()[0].Header("X-Auth-Token"), "AT-0123456789-secret");
    EXPECT_TRUE(g_stQuorvelCtrl.acAccessToken[0] == '\0' && g_stQuorvelCtrl.pcJwtToken == nullptr);
    // Nothing left to sign out.
    const RecordedEvent second = Logout(32, 2);
    // The call itself still returns 0; the refusal comes through the event, and the unchanged
    // count below shows that no request went out.
    EXPECT_EQ(second.param1, LOGIN_E_ERR_PARAM_INVALID);
    EXPECT_EQ(second.param2, 32u);
    EXPECT_EQ(CountPath(*gateway_, kLogoutPath), 1u);
}

// A token of the answer's full width (511 characters) is kept whole and
// carried by later requests.
TEST_F(SessionTest, LongAccessTokenIsKeptWhole)
{
    const std::string token(511, 't');
    // SignedIn() is not used here, since it would serve the fixed token answer instead of this
    // one.
    ServeAllTokenPaths(*gateway_, Json(200, "{\"accessToken\":\"" + token + "\"}"));
    gateway_->SetCase("GET", kUserDataPath, Json(200, kUserDataAnswer));
    gateway_->SetCase("POST", kLogoutPath, Json(200, "{}"));
    ASSERT_EQ(SignIn(*Param(0)).param1, 0u);
    EXPECT_EQ(Logout(1, 1).param1, 0u);
    ASSERT_EQ(CountPath(*gateway_, kLogoutPath), 1u);
    // The log was not cleared, so the sign-in requests come first and the logout is the last
    // entry.
    EXPECT_EQ(gateway_->Requests().back().Header("X-Auth-Token"), token);
}

TEST_F(SessionTest, FailedLogoutStillClearsState)
{
    SignedIn();
    gateway_->Stop(); // the gateway is gone
    const RecordedEvent event = Logout(9, 1);
    EXPECT_NE(event.param1, 0u);
    EXPECT_EQ(event.param2, 9u);
    // Being refused as having no session proves that the failed logout dropped the tokens.
    EXPECT_EQ(Logout(10, 2).param1, LOGIN_E_ERR_PARAM_INVALID);
}

TEST_F(SessionTest, NonceByTypeCarriesItsType)
{
    SignedIn();
    gateway_->SetCase("POST", kNoncePath, Json(200, "{\"nonce\":\"nonce-abc\"}"));
    LOGIN_S_NONCE_TYPE_PARAM param{};
    std::strcpy(param.token, "app-token");
    param.nonce_type = 7;
    ASSERT_EQ(zel_login_get_nonce_info_by_type(&param), 0u);
    RecordedEvent event;
    ASSERT_TRUE(Events().WaitFor(LOGIN_E_EVT_GET_NONCE_BY_TYPE_RESULT, &event));
    EXPECT_EQ(event.param1, 0u);
    // The type is handed back from the caller's request, as the gateway's answer holds only the
    // nonce; it therefore survives the failed request below as well.
    EXPECT_EQ(event.param2, 7u);
    EXPECT_STREQ(event.As<LOGIN_S_NONCE_INFO>().nonce, "nonce-abc");
    EXPECT_EQ(event.As<LOGIN_S_NONCE_INFO>().nonce_type, 7u);
    // The session's token goes out, the type does not.
    ASSERT_EQ(gateway_->Requests().size(), 1u);
    EXPECT_EQ(gateway_->Requests()[0].Header("X-Auth-Token"), "AT-0123456789-secret");
    EXPECT_EQ(gateway_->Requests()[0].query, "");

    gateway_->SetCase("POST", kNoncePath, Json(500, "{}"));
    ASSERT_EQ(zel_login_get_nonce_info_by_type(&param), 0u);
    // The first result is still recorded, so this waits for the second.
    ASSERT_TRUE(Events().WaitFor(LOGIN_E_EVT_GET_NONCE_BY_TYPE_RESULT, &event, 2));
    EXPECT_EQ(event.param1, LOGIN_E_ERR_SERVER_ERROR);
    EXPECT_EQ(event.param2, 7u);
    EXPECT_FALSE(event.hasBody);
}

TEST_F(SessionTest, NonceAnswerWithoutNonceFails)
{
    SignedIn();
    // Both answers are valid JSON with status 200: one lacks the nonce, the other has a number
    // where a string is needed.
    for (const char *answer : {"{\"other\":1}", "{\"nonce\":5}"}) {
        gateway_->SetCase("POST", kNoncePath, Json(200, answer));
        // Counted before the call; afterwards a quick result could already be included, and the
        // wait would be for an event that never comes.
        const size_t nth = Events().Count(LOGIN_E_EVT_GET_NONCE_RESULT) + 1;
        ASSERT_EQ(zel_login_get_nonce("app-token"), 0u);
        RecordedEvent event;
        ASSERT_TRUE(Events().WaitFor(LOGIN_E_EVT_GET_NONCE_RESULT, &event, nth));
        EXPECT_EQ(event.param1, 1u) << answer;
        EXPECT_FALSE(event.hasBody);
    }
}

} // namespace
} // namespace zeltest
