// The corporate configuration: typed switches, every parameter key of the
// list, the JSON-valued parameters and the configuration-store items.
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

// An answer whose corporate list holds the given elements.
std::string CorpList(const std::string &elements)
{
    // The elements are pasted in as raw JSON, separated by commas where there are several; an
    // empty string gives an empty list.
    return R"({"corpCfg":{"paramList":[)" + elements + "]}}";
}

// The value always becomes a JSON text, and nothing is escaped. A value that is itself JSON must
// therefore arrive with its quotes escaped, as in {\"quality\":2}; a parameter given as a real
// object has to be written out by hand.
std::string Param(const std::string &key, const std::string &value)
{
    return R"({"paramKey":")" + key + R"(","paramValue":")" + value + R"("})";
}

// -7 means that the item was not written. It works as a mark because no test here expects -7 as a
// stored value, so a written 0 is told apart from an absent item.
int32_t Store(uint32_t id)
{
    return ZelGetGlobalInt32CfgWithDefVal(id, -7);
}

// Reading service data also writes items to the global store, so it is cleared around each test.
// Within one test it is not: a later reading still finds the items of the earlier ones.
class LoginXmlCorp : public ::testing::Test
{
  protected:
    void SetUp() override { ZelClearGlobalCfg(); }
    void TearDown() override { ZelClearGlobalCfg(); }
};

