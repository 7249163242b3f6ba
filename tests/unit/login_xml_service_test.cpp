// The user-service-data answer: the large realistic answer field by field,
// the service template, the SIP account and the terminal configuration.
#include <gtest/gtest.h>

#include "auth_record.h"

#include <cstring>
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

// Reads whole JSON answers through ReadServiceData and checks the record that comes back, from a
// large realistic body down to an empty object and bodies that are refused. Part of the outcome
// depends on global configuration items as well as on the JSON: a test sets CFG_LOCAL_IPV6_SUPPORT
// before the read, and the read may itself write CFG_IPV6_ENABLE. The fixture therefore clears the
// global configuration before and after each test, so that no test sees a value left by another.
class LoginXmlService : public ::testing::Test
{
  protected:
    void SetUp() override { ZelClearGlobalCfg(); }
    void TearDown() override { ZelClearGlobalCfg(); }
};

TEST_F(LoginXmlService, ReadsTheLargeAnswer)
{
    // Has to come before the read: with local support at 0 the same terminal configuration would
    // leave IPv6 off, and the IPv6 addresses expected further down would be missing.
    ZelSetGlobalInt32Cfg(CFG_LOCAL_IPV6_SUPPORT, 1);
    Record r = ReadServiceData(zeltest::ReadFile(ZEL_SIM_DATA_DIR "/service_data_large.json"));

    // Terminal configuration: compact copy, IPv6 switched on.
    ASSERT_NE(r->appCfg, nullptr);
    // An exact text comparison, so the member order, the absence of spaces and the closing newline
    // are all part of what is expected. The null check above must stop the test first, because
    // std::string cannot be built from a null pointer.
    EXPECT_EQ(std::string(r->appCfg),
              R"({"configuration":{"media":{"codecs":["H264","H265"],"maxFps":30},)"
              R"("switchConfig":{"enableBeauty":0,"ipv6Enable":1}},"version":"2.7.1"})"
              "\n");
    // The default of -1 tells "never written" apart from a written 0.
    EXPECT_EQ(ZelGetGlobalInt32CfgWithDefVal(CFG_IPV6_ENABLE, -1), 1);

    // Service template and SIP account.
    EXPECT_STREQ(r->srvDomainNameStrategy, "dns-first");
    EXPECT_EQ(r->switchRegionMode, 2);
    EXPECT_STREQ(r->impu, "sip:+861000001@example.net");
    EXPECT_STREQ(r->impi, "+861000001@example.net") << "sipInfo wins over userInfo";
    EXPECT_EQ(r->pwdType, 1u);
    EXPECT_STREQ(r->pwd, "sip-secret-0001");
    EXPECT_STREQ(r->domain, "example.net");
    EXPECT_EQ(r->funcType, 3);
    EXPECT_STREQ(r->funcTypeTerminalScene, "room");
    EXPECT_EQ(r->detectionSwitch, 1u);
    EXPECT_EQ(r->networkDelay, 300u);
    EXPECT_EQ(r->networkJitter, 50u);
    EXPECT_EQ(r->networkPacketLossRatio, 5u);
    EXPECT_EQ(r->mmrProbeLinkage, 1u);
    EXPECT_STREQ(r->corpCfg.rtcAppId, "rtc-app-0001");
    EXPECT_STREQ(r->opsUri, "https://ops.example.net");

    // Sites: all ten, each with ten media nodes and 64 probe targets.
    ASSERT_EQ(r->num_of_site, 10u);
    // The loop variable is a single digit, which is why "site-0" plus the number gives the
    // two-digit ids site-00 to site-09.
    for (uint32_t s = 0; s < 10; ++s) {
        const LOGIN_S_SITE_INFO &site = r->siteInfo[s];
        const std::string n = std::to_string(s);
        EXPECT_EQ(std::string(site.siteId), "site-0" + n);
        EXPECT_EQ(site.priority, s);
        EXPECT_EQ(site.num_of_media_node, 10u);
        EXPECT_EQ(site.relationStrategyNum, 3u);
        EXPECT_EQ(std::string(site.relationAccessStrategyNameList[2]), "rel-" + n + "-2");
        EXPECT_EQ(std::string(site.mediaAccessNode[9].sbcName), "sbc-" + n + "-9");
        // Nodes 9 and 8 carry different values, so a reader that gave one flag to the whole table
        // would fail on one of the two lines.
        EXPECT_EQ(site.mediaAccessNode[9].siptlsIsActive, 0u);
        EXPECT_EQ(site.mediaAccessNode[8].siptlsIsActive, 1u);
        const LOGIN_S_SERVICE_ACCESS_NODE &node = site.serviceAccessNode;
        EXPECT_EQ(std::string(node.globalProxyAddrs),
                  "g" + n + "a.example.net:443;g" + n + "b.example.net:8080");
        EXPECT_EQ(std::string(node.regionProxyAddrs), "r" + n + ".example.net:8443");
        // The IPv6 half is there only if CFG_IPV6_ENABLE is already 1 when the sites are read. The
        // fixture cleared that item, so the terminal configuration of this same answer has to be
        // applied before its sites.
        EXPECT_EQ(std::string(node.websocketUri), "wss" + n + ".example.net:443;[2001:db8::" + n + ":4]");
        EXPECT_EQ(std::string(node.httpProxyUriIpv6), "[2001:db8::" + n + ":1]");
        EXPECT_EQ(node.mmrDetectionGroup[63].latency, 63u) << "low 16 bits of 65536 + 63";
        EXPECT_EQ(std::string(node.mmrDetectionGroup[63].name), "probe-" + n + "-63");
        EXPECT_EQ(node.detectionAuthTokenValidPeriod, 3600);
        // Runs from 20 for site 0 to 29 for site 9, so a value copied from a neighbouring site
        // would show.
        EXPECT_EQ(node.privateLineLatency, static_cast<int32_t>(20 + s));
    }

    // Corporate switches (the parameter keys are covered by the corporate tests).
    EXPECT_EQ(r->corpCfg.enableConfCall, 1u);
    EXPECT_EQ(r->corpCfg.paramNum, 66u);
    EXPECT_EQ(r->corpCfg.voiceDamageDetectSimThreshold, 20u) << "the user level wins";

    // User configuration, rooms, numbers, privacy, webinar, media-engine text.
    EXPECT_EQ(r->onlineLinkageNotification, 1u);
    EXPECT_EQ(r->basicCallAbility, 0u);
    EXPECT_EQ(r->imDisable, 1u);
    EXPECT_EQ(r->serverCodec, 1u);
    EXPECT_EQ(r->enableEnvCheck, 1u);
    EXPECT_EQ(r->enableLiteMode, 1u);
    // Asserted rather than expected: the lines below index entry 49, which a shorter list would
    // not have.
    ASSERT_EQ(r->num_of_vmr, 50u);
    EXPECT_STREQ(r->vmrCfgList[49].id, "vmr-049");
    EXPECT_STREQ(r->vmrCfgList[49].vmrConfId, "900000049");
    EXPECT_STREQ(r->vmrCfgList[49].hostpwd, "h00049");
    EXPECT_EQ(r->vmrCfgList[48].startConfWithoutHost, 1u);
    EXPECT_EQ(r->vmrCfgList[48].gustFirstNotice, 1u);
    EXPECT_EQ(r->vmrCfgList[49].status, 1u);
    EXPECT_EQ(r->vmrCfgList[49].vmrMode, 2u);
    ASSERT_EQ(r->num_of_access_number, 6u);
    EXPECT_STREQ(r->accessNumberCfgList[5].accessNumber, "+86 10 8000 0005");
    EXPECT_STREQ(r->accessNumberCfgList[5].confIdPrefix, "5#");
    EXPECT_EQ(r->accessNumberCfgList[5].authType, 2u);
    EXPECT_EQ(r->accessNumberCfgList[0].useWildCard, 1u);
    EXPECT_STREQ(r->privacyVersion, "2026.11");
    EXPECT_EQ(r->hasWebinarVmr, 1u);
    ASSERT_NE(r->qaxVqeParam, nullptr);
    EXPECT_STREQ(r->qaxVqeParam, "user-vqe-params");
}

