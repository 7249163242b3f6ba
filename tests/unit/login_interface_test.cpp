// The argument checks of the exported request functions: every refusal
// returns its code at once and posts nothing; every accepted call posts
// exactly one request with its id.
#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "api/login_main_settings.h"
#include "core/login_main.h"
#include "core/login_msg.h"
#include "maintenance/quorvel_right_maintenance.h"
#include "module_fixture.h"
#include "zel_login/zel_login.h"

namespace
{

// Calls the exported request functions from tables of cases and checks both the code returned at
// once and the requests that reach the worker. A Case holds a call, its expected code and the id
// it should post. RunCases makes the calls in order, waits for the worker, then compares its own
// tally with g_posted. The fixture starts the module and puts CountingHandler in place of the
// handlers, so accepted calls are counted rather than carried out. Ids index arrays of kMaxId
// entries and must stay below 128. The last two tests use no fixture and do not start the module.
constexpr uint32_t kMaxId = 128;
// Borrowed by WaitForWorker: not counted.
constexpr uint32_t kWorkerRequest = LOGIN_E_CHANGE_SITE_REQUEST;
constexpr uint32_t OK = 0;
constexpr uint32_t BAD = LOGIN_E_ERR_PARAM_INVALID;
constexpr uint32_t NOCOPY = LOGIN_E_ERR_SECURE_FUNC_FAILED;

// Handled requests by id. It is atomic because handlers add to it on the worker while the test
// thread reads it, and global because a handler is a plain function that gets nothing but the
// body. It outlives a test, so SetUp must clear it.
std::array<std::atomic<int>, kMaxId> g_posted{};

// A handler is given the body but not the request's id, so the id is a template argument and each
// request gets a function of its own.
template <uint32_t Id> uint32_t CountingHandler(void *body)
{
    g_posted[Id]++;
    // An ordinary if: the cast is compiled for every id, but the branch runs just for the user
    // query. The counting handler replaces the one that would have released the list, so without
    // this each accepted user query would leak it.
    if (Id == LOGIN_E_QUERY_USER_INFO) {
        std::free(static_cast<LOGIN_S_QUERY_USER_INFO_PARAM *>(body)->user_list); // the request owns its copy
    }
    return 0;
}

// The fixture gives every request its own handler back after the test.
template <uint32_t... Ids> void OverrideAll(std::integer_sequence<uint32_t, Ids...>)
{
    (LoginSetHandlerOverrideForTest(Ids, CountingHandler<Ids>), ...);
}

void OverrideEveryRequest()
{
    // The sequence covers ids 0 to 89. A request with an id of 90 or more would keep its own
    // handler and never be counted, so a case that expects one needs this number raised, and
    // kMaxId too once the id reaches 128.
    OverrideAll(std::make_integer_sequence<uint32_t, 90>{});
}

std::string Text(size_t length)
{
    // The length leaves out the closing NUL: Text(511) takes 512 bytes as a C string.
    return std::string(length, 'a');
}

// A record that passes every check of its function.
template <typename T> T Filled()
{
    T record;
    // Every text starts out empty and every number 0, so a function with required fields refuses
    // the record until the case fills them in. Each case sets just the fields its point depends
    // on. T must be a plain C record for this to be valid.
    std::memset(&record, 0, sizeof(record));
    return record;
}

// One row of a table. The call runs in RunCases, after the function that built the table has
// returned, so whatever the lambda uses must be static, captured by value or otherwise still alive
// by then.
struct Case {
    const char *what;
    // Takes no arguments, which lets functions with different parameters share one table.
    std::function<uint32_t()> call;
    uint32_t expected;
    uint32_t postedId; // 0: nothing may be posted
};

// Calls that must be refused without posting. A function with several text arguments gets one row
// for each null, with the others non-null, so a failing row points to one argument. Most rows
// expect BAD from the function's own check; the last group expects NOCOPY, and adding a check to
// one of those functions would change its code here.
std::vector<Case> NullRecordCases()
{
    return {
        {"set_proxy", [] { return zel_login_set_proxy(nullptr); }, BAD, 0},
        {"set_inner_http_proxy", [] { return zel_login_set_inner_http_proxy(nullptr); }, BAD, 0},
        {"set_tls_param", [] { return zel_login_set_tls_param(nullptr); }, BAD, 0},
        {"set_usg_http_header", [] { return zel_login_set_usg_http_header(nullptr); }, BAD, 0},
        {"set_client_capability", [] { return zel_login_set_client_capability(nullptr); }, BAD, 0},
        {"set_smartroom_param", [] { return zel_login_set_smartroom_param(nullptr); }, BAD, 0},
        {"set_global_guaranteed", [] { return zel_login_set_global_guaranteed_ip_addresses(nullptr); }, BAD,
         0},
        {"set_guaranteed", [] { return zel_login_set_guaranteed_ip_addresses(nullptr); }, BAD, 0},
        {"authorize", [] { return zel_login_authorize_and_get_userdata(nullptr); }, BAD, 0},
        {"register_server null", [] { return zel_login_register_set_server_info(nullptr, 443); }, BAD, 0},
        {"register_server port 0", [] { return zel_login_register_set_server_info("h", 0); }, BAD, 0},
        {"sink_server null", [] { return zel_login_register_set_sink_server_info(nullptr, 443); }, BAD, 0},
        {"get_nonce", [] { return zel_login_get_nonce(nullptr); }, BAD, 0},
        {"nonce_by_type", [] { return zel_login_get_nonce_info_by_type(nullptr); }, BAD, 0},
        {"tempuser_confinfo", [] { return zel_login_get_tempuserinfo_from_confinfo(nullptr); }, BAD, 0},
        {"tempuser_random", [] { return zel_login_get_tempuserinfo_from_random(nullptr); }, BAD, 0},
        {"quick_tempuser", [] { return zel_login_quick_get_tempuserinfo_from_confinfo(nullptr); }, BAD, 0},
        {"anonymous_auth id", [] { return zel_login_anonymous_auth_conf(nullptr, ""); }, BAD, 0},
        {"anonymous_auth pwd", [] { return zel_login_anonymous_auth_conf("1", nullptr); }, BAD, 0},
        {"anonymous_send_sms", [] { return zel_login_anonymous_send_sms(nullptr); }, BAD, 0},
        {"anonymous_get_slider", [] { return zel_login_anonymous_get_slider(nullptr); }, BAD, 0},
        {"anonymous_check_slider", [] { return zel_login_anonymous_check_slider(nullptr); }, BAD, 0},
        {"anonymous_get_conf_info", [] { return zel_login_anonymous_get_conf_info(nullptr); }, BAD, 0},
        {"anonymous_set_server", [] { return zel_login_anonymous_set_server_param(nullptr); }, BAD, 0},
        {"cascading prefix", [] { return zel_login_join_cascading_conf(nullptr, "1", ""); }, BAD, 0},
        {"cascading id", [] { return zel_login_join_cascading_conf("", nullptr, ""); }, BAD, 0},
        {"cascading pwd", [] { return zel_login_join_cascading_conf("", "1", nullptr); }, BAD, 0},
        {"reg_verify_code", [] { return zel_login_register_request_verify_code(nullptr); }, BAD, 0},
        {"reg_slider", [] { return zel_login_register_request_slider(nullptr); }, BAD, 0},
        {"reg_check_slider", [] { return zel_login_register_check_slider(nullptr); }, BAD, 0},
        {"member_pre_verify", [] { return zel_login_member_pre_verify(nullptr); }, BAD, 0},
        {"user_register", [] { return zel_login_user_register(nullptr); }, BAD, 0},
        {"pwd_send_code", [] { return zel_login_pwd_send_verification_code(nullptr); }, BAD, 0},
        {"check_code", [] { return zel_login_check_verification_code(nullptr); }, BAD, 0},
        {"reset_password", [] { return zel_login_reset_password(nullptr); }, BAD, 0},
        {"change_password", [] { return zel_login_change_register_password(nullptr); }, BAD, 0},
        {"change_user_info", [] { return zel_login_change_user_info(nullptr); }, BAD, 0},
        {"query_user_info", [] { return zel_login_query_user_info(nullptr); }, BAD, 0},
        {"register_corp", [] { return zel_login_register_corp(nullptr); }, BAD, 0},
        {"cancel_corp", [] { return zel_login_cancel_corp(nullptr); }, BAD, 0},
        {"invitation_code", [] { return zel_login_query_invitation_code(nullptr); }, BAD, 0},
        {"version_info", [] { return zel_login_query_version_info(nullptr); }, BAD, 0},
        {"sdk_check", [] { return zel_login_deprecated_sdk_check(nullptr); }, BAD, 0},
        {"download", [] { return zel_login_download_upgrade_file(nullptr); }, BAD, 0},
        {"upload_info", [] { return zel_login_get_upload_info(nullptr); }, BAD, 0},
        {"yrn_config", [] { return zel_login_get_yrn_config_info(nullptr); }, BAD, 0},
        {"keylog_url", [] { return zel_login_request_upload_keylog_url(nullptr); }, BAD, 0},
        {"audio_upload", [] { return zel_login_request_audio_frequency_upload_info(nullptr); }, BAD, 0},
        {"service_template", [] { return zel_login_get_service_template(nullptr); }, BAD, 0},
        {"sso_url", [] { return zel_login_get_sso_authorize_url(nullptr); }, BAD, 0},
        {"sso_schema", [] { return zel_login_query_sso_schema_config(nullptr); }, BAD, 0},
        {"ca_cert", [] { return zel_login_query_ca_cert_version(nullptr); }, BAD, 0},
        {"detect_token", [] { return zel_login_refresh_detect_token(nullptr); }, BAD, 0},
        {"sip_status", [] { return zel_login_report_sip_register_status(nullptr); }, BAD, 0},
        {"projection", [] { return zel_login_get_projection_code(nullptr); }, BAD, 0},
        {"offline_pair_auth", [] { return zel_login_offline_pair_auth(nullptr); }, BAD, 0},
        // No check of their own: the envelope's copy refuses the null record.
        {"scan_join", [] { return zel_login_scan_join(nullptr); }, NOCOPY, 0},
        {"query_corp_applicant", [] { return zel_login_query_corp_applicant(nullptr); }, NOCOPY, 0},
        {"deal_corp_applicant", [] { return zel_login_deal_corp_applicant(nullptr); }, NOCOPY, 0},
        {"upload_audit", [] { return zel_login_upload_audit_file(nullptr); }, NOCOPY, 0},
        {"report_audit", [] { return zel_login_report_audit_task(nullptr); }, NOCOPY, 0},
        {"query_audit", [] { return zel_login_query_audit_task(nullptr); }, NOCOPY, 0},
        {"unbind_third_app", [] { return zel_login_unbind_third_app(nullptr); }, NOCOPY, 0},
        {"region_info", [] { return zel_login_query_region_info(nullptr); }, NOCOPY, 0},
        {"region_control", [] { return zel_login_query_region_control_info(nullptr); }, NOCOPY, 0},
        {"region_control_ex", [] { return zel_login_query_region_control_info_ex(nullptr); }, NOCOPY, 0},
        {"nss_survey", [] { return zel_login_submit_nss_survey(nullptr); }, NOCOPY, 0},
        {"controller_slider", [] { return zel_login_request_controller_slider(nullptr); }, NOCOPY, 0},
        {"check_controller_slider", [] { return zel_login_check_controller_slider(nullptr); }, NOCOPY, 0},
        {"credential", [] { return zel_login_request_credential(nullptr); }, NOCOPY, 0},
        {"offline_pair", [] { return zel_login_request_offline_pair(nullptr); }, NOCOPY, 0},
        {"report_link", [] { return zel_login_report_link_info(nullptr); }, NOCOPY, 0},
        {"unbind_pair_link", [] { return zel_login_unbind_pair_link(nullptr); }, NOCOPY, 0},
        {"nonce_ticket", [] { return zel_login_query_nonce_ticket(nullptr); }, NOCOPY, 0},
    };
}

// Rows come in pairs on either side of a limit where there is one: a token of 511 characters
// passes and 512 fails, a server name of 255 passes and 256 fails, a conference id of 15 passes
// and 16 fails, a cascading prefix of 4 passes and 5 fails. For required fields, a row leaves one
// empty and fills the others, so that field alone can cause the refusal.
std::vector<Case> TextAndFieldCases()
{
    // Static, so the lambdas can use them without a capture and c_str() stays valid when the calls
    // run later.
    static const std::string t511 = Text(511), t512 = Text(512), t255 = Text(255), t256 = Text(256);
    return {
        {"cancel_corp 511", [] { return zel_login_cancel_corp(t511.c_str()); }, OK, LOGIN_E_CANCLE_CORP},
        {"cancel_corp 512", [] { return zel_login_cancel_corp(t512.c_str()); }, BAD, 0},
        {"cancel_corp empty", [] { return zel_login_cancel_corp(""); }, BAD, 0},
        {"get_nonce 511", [] { return zel_login_get_nonce(t511.c_str()); }, OK, LOGIN_E_GETNONCE},
        {"get_nonce 512", [] { return zel_login_get_nonce(t512.c_str()); }, BAD, 0},
        {"get_nonce empty", [] { return zel_login_get_nonce(""); }, BAD, 0},
        {"nonce_by_type 511",
         [] {
             auto p = Filled<LOGIN_S_NONCE_TYPE_PARAM>();
             // The byte after the copy is still zero from Filled, so the token reads as a text of
             // exactly 511 characters, the longest one accepted.
             std::memcpy(p.token, t511.data(), 511);
             return zel_login_get_nonce_info_by_type(&p);
         },
         OK, LOGIN_E_GETNONCE_BY_TYPE},
        {"nonce_by_type 512",
         [] {
             auto p = Filled<LOGIN_S_NONCE_TYPE_PARAM>();
             // Copies 512 characters and no NUL. strcpy would write a 513th byte, which is why
             // memcpy is used here.
             std::memcpy(p.token, t512.data(), 512);
             return zel_login_get_nonce_info_by_type(&p);
         },
         BAD, 0},
        {"nonce_by_type empty",
         [] {
             auto p = Filled<LOGIN_S_NONCE_TYPE_PARAM>();
             return zel_login_get_nonce_info_by_type(&p);
         },
         BAD, 0},
        {"authorize empty server_url",
         [] {
             auto p = Filled<LOGIN_S_AUTH_PARAM>();
             return zel_login_authorize_and_get_userdata(&p);
         },
         BAD, 0},
        {"authorize",
         [] {
             auto p = Filled<LOGIN_S_AUTH_PARAM>();
             // All other fields stay zero and the call is still accepted, which shows that
             // server_url is the one field it insists on.
             std::strcpy(p.server_url, "gw.example.test");
             return zel_login_authorize_and_get_userdata(&p);
         },
         OK, LOGIN_E_AUTH_LOGIN_AND_GET_USER_DATA},
        {"version empty software_type",
         [] {
             auto p = Filled<LOGIN_S_VERSION_QUERY_PARAM>();
             // software_type is left empty here and current_version in the next row; the third row
             // fills both and is accepted.
             std::strcpy(p.current_version, "1.0");
             return zel_login_query_version_info(&p);
         },
         BAD, 0},
        {"version empty current_version",
         [] {
             auto p = Filled<LOGIN_S_VERSION_QUERY_PARAM>();
             std::strcpy(p.software_type, "pc");
             return zel_login_query_version_info(&p);
         },
         BAD, 0},
        {"version",
         [] {
             auto p = Filled<LOGIN_S_VERSION_QUERY_PARAM>();
             std::strcpy(p.software_type, "pc");
             std::strcpy(p.current_version, "1.0");
             return zel_login_query_version_info(&p);
         },
         OK, LOGIN_E_QUERY_VERSION_INFO},
        {"download empty file_path",
         [] {
             auto p = Filled<LOGIN_S_DOWNLOAD_PARAM>();
             // No row of this table starts a download successfully. The counting handler does not
             // give back the slot a start claims, so later download rows would get the in-progress
             // code instead of BAD. The accepted start is therefore in a test of its own.
             std::strcpy(p.version_path, "https://h/f.bin");
             return zel_login_download_upgrade_file(&p);
         },
         BAD, 0},
        {"download empty version_path",
         [] {
             auto p = Filled<LOGIN_S_DOWNLOAD_PARAM>();
             std::strcpy(p.file_path, "/tmp");
             return zel_login_download_upgrade_file(&p);
         },
         BAD, 0},
        {"upload empty file_name",
         [] {
             auto p = Filled<LOGIN_S_UPLOAD_INFO_PARAM>();
             // Set so that the login check cannot be the cause: the empty file_name alone must
             // give BAD.
             p.is_logined = 1;
             return zel_login_get_upload_info(&p);
         },
         BAD, 0},
        {"upload not logged in",
         [] {
             auto p = Filled<LOGIN_S_UPLOAD_INFO_PARAM>();
             // The reverse of the row above: the name is present and is_logined is 0, which has a
             // code of its own rather than BAD.
             std::strcpy(p.file_name, "log.zip");
             return zel_login_get_upload_info(&p);
         },
         LOGIN_E_ERR_NOT_LOGGED_IN, 0},
        {"yrn not logged in",
         [] {
             // An all-zero record gets the general argument code here, unlike the upload call
             // above, which reports the missing login separately.
             auto p = Filled<LOGIN_S_YRN_CONFIG_PARAM>();
             return zel_login_get_yrn_config_info(&p);
         },
         BAD, 0},
        {"detect_token count 0",
         [] {
             auto p = Filled<LOGIN_S_DETECT_TOKEN_PARAM>();
             return zel_login_refresh_detect_token(&p);
         },
         BAD, 0},
        {"sso_schema empty", [] { return zel_login_query_sso_schema_config(""); }, BAD, 0},
        {"sso_schema", [] { return zel_login_query_sso_schema_config("corp"); }, OK,
         LOGIN_E_QUERY_SSO_SCHEMA_CONFIG},
        // Built bodies refuse a text that does not fit its field.
        {"register_server 255", [] { return zel_login_register_set_server_info(t255.c_str(), 443); }, OK,
         LOGIN_E_REG_SET_SERVER_INFO},
        {"register_server 256", [] { return zel_login_register_set_server_info(t256.c_str(), 443); }, BAD, 0},
        {"sink_server 256", [] { return zel_login_register_set_sink_server_info(t256.c_str(), 443); }, BAD,
         0},
        {"anonymous_auth pwd 256", [] { return zel_login_anonymous_auth_conf("123", t256.c_str()); }, BAD, 0},
        {"anonymous_auth id 16", [] { return zel_login_anonymous_auth_conf("1234567890123456", ""); }, BAD,
         0},
        {"anonymous_auth", [] { return zel_login_anonymous_auth_conf("123456789012345", t255.c_str()); }, OK,
         LOGIN_E_ANONYMOUSE_AUTH_CONF},
        {"cascading prefix 5", [] { return zel_login_join_cascading_conf("12345", "1", ""); }, BAD, 0},
        {"cascading pwd 256", [] { return zel_login_join_cascading_conf("", "1", t256.c_str()); }, BAD, 0},
        {"cascading", [] { return zel_login_join_cascading_conf("1234", "1", ""); }, OK,
         LOGIN_E_JOIN_CASCADING_CONF},
        // The room address is cut, not refused.
        {"smartroom 40", [] { return zel_login_set_smartroom_param(Text(40).c_str()); }, OK,
         LOGIN_E_CONFIG_SMART_ROOM_PARAM},
    };
}

// Tries the user count at both ends of its range, 0 and 1, then 1024 and 1025, along with a
// negative count and a valid count that has no list.
std::vector<Case> UserListCases()
{
    auto query = [](int32_t count, bool withList) {
        // At least one item is made even for a count of 0 or -1, so data() is not null and the
        // count is the only thing wrong. The choice also keeps -1 from being converted to a huge
        // size_t.
        std::vector<LOGIN_S_USER_QUERY_ITEM> items(static_cast<size_t>(count > 0 ? count : 1));
        auto p = Filled<LOGIN_S_QUERY_USER_INFO_PARAM>();
        p.user_count = count;
        // With withList false the count is a valid 3, so the refusal can come only from the null
        // list.
        p.user_list = withList ? items.data() : nullptr;
        // The vector is gone once this lambda returns, possibly before the worker takes the
        // request. The posted request therefore needs its own copy of the items, the one
        // CountingHandler frees.
        return zel_login_query_user_info(&p);
    };
    // The lambdas copy query, which captures nothing itself, so they stay valid after this
    // function returns.
    return {
        {"users 0", [=] { return query(0, true); }, BAD, 0},
        {"users -1", [=] { return query(-1, true); }, BAD, 0},
        {"users 1", [=] { return query(1, true); }, OK, LOGIN_E_QUERY_USER_INFO},
        {"users 1024", [=] { return query(1024, true); }, OK, LOGIN_E_QUERY_USER_INFO},
        {"users 1025", [=] { return query(1025, true); }, BAD, 0},
        {"users without list", [=] { return query(3, false); }, BAD, 0},
    };
}

// Gives each test a running module with counting handlers and zeroed counters. A test passes its
// table to RunCases, which does all the checking.
class LoginInterfaceTest : public zeltest::ModuleTest
{
  protected:
    void SetUp() override
    {
        ModuleTest::SetUp();
        // Counts left by an earlier test would otherwise be added to this one's and fail the
        // comparison.
        for (auto &n : g_posted) {
            n = 0;
        }
        StartModule();
        // Must be in place before the first case runs, or an accepted call would reach the real
        // handler and go uncounted.
        OverrideEveryRequest();
    }
    void TearDown() override
    {
        // A start the overridden handler did not take gives its slot back.
        QuorvelUnclaimDownload();
        ModuleTest::TearDown();
    }

