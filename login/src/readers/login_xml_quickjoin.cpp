// login_xml_quickjoin.cpp - the reader of the quick-join answer: the
// conference and its anonymous account, then the service data of a sign-in
// (terminal configuration, sites, corporate parameters, media-engine
// parameters) into the embedded LOGIN_S_AUTH_RESULT.
#include <cstdint>
#include <cstring>
#include <string>

#include "core/login_log.h"
#include "readers/login_xml.h"
#include "readers/login_xml_guest.h"
#include "zel_cfg.h"
#include "zel_login/codes.h"

namespace
{

// clang-format off
using CONF = LOGIN_S_ANONYMOUS_CONF_INFO;
// A row names the parent object (null for the top level), the member, its type and the target
// field. Only confCompanyId is marked Plain with a label for the log line. The passwords and
// tokens must keep None, or their text could reach the log.
const JsonFieldRow kConfRows[] = {
    JSON_ROW("confInfo", "accessCode", Text, CONF, access_code, None, nullptr),
    JSON_ROW("confInfo", "confID", Text, CONF, conf_id, None, nullptr),
    JSON_ROW("confInfo", "confPwd", Text, CONF, conf_pwd, None, nullptr),
    JSON_ROW("confInfo", "mediaType", Text, CONF, media_type, None, nullptr),
    JSON_ROW("confInfo", "confCompanyId", Text, CONF, conf_company_id, Plain, "confCompanyId : "),
    JSON_ROW("accountInfo", "account", Text, CONF, account, None, nullptr),
    JSON_ROW("accountInfo", "password", Text, CONF, password, None, nullptr),
    JSON_ROW("accountInfo", "accessUrl", Text, CONF, access_url, None, nullptr),
    JSON_ROW("accountInfo", "pwdType", Text, CONF, pwd_type, None, nullptr),
    JSON_ROW("accountInfo", "accountType", Int32, CONF, account_type, None, nullptr),
    JSON_ROW("accountInfo", "accessToken", Text, CONF, access_token, None, nullptr),
    JSON_ROW("accountInfo", "refreshToken", Text, CONF, refresh_token, None, nullptr),
    JSON_ROW("accountInfo", "validPeriod", Int64, CONF, valid_period, None, nullptr),
    JSON_ROW(nullptr, "uuid", Text, CONF, uuid, None, nullptr),
};
const JsonFieldTable kConfFields(kConfRows);
// clang-format on

// "1" exactly.
uint32_t IsOne(JsonView value)
{
    // Only the text counts: the number 1 and the text "01" both give 0.
    return value.isString() && std::strcmp(value.asCString(), "1") == 0 ? 1 : 0;
}

// A whole decimal i32 text ("-3", "12"); anything else leaves `role` as it was.
void ReadConfRole(JsonView value, int32_t *role)
{
    const std::string_view text = value.text();
    // Eleven characters hold the longest 32-bit text, "-2147483648". The limit also bounds the
    // digits, so the 64-bit sum below cannot overflow.
    if (!value.isString() || text.empty() || text.size() > 11) {
        return;
    }
    // Starts behind an optional sign; a text that is only a sign has no digits left and is refused
    // next.
    size_t i = text[0] == '-' || text[0] == '+' ? 1 : 0;
    if (i == text.size()) {
        return;
    }
    int64_t number = 0;
    for (; i < text.size(); ++i) {
        if (text[i] < '0' || text[i] > '9') {
            return;
        }
        number = number * 10 + (text[i] - '0');
    }
    number = text[0] == '-' ? -number : number;
    // Ten digits can still be out of range: "2147483648" passes the length test and is dropped
    // here, so `role` keeps its value.
    if (number >= INT32_MIN && number <= INT32_MAX) {
        *role = static_cast<int32_t>(number);
    }
}

void WipeSecrets(JsonView root)
{
    for (const char *name : {"password", "accessToken", "refreshToken"}) {
        JsonWipeString(JsonPath(root, {"accountInfo", name}));
    }
    JsonWipeString(JsonPath(root, {"confInfo", "confPwd"}));
}

} // namespace

// The error checks come before the first write, so an error answer leaves the record and the
// global access token as they were.
uint32_t JsonParseAnonymousConfInfoResult(JsonView root, LOGIN_S_ANONYMOUS_CONF_INFO *info)
{
    const JsonView code = JsonMember(root, "error_code");
    // A numeric code, even 0, is treated as a malformed answer. A text code goes on to the next
    // branch and is turned into a service error.
    if (code.type() == JsonView::Type::Signed || code.type() == JsonView::Type::Unsigned) {
        LOG_ERR("not found error_code");
        return LOGIN_E_ERR_JSON_PARSE_FAILED;
    }
    if (!code.isNull()) {
        LOG_ERR("INFO : %s", code.asCString());
        const JsonView message = JsonMember(root, "error_msg");
        if (message.isString()) {
            LOG_INFO("error_msg : %s", message.asCString());
        }
        return ParseQuorvelErrorCodeBase(code.asCString(), MMC_ERRCODE_BASE);
    }
    const JsonView confInfo = JsonMember(root, "confInfo");
    LoginValueLine line;
    LoginLogCopyErrors(JsonReadFields(root, info, kConfFields, &line));
    info->conf_mode = JsonConfModeValue(JsonMember(confInfo, "confMode"));
    info->webinar = IsOne(JsonMember(confInfo, "webinar"));
    ReadConfRole(JsonMember(confInfo, "confRole"), &info->conf_role);
    JsonParseWebinarParam(confInfo, info->webinar_param, sizeof(info->webinar_param));
    info->allow_audience = IsOne(JsonMember(confInfo, "allowAudience"));
    info->pause = IsOne(JsonMember(confInfo, "pause"));
    LOG_INFO("confMode : %u, %s", info->conf_mode, line.c_str());
    // The length includes the terminator: a token "abc" is passed with 4, an empty one with 1.
    // This must follow the table read, which fills access_token.
    ZelSetGlobalCfg(CFG_ACCESS_TOKEN, info->access_token,
                    static_cast<uint32_t>(strnlen(info->access_token, sizeof(info->access_token)) + 1));
    return 0;
}

uint32_t JsonParseAnonymousUserDataResult(const char *body, LOGIN_S_ANONYMOUS_JOIN_RESULT *result)
{
    if (body == nullptr || result == nullptr) {
        return LOGIN_E_ERR_PARAM_INVALID;
    }
    JsonDocument doc;
    if (!doc.Parse(body)) {
        LOG_ERR("parse error!");
        return LOGIN_E_ERR_JSON_PARSE_FAILED;
    }
    const JsonView root = doc.Root();
    LOGIN_S_AUTH_RESULT *rst = &result->auth_result;
    LOG_INFO("AnonymousUserData JsonParseAppCfg");
    JsonParseAppCfg(JsonMember(root, "termCfg"), rst);
    // The result is kept but not tested here. After a conference error the service data is still
    // read and the secrets are still wiped, so a non-zero return can come with a partly filled
    // auth_result.
    const uint32_t ret = JsonParseAnonymousConfInfoResult(root, &result->conf_info);
    JsonParseServiceTP(JsonMember(root, "serviceTp"), rst);
    // The corporate list goes before the user configuration, as in the user-service-data reader,
    // because the two carry common values and the user's must win.
    JsonParseUSGCorpCfgParamList(JsonMember(root, "corpCfg"), &rst->corpCfg);
    JsonParseUserServiceDataUserQAXConfig(root, rst);
    // Runs last because the readers above copy the password and tokens out of this tree.
    WipeSecrets(root);
    return ret;
}