TEST_F(LoginXmlService, EmptyAnswerLeavesTheRecordZero)
{
    Record r = ReadServiceData("{}");
    LOGIN_S_AUTH_RESULT zero{};
    // Compares the raw bytes of the whole record, so a default written to a field that no test
    // names would still show. It also pins that basicCallAbility stays 0 here, although an answer
    // with an empty user configuration sets it to 1.
    EXPECT_EQ(std::memcmp(r.get(), &zero, sizeof(zero)), 0);
    EXPECT_EQ(ZelGetGlobalInt32CfgWithDefVal(CFG_IPV6_ENABLE, -1), -1)
        << "no terminal configuration, no reset";
}

TEST_F(LoginXmlService, RefusesWhatIsNotAnObject)
{
    // The first two are valid JSON with the wrong root type, the last two do not parse. Both kinds
    // go with the same code.
    for (const char *bad : {"[]", "null", "{broken", ""}) {
        ReadServiceData(bad, LOGIN_E_ERR_JSON_PARSE_FAILED);
    }
    LOGIN_S_AUTH_RESULT r{};
    // A null text is a caller's mistake and has its own code, apart from a body that cannot be
    // parsed.
    EXPECT_EQ(JsonParseUSGUserServiceData(nullptr, &r), LOGIN_E_ERR_PARAM_INVALID);
}

