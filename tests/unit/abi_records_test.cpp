// The layout of the records of the public interface, fixed for LP64:
// applications built against an earlier header read these records by offset.
// Records exchanged with closed libraries and the sign-in result keep exact
// bytes (static_assert: a change does not even build); the others are checked
// against sizes worked out from their field lists with natural LP64
// alignment, and the fields that later blocks hang on are pinned by offset,
// so a wrong width, order or type or a dropped field shows as a mismatch.
#include <gtest/gtest.h>

#include <cstddef>

#include "core/login_msg.h"
#include "track.h"
#include "zel_http.h"
#include "zel_login/models.h"
#include "zel_login/zel_login.h"

// ---- exact bytes ----------------------------------------------------------

static_assert(sizeof(void *) == 8, "the pinned layout is the LP64 one");

// The offsets read as a running sum: three parts of 512 bytes up to 1536, one of 256 up to 1792,
// then two modes of 4 bytes, 1792 + 4 + 4 = 1800. If one part changes length, the checks on the
// fields after it fail too.
static_assert(sizeof(TlsParam) == 1800, "TlsParam");
static_assert(offsetof(TlsParam, client_cert_path) == 512, "TlsParam.client_cert_path");
static_assert(offsetof(TlsParam, client_key_path) == 1024, "TlsParam.client_key_path");
static_assert(offsetof(TlsParam, client_privkey_pwd) == 1536, "TlsParam.client_privkey_pwd");
static_assert(offsetof(TlsParam, verify_mode) == 1792, "TlsParam.verify_mode");
static_assert(offsetof(TlsParam, verify_server_mode) == 1796, "TlsParam.verify_server_mode");
// The transfer library's block is the application's record and 4 zero bytes.
static_assert(sizeof(HTTP_TLS_PARAM_S) == 1804, "HTTP_TLS_PARAM_S");
// Compared with TlsParam instead of a number, so the two records cannot drift apart. The field
// starts at 1796 in both, with 4 bytes left from there in TlsParam and 8 in the transfer library's
// block.
static_assert(offsetof(HTTP_TLS_PARAM_S, verify_server_mode) == offsetof(TlsParam, verify_server_mode),
              "TLS block matches TlsParam");

// The fields meet without padding: 256 + 4 = 260, 260 + 256 = 516, 516 + 256 = 772. The
// application's HttpProxyParam has 520 bytes in the table below, so the two proxy records cannot
// be copied onto each other as a block.
static_assert(sizeof(HTTP_PROXY_PARAM_S) == 772, "HTTP_PROXY_PARAM_S");
static_assert(offsetof(HTTP_PROXY_PARAM_S, server_port) == 256, "proxy server_port");
static_assert(offsetof(HTTP_PROXY_PARAM_S, user_name) == 260, "proxy user_name");
static_assert(offsetof(HTTP_PROXY_PARAM_S, password) == 516, "proxy password");

// 21 flags of 4 bytes make 84. The tenth is at 9 * 4 = 36 and the last at 20 * 4 = 80, so a flag
// inserted or dropped ahead of either one moves it.
static_assert(sizeof(ClientCapability) == 84, "ClientCapability");
static_assert(offsetof(ClientCapability, isSupportGuestWaiting) == 36, "the tenth flag");
static_assert(offsetof(ClientCapability, isSupportParticipantCarouselByServer) == 80, "the last flag");

// Alignment 1 lets entries follow one another without gaps, even from an odd address. From server
// at 3 to the end there are 260 - 3 = 257 bytes.
static_assert(sizeof(PortDetectEntry) == 260 && alignof(PortDetectEntry) == 1, "PortDetectEntry, packed");
static_assert(offsetof(PortDetectEntry, kind) == 2 && offsetof(PortDetectEntry, server) == 3,
              "PortDetectEntry");
// Room for four entries and 4 bytes more: 4 * 260 + 4 = 1044. PortDetectGroupList in the table
// below follows the same pattern, 7 * 1044 + 4 = 7312.
static_assert(sizeof(PortDetectGroup) == 1044, "PortDetectGroup");

