// quorvel_right_auth_userdata.cpp - the service-data request that follows
// the authorization, the address updates after it, the raw-answer event,
// and the small readers of the special sign-in answers.
//
// Threads: worker thread; the release of the raw-answer copy runs on the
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
#include "keso.h"
#include "readers/login_xml.h"
#include "signin/quorvel_right_auth.h"
#include "track.h"
#include "zel_cfg.h"
#include "zel_login/codes.h"

namespace
{

constexpr uint32_t kParseTrackCode = 414100057;
constexpr size_t kMaxUrl = sizeof(static_cast<tagHTTP_REQUEST *>(nullptr)->url);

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

struct UserDataExchange {
    std::string url;
    char *body = nullptr;
    uint32_t status = 0;
    tagHTTP_HEADER *headers = nullptr;
    uint32_t headerCount = 0;
    char requestId[33] = {0};
    char hostUsed[256] = {0};
    char localIp[64] = {0};
    ~UserDataExchange()
    {
        LoginFreeHttpBody(&body);
        zel_http_free(headers);
    }
};

uint32_t BuildUserDataUrl(const LOGIN_S_AUTH_PARAM &p, const char *host, const LoginSettings &settings,
                          std::string *url)
{
    const std::string corp = AuthField(p.corp_id);
    const std::string region = AuthField(p.region_name);
    *url = LoginHttpsUrl(host, p.port, "/v1/usg/acs/ap/userservicedata?confMode=") +
           Encoded(AuthField(p.conf_mode)) + "&noneSipVerify=true&macAddr=" + Encoded(MacAddress(settings)) +
           "&corpId=" + Encoded(corp) + "&regionName=" + Encoded(region);
    LOG_INFO("corpId=%s, regionName=%s", corp.c_str(), region.c_str());
    if (url->size() >= kMaxUrl) {
        LOG_ERR("url too long: %zu", url->size());
        return LOGIN_E_ERR_PARAM_INVALID;
    }
    return 0;
}

uint32_t SendUserData(const LOGIN_S_AUTH_PARAM &p, const char *host, uint32_t signalProxy,
                      UserDataExchange *ex)
{
    const LoginSettings settings = LoginSettingsSnapshot();
    const uint32_t built = BuildUserDataUrl(p, host, settings, &ex->url);
    if (built != 0) {
        ex->url.clear(); // nothing was sent
        return built;
    }
    AuthHeaders<5> headers;
    headers.Add("X-Auth-Token", g_stQuorvelCtrl.acAccessToken);
    headers.Add("x-request-sdk-version", "1");
    headers.Add("X-Device-ID", AuthField(settings.init.device_id).c_str());
    headers.Add("x-real-local-ip", CfgText(CFG_REAL_LOCAL_IP, CFG_REAL_LOCAL_IP_SIZE).c_str());
    headers.Add("x-access-type",
                ZelGetGlobalInt32CfgWithDefVal(CFG_ACCESS_TYPE_INNER, 0) != 0 ? "inner" : "outer");
    tagHTTP_HEADER_EX jwt{"X-JWT-Authorization", g_stQuorvelCtrl.pcJwtToken};
    const uint32_t jwtCount = g_stQuorvelCtrl.pcJwtToken != nullptr ? 1 : 0;
    return HTTP_SynSendGetHostIpEx(ex->url.c_str(), nullptr, 0, ZEL_HTTP_METHOD_GET, headers.data(),
                                   headers.count(), jwtCount ? &jwt : nullptr, jwtCount, &ex->body,
                                   &ex->status, ex->requestId, ex->hostUsed, sizeof(ex->hostUsed),
                                   ex->localIp, sizeof(ex->localIp), 0, p.port, signalProxy, &ex->headers,
                                   &ex->headerCount);
}

// Hands the application the raw answer text together with the host used.
// The answer block itself travels with the event (no copy of a few hundred
// KB); the event's release wipes and frees it.
void NotifyServerDataInfo(const char *hostUsed, char **answer)
{
    LOGIN_S_SERVER_JSON_DATA data{};
    LoginCopyText(data.hostUsed, sizeof(data.hostUsed), hostUsed);
    data.jsonContent = *answer;
    *answer = nullptr;
    MsgNotify(LOGIN_E_EVT_GET_SERVER_JSONDATA_RESULT, 0, 0, &data, sizeof(data));
}

// The address work after a good service-data answer, in the order the
// application relies on: valid server, fault detection, domain strategy,
// conference URI, local IP, site defaults, signal-proxy detection.
void UpdateAddresses(const LOGIN_S_AUTH_PARAM &p, LOGIN_S_AUTH_RESULT *rst, const char *host,
                     uint32_t signalProxy, const UserDataExchange &ex)
{
    if (ZelGetGlobalInt32CfgWithDefVal(CFG_DEPLOY_MODE, -1) != 1) {
        QuorvelSaveServerAddrInfo(ex.hostUsed, p.port, signalProxy);
    }
    StartGlobalFaultDetectTimer();
    UpdateDomainNameStrategy(rst);
    UpdateGlobalConfUri(rst, p.port);
    SetLocalIpToRst(rst, ex.localIp, ex.hostUsed);
    SetSiteInfoToRsp(rst, g_stQuorvelCtrl.stValidServer.acServer, host);
    DetectSignalProxyAddress(p.access_type, rst, signalProxy);
}

uint32_t DealGetUserData(AuthSignIn &signIn, const char *host, uint32_t signalProxy)
{
    const LOGIN_S_AUTH_PARAM &p = *signIn.param;
    LOGIN_S_AUTH_RESULT *rst = signIn.rst;
    UserDataExchange ex;
    const uint32_t sent = SendUserData(p, host, signalProxy, &ex);
    if (ex.url.empty()) {
        return sent;
    }
    uint32_t retryAfter = 0;
    if (ex.status == 429) {
        GetRetryTimeFromHeader(ex.headers, ex.headerCount, &retryAfter);
    }
    const uint32_t result = GetReturnCode(sent, ex.status, &ex.body, 1);
    rst->authResponse = retryAfter;
    if (result != 0) {
        LOG_ERR("ulRet:%u", result);
        return result;
    }
    const uint32_t parsed = JsonParseUSGUserServiceData(ex.body, rst);
    if (parsed != 0) {
        track_http_error(ex.url.c_str(), ex.requestId, kParseTrackCode, 200, ex.body);
        return parsed;
    }
    NotifyServerDataInfo(ex.hostUsed, &ex.body);
    UpdateLocalRegionAddrByTemplate(rst);
    rst->authFailPort = p.port;
    UpdateAddresses(p, rst, host, signalProxy, ex);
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
