// The client-maintenance answer readers: one table of answers per reader.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "core/login_event_release.h"
#include "readers/login_xml_maintenance.h"
#include "zel_login/codes.h"

namespace
{

constexpr uint32_t kParse = LOGIN_E_ERR_JSON_PARSE_FAILED;

TEST(LoginXmlMaintenance, VersionAnswerAndOrgList)
{
    // Entries are compared only below count, so rows with an empty list can leave them null.
    struct Case {
        const char *body;
        uint32_t result;
        uint32_t force;
        uint32_t count;
        const char *entries[3];
    };
    // A list element that is not a string keeps its place as an empty text: "north", 1, "south"
    // gives three entries, not two. A text "true" does not count as a forced upgrade, and a list
    // that is empty or not an array is still a successful answer with no entries.
    const Case cases[] = {
        {R"({"upgradeVersion":"2.1","versionPath":"https://h/p.apk","isForce":true,
             "orgNameList":["north",1,"south"]})",
         0,
         1,
         3,
         {"north", "", "south"}},
        {R"({"upgradeVersion":"2.1","isForce":"true"})", 0, 0, 0, {}},
        {R"({"orgNameList":[]})", 0, 0, 0, {}},
        {R"({"orgNameList":"north"})", 0, 0, 0, {}},
        {"[1,2]", kParse, 0, 0, {}},
        {"not json", kParse, 0, 0, {}},
        {nullptr, LOGIN_E_ERR_PARAM_INVALID, 0, 0, {}},
    };
    for (const Case &c : cases) {
        LOGIN_S_VERSION_INFO info{};
        EXPECT_EQ(JsonParseQueryVersionInfoRes(c.body, &info), c.result) << (c.body ? c.body : "null");
        EXPECT_EQ(info.is_force_upgrade, c.force);
        ASSERT_EQ(info.org_name_count, c.count);
        // The list pointer is non-null exactly when the count is not zero. Both checks are ASSERTs
        // because the loop below indexes the list.
        ASSERT_EQ(info.org_name_list != nullptr, c.count != 0);
        for (uint32_t i = 0; i < c.count; ++i) {
            EXPECT_STREQ(info.org_name_list[i], c.entries[i]);
        }
        // Runs for failed and empty answers as well, so the release has to accept a record whose
        // list was never allocated.
        LoginReleaseVersionInfo(&info);
        EXPECT_EQ(info.org_name_list, nullptr);
    }
}

TEST(LoginXmlMaintenance, SdkCheckPolicyAndFrequency)
{
    struct Case {
        const char *body;
        uint32_t policy;
        uint32_t frequency;
    };
    // Policy may be a word or a number: "force_alert" gives 3, "toast" 1, and the number 2 stays
    // 2. Frequency is read from text alone, so 3 gives 0. An empty frequency gives 7 like "week",
    // whereas an absent one gives 0. Unknown or overlong policy words fall back to 0 without
    // failing the answer.
    const Case cases[] = {
        {R"({"policy":"force_alert","frequency":"day"})", 3, 1},
        {R"({"policy":2,"frequency":"week"})", 2, 7},
        {R"({"policy":"shout","frequency":""})", 0, 7},
        {R"({"policy":"toast"})", 1, 0},
        {R"({"policy":"no_prompt_but_far_too_long_for_its_field"})", 0, 0},
        {R"({"frequency":3})", 0, 0},
    };
    for (const Case &c : cases) {
        LOGIN_S_SDK_CHECK_RESULT r{};
        ASSERT_EQ(JsonParseDeprecatedSDKCheckRes(c.body, &r), 0u) << c.body;
        EXPECT_EQ(r.policy, c.policy) << c.body;
        EXPECT_EQ(r.frequency, c.frequency) << c.body;
    }
    LOGIN_S_SDK_CHECK_RESULT r{};
    EXPECT_EQ(JsonParseDeprecatedSDKCheckRes(R"({"type":"sdk","description":"old"})", &r), 0u);
    EXPECT_STREQ(r.type, "sdk");
    EXPECT_STREQ(r.description, "old");
    EXPECT_EQ(JsonParseDeprecatedSDKCheckRes("[]", &r), kParse);
    EXPECT_EQ(JsonParseDeprecatedSDKCheckRes(nullptr, &r), LOGIN_E_ERR_PARAM_INVALID);
}

