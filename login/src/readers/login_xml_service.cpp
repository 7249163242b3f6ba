// login_xml_service.cpp - the user-service-data answer: the top-level reader,
// the service template with its SIP account, and the terminal configuration.
//
// The sub-readers run in a fixed order because the corporate list and the
// user configuration carry values in common: corporate list, user
// configuration, corporate list again (inside the corporate switches), so a
// user value always wins.
#include <cinttypes>
#include <cstdlib>
#include <cstring>
#include <exception>

#include <json/writer.h>

#include "core/login_log.h"
#include "keso.h"
#include "readers/login_xml.h"
#include "zel_cfg.h"
#include "zel_login/codes.h"

namespace
{

using R = LOGIN_S_AUTH_RESULT;

// One line, ending with a line feed, as the terminal libraries expect it:
// jsoncpp's member order and number format, byte for byte.
std::string CompactText(const Json::Value &value)
{
    // Built once by the first call and then only read. The empty indentation is what makes jsoncpp
    // write everything on one line.
    static const Json::StreamWriterBuilder compact = [] {
        Json::StreamWriterBuilder b;
        b["indentation"] = "";
        return b;
    }();
    return Json::writeString(compact, value) + "\n";
}

// The rows have no parent object, so the table must be applied to the "detectionInfo" object
// itself and not to the service template around it.
const JsonFieldRow kDetectionRows[] = {
    JSON_ROW(nullptr, "detectionSwitch", Bool, R, detectionSwitch, Plain, "need_detect = "),
    JSON_ROW(nullptr, "networkDelay", UInt32, R, networkDelay, Plain, "network_delay = "),
    JSON_ROW(nullptr, "networkJitter", UInt32, R, networkJitter, Plain, "network_jitter = "),
    JSON_ROW(nullptr, "networkPacketLossRatio", UInt32, R, networkPacketLossRatio, Plain, "packet_loss = "),
    JSON_ROW(nullptr, "mmrProbeLinkage", Bool, R, mmrProbeLinkage, Plain, "mmr_probe_linkage = "),
};
const JsonFieldTable kDetectionFields(kDetectionRows);

void ParseDetectionInfo(JsonView value, LOGIN_S_AUTH_RESULT *rst)
{
    if (!value.isObject()) {
        return;
    }
    LoginValueLine line;
    JsonReadFields(value, rst, kDetectionFields, &line);
    LOG_INFO("%s", line.c_str());
}

// Second source of the impi: JsonParseServiceTP calls it only when the field is still empty after
// the SIP account was read. A missing or non-text member leaves the field as it was.
void ParseUserInfoImpi(JsonView serviceTp, LOGIN_S_AUTH_RESULT *rst)
{
    const JsonView userInfo = JsonMember(serviceTp, "userInfo");
    if (!userInfo.isObject()) {
        LOG_ERR("userInfo is null");
        return;
    }
    const JsonView impi = JsonMember(userInfo, "impi");
    if (!impi.isString()) {
        return;
    }
    LoginLogCopyErrors(JsonCopyString(impi, rst->impi, sizeof(rst->impi)));
    // Registered straight after the copy, so that later log lines containing the value are masked.
    LoginAddSensitiveWord(rst->impi, LOG_REG_IDENTITY);
}

void ParseRtcInfo(JsonView rtcInfo, LOGIN_S_AUTH_RESULT *rst)
{
    if (rtcInfo.isNull()) {
        return;
    }
    const JsonView appId = JsonMember(rtcInfo, "appId");
    if (appId.isString()) {
        // The copy and the registration must both precede the log line below, which prints this
        // field. When "appId" is no text, that line shows what the field held before.
        char *dest = rst->corpCfg.rtcAppId;
        LoginLogCopyErrors(JsonCopyString(appId, dest, sizeof(rst->corpCfg.rtcAppId)));
        LoginAddSensitiveWord(dest, LOG_REG_IDENTITY);
    }
    // The registered word is masked by the log library.
    LOG_INFO("JsonParseUSGRtcInfo, appid %s", rst->corpCfg.rtcAppId);
}

void ParsePrivacy(JsonView privacyCfg, LOGIN_S_AUTH_RESULT *rst)
{
    const JsonView version = JsonMember(privacyCfg, "privacyVersion");
    if (!version.isString()) {
        return;
    }
    LoginLogCopyErrors(JsonCopyString(version, rst->privacyVersion, sizeof(rst->privacyVersion)));
    LOG_INFO("privacyVersion = %s", rst->privacyVersion);
}

// Owns the slot's text through calloc and free, so whoever releases it later must use free. On
// entry the slot must be null or hold a terminated text from that allocator; an uninitialised
// pointer would be freed here.
void ReplaceCHeapText(char **slot, const std::string &text)
{
    if (*slot != nullptr) { // a second reading must not leak the first copy
        KESO_SecureZero(*slot, std::strlen(*slot));
        std::free(*slot);
        *slot = nullptr;
    }
    // The old text is already gone at this point, so a failed allocation leaves the slot null and
    // not pointing at freed memory.
    char *copy = static_cast<char *>(std::calloc(text.size() + 1, 1));
    if (copy == nullptr) {
        LOG_ERR("malloc error, strlen = %d", static_cast<int>(text.size()));
        return;
    }
    std::memcpy(copy, text.c_str(), text.size() + 1);
    *slot = copy;
}

// Can only confirm or raise the 0 that JsonParseAppCfg stores beforehand. If the member is no
// integer or the device has no IPv6 support, it returns and the 0 stands.
void ApplyIpv6Switch(JsonView appCfg)
{
    const JsonView ipv6 = JsonPath(appCfg, {"configuration", "switchConfig", "ipv6Enable"});
    if (!ipv6.isInt()) {
        return;
    }
    if (ZelGetGlobalInt32CfgWithDefVal(CFG_LOCAL_IPV6_SUPPORT, 0) == 0) {
        LOG_INFO("local not support ipv6.");
        return;
    }
    // Only 1 switches IPv6 on; another integer, such as 2, stores 0.
    ZelSetGlobalInt32Cfg(CFG_IPV6_ENABLE, ipv6.asInt() == 1 ? 1 : 0);
}

// Secrets of the service data, wiped in the parsed tree before release.
void WipeSecrets(JsonView root)
{
    const JsonView serviceTp = JsonMember(root, "serviceTp");
    JsonWipeString(JsonPath(serviceTp, {"sipInfo", "pwd"}));
    const JsonView sites = JsonMember(serviceTp, "siteInfoList");
    if (sites.isArray()) {
        // The loop variable is a view into the tree, not a copy of the site, so the wipe reaches
        // the parsed document itself.
        for (JsonView site : sites.elements()) {
            JsonWipeString(JsonPath(site, {"accessStrategy", "service_access_node", "detectionAuthToken"}));
        }
    }
    const JsonView rooms = JsonMember(root, "vmrCfgList");
    if (rooms.isArray()) {
        for (JsonView room : rooms.elements()) {
            JsonWipeString(JsonMember(room, "guestpwd"));
            JsonWipeString(JsonMember(room, "hostpwd"));
        }
    }
}

} // namespace