// Seven groups follow a head of 16 bytes, 16 + 7 * 536 = 3768, and a group is 8 + 4 * 132 = 536.
// Counting from 0, the port of entry 2 in group 1 is at 16 + 536 + 8 + 2 * 132 + 128 = 952.
static_assert(sizeof(AnyPortDetectRequest) == 3768, "AnyPortDetectRequest");
static_assert(offsetof(AnyPortDetectRequest, groups) == 16, "first group at 16");
static_assert(sizeof(AnyPortDetectGroup) == 536, "group of 536 bytes");
static_assert(offsetof(AnyPortDetectGroup, entries) == 8, "first entry at 8");
static_assert(sizeof(AnyPortDetectEntry) == 132, "entry of 132 bytes");
static_assert(offsetof(AnyPortDetectEntry, port) == 128 && offsetof(AnyPortDetectEntry, kind) == 130,
              "entry port and kind");

// Built bodies: the handlers read them at these offsets.
static_assert(sizeof(LOGIN_S_CASCADING_JOIN_PARAM) == 277, "cascading join, no gaps");
// The id has the 16 bytes from 5 to 21, the password the 256 from 21 to 277. An odd size is
// possible only with alignment 1; aligned to 4, the record would be rounded up to 280.
static_assert(offsetof(LOGIN_S_CASCADING_JOIN_PARAM, settled_conf_id) == 5, "settled_conf_id");
static_assert(offsetof(LOGIN_S_CASCADING_JOIN_PARAM, settled_conf_password) == 21, "settled_conf_password");
static_assert(sizeof(LOGIN_S_REGISTER_SERVER_PARAM) == 260, "register server body");
static_assert(sizeof(LOGIN_S_ANONYMOUS_AUTH_PARAM) == 272, "anonymous auth body");

// Passed to the tracking library unchanged.
static_assert(sizeof(LOGIN_S_GLOBAL_GUARANTEED_IP_ADDRESSES) == sizeof(DNS_GLOBAL_GUARANTEED_S),
              "global guaranteed record");

static_assert(sizeof(LoginMsgRecord) == 60, "message envelope header");

// The sign-in result and its blocks.
static_assert(sizeof(LOGIN_S_AUTH_RESULT) == 325672 && alignof(LOGIN_S_AUTH_RESULT) == 8, "auth result");
// Ten sites fill the sign-in result from siteInfo on: 2228 + 10 * 31600 = 318228. The next
// multiple of 8 is 318232, where corpCfg starts, since that block is aligned to 8.
static_assert(sizeof(LOGIN_S_SITE_INFO) == 31600, "site");
static_assert(sizeof(LOGIN_S_SERVICE_ACCESS_NODE) == 15904, "service access node");
// A site has room for ten of these: 16080 + 10 * 1480 = 30880, where nearbyMediaNodeName starts.
// Four bytes more in this node would add 40 to a site and 400 to the sign-in result.
static_assert(sizeof(LOGIN_S_MEDIA_ACCESS_NODE) == 1480, "media access node");
// latency at 162 has the last 2 bytes. With alignment 2 such a record can start at an offset that
// 4 does not divide, for example 3530.
static_assert(sizeof(LOGIN_S_DETECT_URI) == 164 && alignof(LOGIN_S_DETECT_URI) == 2, "detect uri");
static_assert(sizeof(LOGIN_S_CORP_CFG_INFO) == 1544 && alignof(LOGIN_S_CORP_CFG_INFO) == 8, "corporate");
// The corporate block does not hold these records in place. paramList has the 8 bytes from 464 to
// 472, too few for one parameter of 384; videoBandwidth has at most 876 - 760 = 116, too few for
// one record of 132.
static_assert(sizeof(LOGIN_S_CORP_PARAM) == 384, "corporate parameter");
static_assert(sizeof(LOGIN_S_VIDEO_BANDWIDTH) == 132, "video bandwidth");
static_assert(sizeof(LOGIN_S_APP_CONF_CTRL_PARA) == 28, "conference control");
// The sign-in result has 24 bytes from vmrCfgList to accessNumberCfgList, so room records of this
// size lie outside it and are not part of its 325672 bytes.
static_assert(sizeof(LOGIN_S_VMR_CFG_INFO) == 1712, "meeting room");
// Seven of these reach from accessNumberCfgList to refreshValidPeriod in the sign-in result:
// 319808 + 7 * 296 = 321880.
static_assert(sizeof(LOGIN_S_ACCESS_NUMBER_CFG_INFO) == 296, "access number");
static_assert(sizeof(LOGIN_S_DETECT_TOKEN_LIST) == 2644, "detection tokens");

// ---- fully listed records ----------------------------------------------------

