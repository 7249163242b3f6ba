// The JSON command table against recording stubs: which command a text
// selects, what its reply says, what reaches the C function, and what the
// request keeps of its secrets.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "service/service_json.h"
#include "service/zel_service.h"
#include "service_stub_calls.h"

namespace
{

using zeltest::StubCall;
using zeltest::StubCalls;

// Commands run on the test's own thread: OnRecvMsg and RunCommand have left their replies on the
// asynchronous channel by the time they return, so the helpers drain it at once without waiting.
class ServiceCommands : public ::testing::Test
{
  protected:
    void SetUp() override { StubCalls::Get().Install(); }
    void TearDown() override { StubCalls::Get().Uninstall(); }

    // Runs one command text; the replies it left on the asynchronous channel.
    std::vector<Json::Value> Replies(const std::string &text)
    {
        service_->OnRecvMsg(text.c_str());
        return Drain();
    }

    // Runs a parsed request (kept, so tests can see what it lost).
    std::vector<Json::Value> Run(Json::Value *request)
    {
        service_->RunCommand(request, service_->Async());
        return Drain();
    }

    // For commands that must answer exactly once. With no reply it records a failure and returns a
    // null value, so the caller's comparisons fail instead of indexing an empty vector.
    Json::Value Reply(const std::string &text)
    {
        std::vector<Json::Value> replies = Replies(text);
        EXPECT_EQ(replies.size(), 1u) << text;
        return replies.empty() ? Json::Value() : replies[0];
    }

    // Takes texts until the channel gives null. Each text belongs to the taker, so it is copied
    // and then released with ServiceFreeText before parsing. Every reply must end in a newline and
    // be valid JSON.
    std::vector<Json::Value> Drain()
    {
        std::vector<Json::Value> out;
        while (char *text = service_->Async().TakeOutbound()) {
            std::string s(text);
            ServiceFreeText(text);
            EXPECT_EQ(s.back(), '\n');
            Json::Value v;
            EXPECT_TRUE(ServiceParseJson(s.data(), s.size(), &v)) << s;
            out.push_back(v);
        }
        return out;
    }

    static Json::Value Parse(const std::string &text)
    {
        Json::Value v;
        EXPECT_TRUE(ServiceParseJson(text.data(), text.size(), &v)) << text;
        return v;
    }