// Fills the account fields and adds up the copy errors, which are logged once at the end and do
// not change the result. Only a null record gives an error; a missing "sipInfo" is logged and
// returns 0 with the record untouched.
uint32_t JsonParseUSGSipInfo(JsonView value, LOGIN_S_AUTH_RESULT *rst)
{
    if (rst == nullptr) {
        return LOGIN_E_ERR_PARAM_INVALID;
    }
    if (!value.isObject()) {
        LOG_ERR("sipInfo is null");
        return 0;
    }
    uint32_t errors = JsonCopyString(JsonMember(value, "impu"), rst->impu, sizeof(rst->impu));
    LoginAddSensitiveWord(rst->impu, LOG_REG_IDENTITY);
    errors += JsonCopyString(JsonMember(value, "impi"), rst->impi, sizeof(rst->impi));
    LoginAddSensitiveWord(rst->impi, LOG_REG_IDENTITY);

    // The record holds the inverse flag of the member: 1 for "pwdType": 0.
    rst->pwdType = 0;
    const JsonView pwdType = JsonMember(value, "pwdType");
    // "pwdType": 0 gives 1 and "pwdType": 1 gives 0. A missing or negative value fails the test
    // and keeps the 0 stored above.
    if (pwdType.isUInt()) {
        rst->pwdType = pwdType.asUInt() == 0 ? 1u : 0u;
    }
    errors += JsonCopyString(JsonMember(value, "pwd"), rst->pwd, sizeof(rst->pwd));
    errors += JsonCopyString(JsonMember(value, "domain"), rst->domain, sizeof(rst->domain));
    // The default has to be stored before the member is read; in the other order it would
    // overwrite the value from the answer.
    rst->funcType = 5;
    JsonParseInt(JsonMember(value, "funcType"), &rst->funcType);
    errors += JsonCopyString(JsonMember(value, "funcTypeTerminalScene"), rst->funcTypeTerminalScene,
                             sizeof(rst->funcTypeTerminalScene));

    // The log line is put together from harmless fields only: pwd, impu and impi are left out on
    // purpose and should stay out.
    LoginValueLine line;
    line.Number("sipInfo pwdType = ", rst->pwdType);
    line.Text("sipInfo domain = ", rst->domain);
    line.Number("sipInfo funcType = ", rst->funcType);
    line.Text("sipInfo funcTypeTerminalScene = ", rst->funcTypeTerminalScene);
    LOG_INFO("%s", line.c_str());
    LoginLogCopyErrors(errors);
    return 0;
}

