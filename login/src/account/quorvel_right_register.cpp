// quorvel_right_register.cpp - registration (requests 18 to 22) and the
// password requests (23, 24, 25, 2, 47): registration-server exchanges,
// each ending with its one result event.
//
// Threads: worker thread only (the registration server, the kept
// verification-code request and the take-over cycle live there).
#include <json/json.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "account/quorvel_right_account.h"
#include "commlib.h"
#include "core/login_log.h"
#include "core/login_msg.h"
#include "core/login_text.h"
#include "keso.h"
#include "readers/login_xml.h"
#include "readers/login_xml_account.h"
#include "readers/login_xml_short.h"
#include "recovery/quorvel_right_takeover.h"
#include "zel_cfg.h"
#include "zel_login/codes.h"

namespace
{

constexpr uint32_t kPost = ZEL_HTTP_METHOD_POST;
constexpr uint32_t kPut = ZEL_HTTP_METHOD_PUT;
constexpr AccountServer kReg = AccountServer::Register;
constexpr AccountMapping kTry = AccountMapping::Try;
constexpr AccountMapping kRet = AccountMapping::Ret;

// Also the route of a slider request while local take-over mode is on; see
// RegisterRequestSliderEx.
const AccountRoute kVerifyCode = {"/v1/usg/acs/user-verify-code/send", kPost, kReg, kTry};
const AccountRoute kSlider = {"/v1/usg/acs/auth/slideverifycode/send", kPost, kReg, kTry};
const AccountRoute kCheckSlider = {"/v1/usg/acs/auth/slideverifycode/check", kPost, kReg, kTry};
const AccountRoute kPreVerify = {"/v1/usg/dcs/member/pre-verify", kPost, kReg, kTry};
// Same path as kChangeUserInfo: POST registers a member and PUT changes one, so the method alone
// tells the two requests apart.
const AccountRoute kRegister = {"/v1/usg/dcs/member", kPost, kReg, kTry};
const AccountRoute kSendCode = {"/v1/usg/acs/verifycode/send", kPost, kReg, kTry};
const AccountRoute kCheckCode = {"/v1/usg/acs/verifycode/check", kPut, kReg, kTry};
const AccountRoute kResetPwd = {"/v1/usg/acs/password/reset", kPut, kReg, kRet};
const AccountRoute kChangePwd = {"/v1/usg/acs/password", kPut, kReg, kRet};
const AccountRoute kChangeUserInfo = {"/v1/usg/dcs/member", kPut, kReg, kRet};

// The service's answer of a slider asked on another site.
constexpr uint32_t kSiteChange = 206010074;
constexpr uint32_t kSiteChangeNotify = 2;
// Used by loginChangePwd when the record names no port.
constexpr uint32_t kHttpsPort = 443;

// Most properties whose copy fits one event.
static_assert(LOGIN_MAX_USER_PROPERTY_NUM * sizeof(LOGIN_S_USER_PROPERTY) <= LOGIN_MSG_MAX_BODY,
              "a full property list fits one event");

// The message's copy of a handler's record; null (its event posted with
// LOGIN_E_ERR_PARAM_INVALID) when the request came without one.
template <typename T> T *Record(void *body, const char *name, uint32_t event)
{
    // The failure event is posted here, so a handler that gets null must return without posting
    // another.
    if (body == nullptr) {
        LOG_ERR("%s failed,param is invalid", name);
        MsgNotify(event, LOGIN_E_ERR_PARAM_INVALID, 0, nullptr, 0);
    }
    // A view of the message's own body, not a copy. Handlers that wipe the record after use clear
    // the message itself.
    return static_cast<T *>(body);
}

// ---- verification code and take-over ------------------------------------------------

uint32_t ResendVerifyCode(void *request, uint32_t size)
{
    // The kept request comes back as untyped bytes; the size is tested before they are treated as
    // the record.
    if (size != sizeof(LOGIN_S_REG_VERIFY_CODE_PARAM)) {
        return LOGIN_E_ERR_PARAM_INVALID;
    }
    // Passing true keeps a failing resend from starting another take-over cycle.
    return RegisterRequestVerifyCode(static_cast<LOGIN_S_REG_VERIFY_CODE_PARAM *>(request), true);
}

// A failure that suggests an outage, in a cloud deployment without local
// take-over mode: worth asking the take-over server.
bool TakeoverApplies(uint32_t result, uint32_t status)
{
    // Compared with 1 exactly, so any other return value counts as no.
    if (zel_login_is_need_takeover_error(result, status) != 1) {
        return false;
    }
    // Asked last, so the deployment and the mode matter only for a failure that already qualifies.
    return QuorvelTakeoverModeMatches();
}

// Called once the exchange has succeeded, with the reader's result, so the host goes out even when
// the answer could not be read.
void PostHostResult(uint32_t result, uint32_t leftTime)
{
    const char *host = g_stRegisterServer.acServer;
    MsgNotify(LOGIN_E_EVT_REG_REQUEST_VERIFY_CODE_RESULT, result, leftTime, host,
              static_cast<uint32_t>(strnlen(host, sizeof(g_stRegisterServer.acServer)) + 1));
}

// ---- slider ---------------------------------------------------------------------------

// One slider exchange against `host` (the registration port). With `site`
// set, a site-change answer's site is read into it; `siteRead` is that
// read's result.
uint32_t RegisterRequestSliderEx(const LOGIN_S_REG_SLIDER_PARAM &param, const char *host,
                                 LOGIN_S_REG_SLIDER_RESULT *result, LOGIN_S_SITE_CHANGE_INFO *site,
                                 uint32_t *siteRead)
{
    // Read on each call, so a changed setting applies from the next slider exchange, even between
    // the two exchanges of one site change.
    const bool takeoverMode = ZelGetGlobalInt32CfgWithDefVal(CFG_LOCAL_TAKEOVER_MODE, 0) != 0;
    AccountJsonBody body(sizeof(param));
    body.Field("user", param.user)
        .Number("clientType", param.clientType)
        .Number("checkType", param.checkType);
    AccountCall call;
    call.body = &body.Done();
    // The host is the caller's, but the port stays that of the registration server, so a site
    // reached through a site change must listen on the same port.
    call.host = host;
    call.port = g_stRegisterServer.ulPort;
    LoginAnswer answer;
    std::string url;
    // The setting changes the route alone; the body stays that of a slider request.
    const uint32_t sent = AccountExchange(takeoverMode ? kVerifyCode : kSlider, call, &answer, &url);
    if (sent != 0) {
        return sent;
    }
    // Both reads take place inside the lambda, because AccountRead releases the answer as soon as
    // it returns and the text is gone after that.
    return AccountRead(url, &answer, [&](const char *text) {
        const uint32_t ret = JsonParseRegRequestSliderRes(text, result);
        // A null site means that the caller does not follow another move. The code is then
        // returned like any other failure, and siteRead, which may be null too, is left alone.
        if (ret == kSiteChange && site != nullptr) {
            *siteRead = JsonParseErrnoData_GetSite(text, site);
        }
        return ret;
    });
}

uint32_t RegisterRequestSlider(const LOGIN_S_REG_SLIDER_PARAM &param)
{
    LOGIN_S_REG_SLIDER_RESULT result{};
    LOGIN_S_SITE_CHANGE_INFO site{};
    uint32_t siteRead = 0;
    // The first try goes to the registration server and passes a site record, which allows one
    // site change.
    uint32_t ret = RegisterRequestSliderEx(param, g_stRegisterServer.acServer, &result, &site, &siteRead);
    if (ret == kSiteChange) {
        if (siteRead != 0 || site.siteDomain[0] == '\0') {
            // No site to move to: a move to an empty host would fail later.
            LOG_ERR("site change without a site domain");
            // The final event then reports a parse failure in place of the site-change code, as no
            // change takes place.
            ret = LOGIN_E_ERR_JSON_PARSE_FAILED;
        } else {
            // Posted before the second exchange, so the receiver learns of the new site ahead of
            // the slider result.
            MsgNotify(LOGIN_E_EVT_USG_CHANGE_SITE_REQUEST_NOTIFY, kSiteChange, kSiteChangeNotify, &site,
                      sizeof(site));
            // The first read may have left allocated images in the result. They are released and
            // the record is zeroed, so the second read starts empty and the cleanup below cannot
            // release an old pointer twice.
            LoginReleaseSliderResult(&result);
            result = LOGIN_S_REG_SLIDER_RESULT{};
            // Without a site record the second exchange cannot lead to a third: a server that
            // answers with a site change again ends the request with that code.
            ret = RegisterRequestSliderEx(param, site.siteDomain, &result, nullptr, nullptr);
            if (ret == 0) {
                // Set after a move that succeeded, so the receiver can tell which site issued this
                // slider.
                LoginCopyText(result.siteDomain, sizeof(result.siteDomain), site.siteDomain);
            }
        }
    }
    if (ret == 0) {
        // The images go with the event: its release row frees them.
        MsgNotify(LOGIN_E_EVT_REG_REQUEST_SLIDER_RESULT, 0, 0, &result, sizeof(result));
    } else {
        // Reached with a zeroed record when the exchange failed, or with a partly filled one when
        // the reader did; no event takes over the images here.
        LoginReleaseSliderResult(&result);
        MsgNotify(LOGIN_E_EVT_REG_REQUEST_SLIDER_RESULT, ret, 0, nullptr, 0);
    }
    // Clears the local record after its pointers have been handed on or released. The images
    // themselves are not touched, as after a success they belong to the event.
    KESO_SecureZero(&result, sizeof(result));
    return ret;
}

// ---- the token steps ------------------------------------------------------------------

// Posts `event` with param2 and the token text on success, no body on a
// failure, and wipes the token.
void PostToken(uint32_t event, uint32_t result, uint32_t param2, char *token)
{
    // The event body has the fixed size LOGIN_ACCOUNT_TOKEN_SIZE whatever the length of the token,
    // so a receiver can rely on that size.
    MsgNotify(event, result, param2, result == 0 ? token : nullptr,
              result == 0 ? LOGIN_ACCOUNT_TOKEN_SIZE : 0);
    // Done after the post, which still needs the text, and also on a failure, since a reader may
    // have written part of a token before it gave up.
    KESO_SecureZero(token, LOGIN_ACCOUNT_TOKEN_SIZE);
}

// A token step: send, read with `read` (param2 and the token), post.
template <typename Read>
uint32_t TokenStep(uint32_t event, const AccountRoute &route, const AccountCall &call, Read &&read)
{
    // The reader is handed this buffer without a size, so each reader used with TokenStep has to
    // keep within LOGIN_ACCOUNT_TOKEN_SIZE, terminator included.
    char token[LOGIN_ACCOUNT_TOKEN_SIZE] = {0};
    uint32_t param2 = 0;
    LoginAnswer answer;
    std::string url;
    uint32_t result = AccountExchange(route, call, &answer, &url);
    if (result == 0) {
        result = AccountRead(url, &answer, [&](const char *text) { return read(text, &param2, token); });
        LOG_INFO("uiRet:%d", static_cast<int>(result));
    }
    // Reached on success and failure alike, so each token step posts one event. After a failed
    // exchange param2 is still 0.
    PostToken(event, result, param2, token);
    return result;
}

// An exchange whose event carries only its result (reset, change password).
uint32_t PlainStep(uint32_t event, const AccountRoute &route, const AccountCall &call, const char *failLog)
{
    LoginAnswer answer;
    std::string url;
    const uint32_t result = AccountExchange(route, call, &answer, &url);
    if (result != 0) {
        LOG_ERR("%s fail, ret:%u response: %u", failLog, result, answer.status());
    }
    // There is no AccountRead to release the answer on success, so it is done here, after the
    // status has been logged.
    answer.Release();
    MsgNotify(event, result, 0, nullptr, 0);
    return result;
}

// ---- change user info -----------------------------------------------------------------

WipedText ChangeUserInfoBody(const LOGIN_S_CHANGE_USER_INFO_PARAM &param)
{
    Json::Value root(Json::objectValue);
    // The property count decides the form of the body: above 0 it holds propertyList and the
    // record's name is ignored; at 0 it holds the name alone.
    if (param.property_count > 0) {
        Json::Value list(Json::arrayValue);
        // Relies on ChangeUserInfo having refused a null list and a count over the limit before
        // this runs.
        for (uint32_t i = 0; i < param.property_count; ++i) {
            Json::Value item(Json::objectValue);
            item["propertyKey"] = AccountText(param.property_list[i].propertyKey);
            item["propertyValue"] = AccountText(param.property_list[i].propertyValue);
            list.append(item);
        }
        root["propertyList"] = list;
    } else {
        root["name"] = AccountText(param.name);
    }
    Json::StreamWriterBuilder writer;
    return WipedText(Json::writeString(writer, root));
}

uint32_t ChangeUserInfo(LOGIN_S_CHANGE_USER_INFO_PARAM *param)
{
    LOG_INFO("run at here ChangeUserInfo");
    const uint32_t count = param->property_count;
    uint32_t guard = 0;
    // The refusals are collected in guard, so they share one event and one return. A count of 0
    // needs no list and passes.
    if (count > 0 && param->property_list == nullptr) {
        guard = LOGIN_E_ERR_PARAM_INVALID;
    } else if (count > LOGIN_MAX_USER_PROPERTY_NUM) {
        // The event returns the whole list, and the static_assert above proves that a list at the
        // limit still fits. One entry more is refused before the server has changed anything.
        guard = LOGIN_E_ERR_MSG_TOO_LARGE;
    }
    LOGIN_S_USER_PROPERTY *copy = nullptr;
    if (guard == 0 && count > 0) {
        // Allocated before the exchange: were it done afterwards, a lack of memory would report a
        // failure for a change that the server had already made.
        copy = LoginAllocList<LOGIN_S_USER_PROPERTY>(count);
        if (copy == nullptr) {
            LOG_ERR("KESO_MemMallocSetNull error");
            guard = LOGIN_E_ERR_MALLOC_FAILED;
        } else {
            // The event sends this copy, so it does not depend on the caller's list.
            std::memcpy(copy, param->property_list, count * sizeof(LOGIN_S_USER_PROPERTY));
        }
    }
    if (guard != 0) {
        MsgNotify(LOGIN_E_EVT_USG_CHANGE_USER_INFO_RESULT, guard, count, nullptr, 0);
        return guard;
    }
    const WipedText body = ChangeUserInfoBody(*param);
    AccountCall call;
    call.body = &body;
    call.token = param->token;
    // With a count of 0 the size is 0 and copy is null, so the success event has no body.
    const uint32_t bodySize = static_cast<uint32_t>(count * sizeof(LOGIN_S_USER_PROPERTY));
    LoginAnswer answer;
    std::string url;
    const uint32_t result = AccountExchange(kChangeUserInfo, call, &answer, &url);
    if (result != 0) {
        LOG_ERR("GetErrnoFromHttpRetExt fail, ret:%u response: %u", result, answer.status());
        MsgNotify(LOGIN_E_EVT_USG_CHANGE_USER_INFO_RESULT, result, count, nullptr, 0);
    } else {
        // The server's answer is not read; the event returns the properties that were sent.
        MsgNotify(LOGIN_E_EVT_USG_CHANGE_USER_INFO_RESULT, 0, count, copy, bodySize);
        // The request took the caller's list over; it is released on success.
        std::free(param->property_list);
        // Cleared because the record outlives this function, and a second free of the list would
        // corrupt the heap.
        param->property_list = nullptr;
    }
    KESO_MemFreeD(copy, __LINE__, LOGIN_SOURCE_FILE);
    return result;
}

} // namespace