// Every key of the large answer, with a value that differs from its default.
TEST_F(LoginXmlCorp, EveryParameterKeyReachesItsField)
{
    Record r = ReadServiceData(zeltest::ReadFile(ZEL_SIM_DATA_DIR "/service_data_large.json"));
    // Refers into the record, so r has to stay alive as long as c is used.
    const LOGIN_S_CORP_CFG_INFO &c = r->corpCfg;
    struct {
        const char *name;
        // Wide enough for the signed and unsigned members of the record, which lets them share one
        // table.
        int64_t actual;
        // A value equal to the default would also pass if the key were ignored. So supportVad is 0
        // here against a list default of 1, and mediaPort1 is 20002 against 10002.
        int64_t expected;
    } fields[] = {
        {"supportWaitingRoom", c.supportWaitingRoom, 1},
        {"supportVad", c.supportVad, 0},
        {"shareProgrameType", c.shareProgrameType, 1},
        {"enableDetectMaxBWE", c.enableDetectMaxBWE, 1},
        {"dataConfPncTypeV2", c.dataConfPncTypeV2, 1},
        {"maxBitrateValue", c.maxBitrateValue, 4096},
        {"barrageSwitch", c.barrageSwitch, 1},
        {"videoQuality", c.videoQuality, 3},
        {"videoBandwidthNum", c.videoBandwidthNum, 3},
        {"mmr720pH264", c.mmr720pH264, 2048},
        {"mmr720pH265", c.mmr720pH265, 1536},
        {"mmr1080pH264", c.mmr1080pH264, 6144},
        {"mmr1080pH265", c.mmr1080pH265, 4608},
        {"h265Enable", c.h265Enable, 1},
        {"delayOfH265ToH264", c.delayOfH265ToH264, 300},
        {"corpVideoType", c.corpVideoType, 2},
        {"allowGuestStartConf", c.allowGuestStartConf, 1},
        {"joinBeforeHostTime", c.joinBeforeHostTime, 15},
        {"corpEnableGuide", c.corpEnableGuide, 1},
        {"IFrameSendFrequency", c.IFrameSendFrequency, 7},
        {"audioSamplingRateV2", c.audioSamplingRateV2, 48000},
        {"isDisplayShiMoDocument", c.isDisplayShiMoDocument, 1},
        {"limitThreadSwitch", c.limitThreadSwitch, 1},
        {"EnableReportShareContent", c.EnableReportShareContent, 2},
        {"corpEnableRealTimeSubtitle", c.corpEnableRealTimeSubtitle, 1},
        {"enableRequestAnnotation", c.enableRequestAnnotation, 1},
        {"enableFilterMsKeyFrameReq", c.enableFilterMsKeyFrameReq, 0},
        {"disableD3D9RenderMode", c.disableD3D9RenderMode, 1},
        {"disableIncreaseShareFrameRate", c.disableIncreaseShareFrameRate, 1},
        {"showAddressBookStructure", c.showAddressBookStructure, 1},
        {"messageDisplayTime", c.messageDisplayTime, 30},
        {"enableServerCodecInApp", c.enableServerCodecInApp, 1},
        {"enableServerCodecInSmartRoom", c.enableServerCodecInSmartRoom, 1},
        {"appConfCtrlPara.enableRequestAnnotation", c.appConfCtrlPara.enableRequestAnnotation, 1},
        {"appConfCtrlPara.tcp2udpVersionConfig", c.appConfCtrlPara.tcp2udpVersionConfig, 2},
        {"appConfCtrlPara.udpDetectInterval", c.appConfCtrlPara.udpDetectInterval, 60},
        {"enableInvitePstnFailReport", c.enableInvitePstnFailReport, 1},
        {"corpEnableDataconfRTN", c.corpEnableDataconfRTN, 1},
        {"corpEnableForbidScreenShots", c.corpEnableForbidScreenShots, 1},
        {"enableNewP2P", c.enableNewP2P, 1},
        {"enableMultiSharingPermission", c.enableMultiSharingPermission, 1},
        {"enableConfNss", c.enableConfNss, 1},
        {"enableClientRecordInHdCloud", c.enableClientRecordInHdCloud, 1},
        {"enableController", c.enableController, 1},
        {"signalProxySwitch", c.signalProxySwitch, 1},
        {"enableProjection", c.enableProjection, 1},
        {"corpEnableSummary", c.corpEnableSummary, 1},
        {"corpDisableConfSchedule", c.corpDisableConfSchedule, 1},
        {"corpDisableAddressBook", c.corpDisableAddressBook, 1},
        {"supportCollaborateCapability", c.supportCollaborateCapability, 1},
        {"corpEnableWatermark", c.corpEnableWatermark, 1},
        {"forceWatermark", c.forceWatermark, 1},
        {"corpEnableDataGuardAudio", c.corpEnableDataGuardAudio, 1},
        {"corpEnableDataGuardVideo", c.corpEnableDataGuardVideo, 1},
        {"allDotSwitch", c.allDotSwitch, 0},
        {"qosDotCap", c.qosDotCap, 7},
        {"qosDotFeq", c.qosDotFeq, 11},
        {"mediaDotFeq", c.mediaDotFeq, 12},
        {"meetingSDKDotSwitch", c.meetingSDKDotSwitch, 0},
        {"dataDotFeq", c.dataDotFeq, 13},
        {"enableSuperResolution", c.enableSuperResolution, 1},
        {"corpEnableAiAssistant", c.corpEnableAiAssistant, 1},
        {"enableJorvMeetingSpecialV2", c.enableJorvMeetingSpecialV2, 1},
        {"corpDisableRoomsRecord", c.corpDisableRoomsRecord, 1},
        {"enableEnvCheck", c.enableEnvCheck, 1},
        // Typed members of "corpCfg".
        {"enableConfCall", c.enableConfCall, 1},
        {"enableRecordCapability", c.enableRecordCapability, 1},
        {"enableSms", c.enableSms, 1},
        {"enableLive", c.enableLive, 1},
        {"enablePstn", c.enablePstn, 1},
        {"enableCloudDisk", c.enableCloudDisk, 1},
        {"enableUc", c.enableUc, 1},
        {"enableAiMinutes", c.enableAiMinutes, 1},
        {"enableArCall", c.enableArCall, 1},
        {"enableShiMoDocsApplication", c.enableShiMoDocsApplication, 1},
        {"networkMode", c.networkMode, 3},
        {"videoType", c.videoType, 2},
        {"confMode", c.confMode, 5},
        {"mediaPort1", c.mediaPort1, 20002},
        {"mediaPort2", c.mediaPort2, 8443},
        {"renderMode", c.renderMode, 2},
        {"num_of_sensitive_word", c.num_of_sensitive_word, 3},
    };
    // The checks do not stop at the first mismatch, so one run names every member that is wrong.
    for (const auto &f : fields) {
        EXPECT_EQ(f.actual, f.expected) << f.name;
    }
    EXPECT_STREQ(c.appConfCtrlPara.mediaTransMode, "udp");
    EXPECT_STREQ(c.managePortalAddr, "https://portal.example.net");
    EXPECT_STREQ(c.customDomainList, "a.example.net;b.example.net");
    EXPECT_STREQ(c.corpName, "Example Corporation");
    EXPECT_STREQ(c.pstnNumber, "+86 10 5555 0100");
    EXPECT_STREQ(c.sensitiveWords[0], "forbidden-one");
    // The slot is still counted, which is why num_of_sensitive_word is 3 with only two texts. Code
    // that walks the list has to expect null entries.
    EXPECT_EQ(c.sensitiveWords[1], nullptr) << "a non-text element leaves its slot null";
    EXPECT_STREQ(c.sensitiveWords[2], "forbidden-two");
    // Stops the test on a shorter list, since the next lines use index 65, the last of 66.
    ASSERT_EQ(c.paramNum, 66u);
    EXPECT_STREQ(c.paramList[65].paramKey, "unknownFutureKey") << "unknown keys are kept";
    EXPECT_STREQ(c.paramList[65].paramValue, "kept-only");
    // Read from the same parameter as videoQuality; videoBandwidthNum in the table above says that
    // the list has three entries.
    EXPECT_STREQ(c.videoBandwidth[0].bandwidthKey, "1080P");
    EXPECT_EQ(c.videoBandwidth[0].bandwidthValue, 3072);

    // The store items of the list and the mirrored custom properties.
    struct {
        // Items that stem from list keys and items mirrored from custom properties are checked
        // alike, as both end in the same store.
        uint32_t id;
        int32_t expected;
    } items[] = {
        {CFG_CORP_PRIORITY_LEVEL, 3},
        {CFG_ENABLE_NEW_INSTANT_MEETING, 1},
        {CFG_ENABLE_LOCAL_JOIN_CONF, 1},
        {CFG_ENABLE_FALLBACK_BY_POOR_NETWORK, 1},
        {CFG_SUPPORT_COLLABORATE_CAPABILITY, 1},
        {CFG_AUTO_CAP_USE_WGC, 1},
        {CFG_ENABLE_AEC, 0},
        {CFG_USE_WGC_IN_REMOTE_SESSION, 1},
        {CFG_ASYNC_DETECT_MRC_ADDRESS, 1},
        {CFG_MRC_CONNECT_TIMEOUT, 25},
        {CFG_DISABLE_GLOBAL_WSS, 1},
        {CFG_LIMIT_THREAD_SWITCH, 1},
        {CFG_DISABLE_D3D9_RENDER_MODE, 1},
        {CFG_DISABLE_INCREASE_SHARE_FRAME_RATE, 1},
        {CFG_ENABLE_ANNOTATOR_DYNAMIC_BACKGROUND, 0},
    };
    // The items expected as 0 are meaningful too: had they not been written, Store would give -7.
    for (const auto &item : items) {
        EXPECT_EQ(Store(item.id), item.expected) << "item " << item.id;
    }
}