    // A new service for each test, so replies left undrained by one test cannot show up in the
    // next.
    std::shared_ptr<zelLoginService> service_ = std::make_shared<zelLoginService>();
};

// One row of the command table. The expected reply is compared as parsed JSON, so member order and
// spacing do not matter, but a missing or an extra member does.
struct ReplyCase {
    std::string request;
    std::string reply;    // the whole expected reply
    std::string function; // the C function called, or "" for none
};

TEST_F(ServiceCommands, EachCommandAnswersWithItsFunctionResultAndEcho)
{
    const std::string uri255(255, 'h');
    const std::string uri256(256, 'h');
    // The description defaults to the function's name and is replaced only by a string; "sno" is
    // echoed only when it is not negative, so 7 comes back and -1 is left out. The prefixed
    // commands are 327696 = 0x50010 and 65552 = 0x10010: both have 0x10, which is 16, in their low
    // bits. Result 1 marks a member of the wrong type, 412100002 a required member that is missing
    // or a value out of range.
    const std::vector<ReplyCase> cases = {
        {R"({"cmd":16})", R"({"description":"zel_login_log_stop","result":0,"rsp":16})",
         "zel_login_log_stop"},
        {R"({"cmd":16,"description":"abc","sno":7})", R"({"description":"abc","result":0,"rsp":16,"sno":7})",
         "zel_login_log_stop"},
        {R"({"cmd":16,"description":5,"sno":-1})",
         R"({"description":"zel_login_log_stop","result":0,"rsp":16})", "zel_login_log_stop"},
        // A module prefix (bit 16, bits 18 and up) still selects; "rsp" keeps the whole value.
        {R"({"cmd":327696})", R"({"description":"zel_login_log_stop","result":0,"rsp":327696})",
         "zel_login_log_stop"},
        {R"({"cmd":65552})", R"({"description":"zel_login_log_stop","result":0,"rsp":65552})",
         "zel_login_log_stop"},
        {R"({"cmd":48})", R"({"description":"zel_login_logout","result":0,"rsp":48})", "zel_login_logout"},
        {R"({"cmd":53})", R"({"description":"zel_login_get_device_info","result":0,"rsp":53})",
         "zel_login_get_device_info"},
        {R"({"cmd":54})", R"({"description":"zel_login_cancel_download_upgrade","result":0,"rsp":54})",
         "zel_login_cancel_download_upgrade"},
        {R"({"cmd":42,"param":{"query_user_info":{"server_url":"a"}}})",
         R"({"description":"zel_login_query_user_account","result":0,"rsp":42})",
         "zel_login_query_user_account"},
        {R"({"cmd":17,"param":{"auth_token":"tok"}})",
         R"({"description":"zel_login_get_nonce","result":0,"rsp":17})", "zel_login_get_nonce"},
        // A text that must be a string and is not: result 1 and no call.
        {R"({"cmd":15,"param":{"log_path":7}})",
         R"({"description":"zel_login_log_start","result":1,"rsp":15})", ""},
        {R"({"cmd":31,"param":{}})", R"({"description":"zel_login_set_log_params","result":1,"rsp":31})", ""},
        {R"({"cmd":17,"param":{"auth_token":{}}})",
         R"({"description":"zel_login_get_nonce","result":1,"rsp":17})", ""},
        // Required members of the password change.
        {R"({"cmd":4,"param":{"change_pwd_param":{"account":"a","old_password":"o","new_password":"n"}}})",
         R"({"description":"zel_login_change_register_password","result":412100002,"rsp":4})", ""},
        // Widths: at the limit the call is made, one past it is refused.
        {R"({"cmd":22,"param":{"proxy_param":{"server_uri":")" + uri255 + R"("}}})",
         R"({"description":"zel_login_set_proxy","result":0,"rsp":22})", "zel_login_set_proxy"},
        {R"({"cmd":22,"param":{"proxy_param":{"server_uri":")" + uri256 + R"("}}})",
         R"({"description":"zel_login_set_proxy","result":412100002,"rsp":22})", ""},
        {R"({"cmd":34,"param":{"confinfo_param":{"conf_id":"123456789012345"}}})",
         R"({"description":"zel_login_get_tempuserinfo_from_confinfo","result":0,"rsp":34})",
         "zel_login_get_tempuserinfo_from_confinfo"},
        {R"({"cmd":34,"param":{"confinfo_param":{"conf_id":"1234567890123456"}}})",
         R"({"description":"zel_login_get_tempuserinfo_from_confinfo","result":412100002,"rsp":34})", ""},
        {R"({"cmd":35,"param":{"random_param":{"client_type":2}}})",
         R"({"description":"zel_login_get_tempuserinfo_from_random client_type invalid",)"
         R"("result":412100002,"rsp":35})",
         ""},
        {R"({"cmd":35,"description":"mine","param":{"random_param":{"client_type":1,"registe":true}}})",
         R"({"description":"mine","result":0,"rsp":35})", "zel_login_get_tempuserinfo_from_random"},
    };
    for (const ReplyCase &c : cases) {
        // Installing again clears the recorded calls, so the size check below counts this row's
        // calls alone.
        StubCalls::Get().Install();
        EXPECT_EQ(Reply(c.request), Parse(c.reply)) << c.request;
        const std::vector<StubCall> calls = StubCalls::Get().Calls();
        // An empty function name means the command must be refused before it reaches the C
        // function, not merely answer with an error.
        if (c.function.empty()) {
            EXPECT_TRUE(calls.empty()) << c.request;
        } else {
            ASSERT_EQ(calls.size(), 1u) << c.request;
            EXPECT_EQ(calls[0].function, c.function) << c.request;
        }
    }
}

TEST_F(ServiceCommands, TextsThatSelectNothingGetNoReply)
{
    // The texts fail at different stages: not JSON, not an object, no usable "cmd" (missing, a
    // string, negative, a fraction), and whole numbers that select no command. 131088 is 0x20010:
    // its low bits say 16, but bit 17 is set, and that bit is not part of a module prefix.
    for (const char *text :
         {"not json", "[16]", "16", "{}", R"({"cmd":"16"})", R"({"cmd":-1})", R"({"cmd":0})",
          R"({"cmd":131088})", R"({"cmd":3})", R"({"cmd":55})", R"({"cmd":16.5})", ""}) {
        EXPECT_TRUE(Replies(text).empty()) << text;
    }
    // Nesting beyond jsoncpp's limit makes its reader throw: still no reply.
    EXPECT_TRUE(Replies(std::string(5000, '[')).empty());
    // The stubs were not reinstalled between texts, so this one check covers all of them.
    EXPECT_TRUE(StubCalls::Get().Calls().empty());
}

TEST_F(ServiceCommands, AMemberOfAnotherTypeGivesTheErrorReplyWithoutPasswords)
{
    // The port is a string where a number is needed, and that ends the command part way. The error
    // reply carries the whole request back under "src_req", so the passwords must be overwritten
    // in the request before it is echoed.
    Json::Value request = Parse(R"({"cmd":4,"sno":9,"description":"d","param":{"change_pwd_param":)"
                                R"({"account":"a","old_password":"old-secret","new_password":"new-secret",)"
                                R"("server":"s","port":"443"}}})");
    std::vector<Json::Value> replies = Run(&request);
    ASSERT_EQ(replies.size(), 1u);
    const Json::Value &reply = replies[0];
    EXPECT_EQ(reply["result"], 1);
    EXPECT_EQ(reply["rsp"], 4);
    EXPECT_EQ(reply["sno"], 9);
    EXPECT_EQ(reply["description"], "d");
    // rfind with position 0 can match only at the start, so this is a prefix test. The rest of the
    // reason is left open.
    EXPECT_EQ(reply["reason"].asString().rfind("some param is not correct! ", 0), 0u);
    const Json::Value &echoed = reply["src_req"]["param"]["change_pwd_param"];
    // The password members stay in the echo with the number 0 in place of their text; members that
    // are not secret, such as the account, come back unchanged.
    EXPECT_EQ(echoed["old_password"], 0);
    EXPECT_EQ(echoed["new_password"], 0);
    EXPECT_EQ(echoed["account"], "a");
    EXPECT_TRUE(StubCalls::Get().Calls().empty());

    // The proxy password, read before the port that ends the command.
    Json::Value proxy =
        Parse(R"({"cmd":22,"sno":-3,"param":{"proxy_param":{"password":"pw","server_port":"x"}}})");
    replies = Run(&proxy);
    ASSERT_EQ(replies.size(), 1u);
    EXPECT_EQ(replies[0]["src_req"]["param"]["proxy_param"]["password"], 0);
    // An error reply echoes only what the request really had: the negative "sno" is dropped as
    // usual, but a missing description is not filled in with the function's name as it is in an
    // ordinary reply.
    EXPECT_FALSE(replies[0].isMember("sno"));
    EXPECT_FALSE(replies[0].isMember("description"));
    // "param" of the wrong type ends a command the same way.
    EXPECT_EQ(Reply(R"({"cmd":46,"param":"x"})")["result"], 1);
    EXPECT_EQ(Reply(R"({"cmd":47,"param":{"download_info":{"keep_download":[1]}}})")["result"], 1);
}

TEST_F(ServiceCommands, RecordsCarryTheMembersAndRequestsLoseTheirPasswords)
{
    Json::Value change = Parse(R"({"cmd":4,"param":{"change_pwd_param":{"account":"acc","old_password":"o1",)"
                               R"("new_password":"n1","number":"77","server":"srv","port":8443}}})");
    ASSERT_EQ(Run(&change).size(), 1u);
    // The stub keeps the record the C function was given, and RecordAs reads it back as the named
    // struct. The struct must be the one this command fills.
    auto pwd = StubCalls::RecordAs<LOGIN_S_CHANGE_PWD_PARAM>(StubCalls::Get().Calls().at(0));
    EXPECT_STREQ(pwd.account, "acc");
    EXPECT_STREQ(pwd.old_password, "o1");
    EXPECT_STREQ(pwd.new_password, "n1");
    EXPECT_STREQ(pwd.number, "77");
    EXPECT_STREQ(pwd.server, "srv");
    EXPECT_EQ(pwd.port, 8443u);
    // The C function got the real passwords, as checked above, and the request lost them all the
    // same: a command that succeeds overwrites them just as a failing one does.
    EXPECT_EQ(change["param"]["change_pwd_param"]["old_password"], 0);
    EXPECT_EQ(change["param"]["change_pwd_param"]["new_password"], 0);

    // Clears the recorded calls, so that at(0) below is the call made by the next command and not
    // the password change.
    StubCalls::Get().Install();
    Json::Value projection =
        Parse(R"({"cmd":27,"param":{"get_projection_code_param":{"server":{"server_uri":)"
              R"("p.example","server_port":443},"account":"a","password":"pp","mode":2,)"
              R"("token":"t","certificate_path_name":"/c.pem"}}})");
    ASSERT_EQ(Run(&projection).size(), 1u);
    auto code = StubCalls::RecordAs<ProjectionCodeParam>(StubCalls::Get().Calls().at(0));
    EXPECT_STREQ(code.server_uri, "p.example");
    EXPECT_EQ(code.server_port, 443u);
    EXPECT_STREQ(code.password, "pp");
    EXPECT_EQ(code.mode, 2u);
    // No member of the request has this name; the command fills in 1 by itself.
    EXPECT_EQ(code.bIsPair, 1u);
    EXPECT_EQ(projection["param"]["get_projection_code_param"]["password"], 0);

    StubCalls::Get().Install();
    Json::Value tls =
        Parse(R"({"cmd":32,"param":{"ca_cert_path":"/ca","verify_mode":1,"verify_server_mode":1}})");
    ASSERT_EQ(Run(&tls).size(), 1u);
    auto t = StubCalls::RecordAs<TlsParam>(StubCalls::Get().Calls().at(0));
    EXPECT_STREQ(t.ca_cert_path, "/ca");
    EXPECT_EQ(t.verify_mode, 1u);
    EXPECT_EQ(tls["param"]["client_privkey_pwd"], 0); // set whether it came or not

    StubCalls::Get().Install();
    Json::Value conf = Parse(R"({"cmd":34,"param":{"confinfo_param":{"conf_id":"9","conf_pwd":"cp",)"
                             R"("registe":257,"client_type":1}}})");
    ASSERT_EQ(Run(&conf).size(), 1u);
    auto c = StubCalls::RecordAs<LOGIN_S_CONFINFO_PARAM>(StubCalls::Get().Calls().at(0));
    EXPECT_STREQ(c.conf_pwd, "cp");
    // 257 is 0x101. The field keeps 0x01, so a large number does not arrive as given.
    EXPECT_EQ(c.registe, 1u); // the low byte
    // This member is replaced by an empty string, while the password members above become the
    // number 0. Code that checks for an erased secret has to know both forms.
    EXPECT_EQ(conf["param"]["confinfo_param"]["conf_pwd"], "");

    StubCalls::Get().Install();
    // The request has no device id, yet the record below has one. The command therefore has to
    // start from the module's current parameters and write only the members that the request
    // names.
    Reply(R"({"cmd":18,"param":{"init_param":{"wait_msg_thread":1,"failed_retry":2,"time_out":)"
          R"({"tcpCreate_time_out":3,"tlsCreate_time_out":4,"request_time_out":5}}}})");
    auto init = StubCalls::RecordAs<InitParam>(StubCalls::Get().Calls().at(0));
    EXPECT_EQ(init.tcpCreate_time_out, 3u);
    EXPECT_EQ(init.request_time_out, 5u);
    EXPECT_STREQ(init.device_id, "stub-device"); // the module's own, not erased
}

TEST_F(ServiceCommands, SignInStateDefaultsAndOptionalNumbers)
{
    // "is_logined" is missing and counts as 1. In that state the user id and the port are ignored
    // although the request has both, so the record shows an empty text and 0.
    Reply(R"({"cmd":49,"param":{"req_info":{"file_name":"f","user_id":"u","server_port":5}}})");
    auto up = StubCalls::RecordAs<LOGIN_S_UPLOAD_INFO_PARAM>(StubCalls::Get().Calls().at(0));
    EXPECT_EQ(up.is_logined, 1u);
    EXPECT_STREQ(up.user_id, ""); // only read when not signed in
    EXPECT_EQ(up.server_port, 0u);

    StubCalls::Get().Install();
    // The same request with "is_logined" 0 now passes on the user id and the port.
    Reply(
        R"({"cmd":49,"param":{"req_info":{"file_name":"f","is_logined":0,"user_id":"u","server_port":5}}})");
    up = StubCalls::RecordAs<LOGIN_S_UPLOAD_INFO_PARAM>(StubCalls::Get().Calls().at(0));
    EXPECT_EQ(up.is_logined, 0u);
    EXPECT_STREQ(up.user_id, "u");
    EXPECT_EQ(up.server_port, 5u);

    StubCalls::Get().Install();
    // These numbers are optional, so a wrong type falls back to the default (1 for the sign-in
    // state, 0 for the port) instead of ending the command as the string port does in command 4.
    // Unlike command 49, this one reads the user id even when signed in.
    Reply(R"({"cmd":52,"param":{"req_info":{"is_logined":"no","server_port":"x","user_id":"u"}}})");
    auto yrn = StubCalls::RecordAs<LOGIN_S_YRN_CONFIG_PARAM>(StubCalls::Get().Calls().at(0));
    EXPECT_EQ(yrn.is_logined, 1u);
    EXPECT_EQ(yrn.server_port, 0u);
    EXPECT_STREQ(yrn.user_id, "u");

    StubCalls::Get().Install();
    Reply(
        R"({"cmd":46,"param":{"query_ver_info":{"software_type":"s","current_version":"1","lastest_logined_type":-2}}})");
    // -2 does not fit an unsigned field. It becomes 0 instead of wrapping to a huge number, and
    // the command still goes through.
    auto ver = StubCalls::RecordAs<LOGIN_S_VERSION_QUERY_PARAM>(StubCalls::Get().Calls().at(0));
    EXPECT_EQ(ver.lastest_logined_type, 0u);
    EXPECT_STREQ(ver.current_version, "1");
}

TEST_F(ServiceCommands, InitPassesVerifyModeRegistersAndAnswersWithTheBuild)
{
    // A missing "verify_mode" counts as 1, and only an explicit 0 turns it to 0. The last row has
    // a number as device id, which does not stop the init.
    const struct {
        std::string param;
        int32_t verify_mode;
    } cases[] = {{R"({"device_id":"dev","cert_path":"/ca.pem"})", 1},
                 {R"({"verify_mode":0})", 0},
                 {R"({"verify_mode":1,"device_id":7})", 1}};
    for (const auto &c : cases) {
        StubCalls::Get().Install();
        const Json::Value reply = Reply(R"({"cmd":13,"param":)" + c.param + "}");
        const std::vector<StubCall> calls = StubCalls::Get().Calls();
        // Init comes first and the registration second. The order matters because the module drops
        // a callback that was registered before init.
        ASSERT_EQ(calls.size(), 2u) << c.param;
        EXPECT_EQ(calls[0].function, "zel_login_init");
        EXPECT_EQ(calls[0].verify_mode, c.verify_mode) << c.param;
        EXPECT_EQ(calls[1].function, "zel_login_register_process_notifiy");
        EXPECT_EQ(reply["result"], 0);
        EXPECT_EQ(reply["description"], "zel_login_init");
        EXPECT_TRUE(reply["param"]["version"].isString());
        EXPECT_EQ(reply["param"]["compile_date"].asString().size(), 11u); // "Mmm dd yyyy"
        EXPECT_EQ(reply["param"]["compile_time"].asString().size(), 8u);  // "hh:mm:ss"
    }
    // These are still the calls of the loop's last row, the one with device id 7, because nothing
    // was installed since.
    EXPECT_EQ(StubCalls::Get().Calls()[0].device_id, ""); // not a string: empty
    StubCalls::Get().Install();
    Reply(R"({"cmd":13,"param":{"device_id":"dev","cert_path":"/ca.pem"}})");
    EXPECT_EQ(StubCalls::Get().Calls()[0].device_id, "dev");
    EXPECT_EQ(StubCalls::Get().Calls()[0].text, "/ca.pem");
    // A failed init registers nothing and says so.
    StubCalls::Get().Install(LOGIN_E_ERR_PARAM_INVALID);
    // This request has no "param" at all and still reaches zel_login_init; the error code is the
    // one the stub was told to return. The single call below is that init, with no registration
    // after it.
    EXPECT_EQ(Reply(R"({"cmd":13})")["result"].asUInt(), LOGIN_E_ERR_PARAM_INVALID);
    EXPECT_EQ(StubCalls::Get().Calls().size(), 1u);
}

} // namespace
