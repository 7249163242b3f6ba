// The network requests against the simulated service: region queries
// (asynchronous and after a nonce), device resources, detection tokens, the
// SIP status report and the survey; what reached the server and what the
// events carry.
#include <gtest/gtest.h>
#include <json/json.h>

#include <cstring>
#include <string>

#include "network_service.h"

namespace
{

using zeltest::RecordedEvent;

using zeltest::ParseBody;

// Checks both ends of an exchange: the event the module posts and the request the simulated
// service logged. A test fills a zeroed parameter struct and makes the call; its return of 0 means
// that the request was taken on, not that it worked. The outcome comes later as an event, with the
// result in param1 and a record read through As. The server's log and the module's log are read
// after that wait, because the request runs asynchronously. Scenario replies must be added before
// the call they are meant to answer.
class NetworkTest : public zeltest::ServiceSessionTest
{
};

// The conference id travels percent-encoded in the path, the password in
// its header; the answer's record and the service's refusal code.
TEST_F(NetworkTest, RegionQueryReadsTheConferenceRegion)
{
    struct Case {
        const char *conf_id;
        const char *password;
        uint32_t result;
        const char *region;
    };
    // Rows two and three differ in nothing but the password, so the 7 and the empty region come
    // from the refusal. The first row's / and ? would split the URL if they were sent raw.
    const Case cases[] = {
        {"a/b?c", "p\"w&=", 0, "10.2.2.2"},
        {"123456", "conf-pw-1", 0, "10.1.1.1"},
        {"123456", "wrong", 7, ""},
    };
    size_t nth = 0;
    for (const Case &c : cases) {
        LOGIN_S_REGION_INFO_PARAM param{};
        std::strcpy(param.conf_id, c.conf_id);
        std::strcpy(param.password, c.password);
        ASSERT_EQ(zel_login_query_region_info(&param), 0u);
        RecordedEvent event;
        // Earlier events stay recorded, so round n has to wait for occurrence n; waiting for the
        // first again would return the first row's answer.
        ASSERT_TRUE(Events().WaitFor(LOGIN_E_EVT_QUERY_REGION_INFO_RESULT, &event, ++nth));
        EXPECT_EQ(event.param1, c.result) << c.conf_id;
        const auto &info = event.As<LOGIN_S_REGION_INFO>();
        EXPECT_STREQ(info.region_ip, c.region);
        // The uuid holds the id as the service understood it: a/b?c must come back as uuid-a/b?c,
        // which shows that encoding and decoding cancel out. A refusal leaves the field empty.
        EXPECT_STREQ(info.uuid, c.result == 0 ? (std::string("uuid-") + c.conf_id).c_str() : "");
    }
    EXPECT_EQ(LogText().find("conf-pw-1"), std::string::npos);
}

TEST_F(NetworkTest, RegionControlFormsDeliverNonceAndRegion)
{
    // The two calls share a signature, so one loop body serves both. Their events differ, which is
    // why no occurrence count is needed.
    struct Case {
        uint32_t (*call)(const LOGIN_S_REGION_CONTROL_PARAM *);
        uint32_t event;
        const char *path;
    };
    const Case cases[] = {
        {zel_login_query_region_control_info, LOGIN_E_EVT_QUERY_REGION_CONTROL_INFO_RESULT,
         "/conferences/a/b?c/getRegionRandom"},
        {zel_login_query_region_control_info_ex, LOGIN_E_EVT_QUERY_REGION_CONTROL_INFO_EX_RESULT,
         "/v2/mms/ncms/conferences/online/region"},
    };
    for (const Case &c : cases) {
        LOGIN_S_REGION_CONTROL_PARAM param{};
        param.nonce_type = 3;
        std::strcpy(param.conf_id, "a/b?c");
        std::strcpy(param.password, "p\"w&=");
        ASSERT_EQ(c.call(&param), 0u);
        RecordedEvent event;
        ASSERT_TRUE(Events().WaitFor(c.event, &event));
        EXPECT_EQ(event.param1, 0u) << c.path;
        EXPECT_EQ(event.param2, 3u);
        const auto &info = event.As<LOGIN_S_REGION_CONTROL_INFO>();
        // The nonce's value is not fixed, so its presence is enough; the type is the caller's 3,
        // returned both in param2 and in the record.
        EXPECT_NE(info.nonce.nonce[0], '\0');
        EXPECT_EQ(info.nonce.nonce_type, 3u);
        EXPECT_STREQ(info.region.region_ip, "10.2.2.2");
        // The server logs the path decoded. In the first row the ? therefore belongs to the
        // conference id and starts no query.
        EXPECT_EQ(LastRequest(c.path).method, "GET");
    }
}

TEST_F(NetworkTest, FailedNonceEndsTheControlQueryWithItsRecord)
{
    // Breaks the first of the two steps, the nonce request, so that the region request has nothing
    // to build on.
    service_.scenario().Add("POST", "/v1/usg/acs/auth/skipnonce", zelsim::Reply(500, "{}"));
    LOGIN_S_REGION_CONTROL_PARAM param{};
    param.nonce_type = 9;
    std::strcpy(param.conf_id, "123456");
    ASSERT_EQ(zel_login_query_region_control_info(&param), 0u);
    RecordedEvent event;
    ASSERT_TRUE(Events().WaitFor(LOGIN_E_EVT_QUERY_REGION_CONTROL_INFO_RESULT, &event));
    EXPECT_EQ(event.param1, LOGIN_E_ERR_SERVER_ERROR);
    // The type asked for survives the failure, in param2 and in the record, so a caller can still
    // match the event to its request.
    EXPECT_EQ(event.param2, 9u);
    const auto &info = event.As<LOGIN_S_REGION_CONTROL_INFO>();
    EXPECT_EQ(info.nonce.nonce_type, 9u);
    EXPECT_STREQ(info.region.region_ip, "");
    // Counts instead of fetching, since the point is that no such request exists: the chain must
    // stop at the failed nonce.
    EXPECT_EQ(zeltest::CountPath(*server_, "/conferences/123456/getRegionRandom"), 0u);
}

TEST_F(NetworkTest, DeviceResourceFillsTheRecord)
{
    ASSERT_EQ(zel_login_query_device_resource(), 0u);
    RecordedEvent event;
    ASSERT_TRUE(Events().WaitFor(LOGIN_E_EVT_QUERY_DEVICE_RESOURCE_RESULT, &event));
    EXPECT_EQ(event.param1, 0u);
    const auto &r = event.As<LOGIN_S_DEVICE_RESOURCE>();
    EXPECT_EQ(r.conf_call_available, 1u);
    EXPECT_STREQ(r.conf_call_expire_date, "2030-01-01");
    EXPECT_EQ(r.has_special_vmr, 1u);
    EXPECT_STREQ(r.special_vmr_id, "svmr-1");
    EXPECT_STREQ(r.vmr_id, "901");
    EXPECT_STREQ(r.gust_pwd, "guest-secret");
    EXPECT_EQ(r.max_parties, 25u);
    EXPECT_EQ(r.duration, 120u);
    EXPECT_EQ(r.special_vmr_status, 1u);
    EXPECT_EQ(r.access_res_status, 2u);
    EXPECT_STREQ(r.access_res_expire_date, "2030-03-03");
    EXPECT_EQ(r.res_expire_notify, 1u);
    EXPECT_EQ(r.enable_share_vmr, 1u);
    EXPECT_EQ(r.conf_status, 3u);
    // The header is expected although this query is a GET without need of a body type.
    EXPECT_EQ(LastRequest("/v1/usg/dcs/member/resource").Header("Content-Type"),
              "application/json;charset=UTF-8");
}

// An answer without a body still posts its (empty) record.
TEST_F(NetworkTest, AnswerWithoutBodyStillPostsTheRecord)
{
    service_.scenario().Add("GET", "/v1/usg/dcs/member/resource", zelsim::Reply(200, ""));
    ASSERT_EQ(zel_login_query_device_resource(), 0u);
    RecordedEvent event;
    ASSERT_TRUE(Events().WaitFor(LOGIN_E_EVT_QUERY_DEVICE_RESOURCE_RESULT, &event));
    // The HTTP status is 200, yet the result is a parse error: success needs a readable body as
    // well.
    EXPECT_EQ(event.param1, LOGIN_E_ERR_PARSE_FAILED);
    EXPECT_TRUE(event.hasBody);
    EXPECT_EQ(event.As<LOGIN_S_DEVICE_RESOURCE>().conf_status, 0u);
}

TEST_F(NetworkTest, DetectionTokensForAtMostTenSites)
{
    LOGIN_S_DETECT_TOKEN_PARAM param{};
    // The count claims more sites than the loop below fills, so the module has to cut it before it
    // walks site_id. With a limit of 10, site-0 to site-9 go out and index 9 is the last token.
    param.site_count = 12;
    for (int i = 0; i < LOGIN_MAX_DETECT_SITE_NUM; ++i) {
        std::snprintf(param.site_id[i], sizeof(param.site_id[i]), "site-%d", i);
    }
    ASSERT_EQ(zel_login_refresh_detect_token(&param), 0u);
    RecordedEvent event;
    ASSERT_TRUE(Events().WaitFor(LOGIN_E_EVT_REFRESH_DETECT_TOKEN_RESULT, &event));
    EXPECT_EQ(event.param1, 0u);
    const auto &list = event.As<LOGIN_S_DETECT_TOKEN_LIST>();
    EXPECT_EQ(list.tokenNum, 10u);
    EXPECT_STREQ(list.tokenInfo[9].siteId, "site-9");
    Json::Value sent = ParseBody(LastRequest("/v1/usg/acs/ap/detectiontoken").body);
    // The body is a bare JSON array of ids, not an object with a list inside.
    ASSERT_TRUE(sent.isArray());
    EXPECT_EQ(sent.size(), 10u);
    EXPECT_EQ(sent[0].asString(), "site-0");
    EXPECT_EQ(LogText().find("tok-3"), std::string::npos);
}

TEST_F(NetworkTest, RefusedDetectionTokenRefreshGivesTheServiceCode)
{
    service_.scenario().Add(
        "POST", "/v1/usg/acs/ap/detectiontoken",
        zelsim::Reply(404, R"({"error_code":"USG.10404","error_msg":"x","request_id":"r"})"));
    LOGIN_S_DETECT_TOKEN_PARAM param{};
    param.site_count = 1;
    std::strcpy(param.site_id[0], "site-0");
    ASSERT_EQ(zel_login_refresh_detect_token(&param), 0u);
    RecordedEvent event;
    ASSERT_TRUE(Events().WaitFor(LOGIN_E_EVT_REFRESH_DETECT_TOKEN_RESULT, &event));
    // The service's code decides the result, not the HTTP 404: USG.10404 becomes 200000000 + 10404
    // = 200010404. The record is still posted, with no tokens in it.
    EXPECT_EQ(event.param1, 200010404u);
    EXPECT_EQ(event.As<LOGIN_S_DETECT_TOKEN_LIST>().tokenNum, 0u);
}

TEST_F(NetworkTest, SipStatusAndSurveyBodies)
{
    LOGIN_S_SIP_REGISTER_STATUS_PARAM sip{};
    std::strcpy(sip.room_id, "room 1/2");
    std::strcpy(sip.version, "v\"1");
    // A value other than 0 and 1 on purpose: the body must carry the text 1, not 5.
    sip.sip_register_status = 5;
    ASSERT_EQ(zel_login_report_sip_register_status(&sip), 0u);
    RecordedEvent event;
    ASSERT_TRUE(Events().WaitFor(LOGIN_E_EVT_REPORT_SIP_REGISTER_STATUS_RESULT, &event));
    EXPECT_EQ(event.param1, 0u);
    // Looked up in decoded form again; the space and the slash are part of the room id.
    zelsim::LoggedRequest put = LastRequest("/v1/cts/device/tms/smart-rooms/infos/room 1/2");
    EXPECT_EQ(put.method, "PUT");
    Json::Value infos = ParseBody(put.body)["infos"];
    ASSERT_EQ(infos.size(), 2u);
    EXPECT_EQ(infos[0]["value"].asString(), "v\"1");
    EXPECT_EQ(infos[1]["key"].asString(), "sip_register_status");
    EXPECT_EQ(infos[1]["value"].asString(), "1");

    LOGIN_S_NSS_SURVEY_PARAM survey{};
    std::strcpy(survey.conf_id, "123456");
    std::strcpy(survey.sub_name, "name");
    std::strcpy(survey.sub_remark, "remark \"quoted\"");
    ASSERT_EQ(zel_login_submit_nss_survey(&survey), 0u);
    // Refills the event used for the SIP report, so the checks on that one have to come before
    // this wait.
    ASSERT_TRUE(Events().WaitFor(LOGIN_E_EVT_SUBMIT_NSS_SURVEY_RESULT, &event));
    EXPECT_EQ(event.param1, 0u);
    Json::Value body = ParseBody(LastRequest("/v1/usg/tms/softterm/moa-event-report").body);
    EXPECT_EQ(body["subEvent"].asString(), "CONF_NSS");
    EXPECT_EQ(body["confId"].asString(), "123456");
    // The time differs from run to run, so the check is on its JSON type: an integer that fits 64
    // bits, not a string.
    EXPECT_TRUE(body["reportTime"].isInt64());
    // The test fills in just the id, the name and the remark; the body still has exactly one
    // answer, question_0 with the text 5.
    ASSERT_EQ(body["answers"].size(), 1u);
    EXPECT_EQ(body["answers"][0]["questionId"].asString(), "question_0");
    EXPECT_EQ(body["answers"][0]["answer"].asString(), "5");
    EXPECT_EQ(body["answers"][0]["subRemark"].asString(), "remark \"quoted\"");
}

// The region queries of a session share the transfer library's connection.
TEST_F(NetworkTest, RegionQueriesReuseOneConnection)
{
    LOGIN_S_REGION_INFO_PARAM param{};
    std::strcpy(param.conf_id, "123456");
    std::strcpy(param.password, "conf-pw-1");
    ASSERT_EQ(zel_login_query_region_info(&param), 0u);
    ASSERT_TRUE(Events().WaitFor(LOGIN_E_EVT_QUERY_REGION_INFO_RESULT));
    // Counted after the first query has finished, so a connection opened for it is already
    // included.
    const size_t before = server_->ConnectionCount();
    for (size_t i = 2; i <= 5; ++i) {
        ASSERT_EQ(zel_login_query_region_info(&param), 0u);
        // Waiting before the next query keeps the requests from overlapping; two at once could
        // rightly need a second connection.
        ASSERT_TRUE(Events().WaitFor(LOGIN_E_EVT_QUERY_REGION_INFO_RESULT, nullptr, i));
    }
    EXPECT_EQ(server_->ConnectionCount(), before);
}

} // namespace
