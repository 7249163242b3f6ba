// Masking: registered sensitive words in log files, and FilterWord per
// regulation.
#include "commlib.h"
#include "test_env.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

namespace
{

class CommlibSensitiveWords : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        a_ = dir_.file("a.txt");
        b_ = dir_.file("b.txt");
        ASSERT_EQ(UpdateLogConfig("mask_a", a_.c_str(), 4096, LOG_LEVEL_DEBUG), 0u);
        ASSERT_EQ(UpdateLogConfig("mask_b", b_.c_str(), 4096, LOG_LEVEL_DEBUG), 0u);
    }
    void TearDown() override
    {
        zel_commlib_log_stop();
        LogStream::ClearSensitiveWords();
    }
    zeltest::TempDir dir_;
    std::string a_, b_;
};

TEST_F(CommlibSensitiveWords, RegisteredWordNeverReachesAnyFile)
{
    DoLog("mask_a", LOG_LEVEL_INFO, 0, "f", "f.cpp", 1, "before: 00-11-22-33-44-55");
    LogStream::AddSensitiveWord("00-11-22-33-44-55", LOG_REG_DEVICE);
    LogStream::AddSensitiveWord("sip:+8613800001111@corp.example", LOG_REG_IDENTITY);
    DoLog("mask_a", LOG_LEVEL_INFO, 0, "f", "f.cpp", 1, "mac=00-11-22-33-44-55;next");
    DoLog("mask_b", LOG_LEVEL_ERROR, 0, "f", "f.cpp", 1,
          "impu:sip:+8613800001111@corp.example, twice "
          "sip:+8613800001111@corp.example");
    DoLog("mask_b", LOG_LEVEL_INFO, 0, "f", "f.cpp", 1, "%s", "glued00-11-22-33-44-55glued");
    LogStream::AddSensitiveWord("http://u:pw@proxy.corp.example:3128", LOG_REG_PROXY);
    DoLog("mask_b", LOG_LEVEL_INFO, 0, "f", "f.cpp", 1,
          "via http://u:pw@proxy.corp.example:3128 and proxy.corp.example:80");

    std::string ta = zeltest::ReadFile(a_), tb = zeltest::ReadFile(b_);
    // Earlier lines stay as written; every later line of every module is
    // masked, also inside longer text.
    EXPECT_NE(ta.find("before: 00-11-22-33-44-55"), std::string::npos);
    EXPECT_NE(ta.find("mac=******;next"), std::string::npos);
    EXPECT_EQ(tb.find("00-11-22-33-44-55"), std::string::npos);
    EXPECT_EQ(tb.find("8613800001111"), std::string::npos);
    EXPECT_NE(tb.find("impu:******, twice ******"), std::string::npos);
    EXPECT_NE(tb.find("glued******glued"), std::string::npos);
    EXPECT_EQ(tb.find("proxy.corp.example"), std::string::npos);
    EXPECT_NE(tb.find("via ****** and ******:80"), std::string::npos);
}

TEST_F(CommlibSensitiveWords, NestedAndOverlappingWordsAreCoveredWhole)
{
    LogStream::AddSensitiveWord("corp", LOG_REG_IDENTITY); // inside the next one
    LogStream::AddSensitiveWord("bigcorp-name", LOG_REG_IDENTITY);
    LogStream::AddSensitiveWord("abcdef", LOG_REG_IDENTITY); // overlaps the next one
    LogStream::AddSensitiveWord("defghi", LOG_REG_IDENTITY);
    DoLog("mask_a", LOG_LEVEL_INFO, 0, "f", "f.cpp", 1, "[bigcorp-name] [abcdefghi] [corp]");
    std::string text = zeltest::ReadFile(a_);
    EXPECT_NE(text.find("[******] [******] [******]"), std::string::npos) << text;
    for (const char *piece : {"corp", "big", "-name", "abc", "ghi", "def"}) {
        EXPECT_EQ(text.find(std::string("] ") + piece), std::string::npos) << piece;
    }
}

TEST_F(CommlibSensitiveWords, ShortDuplicateAndOverflowingWords)
{
    ASSERT_EQ(zel_commlib_log_start(LOG_LEVEL_INFO, 2048, 4, dir_.path().c_str()), 0u);
    LogStream::AddSensitiveWord("", LOG_REG_IDENTITY);
    LogStream::AddSensitiveWord("ab", LOG_REG_IDENTITY); // too short to mask safely
    LogStream::AddSensitiveWord("keepme-oldest", LOG_REG_IDENTITY);
    LogStream::AddSensitiveWord("keepme-oldest", LOG_REG_IDENTITY); // no second entry
    for (int i = 0; i < 4096; ++i) {
        LogStream::AddSensitiveWord("filler-word-" + std::to_string(i), LOG_REG_IDENTITY);
    }
    // 4097 distinct words went in: the oldest one was dropped.
    DoLog("mask_a", LOG_LEVEL_INFO, 0, "f", "f.cpp", 1, "ab keepme-oldest filler-word-4095 filler-word-1");
    std::string text = zeltest::ReadFile(a_);
    EXPECT_NE(text.find("ab keepme-oldest ****** ******"), std::string::npos) << text;
    EXPECT_NE(zeltest::ReadFile(dir_.file("commlib.txt")).find("oldest word dropped"), std::string::npos);
}

