// The token answer of a sign-in, and the release of the result record.
#include <gtest/gtest.h>

#include "auth_record.h"

#include <cstring>
#include <memory>
#include <string>

#include "commlib.h"
#include "readers/login_xml.h"
#include "test_env.h"
#include "zel_cfg.h"
#include "zel_login/codes.h"

namespace
{

using Record = zeltest::AuthRecord;
using zeltest::NewAuthRecord;

// Reads a text item of the configuration store. The buffer starts as zeros, so an item that writes
// nothing gives an empty text. The second string ends at the first zero; without it the result
// would carry the padding up to `size` and equal no plain text.
std::string CfgText(uint32_t id, uint32_t size)
{
    std::string buf(size, '\0');
    ZelGetGlobalCfg(id, buf.data(), size);
    return std::string(buf.c_str());
}

// Looks at raw bytes, so it covers pointers, numbers and texts of a record without naming them. A
// length of 0 counts as all zero.
bool AllZero(const void *p, size_t n)
{
    const unsigned char *b = static_cast<const unsigned char *>(p);
    for (size_t i = 0; i < n; ++i) {
        if (b[i] != 0) {
            return false;
        }
    }
    return true;
}

// The reader also writes to the global store, which outlives a test. Clearing it on both sides
// keeps items of other suites out and leaves none for those that follow.
class LoginXmlAuth : public ::testing::Test
{
  protected:
    void SetUp() override { ZelClearGlobalCfg(); }
    void TearDown() override { ZelClearGlobalCfg(); }
};

TEST_F(LoginXmlAuth, ReadsTheTokenAnswer)
{
    const std::string body = zeltest::ReadFile(ZEL_SIM_DATA_DIR "/auth_token.json");
    // A missing data file would otherwise show up as a confusing parse failure below.
    ASSERT_FALSE(body.empty());
    Record r = NewAuthRecord();
    ASSERT_EQ(JsonParseUSGAuthResult(body.c_str(), r.get()), 0u);

    EXPECT_STREQ(r->accessToken, "AT-0123456789abcdef0123456789abcdef");
    EXPECT_EQ(r->validPeriod, 3600) << "a whole real is taken";
    EXPECT_EQ(r->expireTime, 7200);
    EXPECT_EQ(r->clientAccessMode, 2);
    EXPECT_EQ(r->firstLogin, 1u);
    EXPECT_EQ(r->firstSuccessLogin, 0u);
    EXPECT_STREQ(r->refreshToken, "RT-fedcba9876543210fedcba9876543210");
    // The value is 2 to the power of 33, whose low 32 bits are all zero: a reader that narrowed it
    // would store 0.
    EXPECT_EQ(r->refreshValidPeriod, 8589934592LL) << "beyond 32 bits arrives whole";
    EXPECT_STREQ(r->userId, "u-000042");
    EXPECT_EQ(r->freeUser, 1u);
    EXPECT_STREQ(r->companyId, "corp-7");
    EXPECT_STREQ(r->name, "Alice Example");
    EXPECT_EQ(r->isBindPhone, 0u) << "1 is a number, not a boolean";
    EXPECT_STREQ(r->ucloginAccount, "alice.uc");
    EXPECT_STREQ(r->password, "user-pass-secret");
    EXPECT_EQ(r->status, 4);
    EXPECT_STREQ(r->paidAccount, "alice.paid");
    EXPECT_STREQ(r->paidPassword, "paid-pass-secret");
    EXPECT_EQ(r->grayUser, 1u);
    EXPECT_STREQ(r->kelmarAccount, "alice.k");
    EXPECT_STREQ(r->thirdAccount, "alice.3rd");
    EXPECT_STREQ(r->appId, "app-9");
    EXPECT_STREQ(r->weChatName, "alice-wc");
    EXPECT_EQ(r->bindStatus, 1);
    EXPECT_STREQ(r->bindToken, "BT-secret-bind");
    EXPECT_STREQ(r->bindName, "bound-device");
    EXPECT_EQ(r->bindType, 5);
    EXPECT_STREQ(r->proxyAccessToken, "PAT-secret");
    EXPECT_STREQ(r->proxyRefreshToken, "PRT-secret");
    EXPECT_EQ(r->proxyValidPeriod, 900);
    EXPECT_EQ(r->corpType, 2);
    // Also needs 64 bits; it is far above 4294967295.
    EXPECT_EQ(r->utcTime, 1798000000123LL);
    EXPECT_EQ(r->adminType, 1);
    EXPECT_EQ(r->userType, 3);
    EXPECT_STREQ(r->oauth2Domain, "sso.example.net");
    EXPECT_EQ(r->localTakeoverMode, 1);
    // Stops the test here on null, since strlen would crash. The JWT is a heap text and so is not
    // bound by a fixed width as accessToken is.
    ASSERT_NE(r->jwtToken, nullptr);
    EXPECT_EQ(std::strlen(r->jwtToken), 3000u) << "a long JWT is copied whole";

    // Three values of the answer are mirrored into the global store: the access token, the user id
    // and the take-over mode.
    EXPECT_EQ(CfgText(CFG_ACCESS_TOKEN, CFG_ACCESS_TOKEN_SIZE), r->accessToken);
    EXPECT_EQ(CfgText(CFG_USER_ID, CFG_USER_ID_SIZE), "u-000042");
    // The fallback -9 comes back when the item was not written, so 1 proves the write.
    EXPECT_EQ(ZelGetGlobalInt32CfgWithDefVal(CFG_LOCAL_TAKEOVER_MODE, -9), 1);
}

TEST_F(LoginXmlAuth, EmptyAnswerGivesZeroRecordAndDefaults)
{
    Record r = NewAuthRecord();
    ASSERT_EQ(JsonParseUSGAuthResult("{}", r.get()), 0u);
    // Both types start at -1 when the answer lacks them, which keeps "not given" apart from a
    // given 0.
    EXPECT_EQ(r->adminType, -1);
    EXPECT_EQ(r->userType, -1);
    EXPECT_EQ(r->jwtToken, nullptr);
    LOGIN_S_AUTH_RESULT expected{};
    expected.adminType = -1;
    expected.userType = -1;
    // Comparing the whole record at once catches a write to members that have no check of their
    // own.
    EXPECT_EQ(std::memcmp(r.get(), &expected, sizeof(expected)), 0) << "nothing else may be written";

    // The store gets the empty texts (one zero byte) and take-over 0.
    char buf[4] = {'x', 'x', 'x', 'x'};
    // The result 1 counts the terminating zero of an empty text. The buffer was filled with 'x',
    // so the zero in front really came from the store.
    EXPECT_EQ(ZelGetGlobalCfg(CFG_USER_ID, buf, sizeof(buf)), 1u);
    EXPECT_EQ(buf[0], '\0');
    EXPECT_EQ(ZelGetGlobalCfg(CFG_ACCESS_TOKEN, buf, sizeof(buf)), 1u);
    EXPECT_EQ(ZelGetGlobalInt32CfgWithDefVal(CFG_LOCAL_TAKEOVER_MODE, -9), 0);
}

TEST_F(LoginXmlAuth, RefusesWhatIsNotAnObject)
{
    // The size 4 is three letters and the terminating zero.
    ZelSetGlobalCfg(CFG_ACCESS_TOKEN, "old", 4);
    Record r = NewAuthRecord();
    // Valid JSON of another kind, broken text and an empty body all end in the same parse error;
    // only a null pointer, checked further down, counts as an invalid parameter.
    for (const char *bad : {"[]", "null", "not json", ""}) {
        EXPECT_EQ(JsonParseUSGAuthResult(bad, r.get()), LOGIN_E_ERR_JSON_PARSE_FAILED) << bad;
    }
    EXPECT_EQ(CfgText(CFG_ACCESS_TOKEN, CFG_ACCESS_TOKEN_SIZE), "old") << "no store write on a refused body";
    EXPECT_EQ(JsonParseUSGAuthResult(nullptr, r.get()), LOGIN_E_ERR_PARAM_INVALID);
    EXPECT_EQ(JsonParseUSGAuthResult("{}", nullptr), LOGIN_E_ERR_PARAM_INVALID);
}

TEST_F(LoginXmlAuth, WrongTypesAndOverlongTextsLeaveFields)
{
    // One character more than fits beside the terminating zero. The text is dropped as a whole and
    // the call still returns 0, so a caller sees an empty token, not a cut one.
    const std::string tooLong(512, 't'); // accessToken is char[512]: 511 fit
    const std::string body =
        R"({"accessToken":")" + tooLong +
        R"(","user":"not-an-object","jwtToken":"",)"
        R"("bindInfo":{"bindStatus":"1"},"validPeriod":3600.5,"refreshValidPeriod":"9"})";
    Record r = NewAuthRecord();
    ASSERT_EQ(JsonParseUSGAuthResult(body.c_str(), r.get()), 0u);
    EXPECT_STREQ(r->accessToken, "");
    // The user id lives inside "user", which is a text here, so nothing can be read from it.
    EXPECT_STREQ(r->userId, "");
    EXPECT_EQ(r->adminType, -1) << "a user given as a text reads as missing";
    EXPECT_EQ(r->jwtToken, nullptr) << "an empty JWT stays null";
    // A number given as text is not converted: "1" leaves 0 here, just as "9" does for
    // refreshValidPeriod.
    EXPECT_EQ(r->bindStatus, 0);
    // 3600.5 has a fraction and is refused, whereas a real without one is taken in the token
    // answer above.
    EXPECT_EQ(r->validPeriod, 0);
    EXPECT_EQ(r->refreshValidPeriod, 0);
}

