// The projection form answer and the pairing readers' edge cases.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "keso.h"
#include "readers/login_xml_pairing.h"

namespace
{

TEST(ProjectionAnswer, FormFields)
{
    // The key is a std::string and not a C text because the decoded bytes may contain zeros.
    struct Case {
        std::string text;
        const char *code;
        std::string key; // the decoded bytes
        uint32_t valid;
    };
    const std::string long_code(32, '7');
    // The key is percent-decoded and then Base64-decoded: "%2B%2F8%3D" turns into "+/8=". An
    // unescaped '+' stays a plus. The 16 characters give 11 bytes, and the length is spelled out
    // because the literal has a zero after "key". Names must match whole, the first of two equal
    // names wins, and a value containing '=' is not searched for further fields. 4294967295 is the
    // largest time kept; one more gives 0.
    const Case cases[] = {
        {"projectionCode=123456&validTime=300", "123456", "", 300},
        {"nothing=known", "", "", 0},
        {"projectionCode=1&tmpKey=a2V5AHdpdGgr%2B%2F8%3D&validTime=1", "1",
         std::string("key\0with+\xfb\xff", 11), 1},
        {"tmpKey=a2V5AHdpdGgr+/8=", "", std::string("key\0with+\xfb\xff", 11), 0},
        {"xprojectionCode=9&xvalidTime=5", "", "", 0},
        {"a=validTime=5&projectionCode=2&projectionCode=3", "2", "", 0},
        {"validTime=4294967296", "", "", 0},
        {"validTime=4294967295", "", "", 4294967295u},
        {"validTime=12x", "", "", 0},
        {"projectionCode=" + long_code, "", "", 0},
        {"tmpKey=" + std::string(128, 'A'), "", "", 0},
        {"tmpKey=not*base64", "", "", 0},
    };
    for (const Case &c : cases) {
        ProjectionCodeResult r{};
        // Bad fields never fail the call in these rows; a caller notices them by the empty text or
        // the 0 left behind.
        EXPECT_EQ(parseProjectCode(c.text, &r), 0u);
        EXPECT_STREQ(r.project_code, c.code) << c.text;
        // Compared by length, since a text comparison would stop at the zero inside the key. For
        // an empty key this matches trivially, and the terminator check below does the work.
        EXPECT_EQ(std::memcmp(r.tmpKey, c.key.data(), c.key.size()), 0) << c.text;
        EXPECT_EQ(r.tmpKey[c.key.size()], '\0') << c.text;
        EXPECT_EQ(r.valid_time, c.valid) << c.text;
    }
}

TEST(PairingReaders, HeapTextsAndParseFailures)
{
    ControllerSliderResult slider{};
    ASSERT_EQ(
        JsonParseRequestControllerSliderResult(
            R"({"shadowImage":"ab","cutImage":5,"verificationId":"v","pointY":3,"reacquireIntervalSecond":"9"})",
            &slider),
        0u);
    ASSERT_NE(slider.shadowImage, nullptr);
    EXPECT_STREQ(slider.shadowImage, "ab");
    EXPECT_EQ(slider.cutImage, nullptr);
    EXPECT_EQ(slider.pointY, 3);
    EXPECT_EQ(slider.reacquireIntervalSecond, 0);
    // The record owns its image text and has no destructor call here to rely on, so the test frees
    // it by hand. cutImage was not a string and stayed null, so it needs no release.
    KESO_MemFreeSetNull(&slider.shadowImage);

    OfflinePairResult pair{};
    EXPECT_EQ(JsonParseRequestOfflinePairResult(R"({"accessToken":"a","jwtToken":""})", &pair), 0u);
    EXPECT_EQ(pair.jwtToken, nullptr) << "an empty JWT is no JWT";
    EXPECT_STREQ(pair.accessToken, "a");

    SliderCheckResult check{};
    CredentialResult credential{};
    NonceTicketResult ticket{};
    // The cast gives all three elements the same type, without which the braced list would not
    // compile. A null body counts as a parse failure for these readers.
    for (const char *bad : {"not json", "[1]", static_cast<const char *>(nullptr)}) {
        EXPECT_EQ(JsonParseCheckControllerSliderResult(bad, &check), LOGIN_E_ERR_JSON_PARSE_FAILED);
        EXPECT_EQ(JsonParseRequestCredentialResult(bad, &credential), LOGIN_E_ERR_JSON_PARSE_FAILED);
        EXPECT_EQ(JsonParseQueryNocneTicketResult(bad, &ticket), LOGIN_E_ERR_JSON_PARSE_FAILED);
    }
    // The overlong code empties only its own field: the call succeeds and the nonce is still
    // delivered.
    const std::string long_code = R"({"nonce":"n","code":")" + std::string(32, 'c') + "\"}";
    EXPECT_EQ(JsonParseQueryNocneTicketResult(long_code.c_str(), &ticket), 0u);
    EXPECT_STREQ(ticket.nonce, "n");
    EXPECT_STREQ(ticket.code, "") << "a code too long for its field is not cut";
}

} // namespace
