// Registration, verification codes and passwords against the simulator.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

#include "quorvel_right_account.h"
#include "zel_cfg.h"

namespace
{

using zeltest::Put;
using zeltest::RecordedEvent;

// Runs the account requests in the order an application would, handing the token from one event to
// the next call, and proves most changes by signing in afterwards. Run makes a call and returns
// the given occurrence of its event, so a second request of the same kind needs a 2. Secrets used
// on the way are looked for in the log at the end of a test. The later fixture puts a cloud server
// and a take-over server side by side and checks that a failed code request ends in one event,
// however the take-over goes.
class QuorvelRightRegister : public zeltest::AccountTest
{
  protected:
    // Each use waits for its own event by raising the count. A test that asked for a slider
    // without this helper would put the count out of step with the recorded events.
    RecordedEvent Slider()
    {
        LOGIN_S_REG_SLIDER_PARAM slider{};
        Put(slider.user, "+15550001");
        slider.clientType = 1;
        return Run(
            LOGIN_E_EVT_REG_REQUEST_SLIDER_RESULT, [&] { return zel_login_register_request_slider(&slider); },
            ++sliders_);
    }
    // Slider requests made so far in this test; gtest builds a new fixture per test, so it starts
    // at 0.
    size_t sliders_ = 0;
};

// The whole registration, then a sign-in as the new user. The password and
// the partner hold characters that would break a pasted JSON body or query.
TEST_F(QuorvelRightRegister, RegisteredUserSignsIn)
{
    const RecordedEvent slider = Slider();
    ASSERT_EQ(slider.param1, 0u);
    const auto &puzzle = slider.As<LOGIN_S_REG_SLIDER_RESULT>();
    EXPECT_NE(puzzle.shadowImage, nullptr);
    EXPECT_FALSE(slider.jsonContent.empty());
    EXPECT_EQ(puzzle.pointY, 42u);

    LOGIN_S_REG_CHECK_SLIDER_PARAM check{};
    Put(check.user, "+15550001");
    Put(check.token, puzzle.token);
    check.pointX = 17;
    const RecordedEvent checked =
        Run(LOGIN_E_EVT_REG_CHECK_SLIDER_RESULT, [&] { return zel_login_register_check_slider(&check); });
    ASSERT_EQ(checked.param1, 0u);
    EXPECT_EQ(checked.param2, 300u);
    // The token that unlocks the code request comes in the event's text, and its 300 comes in
    // param2.
    const std::string slideToken = checked.text;
    ASSERT_FALSE(slideToken.empty());

    LOGIN_S_REG_VERIFY_CODE_PARAM code{};
    Put(code.user, "+15550001");
    Put(code.slideToken, slideToken);
    const RecordedEvent sent = Run(LOGIN_E_EVT_REG_REQUEST_VERIFY_CODE_RESULT,
                                   [&] { return zel_login_register_request_verify_code(&code); });
    EXPECT_EQ(sent.param1, 0u);
    EXPECT_EQ(sent.param2, 60u);
    // The text names the address that answered; after a take-over, in the table further down, it
    // is the other server's.
    EXPECT_EQ(sent.text, "127.0.0.1");
    // Again within the minute: the service's refusal with the time left.
    const RecordedEvent again = Run(
        LOGIN_E_EVT_REG_REQUEST_VERIFY_CODE_RESULT,
        [&] { return zel_login_register_request_verify_code(&code); }, 2);
    EXPECT_EQ(again.param1, 206060013u);
    // A range and not a fixed number, since the time left depends on how long the test has been
    // running.
    EXPECT_GT(again.param2, 0u);
    EXPECT_LE(again.param2, 60u);

    LOGIN_S_MEMBER_PRE_VERIFY_PARAM pre{};
    Put(pre.contact, "+15550001");
    Put(pre.verificationCode, "246810");
    Put(pre.clientType, "3");
    const RecordedEvent verified =
        Run(LOGIN_E_EVT_MEMBER_PRE_VERIFY_RESULT, [&] { return zel_login_member_pre_verify(&pre); });
    EXPECT_EQ(verified.param1, 0u);
    EXPECT_FALSE(verified.text.empty());

    // The quote and the backslash test the JSON escaping; the + would turn into a space if the
    // body were treated as a form.
    const std::string password = "p\"a\\ss+word";
    LOGIN_S_USER_REGISTER_PARAM reg{};
    Put(reg.contact, "+15550001");
    Put(reg.name, "bob");
    Put(reg.pwd, password);
    Put(reg.inviteCode, "invite-secret-77");
    Put(reg.channelPartner, "a&b=c");
    const RecordedEvent registered =
        Run(LOGIN_E_EVT_USER_REGISTER_RESULT, [&] { return zel_login_user_register(&reg); });
    ASSERT_EQ(registered.param1, 0u);
    const auto &result = registered.As<LOGIN_S_USER_REGISTER_RESULT>();
    EXPECT_STRNE(result.token, "");
    EXPECT_EQ(std::strlen(result.requestId), 32u);
    // Searches all logged requests, because others may surround the registration. The query is
    // logged undecoded, so a&b=c has to show as a%26b%3Dc; sent raw it would read as two
    // parameters.
    bool partnerEncoded = false;
    for (const auto &request : main_->Requests()) {
        partnerEncoded |= request.path == "/v1/usg/dcs/member" && request.query == "channelPartner=a%26b%3Dc";
    }
    EXPECT_TRUE(partnerEncoded);

    // Signing in with the same odd characters shows that the service stored the password
    // unchanged.
    EXPECT_EQ(SignIn("bob", password), 0u);
    ExpectLogHides({password, "246810", "invite-secret-77", slideToken, std::string(result.token)});
}

// A slider asked on the wrong site: one change-site event, then the puzzle
// from the new site; a second change there ends the request.
TEST_F(QuorvelRightRegister, SliderFollowsOneSiteChange)
{
    std::string error;
    // Makes the first service answer the slider request with a change of site; the second one
    // still answers normally.
    ASSERT_TRUE(services_[0].scenario().Load(zeltest::ScenarioFile("slider_change_site.json"), &error))
        << error;
    const RecordedEvent moved = Slider();
    // Counted once the final event is in, so the change event must have been posted before the
    // result it leads to.
    ASSERT_EQ(Events().Count(LOGIN_E_EVT_USG_CHANGE_SITE_REQUEST_NOTIFY), 1u);
    RecordedEvent change;
    ASSERT_TRUE(Events().WaitFor(LOGIN_E_EVT_USG_CHANGE_SITE_REQUEST_NOTIFY, &change));
    // Made like the other service codes: USG.6010074 gives 200000000 + 6010074 = 206010074.
    EXPECT_EQ(change.param1, 206010074u);
    EXPECT_EQ(change.param2, 2u);
    EXPECT_STREQ(change.As<LOGIN_S_SITE_CHANGE_INFO>().siteDomain, "127.0.0.2");
    ASSERT_EQ(moved.param1, 0u);
    EXPECT_STREQ(moved.As<LOGIN_S_REG_SLIDER_RESULT>().siteDomain, "127.0.0.2");
    EXPECT_EQ(zeltest::CountPath(*other_, "/v1/usg/acs/auth/slideverifycode/send"), 1u);

    // Now both services answer with a change. One move is all a request gets, so the second change
    // becomes its result instead of sending it round in a circle.
    ASSERT_TRUE(services_[1].scenario().Load(zeltest::ScenarioFile("slider_change_site.json"), &error))
        << error;
    const RecordedEvent twice = Slider();
    EXPECT_EQ(twice.param1, 206010074u);
    EXPECT_FALSE(twice.hasBody);
}

// A site change whose site cannot be used ends the request without moving:
// no site named (no change event), or a "site" that would change the URL.
TEST_F(QuorvelRightRegister, SliderRefusesAnUnusableSite)
{
    // The data text is put into the reply as raw JSON, so a row brings its own quotes or braces.
    // The first row lacks the domain, the second is a string and no object, and the third has a
    // domain that would add a path and a query to the URL.
    struct Case {
        const char *data;
        uint32_t result;
        size_t changeEvents;
    } cases[] = {
        {R"({"siteId":"s2","siteName":"Two"})", LOGIN_E_ERR_JSON_PARSE_FAILED, 0},
        {R"("127.0.0.2")", LOGIN_E_ERR_JSON_PARSE_FAILED, 0},
        {R"({"siteDomain":"127.0.0.2/x?y="})", LOGIN_E_ERR_PARAM_INVALID, 1},
    };
    // Running total, since earlier events stay recorded: 0, 0 and then 1 after the three rows. The
    // third row posts the change event and still refuses to move.
    size_t changes = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.data);
        const std::string file = dir_.file("site.json");
        // The stream is a temporary that closes at the end of this statement, so the file is
        // complete before Load reads it.
        std::ofstream(file) << R"({"cases":[{"path":"/v1/usg/acs/auth/slideverifycode/send","method":"POST",)"
                            << R"("status":400,"body":{"error_code":"USG.6010074","data":)" << c.data
                            << "}}]}";
        std::string error;
        ASSERT_TRUE(services_[0].scenario().Load(file, &error)) << error;
        const RecordedEvent slider = Slider();
        EXPECT_EQ(slider.param1, c.result);
        EXPECT_FALSE(slider.hasBody);
        changes += c.changeEvents;
        EXPECT_EQ(Events().Count(LOGIN_E_EVT_USG_CHANGE_SITE_REQUEST_NOTIFY), changes);
    }
    // Holds for all rows together: no request of any kind reached the other site.
    EXPECT_EQ(other_->Requests().size(), 0u);
}

