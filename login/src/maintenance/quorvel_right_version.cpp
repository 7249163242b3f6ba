// quorvel_right_version.cpp - the version query (request 9) and the SDK
// deprecation check (request 67): asynchronous GETs whose answers are read
// and posted on the transfer thread.
#include <cinttypes>
#include <cstring>
#include <string>

#include "commlib.h"
#include "core/login_event_release.h"
#include "core/login_log.h"
#include "core/login_msg.h"
#include "core/login_state.h"
#include "core/login_text.h"
#include "keso.h"
#include "maintenance/quorvel_right_maintenance.h"
#include "maintenance/quorvel_right_maintenance_int.h"
#include "readers/login_xml_maintenance.h"
#include "zel_login/codes.h"
#include "zel_login/maintenance.h"

namespace
{

// The login type whose held token selects the authenticated check.
constexpr uint32_t kTokenLoginType = 2;

// Applied to each text that goes into a query string here, so that a "&" or "=" inside a value
// cannot start a new parameter: "a&b" becomes "a%26b".
std::string Encoded(const std::string &text)
{
    return StringHelper::UrlEncode(text);
}

// The reader of one answer and its event: an answer handler is the shared
// steps around it.
template <typename Record> using Reader = uint32_t (*)(const char *, Record *);

// Shared body of both answer handlers. Once the answer is taken it posts exactly one event, and it
// returns 0 in every case, so a failure shows in the event and the log but not in the return
// value.
template <typename Record>
uint32_t ReadAndPost(ZEL_HTTP_HANDLE handle, uint32_t result, const HTTP_RESPONSE_S *response, uint32_t event,
                     Reader<Record> read, const char *readerName)
{
    AsynText text;
    // On false there is no text to read, and the handler leaves without posting or finishing
    // anything itself.
    if (!AsynAnswerTake(handle, result, response, event, LOGIN_E_ERR_HTTP_RESULT_107, &text)) {
        return 0;
    }
    if (text.get() == nullptr) {
        LOG_ERR("body is null");
        MsgNotify(event, LOGIN_E_ERR_EMPTY_RESPONSE, 0, nullptr, 0);
    } else {
        // Zeroed first, so that a release after a failed read finds null pointers in the parts the
        // reader never reached.
        Record record{};
        const uint32_t read_result = read(text.get(), &record);
        if (read_result != 0) {
            LOG_ERR("%s ulRet:%u", readerName, read_result);
            // The reader may have allocated parts of the record before it failed. The event below
            // carries no body, so no receiver could free them.
            LoginReleaseEventBody(event, &record);
            MsgNotify(event, read_result, 0, nullptr, 0);
        } else {
            // The record is posted by its bytes, with any pointers in it. What they point to now
            // belongs to the event and must not be released here.
            MsgNotify(event, 0, 0, &record, sizeof(record));
        }
    }
    AsynAnswerDone(handle);
    return 0;
}

// An answer that comes in after the stop posts no event.
uint32_t QueryVersionRspNotify(ZEL_HTTP_HANDLE handle, uint32_t result, const HTTP_RESPONSE_S *response,
                               uint32_t)
{
    if (g_bQuorvelDeInited.load()) {
        return 0;
    }
    return ReadAndPost<LOGIN_S_VERSION_INFO>(handle, result, response, LOGIN_E_EVT_QUERY_VERSION_RESULT,
                                             JsonParseQueryVersionInfoRes, "JsonParseQueryVersionInfoRes");
}

uint32_t DeprecatedSdkCheckRspNotify(ZEL_HTTP_HANDLE handle, uint32_t result, const HTTP_RESPONSE_S *response,
                                     uint32_t)
{
    return ReadAndPost<LOGIN_S_SDK_CHECK_RESULT>(
        handle, result, response, LOGIN_E_EVT_DEPRECATED_SDK_CHECK_RESULT, JsonParseDeprecatedSDKCheckRes,
        "JsonParseDeprecatedSDKCheckRes");
}

// Hands the GET to the transfer thread; a failed hand-over is the event.
uint32_t StartQuery(const LoginRequest &request, uint32_t event)
{
    // Describes only the start of the request; the server's answer goes to the handler named in
    // it.
    LoginAnswer answer;
    const uint32_t sent = LoginExchange(request, &answer);
    if (sent == 0) {
        return 0;
    }
    LOG_ERR("HTTP_AsynSend failed uiRet:%u", sent);
    // The transfer result is mapped to a login error number first, and the event and the return
    // value carry that same mapped code.
    const uint32_t code = LoginTransResultToErrno(sent);
    MsgNotify(event, code, 0, nullptr, 0);
    return code;
}

} // namespace