// The list defaults depend on the list having at least one element. With none, supportVad and
// allDotSwitch stay at the zero of the record, although their default is 1, and the store is left
// alone.
TEST_F(LoginXmlCorp, EmptyListWritesNoDefaults)
{
    Record r = ReadServiceData(zeltest::ReadFixture("models/corp_empty_param_list.json"));
    // A typed member sits beside the list in "corpCfg" and is read no matter how long the list is.
    EXPECT_EQ(r->corpCfg.enableConfCall, 1u);
    EXPECT_EQ(r->corpCfg.supportVad, 0u);
    EXPECT_EQ(r->corpCfg.allDotSwitch, 0u);
    EXPECT_EQ(r->corpCfg.paramNum, 0u);
    // No elements means no allocation: the pointer stays null together with the count of 0.
    EXPECT_EQ(r->corpCfg.paramList, nullptr);
    EXPECT_EQ(r->corpCfg.confMode, 1) << "typed defaults still apply";
    EXPECT_EQ(r->corpCfg.mediaPort1, 10002);
    EXPECT_EQ(r->corpCfg.renderMode, 1);
    // These four items would show a written default at once, for example 10 for the connect
    // timeout, since Store answers -7 only for an absent item.
    for (uint32_t id :
         {CFG_CORP_PRIORITY_LEVEL, CFG_ENABLE_AEC, CFG_MRC_CONNECT_TIMEOUT, CFG_DISABLE_GLOBAL_WSS}) {
        EXPECT_EQ(Store(id), -7) << "item " << id << " must not be written";
    }
}

