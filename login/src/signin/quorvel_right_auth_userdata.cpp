// quorvel_right_auth_userdata.cpp - the service-data request that follows
// the authorization, the address updates after it, the raw-answer event,
// and the small readers of the special sign-in answers.
//
// Threads: worker thread; the release of the raw answer runs on the
// notify thread after the callbacks.
#include "signin/quorvel_right.h"

#include <cstdlib>
#include <cstring>
#include <string>

#include "commlib.h"
#include "core/login_log.h"
#include "core/login_msg.h"
#include "core/login_settings.h"
#include "http/login_common.h"
#include "http/login_common_exchange.h"
#include "keso.h"
#include "readers/login_xml.h"
#include "signin/quorvel_right_auth.h"
#include "track.h"
#include "zel_cfg.h"
#include "zel_login/codes.h"

namespace
{

std::string Encoded(const std::string &text)
{
    return StringHelper::UrlEncode(text);
}

// The room hardware address when the application set one, else the
// configured MAC address.
std::string MacAddress(const LoginSettings &settings)
{
    if (settings.room_mac[0] != '\0') {
        return AuthField(settings.room_mac);
    }
    char mac[CFG_MAC_ADDRESS_SIZE] = {0};
    ZelGetGlobalCfg(CFG_MAC_ADDRESS, mac, sizeof(mac) - 1);
    return mac;
}

std::string CfgText(uint32_t id, uint32_t size)
{
    std::string text(size, '\0');
    ZelGetGlobalCfg(id, &text[0], size - 1);
    text.resize(std::strlen(text.c_str()));
    return text;
}

std::string UserDataUrl(const LOGIN_S_AUTH_PARAM &p, const char *host)
{
    const std::string corp = AuthField(p.corp_id);
    const std::string region = AuthField(p.region_name);
    LOG_INFO("corpId=%s, regionName=%s", corp.c_str(), region.c_str());
    return QuorvelUserDataUrl(host, p.port, AuthField(p.conf_mode), corp, region);
}

} // namespace

std::string QuorvelUserDataUrl(const char *host, uint32_t port, const std::string &confMode,
                               const std::string &corpId, const std::string &regionName)
{
    return LoginHttpsUrl(host, port, "/v1/usg/acs/ap/userservicedata?confMode=") + Encoded(confMode) +
           "&noneSipVerify=true&macAddr=" + Encoded(MacAddress(LoginSettingsSnapshot())) +
           "&corpId=" + Encoded(corpId) + "&regionName=" + Encoded(regionName);
}

uint32_t QuorvelSendUserData(const std::string &url, uint32_t port, uint32_t signalProxy, bool withJwt,
                             uint32_t handleType, LoginAnswer *answer)
{
    const LoginSettings settings = LoginSettingsSnapshot();
    LoginHeaders<5> headers;
    headers.Add("X-Auth-Token", g_stQuorvelCtrl.acAccessToken);
    headers.Add("x-request-sdk-version", "1");
    headers.Add("X-Device-ID", AuthField(settings.init.device_id).c_str());
    headers.Add("x-real-local-ip", CfgText(CFG_REAL_LOCAL_IP, CFG_REAL_LOCAL_IP_SIZE).c_str());
    headers.Add("x-access-type",
                ZelGetGlobalInt32CfgWithDefVal(CFG_ACCESS_TYPE_INNER, 0) != 0 ? "inner" : "outer");
    const tagHTTP_HEADER_EX jwt{"X-JWT-Authorization", withJwt ? g_stQuorvelCtrl.jwt.get() : nullptr};

    LoginRequest request;
    request.url = url;
    request.method = ZEL_HTTP_METHOD_GET;
    request.SetHeaders(headers);
    if (jwt.value != nullptr) {
        request.headers_ex = &jwt;
        request.header_ex_count = 1;
    }
    request.track = handleType == LOGIN_HTTP_HANDLE_INTERRUPTIBLE ? 0 : 1;
    request.port = port;
    request.signal_proxy = signalProxy;
    request.handle_type = handleType;
    return LoginExchange(request, answer);
}

