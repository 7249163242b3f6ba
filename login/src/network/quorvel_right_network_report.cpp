// quorvel_right_network_report.cpp - the blocking network requests: the
// detection-token refresh (30), the SIP registration report (53) and the
// survey answer (56). Their JSON bodies are written by jsoncpp.
#include "network/quorvel_right_network.h"

#include <json/value.h>
#include <json/writer.h>

#include <algorithm>
#include <cstring>
#include <ctime>
#include <string>

#include "commlib.h"
#include "core/login_log.h"
#include "core/login_msg.h"
#include "core/login_text.h"
#include "http/login_common.h"
#include "http/login_common_exchange.h"
#include "keso.h"
#include "readers/login_xml.h"
#include "signin/quorvel_right.h"
#include "zel_login/models.h"
#include "zel_login/network.h"

namespace
{

// The styled text of a value (the form every module-written body has).
std::string StyledText(const Json::Value &value)
{
    // Default jsoncpp settings indent the text over several lines. ReportSipRegisterStatus sets
    // its own writer to get a single line.
    Json::StreamWriterBuilder writer;
    return Json::writeString(writer, value);
}

// A request with a JSON body and the access token as "X-Auth-Token".
template <size_t N>
LoginRequest JsonRequest(const std::string &url, uint32_t method, const WipedText &body,
                         LoginHeaders<N> *headers)
{
    // Filled in the caller's object rather than a local one, so whatever the request refers to
    // there outlives this function.
    headers->Add("Content-Type", LOGIN_JSON_CONTENT_TYPE);
    headers->Add("X-Auth-Token", g_stQuorvelCtrl.acAccessToken);
    LoginRequest request;
    request.url = url;
    request.method = method;
    request.SetBody(body.str());
    request.SetHeaders(*headers);
    return request;
}

// The port is part of the URL here; callers set request.port separately, and not always to this
// same port.
std::string RegisterServerUrl(const std::string &path)
{
    return LoginHttpsUrl(g_stRegisterServer.acServer, g_stRegisterServer.ulPort, path);
}

} // namespace

// Exchanges a list of site ids for a list of tokens, blocking until the answer is in. Each way out
// posts one event, including the refusal of a null parameter or an empty site list.
uint32_t RefreshDetectToken(void *body)
{
    const auto *param = static_cast<const LOGIN_S_DETECT_TOKEN_PARAM *>(body);
    if (param == nullptr || param->site_count == 0) {
        LOG_ERR("failed, param is invalid");
        MsgNotify(LOGIN_E_EVT_REFRESH_DETECT_TOKEN_RESULT, LOGIN_E_ERR_PARAM_INVALID, 0, nullptr, 0);
        return LOGIN_E_ERR_PARAM_INVALID;
    }
    const std::string url = QuorvelSessionUrl("/v1/usg/acs/ap/detectiontoken");
    LOG_INFO("url:%s", url.c_str());
    Json::Value sites(Json::arrayValue);
    // Bounds the index into site_id whatever count the caller gives. Sites beyond the limit are
    // dropped without an error.
    const uint32_t count = std::min<uint32_t>(param->site_count, LOGIN_MAX_DETECT_SITE_NUM);
    for (uint32_t i = 0; i < count; ++i) {
        sites.append(LoginFieldText(param->site_id[i]));
    }
    // The body is a bare JSON array of strings, such as ["a", "b"], with no object around it.
    WipedText text(StyledText(sites));
    LoginHeaders<2> headers;
    LoginRequest request = JsonRequest(url, ZEL_HTTP_METHOD_POST, text, &headers);
    request.port = g_stQuorvelCtrl.stValidServer.ulPort;
    request.signal_proxy = g_stQuorvelCtrl.ulSignalProxy;
    LoginAnswer answer;
    const uint32_t sent = LoginExchange(request, &answer);
    // Wiped as soon as the exchange is over, ahead of the returns below.
    text.Wipe();
    // This mapping passes a 404: its error body is read below.
    const uint32_t mapped = TryGetErrnoFromHttpRetExt(sent, answer.status());
    if (mapped != 0) {
        LOG_ERR("fail, ret:%u response: %u", mapped, answer.status());
        MsgNotify(LOGIN_E_EVT_REFRESH_DETECT_TOKEN_RESULT, mapped, 0, nullptr, 0);
        return mapped;
    }
    LOGIN_S_DETECT_TOKEN_LIST list;
    // The whole structure is posted by its bytes even when the reader fails, so fields and padding
    // nobody filled must be zero.
    std::memset(&list, 0, sizeof(list));
    const uint32_t result = JsonParseUSGRefreshDetectTokenInfo(answer.body(), &list);
    // Only an unreadable body is tracked as a parse failure. Any other non-zero result from the
    // reader is just logged and passed on in the event.
    if (result == LOGIN_E_ERR_JSON_PARSE_FAILED) {
        LoginTrackParseFailure(url.c_str(), answer);
    }
    LOG_INFO("uiRet:%u", result);
    MsgNotify(LOGIN_E_EVT_REFRESH_DETECT_TOKEN_RESULT, result, 0, &list, sizeof(list));
    // Clears the local copy of the tokens. It has to follow MsgNotify, or the event would be
    // posted from an emptied list.
    KESO_SecureZero(&list, sizeof(list));
    return result;
}

