// The member rules every answer reader follows, and the error-code functions.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include <json/reader.h>

#include "readers/login_xml.h"
#include "zel_login/codes.h"

namespace
{

// Pins the rules for single members that the answer readers build on: which JSON types and ranges
// a number, boolean or text field accepts, and what stays in the field when a value is refused. It
// also covers walking a path through nested objects, what counts as a body, and how error-code
// texts become result numbers. Parse turns a literal into a document and reports a failure with
// the text itself; the tests then pass members of that document to the reader in question.
Json::Value Parse(const std::string &text)
{
    Json::Value v;
    EXPECT_TRUE(JsonParseBody(text.c_str(), &v)) << text;
    return v;
}

// Each case: a member text, and what the i32 / u32 / i64 / bool readers
// leave in a field that held the sentinel 77 before.
struct NumberCase {
    // Raw JSON text, pasted behind "v": to form the body, so a string case has to bring its own
    // quotes.
    const char *member;
    // The expected values are all 64 bits wide, so that the largest unsigned 32-bit and signed
    // 64-bit numbers fit in the same table.
    int64_t i32;
    int64_t u32;
    int64_t i64;
    int64_t boolean;
};

// Occurs nowhere in the table as a real value. A field that still holds 77 was therefore not
// written, which a start value of 0 could not tell from a stored 0.
constexpr int64_t kKeep = 77;

// The large numbers come in pairs around each limit: 2147483647 fits all three number types, while
// 2147483648 is one too many for int32 and still fits the other two. A value out of range is left
// out, never cut or wrapped.
const NumberCase kNumberCases[] = {
    {"3600", 3600, 3600, 3600, kKeep},
    {"3600.0", 3600, 3600, 3600, kKeep},      // a whole real counts
    {"3600.5", kKeep, kKeep, kKeep, kKeep},   // a fraction does not
    {"\"3600\"", kKeep, kKeep, kKeep, kKeep}, // never from a string
    {"-1", -1, kKeep, -1, kKeep},
    {"2147483647", 2147483647, 2147483647, 2147483647, kKeep},
    {"2147483648", kKeep, 2147483648, 2147483648, kKeep},
    {"-2147483648", -2147483648LL, kKeep, -2147483648LL, kKeep},
    {"-2147483649", kKeep, kKeep, -2147483649LL, kKeep},
    {"4294967295", kKeep, 4294967295LL, 4294967295LL, kKeep},
    {"4294967296", kKeep, kKeep, 4294967296LL, kKeep},
    {"9223372036854775807", kKeep, kKeep, 9223372036854775807LL, kKeep},
    {"18446744073709551615", kKeep, kKeep, kKeep, kKeep},
    {"1e300", kKeep, kKeep, kKeep, kKeep},
    {"true", kKeep, kKeep, kKeep, 1},
    {"false", kKeep, kKeep, kKeep, 0},
    {"1", 1, 1, 1, kKeep}, // a number is not a boolean
    {"null", kKeep, kKeep, kKeep, kKeep},
    {"{}", kKeep, kKeep, kKeep, kKeep},
};

TEST(LoginXml, NumberAndBooleanMembersFollowTypeAndRange)
{
    for (const NumberCase &c : kNumberCases) {
        Json::Value root = Parse(std::string("{\"v\":") + c.member + "}");
        const Json::Value &v = JsonMember(root, "v");
        // Fresh for each case, as a value stored by the case before would otherwise pass for the
        // kept sentinel.
        int32_t i32 = kKeep;
        uint32_t u32 = kKeep;
        int64_t i64 = kKeep;
        uint32_t b = kKeep;
        JsonParseInt(v, &i32);
        JsonParseUInt(v, &u32);
        JsonParseInt64(v, &i64);
        JsonParseBool(v, &b);
        EXPECT_EQ(i32, c.i32) << c.member;
        EXPECT_EQ(u32, c.u32) << c.member;
        EXPECT_EQ(i64, c.i64) << c.member;
        EXPECT_EQ(b, c.boolean) << c.member;
    }
}

TEST(LoginXml, TextFitsWholeOrLeavesFieldEmpty)
{
    // 64 characters and the terminator, so the two texts lie on either side of the limit.
    char field[65];
    const std::string fits(64, 'a');
    const std::string over(65, 'b');

    // Leaves no terminator anywhere in the buffer, so the comparison works only if the reader
    // writes one after the 64 letters.
    std::memset(field, 'x', sizeof(field));
    EXPECT_EQ(JsonParseString(Json::Value(fits), field, sizeof(field)), 0u);
    EXPECT_EQ(std::string(field), fits);

    // The field still holds the 64 letters from the step before. The empty result shows that it is
    // cleared, and the result code reports the failure.
    EXPECT_NE(JsonParseString(Json::Value(over), field, sizeof(field)), 0u);
    EXPECT_STREQ(field, "") << "an over-long text must never be cut";

    std::strcpy(field, "before");
    // A wrong type is treated unlike a text that is too long: the call succeeds and the old
    // content stays.
    EXPECT_EQ(JsonParseString(Json::Value(42), field, sizeof(field)), 0u);
    EXPECT_STREQ(field, "before") << "a number is not a text";
}

TEST(LoginXml, PathsReadOnlyThroughObjects)
{
    Json::Value root =
        Parse(R"({"user":{"userId":"u1","inner":{"x":5}},"s":"user","arr":[{"a":1}],"n":null})");
    // Steps that fail along a path give a null value, so callers can chain names without checking
    // each level first.
    EXPECT_STREQ(JsonGetCString(JsonPath(root, {"user", "userId"})), "u1");
    EXPECT_EQ(JsonPath(root, {"user", "inner", "x"}).asInt(), 5);
    // Through a string, an array, a null and a missing member: all read as
    // missing, none throws.
    EXPECT_TRUE(JsonPath(root, {"s", "userId"}).isNull());
    EXPECT_TRUE(JsonPath(root, {"arr", "a"}).isNull());
    EXPECT_TRUE(JsonPath(root, {"n", "a"}).isNull());
    EXPECT_TRUE(JsonPath(root, {"missing", "a"}).isNull());
    EXPECT_TRUE(JsonMember(Json::Value(3), "x").isNull());
    // A value that is not a text gives an empty string, not a null pointer, so the result can go
    // straight to string functions.
    EXPECT_STREQ(JsonGetCString(Json::Value(3)), "");
}

TEST(LoginXml, BodyMustParseToAnObject)
{
    Json::Value v;
    EXPECT_TRUE(JsonParseBody("{\"a\":1} trailing text", &v)) << "text after the root is ignored";
    EXPECT_TRUE(JsonParseBody("// comment\n{\"a\":1}", &v)) << "comments are allowed";
    // The first four are valid JSON but not objects, the last three do not parse. Callers see no
    // difference between the two.
    for (const char *bad : {"[]", "null", "\"text\"", "12", "{", "", "{\"a\":}"}) {
        EXPECT_FALSE(JsonParseBody(bad, &v)) << bad;
    }
    EXPECT_FALSE(JsonParseBody(nullptr, &v));
    // The depth is the point here: a parser that recursed once per bracket without a limit could
    // run out of stack.
    std::string deep(100000, '[');
    EXPECT_FALSE(JsonParseBody(deep.c_str(), &v)) << "deep nesting is refused, not a crash";
}

// Leading spaces are skipped and reading stops at the first character that is not a digit. Without
// digits the result is 0, so a caller cannot tell "abc" from "0". Numbers too large for the type
// stop at its limit instead of wrapping.
TEST(LoginXml, DecimalTextsTakeLeadingDigits)
{
    EXPECT_EQ(LoginDecimalU32("25"), 25u);
    EXPECT_EQ(LoginDecimalU32("  7abc"), 7u);
    EXPECT_EQ(LoginDecimalU32("abc"), 0u);
    EXPECT_EQ(LoginDecimalU32("99999999999"), UINT32_MAX);
    EXPECT_EQ(LoginDecimalI32("-15"), -15);
    EXPECT_EQ(LoginDecimalI32("99999999999"), INT32_MAX);
    EXPECT_EQ(LoginDecimalI32("-99999999999"), INT32_MIN);
    EXPECT_EQ(LoginDecimalI32(""), 0);
}

// The port is added to each address in the list that has none; one with its own port, such as
// 8080, keeps it. Empty entries vanish, so ";;a.example.net;;" comes back as one address without
// separators.
TEST(LoginXml, DefaultPortRule)
{
    EXPECT_EQ(LoginAddDefaultPorts("a.example.net;b.example.net", 443),
              "a.example.net:443;b.example.net:443");
    EXPECT_EQ(LoginAddDefaultPorts("a.example.net:8080;", 443), "a.example.net:8080");
    EXPECT_EQ(LoginAddDefaultPorts(";;a.example.net;;", 8443), "a.example.net:8443");
    EXPECT_EQ(LoginAddDefaultPorts("", 443), "");
}

// The base is added to a number below it and left off otherwise: 10401 with the base 200000000
// gives 200010401, while 200000001 stays as it is.
struct CodeCase {
    const char *text;
    uint32_t base;
    uint32_t expected;
};

// No digits and a plain 0 are both reported as a parse failure, so an error text never turns into
// 0, which the readers return for success.
TEST(LoginXml, ErrorCodeTextBecomesResultNumber)
{
    const CodeCase cases[] = {
        {"USG.10401", USG_ERRCODE_BASE, 200010401u},
        {"MMC.123", MMC_ERRCODE_BASE, 100000123u},
        {"xx-USG.55", USG_ERRCODE_BASE, 200000055u}, // cut after a USG. anywhere
        {"10401", USG_ERRCODE_BASE, 200010401u},
        {"USG.200000001", USG_ERRCODE_BASE, 200000001u}, // already based: unchanged
        {"USG.abc", USG_ERRCODE_BASE, LOGIN_E_ERR_JSON_PARSE_FAILED},
        {"USG.0", USG_ERRCODE_BASE, LOGIN_E_ERR_JSON_PARSE_FAILED},
        {"", USG_ERRCODE_BASE, LOGIN_E_ERR_JSON_PARSE_FAILED},
        {"USG.99999999999999", USG_ERRCODE_BASE, UINT32_MAX}, // clamped, never wraps
    };
    for (const CodeCase &c : cases) {
        EXPECT_EQ(ParseQuorvelErrorCodeBase(c.text, c.base), c.expected) << c.text;
    }
}

// Both functions take the same text but differ for small codes: "MMC.7" gives 100000007 in one and
// the bare 7 in the other. Zero is a valid result here, unlike for "USG.0" above, and the prefix
// must stand at the very start, so "x MMC.7" is refused although "xx-USG.55" is accepted there.
TEST(LoginXml, MmcCodesOfTheAnonymousAnswers)
{
    struct {
        const char *text;
        uint32_t mmc;
        uint32_t anonymous;
    } cases[] = {
        {"MMC.0", 0, 0},
        {"MMC.7", 100000007u, 7},
        {"MMC.100000009", 100000009u, 100000009u},
        {"MMC.x", LOGIN_E_ERR_SECURE_FUNC_FAILED, LOGIN_E_ERR_SECURE_FUNC_FAILED},
        {"MMC.", LOGIN_E_ERR_SECURE_FUNC_FAILED, LOGIN_E_ERR_SECURE_FUNC_FAILED},
        {"USG.7", LOGIN_E_ERR_PARAM_INVALID, LOGIN_E_ERR_SECURE_FUNC_FAILED},
        {"x MMC.7", LOGIN_E_ERR_SECURE_FUNC_FAILED, LOGIN_E_ERR_SECURE_FUNC_FAILED},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(ParseMmcErrorCode(c.text), c.mmc) << c.text;
        EXPECT_EQ(LoginParseAnonymousErrorCode(c.text), c.anonymous) << c.text;
    }
    EXPECT_EQ(ParseMmcErrorCode(nullptr), LOGIN_E_ERR_PARAM_INVALID);
    EXPECT_EQ(LoginParseAnonymousErrorCode(nullptr), LOGIN_E_ERR_PARAM_INVALID);
}

TEST(LoginXml, GatewayErrorBody)
{
    EXPECT_EQ(JsonParseUSGErrorCode(R"({"error_code":"USG.10401","error_msg":"bad","request_id":"r1"})"),
              200010401u);
    // All three members must be texts for the body to count as an error.
    EXPECT_EQ(JsonParseUSGErrorCode(R"({"error_code":"USG.10401","error_msg":"bad"})"),
              LOGIN_E_ERR_JSON_PARSE_FAILED);
    // A code sent as a number is refused too, even though its digits would be usable.
    EXPECT_EQ(JsonParseUSGErrorCode(R"({"error_code":10401,"error_msg":"bad","request_id":"r1"})"),
              LOGIN_E_ERR_JSON_PARSE_FAILED);
    EXPECT_EQ(JsonParseUSGErrorCode("[]"), LOGIN_E_ERR_JSON_PARSE_FAILED);
    EXPECT_EQ(JsonParseUSGErrorCode(nullptr), LOGIN_E_ERR_PARAM_INVALID);
}

TEST(LoginXml, WipedStringLeavesNoText)
{
    Json::Value root = Parse(R"({"token":"secret-token-text"})");
    const Json::Value &token = JsonMember(root, "token");
    JsonWipeString(token);
    const char *begin = nullptr;
    const char *end = nullptr;
    // Asks for both ends of the text because the wiped content is all zero bytes; reading it as a
    // C string would stop at the first one and could not show the rest.
    ASSERT_TRUE(token.getString(&begin, &end));
    // "secret-token-text" has 17 characters. The length stays the same after wiping, and each
    // character is zero.
    EXPECT_EQ(std::string(begin, end), std::string(17, '\0'));
}

} // namespace