TEST_F(LoginXmlCorp, ListWithOneKeyWritesEveryStoreDefault)
{
    // A single element is enough to bring in all defaults of the list, also for keys it does not
    // name. Compare the empty list above, which brings none.
    Record r = ReadServiceData(CorpList(Param("enableAec", "false")));
    EXPECT_EQ(Store(CFG_ENABLE_AEC), 0);
    // The one default in the store that is not 0, so it gets a line of its own.
    EXPECT_EQ(Store(CFG_MRC_CONNECT_TIMEOUT), 10);
    // None of these keys is in the list, so each 0 is a default that was written and not an item
    // left absent.
    for (uint32_t id :
         {CFG_CORP_PRIORITY_LEVEL, CFG_ENABLE_NEW_INSTANT_MEETING, CFG_ENABLE_LOCAL_JOIN_CONF,
          CFG_ENABLE_FALLBACK_BY_POOR_NETWORK, CFG_SUPPORT_COLLABORATE_CAPABILITY, CFG_AUTO_CAP_USE_WGC,
          CFG_USE_WGC_IN_REMOTE_SESSION, CFG_ASYNC_DETECT_MRC_ADDRESS, CFG_DISABLE_GLOBAL_WSS}) {
        EXPECT_EQ(Store(id), 0) << "item " << id;
    }
    // The (list) defaults of the record are written too.
    const LOGIN_S_CORP_CFG_INFO &c = r->corpCfg;
    EXPECT_EQ(c.supportVad, 1u);
    EXPECT_EQ(c.maxBitrateValue, 3072);
    EXPECT_EQ(c.videoQuality, 1);
    EXPECT_EQ(c.mmr720pH264, 4096);
    EXPECT_EQ(c.mmr1080pH264, 8192);
    EXPECT_EQ(c.mmr1080pH265, 5120);
    EXPECT_EQ(c.allDotSwitch, 1u);
    EXPECT_EQ(c.qosDotCap, 2u);
    EXPECT_EQ(c.qosDotFeq, 5u);
    EXPECT_EQ(c.meetingSDKDotSwitch, 1u);
    EXPECT_EQ(c.enableFilterMsKeyFrameReq, 0u) << "only a custom-property parameter sets it";
    // Custom properties are mirrored only when they are given, so this item stays absent although
    // the list itself is not empty.
    EXPECT_EQ(Store(CFG_LIMIT_THREAD_SWITCH), -7);
}

// A switch keeps its default unless the text matches exactly. "False" leaves supportVad at 1 and
// "TRUE" leaves barrageSwitch at 0. enableInvitePstnFailReport takes "yes" as 1 and is 0 when its
// key is absent, and shareProgrameType does not react to "true" at all.
TEST_F(LoginXmlCorp, TextConversions)
{
    struct {
        // Raw list elements, so a case can repeat a key: allowGuestStartConf with "true" and then
        // "false" still ends as 1.
        std::string elements;
        // A pointer to member lets each row choose the field it checks. Only uint32_t members fit;
        // a signed field would need another table.
        uint32_t LOGIN_S_CORP_CFG_INFO::*field;
        // Numbers in text form use their leading digits: "12x" gives 12. A text without digits
        // gives 0 and not the default, so "abc" sets qosDotCap to 0 although a missing key would
        // leave 2.
        uint32_t expected;
    } cases[] = {
        {Param("supportVad", "False"), &LOGIN_S_CORP_CFG_INFO::supportVad, 1},
        {Param("supportVad", "false"), &LOGIN_S_CORP_CFG_INFO::supportVad, 0},
        {Param("barrageSwitch", "TRUE"), &LOGIN_S_CORP_CFG_INFO::barrageSwitch, 0},
        {Param("enableInvitePstnFailReport", "yes"), &LOGIN_S_CORP_CFG_INFO::enableInvitePstnFailReport, 1},
        {Param("supportWaitingRoom", "true"), &LOGIN_S_CORP_CFG_INFO::enableInvitePstnFailReport, 0},
        {Param("allowGuestStartConf", "true") + "," + Param("allowGuestStartConf", "false"),
         &LOGIN_S_CORP_CFG_INFO::allowGuestStartConf, 1},
        {Param("DataConfPncTypeV2", "HRTP"), &LOGIN_S_CORP_CFG_INFO::dataConfPncTypeV2, 1},
        {Param("DataConfPncTypeV2", "hrtp"), &LOGIN_S_CORP_CFG_INFO::dataConfPncTypeV2, 0},
        {Param("shareProgrameType", "true"), &LOGIN_S_CORP_CFG_INFO::shareProgrameType, 0},
        {Param("qosDotCap", "abc"), &LOGIN_S_CORP_CFG_INFO::qosDotCap, 0},
        {Param("qosDotCap", "12x"), &LOGIN_S_CORP_CFG_INFO::qosDotCap, 12},
        {Param("SupportVad", "false"), &LOGIN_S_CORP_CFG_INFO::supportVad, 1}, // keys are case-sensitive
    };
    for (const auto &c : cases) {
        // A new record for each row, so the defaults are not hidden by values of the row before.
        Record r = ReadServiceData(CorpList(c.elements));
        // Member access binds tighter than .*, so this reads the field chosen by c.field out of
        // corpCfg.
        EXPECT_EQ(r->corpCfg.*c.field, c.expected) << c.elements;
    }
}