// The forgotten password: a code, its check, the reset; then a sign-in with
// the new password. A second code within the minute is refused with the
// binding details.
TEST_F(QuorvelRightRegister, ResetPasswordThenSignIn)
{
    LOGIN_S_PWD_SEND_CODE_PARAM send{};
    Put(send.user, "alice");
    Put(send.sendMethod, "sms");
    const RecordedEvent sent = Run(LOGIN_E_EVT_PWD_SEND_VERIFY_CODE_RESULT,
                                   [&] { return zel_login_pwd_send_verification_code(&send); });
    ASSERT_EQ(sent.param1, 0u);
    EXPECT_EQ(sent.As<LOGIN_S_PWD_SEND_CODE_RESULT>().leftTime, 60u);
    const RecordedEvent again = Run(
        LOGIN_E_EVT_PWD_SEND_VERIFY_CODE_RESULT, [&] { return zel_login_pwd_send_verification_code(&send); },
        2);
    EXPECT_EQ(again.param1, 206030004u);
    // Unlike many refusals, this one has a record, so the user can be shown the time left and the
    // bound phone.
    EXPECT_GT(again.As<LOGIN_S_PWD_SEND_CODE_RESULT>().leftTime, 0u);
    EXPECT_STREQ(again.As<LOGIN_S_PWD_SEND_CODE_RESULT>().bindPhone, "+1555");

    LOGIN_S_PWD_CHECK_CODE_PARAM check{};
    Put(check.user, "alice");
    Put(check.code, "246810");
    const RecordedEvent checked = Run(LOGIN_E_EVT_PWD_CHECK_VERIFY_CODE_RESULT,
                                      [&] { return zel_login_check_verification_code(&check); });
    ASSERT_EQ(checked.param1, 0u);
    EXPECT_EQ(checked.param2, 300u);

    LOGIN_S_RESET_PWD_PARAM reset{};
    // The token comes from the code check, so the reset cannot be tried before that event is in.
    Put(reset.token, checked.text);
    Put(reset.user, "alice");
    Put(reset.newPwd, "new\"Secret+1");
    const RecordedEvent done =
        Run(LOGIN_E_EVT_USG_RESET_PASS_WORD_RESULT, [&] { return zel_login_reset_password(&reset); });
    EXPECT_EQ(done.param1, 0u);
    // The old password must fail as well; a sign-in with the new one alone would not show that the
    // old one was replaced.
    EXPECT_NE(SignIn("alice", "wonderland-42"), 0u);
    EXPECT_EQ(SignIn("alice", "new\"Secret+1"), 0u);
    ExpectLogHides({"new\"Secret+1", "246810", checked.text});
}

