// The client-maintenance requests through the public interface, after a
// real sign-in against the loopback gateway: what each request sends and
// what its event carries.
#include "quorvel_right_signin.h"

#include <json/json.h>

#include <map>
#include <mutex>
#include <vector>

#include "zel_cfg.h"

namespace zeltest
{
namespace
{

// Drives the module's maintenance requests against loopback HTTPS servers and checks both the
// request a server logged and the event that came back. A test sets the server's answer, calls the
// public function, waits for the event by id and ordinal, and then reads the logged request and
// any copied event body. Event bodies take a separate path: the registered callback copies them
// into a process-wide store before it passes the event to the shared recorder. Tests that need a
// session sign in first, and the request log is cleared after that. The order request, wait,
// inspect matters because the events arrive asynchronously.
constexpr const char *kUploadPath = "/v1/usg/tms/softterm/logfile/new-yrnpath";
constexpr const char *kConfigPath = "/v1/usg/tms/softterm/cfgfile/new-yrnpath";
// The key "httpMothd" is spelled the way the module reads it: the upload test expects its "PUT" in
// the result's method field. Changing the spelling here alone would break that check.
constexpr const char *kUploadAnswer =
    R"({"address":"https://127.0.0.1/store/up?sig=1","contentType":"text/plain","httpMothd":"PUT"})";

// The bodies the shared recorder does not keep, copied during the callback
// (they are valid only there), by event id.
class Bodies
{
  public:
    // One instance for the whole process, because the module takes a plain function pointer and
    // the static callback has no other way to reach its state. What it holds therefore outlives a
    // test, and SetUp clears it.
    static Bodies &Get()
    {
        static Bodies bodies;
        return bodies;
    }
    static void Callback(uint32_t id, uint32_t p1, uint32_t p2, void *body)
    {
        if (body != nullptr) {
            // The copy comes before the recorder hears of the event. A test that wakes from Wait
            // can then rely on the body being stored already; in the reverse order it could read
            // an older body or none.
            Get().Keep(id, body);
        }
        EventRecorder::Plain(id, p1, p2, body);
    }
    // Rebuilds the newest stored body of this id as a T, which has to be a plain struct that may
    // be filled bytewise. If nothing was stored, the size check fails the test and the zeroed
    // record is returned. An event without a body does not erase an earlier one, so after a failed
    // request check hasBody on the recorded event instead of relying on this.
    template <typename T> T Last(uint32_t id)
    {
        std::lock_guard<std::mutex> lock(mu_);
        T record{};
        const std::vector<uint8_t> &bytes = last_[id];
        EXPECT_EQ(bytes.size(), sizeof(T)) << std::hex << id;
        // Copying the smaller of the two sizes keeps the copy inside both buffers even when the
        // size check above has failed.
        std::memcpy(&record, bytes.data(), std::min(bytes.size(), sizeof(T)));
        return record;
    }
    std::vector<std::string> OrgNames()
    {
        std::lock_guard<std::mutex> lock(mu_);
        return orgNames_;
    }
    void Clear()
    {
        std::lock_guard<std::mutex> lock(mu_);
        last_.clear();
        orgNames_.clear();
    }