// ---- handlers --------------------------------------------------------------------------

uint32_t RegisterRequestVerifyCode(const LOGIN_S_REG_VERIFY_CODE_PARAM *param, bool resend)
{
    if (param == nullptr) {
        LOG_ERR("input param is null");
        return LOGIN_E_ERR_PARAM_INVALID;
    }
    AccountJsonBody body(sizeof(*param));
    body.Field("user", param->user)
        .Number("verifyType", param->verifyType)
        .Field("slideToken", param->slideToken);
    AccountCall call;
    call.body = &body.Done();
    // The call keeps a pointer to this text, so it needs a named variable that lives until the
    // exchange has returned; a temporary would be gone by then.
    const std::string language = AccountText(param->acceptLanguage);
    call.acceptLanguage = language.c_str();
    LoginAnswer answer;
    std::string url;
    uint32_t result = AccountExchange(kVerifyCode, call, &answer, &url);
    // Tested before the answer is read, so failures of the exchange can start a take-over, while
    // an answer that arrived but could not be parsed cannot.
    if (result != 0 && !resend && TakeoverApplies(result, answer.status())) {
        // The kept request's event comes with the cycle's outcome: the
        // resend's, or the kept result when no address takes over (also at
        // once when no probe could be started).
        TakeoverKeepVerifyCodeRequest(param, sizeof(*param), result, ResendVerifyCode);
        TakeoverProbeInfo info;
        // The account goes into the probe as a copy, because the handler wipes the request record
        // once this function returns.
        info.account = AccountText(param->user);
        SendMcsTakeoverProbeImpl(info, 0, 1);
        return result;
    }
    uint32_t leftTime = 0;
    if (result == 0) {
        result = AccountRead(url, &answer, [&](const char *text) {
            return JsonParseRegRequestVerifyCodeRes(text, &leftTime);
        });
        LOG_INFO("uiRet:%d", static_cast<int>(result));
        // Posted for a reader failure too, with the host as body; an exchange that failed posts no
        // body, as seen below.
        PostHostResult(result, leftTime);
    } else {
        MsgNotify(LOGIN_E_EVT_REG_REQUEST_VERIFY_CODE_RESULT, result, 0, nullptr, 0);
    }
    return result;
}