    // Runs the cases, then waits until the worker has handled every request
    // they posted.
    void RunCases(const std::vector<Case> &cases)
    {
        // A tally rather than a flag, since several rows may post the same id: the user lists of 1
        // and 1024 entries both succeed, so that id is expected twice.
        std::array<int, kMaxId> expected{};
        for (const auto &c : cases) {
            // EXPECT lets the remaining rows run after a mismatch, and the row's name tells which
            // one failed. The calls are made strictly in table order, which the download test
            // relies on.
            EXPECT_EQ(c.call(), c.expected) << c.what;
            if (c.postedId != 0) {
                expected[c.postedId]++;
            }
        }
        // The calls return before their requests are handled, so comparing earlier would find
        // counts too low. If the wait itself fails, the macro leaves RunCases and the unfinished
        // counts are not compared.
        ASSERT_NO_FATAL_FAILURE(WaitForWorker());
        // Goes over all ids, not just the expected ones, so a call that was refused but still
        // posted shows up as 1 against 0. Id 0 is skipped because in a Case it means that nothing
        // is posted.
        for (uint32_t id = 1; id < kMaxId; ++id) {
            if (id != kWorkerRequest) {
                EXPECT_EQ(g_posted[id].load(), expected[id]) << "request " << id;
            }
        }
    }
};

} // namespace

