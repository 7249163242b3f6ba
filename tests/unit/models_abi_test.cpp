// The layout of the sign-in records is fixed for LP64: applications built
// against an earlier header read these records by offset. A change in field
// order, width or type shows up here.
#include <gtest/gtest.h>

#include <cstddef>

#include "zel_login/models.h"

// Pins sizes, alignments and field offsets of the sign-in records to literal numbers. The sizes
// are checked by the compiler, so a mismatch stops the build, while the offsets are compared when
// the test runs, so that a failure can name the field. The numbers hold only where pointers have 8
// bytes, which is why that is checked first.
static_assert(sizeof(void *) == 8, "the pinned layout is the LP64 one");
// The record contains pointers, hence the alignment of 8, and its size is a multiple of that.
static_assert(sizeof(LOGIN_S_AUTH_RESULT) == 325672 && alignof(LOGIN_S_AUTH_RESULT) == 8, "auth result");
// The site table starts at 2228 in the auth result and ten sites take 316000 bytes, which ends at
// 318228. Four bytes of padding then bring corpCfg to 318232, as the offset table expects, so any
// growth of a site moves everything behind it tenfold.
static_assert(sizeof(LOGIN_S_SITE_INFO) == 31600, "site");
// Starts at 172 within a site, and 172 + 15904 = 16076 is where num_of_media_node follows.
static_assert(sizeof(LOGIN_S_SERVICE_ACCESS_NODE) == 15904, "service access node");
// Ten of these start at 16080 within a site and end at 30880, the offset of nearbyMediaNodeName.
static_assert(sizeof(LOGIN_S_MEDIA_ACCESS_NODE) == 1480, "media access node");
// The 16-bit latency at 162 closes the record at 164, and an alignment of 2 lets the group start
// at 3530, which is not a multiple of 4. A wider latency would raise the alignment and shift the
// fields behind the group.
static_assert(sizeof(LOGIN_S_DETECT_URI) == 164 && alignof(LOGIN_S_DETECT_URI) == 2, "detect uri");
// Embedded in the auth result by value: 318232 + 1544 = 319776, the offset of num_of_vmr.
static_assert(sizeof(LOGIN_S_CORP_CFG_INFO) == 1544 && alignof(LOGIN_S_CORP_CFG_INFO) == 8, "corporate");
static_assert(sizeof(LOGIN_S_CORP_PARAM) == 384, "corporate parameter");
static_assert(sizeof(LOGIN_S_VIDEO_BANDWIDTH) == 132, "video bandwidth");
static_assert(sizeof(LOGIN_S_APP_CONF_CTRL_PARA) == 28, "conference control");
// Rooms are reached through a pointer, so a change here would not move any field of the auth
// result. It would still break applications that step through the list with the old size.
static_assert(sizeof(LOGIN_S_VMR_CFG_INFO) == 1712, "meeting room");
static_assert(sizeof(LOGIN_S_ACCESS_NUMBER_CFG_INFO) == 296, "access number");
static_assert(sizeof(LOGIN_S_DETECT_TOKEN_LIST) == 2644, "detection tokens");