void JsonParseServiceTP(JsonView value, LOGIN_S_AUTH_RESULT *rst)
{
    if (!value.isObject()) {
        LOG_ERR("parse serviceTp error");
        return;
    }
    const JsonView tpName = JsonMember(value, "serviceTpName");
    if (tpName.isString()) {
        LOG_INFO("serviceTpName = %s", tpName.asCString());
    }
    // A failed copy is only logged; the rest of the service template is still read.
    uint32_t err = JsonCopyString(JsonMember(value, "srvDomainNameStrategy"), rst->srvDomainNameStrategy,
                                  sizeof(rst->srvDomainNameStrategy));
    if (err != 0) {
        LOG_INFO("copy srvDomainNameStrategy return err:%" PRIu32, err);
    }
    const JsonView regionMode = JsonPath(value, {"serviceTpSwitch", "switchRegionMode"});
    if (regionMode.isInt()) {
        rst->switchRegionMode = regionMode.asInt();
        LOG_INFO("shouldSwitchRegion value:%d", rst->switchRegionMode);
    }
    JsonParseUSGSipInfo(JsonMember(value, "sipInfo"), rst);
    // The SIP account takes precedence: "userInfo" is consulted only if no impi is in the record
    // after the call above. Reading it earlier would let the account overwrite it.
    if (rst->impi[0] == '\0') {
        ParseUserInfoImpi(value, rst);
    }
    ParseDetectionInfo(JsonMember(value, "detectionInfo"), rst);
    JsonParseUSGSiteList(value, rst);
    LOG_INFO("num_of_site = %" PRIu32, rst->num_of_site);
    ParseRtcInfo(JsonMember(value, "rtcInfo"), rst);
    const JsonView opsUri = JsonMember(value, "opsUri");
    if (opsUri.isString()) {
        LoginLogCopyErrors(JsonCopyString(opsUri, rst->opsUri, sizeof(rst->opsUri)));
        LOG_INFO("opsUri = %s", rst->opsUri);
    }
}

// The member is a JSON document packed into a text, so it is parsed a second time here. The record
// gets the rewritten compact form and not the received text.
void JsonParseAppCfg(JsonView value, LOGIN_S_AUTH_RESULT *rst)
{
    if (!value.isString()) {
        LOG_INFO("JsonParseAppCfg appCfg is not json string");
        return;
    }
    try {
        // Switched off before parsing, so a malformed configuration leaves IPv6 disabled. A member
        // that is no text returned earlier and leaves the setting unchanged.
        ZelSetGlobalInt32Cfg(CFG_IPV6_ENABLE, 0);
        Json::Value appCfg;
        // On failure the function returns before the heap text is replaced, so an earlier appCfg
        // stays in the record.
        if (!JsonParseBody(value.asCString(), &appCfg)) {
            LOG_INFO("JsonParseAppCfg is error");
            return;
        }
        std::string compact = CompactText(appCfg);
        ApplyIpv6Switch(appCfg);
        ReplaceCHeapText(&rst->appCfg, compact);
        LOG_INFO("appCfgObj:\r\n%s", JsonViewText(appCfg).c_str());
    } catch (const std::exception &) {
        // Exceptions from jsoncpp or from string allocation end here, so the callers go on with
        // the remaining sections.
        LOG_ERR("JsonParseAppCfg catch error.");
    }
}

// Only a null argument or an unparsable body gives an error. Once the tree stands, the section
// readers run one after another and their problems do not change the result, so 0 does not mean
// that every section was present.
uint32_t JsonParseUSGUserServiceData(const char *body, LOGIN_S_AUTH_RESULT *rst)
{
    if (body == nullptr || rst == nullptr) {
        return LOGIN_E_ERR_PARAM_INVALID;
    }
    JsonDocument doc;
    if (!doc.Parse(body)) {
        LOG_ERR("parse error!");
        return LOGIN_E_ERR_JSON_PARSE_FAILED;
    }
    const JsonView root = doc.Root();
    const JsonView corpCfg = JsonMember(root, "corpCfg");
    const JsonView userCfg = JsonMember(root, "userCfg");
    JsonParseAppCfg(JsonMember(root, "termCfg"), rst);
    LOG_INFO("parse root userCfg: %s", JsonViewText(userCfg).c_str());
    JsonParseServiceTP(JsonMember(root, "serviceTp"), rst);
    // From here to JsonParseUSGCorpCfgInfo the order matters. The corporate list comes first, the
    // user configuration overrides the values they share, and the corporate switches run only
    // after it. Moving a call can change which value ends up in the record.
    JsonParseUSGCorpCfgParamList(corpCfg, &rst->corpCfg);
    JsonParseUserServiceDataUserQAXConfig(root, rst);
    JsonParseUSGUserCfgInfo(userCfg, rst);
    JsonParseUSGCorpCfgInfo(corpCfg, &rst->corpCfg);
    JsonParseVMRCfgList(JsonMember(root, "vmrCfgList"), rst);
    JsonParseAccessNumber(JsonMember(root, "accessNumberCfgList"), rst);
    ParsePrivacy(JsonMember(root, "privacyCfg"), rst);
    JsonParseWebinarVmrList(JsonMember(root, "webInarVmrCfgList"), rst);
    // Has to stay behind the last reader: the SIP and room passwords are wiped in the tree from
    // which the calls above take their values.
    WipeSecrets(root);
    return 0;
}