TEST_F(LoginXmlAuth, ReplayedAnswerReplacesTheJwt)
{
    Record r = NewAuthRecord();
    ASSERT_EQ(JsonParseUSGAuthResult(R"({"jwtToken":"first.jwt.text"})", r.get()), 0u);
    // Reads into the same record with no release in between, so the reader itself has to free the
    // first JWT before it stores the second.
    ASSERT_EQ(JsonParseUSGAuthResult(R"({"jwtToken":"second"})", r.get()), 0u);
    ASSERT_NE(r->jwtToken, nullptr);
    EXPECT_STREQ(r->jwtToken, "second"); // the sanitizer run shows the first block released
}

TEST_F(LoginXmlAuth, SecretsNeverReachTheLogAndTokenIpIsTracked)
{
    zeltest::TempDir dir;
    const std::string log = dir.file("native_sdk.txt");
    const std::string trackLog = dir.file("track.txt");
    // Debug level lets the most detailed lines through, which are the likeliest place for a secret
    // to slip out.
    ASSERT_EQ(UpdateLogConfig("native_sdk", log.c_str(), 0, LOG_LEVEL_DEBUG), 0u);
    ASSERT_EQ(UpdateLogConfig("track", trackLog.c_str(), 0, LOG_LEVEL_DEBUG), 0u);
    const std::string body = zeltest::ReadFile(ZEL_SIM_DATA_DIR "/auth_token.json");
    Record r = NewAuthRecord();
    ASSERT_EQ(JsonParseUSGAuthResult(body.c_str(), r.get()), 0u);
    // The closing brace is missing, so the parse fails while the text already holds a token. This
    // takes the failure path, where the body itself is logged.
    ASSERT_EQ(JsonParseUSGAuthResult("{\"accessToken\":\"AT-0123456789abcdef0123456789abcdef\"", r.get()),
              LOGIN_E_ERR_JSON_PARSE_FAILED)
        << "the refused body is logged masked";
    // Stops the log before the files are read, so that what was logged is in them.
    zel_commlib_log_stop();

    EXPECT_NE(zeltest::ReadFile(trackLog).find("198.51.100.7, flag: 0"), std::string::npos)
        << "tokenIp goes to the tracking library";
    const std::string text = zeltest::ReadFile(log);
    // Length in place of content: "alice.paid" has 10 characters. The line also proves that the
    // log was written, without which the search below would say nothing.
    EXPECT_NE(text.find("paid_account.len = 10"), std::string::npos) << text;
    for (const char *secret :
         {"AT-0123456789abcdef0123456789abcdef", "RT-fedcba9876543210fedcba9876543210", "user-pass-secret",
          "paid-pass-secret", "BT-secret-bind", "PAT-secret", "PRT-secret", "JJJJJJJJJJJJJJJJJJJJ"}) {
        EXPECT_EQ(text.find(secret), std::string::npos) << secret;
    }
}