  private:
    void Keep(uint32_t id, const void *body)
    {
        // Only ids listed here are kept; others are dropped without a message, and a later Last
        // for them fails its size check. A test that wants the body of another event has to add
        // the id with its exact struct, since the size decides how many bytes are read from the
        // module's memory.
        static const std::map<uint32_t, size_t> sizes = {
            {LOGIN_E_EVT_QUERY_VERSION_RESULT, sizeof(LOGIN_S_VERSION_INFO)},
            {LOGIN_E_EVT_REQUEST_UPLOAD_INFO_RESULT, sizeof(LOGIN_S_UPLOAD_INFO_RESULT)},
            {LOGIN_E_EVT_REQUEST_UPLOAD_KEYLOG_URL_RESULT, sizeof(LOGIN_S_UPLOAD_INFO_RESULT)},
            {LOGIN_E_EVT_REQUEST_YRN_URL_RESULT, sizeof(LOGIN_S_UPLOAD_INFO_RESULT)},
            {LOGIN_E_EVT_GENERATE_IMAGE_AUDIT_JOB_RESULT, sizeof(LOGIN_S_AUDIT_JOB_RESULT)},
            {LOGIN_E_EVT_LIST_IMAGE_AUDIT_STATUS_RESULT, sizeof(LOGIN_S_AUDIT_STATUS_LIST)},
            {LOGIN_E_EVT_QUERY_CA_CERT_VERSION_RESULT, sizeof(LOGIN_S_CA_CERT_VERSION)},
            {LOGIN_E_EVT_QUERY_SSO_SCHEMA_CONFIG_RESULT, sizeof(LOGIN_S_SSO_SCHEMA_CONFIG)},
        };
        std::lock_guard<std::mutex> lock(mu_);
        auto size = sizes.find(id);
        if (size == sizes.end()) {
            return;
        }
        const auto *bytes = static_cast<const uint8_t *>(body);
        // This is a flat copy, so pointers inside the struct are copied but not what they point
        // to. They must not be followed once the callback has returned.
        last_[id].assign(bytes, bytes + size->second);
        if (id == LOGIN_E_EVT_QUERY_VERSION_RESULT) {
            const auto *info = static_cast<const LOGIN_S_VERSION_INFO *>(body);
            // The names hang off a pointer in the body, so their text is copied while it is still
            // valid. They are appended, not replaced: two version results with names in one test
            // would give both lists in a row.
            for (uint32_t i = 0; i < info->org_name_count; ++i) {
                orgNames_.emplace_back(info->org_name_list[i]);
            }
        }
    }
    // Guards both containers, as the module's callback writes them while the test's thread reads
    // them. The readers return copies, so nothing is used after the lock is released.
    std::mutex mu_;
    std::map<uint32_t, std::vector<uint8_t>> last_;
    std::vector<std::string> orgNames_;
};

using zeltest::ParseBody;

// Two recordings run side by side. SignIn waits on EventCapture, which the base SetUp registered
// through the "_ex" function, while Wait reads the recorder that Bodies::Callback feeds through
// the plain registration. Ordinals are counted separately in each.
class MaintenanceTest : public SignInTest
{
  protected:
    void SetUp() override
    {
        SignInTest::SetUp();
        Bodies::Get().Clear();
        // Registered after the base SetUp, which brings up the servers and the module.
        // Bodies::Callback forwards to the recorder, so Wait keeps working with this callback in
        // place.
        ASSERT_EQ(zel_login_register_process_notifiy(Bodies::Callback), 0u);
    }

    void SignedIn()
    {
        // The answers must be in place before SignIn sends anything. They stay in force
        // afterwards, and the service template test depends on that for its user data answer.
        ServeSignIn(*gateway_);
        ASSERT_EQ(SignIn(*Param(0)).param1, 0u);
        ASSERT_EQ(zel_login_register_set_server_info("127.0.0.1", static_cast<uint32_t>(gateway_->port())),
                  0u);
        // Lets the worker finish what the sign-in started before the log is emptied. Otherwise a
        // late request could land in the fresh log and upset Last or CountPath.
        WaitForWorker();
        gateway_->ClearLog();
    }

    // Here nth counts from 1 over the events of this id since the recorder was last cleared, so
    // the second request of a kind needs 2; with 1 the wait would be satisfied by the old event. A
    // timeout marks the test as failed but still returns a default event, because a fatal
    // assertion cannot be used in a function that returns a value.
    RecordedEvent Wait(uint32_t id, size_t nth = 1)
    {
        RecordedEvent event;
        EXPECT_TRUE(Events().WaitFor(id, &event, nth)) << std::hex << id;
        return event;
    }

