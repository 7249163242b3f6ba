// Service sites, access nodes, the detection-URI group and the
// detection-token refresh answer.
#include <gtest/gtest.h>

#include "auth_record.h"

#include <memory>
#include <string>

#include "readers/login_xml.h"
#include "test_env.h"
#include "zel_cfg.h"
#include "zel_login/codes.h"

namespace
{

using Record = zeltest::AuthRecord;
using zeltest::ReadServiceData;

// Checks how the service sites of an answer are read: the table limits, the numbered fallback
// members, the IPv6 addresses that depend on CFG_IPV6_ENABLE, and the separate answer that
// refreshes detection tokens. Some tests go through ReadServiceData with a whole body, others call
// one reader directly on a fragment. For the fragments ParseValue wraps the text as the member "v"
// of an object, because JsonParseBody refuses a root that is an array, and returns a copy that
// outlives the local document.
Json::Value ParseValue(const std::string &text)
{
    Json::Value v;
    EXPECT_TRUE(JsonParseBody(("{\"v\":" + text + "}").c_str(), &v)) << text;
    return v["v"];
}

// The readers consult CFG_IPV6_ENABLE, so a value left by one test would change which addresses
// the next one finds. Hence the clearing on both sides.
class LoginXmlSite : public ::testing::Test
{
  protected:
    void SetUp() override { ZelClearGlobalCfg(); }
    void TearDown() override { ZelClearGlobalCfg(); }
};

TEST_F(LoginXmlSite, SiteAndMediaTablesStopAtTheirCapacity)
{
    Record r = ReadServiceData(zeltest::ReadFixture("models/eleven_sites.json"));
    // The body holds eleven sites. The extra one is dropped without failing the read, and entry 9
    // still holds the tenth site.
    EXPECT_EQ(r->num_of_site, 10u);
    EXPECT_STREQ(r->siteInfo[9].siteId, "s9");
    EXPECT_EQ(r->siteInfo[0].num_of_media_node, 10u) << "twelve media nodes, ten read";
    EXPECT_STREQ(r->siteInfo[0].mediaAccessNode[9].sbcName, "sbc0-9");
    // The count is kept per site: the full table of site 0 does not carry over to site 1.
    EXPECT_EQ(r->siteInfo[1].num_of_media_node, 1u);
}

TEST_F(LoginXmlSite, NumberedSitesFillFromTheFirstEntry)
{
    // siteInfo1 is a text and is skipped without leaving a gap, so "two" lands in entry 0 and the
    // count is 2, not 3.
    Record r = ReadServiceData(
        R"({"serviceTp":{"siteInfo1":"text","siteInfo2":{"siteId":"two"},"siteInfo3":{"siteId":"three"}}})");
    EXPECT_EQ(r->num_of_site, 2u);
    EXPECT_STREQ(r->siteInfo[0].siteId, "two");
    EXPECT_STREQ(r->siteInfo[1].siteId, "three");

    Record list = ReadServiceData(R"({"serviceTp":{"siteInfoList":[],"siteInfo1":{"siteId":"one"}}})");
    EXPECT_EQ(list->num_of_site, 0u) << "a list, even empty, wins over the numbered sites";
}

TEST_F(LoginXmlSite, Ipv6MembersOnlyWithIpv6On)
{
    const std::string body = zeltest::ReadFixture("models/site_node_ipv6.json");
    for (int32_t ipv6 : {0, 1}) {
        // Sets the item directly and reads the same body both times, so the configuration is the
        // only difference between the two rounds.
        ZelSetGlobalInt32Cfg(CFG_IPV6_ENABLE, ipv6);
        Record r = ReadServiceData(body);
        ASSERT_EQ(r->num_of_site, 1u);
        const LOGIN_S_SERVICE_ACCESS_NODE &node = r->siteInfo[0].serviceAccessNode;
        // The plain addresses are checked outside the branch because they must not depend on the
        // IPv6 item.
        EXPECT_STREQ(node.httpProxyUri, "proxy.example.net:443");
        EXPECT_STREQ(node.websocketProxyAddrs, "wsp.example.net:443");
        EXPECT_STREQ(node.regionProxyAddrs, "r1.example.net:8443;r2.example.net:9443");
        if (ipv6 == 0) {
            EXPECT_STREQ(node.httpProxyUriIpv6, "");
            EXPECT_STREQ(node.backHttpProxyUriIpv6, "");
            EXPECT_STREQ(node.guaranteeHttpProxyIpv6, "");
            EXPECT_STREQ(node.websocketUri, "");
        } else {
            EXPECT_STREQ(node.httpProxyUriIpv6, "[2001:db8::10]");
            EXPECT_STREQ(node.backHttpProxyUriIpv6, "[2001:db8::11]") << "brackets are not doubled";
            EXPECT_STREQ(node.guaranteeHttpProxyIpv6, "[2001:db8::12]");
            EXPECT_STREQ(node.websocketUri, "[2001:db8::13]") << "no leading ';' on an empty address";
        }
    }
}

TEST_F(LoginXmlSite, WebsocketAppendThatDoesNotFitKeepsTheFirstAddress)
{
    ZelSetGlobalInt32Cfg(CFG_IPV6_ENABLE, 1);
    // Joined, the text would have 245 + 1 + 13 = 259 characters. The append is dropped as a whole,
    // so no half address is left at the end.
    const std::string v4(245, 'w'); // 245 + ";" + 13 bracketed > 255
    LOGIN_S_SERVICE_ACCESS_NODE node{};
    Json::Value value = ParseValue(R"({"websocketUri":")" + v4 + R"(","websocketUriIpv6":"2001:db8::1"})");
    // Still a success: an append that does not fit is not an error of the node.
    EXPECT_EQ(JsonParseUSGServiceAccessNode(value, &node), 0u);
    EXPECT_EQ(std::string(node.websocketUri), v4);
    EXPECT_EQ(JsonParseUSGServiceAccessNode(value, nullptr), LOGIN_E_ERR_PARAM_INVALID);
}

TEST_F(LoginXmlSite, DetectionUriGroup)
{
    std::string group = "[";
    for (int i = 0; i < 70; ++i) {
        group += std::string(i ? "," : "") + R"({"name":"n)" + std::to_string(i) +
                 R"(","uri":"u","latency":)" + std::to_string(i == 1 ? 70000 : i) + "}";
    }
    group += "]";
    // One entry more than the reader is told about. Entry 64 acts as a guard that would show a
    // write past the limit.
    LOGIN_S_DETECT_URI table[LOGIN_MAX_DETECT_URI_NUM + 1] = {};
    JsonParseOptDetectUri(ParseValue(group), table, LOGIN_MAX_DETECT_URI_NUM);
    EXPECT_STREQ(table[63].name, "n63");
    EXPECT_STREQ(table[64].name, "") << "70 entries: 64 read";
    // The field has 16 bits: 70000 - 65536 = 4464.
    EXPECT_EQ(table[1].latency, 70000 & 0xFFFF);

    LOGIN_S_DETECT_URI one[1] = {};
    // 31 characters and the terminator fill char[32]. The latency is a text here, so it is not
    // taken and the field stays 0.
    JsonParseOptDetectUri(ParseValue(R"([{"uri":")" + std::string(31, 'a') + R"(","latency":"5"}])"), one, 1);
    EXPECT_EQ(std::string(one[0].uri), std::string(31, 'a'));
    EXPECT_EQ(one[0].latency, 0u);
    // Uses the same entry again on purpose: it still holds the 31 letters from before, so an empty
    // result proves that a text that is too long clears the field.
    JsonParseOptDetectUri(ParseValue(R"([{"uri":")" + std::string(32, 'a') + R"("}])"), one, 1);
    EXPECT_STREQ(one[0].uri, "") << "32 characters do not fit char[32]";
}