// A signed-in user changes the password: the wrong old one is the
// service's refusal, the right one takes.
TEST_F(QuorvelRightRegister, ChangePasswordChecksTheOldOne)
{
    ASSERT_EQ(SignIn("alice", "wonderland-42"), 0u);
    LOGIN_S_CHANGE_PWD_PARAM change{};
    Put(change.account, "alice");
    Put(change.old_password, "not-it");
    Put(change.new_password, "changed-99");
    // This call takes the server and port in its own struct, so they must be those of the running
    // simulator.
    Put(change.server, "127.0.0.1");
    change.port = static_cast<uint32_t>(main_->port());
    const RecordedEvent wrong = Run(LOGIN_E_EVT_PASSWORD_CHANGEED_RESULT,
                                    [&] { return zel_login_change_register_password(&change); });
    EXPECT_EQ(wrong.param1, 206030003u);
    // Just the old password is changed in the reused struct, so it alone explains the different
    // outcome.
    Put(change.old_password, "wonderland-42");
    const RecordedEvent right = Run(
        LOGIN_E_EVT_PASSWORD_CHANGEED_RESULT, [&] { return zel_login_change_register_password(&change); }, 2);
    EXPECT_EQ(right.param1, 0u);
    // Also shows that the first, refused attempt did not block the later one.
    EXPECT_EQ(SignIn("alice", "changed-99"), 0u);
    ExpectLogHides({"changed-99", "wonderland-42"});
}