    // The last request the gateway logged for `path`.
    zelsim::LoggedRequest Last(const std::string &path)
    {
        // Walks the whole log and keeps overwriting, so the newest match wins. Call it after Wait,
        // when the request has been answered and is therefore in the log. No match fails the test
        // and returns an empty request.
        zelsim::LoggedRequest found;
        for (const auto &r : gateway_->Requests()) {
            if (r.path == path) {
                found = r;
            }
        }
        EXPECT_FALSE(found.path.empty()) << path;
        return found;
    }
};

// The same parameters are sent before and after a sign-in. Without a session the query path is
// used and the account goes into the URL; with one, the check path is used, the account is left
// out and the access token identifies the user.
TEST_F(MaintenanceTest, VersionQueryChoosesItsUrlByTheSignIn)
{
    gateway_->SetCase("GET", "/v1/usg/tms/softterm/version/query",
                      Json(200, R"({"upgradeVersion":"2.0","orgNameList":["north",1,"south"]})"));
    gateway_->SetCase("GET", "/v1/usg/tms/softterm/version/check", Json(200, R"({"upgradeVersion":"2.1"})"));
    LOGIN_S_VERSION_QUERY_PARAM p{};
    p.server_port = static_cast<uint32_t>(gateway_->port());
    std::strcpy(p.server_url, "127.0.0.1");
    std::strcpy(p.user_account, "al&ice");
    std::strcpy(p.software_type, "desk top");
    std::strcpy(p.current_version, "1.0");
    p.lastest_logined_type = 2;

    ASSERT_EQ(zel_login_query_version_info(&p), 0u);
    EXPECT_EQ(Wait(LOGIN_E_EVT_QUERY_VERSION_RESULT).param1, 0u);
    EXPECT_EQ(Last("/v1/usg/tms/softterm/version/query").query,
              "userType=desk%20top&currentVersion=1.0&user=al%26ice");
    // The number 1 in the list is not a text, yet it keeps its place as an empty name, so the
    // positions of the others do not shift.
    EXPECT_EQ(Bodies::Get().OrgNames(), (std::vector<std::string>{"north", "", "south"}));

    SignedIn();
    ASSERT_EQ(zel_login_query_version_info(&p), 0u);
    EXPECT_EQ(Wait(LOGIN_E_EVT_QUERY_VERSION_RESULT, 2).param1, 0u);
    const auto check = Last("/v1/usg/tms/softterm/version/check");
    EXPECT_EQ(check.query, "userType=desk%20top&currentVersion=1.0");
    EXPECT_EQ(check.Header("X-Auth-Token"), "AT-0123456789-secret");
    EXPECT_STREQ(Bodies::Get().Last<LOGIN_S_VERSION_INFO>(LOGIN_E_EVT_QUERY_VERSION_RESULT).upgrading_version,
                 "2.1");

    // Replaces the earlier answer for the same path. The redirect is reported as an error without
    // a body.
    gateway_->SetCase("GET", "/v1/usg/tms/softterm/version/check", Json(302, "{}"));
    ASSERT_EQ(zel_login_query_version_info(&p), 0u);
    const RecordedEvent redirected = Wait(LOGIN_E_EVT_QUERY_VERSION_RESULT, 3);
    EXPECT_EQ(redirected.param1, LOGIN_E_ERR_REDIRECT);
    EXPECT_FALSE(redirected.hasBody);
}

// Texts of their full widths, percent-encoded, make a URL past the send
// record's 2048 bytes: nothing is sent and the event carries the refusal
// as it stands.
TEST_F(MaintenanceTest, OverLongVersionUrlIsNotSent)
{
    LOGIN_S_VERSION_QUERY_PARAM p{};
    p.server_port = static_cast<uint32_t>(gateway_->port());
    // Filling all but the last byte leaves the zero from p{} as terminator. Each '&' becomes the
    // three characters "%26", so those fields triple in length inside the URL.
    std::memset(p.server_url, 'h', sizeof(p.server_url) - 1);
    std::memset(p.user_account, '&', sizeof(p.user_account) - 1);
    std::memset(p.software_type, '&', sizeof(p.software_type) - 1);
    std::memset(p.current_version, '&', sizeof(p.current_version) - 1);
    ASSERT_EQ(zel_login_query_version_info(&p), 0u);
    const RecordedEvent event = Wait(LOGIN_E_EVT_QUERY_VERSION_RESULT);
    EXPECT_EQ(event.param1, LOGIN_E_ERR_PARAM_INVALID);
    EXPECT_FALSE(event.hasBody);
    EXPECT_EQ(CountPath(*gateway_, "/v1/usg/tms/softterm/version/query"), 0u);
}

// Checks that a quote and a backslash in the file name survive the JSON body, that the "feedback/"
// folder is put in front, and that the file type travels as the text "4" in netType.
TEST_F(MaintenanceTest, UploadAddressBodiesAndNetType)
{
    SignedIn();
    gateway_->SetCase("POST", kUploadPath, Json(200, kUploadAnswer));
    LOGIN_S_UPLOAD_INFO_PARAM up{};
    std::strcpy(up.file_name, "a\"b\\c.log");
    up.file_type = 4;
    up.is_logined = 1;
    ASSERT_EQ(zel_login_get_upload_info(&up), 0u);
    EXPECT_EQ(Wait(LOGIN_E_EVT_REQUEST_UPLOAD_INFO_RESULT).param1, 0u);
    Json::Value body = ParseBody(Last(kUploadPath).body);
    EXPECT_EQ(body["fileName"].asString(), "feedback/a\"b\\c.log");
    EXPECT_EQ(body["netType"].asString(), "4");
    EXPECT_EQ(Last(kUploadPath).Header("X-JWT-Authorization"), "JWT-0123456789-secret");
    EXPECT_STREQ(
        Bodies::Get().Last<LOGIN_S_UPLOAD_INFO_RESULT>(LOGIN_E_EVT_REQUEST_UPLOAD_INFO_RESULT).method, "PUT");

    // The key log: the low byte of the function type, unless an inner net
    // class in local deployment makes it 1.
    struct Case {
        int32_t netClass;
        int32_t deployMode;
        const char *netType;
    };
    // The function type set below is 258, that is 1 * 256 + 2, so its low byte gives "2". Only the
    // row with class 9 and deploy mode 1 turns that into "1".
    const Case cases[] = {{8, -1, "2"}, {9, 1, "1"}, {1, 0, "2"}};
    size_t nth = 0;
    for (const Case &c : cases) {
        ZelSetGlobalInt32Cfg(CFG_KEYLOG_FUNC_TYPE, 258);
        ZelSetGlobalInt32Cfg(CFG_TERMINAL_NET_CLASS, c.netClass);
        ZelSetGlobalInt32Cfg(CFG_DEPLOY_MODE, c.deployMode);
        LOGIN_S_KEYLOG_URL_PARAM key{};
        std::strcpy(key.file_name, "k.log");
        key.echo_value = 77;
        ASSERT_EQ(zel_login_request_upload_keylog_url(&key), 0u);
        EXPECT_EQ(Wait(LOGIN_E_EVT_REQUEST_UPLOAD_KEYLOG_URL_RESULT, ++nth).param1, 0u);
        body = ParseBody(Last(kUploadPath).body);
        EXPECT_EQ(body["netType"].asString(), c.netType) << c.netClass << "/" << c.deployMode;
        EXPECT_EQ(body["fileName"].asString(), "sdk_abstract_log/k.log");
    }
}

// One refusal, three kinds of request. "USG.1234" arrives as 200000000 + 1234 = 200001234 in each
// event, but only the key log and audio events still carry a body. For the key log it returns the
// caller's echo fields, so the caller can match the failure to its request.
TEST_F(MaintenanceTest, FailedUploadRequestsDifferInTheirBodies)
{
    SignedIn();
    gateway_->SetCase("POST", kUploadPath, ServiceError(400, 1234));
    LOGIN_S_UPLOAD_INFO_PARAM up{};
    std::strcpy(up.file_name, "f.log");
    up.is_logined = 1;
    ASSERT_EQ(zel_login_get_upload_info(&up), 0u);
    const RecordedEvent plain = Wait(LOGIN_E_EVT_REQUEST_UPLOAD_INFO_RESULT);
    EXPECT_EQ(plain.param1, 200001234u);
    EXPECT_FALSE(plain.hasBody);

    LOGIN_S_KEYLOG_URL_PARAM key{};
    std::strcpy(key.file_name, "k.log");
    std::strcpy(key.echo_text, "echo");
    key.echo_value = 9;
    ASSERT_EQ(zel_login_request_upload_keylog_url(&key), 0u);
    const RecordedEvent keyed = Wait(LOGIN_E_EVT_REQUEST_UPLOAD_KEYLOG_URL_RESULT);
    EXPECT_EQ(keyed.param1, 200001234u);
    const auto result =
        Bodies::Get().Last<LOGIN_S_UPLOAD_INFO_RESULT>(LOGIN_E_EVT_REQUEST_UPLOAD_KEYLOG_URL_RESULT);
    EXPECT_STREQ(result.echo_text, "echo");
    EXPECT_EQ(result.echo_value, 9u);

    LOGIN_S_YRN_UPLOAD_PARAM audio{};
    audio.net_type = 3;
    std::strcpy(audio.folder, "audio");
    std::strcpy(audio.file_name, "a.wav");
    ASSERT_EQ(zel_login_request_audio_frequency_upload_info(&audio), 0u);
    EXPECT_EQ(Wait(LOGIN_E_EVT_REQUEST_YRN_URL_RESULT).param1, 200001234u);
    EXPECT_TRUE(Events().Events(LOGIN_E_EVT_REQUEST_YRN_URL_RESULT)[0].hasBody);
    EXPECT_EQ(ParseBody(Last(kUploadPath).body)["fileName"].asString(), "audio/a.wav");
}

TEST_F(MaintenanceTest, UploadInTakeoverModeGoesToTheTakeoverServer)
{
    SignedIn();
    site_->SetCase("POST", kUploadPath, Json(200, kUploadAnswer));
    ZelSetGlobalInt32Cfg(CFG_LOCAL_TAKEOVER_MODE, 1);
    // The length counts the terminator: nine characters and the zero make 10.
    ZelSetGlobalCfg(CFG_LOCAL_TAKEOVER_SERVER, "127.0.0.2", 10);
    LOGIN_S_UPLOAD_INFO_PARAM up{};
    std::strcpy(up.file_name, "f.log");
    up.is_logined = 1;
    std::strcpy(up.server_addr, "127.0.0.3");
    ASSERT_EQ(zel_login_get_upload_info(&up), 0u);
    EXPECT_EQ(Wait(LOGIN_E_EVT_REQUEST_UPLOAD_INFO_RESULT).param1, 0u);
    EXPECT_EQ(CountPath(*site_, kUploadPath), 1u);
    EXPECT_EQ(CountPath(*gateway_, kUploadPath), 0u);

    // Take-over supported but no server set yet: the session's server answers.
    gateway_->SetCase("POST", kUploadPath, Json(200, kUploadAnswer));
    ZelSetGlobalCfg(CFG_LOCAL_TAKEOVER_SERVER, "", 1);
    ASSERT_EQ(zel_login_get_upload_info(&up), 0u);
    EXPECT_EQ(Wait(LOGIN_E_EVT_REQUEST_UPLOAD_INFO_RESULT, 2).param1, 0u);
    EXPECT_EQ(CountPath(*gateway_, kUploadPath), 1u);
}

TEST_F(MaintenanceTest, ConfigFileChainAndItsFormerlySilentEnds)
{
    SignedIn();
    LOGIN_S_YRN_CONFIG_PARAM p{};
    p.is_logined = 1;
    const std::string address = gateway_->Url("/cfg/terminal.json");
    // The raw string ends with the opening quote of the value and the last piece closes it, so the
    // body is one JSON object whose jsonAddress is the file's URL on the same gateway.
    gateway_->SetCase("GET", kConfigPath, Json(200, R"({"jsonAddress":")" + address + "\"}"));
    gateway_->SetCase("GET", "/cfg/terminal.json", Json(200, R"({"volume":3})"));
    ASSERT_EQ(zel_login_get_yrn_config_info(&p), 0u);
    RecordedEvent file = Wait(LOGIN_E_EVT_DOWNLOAD_YRN_CONFIG_RESULT);
    EXPECT_EQ(file.param1, 0u);
    EXPECT_EQ(file.text, R"({"volume":3})");
    EXPECT_EQ(Last(kConfigPath).Header("X-Device-ID"), "test-device");