uint32_t loginReqVerifyCode(void *body)
{
    auto *param = Record<LOGIN_S_REG_VERIFY_CODE_PARAM>(body, "RegisterRequestVerifyCode",
                                                        LOGIN_E_EVT_REG_REQUEST_VERIFY_CODE_RESULT);
    if (param == nullptr) {
        return LOGIN_E_ERR_PARAM_INVALID;
    }
    const uint32_t result = RegisterRequestVerifyCode(param, false);
    // Wiped even when the request has been kept for a resend, so the kept request must be a copy
    // and not this pointer.
    KESO_SecureZero(param, sizeof(*param));
    return result;
}

uint32_t loginReqSlider(void *body)
{
    auto *param = Record<LOGIN_S_REG_SLIDER_PARAM>(body, "RegisterRequestSlider",
                                                   LOGIN_E_EVT_REG_REQUEST_SLIDER_RESULT);
    if (param == nullptr) {
        return LOGIN_E_ERR_PARAM_INVALID;
    }
    return RegisterRequestSlider(*param);
}

uint32_t loginCheckSlider(void *body)
{
    auto *param = Record<LOGIN_S_REG_CHECK_SLIDER_PARAM>(body, "RegisterCheckSlider",
                                                         LOGIN_E_EVT_REG_CHECK_SLIDER_RESULT);
    if (param == nullptr) {
        return LOGIN_E_ERR_PARAM_INVALID;
    }
    AccountJsonBody json(sizeof(*param));
    // Texts go in through Field and are escaped; the numbers go in bare, without quotes.
    json.Field("user", param->user)
        .Number("clientType", param->clientType)
        .Number("checkType", param->checkType)
        .Field("token", param->token)
        .Number("pointX", param->pointX)
        .Number("slideTime", param->slideTime);
    AccountCall call;
    call.body = &json.Done();
    const uint32_t result =
        TokenStep(LOGIN_E_EVT_REG_CHECK_SLIDER_RESULT, kCheckSlider, call, JsonParseRegCheckSliderRes);
    // The request body has its own copy of these values and wipes it when it goes; this clears the
    // message's copy.
    KESO_SecureZero(param, sizeof(*param));
    return result;
}