TEST(LoginXmlMaintenance, UploadAndConfigAddresses)
{
    LOGIN_S_UPLOAD_INFO_RESULT r{};
    ASSERT_EQ(JsonParseUploadInfoRes(R"({"address":"https://store/u?sig=1","httpMothd":"PUT"})", &r), 0u);
    EXPECT_STREQ(r.upload_server_url, "https://store/u?sig=1");
    EXPECT_STREQ(r.method, "PUT");
    EXPECT_STREQ(r.content_type, "") << "an absent member leaves its field empty";
    EXPECT_EQ(JsonParseUploadInfoRes("{", &r), kParse);

    // Starts non-empty so that an untouched output would be noticed.
    std::string address = "stale";
    EXPECT_EQ(JsonParseYRNConfigInfo(R"({"jsonAddress":"https://cfg/a.json"})", &address), 0u);
    EXPECT_EQ(address, "https://cfg/a.json");
    // A member of the wrong type is not an error, but it must clear the output: address still
    // holds the URL of the previous call at this point.
    EXPECT_EQ(JsonParseYRNConfigInfo(R"({"jsonAddress":5})", &address), 0u);
    EXPECT_EQ(address, "");
    EXPECT_EQ(JsonParseYRNConfigInfo("x", &address), kParse);
}

TEST(LoginXmlMaintenance, AuditJobAndStatusList)
{
    LOGIN_S_AUDIT_JOB_RESULT job{};
    ASSERT_EQ(
        JsonParseGenerateImageAuditJobResult(
            R"({"file_id":"f-1","upload_url":"https://u","http_method":"PUT","content_type":"image/png"})",
            &job),
        0u);
    EXPECT_STREQ(job.file_id, "f-1");
    EXPECT_STREQ(job.content_type, "image/png");
    // A null body is a parse failure here, while the version, SDK-check and CA readers answer
    // LOGIN_E_ERR_PARAM_INVALID. Callers that compare codes depend on this difference.
    EXPECT_EQ(JsonParseGenerateImageAuditJobResult(nullptr, &job), kParse);

    LOGIN_S_AUDIT_STATUS_LIST list{};
    ASSERT_EQ(JsonParseListImageAuditStatusResult(
                  R"([{"file_id":"a","audit_status":"REJECT","action":"DELETE"},
                      {"file_id":"b","audit_status":"ACCEPT","action":"NOOP"},
                      {"file_id":"c","audit_status":"AUDIT_FAIL","action":"REQUERY"},
                      {"file_id":"d","audit_status":"odd","action":7},
                      "not an object"])",
                  &list),
              0u);
    ASSERT_EQ(list.count, 5u);
    // Pairs of status and action in answer order. "AUDIT_FAIL" with "REQUERY" gives {8, 3}.
    // Unknown words, wrong types and the element that is no object all give {0, 0}, the same pair
    // as "REJECT" with "DELETE", and still take up an entry, so the count stays 5.
    const uint32_t expected[][2] = {{0, 0}, {1, 1}, {8, 3}, {0, 0}, {0, 0}};
    for (uint32_t i = 0; i < list.count; ++i) {
        EXPECT_EQ(list.entries[i].audit_status, expected[i][0]) << i;
        EXPECT_EQ(list.entries[i].action, expected[i][1]) << i;
    }
    EXPECT_STREQ(list.entries[1].file_id, "b");
    LoginReleaseAuditStatusList(&list);
    EXPECT_EQ(list.entries, nullptr);

    // The root must be an array with at least one element. An empty array is a parse failure here,
    // unlike the empty orgNameList above.
    for (const char *bad : {"{}", "[]", "oops"}) {
        LOGIN_S_AUDIT_STATUS_LIST empty{};
        EXPECT_EQ(JsonParseListImageAuditStatusResult(bad, &empty), kParse) << bad;
        EXPECT_EQ(empty.count, 0u);
        EXPECT_EQ(empty.entries, nullptr);
    }
}

TEST(LoginXmlMaintenance, SingleSignOnAndSchema)
{
    // Left uninitialised, so the reader itself has to write the terminator.
    char url[1024];
    EXPECT_EQ(JsonParseUSGDataSSOAuthorizeUrl(R"({"authorizeUrl":"https://idp/a"})", url, sizeof(url)), 0u);
    EXPECT_STREQ(url, "https://idp/a");
    // Without the member the call still succeeds, and it must empty the buffer, which holds the
    // URL of the call before.
    EXPECT_EQ(JsonParseUSGDataSSOAuthorizeUrl(R"({"other":1})", url, sizeof(url)), 0u);
    EXPECT_STREQ(url, "");
    EXPECT_EQ(JsonParseUSGDataSSOAuthorizeUrl("[]", url, sizeof(url)), kParse);

    LOGIN_S_SSO_SCHEMA_CONFIG config{};
    EXPECT_EQ(JsonParseQuerySsoSchemaConfig(R"({"agent_id":"ag","app_id":"ap","ios_wx_schema":3})", &config),
              0u);
    EXPECT_STREQ(config.agent_id, "ag");
    EXPECT_STREQ(config.app_id, "ap");
    EXPECT_STREQ(config.ios_wx_schema, "");
    EXPECT_EQ(JsonParseQuerySsoSchemaConfig(nullptr, &config), kParse);
}

TEST(LoginXmlMaintenance, CaVersionAndItsErrorCodes)
{
    struct Case {
        const char *body;
        uint32_t result;
    };
    // A null error_code counts as absent, so the members after it are read. A numeric one fails
    // the parse, and "MMC.123" gives 100000000 + 123.
    const Case cases[] = {
        {R"({"caPath":"https://ca/new.pem","currentVersion":"7","isConsistent":false})", 0},
        {R"({"error_code":null,"caPath":"https://ca/new.pem","currentVersion":"7"})", 0},
        {R"({"error_code":123})", kParse},
        {R"({"error_code":"MMC.123","error_msg":"old"})", 100000123u},
        {"no", kParse},
        {nullptr, LOGIN_E_ERR_PARAM_INVALID},
    };
    for (const Case &c : cases) {
        LOGIN_S_CA_CERT_VERSION v{};
        v.isConsistent = 9;
        EXPECT_EQ(LoginJsonParseQueryCaCertVersionResult(c.body, &v), c.result) << (c.body ? c.body : "null");
        // Both successful rows carry the same path and version, which is what allows fixed texts
        // here. A new successful row needs the same values or its own expected columns.
        if (c.result == 0) {
            EXPECT_STREQ(v.caPath, "https://ca/new.pem");
            EXPECT_STREQ(v.currentVersion, "7");
        }
    }
    LOGIN_S_CA_CERT_VERSION v{};
    ASSERT_EQ(LoginJsonParseQueryCaCertVersionResult(R"({"isConsistent":true})", &v), 0u);
    EXPECT_EQ(v.isConsistent, 1u);
}

} // namespace