TEST_F(LoginXmlCorp, TypedMembersAndRanges)
{
    Record r = ReadServiceData(
        R"({"corpCfg":{"networkMode":7,"confMode":3,"mediaPort1":"1","enableLive":1,"renderMode":0}})");
    // The value 7 is not accepted and the member ends as 0, while the large answer above gets its
    // 3 through.
    EXPECT_EQ(r->corpCfg.networkMode, 0);
    // 3 falls back to the default 1, although the larger 5 is accepted in the large answer: this
    // is a set of values, not a plain upper bound.
    EXPECT_EQ(r->corpCfg.confMode, 1);
    // A port given as text is not converted, so the default stays.
    EXPECT_EQ(r->corpCfg.mediaPort1, 10002);
    // The number 1 is not taken for a boolean, so the switch stays off.
    EXPECT_EQ(r->corpCfg.enableLive, 0u);
    // A given 0 is valid and must not be mistaken for a missing member, whose default is 1.
    EXPECT_EQ(r->corpCfg.renderMode, 0);
    LOGIN_S_CORP_CFG_INFO corp{};
    // The two readers treat a value of the wrong kind differently. The list reader reports 1,
    // while the reader of the whole configuration takes it like an answer without members and
    // returns 0; only the missing record is an error for it.
    EXPECT_EQ(JsonParseUSGCorpCfgParamList(Json::Value("text"), &corp), 1u);
    EXPECT_EQ(JsonParseUSGCorpCfgInfo(Json::Value("text"), &corp), 0u);
    EXPECT_EQ(JsonParseUSGCorpCfgInfo(Json::Value(Json::objectValue), nullptr), LOGIN_E_ERR_PARAM_INVALID);
}