struct FilterCase {
    const char *name;
    uint32_t regulation;
    std::string input;
    std::string expected;
};

void PrintTo(const FilterCase &c, std::ostream *os)
{
    *os << c.name;
}

class CommlibFilterWord : public ::testing::TestWithParam<FilterCase>
{
};

TEST_P(CommlibFilterWord, MasksByRegulation)
{
    const FilterCase &c = GetParam();
    EXPECT_EQ(LogStream::FilterWord(c.input, c.regulation), c.expected);
}

const FilterCase kFilterCases[] = {
    {"IdentityKeepsEnds", LOG_REG_IDENTITY, "sip:12345@host", "si**********st"},
    {"IdentityShortIsAllMasked", LOG_REG_IDENTITY, "abcdef", "******"},
    {"IdentityUtf8", LOG_REG_IDENTITY,
     "\xe5\xbc\xa0\xe4\xb8\x89\xe6\x9d\x8e\xe5\x9b\x9b\xe7\x8e\x8b\xe4\xba\x94\xe8\xb5\xb5",
     "\xe5\xbc\xa0\xe4\xb8\x89***\xe4\xba\x94\xe8\xb5\xb5"},
    {"DeviceAddress", LOG_REG_DEVICE, "00-11-22-33-44-55", "00*************55"},
    {"UnknownRegulationHides", 99, "secret-value", "se********ue"},
    {"ProxyWithSchemeUserAndPort", LOG_REG_PROXY, "http://user:pa55@proxy.corp.example:3128/path",
     "http://******@******:3128/path"},
    {"ProxyHostOnly", LOG_REG_PROXY, "10.1.2.3", "******"},
    {"ProxyIpv6List", LOG_REG_PROXY, "[fe80::1]:443;proxy.example:8443;fe80::2",
     "******:443;******:8443;******"},
    {"ProxyEmpty", LOG_REG_PROXY, "", ""},
    {"BareToken", LOG_REG_TOKEN, "eyJhbGciOiJIUzI1NiJ9.eyJzdWIiOiIxIn0.c2lnbmF0dXJl", "eyJh******(len=49)"},
    {"BareBase64TokenWithPadding", LOG_REG_TOKEN, "dG9rZW4tdmFsdWU=", "dG9r******(len=16)"},
    {"BearerToken", LOG_REG_TOKEN, "Bearer abcdefghijklmnop", "Bear******(len=23)"},
    {"ShortBareToken", LOG_REG_TOKEN, "abc", "******(len=3)"},
    {"JsonBody", LOG_REG_TOKEN,
     R"({"accessToken":"AT-123456","expire":3600,"refreshToken" : "RT-9", "user":{"Password":"p@ss","name":"bob"},"code":482913,"tokenType":"Bearer","jwt":null})",
     R"({"accessToken":"******","expire":3600,"refreshToken" : "******", "user":{"Password":"******","name":"bob"},"code":******,"tokenType":"Bearer","jwt":null})"},
    {"JsonEscapedQuoteInsideToken", LOG_REG_TOKEN, R"({"token":"ab\"cd","x":1})",
     R"({"token":"******","x":1})"},
    {"JsonInsideJsonString", LOG_REG_TOKEN, R"({"para":"{\"jwtToken\":\"J-777\",\"n\":2}"})",
     R"({"para":"{\"jwtToken\":\"******\",\"n\":2}"})"},
    {"FormBody", LOG_REG_TOKEN, "grant_type=password&userName=bob&password=p%40ss&verifyCode=1234",
     "grant_type=password&userName=bob&password=******&verifyCode=******"},
    {"HeaderLines", LOG_REG_TOKEN,
     "Host: h\r\nX-Auth-Token: abc def\r\nAuthorization: Basic dXNlcjpwdw==\r\n",
     "Host: h\r\nX-Auth-Token: ******\r\nAuthorization: ******\r\n"},
    {"SecretMemberWithNestedValue", LOG_REG_TOKEN,
     R"({"credential":{"value":"C-1","list":["}",{"a":1}]},"next":2})", R"({"credential":******,"next":2})"},
    {"TruncatedJson", LOG_REG_TOKEN, R"({"accessToken":"AT-12)", R"({"accessToken":"******)"},
    {"NoSecretsUnchanged", LOG_REG_TOKEN, R"({"error_code":"USG.1","error_msg":"bad request"})",
     R"({"error_code":"USG.1","error_msg":"bad request"})"},
    {"UrlQueryValues", LOG_REG_URL, "https://cfg.example:8443/v1/yrn?token=abc&corp=77&flag#frag",
     "https://cfg.example:8443/v1/yrn?token=******&corp=******&******#******"},
    {"UrlUserInfo", LOG_REG_URL, "ftp://u:p@files.example/a", "ftp://******@files.example/a"},
    {"UrlInsideText", LOG_REG_URL,
     "got https://h/p?a=1 and https://g/q?b=2&c=", "got https://h/p?a=****** and https://g/q?b=******&c="},
    {"UrlWithoutQuery", LOG_REG_URL, "https://h.example/path", "https://h.example/path"},
};

INSTANTIATE_TEST_SUITE_P(Table, CommlibFilterWord, ::testing::ValuesIn(kFilterCases),
                         [](const ::testing::TestParamInfo<FilterCase> &info) { return info.param.name; });

} // namespace
