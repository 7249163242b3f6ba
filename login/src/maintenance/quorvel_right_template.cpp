// quorvel_right_template.cpp - the service template (request 32), the
// single-sign-on queries (34, 65), the unbinding of an outside application
// (66) and the CA version query (78): blocking exchanges.
#include <cstring>
#include <string>

#include <json/json.h>

#include "commlib.h"
#include "core/login_log.h"
#include "core/login_msg.h"
#include "core/login_text.h"
#include "keso.h"
#include "maintenance/quorvel_right_maintenance.h"
#include "maintenance/quorvel_right_maintenance_int.h"
#include "readers/login_xml.h"
#include "readers/login_xml_maintenance.h"
#include "signin/quorvel_right_auth.h"
#include "track.h"
#include "zel_login/codes.h"
#include "zel_login/maintenance.h"
#include "zel_login/models.h"

namespace
{

// Counts the terminator, so the longest address that fits is 1023 characters; its event then
// carries 1024 bytes.
constexpr size_t kAuthorizeUrlSize = 1024;

// `body` is itself the terminated domain text, not a parameter record, and must not be null: both
// callers check it first. The domain is encoded so that it stays one query value; "example.com"
// gives a URL ending in "?domain=example.com".
std::string DomainQuery(const char *path, const void *body)
{
    return MaintenanceRegisterUrl(path) +
           "?domain=" + StringHelper::UrlEncode(static_cast<const char *>(body));
}

// The service template's answer into `rst`, and the session work a sign-in
// does after its service data, in the same order.
uint32_t ReadTemplate(const std::string &url, LoginAnswer *answer, LOGIN_S_AUTH_RESULT *rst)
{
    // Parsing comes first because a failure must return before the fault-detect timer starts or
    // shared settings change. `rst` may then be partly filled, and freeing its members is left to
    // the caller.
    const uint32_t parsed = JsonParseUSGUserServiceData(answer->body(), rst);
    if (parsed != 0) {
        LoginTrackParseFailure(url.c_str(), *answer);
        return parsed;
    }
    // Copied, because the answer is released before SetLocalIpToRst uses the address. `server`
    // needs no copy: it points into the global control record, not into the answer.
    const std::string localIp = answer->local_ip();
    const char *server = g_stQuorvelCtrl.stValidServer.acServer;
    StartGlobalFaultDetectTimer();
    // These steps work on the service data just parsed into `rst`, so they can't move above the
    // parse.
    UpdateDomainNameStrategy(rst);
    UpdateGlobalConfUri(rst, g_stQuorvelCtrl.stValidServer.ulPort);
    answer->Release();
    SetLocalIpToRst(rst, localIp.c_str(), server);
    SetSiteInfoToRsp(rst, server, server);
    DetectSignalProxyAddress(g_ulLoginAccessType, rst, g_stQuorvelCtrl.ulSignalProxy);
    return 0;
}

} // namespace

// Runs the exchange, lets ReadTemplate fill a heap record and posts that record with the event.
// The return value is the same code the event carries.
uint32_t QuorvelGetServiceTemplate(void *body)
{
    const auto *p = static_cast<const LOGIN_S_SERVICE_TEMPLATE_PARAM *>(body);
    // A null body is the one failure that posts no event; each later exit posts exactly one. The
    // other requests below keep the same rule.
    if (p == nullptr) {
        LOG_ERR("body is null ");
        return LOGIN_E_ERR_PARAM_INVALID;
    }
    const std::string url = QuorvelUserDataUrl(
        g_stQuorvelCtrl.stValidServer.acServer, g_stQuorvelCtrl.stValidServer.ulPort,
        std::to_string(p->conf_mode), LoginFieldText(p->corp_id), LoginFieldText(p->region_name));
    LOG_INFO("acURL = %s", LogStream::FilterWord(url, LOG_REG_URL).c_str());
    LoginAnswer answer;
    const uint32_t result = LoginAnswerCode(QuorvelSendUserData(url, g_stQuorvelCtrl.stValidServer.ulPort,
                                                                g_stQuorvelCtrl.ulSignalProxy, false,
                                                                LOGIN_HTTP_HANDLE_PLAIN, &answer),
                                            answer);
    if (result != 0) {
        LOG_ERR("fail, ret:%u response: %u", result, answer.status());
        MsgNotify(LOGIN_E_EVT_GET_SERVICE_TEMPLATE_RESULT, result, 0, nullptr, 0);
        return result;
    }
    // Zeroed, so members the parser never reached are still null when a failed read goes to
    // FreeAuthUserData.
    auto *rst = static_cast<LOGIN_S_AUTH_RESULT *>(LoginAllocZeroed(sizeof(LOGIN_S_AUTH_RESULT)));
    if (rst == nullptr) {
        LOG_ERR("malloc failed");
        MsgNotify(LOGIN_E_EVT_GET_SERVICE_TEMPLATE_RESULT, LOGIN_E_ERR_MALLOC_FAILED, 0, nullptr, 0);
        return LOGIN_E_ERR_MALLOC_FAILED;
    }
    (void)LoginCopyTextLogged(rst->companyId, LoginFieldText(p->corp_id).c_str());
    (void)LoginCopyTextLogged(rst->templateRegionName, LoginFieldText(p->region_name).c_str());
    const uint32_t read = ReadTemplate(url, &answer, rst);
    if (read != 0) {
        // No event takes the record on this path, so its heap members have to be freed here,
        // before the wipe below loses their pointers.
        FreeAuthUserData(rst);
        MsgNotify(LOGIN_E_EVT_GET_SERVICE_TEMPLATE_RESULT, read, 0, nullptr, 0);
    } else {
        // The event's release frees the record's heap members.
        MsgNotify(LOGIN_E_EVT_GET_SERVICE_TEMPLATE_RESULT, 0, 0, rst, sizeof(*rst));
    }
    // Wipes and frees the outer record only. After a success the heap members belong to the event,
    // and freeing them here as well would free them twice.
    KESO_SecureZero(rst, sizeof(*rst));
    KESO_MemFreeSetNull(&rst);
    return read;
}