// The property list goes out in order and comes back as the event's copy;
// the module releases the caller's list after the success. Without
// properties the name goes out and the event has no body.
TEST_F(QuorvelRightRegister, ChangeUserInfoSendsAndReturnsTheProperties)
{
    ASSERT_EQ(SignIn("alice", "wonderland-42"), 0u);
    LOGIN_S_CHANGE_USER_INFO_PARAM info{};
    Put(info.token, accessToken_);
    Put(info.name, "Alice \"A\" Example");
    info.property_count = 2;
    // Allocated with calloc because the list passes to the module, which releases it after a
    // success; the test must not free it too.
    info.property_list = static_cast<LOGIN_S_USER_PROPERTY *>(std::calloc(2, sizeof(LOGIN_S_USER_PROPERTY)));
    Put(info.property_list[0].propertyKey, "title");
    Put(info.property_list[0].propertyValue, "Dr");
    Put(info.property_list[1].propertyKey, "city");
    Put(info.property_list[1].propertyValue, "Oslo");
    const RecordedEvent two =
        Run(LOGIN_E_EVT_USG_CHANGE_USER_INFO_RESULT, [&] { return zel_login_change_user_info(&info); });
    ASSERT_EQ(two.param1, 0u);
    EXPECT_EQ(two.param2, 2u);
    // The record is a plain array with one element per property, so its size must be exactly two
    // elements before the cast below may read the second.
    ASSERT_EQ(two.record.size(), 2 * sizeof(LOGIN_S_USER_PROPERTY));
    const auto *back = reinterpret_cast<const LOGIN_S_USER_PROPERTY *>(two.record.data());
    EXPECT_STREQ(back[1].propertyValue, "Oslo");
    const std::string body = main_->Requests().back().body;
    // Compared in the raw text because a parsed JSON object would not keep the order of its keys.
    // Title before city is not alphabetical, so sorted output would fail.
    EXPECT_LT(body.find("\"title\""), body.find("\"city\"")) << body;

    info.property_count = 0;
    // The earlier list no longer belongs to the caller, so the pointer has to be cleared before
    // the struct is used again.
    info.property_list = nullptr;
    const RecordedEvent none = Run(
        LOGIN_E_EVT_USG_CHANGE_USER_INFO_RESULT, [&] { return zel_login_change_user_info(&info); }, 2);
    EXPECT_EQ(none.param1, 0u);
    EXPECT_FALSE(none.hasBody);
    // Searched with the backslashes, since this is the body as sent and not as parsed.
    EXPECT_NE(main_->Requests().back().body.find("Alice \\\"A\\\" Example"), std::string::npos);

    // A count without its list is refused before it is posted.
    info.property_count = 3;
    // The error is the return value here, not an event, so there is nothing to wait for.
    EXPECT_EQ(zel_login_change_user_info(&info), LOGIN_E_ERR_PARAM_INVALID);
}

// ---- the verification code and the take-over --------------------------------------------

