// quorvel_right_cascading.cpp - the cascading join (request 77) and the
// scan-to-join (request 55) of a signed-in client: one POST each to the
// session's servers with its access token.
//
// Threads: worker thread only.
#include "guest/quorvel_right_guest.h"

#include <string>

#include <json/json.h>

#include "core/login_log.h"
#include "core/login_msg.h"
#include "guest/quorvel_right_guest_int.h"
#include "http/login_common.h"
#include "http/login_common_exchange.h"
#include "keso.h"
#include "readers/login_xml_guest.h"
#include "signin/quorvel_right.h"
#include "zel_login/codes.h"
#include "zel_login/guest.h"

namespace
{

// The styled writer's text of the join body: the settled conference id
// always, the prefix and the password only when given.
WipedText CascadingBody(const LOGIN_S_CASCADING_JOIN_PARAM &p)
{
    // Values are set on a JSON tree whose writer does the escaping, so they are not passed through
    // GuestJson as in the scan request below.
    Json::Value body(Json::objectValue);
    const WipedText prefix(LoginFieldText(p.conf_prefix));
    const WipedText password(LoginFieldText(p.settled_conf_password));
    if (!prefix.empty()) {
        body["conf_prefix"] = prefix.str();
    }
    body["settled_conf_id"] = LoginFieldText(p.settled_conf_id);
    if (!password.empty()) {
        body["settled_conf_password"] = password.str();
    }
    WipedText text(body.toStyledString());
    const char *begin = nullptr;
    const char *end = nullptr;
    // Must come after toStyledString, or the text would carry a zeroed password. getString yields
    // pointers into the tree's own storage, so the wipe hits that copy directly. Without a
    // password, operator[] adds a null member, getString returns false and nothing is wiped; the
    // text is already written by then.
    if (body["settled_conf_password"].getString(&begin, &end)) {
        KESO_SecureZero(const_cast<char *>(begin), static_cast<size_t>(end - begin)); // the tree's own copy
    }
    return text;
}

} // namespace

uint32_t QuorvelJoinCascadingConf(void *body)
{
    if (body == nullptr) {
        LOG_ERR("body is null ");
        return LOGIN_E_ERR_PARAM_INVALID;
    }
    auto *p = static_cast<LOGIN_S_CASCADING_JOIN_PARAM *>(body);
    const std::string url = QuorvelSessionUrl("/v1/mmc/management/self-cascading-join");
    LOGIN_S_CASCADING_JOIN_RESULT result{};
    // This value stands when the URL does not fit: the exchange is skipped, but the wipe and the
    // event below still run, with a zeroed result.
    uint32_t ret = LOGIN_E_ERR_PARAM_INVALID;
    if (GuestUrlFits(url)) {
        const WipedText joinBody = CascadingBody(*p);
        LoginHeaders<2> headers;
        headers.Add("content-type", "application/json");
        LoginRequest request = QuorvelSessionRequest(url, &headers);
        request.SetBody(joinBody.str());
        request.track = 0;
        LoginAnswer answer;
        const uint32_t sent = LoginExchange(request, &answer);
        LOG_INFO("ret = %u, response = %u, szRequstID = %s", sent, answer.status(), answer.request_id());
        // Read whatever the HTTP status is, because an error answer may carry the service's own
        // code, which is preferred to one derived from the status.
        ret = LoginJoinCascadingConfResult(answer.body(), &result);
        // An HTTP failure whose body names no service error is no success.
        const bool failed = sent != 0 || answer.status() != LOGIN_HTTP_STATUS_OK;
        // Example: a 403 whose body yields a service error keeps that error; a 403 whose body
        // reads as 0, or that has no body, takes the code mapped from the status. The result is
        // then cleared, so that no half-read fields travel with a failure.
        if (failed && (ret == 0 || answer.body() == nullptr)) {
            ret = GetErrnoFromHttpRetExt(sent, answer.status());
            KESO_SecureZero(&result, sizeof(result));
        }
    }
    // One wipe serves both paths, sent or not; it must stay below CascadingBody, which reads the
    // conference password from this record.
    KESO_SecureZero(p, sizeof(*p));
    MsgNotify(LOGIN_E_EVT_JOIN_CASCADING_CONF_RESULT, ret, 0, &result, sizeof(result));
    KESO_SecureZero(&result, sizeof(result));
    return ret;
}

uint32_t QuorvelScanPairCodeForJoin(void *body)
{
    if (body == nullptr) {
        LOG_ERR("body is null ");
        return LOGIN_E_ERR_PARAM_INVALID;
    }
    LOG_INFO("start scan pair code join conf");
    auto *p = static_cast<LOGIN_S_SCAN_JOIN_PARAM *>(body);
    // Addressed to the register server, unlike the cascading join, which takes its URL from
    // QuorvelSessionUrl.
    const std::string url =
        LoginHttpsUrl(g_stRegisterServer.acServer, g_stRegisterServer.ulPort, "/v1/usg/acs/ap/joinconf");
    if (!GuestUrlFits(url)) {
        // This early return never reaches the wipe further down, so the record with its password
        // is cleared here.
        KESO_SecureZero(p, sizeof(*p));
        MsgNotify(LOGIN_E_EVT_SCAN_PAIRCODE_FOR_JOIN_RESULT, LOGIN_E_ERR_PARAM_INVALID, 0, nullptr, 0);
        return LOGIN_E_ERR_PARAM_INVALID;
    }
    const WipedText password(LoginFieldText(p->conf_pwd));
    // Two templates, so that confPwd is left out altogether when no password was given instead of
    // being sent as an empty text. The values must keep the order of the %s marks in both.
    const WipedText joinBody(
        password.empty()
            ? GuestFill("{\"pairCode\":\"%s\",\"signature\":\"%s\",\"confId\":\"%s\"}",
                        {GuestJson(LoginFieldText(p->pair_code).c_str()),
                         GuestJson(LoginFieldText(p->signature).c_str()),
                         GuestJson(LoginFieldText(p->conf_id).c_str())})
            : GuestFill("{\"pairCode\":\"%s\",\"signature\":\"%s\",\"confId\":\"%s\",\"confPwd\":\"%s\"}",
                        {GuestJson(LoginFieldText(p->pair_code).c_str()),
                         GuestJson(LoginFieldText(p->signature).c_str()),
                         GuestJson(LoginFieldText(p->conf_id).c_str()), GuestJson(password.c_str())}));
    // Everything needed is now in joinBody, so the record is cleared before the exchange and does
    // not hold the password while the request is under way.
    KESO_SecureZero(p, sizeof(*p));
    LoginHeaders<2> headers;
    headers.Add("Content-Type", LOGIN_JSON_CONTENT_TYPE);
    LoginRequest request = QuorvelSessionRequest(url, &headers);
    request.SetBody(joinBody.str());
    request.track = 0;
    LoginAnswer answer;
    const uint32_t sent = LoginExchange(request, &answer);
    // sent covers the transfer alone: an answer with an HTTP error status still counts as an
    // action here, and that status is judged only in the mapping below.
    if (sent == 0) {
        GuestNotifyAction(url);
    } else {
        LOG_ERR("GetErrnoFromHttpRetExt fail, ret:%u response: %u", sent, answer.status());
    }
    // The answer's body is not read for this request; transfer code and status alone decide the
    // result, and the event carries no record.
    const uint32_t ret = GetErrnoFromHttpRetExt(sent, answer.status());
    MsgNotify(LOGIN_E_EVT_SCAN_PAIRCODE_FOR_JOIN_RESULT, ret, 0, nullptr, 0);
    return ret;
}
