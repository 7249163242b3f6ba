// quorvel_right_projection.cpp - the projection code (request 3): one
// form-encoded request to the caller's server, answered on the transfer
// thread.
#include <cstring>
#include <string>

#include "commlib.h"
#include "core/login_log.h"
#include "core/login_msg.h"
#include "core/login_text.h"
#include "http/login_common.h"
#include "http/login_common_exchange.h"
#include "keso.h"
#include "pairing/quorvel_right_pairing.h"
#include "readers/login_xml_pairing.h"
#include "signin/quorvel_right.h"
#include "track.h"
#include "zel_login/pairing.h"

namespace
{

// The base64 text of a token of up to 511 characters fits a header value.
constexpr size_t kAuthorizationSize = 1024;

// The server comes from the request, not from the sign-in state, so this works without a sign-in.
std::string ProjectionUrl(const ProjectionCodeParam &param, bool pairing, bool has_token)
{
    // In pairing mode authType is 1 with a token and 0 with account and password. It must match
    // the choice ProjectionAuthorization makes, which also depends on whether the token is empty.
    const std::string path = pairing ? std::string("/eua/wireless-projection-code/rest/refresh?authType=") +
                                           (has_token ? "1" : "0")
                                     : std::string("/eua/wireless-projection-code/refresh");
    return LoginHttpsUrl(LoginFieldText(param.server_uri), param.server_port, path);
}

std::string ProjectionBody(const ProjectionCodeParam &param, bool pairing)
{
    // The number and the account are free text and are URL-encoded, as a "&" or "=" in them would
    // otherwise split the form; "a&b" becomes "a%26b". The mode is sent as a decimal number.
    std::string body =
        "IPAddress=0.0.0.0&terminalNumber=" + StringHelper::UrlEncode(LoginFieldText(param.number)) +
        "&PrjCodeMode=" + std::to_string(static_cast<int32_t>(param.mode)) +
        "&Account=" + StringHelper::UrlEncode(LoginFieldText(param.account));
    if (pairing) {
        body += "&pubKey=0000"; // a public placeholder the service expects
    }
    return body;
}

// The "Authorization" value: the base64 of the token, else the Basic value
// of account and password. 0, or the module code of the failure.
uint32_t ProjectionAuthorization(const ProjectionCodeParam &param, const WipedText &token, WipedText *value)
{
    if (!token.empty()) {
        // Base64 turns each started group of 3 bytes into 4 characters: 511 bytes make 171 groups
        // and 684 characters, well within the 1024 here.
        char encoded[kAuthorizationSize] = {0};
        uint32_t length = 0;
        const uint32_t failed =
            PLX_BASE64Encode(reinterpret_cast<const uint8_t *>(token.c_str()),
                             static_cast<uint32_t>(token.size()), encoded, sizeof(encoded), &length);
        if (failed == 0) {
            value->str().assign(encoded, length);
        }
        // Wiped before the result is tested, so the encoded token does not stay on the stack after
        // a failure either.
        KESO_SecureZero(encoded, sizeof(encoded));
        if (failed != 0) {
            LOG_ERR("token base64 failed.");
            return LOGIN_E_ERR_ENCODE_FAILED;
        }
        LOG_INFO("token base64 succeed.");
        return 0;
    }
    WipedText password(LoginFieldText(param.password));
    // Starts as null because the release below runs whatever the outcome of the call.
    char *basic = nullptr;
    uint32_t size = 0;
    const uint32_t result =
        HTTP_CreateAuthCode(LoginFieldText(param.account).c_str(), password.c_str(), &basic, &size, 1);
    if (result == 0 && basic != nullptr) {
        value->str().assign(basic);
    }
    LoginFreeSecret(&basic);
    if (result != 0) {
        LOG_ERR("HTTP_CreateAuthCode failed");
    }
    return result;
}

} // namespace