class QuorvelRightVerifyCodeTakeover : public zeltest::ModuleTest
{
  protected:
    // The order matters: the take-over server is started with the cloud's port, so the cloud comes
    // first, and the time limits are set before the module starts.
    void SetUp() override
    {
        ModuleTest::SetUp();
        cloud_ = &StartServer("127.0.0.1");
        takeover_ = &StartServer("127.0.0.2", cloud_->port());
        // A failed ASSERT inside a helper leaves just that helper, so this stops the set-up before
        // it uses servers that did not start.
        ASSERT_FALSE(HasFailure());
        InitParam init{};
        init.tcpCreate_time_out = 2;
        // Kept short so that the stalled row in the table below times out quickly.
        init.request_time_out = 1;
        ASSERT_EQ(zel_login_set_init_param(&init), 0u);
        StartModule();
        ASSERT_EQ(zel_login_register_set_server_info("127.0.0.1", static_cast<uint32_t>(cloud_->port())), 0u);
    }

    // Borrowed pointers: StartServer returns a reference, and the fixture keeps its address
    // without owning the server.
    zelsim::Server *cloud_ = nullptr;
    zelsim::Server *takeover_ = nullptr;
};

TEST_F(QuorvelRightVerifyCodeTakeover, OneEventPerRequestWhateverTheCycle)
{
    constexpr const char *kSend = "/v1/usg/acs/user-verify-code/send";
    constexpr const char *kProbe = "/v1/mms/mcs/takeover/probe";
    struct Case {
        const char *name;
        int32_t deployMode;
        zelsim::Reply failure;
        const char *probe; // the take-over address's answer; null: no take-over server
        int resendStatus;  // the take-over address's answer to the resend
        uint32_t result;
        const char *body; // null: none
        size_t probes;
    };
    zelsim::Reply stall;
    // The server holds this request without an answer until ReleaseStalls, which makes the module
    // run into its own time limit.
    stall.stall = true;
    // A 502, a 503 or a time-out may lead to a take-over; a 500 may not. In the first row the
    // cloud gives 503, the probe says true, the resend gets 200, and the event reports 0 with
    // 127.0.0.2. In the fourth the resend fails as well, and its error ends the request without
    // another probe.
    const Case cases[] = {
        {"503, yes", -1, zelsim::Reply(503, "{}"), "true", 200, 0, "127.0.0.2", 1},
        {"502, no", -1, zelsim::Reply(502, "{}"), "false", 200, LOGIN_E_ERR_SERVER_ERROR, nullptr, 1},
        {"time-out, no address", -1, stall, nullptr, 200, LOGIN_E_ERR_TIMEOUT, nullptr, 0},
        {"503, resend 503", -1, zelsim::Reply(503, "{}"), "true", 503, LOGIN_E_ERR_SERVER_ERROR, nullptr, 1},
        {"deploy mode 1", 1, zelsim::Reply(502, "{}"), "true", 200, LOGIN_E_ERR_SERVER_ERROR, nullptr, 0},
        {"500", -1, zelsim::Reply(500, "{}"), "true", 200, LOGIN_E_ERR_SERVER_ERROR, nullptr, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Events and server logs start empty in each row, so the counts below are per row and the
        // wait needs no occurrence number.
        Events().Clear();
        for (auto &server : servers_) {
            server->ClearLog();
        }
        // Set again in each round, so that a row starts at the cloud server whatever the row
        // before it left behind.
        ASSERT_EQ(zel_login_register_set_server_info("127.0.0.1", static_cast<uint32_t>(cloud_->port())), 0u);
        // Mode 1 has to suppress the probe even though its row has a 502 and a willing take-over
        // server.
        ZelSetGlobalInt32Cfg(CFG_DEPLOY_MODE, c.deployMode);
        const std::string takeover =
            c.probe != nullptr ? "127.0.0.2:" + std::to_string(takeover_->port()) : "";
        // The length includes the closing zero: with a five-digit port the text has 15 characters
        // and 16 are passed.
        ZelSetGlobalCfg(CFG_LOCAL_TAKEOVER_SERVER, takeover.c_str(),
                        static_cast<uint32_t>(takeover.size() + 1));
        cloud_->SetCase("POST", kSend, c.failure);
        takeover_->SetCase(
            "POST", kProbe,
            zelsim::Reply(200, std::string("{\"local_takeover\":") + (c.probe ? c.probe : "false") + "}"));
        takeover_->SetCase(
            "POST", kSend,
            zelsim::Reply(c.resendStatus, c.resendStatus == 200 ? "{\"sendLeftTime\":60}" : "{}"));

        LOGIN_S_REG_VERIFY_CODE_PARAM code{};
        Put(code.user, "+15550001");
        ASSERT_EQ(zel_login_register_request_verify_code(&code), 0u);
        RecordedEvent event;
        ASSERT_TRUE(Events().WaitFor(LOGIN_E_EVT_REG_REQUEST_VERIFY_CODE_RESULT, &event));
        // Lets go of the held request after the time-out was reported, so that its late end falls
        // before the count below.
        cloud_->ReleaseStalls();
        // Lets the module's worker finish first; a second event for the same request would
        // otherwise come after the count and go unseen.
        WaitForWorker();
        EXPECT_EQ(Events().Count(LOGIN_E_EVT_REG_REQUEST_VERIFY_CODE_RESULT), 1u);
        EXPECT_EQ(event.param1, c.result);
        EXPECT_EQ(event.hasBody, c.body != nullptr);
        if (c.body != nullptr) {
            EXPECT_EQ(event.text, c.body);
        }
        EXPECT_EQ(zeltest::CountPath(*takeover_, kProbe), c.probes);
        // The resend is allowed once, and just when a probe was made and answered true.
        EXPECT_EQ(zeltest::CountPath(*takeover_, kSend),
                  c.probe != nullptr && c.probes == 1 && std::string(c.probe) == "true" ? 1u : 0u);
    }
    EXPECT_NE(LogText().find("mode not matched"), std::string::npos);
}

// A second failed request before the first one's cycle answered: the first
// gets its event at once with its own result, the second after its cycle.
TEST_F(QuorvelRightVerifyCodeTakeover, ReplacedKeptRequestGetsItsEvent)
{
    const std::string takeover = "127.0.0.2:" + std::to_string(takeover_->port());
    ZelSetGlobalCfg(CFG_LOCAL_TAKEOVER_SERVER, takeover.c_str(), static_cast<uint32_t>(takeover.size() + 1));
    zelsim::Reply slowNo(200, "{\"local_takeover\":false}");
    // The delay keeps the first cycle open long enough for the second request to fail while the
    // first is still waiting for its probe.
    slowNo.delay_ms = 300;
    takeover_->SetCase("POST", "/v1/mms/mcs/takeover/probe", slowNo);
    cloud_->SetCase("POST", "/v1/usg/acs/user-verify-code/send", zelsim::Reply(502, "{}"));
    LOGIN_S_REG_VERIFY_CODE_PARAM code{};
    Put(code.user, "+15550001");
    ASSERT_EQ(zel_login_register_request_verify_code(&code), 0u);
    // Changed without waiting for the first request, which may therefore meet either status. Both
    // start a cycle and end as the same server error, so the checks hold either way.
    cloud_->SetCase("POST", "/v1/usg/acs/user-verify-code/send", zelsim::Reply(503, "{}"));
    ASSERT_EQ(zel_login_register_request_verify_code(&code), 0u);
    RecordedEvent first, second;
    ASSERT_TRUE(Events().WaitFor(LOGIN_E_EVT_REG_REQUEST_VERIFY_CODE_RESULT, &first, 1));
    ASSERT_TRUE(Events().WaitFor(LOGIN_E_EVT_REG_REQUEST_VERIFY_CODE_RESULT, &second, 2));
    EXPECT_EQ(first.param1, LOGIN_E_ERR_SERVER_ERROR);
    EXPECT_EQ(second.param1, LOGIN_E_ERR_SERVER_ERROR);
    // The first cycle's late answer reports nothing more.
    ASSERT_TRUE(takeover_->WaitForRequests(2, 5000));
    WaitForWorker();
    EXPECT_EQ(Events().Count(LOGIN_E_EVT_REG_REQUEST_VERIFY_CODE_RESULT), 2u);
}

} // namespace