    struct Case {
        const char *what;
        zelsim::Reply address;
        zelsim::Reply file;
        uint32_t event;
        uint32_t code;
    };
    // The event tells which step of the chain failed: a bad address answer ends in the request
    // event, a bad file in the download event. In rows of the first kind the file answer is only a
    // filler. The last row's file is 2 << 20 = 2097152 bytes, more than an event may carry.
    const Case cases[] = {
        {"empty address body", Json(200, ""), Json(200, "{}"), LOGIN_E_EVT_REQUEST_YRN_CONGIG_INFO_RESULT,
         LOGIN_E_ERR_EMPTY_RESPONSE},
        {"unreadable address", Json(200, "{"), Json(200, "{}"), LOGIN_E_EVT_REQUEST_YRN_CONGIG_INFO_RESULT,
         LOGIN_E_ERR_JSON_PARSE_FAILED},
        {"no jsonAddress", Json(200, "{}"), Json(200, "{}"), LOGIN_E_EVT_REQUEST_YRN_CONGIG_INFO_RESULT,
         LOGIN_E_ERR_JSON_PARSE_FAILED},
        {"empty file", Json(200, R"({"jsonAddress":")" + address + "\"}"), Json(200, ""),
         LOGIN_E_EVT_DOWNLOAD_YRN_CONFIG_RESULT, LOGIN_E_ERR_EMPTY_RESPONSE},
        {"address refused", Json(401, "{}"), Json(200, "{}"), LOGIN_E_EVT_REQUEST_YRN_CONGIG_INFO_RESULT,
         LOGIN_E_ERR_UNAUTHORIZED},
        {"file past the event cap", Json(200, R"({"jsonAddress":")" + address + "\"}"),
         Json(200, std::string(size_t{2} << 20, 'v')), LOGIN_E_EVT_DOWNLOAD_YRN_CONFIG_RESULT,
         LOGIN_E_ERR_MSG_TOO_LARGE},
    };
    for (const Case &c : cases) {
        // Several rows end in the same event id, so without this Wait would return at once with an
        // earlier row's event.
        Events().Clear();
        gateway_->SetCase("GET", kConfigPath, c.address);
        gateway_->SetCase("GET", "/cfg/terminal.json", c.file);
        ASSERT_EQ(zel_login_get_yrn_config_info(&p), 0u);
        const RecordedEvent event = Wait(c.event);
        EXPECT_EQ(event.param1, c.code) << c.what;
        EXPECT_FALSE(event.hasBody) << c.what;
    }
}