uint32_t GetProjectionCodeParam(void *body)
{
    LOG_INFO("GetProjectionCodeParam: start.");
    const auto *param = static_cast<const ProjectionCodeParam *>(body);
    if (param == nullptr) {
        // The pairing flag cannot be read from a null body, so the event carries 0 for it.
        MsgNotify(LOGIN_E_EVT_GET_PROJECTION_CODE_RESULT, LOGIN_E_ERR_PARAM_INVALID, 0, nullptr, 0);
        return LOGIN_E_ERR_PARAM_INVALID;
    }
    // Reduced to 0 or 1 because the same value is logged, sent along as the user word and returned
    // as the event's param2.
    const uint32_t pairing = param->bIsPair != 0 ? 1 : 0;
    LOG_INFO("GetProjectionCodeParam, bIsPair: %u.", pairing);
    WipedText token(LoginFieldText(param->token));
    WipedText form(ProjectionBody(*param, pairing != 0));
    LOG_INFO("GetProjectionCodeParam, pcReqBody.len: %zu.", form.size());
    LOG_INFO("GetProjectionCodeParam, bIsToken: %d.", token.empty() ? 0 : 1);
    WipedText authorization;
    // A failure here ends the request before anything is sent, and this function posts the event
    // itself.
    uint32_t result = ProjectionAuthorization(*param, token, &authorization);
    if (result != 0) {
        MsgNotify(LOGIN_E_EVT_GET_PROJECTION_CODE_RESULT, result, pairing, nullptr, 0);
        return result;
    }
    const std::string agent = LoginFieldText(param->user_agent);
    LoginHeaders<3> headers;
    headers.Add("Authorization", authorization.c_str());
    // The token goes out twice: base64-encoded in "Authorization" and as it is here. With account
    // and password it is empty.
    headers.Add("X-Auth-Token", token.c_str());
    headers.Add("User-Agent", agent.c_str());
    LOG_INFO("GetProjectionCodeParam, body.len: %zu. token.len: %zu. useragent.len: %zu", form.size(),
             token.size(), agent.size());
    LoginRequest request = LoginAsynRequest(ProjectionUrl(*param, pairing != 0, !token.empty()),
                                            GetProjectRspNotify, "GetProjectRspNotify");
    request.method = ZEL_HTTP_METHOD_POST;
    request.SetBody(form.str());
    request.SetHeaders(headers);
    request.user_word = pairing;
    LoginAnswer answer;
    // A result of 0 means only that the request is under way; GetProjectRspNotify posts the event
    // later. On failure the event is posted here.
    result = LoginExchange(request, &answer);
    if (result != 0) {
        LOG_ERR("HTTP_AsynSend failed uiRet:%u", result);
        // The HTTP status is given as 0, as there is no response yet. The event carries the mapped
        // code, while the caller gets the unmapped result.
        MsgNotify(LOGIN_E_EVT_GET_PROJECTION_CODE_RESULT, GetErrnoFromHttpRetExt(result, 0), pairing, nullptr,
                  0);
    }
    return result;
}

// Each path posts one event and then releases the handle, and the return value is 0 even on
// failure, so the outcome is seen only in the event.
uint32_t GetProjectRspNotify(ZEL_HTTP_HANDLE handle, uint32_t result, const HTTP_RESPONSE_S *response,
                             uint32_t user_word)
{
    LOG_INFO("eHttpRet:%u", result);
    const uint32_t pairing = user_word != 0 ? 1 : 0;
    if (response == nullptr) {
        LOG_ERR("[resp][handle:%u]pstHttpRsp is null. status = %u.", handle, 0u);
        MsgNotify(LOGIN_E_EVT_GET_PROJECTION_CODE_RESULT, HandleAndGetErrnoFromHttpRetExt(handle, result, 0),
                  pairing, nullptr, 0);
        (void)HTTPAPI_ReleaseHandle(handle);
        return 0;
    }
    LOG_INFO("[resp][handle:%u] status = %u.", handle, response->status);
    // The trace is read through the handle, so this has to come before the handle is released.
    if (result != 0 || response->status != LOGIN_HTTP_STATUS_OK) {
        HTTP_TRACE_INFO_S trace;
        std::memset(&trace, 0, sizeof(trace));
        (void)HTTPAPI_GetTraceInfo(handle, &trace);
        track_http_error(trace.url, trace.request_id, result, response->status, "");
    }
    const uint32_t code = HandleAndGetErrnoFromHttpRetExt(handle, result, response->status);
    if (code != 0) {
        MsgNotify(LOGIN_E_EVT_GET_PROJECTION_CODE_RESULT, code, pairing, nullptr, 0);
        (void)HTTPAPI_ReleaseHandle(handle);
        return 0;
    }
    ProjectionCodeResult record;
    // The record is posted even if there was no text or the parser failed, so it must not hold
    // stack leftovers.
    std::memset(&record, 0, sizeof(record));
    // Stays in force when the body yields no text; otherwise the parser's result replaces it.
    uint32_t read = LOGIN_E_ERR_EMPTY_RESPONSE;
    char *text = HTTP_GetStringFromBody(response->body, response->body_len);
    if (text != nullptr) {
        read = parseProjectCode(text, &record);
        // The text is a separate string holding the projection code, so it is given up as a secret
        // as soon as it is parsed.
        LoginFreeSecret(&text);
    }
    MsgNotify(LOGIN_E_EVT_GET_PROJECTION_CODE_RESULT, read, pairing, &record, sizeof(record));
    KESO_SecureZero(&record, sizeof(record));
    (void)HTTPAPI_ReleaseHandle(handle);
    return 0;
}