namespace
{

// Hands the application the raw answer text together with the host used.
// The answer block itself travels with the event (no copy of a few hundred
// KB); the event's release wipes and frees it.
void NotifyServerDataInfo(LoginAnswer *answer)
{
    LOGIN_S_SERVER_JSON_DATA data{};
    LoginCopyText(data.hostUsed, sizeof(data.hostUsed), answer->host_used());
    data.jsonContent = answer->TakeBody();
    MsgNotify(LOGIN_E_EVT_GET_SERVER_JSONDATA_RESULT, 0, 0, &data, sizeof(data));
}

// The address work after a good service-data answer, in the order the
// application relies on: valid server, fault detection, domain strategy,
// conference URI, local IP, site defaults, signal-proxy detection.
void UpdateAddresses(const LOGIN_S_AUTH_PARAM &p, LOGIN_S_AUTH_RESULT *rst, const char *host,
                     uint32_t signalProxy, const LoginAnswer &answer)
{
    if (!LoginIsLocalDeployment()) {
        QuorvelSaveServerAddrInfo(answer.host_used(), p.port, signalProxy);
    }
    StartGlobalFaultDetectTimer();
    UpdateDomainNameStrategy(rst);
    UpdateGlobalConfUri(rst, p.port);
    SetLocalIpToRst(rst, answer.local_ip(), answer.host_used());
    SetSiteInfoToRsp(rst, g_stQuorvelCtrl.stValidServer.acServer, host);
    DetectSignalProxyAddress(p.access_type, rst, signalProxy);
}

uint32_t DealGetUserData(AuthSignIn &signIn, const char *host, uint32_t signalProxy)
{
    const LOGIN_S_AUTH_PARAM &p = *signIn.param;
    LOGIN_S_AUTH_RESULT *rst = signIn.rst;
    const std::string url = UserDataUrl(p, host);
    if (url.size() >= LOGIN_URL_SIZE) {
        // Refused before the send: the result record keeps its retry time.
        LOG_ERR("url too long: %zu", url.size());
        return LOGIN_E_ERR_PARAM_INVALID;
    }
    LoginAnswer answer;
    const uint32_t result = LoginAnswerCode(
        QuorvelSendUserData(url, p.port, signalProxy, true, LOGIN_HTTP_HANDLE_INTERRUPTIBLE, &answer),
        answer);
    rst->authResponse = answer.RetryAfter();
    if (result != 0) {
        LOG_ERR("ulRet:%u", result);
        return result;
    }
    const uint32_t parsed = JsonParseUSGUserServiceData(answer.body(), rst);
    if (parsed != 0) {
        LoginTrackParseFailure(url.c_str(), answer);
        return parsed;
    }
    NotifyServerDataInfo(&answer);
    UpdateLocalRegionAddrByTemplate(rst);
    rst->authFailPort = p.port;
    UpdateAddresses(p, rst, host, signalProxy, answer);
    return 0;
}

} // namespace

uint32_t AuthGetUserData(AuthSignIn &signIn, const char *address)
{
    LOGIN_S_AUTH_PARAM &p = *signIn.param;
    std::string host = address != nullptr ? address : "";
    if (host.empty()) {
        CheckUrlFormat(p.server_url, sizeof(p.server_url));
        host = AuthField(p.server_url);
    }
    LOG_INFO("using native network: %s", host.c_str());
    IntelligentAnalyseDoStubToLog("HTTP", "using native network: %s", host.c_str());
    const uint32_t result = DealGetUserData(signIn, host.c_str(), 0);
    if (result == LOGIN_E_ERR_LOGIN_INTERRUPTED) {
        LOG_WARN("login interruption!");
        return result;
    }
    const std::string proxy = CheckUrlFormatWithoutPort(p.signal_proxy_addr);
    if (p.access_type == 1 && result != 0 && !AuthIsGatewayCode(result) && !proxy.empty()) {
        LOG_INFO("retry using signal proxy from db: %s", proxy.c_str());
        return DealGetUserData(signIn, proxy.c_str(), 1);
    }
    return result;
}

void QuorvelReleaseServerJsonDataEvent(void *body)
{
    auto *data = static_cast<LOGIN_S_SERVER_JSON_DATA *>(body);
    LoginFreeHttpBody(&data->jsonContent); // the answer block of the transfer library
}