uint32_t loginPreVerify(void *body)
{
    auto *param = Record<LOGIN_S_MEMBER_PRE_VERIFY_PARAM>(body, "MemberPreVerify",
                                                          LOGIN_E_EVT_MEMBER_PRE_VERIFY_RESULT);
    if (param == nullptr) {
        return LOGIN_E_ERR_PARAM_INVALID;
    }
    AccountJsonBody json(sizeof(*param));
    // In this record clientType is a text and goes out quoted, while the slider requests send it
    // as a number.
    json.Field("contact", param->contact)
        .Field("verificationCode", param->verificationCode)
        .Field("clientType", param->clientType);
    AccountCall call;
    call.body = &json.Done();
    // Adds the LongTicket header; of the requests here, this one and loginUserRegister set it.
    call.longTicket = true;
    const uint32_t result =
        TokenStep(LOGIN_E_EVT_MEMBER_PRE_VERIFY_RESULT, kPreVerify, call, JsonParseMemberPreVerifyRes);
    KESO_SecureZero(param, sizeof(*param));
    return result;
}

uint32_t loginUserRegister(void *body)
{
    auto *param = Record<LOGIN_S_USER_REGISTER_PARAM>(body, "UserRegister", LOGIN_E_EVT_USER_REGISTER_RESULT);
    if (param == nullptr) {
        return LOGIN_E_ERR_PARAM_INVALID;
    }
    AccountJsonBody json(sizeof(*param));
    // The last member is a JSON boolean, so it goes in through Raw: any non-zero flag becomes
    // true, without quotes. Field would send it as a text.
    json.Field("name", param->name)
        .Field("pwd", param->pwd)
        .Field("contact", param->contact)
        .Field("country", param->country)
        .Field("inviteId", param->inviteId)
        .Field("inviteCode", param->inviteCode)
        .Raw("isJoinUserExperImprovePlan", param->isJoinUserExperImprovePlan != 0 ? "true" : "false");
    AccountCall call;
    call.body = &json.Done();
    // The partner travels in the query and not in the body, so it is URL-encoded instead of
    // JSON-escaped.
    call.query = "?channelPartner=" + StringHelper::UrlEncode(AccountText(param->channelPartner));
    const std::string language = AccountText(param->acceptLanguage);
    call.acceptLanguage = language.c_str();
    call.longTicket = true;
    LOGIN_S_USER_REGISTER_RESULT result{};
    LoginAnswer answer;
    std::string url;
    uint32_t ret = AccountExchange(kRegister, call, &answer, &url);
    if (ret == 0) {
        // Taken before AccountRead releases the answer. It stays in the record when the reader
        // fails, and the event below carries it in either case.
        LoginCopyText(result.requestId, sizeof(result.requestId), answer.request_id());
        ret = AccountRead(url, &answer,
                          [&](const char *text) { return JsonParseUserRegisterRes(text, &result); });
        LOG_INFO("uiRet:%d", static_cast<int>(ret));
        MsgNotify(LOGIN_E_EVT_USER_REGISTER_RESULT, ret, 0, &result, sizeof(result));
    } else {
        MsgNotify(LOGIN_E_EVT_USER_REGISTER_RESULT, ret, 0, nullptr, 0);
    }
    // Wiped after the post, which still reads the record. The request is cleared as well, since it
    // holds the new password.
    KESO_SecureZero(&result, sizeof(result));
    KESO_SecureZero(param, sizeof(*param));
    return ret;
}