// Posts the address as plain text rather than a record; a failed exchange or parse posts its code
// with no data.
uint32_t QuorvelGetSSOAuthorizeUrl(void *body)
{
    if (body == nullptr) {
        LOG_ERR("body is null ");
        return LOGIN_E_ERR_PARAM_INVALID;
    }
    // MaintenanceRequest always takes a header set, so an empty one stands for "no extra headers".
    LoginHeaders<1> none;
    LoginRequest request =
        MaintenanceRequest(DomainQuery("/v1/usg/acs/authorizeinfo", body), ZEL_HTTP_METHOD_GET, none);
    // MaintenanceRequest filled in the valid server's port and signal-proxy flag. Both are
    // replaced, so the port agrees with the one DomainQuery put into the URL and the proxy flag is
    // off.
    request.port = g_stRegisterServer.ulPort;
    request.signal_proxy = 0;
    LoginAnswer answer;
    const uint32_t result = LoginExchangeResult(request, &answer);
    if (result != 0) {
        LOG_ERR("GetErrnoFromHttpRetExt fail, ret:%u response: %u", result, answer.status());
        MsgNotify(LOGIN_E_EVT_GET_SSO_AUTHORIZE_URL, result, 0, nullptr, 0);
        return result;
    }
    // Zero-filled, so the strlen below finds an empty text if the parser succeeds without writing
    // an address.
    char address[kAuthorizeUrlSize] = {0};
    const uint32_t read = JsonParseUSGDataSSOAuthorizeUrl(answer.body(), address, sizeof(address));
    if (read != 0) {
        MsgNotify(LOGIN_E_EVT_GET_SSO_AUTHORIZE_URL, read, 0, nullptr, 0);
        return read;
    }
    // With its terminator: an empty address still arrives as a text.
    MsgNotify(LOGIN_E_EVT_GET_SSO_AUTHORIZE_URL, 0, 0, address,
              static_cast<uint32_t>(std::strlen(address) + 1));
    return 0;
}

// Unlike the authorize query, this one posts its record even when parsing fails, so a receiver
// must check the event's code before reading the fields.
uint32_t QuorvelQuerySsoSchemaConfig(void *body)
{
    if (body == nullptr) {
        LOG_ERR("body is null ");
        return LOGIN_E_ERR_PARAM_INVALID;
    }
    const std::string url = DomainQuery("/v1/usg/acs/enterprise-wechat/schema-config", body);
    LoginHeaders<1> headers;
    headers.Add("Content-Type", LOGIN_JSON_CONTENT_TYPE);
    LoginAnswer answer;
    const uint32_t result =
        LoginExchangeResult(MaintenanceRequest(url, ZEL_HTTP_METHOD_GET, headers), &answer);
    if (result != 0) {
        LOG_ERR("GetErrnoFromHttpRetExt fail, ret:%u response: %u", result, answer.status());
        MsgNotify(LOGIN_E_EVT_QUERY_SSO_SCHEMA_CONFIG_RESULT, result, 0, nullptr, 0);
        return result;
    }
    // Value-initialised, so fields the parser doesn't set reach the event as zeros, not stack
    // contents.
    LOGIN_S_SSO_SCHEMA_CONFIG config{};
    const uint32_t read = JsonParseQuerySsoSchemaConfig(answer.body(), &config);
    if (read != 0) {
        LoginTrackParseFailure(url.c_str(), answer);
    }
    MsgNotify(LOGIN_E_EVT_QUERY_SSO_SCHEMA_CONFIG_RESULT, read, 0, &config, sizeof(config));
    return read;
}

