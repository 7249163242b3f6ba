// The guest answer readers: the error-code forms every reader tells apart,
// and the members each reads from a success answer.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

#include "readers/login_xml.h"
#include "readers/login_xml_guest.h"
#include "zel_cfg.h"
#include "zel_login/codes.h"

namespace
{

constexpr uint32_t kParseFailed = LOGIN_E_ERR_JSON_PARSE_FAILED;
constexpr uint32_t kInvalid = LOGIN_E_ERR_PARAM_INVALID;

// Every reader, behind one signature, on a zeroed record it owns.
struct Reader {
    const char *name;
    uint32_t (*read)(const char *body);
};

// The reader is a template argument, not a parameter, so each instantiation is a plain function
// whose address fits Reader::read. The filled record is dropped on return, which leaves the return
// code as the one result the table can compare.
template <typename T, uint32_t (*Fn)(const char *, T *)> uint32_t On(const char *body)
{
    T record{};
    return Fn(body, &record);
}

// This reader fills a text buffer of a given size instead of a record, so it does not fit the
// signature On expects and needs its own wrapper.
uint32_t Sms(const char *body)
{
    char text[256] = {0};
    return LoginJsonParseAnonymousSendSMSResult(body, text, sizeof(text));
}

uint32_t Slider(const char *body)
{
    LOGIN_S_ANONYMOUS_SLIDER_RESULT record{};
    const uint32_t ret = LoginJsonParseAnonymousGetSliderResult(body, &record);
    // The images are heap texts owned by the record, so they must be released before it goes out
    // of scope. This runs after failing reads too, which is why the record starts zeroed and the
    // code is saved in ret first.
    FreeAnonymousSliderImages(&record);
    return ret;
}

// The position of a reader here is its column in ErrorCodeFormsPerReader. Adding or moving one
// means changing expected[7] and every row with it: a row left short is filled with 0 and would
// silently expect success.
const Reader kReaders[] = {
    {"random", On<LOGIN_S_RANDOM_PARAM, JsonParseCMSRandomResult>},
    {"auth conf", On<LOGIN_S_ANONYMOUS_AUTH_RESULT, LoginJsonParseAnonymousAuthResult>},
    {"sms", Sms},
    {"slider", Slider},
    {"check slider", On<LOGIN_S_ANONYMOUS_CHECK_SLIDER_RESULT, LoginJsonParseAnonymousCheckSliderResult>},
    {"conf info", On<LOGIN_S_ANONYMOUS_CONF_DETAIL, LoginJsonParseAnonymousGetConfInfoResult>},
    {"cascading", On<LOGIN_S_CASCADING_JOIN_RESULT, LoginJoinCascadingConfResult>},
};

TEST(LoginXmlGuest, ErrorCodeFormsPerReader)
{
    // Columns in the order of kReaders.
    struct Case {
        const char *body;
        uint32_t expected[7];
    };
    // The offset that six of the seven readers add to a small number behind "MMC.": "MMC.5"
    // becomes 100000005. The first reader returns the bare 5. A number that is already large, such
    // as 111070009, comes back unchanged from all seven.
    const uint32_t n = 100000000u;
    // An unknown prefix ("USG.5") and a known prefix without a number ("MMC.x") are told apart by
    // six readers, while "random" gives the same code for both. An integer error_code is a parse
    // failure everywhere, even though the body is valid JSON.
    const Case cases[] = {
        {nullptr, {kInvalid, kInvalid, kInvalid, kInvalid, kInvalid, kInvalid, kInvalid}},
        {"[1]",
         {kParseFailed, kParseFailed, kParseFailed, kParseFailed, kParseFailed, kParseFailed, kParseFailed}},
        {"{\"error_code\":\"MMC.5\"}", {5, n + 5, n + 5, n + 5, n + 5, n + 5, n + 5}},
        {"{\"error_code\":\"MMC.111070009\"}",
         {111070009, 111070009, 111070009, 111070009, 111070009, 111070009, 111070009}},
        {"{\"error_code\":\"USG.5\"}",
         {LOGIN_E_ERR_SECURE_FUNC_FAILED, kInvalid, kInvalid, kInvalid, kInvalid, kInvalid, kInvalid}},
        {"{\"error_code\":\"MMC.x\"}",
         {LOGIN_E_ERR_SECURE_FUNC_FAILED, LOGIN_E_ERR_SECURE_FUNC_FAILED, LOGIN_E_ERR_SECURE_FUNC_FAILED,
          LOGIN_E_ERR_SECURE_FUNC_FAILED, LOGIN_E_ERR_SECURE_FUNC_FAILED, LOGIN_E_ERR_SECURE_FUNC_FAILED,
          LOGIN_E_ERR_SECURE_FUNC_FAILED}},
        {"{\"error_code\":7}",
         {kParseFailed, kParseFailed, kParseFailed, kParseFailed, kParseFailed, kParseFailed, kParseFailed}},
        // Not a string nor an integer: the dialogue decodes its (empty) text.
        {"{\"error_code\":true}",
         {kParseFailed, kParseFailed, kInvalid, kInvalid, kInvalid, kInvalid, kParseFailed}},
        {"{\"error_code\":null}", {0, 0, 0, 0, 0, 0, 0}}, // null counts as absent
        {"{}", {0, 0, 0, 0, 0, 0, 0}},
    };
    // Ten bodies against seven readers make 70 independent checks. EXPECT keeps going after a
    // mismatch, so one run shows every reader that deviates, identified by its name and the body.
    for (const Case &c : cases) {
        for (size_t r = 0; r < std::size(kReaders); ++r) {
            EXPECT_EQ(kReaders[r].read(c.body), c.expected[r])
                << kReaders[r].name << " on " << (c.body != nullptr ? c.body : "(null)");
        }
    }
}

TEST(LoginXmlGuest, StageOneKeepsTheErrorAndItsMessage)
{
    LOGIN_S_RANDOM_PARAM random{};
    ASSERT_EQ(
        JsonParseCMSRandomResult(R"({"siteUrl":"https://site.test:8443","random":"ab+/cd=="})", &random), 0u);
    EXPECT_STREQ(random.site_url, "https://site.test:8443");
    EXPECT_STREQ(random.random, "ab+/cd==");

    // On an error answer the decoded code is both returned and stored in the record next to the
    // server's message, so a caller holding just the record can still report the failure.
    LOGIN_S_RANDOM_PARAM failed{};
    EXPECT_EQ(JsonParseCMSRandomResult(R"({"error_code":"MMC.111070009","error_msg":"wait"})", &failed),
              111070009u);
    EXPECT_EQ(failed.error_code, 111070009u);
    EXPECT_STREQ(failed.error_msg, "wait");
}

TEST(LoginXmlGuest, DialogueSuccessMembers)
{
    LOGIN_S_ANONYMOUS_AUTH_RESULT auth{};
    EXPECT_EQ(LoginJsonParseAnonymousAuthResult(R"({"siteUrl":"s","random":"r"})", &auth), 0u);
    EXPECT_STREQ(auth.siteUrl, "s");
    EXPECT_STREQ(auth.random, "r");
    LOGIN_S_ANONYMOUS_AUTH_RESULT denied{};
    EXPECT_EQ(LoginJsonParseAnonymousAuthResult(R"({"error_code":"MMC.3","error_msg":"bad pwd"})", &denied),
              100000003u);
    EXPECT_STREQ(denied.error_msg, "bad pwd");

    LOGIN_S_ANONYMOUS_SLIDER_RESULT slider{};
    ASSERT_EQ(LoginJsonParseAnonymousGetSliderResult(
                  R"({"shadowImage":"AAAA","pointY":42,"token":"t1","expire":"60"})", &slider),
              0u);
    // This has to be an ASSERT, because building a std::string from a null pointer on the next
    // line would be undefined behaviour.
    ASSERT_NE(slider.shadowImage, nullptr);
    EXPECT_EQ(std::string(slider.shadowImage), "AAAA");
    // The length counts the characters of the text as received, without the terminator: "AAAA"
    // gives 4. The image is not decoded by the reader.
    EXPECT_EQ(slider.shadowImageLen, 4u);
    EXPECT_EQ(slider.cutImage, nullptr); // absent
    EXPECT_EQ(slider.cutImageLen, 0u);
    EXPECT_EQ(slider.pointY, 42u);
    EXPECT_STREQ(slider.token, "t1");
    // The release call also resets the pointer, so the record does not keep a dangling address
    // afterwards.
    FreeAnonymousSliderImages(&slider);
    EXPECT_EQ(slider.shadowImage, nullptr);

    LOGIN_S_ANONYMOUS_CONF_DETAIL detail{};
    ASSERT_EQ(LoginJsonParseAnonymousGetConfInfoResult(
                  R"({"confInfo":{"confID":"123","confMode":"rtc","confRole":"3","webinar":"1",
                      "webinarParam":"{\"coverPageUri\":\"u\"}","webinarSignature":"s","webinarExpireTime":"9",
                      "isLiveWebinarAudience":true},
                      "accountInfo":{"account":"a","accountType":4},"uuid":"id-1"})",
                  &detail),
              0u);
    EXPECT_STREQ(detail.confID, "123");
    // Mode and role are mapped, not copied: "rtc" becomes 1 and the text "3" becomes 2. Compare
    // conf_role in the quick-join reader, where "-3" stays -3.
    EXPECT_EQ(detail.confMode, 1u);
    EXPECT_EQ(detail.confRole, 2u);
    EXPECT_EQ(detail.webinar, 1u);
    // Three members are joined with '&': coverPageUri, webinarSignature and webinarExpireTime. The
    // first sits in webinarParam, which is itself JSON carried as an escaped text and so has to be
    // parsed a second time.
    EXPECT_STREQ(detail.webinarParam, "u&s&9");
    EXPECT_EQ(detail.notScheduled, 1u); // no conferenceState
    EXPECT_EQ(detail.isLiveWebinarAudience, 1u);
    EXPECT_STREQ(detail.account, "a");
    EXPECT_EQ(detail.accountType, 4);
    EXPECT_STREQ(detail.uuid, "id-1");