uint32_t loginSendVerification(void *body)
{
    auto *param = Record<LOGIN_S_PWD_SEND_CODE_PARAM>(body, "SendVerificationCode",
                                                      LOGIN_E_EVT_PWD_SEND_VERIFY_CODE_RESULT);
    if (param == nullptr) {
        return LOGIN_E_ERR_PARAM_INVALID;
    }
    LOG_INFO("run at here SendVerificationCode");
    AccountJsonBody json(sizeof(*param));
    // Here the token is a member of the body. The header token is not set, so that header falls
    // back to the held access token.
    json.Field("user", param->user).Field("sendMethod", param->sendMethod).Field("token", param->token);
    AccountCall call;
    call.body = &json.Done();
    const std::string language = AccountText(param->acceptLanguage);
    call.acceptLanguage = language.c_str();
    LOGIN_S_PWD_SEND_CODE_RESULT result{};
    LoginAnswer answer;
    std::string url;
    uint32_t ret = AccountExchange(kSendCode, call, &answer, &url);
    if (ret == 0) {
        ret = AccountRead(url, &answer,
                          [&](const char *text) { return JsonParsePwdSendVerifyCodeResult(text, &result); });
        LOG_INFO("uiRet:%d", static_cast<int>(ret));
        // A reader failure still sends the record, with whatever was read by then, so the receiver
        // has to check the result first.
        MsgNotify(LOGIN_E_EVT_PWD_SEND_VERIFY_CODE_RESULT, ret, 0, &result, sizeof(result));
    } else {
        LOG_ERR("GetErrnoFromHttpRetExt fail, ret:%u response: %u", ret, answer.status());
        MsgNotify(LOGIN_E_EVT_PWD_SEND_VERIFY_CODE_RESULT, ret, 0, nullptr, 0);
    }
    KESO_SecureZero(param, sizeof(*param));
    return ret;
}

