// Events as JSON notifications, fed through the event callback with records
// built here: names, notify ids, the "param" each encoder builds, and the
// events that give nothing.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "service/service_events.h"
#include "service/service_json.h"
#include "service/zel_service.h"
#include "zel_login/zel_login.h"

namespace
{

// No module and no service thread are involved: the test calls the event callback itself with
// records on its own stack, and the service is only the target whose outbound channel receives the
// notifications.
class ServiceEvents : public ::testing::Test
{
  protected:
    void SetUp() override { ServiceSetEventTarget(service_); }
    // The target is global state. Withdrawing it before service_ goes away keeps events of a later
    // test from reaching this test's service.
    void TearDown() override { ServiceWithdrawEventTarget(service_.get()); }

    std::vector<std::string> Texts()
    {
        std::vector<std::string> out;
        while (char *text = service_->Async().TakeOutbound()) {
            out.emplace_back(text);
            ServiceFreeText(text);
        }
        return out;
    }

    // The one notification of an event, or null when it gave none.
    Json::Value Notify(uint32_t id, uint32_t p1, uint32_t p2, void *body)
    {
        // The notification is already on the channel when the callback returns, so it can be taken
        // straight away, and a body on the caller's stack need not outlive the call.
        ServiceEventCallback(id, p1, p2, body);
        const std::vector<std::string> texts = Texts();
        EXPECT_LE(texts.size(), 1u);
        Json::Value v;
        if (!texts.empty()) {
            EXPECT_TRUE(ServiceParseJson(texts[0].data(), texts[0].size(), &v));
        }
        return v;
    }

    static Json::Value Parse(const char *text)
    {
        Json::Value v;
        EXPECT_TRUE(ServiceParseJson(text, std::strlen(text), &v)) << text;
        return v;
    }