// termCfg is a JSON text inside a JSON string, so it is parsed a second time. The switch becomes 1
// only when ipv6Enable is the number 1 and the local support item is 1. Any other text, even one
// that does not parse, writes 0.
TEST_F(LoginXmlService, TerminalConfigurationAndIpv6Switch)
{
    struct {
        const char *termCfg;
        int32_t localSupport;
        int32_t ipv6Enable; // item 69 after reading; -1: not written
        // Goes its own way from the switch: "flat" has no usable switch, yet the text is valid
        // JSON and its copy is kept, while "not json" leaves no copy.
        bool hasAppCfg;
    } cases[] = {
        {R"("{\"configuration\":{\"switchConfig\":{\"ipv6Enable\":1}}}")", 1, 1, true},
        {R"("{\"configuration\":{\"switchConfig\":{\"ipv6Enable\":1}}}")", 0, 0, true},
        {R"("{\"configuration\":{\"switchConfig\":{\"ipv6Enable\":2}}}")", 1, 0, true},
        {R"("{\"configuration\":{\"switchConfig\":{\"ipv6Enable\":\"1\"}}}")", 1, 0, true},
        {R"("{\"configuration\":\"flat\"}")", 1, 0, true},
        {R"("not json")", 1, 0, false},
        {R"({"configuration":{}})", 1, -1, false}, // an object, not a text: nothing happens
    };
    for (const auto &c : cases) {
        // The fixture clears only between tests. Without this line the 0 written by the "not json"
        // case would still be there in the last case, which expects -1.
        ZelClearGlobalCfg();
        ZelSetGlobalInt32Cfg(CFG_LOCAL_IPV6_SUPPORT, c.localSupport);
        Record r = ReadServiceData(std::string("{\"termCfg\":") + c.termCfg + "}");
        EXPECT_EQ(ZelGetGlobalInt32CfgWithDefVal(CFG_IPV6_ENABLE, -1), c.ipv6Enable) << c.termCfg;
        EXPECT_EQ(r->appCfg != nullptr, c.hasAppCfg) << c.termCfg;
    }
}

// pwdType is turned around on the way in: 0 in the answer gives 1 in the record, while 2, -1 or a
// missing member give 0. funcType falls back to 5 when sipInfo is an object without a whole number
// there, but stays 0 when sipInfo is not an object at all. impi comes from sipInfo first and from
// userInfo when sipInfo has none.
TEST_F(LoginXmlService, SipAccountRules)
{
    struct {
        const char *serviceTp;
        uint32_t pwdType;
        int32_t funcType;
        const char *impi;
    } cases[] = {
        {R"({"sipInfo":{"pwdType":0}})", 1, 5, ""},
        {R"({"sipInfo":{"pwdType":2,"funcType":7}})", 0, 7, ""},
        {R"({"sipInfo":{"pwdType":-1,"funcType":"7"}})", 0, 5, ""},
        {R"({"sipInfo":{}, "userInfo":{"impi":"from-user-info"}})", 0, 5, "from-user-info"},
        {R"({"sipInfo":{"impi":"from-sip"}, "userInfo":{"impi":"from-user-info"}})", 0, 5, "from-sip"},
        {R"({"sipInfo":"text", "userInfo":"text"})", 0, 0, ""},
    };
    for (const auto &c : cases) {
        Record r = ReadServiceData(std::string("{\"serviceTp\":") + c.serviceTp + "}");
        EXPECT_EQ(r->pwdType, c.pwdType) << c.serviceTp;
        EXPECT_EQ(r->funcType, c.funcType) << c.serviceTp;
        EXPECT_STREQ(r->impi, c.impi) << c.serviceTp;
    }
    EXPECT_EQ(JsonParseUSGSipInfo(Json::Value(Json::objectValue), nullptr), LOGIN_E_ERR_PARAM_INVALID);
}

TEST_F(LoginXmlService, ServiceTemplateEdges)
{
    // Here members have the wrong type, are too long or are an empty list. Each one leaves just
    // its own field empty or 0; the answer as a whole is still read.
    Record r = ReadServiceData(R"({"serviceTp":{"srvDomainNameStrategy":"0123456789","rtcInfo":null,)"
                               R"("serviceTpSwitch":{"switchRegionMode":1.5},"opsUri":5},)"
                               R"("privacyCfg":{"privacyVersion":7},"webInarVmrCfgList":[]})");
    EXPECT_STREQ(r->srvDomainNameStrategy, "") << "10 characters do not fit char[10]";
    EXPECT_STREQ(r->corpCfg.rtcAppId, "");
    // 1.5 is not a whole number, so the field keeps its 0 instead of being rounded.
    EXPECT_EQ(r->switchRegionMode, 0);
    EXPECT_STREQ(r->opsUri, "");
    EXPECT_STREQ(r->privacyVersion, "");
    EXPECT_EQ(r->hasWebinarVmr, 0u);

    // Nine characters and the terminator fill char[10] exactly, the longest text that is still
    // taken.
    Record fits = ReadServiceData(R"({"serviceTp":{"srvDomainNameStrategy":"012345678"}})");
    EXPECT_STREQ(fits->srvDomainNameStrategy, "012345678");
}

} // namespace