uint32_t loginCheckVerification(void *body)
{
    auto *param = Record<LOGIN_S_PWD_CHECK_CODE_PARAM>(body, "CheckVerficationCode",
                                                       LOGIN_E_EVT_PWD_CHECK_VERIFY_CODE_RESULT);
    if (param == nullptr) {
        return LOGIN_E_ERR_PARAM_INVALID;
    }
    AccountJsonBody json(sizeof(*param));
    json.Field("user", param->user).Field("code", param->code);
    AccountCall call;
    call.body = &json.Done();
    // This route uses PUT where the other token steps use POST; the method comes from the route,
    // so TokenStep works the same for both.
    const uint32_t result = TokenStep(LOGIN_E_EVT_PWD_CHECK_VERIFY_CODE_RESULT, kCheckCode, call,
                                      JsonParsePwdCheckVerifyCodeResult);
    KESO_SecureZero(param, sizeof(*param));
    return result;
}

uint32_t loginResetPwd(void *body)
{
    auto *param =
        Record<LOGIN_S_RESET_PWD_PARAM>(body, "ResetPassWord", LOGIN_E_EVT_USG_RESET_PASS_WORD_RESULT);
    if (param == nullptr) {
        return LOGIN_E_ERR_PARAM_INVALID;
    }
    LOG_INFO("run at here ResetPassWord");
    AccountJsonBody json(sizeof(*param));
    json.Field("user", param->user)
        .Field("newPwd", param->newPwd)
        .Number("passWordType", param->passWordType);
    AccountCall call;
    call.body = &json.Done();
    // The token goes into the header here and not into the body. The copy ends at the field's
    // width even without a terminator, and wipes itself.
    const WipedText token(AccountText(param->token));
    call.token = token.c_str();
    const uint32_t result =
        PlainStep(LOGIN_E_EVT_USG_RESET_PASS_WORD_RESULT, kResetPwd, call, "GetErrnoFromHttpRetExt");
    KESO_SecureZero(param, sizeof(*param));
    return result;
}

