// The answer texts on which simdjson and jsoncpp's reader differ, each read
// into a record on the fast path and on the reference path alone: both give
// the record and result jsoncpp's reader gives.
#include <gtest/gtest.h>

#include "auth_record.h"

#include <cstdint>
#include <cstring>
#include <string>

#include "readers/login_json_view.h"
#include "readers/login_xml.h"
#include "zel_cfg.h"
#include "zel_login/codes.h"

namespace
{

using zeltest::AuthRecord;
using zeltest::NewAuthRecord;

constexpr int32_t kKept = -7; // a field the text must leave alone

// {"a":[[...]], "accessToken":"deep"} with `depth` levels in all.
std::string Nested(int depth)
{
    return "{\"a\":" + std::string(depth - 1, '[') + std::string(depth - 1, ']') +
           ",\"accessToken\":\"deep\"}";
}

struct DiffCase {
    const char *what;
    std::string text;
    uint32_t result;
    const char *accessToken; // expected field text
    int32_t validPeriod;
    int64_t refreshValidPeriod;
    int32_t status; // "user"."status"
};

const uint32_t kFailed = LOGIN_E_ERR_JSON_PARSE_FAILED;

const DiffCase kDiffCases[] = {
    {"comments", "{/* c */\"accessToken\":\"t1\", // line\n\"validPeriod\":5}", 0, "t1", 5, kKept, kKept},
    {"text after the root", R"({"accessToken":"t1"} and more)", 0, "t1", kKept, kKept, kKept},
    {"repeated member", R"({"accessToken":"first","validPeriod":1,"accessToken":"last","validPeriod":2})", 0,
     "last", 2, kKept, kKept},
    {"repeated parent", R"({"user":{"status":1},"user":{"status":2}})", 0, "", kKept, kKept, 2},
    {"parent repeated as a number", R"({"user":{"status":1},"user":5})", 0, "", kKept, kKept, kKept},
    {"2^63", R"({"refreshValidPeriod":9223372036854775808})", 0, "", kKept, kKept, kKept},
    {"2^64", R"({"refreshValidPeriod":18446744073709551616})", 0, "", kKept, kKept, kKept},
    {"-2^63", R"({"refreshValidPeriod":-9223372036854775808})", 0, "", kKept, INT64_MIN, kKept},
    // A real that rounds to -2^63 is whole and in range for jsoncpp.
    {"-2^63-1", R"({"refreshValidPeriod":-9223372036854775809})", 0, "", kKept, INT64_MIN, kKept},
    {"1e400", R"({"validPeriod":1e400})", kFailed, "", kKept, kKept, kKept},
    {"whole real, and 2^31", R"({"validPeriod":3.0,"user":{"status":2147483648}})", 0, "", 3, kKept, kKept},
    {"leading zero", R"({"validPeriod":012})", 0, "", 12, kKept, kKept},
    {"invalid UTF-8", "{\"accessToken\":\"\xff\xfe\"}", 0, "\xff\xfe", kKept, kKept, kKept},
    {"raw control byte", "{\"accessToken\":\"a\x01z\"}", 0, "a\x01z", kKept, kKept, kKept},
    {"NUL escape", R"({"accessToken":"ab\u0000cd"})", 0, "", kKept, kKept, kKept},
    {"lone low surrogate", R"({"accessToken":"\udc00"})", 0, "\xed\xb0\x80", kKept, kKept, kKept},
    {"deeper than the fast parser takes", Nested(300), 0, "deep", kKept, kKept, kKept},
    {"nesting at the limit", Nested(1000), 0, "deep", kKept, kKept, kKept},
    {"nesting past the limit", Nested(1001), kFailed, "", kKept, kKept, kKept},
    {"byte-order mark", "\xEF\xBB\xBF{\"accessToken\":\"bom\"}", 0, "bom", kKept, kKept, kKept},
    {"empty body", "", kFailed, "", kKept, kKept, kKept},
    {"root not an object", R"(["accessToken"])", kFailed, "", kKept, kKept, kKept},
};

struct Reading {
    uint32_t result;
    AuthRecord record;
    std::string storedToken;
};

Reading ReadToken(const std::string &text, bool referenceOnly)
{
    ZelClearGlobalCfg();
    Reading r{0, NewAuthRecord(), {}};
    r.record->validPeriod = kKept;
    r.record->refreshValidPeriod = kKept;
    r.record->status = kKept;
    if (referenceOnly) {
        JsonReferenceScope reference;
        r.result = JsonParseUSGAuthResult(text.c_str(), r.record.get());
    } else {
        r.result = JsonParseUSGAuthResult(text.c_str(), r.record.get());
    }
    char stored[1024] = {0};
    ZelGetGlobalCfg(CFG_ACCESS_TOKEN, stored, sizeof(stored));
    r.storedToken = stored;
    return r;
}

TEST(LoginJsonView, TextsTheParsersDisagreeOnReadAsTheReferenceReadsThem)
{
    for (const DiffCase &c : kDiffCases) {
        SCOPED_TRACE(c.what);
        const Reading fast = ReadToken(c.text, false);
        const Reading reference = ReadToken(c.text, true);
        EXPECT_EQ(fast.result, c.result);
        EXPECT_EQ(reference.result, c.result);
        EXPECT_EQ(std::memcmp(fast.record.get(), reference.record.get(), sizeof(LOGIN_S_AUTH_RESULT)), 0);
        EXPECT_EQ(fast.storedToken, reference.storedToken);
        EXPECT_STREQ(fast.record->accessToken, c.accessToken);
        EXPECT_EQ(fast.record->validPeriod, c.validPeriod);
        EXPECT_EQ(fast.record->refreshValidPeriod, c.refreshValidPeriod);
        EXPECT_EQ(fast.record->status, c.status);
    }
    ZelClearGlobalCfg();
}

// An object's members as the reference tree holds them: by name, one per
// name with its last value.
TEST(LoginJsonView, ObjectMembersComeInTheReferenceOrder)
{
    const std::string text = R"({"b":1,"a":2,"b":3,"ab":4})";
    JsonDocument fast;
    ASSERT_TRUE(fast.Parse(text));
    Json::Value tree;
    ASSERT_TRUE(JsonReferenceParse(text, &tree));
    for (JsonView object : {fast.Root(), JsonView(tree)}) {
        const auto members = object.Members();
        ASSERT_EQ(members.size(), 3u);
        EXPECT_EQ(object.size(), 3u);
        EXPECT_EQ(members[0].first, "a");
        EXPECT_EQ(members[1].first, "ab");
        EXPECT_EQ(members[2].first, "b");
        EXPECT_EQ(members[2].second.asInt(), 3);
        EXPECT_EQ(object.member("b").asInt(), 3);
    }
}

// A document opened while another is open on the thread gets a parser of
// its own: the first one's values stay valid.
TEST(LoginJsonView, NestedDocumentsKeepEachOthersValues)
{
    JsonDocument outer;
    ASSERT_TRUE(outer.Parse(R"({"inner":"{\"k\":\"inside\"}","v":"outside"})"));
    {
        JsonDocument inner;
        ASSERT_TRUE(inner.Parse(outer.Root().member("inner").asCString()));
        EXPECT_STREQ(inner.Root().member("k").asCString(), "inside");
    }
    JsonDocument next; // takes the parser the inner one gave back
    ASSERT_TRUE(next.Parse(R"({"k":"again"})"));
    EXPECT_STREQ(outer.Root().member("v").asCString(), "outside");
    EXPECT_STREQ(next.Root().member("k").asCString(), "again");
}

} // namespace