TEST_F(LoginXmlAuth, FreeReleasesEveryMemberAndClearsTheRecord)
{
    // Both readers fill every heap member; the sanitizer run proves each is
    // released exactly once with its own allocator.
    Record r = NewAuthRecord();
    // The token answer is read first and the service data into the same record after it; the
    // checks below also require that the second reader left the JWT in place.
    ASSERT_EQ(JsonParseUSGAuthResult(zeltest::ReadFile(ZEL_SIM_DATA_DIR "/auth_token.json").c_str(), r.get()),
              0u);
    ASSERT_EQ(JsonParseUSGUserServiceData(
                  zeltest::ReadFile(ZEL_SIM_DATA_DIR "/service_data_large.json").c_str(), r.get()),
              0u);
    // Each heap member has to be filled before the release, or the test would pass without freeing
    // it.
    ASSERT_NE(r->jwtToken, nullptr);
    ASSERT_NE(r->appCfg, nullptr);
    ASSERT_NE(r->qaxVqeParam, nullptr);
    ASSERT_NE(r->vmrCfgList, nullptr);
    ASSERT_NE(r->accessNumberCfgList, nullptr);
    ASSERT_NE(r->corpCfg.sensitiveWords, nullptr);
    ASSERT_NE(r->corpCfg.paramList, nullptr);
    ASSERT_NE(r->corpCfg.videoBandwidth, nullptr);

    FreeAuthUserData(r.get());
    // The record ends as plain zeros, not in the state of an empty answer, where adminType and
    // userType are -1.
    EXPECT_TRUE(AllZero(r.get(), sizeof(LOGIN_S_AUTH_RESULT)));
    // Works because the first call cleared the pointers and counts; a pointer left behind would be
    // freed again here.
    FreeAuthUserData(r.get()); // a cleared record releases nothing twice
    FreeAuthUserData(nullptr);
}

} // namespace