uint32_t loginChangePwd(void *body)
{
    auto *param = Record<LOGIN_S_CHANGE_PWD_PARAM>(body, "CloudPortalChangePassword",
                                                   LOGIN_E_EVT_PASSWORD_CHANGEED_RESULT);
    if (param == nullptr) {
        return LOGIN_E_ERR_PARAM_INVALID;
    }
    AccountJsonBody json(sizeof(*param));
    // The JSON keys oldPwd and newPwd differ from the member names old_password and new_password;
    // the server sees the keys.
    json.Field("account", param->account)
        .Field("oldPwd", param->old_password)
        .Field("newPwd", param->new_password);
    AccountCall call;
    call.body = &json.Done();
    const std::string server = AccountText(param->server);
    // The server comes from the record, not from the registration server. An empty name is still a
    // non-null host, so AccountExchange does not fall back to the route's server.
    call.host = server.c_str();
    // AccountExchange takes the port that comes with a host as it is, so the default is set here:
    // 0 becomes 443, while 8443 stays 8443.
    call.port = param->port != 0 ? param->port : kHttpsPort;
    const uint32_t result =
        PlainStep(LOGIN_E_EVT_PASSWORD_CHANGEED_RESULT, kChangePwd, call, "QuorvelQueryUserAccount");
    // The record holds both passwords.
    KESO_SecureZero(param, sizeof(*param));
    return result;
}

uint32_t loginChangeUserInfo(void *body)
{
    auto *param = Record<LOGIN_S_CHANGE_USER_INFO_PARAM>(body, "ChangeUserInfo",
                                                         LOGIN_E_EVT_USG_CHANGE_USER_INFO_RESULT);
    if (param == nullptr) {
        return LOGIN_E_ERR_PARAM_INVALID;
    }
    const uint32_t result = ChangeUserInfo(param);
    // Cleared after the exchange, because call.token points straight into this record; an earlier
    // wipe would send an empty token.
    KESO_SecureZero(param->token, sizeof(param->token));
    return result;
}