namespace
{

// A size or an offset, as compiled and as worked out by hand.
struct SizeCase {
    const char *name;
    // Comes from sizeof or offsetof in this build, while expected is a literal, so a changed
    // header moves only one of the two.
    size_t actual;
    size_t expected;
};

// Fills a SizeCase in the order of its members, with the type's spelling as the name. bytes is a
// written number on purpose: taken from sizeof, the row would compare a size with itself.
#define SIZE_CASE(type, bytes)                                                                               \
    {                                                                                                        \
#type, sizeof(type), bytes                                                                           \
    }

// A size covers the record itself, not what it points to. LOGIN_S_CORP_APPLICANT_LIST has 24 bytes
// while one applicant has 4112, so the applicant needs its own row.
const SizeCase kSizes[] = {
    SIZE_CASE(InitParam, 148),
    SIZE_CASE(HttpProxyParam, 520),
    SIZE_CASE(UsgHttpHeader, 832),
    SIZE_CASE(DeviceInfoResult, 40),
    SIZE_CASE(LOGIN_S_AUTH_PARAM, 20760),
    SIZE_CASE(LOGIN_S_NONCE_TYPE_PARAM, 2052),
    SIZE_CASE(LOGIN_S_NONCE_INFO, 772),
    SIZE_CASE(LOGIN_S_CONFINFO_PARAM, 1768),
    SIZE_CASE(LOGIN_S_RANDOM_PARAM, 540),
    SIZE_CASE(LOGIN_S_TEMPUSER_INFO, 2984),
    SIZE_CASE(LOGIN_S_ANONYMOUS_CONF_INFO, 2992),
    SIZE_CASE(LOGIN_S_ANONYMOUS_SLIDER_RESULT, 608),
    SIZE_CASE(LOGIN_S_ANONYMOUS_CHECK_SLIDER_PARAM, 648),
    SIZE_CASE(LOGIN_S_ANONYMOUS_CONF_INFO_PARAM, 844),
    SIZE_CASE(LOGIN_S_ANONYMOUS_CONF_DETAIL, 2528),
    SIZE_CASE(LOGIN_S_CASCADING_JOIN_RESULT, 404),
    SIZE_CASE(LOGIN_S_REG_VERIFY_CODE_PARAM, 1348),
    SIZE_CASE(LOGIN_S_REG_CHECK_SLIDER_PARAM, 1296),
    SIZE_CASE(LOGIN_S_REG_SLIDER_RESULT, 792),
    SIZE_CASE(LOGIN_S_MEMBER_PRE_VERIFY_PARAM, 836),
    SIZE_CASE(LOGIN_S_USER_REGISTER_PARAM, 1732),
    SIZE_CASE(LOGIN_S_CHANGE_PWD_PARAM, 1160),
    SIZE_CASE(LOGIN_S_CHANGE_USER_INFO_PARAM, 2064),
    SIZE_CASE(LOGIN_S_QUERY_USER_INFO_PARAM, 560),
    SIZE_CASE(LOGIN_S_USER_QUERY_ITEM, 264),
    SIZE_CASE(LOGIN_S_USER_INFO, 3184),
    SIZE_CASE(LOGIN_S_INVITATION_CODE_INFO, 520),
    SIZE_CASE(LOGIN_S_CORP_RESOURCE, 36),
    SIZE_CASE(LOGIN_S_CORP_APPLICANT, 4112),
    SIZE_CASE(LOGIN_S_CORP_APPLICANT_LIST, 24),
    SIZE_CASE(LOGIN_S_VERSION_QUERY_PARAM, 904),
    SIZE_CASE(LOGIN_S_VERSION_INFO, 6808),
    SIZE_CASE(LOGIN_S_SDK_CHECK_PARAM, 104),
    SIZE_CASE(LOGIN_S_DOWNLOAD_PARAM, 780),
    SIZE_CASE(LOGIN_S_DOWNLOAD_PROGRESS, 24),
    SIZE_CASE(LOGIN_S_UPLOAD_INFO_PARAM, 524),
    SIZE_CASE(LOGIN_S_YRN_CONFIG_PARAM, 396),
    SIZE_CASE(LOGIN_S_KEYLOG_URL_PARAM, 776),
    SIZE_CASE(LOGIN_S_YRN_UPLOAD_PARAM, 776),
    SIZE_CASE(LOGIN_S_UPLOAD_INFO_RESULT, 3336),
    SIZE_CASE(LOGIN_S_AUDIT_JOB_RESULT, 3016),
    SIZE_CASE(LOGIN_S_AUDIT_REPORT_PARAM, 76),
    SIZE_CASE(LOGIN_S_AUDIT_STATUS_LIST, 24),
    SIZE_CASE(LOGIN_S_CA_CERT_QUERY_PARAM, 388),
    SIZE_CASE(LOGIN_S_CA_CERT_VERSION, 388),
    SIZE_CASE(LOGIN_S_REGION_CONTROL_PARAM, 276),
    SIZE_CASE(LOGIN_S_DETECT_TOKEN_PARAM, 656),
    SIZE_CASE(LOGIN_S_SIP_REGISTER_STATUS_PARAM, 168),
    SIZE_CASE(LOGIN_S_DEVICE_RESOURCE, 644),
    SIZE_CASE(StgServerList, 2084),
    SIZE_CASE(PortDetectGroupList, 7312),
    SIZE_CASE(ProjectionCodeParam, 1680),
    SIZE_CASE(ProjectionCodeResult, 164),
    SIZE_CASE(ControllerSliderResult, 160),
    SIZE_CASE(CredentialReq, 680),
    SIZE_CASE(OfflinePairReq, 932),
    SIZE_CASE(OfflinePairResult, 1032),
    SIZE_CASE(PairLink, 648),
    SIZE_CASE(PairLinkReport, 16),
    SIZE_CASE(NonceTicketReq, 548),
};

#undef SIZE_CASE

// Fields that later blocks hang on, in the sign-in parameter and result
// records.
#define OFFSET_CASE(type, field, bytes)                                                                      \
    {                                                                                                        \
#type "." #field, offsetof(type, field), bytes                                                       \
    }

// A size alone misses two fields of equal width that trade places, and growth that padding
// absorbs. Rows of one record rise in offset, so the first one to fail is the closest to the
// change. In LOGIN_S_SITE_INFO, num_of_media_node is at 172 + 15904 = 16076; a larger service
// access node would fail there, while the row for serviceAccessNode still passes.
const SizeCase kOffsets[] = {
    OFFSET_CASE(LOGIN_S_AUTH_PARAM, server_url, 2576),
    OFFSET_CASE(LOGIN_S_AUTH_PARAM, reserved1, 3092),
    OFFSET_CASE(LOGIN_S_AUTH_PARAM, app_auth, 3480),
    OFFSET_CASE(LOGIN_S_AUTH_PARAM, proxy_auth_a, 6060),
    OFFSET_CASE(LOGIN_S_AUTH_PARAM, reserved2, 13632),
    OFFSET_CASE(LOGIN_S_AUTH_PARAM, auth_token, 14144),
    OFFSET_CASE(LOGIN_S_AUTH_PARAM, sign_privacy, 17600),
    OFFSET_CASE(LOGIN_S_AUTH_PARAM, conf_mode, 20560),
    OFFSET_CASE(LOGIN_S_AUTH_PARAM, keep_server, 20756),
    OFFSET_CASE(LOGIN_S_AUTH_RESULT, name, 512),
    OFFSET_CASE(LOGIN_S_AUTH_RESULT, authFailPort, 1024),
    OFFSET_CASE(LOGIN_S_AUTH_RESULT, companyId, 1428),
    OFFSET_CASE(LOGIN_S_AUTH_RESULT, reserved, 1492),
    OFFSET_CASE(LOGIN_S_AUTH_RESULT, num_of_site, 2224),
    OFFSET_CASE(LOGIN_S_AUTH_RESULT, siteInfo, 2228),
    OFFSET_CASE(LOGIN_S_AUTH_RESULT, corpCfg, 318232),
    OFFSET_CASE(LOGIN_S_AUTH_RESULT, num_of_vmr, 319776),
    OFFSET_CASE(LOGIN_S_AUTH_RESULT, vmrCfgList, 319784),
    OFFSET_CASE(LOGIN_S_AUTH_RESULT, accessNumberCfgList, 319808),
    OFFSET_CASE(LOGIN_S_AUTH_RESULT, refreshValidPeriod, 321880),
    OFFSET_CASE(LOGIN_S_AUTH_RESULT, proxyValidPeriod, 323680),
    OFFSET_CASE(LOGIN_S_AUTH_RESULT, authRequestId, 324216),
    OFFSET_CASE(LOGIN_S_AUTH_RESULT, detectionSwitch, 324252),
    OFFSET_CASE(LOGIN_S_AUTH_RESULT, utcTime, 324664),
    OFFSET_CASE(LOGIN_S_AUTH_RESULT, qaxVqeParam, 324928),
    OFFSET_CASE(LOGIN_S_AUTH_RESULT, srvDomainNameStrategy, 325012),
    OFFSET_CASE(LOGIN_S_AUTH_RESULT, basicCallAbility, 325024),
    OFFSET_CASE(LOGIN_S_AUTH_RESULT, jwtToken, 325032),
    OFFSET_CASE(LOGIN_S_AUTH_RESULT, appCfg, 325040),
    OFFSET_CASE(LOGIN_S_AUTH_RESULT, signalProxyFlags, 325380),
    OFFSET_CASE(LOGIN_S_AUTH_RESULT, finalLoginAddr, 325404),
    OFFSET_CASE(LOGIN_S_AUTH_RESULT, enableLiteMode, 325664),
    OFFSET_CASE(LOGIN_S_SITE_INFO, priority, 100),
    OFFSET_CASE(LOGIN_S_SITE_INFO, serviceAccessNode, 172),
    OFFSET_CASE(LOGIN_S_SITE_INFO, num_of_media_node, 16076),
    OFFSET_CASE(LOGIN_S_SITE_INFO, mediaAccessNode, 16080),
    OFFSET_CASE(LOGIN_S_SITE_INFO, nearbyMediaNodeName, 30880),
    OFFSET_CASE(LOGIN_S_SITE_INFO, relationAccessStrategyNameList, 30944),
    OFFSET_CASE(LOGIN_S_SITE_INFO, relationStrategyNum, 31596),
    OFFSET_CASE(LOGIN_S_SERVICE_ACCESS_NODE, detectionAuthToken, 3328),
    OFFSET_CASE(LOGIN_S_SERVICE_ACCESS_NODE, detectionAuthTokenValidPeriod, 3396),
    OFFSET_CASE(LOGIN_S_SERVICE_ACCESS_NODE, detectionAuthPara, 3400),
    OFFSET_CASE(LOGIN_S_SERVICE_ACCESS_NODE, mmrDetectionGroup, 3530),
    OFFSET_CASE(LOGIN_S_SERVICE_ACCESS_NODE, privateLineLatency, 14028),
    OFFSET_CASE(LOGIN_S_SERVICE_ACCESS_NODE, regionName, 15056),
    OFFSET_CASE(LOGIN_S_SERVICE_ACCESS_NODE, confCtrlProxyFlag, 15124),
    OFFSET_CASE(LOGIN_S_SERVICE_ACCESS_NODE, websocketProxyFlag, 15900),
    OFFSET_CASE(LOGIN_S_DETECT_URI, latency, 162),
    OFFSET_CASE(LOGIN_S_MEDIA_ACCESS_NODE, siptlsIsActive, 896),
    OFFSET_CASE(LOGIN_S_MEDIA_ACCESS_NODE, sbcType, 1416),
    OFFSET_CASE(LOGIN_S_CORP_CFG_INFO, num_of_sensitive_word, 32),
    OFFSET_CASE(LOGIN_S_CORP_CFG_INFO, sensitiveWords, 40),
    OFFSET_CASE(LOGIN_S_CORP_CFG_INFO, networkMode, 48),
    OFFSET_CASE(LOGIN_S_CORP_CFG_INFO, rtcAppId, 60),
    OFFSET_CASE(LOGIN_S_CORP_CFG_INFO, paramNum, 460),
    OFFSET_CASE(LOGIN_S_CORP_CFG_INFO, paramList, 464),
    OFFSET_CASE(LOGIN_S_CORP_CFG_INFO, corpName, 472),
    OFFSET_CASE(LOGIN_S_CORP_CFG_INFO, videoBandwidthNum, 752),
    OFFSET_CASE(LOGIN_S_CORP_CFG_INFO, videoBandwidth, 760),
    OFFSET_CASE(LOGIN_S_CORP_CFG_INFO, appConfCtrlPara, 876),
    OFFSET_CASE(LOGIN_S_CORP_CFG_INFO, managePortalAddr, 976),
    OFFSET_CASE(LOGIN_S_CORP_CFG_INFO, voiceDamageDetectSimThresholdSet, 1536),
};

#undef OFFSET_CASE

} // namespace

TEST(AbiRecords, SizesFollowTheFieldLists)
{
    // EXPECT lets the loop go on after a mismatch, so one run names every record whose size
    // changed.
    for (const auto &c : kSizes) {
        EXPECT_EQ(c.actual, c.expected) << c.name;
    }
}

TEST(AbiRecords, FieldsSitAtTheirOffsets)
{
    // The name printed is the type and the field joined by a dot, such as
    // LOGIN_S_SITE_INFO.priority.
    for (const auto &c : kOffsets) {
        EXPECT_EQ(c.actual, c.expected) << c.name;
    }
}