// Sends version and registration state of one room as a PUT and reports only the result; the
// answer's body is not read.
uint32_t ReportSipRegisterStatus(void *body)
{
    const auto *param = static_cast<const LOGIN_S_SIP_REGISTER_STATUS_PARAM *>(body);
    if (param == nullptr) {
        LOG_ERR("body is null ");
        MsgNotify(LOGIN_E_EVT_REPORT_SIP_REGISTER_STATUS_RESULT, LOGIN_E_ERR_PARAM_INVALID, 0, nullptr, 0);
        return LOGIN_E_ERR_PARAM_INVALID;
    }
    // Encoding keeps the room id a single path segment: "a/b" becomes "a%2Fb" instead of adding a
    // level to the path.
    const std::string url = RegisterServerUrl("/v1/cts/device/tms/smart-rooms/infos/" +
                                              StringHelper::UrlEncode(LoginFieldText(param->room_id)));
    Json::Value version;
    version["key"] = "version";
    version["value"] = LoginFieldText(param->version);
    Json::Value status;
    status["key"] = "sip_register_status";
    // Any non-zero state is sent as the string "1", so a value of 5 does not reach the server as
    // "5".
    status["value"] = param->sip_register_status != 0 ? "1" : "0";
    Json::Value root;
    // "infos" does not exist yet: jsoncpp creates it as null and the first append turns it into an
    // array, with the version ahead of the state.
    root["infos"].append(version);
    root["infos"].append(status);
    Json::StreamWriterBuilder compact;
    // An empty indentation makes jsoncpp write everything on one line, which also keeps the log
    // entry below on one line.
    compact["indentation"] = "";
    WipedText text(Json::writeString(compact, root));
    LOG_INFO("request: url: %s, body: %s", url.c_str(), text.c_str());
    LoginHeaders<2> headers;
    LoginRequest request = JsonRequest(url, ZEL_HTTP_METHOD_PUT, text, &headers);
    request.port = g_stRegisterServer.ulPort;
    LoginAnswer answer;
    const uint32_t result = LoginExchangeResult(request, &answer);
    if (result != 0) {
        LOG_ERR("ReportSipRegisterStatus fail, ret:%u response: %u", result, answer.status());
    }
    MsgNotify(LOGIN_E_EVT_REPORT_SIP_REGISTER_STATUS_RESULT, result, 0, nullptr, 0);
    return result;
}

// Posts one survey answer for a conference. Like the other two requests here, it posts an event
// for a null parameter as well.
uint32_t QuorvelSubmitNssSurvey(void *body)
{
    LOG_INFO("start submit nss survey");
    const auto *param = static_cast<const LOGIN_S_NSS_SURVEY_PARAM *>(body);
    if (param == nullptr) {
        LOG_ERR("body is null ");
        MsgNotify(LOGIN_E_EVT_SUBMIT_NSS_SURVEY_RESULT, LOGIN_E_ERR_PARAM_INVALID, 0, nullptr, 0);
        return LOGIN_E_ERR_PARAM_INVALID;
    }
    // Question id and answer value are fixed; only the name and the remark come from the caller.
    Json::Value answer;
    answer["questionId"] = "question_0";
    answer["subName"] = LoginFieldText(param->sub_name);
    answer["answer"] = "5";
    answer["subRemark"] = LoginFieldText(param->sub_remark);
    Json::Value root;
    root["subEvent"] = "CONF_NSS";
    root["confId"] = LoginFieldText(param->conf_id);
    // Seconds since the epoch, sent as a JSON number. The cast selects one Json::Value constructor
    // whatever type time_t has on the platform.
    root["reportTime"] = static_cast<Json::Int64>(std::time(nullptr));
    root["answers"].append(answer);
    WipedText text(StyledText(root));
    LoginHeaders<2> headers;
    LoginRequest request = JsonRequest(RegisterServerUrl("/v1/usg/tms/softterm/moa-event-report"),
                                       ZEL_HTTP_METHOD_POST, text, &headers);
    // The survey goes to the register server through the valid server's
    // port and proxy choice, as the service expects.
    request.port = g_stQuorvelCtrl.stValidServer.ulPort;
    request.signal_proxy = g_stQuorvelCtrl.ulSignalProxy;
    LoginAnswer reply;
    const uint32_t sent = LoginExchange(request, &reply);
    if (sent != 0) {
        LOG_ERR("SendReq fail, ret:%u response: %u", sent, reply.status());
    }
    // Transfer result and HTTP status are mapped together, so the posted result can differ from
    // the `sent` value logged above.
    const uint32_t result = GetErrnoFromHttpRetExt(sent, reply.status());
    MsgNotify(LOGIN_E_EVT_SUBMIT_NSS_SURVEY_RESULT, result, 0, nullptr, 0);
    return result;
}
