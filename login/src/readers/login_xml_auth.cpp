// login_xml_auth.cpp - the token answer of a sign-in and the release of the
// authentication result record.
//
// JsonParseUSGAuthResult runs on the "Login" thread; FreeAuthUserData runs on
// the "UI_Login" thread once the callbacks have returned, so the record has a
// single owner at every moment and no lock is needed.
#include <cinttypes>
#include <cstdlib>
#include <cstring>

#include "core/login_log.h"
#include "keso.h"
#include "readers/login_xml.h"
#include "track.h"
#include "zel_cfg.h"
#include "zel_login/codes.h"

namespace
{

using R = LOGIN_S_AUTH_RESULT;

// The token answer in reading order. Tokens are logged masked; account
// names, passwords and the binding and proxy tokens only by length.
const JsonFieldRow kAuthRows[] = {
    JSON_ROW(nullptr, "accessToken", Text, R, accessToken, Masked, "access_token = "),
    JSON_ROW(nullptr, "validPeriod", Int32, R, validPeriod, Plain, "expire = "),
    JSON_ROW(nullptr, "expireTime", Int32, R, expireTime, Plain, "expire_time = "),
    JSON_ROW(nullptr, "clientAccessMode", Int32, R, clientAccessMode, Plain, "client_access_mode = "),
    JSON_ROW(nullptr, "firstLogin", Bool, R, firstLogin, Plain, "is_first_login = "),
    JSON_ROW(nullptr, "firstSuccessLogin", Bool, R, firstSuccessLogin, Plain, "first_success_login = "),
    JSON_ROW(nullptr, "refreshToken", Text, R, refreshToken, Masked, "refresh_token = "),
    JSON_ROW(nullptr, "refreshValidPeriod", Int64, R, refreshValidPeriod, Plain, "refresh_expire = "),
    JSON_ROW("user", "userId", Text, R, userId, Length, "user_id.len = "),
    JSON_ROW("user", "freeUser", Bool, R, freeUser, Plain, "free_user = "),
    JSON_ROW("user", "companyId", Text, R, companyId, Plain, "company_id = "),
    JSON_ROW("user", "name", Text, R, name, Length, "name.len = "),
    JSON_ROW("user", "isBindPhone", Bool, R, isBindPhone, Plain, "is_bind_phone = "),
    JSON_ROW("user", "ucloginAccount", Text, R, ucloginAccount, Length, "uclogin_account.len = "),
    JSON_ROW("user", "password", Text, R, password, Length, "password.len = "),
    JSON_ROW("user", "status", Int32, R, status, Plain, "status = "),
    JSON_ROW("user", "paidAccount", Text, R, paidAccount, Length, "paid_account.len = "),
    JSON_ROW("user", "paidPassword", Text, R, paidPassword, Length, "paid_password.len = "),
    JSON_ROW("user", "grayUser", Bool, R, grayUser, Plain, "gray_user = "),
    JSON_ROW("user", "kelmarAccount", Text, R, kelmarAccount, Length, "kelmar_account.len = "),
    JSON_ROW("user", "thirdAccount", Text, R, thirdAccount, Length, "third_account.len = "),
    JSON_ROW("user", "appId", Text, R, appId, Length, "app_id.len = "),
    JSON_ROW("user", "weChatName", Text, R, weChatName, Length, "wechat_name.len = "),
    JSON_ROW("bindInfo", "bindStatus", Int32, R, bindStatus, Plain, "bind_status = "),
    JSON_ROW("bindInfo", "bindToken", Text, R, bindToken, Length, "bind_token.len = "),
    JSON_ROW("bindInfo", "name", Text, R, bindName, Length, "bind_name.len = "),
    JSON_ROW("bindInfo", "bindType", Int32, R, bindType, Plain, "bind_type = "),
    JSON_ROW("proxyToken", "accessToken", Text, R, proxyAccessToken, Length, "proxy_access_token.len = "),
    JSON_ROW("proxyToken", "refreshToken", Text, R, proxyRefreshToken, Length, "proxy_refresh_token.len = "),
    JSON_ROW("proxyToken", "validPeriod", Int64, R, proxyValidPeriod, Plain, "proxy_expire = "),
    JSON_ROW("user", "corpType", Int32, R, corpType, Plain, "corp_type = "),
    JSON_ROW(nullptr, "utcTime", Int64, R, utcTime, Plain, "utc_time = "),
    JSON_ROW("user", "adminType", Int32, R, adminType, Plain, "admin_type = "),
    JSON_ROW("user", "userType", Int32, R, userType, Plain, "user_type = "),
    JSON_ROW(nullptr, "oauth2Domain", Text, R, oauth2Domain, Plain, "oauth2Domain = "),
    JSON_ROW(nullptr, "localTakeoverMode", Int32, R, localTakeoverMode, Plain, "localTakeoverMode: "),
};
const JsonFieldTable kAuthFields(kAuthRows);

// Secret members of the token answer, wiped in the parsed tree before it is
// released.
const char *const kSecretPaths[][2] = {
    {nullptr, "accessToken"},      {nullptr, "refreshToken"},      {nullptr, "jwtToken"},
    {"user", "password"},          {"user", "paidPassword"},       {"bindInfo", "bindToken"},
    {"proxyToken", "accessToken"}, {"proxyToken", "refreshToken"},
};

void WipeSecrets(JsonView root)
{
    for (const auto &path : kSecretPaths) {
        const JsonView holder = path[0] != nullptr ? JsonMember(root, path[0]) : root;
        JsonWipeString(JsonMember(holder, path[1]));
    }
}

// A C-heap copy of a non-empty JWT, or null. A token holding a NUL byte is
// refused whole, as a text too long for a field is: cut, it is another token.
char *CopyJwt(JsonView value)
{
    const std::string_view text = value.text();
    const size_t len = text.size();
    if (len == 0 || text.find('\0') != std::string_view::npos) {
        return nullptr;
    }
    char *copy = static_cast<char *>(std::calloc(len + 1, 1));
    if (copy == nullptr) {
        LOG_ERR("malloc failed");
        return nullptr;
    }
    std::memcpy(copy, text.data(), len);
    return copy;
}

void SetCfgText(uint32_t id, const char *text)
{
    ZelSetGlobalCfg(id, text, static_cast<uint32_t>(std::strlen(text) + 1));
}

// Frees an adapter-allocated block and clears the pointer.
template <typename T> void FreeAdapterBlock(T **block)
{
    if (*block != nullptr) {
        KESO_MemFreeSetNull(block);
    }
}

void FreeCHeapText(char **text, const char *logLine)
{
    if (*text == nullptr) {
        return;
    }
    LOG_INFO("%s", logLine);
    KESO_SecureZero(*text, std::strlen(*text));
    std::free(*text);
    *text = nullptr;
}

void FreeSensitiveWords(LOGIN_S_CORP_CFG_INFO *corp)
{
    if (corp->sensitiveWords == nullptr) {
        return;
    }
    for (uint32_t i = 0; i < corp->num_of_sensitive_word; ++i) {
        KESO_MemFreeSetNull(&corp->sensitiveWords[i]);
    }
    KESO_MemFreeSetNull(&corp->sensitiveWords);
}

} // namespace