// The answer's body isn't read: the mapped exchange result is the whole outcome, and one event
// reports success (0) and failure alike.
uint32_t QuorvelUnbindThirdApp(void *body)
{
    const auto *p = static_cast<const LOGIN_S_UNBIND_THIRD_APP_PARAM *>(body);
    if (p == nullptr) {
        LOG_ERR("body is null ");
        return LOGIN_E_ERR_PARAM_INVALID;
    }
    Json::Value json;
    json["thirdAppType"] = LoginFieldText(p->third_app_type);
    // The styled form is indented by three spaces and spans several lines, with "thirdAppType" as
    // its single member.
    const std::string text = MaintenanceStyledJson(json);
    LoginHeaders<2> headers;
    headers.Add("Content-Type", LOGIN_JSON_CONTENT_TYPE);
    // The token is taken from the control record when the request is built, so the call depends on
    // a sign-in having stored one there.
    headers.Add("X-Auth-Token", g_stQuorvelCtrl.acAccessToken);
    LoginRequest request = MaintenanceRequest(MaintenanceRegisterUrl("/v1/usg/acs/unbinding-third-app"),
                                              ZEL_HTTP_METHOD_POST, headers);
    request.SetBody(text);
    LoginAnswer answer;
    const uint32_t result = LoginExchangeResult(request, &answer);
    LOG_INFO("uiRet:%u", result);
    MsgNotify(LOGIN_E_EVT_UNBIND_THIRD_APP_RESULT, result, 0, nullptr, 0);
    return result;
}

// Sent like every other request: the application's CA and checks hold, as
// the answer names where the next CA certificate comes from.
uint32_t QuorvelQuertCaCertVersion(void *body)
{
    const auto *p = static_cast<const LOGIN_S_CA_CERT_QUERY_PARAM *>(body);
    if (p == nullptr) {
        LOG_ERR("body is null ");
        return LOGIN_E_ERR_PARAM_INVALID;
    }
    // The server comes from the caller's parameters, not from the register or valid server in the
    // globals.
    const std::string url =
        LoginHttpsUrl(LoginFieldText(p->server_addr), p->server_port, "/v1/usg/tms/softterm/ca/query") +
        "?currentVersion=" + StringHelper::UrlEncode(LoginFieldText(p->current_version));
    LOG_INFO("acURL = %s", url.c_str());
    LoginHeaders<1> headers;
    headers.Add("content-type", "application/json");
    LoginRequest request = MaintenanceRequest(url, ZEL_HTTP_METHOD_GET, headers);
    // Must equal the port in the URL above: with server_port 8443 both say 8443, whatever port the
    // valid server uses.
    request.port = p->server_port;
    request.signal_proxy = 0;
    LoginAnswer answer;
    // Sending and mapping are separate steps here, so that the log line shows the raw transfer
    // result beside the HTTP status and request id before TryLoginGetErrnoExt folds them into one
    // code.
    const uint32_t sent = LoginExchange(request, &answer);
    LOG_INFO("ret = %u, response = %u, szRequstID = %s", sent, answer.status(), answer.request_id());
    const uint32_t result = TryLoginGetErrnoExt(sent, answer.status());
    if (result != 0) {
        LOG_ERR("QuorvelQuertCaCertVersion fail, ret:%u response: %u", result, answer.status());
        MsgNotify(LOGIN_E_EVT_QUERY_CA_CERT_VERSION_RESULT, result, 0, nullptr, 0);
        return result;
    }
    LOGIN_S_CA_CERT_VERSION version{};
    const uint32_t read = LoginJsonParseQueryCaCertVersionResult(answer.body(), &version);
    if (read != 0) {
        // The exchange itself succeeded, so tracking gets a fixed failure code with status OK,
        // plus the body that couldn't be parsed. The parser's own code goes only to the event and
        // the caller.
        track_http_error(url.c_str(), answer.request_id(), LOGIN_E_ERR_HTTP_FAILED, LOGIN_HTTP_STATUS_OK,
                         answer.body() != nullptr ? answer.body() : "");
    }
    // Posted for a failed parse too, with `read` as the code; the record is meaningful only when
    // that code is 0.
    MsgNotify(LOGIN_E_EVT_QUERY_CA_CERT_VERSION_RESULT, read, 0, &version, sizeof(version));
    return read;
}