TEST_F(LoginXmlSite, RelationNamesKeepTheirIndex)
{
    LOGIN_S_SITE_INFO site{};
    Json::Value value = ParseValue(R"({"accessStrategy":{"relationAccessStrategyNameList":["a",5,"c"]}})");
    ASSERT_EQ(JsonParseUSGSiteInfo(value, &site), 0u);
    // The 5 is not a text but still takes its place, so "c" stays at index 2 and entry 1 is empty.
    // The count covers such empty entries too.
    EXPECT_EQ(site.relationStrategyNum, 3u);
    EXPECT_STREQ(site.relationAccessStrategyNameList[0], "a");
    EXPECT_STREQ(site.relationAccessStrategyNameList[1], "");
    EXPECT_STREQ(site.relationAccessStrategyNameList[2], "c");
    EXPECT_EQ(JsonParseUSGSiteInfo(value, nullptr), LOGIN_E_ERR_PARAM_INVALID);
    EXPECT_EQ(JsonParseUSGMediaAccessNode(value, nullptr), LOGIN_E_ERR_PARAM_INVALID);
}

TEST_F(LoginXmlSite, DetectionTokenAnswer)
{
    LOGIN_S_DETECT_TOKEN_LIST list{};
    const std::string twelve = zeltest::ReadFixture("models/detect_tokens_12.json");
    // The fixture has twelve tokens. Reading stops at ten and still counts as a success.
    ASSERT_EQ(JsonParseUSGRefreshDetectTokenInfo(twelve.c_str(), &list), 0u);
    EXPECT_EQ(list.tokenNum, 10u);
    EXPECT_STREQ(list.tokenInfo[9].siteId, "site-9");
    EXPECT_STREQ(list.tokenInfo[9].authToken, "tok-9");
    EXPECT_STREQ(list.tokenInfo[9].authPara, "p9");
    EXPECT_EQ(list.tokenInfo[9].validPeriod, 109);

    LOGIN_S_DETECT_TOKEN_LIST kept{};
    // A value that none of the refused answers could produce, so an unchanged 3 shows that the
    // count was not touched.
    kept.tokenNum = 3;
    // A missing list is a refusal, never success: the service's code, or
    // "parse failed" without one; the count is left.
    EXPECT_EQ(JsonParseUSGRefreshDetectTokenInfo(R"({"detectionTokenList":null})", &kept),
              LOGIN_E_ERR_JSON_PARSE_FAILED);
    // 10404 plus the base 200000000 gives the expected number. This body has no request_id, which
    // JsonParseUSGErrorCode would refuse, so the two readers differ in what they ask of an error
    // body.
    EXPECT_EQ(JsonParseUSGRefreshDetectTokenInfo(R"({"error_code":"USG.10404","error_msg":"x"})", &kept),
              200010404u);
    EXPECT_EQ(kept.tokenNum, 3u) << "a missing list leaves the count";
    // The number 1 is no token but keeps its place: the count becomes 2 and "b" is found at index
    // 1. Only a list that is present replaces the old count.
    EXPECT_EQ(JsonParseUSGRefreshDetectTokenInfo(R"({"detectionTokenList":[1,{"siteId":"b"}]})", &kept), 0u);
    EXPECT_EQ(kept.tokenNum, 2u);
    EXPECT_STREQ(kept.tokenInfo[1].siteId, "b");
    EXPECT_EQ(JsonParseUSGRefreshDetectTokenInfo("not json", &kept), LOGIN_E_ERR_JSON_PARSE_FAILED);
    EXPECT_EQ(JsonParseUSGRefreshDetectTokenInfo(nullptr, &kept), LOGIN_E_ERR_PARAM_INVALID);
}

} // namespace