uint32_t JsonParseUSGAuthResult(const char *body, LOGIN_S_AUTH_RESULT *rst)
{
    if (body == nullptr || rst == nullptr) {
        LOG_ERR("pcJsonBody or pstAuthRst is empty!");
        return LOGIN_E_ERR_PARAM_INVALID;
    }
    JsonDocument doc;
    if (!doc.Parse(body)) {
        LOG_ERR("json parse failed, JsonBody: %s", LogStream::FilterWord(body, LOG_REG_TOKEN).c_str());
        return LOGIN_E_ERR_JSON_PARSE_FAILED;
    }
    const JsonView root = doc.Root();
    rst->bindStatus = 0;
    rst->adminType = -1;
    rst->userType = -1;
    LoginValueLine line;
    uint32_t errors = JsonReadFields(root, rst, kAuthFields, &line);
    FreeCHeapText(&rst->jwtToken, "free jwtToken"); // a replayed answer must not leak the first copy
    rst->jwtToken = CopyJwt(JsonMember(root, "jwtToken"));
    line.Masked("jwt_token = ", rst->jwtToken);

    // Only the fields written above can be over-long: their copies fail as a
    // whole and leave the field empty, which is what the store gets then.
    SetCfgText(CFG_ACCESS_TOKEN, rst->accessToken);
    SetCfgText(CFG_USER_ID, rst->userId);
    ZelSetGlobalInt32Cfg(CFG_LOCAL_TAKEOVER_MODE, rst->localTakeoverMode);
    const JsonView tokenIp = JsonMember(root, "tokenIp");
    if (tokenIp.isString()) {
        Track_SetStunInfo(tokenIp.asCString(), 0);
    }
    WipeSecrets(root);
    LoginLogCopyErrors(errors);
    LOG_INFO("%s", line.c_str());
    return 0;
}

void FreeAuthUserData(LOGIN_S_AUTH_RESULT *rst)
{
    if (rst == nullptr) {
        return;
    }
    LOGIN_S_CORP_CFG_INFO *corp = &rst->corpCfg;
    // Only the room passwords are secret in the lists; wiping just those
    // keeps a huge list of empty rooms from being touched page by page.
    LoginWipeVmrPasswords(rst->vmrCfgList, rst->num_of_vmr);
    FreeAdapterBlock(&rst->vmrCfgList);
    FreeAdapterBlock(&rst->accessNumberCfgList);
    FreeSensitiveWords(corp);
    FreeAdapterBlock(&corp->paramList);
    FreeAdapterBlock(&corp->videoBandwidth);
    FreeCHeapText(&rst->qaxVqeParam, "free qaxVqeParam");
    FreeCHeapText(&rst->jwtToken, "free jwtToken");
    FreeCHeapText(&rst->appCfg, "free appCfg");
    KESO_SecureZero(rst, sizeof(*rst));
}