TEST_F(LoginInterfaceTest, NullRecordsAreRefusedAndNothingIsPosted)
{
    RunCases(NullRecordCases());
}

TEST_F(LoginInterfaceTest, TextLimitsAndRequiredFields)
{
    RunCases(TextAndFieldCases());
}

TEST_F(LoginInterfaceTest, UserListCountIsOneTo1024)
{
    RunCases(UserListCases());
}

TEST_F(LoginInterfaceTest, DownloadInProgressIsReportedBeforeTheArgumentCheck)
{
    // Takes the slot directly, without a real download. An ASSERT, because with the slot not held
    // the first two rows would test nothing.
    ASSERT_EQ(QuorvelClaimDownload(), 0u); // a start on its way
    // A complete record, so the second row can be refused only because of the held slot, and the
    // third can reuse it unchanged.
    auto p = Filled<LOGIN_S_DOWNLOAD_PARAM>();
    std::strcpy(p.version_path, "https://h/f.bin");
    std::strcpy(p.file_path, "/tmp");
    // The null row shows the order of the checks: the same call gives BAD in NullRecordCases,
    // where no download is under way, but the in-progress code here.
    RunCases({
        {"null while downloading", [] { return zel_login_download_upgrade_file(nullptr); },
         LOGIN_E_ERR_DOWNLOAD_IN_PROGRESS, 0},
        {"valid while downloading", [&] { return zel_login_download_upgrade_file(&p); },
         LOGIN_E_ERR_DOWNLOAD_IN_PROGRESS, 0},
        {"valid when idle",
         [&] {
             // Released inside the third row's call, not before RunCases, so the slot is still
             // held while the first two rows run. The accepted start then claims it again, and
             // TearDown gives it back.
             QuorvelUnclaimDownload();
             return zel_login_download_upgrade_file(&p);
         },
         OK, LOGIN_E_DOWNLOAD_UPGRADE_FILE},
    });
}