TEST_F(LoginXmlCorp, JsonValuedParameters)
{
    // Out-of-range bandwidths are dropped one by one; the default stays.
    Record mmr =
        ReadServiceData(CorpList(Param("MMRVideoBandwidth", R"({\"720P\":{\"H264\":9000,\"H265\":1024}})")));
    // 9000 is refused and the list default 4096 remains, while the 1024 next to it is taken: one
    // bad number does not discard its neighbours.
    EXPECT_EQ(mmr->corpCfg.mmr720pH264, 4096);
    EXPECT_EQ(mmr->corpCfg.mmr720pH265, 1024);

    // A custom property given as an object is read like its text form.
    Record obj =
        ReadServiceData(CorpList(R"({"paramKey":"sdkCustomProperty","paramValue":{"IFrameSendFrequency":9,)"
                                 R"("limitThreadSwitch":false}})"));
    EXPECT_EQ(obj->corpCfg.IFrameSendFrequency, 9);
    // The parameter is present but does not name this property, and then it becomes 1. Without any
    // custom-property parameter it stays 0, as the test with one key shows.
    EXPECT_EQ(obj->corpCfg.enableFilterMsKeyFrameReq, 1u);
    // A property given as false is written as 0, which differs from an absent one that leaves the
    // item alone.
    EXPECT_EQ(Store(CFG_LIMIT_THREAD_SWITCH), 0);
    EXPECT_EQ(Store(CFG_DISABLE_D3D9_RENDER_MODE), -7) << "an absent property writes no item";

    // Conference control: an object is refused, a text without the
    // background member writes 1, a broken text changes nothing.
    Record ctrl = ReadServiceData(CorpList(Param("appConfCtrlPara", R"({\"mediaTransMode\":\"tcp\"})")));
    EXPECT_STREQ(ctrl->corpCfg.appConfCtrlPara.mediaTransMode, "tcp");
    EXPECT_EQ(Store(CFG_ENABLE_ANNOTATOR_DYNAMIC_BACKGROUND), 1);
    LOGIN_S_APP_CONF_CTRL_PARA para{};
    // Called directly, because here the result matters: a JSON object is refused with 1, unlike
    // the custom property above, which may be an object.
    EXPECT_EQ(GetAppConfCtrlParam(Json::Value(Json::objectValue), &para), 1u);
    // Set by hand so that the next call has something to clear.
    para.enableRequestAnnotation = 1;
    // Text that cannot be parsed still returns 0, yet the annotation switch is reset from 1 to 0.
    // A caller cannot tell such a text from a good one by the result.
    EXPECT_EQ(GetAppConfCtrlParam(Json::Value("{broken"), &para), 0u);
    EXPECT_EQ(para.enableRequestAnnotation, 0u);

    Record quality =
        ReadServiceData(CorpList(Param("videoQualityConfig", R"({\"quality\":2,\"bandwidth\":{}})")));
    // The quality is taken even though the bandwidth object beside it is empty; that part gives a
    // count of 0 and a null pointer, not an empty allocation.
    EXPECT_EQ(quality->corpCfg.videoQuality, 2);
    EXPECT_EQ(quality->corpCfg.videoBandwidthNum, 0u);
    EXPECT_EQ(quality->corpCfg.videoBandwidth, nullptr);
}

TEST_F(LoginXmlCorp, ThresholdSharedWithTheUserLevel)
{
    Record both = ReadServiceData(zeltest::ReadFixture("models/threshold_user_and_corp.json"));
    EXPECT_EQ(both->corpCfg.voiceDamageDetectSimThreshold, 20u);
    // The flag is 1 here and 0 for the fixture with the corporate value alone, although both end
    // with a threshold. A flag of 0 therefore does not mean that no threshold was stored.
    EXPECT_EQ(both->corpCfg.voiceDamageDetectSimThresholdSet, 1u);
    Record corp = ReadServiceData(zeltest::ReadFixture("models/threshold_corp_only.json"));
    EXPECT_EQ(corp->corpCfg.voiceDamageDetectSimThreshold, 30u);
    EXPECT_EQ(corp->corpCfg.voiceDamageDetectSimThresholdSet, 0u);
}

TEST_F(LoginXmlCorp, SecondReadingReplacesTheLists)
{
    Json::Value corpCfg;
    // The parameter value is JSON inside a JSON text. In the raw string the backslashes reach the
    // parser as they stand, and it turns them into the quotes of the inner object.
    ASSERT_TRUE(JsonParseBody(
        R"({"paramList":[{"paramKey":"videoQualityConfig",)"
        R"("paramValue":"{\"bandwidth\":{\"a\":1,\"b\":2}}"},{"paramKey":"k","paramValue":"v"}],)"
        R"("sensitiveWords":["w1","w2"]})",
        &corpCfg));
    // The parentheses zero the record, so the first round finds null lists and has nothing to
    // release.
    Record r(new LOGIN_S_AUTH_RESULT());
    // The first round fills empty lists; the second and third have to replace what is there. A
    // reader that appended would end with 6 parameters, not 2.
    for (int round = 0; round < 3; ++round) {
        ASSERT_EQ(JsonParseUSGCorpCfgInfo(corpCfg, &r->corpCfg), 0u);
    }
    EXPECT_EQ(r->corpCfg.paramNum, 2u);
    EXPECT_EQ(r->corpCfg.videoBandwidthNum, 2u);
    EXPECT_EQ(r->corpCfg.num_of_sensitive_word, 2u);
    // The entries keep the order of the answer, so the second parameter is found at index 1.
    EXPECT_STREQ(r->corpCfg.paramList[1].paramKey, "k");
    // Released once by the deleter; the sanitizer run shows no leak of the
    // earlier rounds.
}

} // namespace