    std::shared_ptr<zelLoginService> service_ = std::make_shared<zelLoginService>();
};

TEST_F(ServiceEvents, FirewallResultIsTheStyledTextOfItsNotification)
{
    // The only check of the exact text: tabs, the line break after "param" and the final newline
    // are part of what hosts receive. The other tests compare parsed values, where layout does not
    // count.
    ServiceEventCallback(LOGIN_E_EVT_FIREWALL_DETECT_RESULT, 0, 2, nullptr);
    const std::vector<std::string> texts = Texts();
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_EQ(texts[0],
              "{\n\t\"description\" : \"LOGIN_E_EVT_FIREWALL_DETECT_RESULT\",\n\t\"notify\" : 360463,\n"
              "\t\"param\" : \n\t{\n\t\t\"fire_wall_mode\" : 2,\n\t\t\"result\" : 0\n\t}\n}\n");
}

TEST_F(ServiceEvents, EncodersBuildTheirParamFromValuesAndBodies)
{
    LOGIN_S_NONCE_INFO nonce{};
    std::strcpy(nonce.nonce, "n-123");
    ProjectionCodeResult code{};
    std::strcpy(code.project_code, "PC1");
    std::strcpy(code.tmpKey, "key");
    code.valid_time = 600;
    // The sizes are chosen for their width: 5000000000 does not fit 32 bits at all, and 4000000000
    // does not fit a signed 32-bit number. A narrowing on the way to JSON would change them.
    LOGIN_S_DOWNLOAD_PROGRESS progress{7, 5000000000ull, 4000000000ull};
    LOGIN_S_UPLOAD_INFO_RESULT upload{};
    std::strcpy(upload.upload_server_url, "https://up");
    std::strcpy(upload.content_type, "text/plain");
    std::strcpy(upload.method, "PUT");
    // The first value always becomes "result". The second has a meaning only for some events:
    // "is_pair" for the projection code and "sn" for the logout. Elsewhere it is left out of the
    // notification.
    const struct {
        uint32_t id, p1, p2;
        void *body;
        const char *expected;
    } cases[] = {
        {LOGIN_E_EVT_PASSWORD_CHANGEED_RESULT, 5, 0, nullptr,
         R"({"description":"LOGIN_E_EVT_PASSWORD_CHANGEED_RESULT","notify":360449,"param":{"result":5}})"},
        {LOGIN_E_EVT_GET_NONCE_RESULT, 0, 0, &nonce,
         R"({"description":"LOGIN_E_EVT_GET_NONCE_RESULT","notify":360460,"param":{"nonce":"n-123","result":0}})"},
        // A failure carries no nonce, body or not.
        {LOGIN_E_EVT_GET_NONCE_RESULT, 9, 0, &nonce,
         R"({"description":"LOGIN_E_EVT_GET_NONCE_RESULT","notify":360460,"param":{"result":9}})"},
        {LOGIN_E_EVT_GET_PROJECTION_CODE_RESULT, 0, 1, &code,
         R"({"description":"LOGIN_E_EVT_GET_PROJECTION_CODE_RESULT","notify":360470,"param":{"is_pair":1,)"
         R"("projection_code_result":{"project_code":"PC1","tmpKey":"key","valid_time":600},"result":0}})"},
        {LOGIN_E_EVT_GET_TEMPUSER_RESULT, 3, 0, nullptr,
         R"({"description":"LOGIN_E_EVT_GET_TEMPUSER_RESULT","notify":360474,"param":{"result":3}})"},
        {LOGIN_E_EVT_DOWNLOAD_PROGRESS, 0, 0, &progress,
         R"({"description":"LOGIN_E_EVT_DOWNLOAD_PROGRESS","notify":360488,"param":{"progress_info":)"
         R"({"cur_file_size":4000000000,"handle":7,"total_file_size":5000000000},"result":0}})"},
        {LOGIN_E_EVT_DOWNLOAD_UPGRADE_RESULT, LOGIN_E_ERR_DOWNLOAD_CANCELLED, 0, nullptr,
         R"({"description":"LOGIN_E_EVT_DOWNLOAD_UPGRADE_RESULT","notify":360489,"param":{"result":412100045}})"},
        {LOGIN_E_EVT_LOGOUT_RESULT, 0, 12, nullptr,
         R"({"description":"LOGIN_E_EVT_LOGOUT_RESULT","notify":360490,"param":{"result":0,"sn":12}})"},
        {LOGIN_E_EVT_REQUEST_UPLOAD_INFO_RESULT, 0, 0, &upload,
         R"({"description":"LOGIN_E_EVT_REQUEST_UPLOAD_INFO_RESULT","notify":360491,"param":{"result":0,)"
         R"("upload_info_result":{"content_type":"text/plain","method":"PUT","upload_server_url":"https://up"}}})"},
        {LOGIN_E_EVT_REQUEST_YRN_CONGIG_INFO_RESULT, 4, 0, nullptr,
         R"({"description":"LOGIN_E_EVT_REQUEST_YRN_CONGIG_INFO_RESULT","notify":360497,"param":{"result":4}})"},
        {LOGIN_E_EVT_DOWNLOAD_YRN_CONFIG_RESULT, 0, 0, nullptr,
         R"({"description":"LOGIN_E_EVT_DOWNLOAD_YRN_CONFIG_RESULT","notify":360498,"param":{"result":0}})"},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(Notify(c.id, c.p1, c.p2, c.body), Parse(c.expected)) << c.expected;
    }
}

TEST_F(ServiceEvents, VersionResultComesWithSuccessOrRedirectOnly)
{
    LOGIN_S_VERSION_INFO info{};
    std::strcpy(info.upgrading_version, "2.0");
    // The field is filled to its last byte, so an encoder that looked for a terminator would run
    // on into the next member. The result must be exactly as long as the field.
    std::memset(info.service_domain, 'd',
                sizeof(info.service_domain)); // no terminator: read within its width
    info.is_force_upgrade = 1;
    // A redirect is an error code, but it still comes with the version record, just as success
    // does.
    const Json::Value redirect = Notify(LOGIN_E_EVT_QUERY_VERSION_RESULT, LOGIN_E_ERR_REDIRECT, 0, &info);
    const Json::Value &result = redirect["param"]["query_version_result"];
    EXPECT_EQ(result["upgrading_version"], "2.0");
    EXPECT_EQ(result["is_force_upgrade"], 1);
    EXPECT_EQ(result["service_domain"].asString(), std::string(sizeof(info.service_domain), 'd'));
    // Only three members were set, yet all 14 are sent: empty texts and zeros are not left out.
    EXPECT_EQ(result.size(), 14u);
    EXPECT_TRUE(
        Notify(LOGIN_E_EVT_QUERY_VERSION_RESULT, 0, 0, &info)["param"].isMember("query_version_result"));
    // The same valid record is passed again, so it is the timeout code, and not a missing body,
    // that keeps the version result out.
    const Json::Value failed = Notify(LOGIN_E_EVT_QUERY_VERSION_RESULT, LOGIN_E_ERR_TIMEOUT, 0, &info);
    EXPECT_FALSE(failed["param"].isMember("query_version_result"));
    EXPECT_EQ(failed["param"]["result"].asUInt(), LOGIN_E_ERR_TIMEOUT);
}

TEST_F(ServiceEvents, DeviceInformationHasItsOwnShape)
{
    char mac0[32] = "AA-BB-CC-DD-EE-FF";
    char mac1[32] = "00-11-22-33-44-55";
    char *macs[] = {mac0, mac1};
    // No CPU ids, two MAC addresses and no guid. An empty list is still sent, as "cpu_id":[],
    // while a null guid gives no member at all. "result" stands beside "param" here and not inside
    // it as in the other events.
    DeviceInfoResult info{0, nullptr, 2, macs, nullptr};
    EXPECT_EQ(Notify(LOGIN_E_EVT_GET_DEVICE_INFO_RESULT, 0, 0, &info),
              Parse(R"({"description":"LOGIN_E_EVT_GET_DEVICE_INFO_RESULT","notify":360499,"result":0,)"
                    R"("param":{"cpu_id":[],"mac":["AA-BB-CC-DD-EE-FF","00-11-22-33-44-55"]}})"));
    char guid[] = "g-1";
    info.guid = guid;
    EXPECT_EQ(Notify(LOGIN_E_EVT_GET_DEVICE_INFO_RESULT, 0, 0, &info)["param"]["guid"], "g-1");
    // Without a body the result is 1 although the event itself said 0, and there is no "param".
    // The code passed to the callback does not decide it here.
    EXPECT_EQ(Notify(LOGIN_E_EVT_GET_DEVICE_INFO_RESULT, 0, 0, nullptr),
              Parse(R"({"description":"LOGIN_E_EVT_GET_DEVICE_INFO_RESULT","notify":360499,"result":1})"));
}

TEST_F(ServiceEvents, EventsWithoutEncoderOrWithoutTargetGiveNothing)
{
    // These ids are valid events that have no JSON form; the callback has to ignore them without
    // leaving even an empty text behind.
    for (uint32_t id : {LOGIN_E_EVT_USG_AUTHORIZE_USERDATA_RESULT, LOGIN_E_EVT_FIREWALL_DETECT_3PORT_RESULT,
                        LOGIN_E_EVT_FIREWALL_DETECT_ANY_PORT_RESULT, LOGIN_E_EVT_BEGIN, LOGIN_E_EVT_END,
                        LOGIN_E_EVT_QUERY_REGION_INFO_RESULT}) {
        ServiceEventCallback(id, 0, 0, nullptr);
        EXPECT_TRUE(Texts().empty()) << std::hex << id;
    }
    // The firewall event used next does have an encoder, so its silence can only come from the
    // missing target. TearDown withdraws the same service once more, so a repeated withdrawal must
    // be accepted.
    ServiceWithdrawEventTarget(service_.get());
    ServiceEventCallback(LOGIN_E_EVT_FIREWALL_DETECT_RESULT, 0, 2, nullptr);
    EXPECT_TRUE(Texts().empty());
}

} // namespace