TEST(LoginInterface, ArgumentErrorsComeBeforeTheInitCheck)
{
    // The expected codes hold only while the module is not running, so the test stops here if
    // another one in the same process left it started.
    ASSERT_EQ(LoginIsInitialised(), 0u);
    // Both faults are present, an empty token and no module, and the argument error wins. The next
    // line has a good token, so the missing start is what remains to report.
    EXPECT_EQ(zel_login_get_nonce(""), LOGIN_E_ERR_PARAM_INVALID);
    EXPECT_EQ(zel_login_get_nonce("token"), LOGIN_E_ERR_NOT_INITIALIZED);
    // This function does not check its argument, so the null record is not noticed before the init
    // check. In a running module the same call gives NOCOPY, so the init check comes before the
    // copy.
    EXPECT_EQ(zel_login_scan_join(nullptr), LOGIN_E_ERR_NOT_INITIALIZED);
    EXPECT_EQ(zel_login_query_corp_resource(), LOGIN_E_ERR_NOT_INITIALIZED);
}

// Checks helpers whose answer is the return value itself. The test has no fixture, so they must
// give it without the module being started here.
TEST(LoginInterface, SynchronousHelpers)
{
    struct Takeover {
        uint32_t result;
        uint32_t status;
        uint32_t expected;
    };
    // A timeout asks for a takeover whatever the status, 0 or 200. A server error does so with 502
    // or 503 but not with 500 or 504. The status is not enough by itself: 502 with
    // LOGIN_E_ERR_HTTP_FAILED gives 0, and so does 503 with result 0.
    const Takeover cases[] = {
        {LOGIN_E_ERR_TIMEOUT, 0, 1},        {LOGIN_E_ERR_TIMEOUT, 200, 1},
        {LOGIN_E_ERR_SERVER_ERROR, 502, 1}, {LOGIN_E_ERR_SERVER_ERROR, 503, 1},
        {LOGIN_E_ERR_SERVER_ERROR, 500, 0}, {LOGIN_E_ERR_SERVER_ERROR, 504, 0},
        {LOGIN_E_ERR_HTTP_FAILED, 502, 0},  {0, 503, 0},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(zel_login_is_need_takeover_error(c.result, c.status), c.expected)
            << c.result << "/" << c.status;
    }
    EXPECT_EQ(zel_login_query_user_account(), 0u);
    EXPECT_EQ(zel_login_set_init_param(nullptr), 1u);
}