TEST_F(MaintenanceTest, ImageAudit)
{
    SignedIn();
    gateway_->SetCase("POST", "/v1/usg/cas/image/new-job",
                      Json(200, R"({"file_id":"f 1","upload_url":"https://u","http_method":"PUT"})"));
    LOGIN_S_AUDIT_FILE_PARAM file{};
    // The extension is what follows the last dot of the file name, "J&G", and is encoded as
    // "J%26G". The dot in the "v1.2" folder must not count.
    std::strcpy(file.file_path, "/pics/v1.2/cat.J&G");
    file.echo_tail = 5;
    ASSERT_EQ(zel_login_upload_audit_file(&file), 0u);
    RecordedEvent job = Wait(LOGIN_E_EVT_GENERATE_IMAGE_AUDIT_JOB_RESULT);
    EXPECT_EQ(job.param1, 0u);
    // The second parameter carries the HTTP status, on success as well as on the 500 below.
    EXPECT_EQ(job.param2, 200u);
    EXPECT_EQ(Last("/v1/usg/cas/image/new-job").query, "extension=J%26G");
    const auto result =
        Bodies::Get().Last<LOGIN_S_AUDIT_JOB_RESULT>(LOGIN_E_EVT_GENERATE_IMAGE_AUDIT_JOB_RESULT);
    EXPECT_STREQ(result.file_id, "f 1");
    EXPECT_EQ(result.request.echo_tail, 5u);

    gateway_->SetCase("POST", "/v1/usg/cas/image/new-job", Json(500, "{}"));
    ASSERT_EQ(zel_login_upload_audit_file(&file), 0u);
    job = Wait(LOGIN_E_EVT_GENERATE_IMAGE_AUDIT_JOB_RESULT, 2);
    EXPECT_EQ(job.param1, LOGIN_E_ERR_SERVER_ERROR);
    EXPECT_EQ(job.param2, 500u);

    // Now the only dot is in the folder name, so there is no extension and the request is refused.
    // The refusal still comes as an event, the third of this id.
    std::strcpy(file.file_path, "/pics/v1.2/cat");
    ASSERT_EQ(zel_login_upload_audit_file(&file), 0u);
    EXPECT_EQ(Wait(LOGIN_E_EVT_GENERATE_IMAGE_AUDIT_JOB_RESULT, 3).param1, LOGIN_E_ERR_PARAM_INVALID);

    // The file id is one path segment: unencoded, its "/.." would climb out.
    const std::string jobPath = "/v1/usg/cas/image/job/f 1/..";
    gateway_->SetCase("POST", jobPath, Json(200, "{}"));
    LOGIN_S_AUDIT_REPORT_PARAM report{};
    std::strcpy(report.file_id, "f 1/..");
    report.is_back_scan = 1;
    ASSERT_EQ(zel_login_report_audit_task(&report), 0u);
    EXPECT_EQ(Wait(LOGIN_E_EVT_START_IMAGE_AUDIT_JOB_RESULT).param1, 0u);
    EXPECT_TRUE(ParseBody(Last(jobPath).body)["is_back_scan"].asBool());

    gateway_->SetCase("POST", "/v1/usg/cas/image/list/job",
                      Json(200, R"([{"file_id":"f 1","audit_status":"ACCEPT","action":"NOOP"}])"));
    LOGIN_S_AUDIT_QUERY_PARAM query{};
    // The logged body must be exactly 400 characters, the full width of the field, so the module
    // has to stop at the field's end instead of searching for a zero.
    std::memset(query.query_body, 'x', sizeof(query.query_body)); // no terminator
    query.echo_tail = 8;
    ASSERT_EQ(zel_login_query_audit_task(&query), 0u);
    EXPECT_EQ(Wait(LOGIN_E_EVT_LIST_IMAGE_AUDIT_STATUS_RESULT).param1, 0u);
    EXPECT_EQ(Last("/v1/usg/cas/image/list/job").body, std::string(400, 'x'));
    const auto list =
        Bodies::Get().Last<LOGIN_S_AUDIT_STATUS_LIST>(LOGIN_E_EVT_LIST_IMAGE_AUDIT_STATUS_RESULT);
    EXPECT_EQ(list.count, 1u);
    EXPECT_EQ(list.echo_tail, 8u);
}

TEST_F(MaintenanceTest, ServiceTemplateSingleSignOnAndUnbinding)
{
    SignedIn();
    LOGIN_S_SERVICE_TEMPLATE_PARAM t{};
    std::strcpy(t.corp_id, "corp&1");
    std::strcpy(t.region_name, "east");
    t.conf_mode = 5;
    ASSERT_EQ(zel_login_get_service_template(&t), 0u);
    const RecordedEvent tpl = Wait(LOGIN_E_EVT_GET_SERVICE_TEMPLATE_RESULT);
    EXPECT_EQ(tpl.param1, 0u);
    EXPECT_TRUE(tpl.hasBody);
    const auto data = Last(kUserDataPath);
    // Searching backwards from position 0 can only match at the start, so this is a prefix test.
    // It stops at "macAddr=" because the value that follows is not compared; the rest of the query
    // is checked separately.
    EXPECT_EQ(data.query.rfind("confMode=5&noneSipVerify=true&macAddr=", 0), 0u) << data.query;
    EXPECT_NE(data.query.find("&corpId=corp%261&regionName=east"), std::string::npos) << data.query;
    EXPECT_EQ(data.Header("X-JWT-Authorization"), "");

    gateway_->SetCase("GET", "/v1/usg/acs/authorizeinfo", Json(200, "{}"));
    ASSERT_EQ(zel_login_get_sso_authorize_url("corp.example"), 0u);
    const RecordedEvent sso = Wait(LOGIN_E_EVT_GET_SSO_AUTHORIZE_URL);
    EXPECT_EQ(sso.param1, 0u);
    EXPECT_TRUE(sso.hasBody) << "an empty address arrives as a text";
    EXPECT_EQ(sso.text, "");
    EXPECT_EQ(Last("/v1/usg/acs/authorizeinfo").query, "domain=corp.example");

    gateway_->SetCase("GET", "/v1/usg/acs/enterprise-wechat/schema-config",
                      Json(200, R"({"agent_id":"ag"})"));
    ASSERT_EQ(zel_login_query_sso_schema_config("a b"), 0u);
    EXPECT_EQ(Wait(LOGIN_E_EVT_QUERY_SSO_SCHEMA_CONFIG_RESULT).param1, 0u);
    EXPECT_STREQ(
        Bodies::Get().Last<LOGIN_S_SSO_SCHEMA_CONFIG>(LOGIN_E_EVT_QUERY_SSO_SCHEMA_CONFIG_RESULT).agent_id,
        "ag");
    EXPECT_EQ(Last("/v1/usg/acs/enterprise-wechat/schema-config").query, "domain=a%20b");

    gateway_->SetCase("POST", "/v1/usg/acs/unbinding-third-app", Json(200, R"({"ignored":true})"));
    LOGIN_S_UNBIND_THIRD_APP_PARAM unbind{};
    std::strcpy(unbind.third_app_type, "we\"chat");
    ASSERT_EQ(zel_login_unbind_third_app(&unbind), 0u);
    EXPECT_EQ(Wait(LOGIN_E_EVT_UNBIND_THIRD_APP_RESULT).param1, 0u);
    EXPECT_EQ(ParseBody(Last("/v1/usg/acs/unbinding-third-app").body)["thirdAppType"].asString(), "we\"chat");

    // None of the session's secrets reached the log.
    const std::string log = LogText();
    // These must stay the same texts as in kTokenAnswer, or the search would pass without proving
    // anything. It runs last, after requests that used the session.
    for (const char *secret : {"AT-0123456789-secret", "RT-0123456789-secret", "JWT-0123456789-secret"}) {
        EXPECT_EQ(log.find(secret), std::string::npos) << secret;
    }
}

// Runs without a sign-in, since the parameter itself names the server and port to ask.
TEST_F(MaintenanceTest, CaVersionQueryIsVerified)
{
    const char *path = "/v1/usg/tms/softterm/ca/query";
    const char *answer = R"({"caPath":"https://ca/next.pem","currentVersion":"8","isConsistent":false})";
    gateway_->SetCase("GET", path, Json(200, answer));
    LOGIN_S_CA_CERT_QUERY_PARAM p{};
    p.server_port = static_cast<uint32_t>(gateway_->port());
    std::strcpy(p.server_addr, "127.0.0.1");
    std::strcpy(p.current_version, "7");
    ASSERT_EQ(zel_login_query_ca_cert_version(&p), 0u);
    ASSERT_EQ(Wait(LOGIN_E_EVT_QUERY_CA_CERT_VERSION_RESULT).param1, 0u);
    EXPECT_STREQ(Bodies::Get().Last<LOGIN_S_CA_CERT_VERSION>(LOGIN_E_EVT_QUERY_CA_CERT_VERSION_RESULT).caPath,
                 "https://ca/next.pem");

    // A server whose CA the module does not trust plays the man in the
    // middle: its answer is never read.
    zelsim::Options options;
    options.bind = "127.0.0.4";
    zelsim::Server intruder(options);
    ASSERT_TRUE(intruder.Start()) << intruder.error();
    intruder.SetCase("GET", path, Json(200, R"({"caPath":"https://evil/ca.pem"})"));
    // This server was given no fixed port, so its own has to be passed along with its address. Its
    // CA is not in the bundle that SetUp wrote, so the request ends in an error and no body
    // reaches the callback.
    p.server_port = static_cast<uint32_t>(intruder.port());
    std::strcpy(p.server_addr, "127.0.0.4");
    ASSERT_EQ(zel_login_query_ca_cert_version(&p), 0u);
    const RecordedEvent refused = Wait(LOGIN_E_EVT_QUERY_CA_CERT_VERSION_RESULT, 2);
    EXPECT_EQ(refused.param1, LOGIN_E_ERR_HTTP_RESULT_300);
    EXPECT_FALSE(refused.hasBody);
}

} // namespace
} // namespace zeltest