namespace
{

struct Offset {
    // Only used in the failure message. It does not name the record, so look the row up in the
    // table to see which one is meant.
    const char *field;
    // Computed by the compiler from the current header.
    size_t actual;
    // A literal on purpose: a value derived from the header would follow every change and never
    // fail.
    size_t expected;
};

// Grouped by record, with rising offsets inside each group. Gaps from alignment are part of the
// layout: num_of_vmr at 319776 takes 4 bytes, yet the pointer vmrCfgList follows at 319784 because
// it has to start on a multiple of 8.
const Offset kOffsets[] = {
    {"name", offsetof(LOGIN_S_AUTH_RESULT, name), 512},
    {"authFailPort", offsetof(LOGIN_S_AUTH_RESULT, authFailPort), 1024},
    {"companyId", offsetof(LOGIN_S_AUTH_RESULT, companyId), 1428},
    {"reserved", offsetof(LOGIN_S_AUTH_RESULT, reserved), 1492},
    {"num_of_site", offsetof(LOGIN_S_AUTH_RESULT, num_of_site), 2224},
    {"siteInfo", offsetof(LOGIN_S_AUTH_RESULT, siteInfo), 2228},
    {"corpCfg", offsetof(LOGIN_S_AUTH_RESULT, corpCfg), 318232},
    {"num_of_vmr", offsetof(LOGIN_S_AUTH_RESULT, num_of_vmr), 319776},
    {"vmrCfgList", offsetof(LOGIN_S_AUTH_RESULT, vmrCfgList), 319784},
    {"accessNumberCfgList", offsetof(LOGIN_S_AUTH_RESULT, accessNumberCfgList), 319808},
    {"refreshValidPeriod", offsetof(LOGIN_S_AUTH_RESULT, refreshValidPeriod), 321880},
    {"proxyValidPeriod", offsetof(LOGIN_S_AUTH_RESULT, proxyValidPeriod), 323680},
    {"authRequestId", offsetof(LOGIN_S_AUTH_RESULT, authRequestId), 324216},
    {"detectionSwitch", offsetof(LOGIN_S_AUTH_RESULT, detectionSwitch), 324252},
    {"utcTime", offsetof(LOGIN_S_AUTH_RESULT, utcTime), 324664},
    {"qaxVqeParam", offsetof(LOGIN_S_AUTH_RESULT, qaxVqeParam), 324928},
    {"srvDomainNameStrategy", offsetof(LOGIN_S_AUTH_RESULT, srvDomainNameStrategy), 325012},
    {"basicCallAbility", offsetof(LOGIN_S_AUTH_RESULT, basicCallAbility), 325024},
    {"jwtToken", offsetof(LOGIN_S_AUTH_RESULT, jwtToken), 325032},
    {"appCfg", offsetof(LOGIN_S_AUTH_RESULT, appCfg), 325040},
    {"signalProxyFlags", offsetof(LOGIN_S_AUTH_RESULT, signalProxyFlags), 325380},
    {"finalLoginAddr", offsetof(LOGIN_S_AUTH_RESULT, finalLoginAddr), 325404},
    {"enableLiteMode", offsetof(LOGIN_S_AUTH_RESULT, enableLiteMode), 325664},
    {"priority", offsetof(LOGIN_S_SITE_INFO, priority), 100},
    {"serviceAccessNode", offsetof(LOGIN_S_SITE_INFO, serviceAccessNode), 172},
    {"num_of_media_node", offsetof(LOGIN_S_SITE_INFO, num_of_media_node), 16076},
    {"mediaAccessNode", offsetof(LOGIN_S_SITE_INFO, mediaAccessNode), 16080},
    {"nearbyMediaNodeName", offsetof(LOGIN_S_SITE_INFO, nearbyMediaNodeName), 30880},
    {"relationAccessStrategyNameList", offsetof(LOGIN_S_SITE_INFO, relationAccessStrategyNameList), 30944},
    {"relationStrategyNum", offsetof(LOGIN_S_SITE_INFO, relationStrategyNum), 31596},
    {"detectionAuthToken", offsetof(LOGIN_S_SERVICE_ACCESS_NODE, detectionAuthToken), 3328},
    {"detectionAuthTokenValidPeriod", offsetof(LOGIN_S_SERVICE_ACCESS_NODE, detectionAuthTokenValidPeriod),
     3396},
    {"detectionAuthPara", offsetof(LOGIN_S_SERVICE_ACCESS_NODE, detectionAuthPara), 3400},
    {"mmrDetectionGroup", offsetof(LOGIN_S_SERVICE_ACCESS_NODE, mmrDetectionGroup), 3530},
    {"privateLineLatency", offsetof(LOGIN_S_SERVICE_ACCESS_NODE, privateLineLatency), 14028},
    {"regionName", offsetof(LOGIN_S_SERVICE_ACCESS_NODE, regionName), 15056},
    {"confCtrlProxyFlag", offsetof(LOGIN_S_SERVICE_ACCESS_NODE, confCtrlProxyFlag), 15124},
    {"websocketProxyFlag", offsetof(LOGIN_S_SERVICE_ACCESS_NODE, websocketProxyFlag), 15900},
    {"latency", offsetof(LOGIN_S_DETECT_URI, latency), 162},
    {"siptlsIsActive", offsetof(LOGIN_S_MEDIA_ACCESS_NODE, siptlsIsActive), 896},
    {"sbcType", offsetof(LOGIN_S_MEDIA_ACCESS_NODE, sbcType), 1416},
    {"num_of_sensitive_word", offsetof(LOGIN_S_CORP_CFG_INFO, num_of_sensitive_word), 32},
    {"sensitiveWords", offsetof(LOGIN_S_CORP_CFG_INFO, sensitiveWords), 40},
    {"networkMode", offsetof(LOGIN_S_CORP_CFG_INFO, networkMode), 48},
    {"rtcAppId", offsetof(LOGIN_S_CORP_CFG_INFO, rtcAppId), 60},
    {"paramNum", offsetof(LOGIN_S_CORP_CFG_INFO, paramNum), 460},
    {"paramList", offsetof(LOGIN_S_CORP_CFG_INFO, paramList), 464},
    {"corpName", offsetof(LOGIN_S_CORP_CFG_INFO, corpName), 472},
    {"videoBandwidthNum", offsetof(LOGIN_S_CORP_CFG_INFO, videoBandwidthNum), 752},
    {"videoBandwidth", offsetof(LOGIN_S_CORP_CFG_INFO, videoBandwidth), 760},
    {"appConfCtrlPara", offsetof(LOGIN_S_CORP_CFG_INFO, appConfCtrlPara), 876},
    {"managePortalAddr", offsetof(LOGIN_S_CORP_CFG_INFO, managePortalAddr), 976},
    {"voiceDamageDetectSimThresholdSet", offsetof(LOGIN_S_CORP_CFG_INFO, voiceDamageDetectSimThresholdSet),
     1536},
};

// Changing an expected number to make this pass means that applications already built read the
// wrong bytes.
TEST(ModelsAbi, FieldOffsets)
{
    for (const Offset &o : kOffsets) {
        // Does not stop at the first difference. One inserted field shifts all rows behind it in
        // its record, so the first failing row of a group shows roughly where the change was made.
        EXPECT_EQ(o.actual, o.expected) << o.field;
    }
}

} // namespace