    LOGIN_S_CASCADING_JOIN_RESULT cascade{};
    ASSERT_EQ(
        LoginJoinCascadingConfResult(
            R"({"conf_servicetp":"true","conf_company_id":"c","region_name":"r","conf_id":"9","password":"p"})",
            &cascade),
        0u);
    EXPECT_EQ(cascade.conf_servicetp, 0u); // a text, not a boolean
    EXPECT_STREQ(cascade.conf_id, "9");
    EXPECT_STREQ(cascade.password, "p");
}

TEST(LoginXmlGuest, QuickJoinReadsConferenceAccountAndServiceData)
{
    // The quick-join reader also writes the access token to the process-wide configuration.
    // Clearing it first ensures that the token read back below comes from this answer.
    ZelClearGlobalCfg();
    auto result = std::make_unique<LOGIN_S_ANONYMOUS_JOIN_RESULT>();
    // The record must be zero before the call, because the check on conf_role below relies on a
    // rejected text leaving the earlier value in place.
    std::memset(result.get(), 0, sizeof(*result));
    ASSERT_EQ(JsonParseAnonymousUserDataResult(
                  R"({"confInfo":{"confID":"123","confMode":"RTC2","confRole":"12x","allowAudience":"1"},
                      "accountInfo":{"account":"anon","accessToken":"tok-1","validPeriod":5000000000},
                      "uuid":"u-1","serviceTp":{}})",
                  result.get()),
              0u);
    EXPECT_STREQ(result->conf_info.conf_id, "123");
    EXPECT_EQ(result->conf_info.conf_mode, 5u);
    EXPECT_EQ(result->conf_info.conf_role, 0); // "12x" is not a whole number: unchanged
    EXPECT_EQ(result->conf_info.allow_audience, 1u);
    // 5000000000 is above 4294967295, so this fails if the period is ever narrowed to 32 bits on
    // its way into the record.
    EXPECT_EQ(result->conf_info.valid_period, 5000000000);
    char token[512] = {0};
    // Passing one byte less than the buffer holds keeps the last zero of the initialiser, so the
    // token stays terminated even when the whole offered length is filled.
    ZelGetGlobalCfg(CFG_ACCESS_TOKEN, token, sizeof(token) - 1);
    EXPECT_STREQ(token, "tok-1");

    auto role = std::make_unique<LOGIN_S_ANONYMOUS_JOIN_RESULT>();
    std::memset(role.get(), 0, sizeof(*role));
    ASSERT_EQ(JsonParseAnonymousUserDataResult(R"({"confInfo":{"confRole":"-3"}})", role.get()), 0u);
    EXPECT_EQ(role->conf_info.conf_role, -3);

    auto failed = std::make_unique<LOGIN_S_ANONYMOUS_JOIN_RESULT>();
    std::memset(failed.get(), 0, sizeof(*failed));
    EXPECT_EQ(JsonParseAnonymousUserDataResult(R"({"error_code":"MMC.7"})", failed.get()), 100000007u);
    EXPECT_EQ(JsonParseAnonymousUserDataResult(R"({"error_code":7})", failed.get()), kParseFailed);
    EXPECT_EQ(JsonParseAnonymousUserDataResult("x", failed.get()), kParseFailed);
    // The unique_ptrs free just the structures, so whatever auth_result holds has to be released
    // while they are still alive. The failed record goes through the same call as the successful
    // ones.
    FreeAuthUserData(&result->auth_result);
    FreeAuthUserData(&role->auth_result);
    FreeAuthUserData(&failed->auth_result);
    // Leaves no token behind for other tests that run in the same process.
    ZelClearGlobalCfg();
}

} // namespace