// Chooses between two forms of the query: one authenticated by token, one that names the account
// in the URL. A null body is refused without an event.
uint32_t QueryVersionInfo(void *body)
{
    const auto *p = static_cast<const LOGIN_S_VERSION_QUERY_PARAM *>(body);
    if (p == nullptr) {
        LOG_ERR("body is null ");
        return LOGIN_E_ERR_PARAM_INVALID;
    }
    // Both conditions must hold. A last login type of 2 with an empty token still takes the form
    // without a token, as does a held token with any other type.
    const bool withToken =
        g_stQuorvelCtrl.acAccessToken[0] != '\0' && p->lastest_logined_type == kTokenLoginType;
    const std::string query = "?userType=" + Encoded(LoginFieldText(p->software_type)) +
                              "&currentVersion=" + Encoded(LoginFieldText(p->current_version));
    // Server and port come from the parameter, not from the session's valid server.
    std::string url = LoginHttpsUrl(LoginFieldText(p->server_url), p->server_port,
                                    withToken ? "/v1/usg/tms/softterm/version/check"
                                              : "/v1/usg/tms/softterm/version/query") +
                      query;
    // Without the token header the account has to be named in the query; with it, the account
    // stays out of the URL.
    if (!withToken) {
        url += "&user=" + Encoded(LoginFieldText(p->user_account));
    }
    LOG_INFO("secure func return url:%s", url.c_str());
    LoginHeaders<1> headers;
    if (withToken) {
        headers.Add("X-Auth-Token", g_stQuorvelCtrl.acAccessToken);
    }
    LoginRequest request = LoginAsynRequest(url, QueryVersionRspNotify, "QueryVersionRspNotify");
    request.SetHeaders(headers);
    return StartQuery(request, LOGIN_E_EVT_QUERY_VERSION_RESULT);
}

// Unlike the version query, this one has a single form, built on the session's own URL and token.
// A null body returns an error and posts nothing.
uint32_t DeprecatedSdkCheck(void *body)
{
    const auto *p = static_cast<const LOGIN_S_SDK_CHECK_PARAM *>(body);
    if (p == nullptr) {
        LOG_ERR("body is null ");
        return LOGIN_E_ERR_PARAM_INVALID;
    }
    // The texts are encoded; release_time is a number and goes in as decimal digits.
    const std::string url = QuorvelSessionUrl("/v1/usg/tms/softterm/sdk-version/check") +
                            "?type=" + Encoded(LoginFieldText(p->type)) +
                            "&current_version=" + Encoded(LoginFieldText(p->current_version)) +
                            "&release_time=" + std::to_string(p->release_time);
    LOG_INFO("url:%s", url.c_str());
    LoginHeaders<1> headers;
    headers.Add("X-Auth-Token", g_stQuorvelCtrl.acAccessToken);
    LoginRequest request = LoginAsynRequest(url, DeprecatedSdkCheckRspNotify, "DeprecatedSdkCheckRspNotify");
    request.SetHeaders(headers);
    return StartQuery(request, LOGIN_E_EVT_DEPRECATED_SDK_CHECK_RESULT);
}

// Frees the list held by a version record, not the record itself, which stays with the caller.
void LoginReleaseVersionInfo(void *body)
{
    auto *info = static_cast<LOGIN_S_VERSION_INFO *>(body);
    KESO_MemFreeSetNull(&info->org_name_list);
    // Reset together with the pointer, so a later loop over the count does not walk a freed list.
    info->org_name_count = 0;
}
