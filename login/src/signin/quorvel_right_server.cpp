// quorvel_right_server.cpp - the server address bookkeeping: the valid
// server that every later request uses, the register and sink servers, and
// the fix-ups of the site records of LOGIN_S_AUTH_RESULT before they reach
// the application.
//
// Threads: worker thread only; g_stQuorvelCtrl, g_stNativeServerIp and the
// two server records have no lock because nothing else touches them.
#include "signin/quorvel_right.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <utility>

#include "commlib.h"
#include "core/login_log.h"
#include "core/login_msg.h"
#include "http/login_common.h"
#include "keso.h"
#include "readers/login_xml.h"
#include "track.h"
#include "zel_login/codes.h"

// Keeps the server that later requests are addressed to and rewrites the site records of a parsed
// sign-in answer to match it. A good answer drives the main path: the host used is saved, the
// domain strategy rewrites the site URIs, the first usable URI becomes the valid, native and
// registered server, and remaining gaps in the sites are filled from that server. That order
// matters, because each step reads what the one before it stored. The registration handlers write
// the same records from a message body, and the other setters replace site addresses with native,
// proxy or websocket ones.
QuorvelServerAddr g_stRegisterServer{};
QuorvelServerAddr g_stSinkServer{};

namespace
{

// SetSiteInfoToRsp receives a server without a port, so the URIs it fills in get this one.
constexpr uint32_t kDefaultConfPort = 443;

// "host:port" (an IPv6 literal in brackets) into a fixed field, whole or not
// at all.
template <size_t N> void CopyHostPort(char (&dest)[N], const char *host, uint32_t port)
{
    LoginCopyTextLogged(dest, LoginHostPort(host, port).c_str());
}

// The text up to the first ";" of an address list.
std::string FirstEntry(const char *list)
{
    // "a:1;b:2" gives "a:1". A list that is empty or begins with ";" gives an empty text, which
    // the callers take as no proxy.
    const char *end = std::strchr(list, ';');
    return end != nullptr ? std::string(list, end) : std::string(list);
}

// A conference URI that is set and is not the placeholder 0.0.0.0.
bool IsUsableConfUri(const char *uri)
{
    return uri[0] != '\0' && std::strstr(uri, "0.0.0.0") == nullptr;
}

// "https://host:port/x" or "host:port" -> "host"; an IPv6 literal keeps its
// brackets so that "https://%s:%u" stays a well-formed URL.
std::string HostPart(const std::string &uri)
{
    std::string text = uri;
    const size_t scheme = text.find("://");
    if (scheme != std::string::npos) {
        text.erase(0, scheme + 3);
    }
    if (!text.empty() && text[0] == '[') {
        const size_t close = text.find(']');
        return close != std::string::npos ? text.substr(0, close + 1) : text;
    }
    // Without a ":" or "/" the search yields npos and substr keeps the whole text.
    return text.substr(0, text.find_first_of(":/"));
}

const LOGIN_S_REGISTER_SERVER_PARAM *ServerBody(void *body)
{
    return static_cast<const LOGIN_S_REGISTER_SERVER_PARAM *>(body);
}

} // namespace

void QuorvelSaveServerAddrInfo(const char *host, uint32_t port, uint32_t signalProxy)
{
    LOG_INFO("save server addr info: %s, %u, %u", host != nullptr ? host : "", port, signalProxy);
    // An address the fallback reached the name through stays the route; the
    // name is what later requests are addressed to.
    const std::string server = LoginServerOf(host != nullptr ? host : "");
    LoginCopyTextLogged(g_stQuorvelCtrl.stValidServer.acServer, server.c_str());
    g_stQuorvelCtrl.stValidServer.ulPort = port;
    g_stQuorvelCtrl.ulSignalProxy = signalProxy;
    // From here on RegisterSetServerInfo leaves the valid server alone, so a registration cannot
    // replace an address that has answered a sign-in.
    g_stQuorvelCtrl.ulValid = 1;
}

// Stores the registered server and, as long as no valid server has been saved, uses it as the
// valid one too. A null body is refused before any record changes.
uint32_t RegisterSetServerInfo(void *body)
{
    const LOGIN_S_REGISTER_SERVER_PARAM *param = ServerBody(body);
    if (param == nullptr) {
        LOG_ERR("input param is null");
        return LOGIN_E_ERR_PARAM_INVALID;
    }
    const std::string server = LoginFieldText(param->server_addr);
    g_stRegisterServer.ulPort = param->server_port;
    LoginCopyTextLogged(g_stRegisterServer.acServer, server.c_str());
    LOG_INFO("server_uri: %s", server.c_str());
    // An address that is not a domain name passes an empty text, so a domain from an earlier
    // registration is not handed on again.
    SetUserServerDomianUrl(KESO_IsDomain(server.c_str()) != 0 ? server.c_str() : "");
    // ulValid stays 0 in this branch: the copy is provisional, and a further registration may
    // overwrite it.
    if (g_stQuorvelCtrl.ulValid == 0) {
        LOG_INFO("copy server addr to g_stQuorvelCtrl");
        LoginCopyTextLogged(g_stQuorvelCtrl.stValidServer.acServer, server.c_str());
        g_stQuorvelCtrl.stValidServer.ulPort = param->server_port;
        g_stQuorvelCtrl.ulSignalProxy = 0;
    }
    SetUseHostNameFlag(1);
    return 0;
}

// Touches the sink record alone; unlike RegisterSetServerInfo it never feeds the valid server or
// the host name flag.
uint32_t RegisterSetSinkServerInfo(void *body)
{
    const LOGIN_S_REGISTER_SERVER_PARAM *param = ServerBody(body);
    if (param == nullptr) {
        LOG_ERR("input param is null");
        return LOGIN_E_ERR_PARAM_INVALID;
    }
    g_stSinkServer.ulPort = param->server_port;
    LoginCopyTextLogged(g_stSinkServer.acServer, LoginFieldText(param->server_addr).c_str());
    LOG_INFO("sink server_uri: %s", g_stSinkServer.acServer);
    return 0;
}

uint32_t QuorvelSwitchToSinkModeNotifyFuncImpl(void *)
{
    LOG_INFO("switch to sink mode");
    return MsgNotify(LOGIN_E_EVT_SWITCH_TO_SINK_MODE_NOTIFY, LOGIN_E_ERR_SINK_MODE, 0, nullptr, 0);
}

void SetSiteInfoToRsp(LOGIN_S_AUTH_RESULT *rst, const char *server, const char *host)
{
    if (rst == nullptr || server == nullptr || host == nullptr) {
        LOG_ERR("param is null");
        return;
    }
    // The second condition ends the walk at LOGIN_MAX_SITE_NUM even if num_of_site is larger; the
    // other site loops are bounded the same way.
    for (uint32_t i = 0; i < rst->num_of_site && i < LOGIN_MAX_SITE_NUM; ++i) {
        LOGIN_S_SERVICE_ACCESS_NODE &node = rst->siteInfo[i].serviceAccessNode;
        if (!IsUsableConfUri(node.globalConfUri)) {
            CopyHostPort(node.globalConfUri, server, kDefaultConfPort);
            LOG_INFO("i:%u, globalConfUri:%s", i, node.globalConfUri);
        }
        if (node.confMngAddr[0] == '\0') {
            LoginCopyTextLogged(node.confMngAddr, host);
            LOG_INFO("i:%u, domain_url:%s", i, node.confMngAddr);
        }
    }
    LoginCopyTextLogged(rst->authFailAddr, server);
    LOG_INFO("pcServerIp:%s", server);
}

// Replaces the conference URI of each site, usable or not, in contrast to SetSiteInfoToRsp. With
// useNative 1 it is built from address and port; otherwise the first global proxy of the site is
// taken, and a site without one falls back to the native server.
void SetConfMngSiteInfoToRsp(LOGIN_S_AUTH_RESULT *rst, const char *address, uint32_t port, uint32_t size,
                             uint32_t useNative)
{
    if (rst == nullptr || address == nullptr) {
        LOG_ERR("param is null");
        return;
    }
    (void)size; // the field widths of the record bound every copy
    for (uint32_t i = 0; i < rst->num_of_site && i < LOGIN_MAX_SITE_NUM; ++i) {
        LOGIN_S_SERVICE_ACCESS_NODE &node = rst->siteInfo[i].serviceAccessNode;
        std::memset(node.globalConfUri, 0, sizeof(node.globalConfUri));
        if (useNative == 1) {
            CopyHostPort(node.globalConfUri, address, port);
        } else {
            const std::string proxy = FirstEntry(node.globalProxyAddrs);
            if (proxy.empty()) {
                node.confMngAddrFlag = 0;
                CopyHostPort(node.globalConfUri, g_stNativeServerIp.acServer, g_stNativeServerIp.ulPort);
                // Skips the confMngAddr copy below, so a site on the native fallback keeps its
                // management address. authFailAddr is still set after the loop.
                continue;
            }
            node.confMngAddrFlag = 1;
            LoginCopyTextLogged(node.globalConfUri, proxy.c_str());
        }
        LOG_INFO("hasUseNativeAddress: %u, i:%u, conf_uri:%s", useNative, i, node.globalConfUri);
        LoginCopyTextLogged(node.confMngAddr, address);
        LOG_INFO("i:%u, domain_url:%s", i, node.confMngAddr);
    }
    LoginCopyTextLogged(rst->authFailAddr, address);
}

void SaveConfMngServerToNative(LOGIN_S_AUTH_RESULT *rst)
{
    LOG_INFO("save server to native: %s", g_stNativeServerIp.acServer);
    // The native server is empty until something such as UpdateGlobalConfUri has stored one; the
    // site records then stay as they are.
    if (g_stNativeServerIp.acServer[0] != '\0') {
        SetConfMngSiteInfoToRsp(rst, g_stNativeServerIp.acServer, g_stNativeServerIp.ulPort,
                                sizeof(g_stNativeServerIp.acServer), 1);
    }
}

// Picks one region proxy per site: "p1:8443;p2:8443" puts "p1:8443" into httpProxyUri and sets the
// flag. A site without a list gets flag 0 and keeps its httpProxyUri, so the flag tells whether
// that field holds a proxy chosen here.
void SetConfCtrlSiteInfoToRsp(LOGIN_S_AUTH_RESULT *rst)
{
    if (rst == nullptr) {
        LOG_ERR("param is null");
        return;
    }
    for (uint32_t i = 0; i < rst->num_of_site && i < LOGIN_MAX_SITE_NUM; ++i) {
        LOGIN_S_SERVICE_ACCESS_NODE &node = rst->siteInfo[i].serviceAccessNode;
        const std::string proxy = FirstEntry(node.regionProxyAddrs);
        if (proxy.empty()) {
            LOG_WARN("not use signal proxy, site index: %u", i);
            node.confCtrlProxyFlag = 0;
            continue;
        }
        node.confCtrlProxyFlag = 1;
        LoginCopyTextLogged(node.httpProxyUri, proxy.c_str());
        LOG_INFO("i:%u, http_proxy_uri:%s", i, node.httpProxyUri);
    }
}

void SetUsgWssSiteInfoToRsp(LOGIN_S_AUTH_RESULT *rst, const char *address)
{
    if (rst == nullptr || address == nullptr) {
        LOG_ERR("invalid pointer");
        return;
    }
    for (uint32_t i = 0; i < rst->num_of_site && i < LOGIN_MAX_SITE_NUM; ++i) {
        LOGIN_S_SERVICE_ACCESS_NODE &node = rst->siteInfo[i].serviceAccessNode;
        LoginCopyTextLogged(node.websocketUri, address);
        // The flag is only ever raised here; with an empty address it keeps its earlier value.
        if (address[0] != '\0') {
            node.websocketProxyFlag = 1;
        }
        LOG_INFO("i:%u, websocketProxy:%s", i, node.websocketUri);
    }
}

void SetLocalIpToRst(LOGIN_S_AUTH_RESULT *rst, const char *localIp, const char *server)
{
    if (rst == nullptr || localIp == nullptr) {
        return;
    }
    // Declared at function level because address may point into it until the final copy.
    char found[64] = {0};
    const char *address = localIp;
    // An empty, wildcard or loopback address says nothing about the interface in use, so the one
    // that best reaches the server is looked up. If that fails, or server is null, the reported
    // text is stored unchanged.
    if (localIp[0] == '\0' || std::strcmp(localIp, "0.0.0.0") == 0 ||
        std::strcmp(localIp, "127.0.0.1") == 0) {
        if (server != nullptr && GetBestLocalIp(server, found, sizeof(found)) == 0) {
            LOG_INFO("GetBestLocalIp success");
            address = found;
        } else {
            LOG_ERR("GetBestLocalIp failed");
        }
    }
    if (std::strchr(address, ':') == nullptr) {
        unsigned a = 0;
        unsigned b = 0;
        unsigned c = 0;
        if (std::sscanf(address, "%u.%u.%u", &a, &b, &c) == 3) {
            LOG_INFO("local ip:%u.%u.%u.*", a, b, c);
        }
    } else {
        LOG_INFO("local ip:%s", LogStream::FilterWord(address, LOG_REG_IDENTITY).c_str());
    }
    LoginCopyTextLogged(rst->localIp, address);
}

// Rewrites the usable conference URIs in place. It must run before UpdateGlobalConfUri, which
// takes the valid server from these URIs and would otherwise store the host from before the
// rewrite.
void UpdateDomainNameStrategy(LOGIN_S_AUTH_RESULT *rst)
{
    if (rst == nullptr) {
        LOG_ERR("param is null");
        return;
    }
    const std::string strategy = LoginFieldText(rst->srvDomainNameStrategy);
    // An empty strategy and "com" both mean that the URIs stay as the answer gave them.
    if (strategy.empty() || strategy == "com") {
        LOG_INFO("no need update");
        return;
    }
    for (uint32_t i = 0; i < rst->num_of_site && i < LOGIN_MAX_SITE_NUM; ++i) {
        char *uri = rst->siteInfo[i].serviceAccessNode.globalConfUri;
        if (IsUsableConfUri(uri)) {
            GetRightServerDomain(uri, sizeof(rst->siteInfo[i].serviceAccessNode.globalConfUri),
                                 strategy.c_str());
            LOG_INFO("globalConfUri:%s", uri);
        }
    }
}

namespace
{

void LogServers(const char *prefix, uint32_t port)
{
    LOG_INFO("%sg_stNativeServerIp.acServer: %s g_stQuorvelCtrl.stValidServer.acServer %s "
             "g_stNativeServerIp.ulPort %u,  g_stQuorvelCtrl.stValidServer.ulPort %u, port:%u",
             prefix, g_stNativeServerIp.acServer, g_stQuorvelCtrl.stValidServer.acServer,
             g_stNativeServerIp.ulPort, g_stQuorvelCtrl.stValidServer.ulPort, port);
}

} // namespace

// Makes the host of the first usable conference URI the server for later requests and returns 1;
// sites after it are not looked at. With a null record or no usable URI it returns 0 and leaves
// the stored servers untouched.
uint32_t UpdateGlobalConfUri(LOGIN_S_AUTH_RESULT *rst, uint32_t port)
{
    if (rst == nullptr) {
        LOG_ERR("param is null");
        return 0;
    }
    LogServers("", port);
    for (uint32_t i = 0; i < rst->num_of_site && i < LOGIN_MAX_SITE_NUM; ++i) {
        const char *uri = rst->siteInfo[i].serviceAccessNode.globalConfUri;
        if (!IsUsableConfUri(uri)) {
            continue;
        }
        // Later requests build "https://%s:%u/..." from the server and the
        // port, so only the host part of the URI may go in.
        const std::string host = HostPart(uri);
        LoginCopyTextLogged(g_stNativeServerIp.acServer, host.c_str());
        // Written directly, since RegisterSetServerInfo below skips the valid server once ulValid
        // is set.
        LoginCopyTextLogged(g_stQuorvelCtrl.stValidServer.acServer, host.c_str());
        g_stNativeServerIp.ulPort = port;
        g_stQuorvelCtrl.stValidServer.ulPort = port;
        // The new host comes from the answer and not from the signal proxy, so the mark an earlier
        // save may have left is cleared.
        g_stQuorvelCtrl.ulSignalProxy = 0;
        // Going through the registration handler keeps g_stRegisterServer, the user server domain
        // and the host name flag in step with the new host.
        LOGIN_S_REGISTER_SERVER_PARAM server{};
        server.server_port = port;
        LoginCopyTextLogged(server.server_addr, host.c_str());
        RegisterSetServerInfo(&server);
        LogServers("out ", port);
        return 1;
    }
    return 0;
}

// Sends the proxy addresses of all walked sites as one ";"-terminated list. DealGetUserData calls
// it before UpdateAddresses, so the list carries the addresses as parsed.
void UpdateLocalRegionAddrByTemplate(const LOGIN_S_AUTH_RESULT *rst)
{
    if (rst == nullptr) {
        LOG_ERR("param is null");
        return;
    }
    std::string addrs;
    for (uint32_t i = 0; i < rst->num_of_site && i < LOGIN_MAX_SITE_NUM; ++i) {
        const LOGIN_S_SERVICE_ACCESS_NODE &node = rst->siteInfo[i].serviceAccessNode;
        // Appended even when empty, so a site without any proxy still contributes a single ";".
        // The optional addresses below are left out when empty.
        addrs += LoginFieldText(node.httpProxyUri) + ";";
        for (const char *optional : {node.httpProxyUriIpv6, node.backHttpProxyUri, node.backHttpProxyUriIpv6,
                                     node.guaranteeHttpProxyIpv4, node.guaranteeHttpProxyIpv6}) {
            if (optional[0] != '\0') {
                // Through the pointer the array size is lost, so the read is bounded by the width
                // of httpProxyUri for all five fields.
                addrs += std::string(optional, strnlen(optional, sizeof(node.httpProxyUri))) + ";";
            }
        }
    }
    LOG_INFO(" addrs = %s", addrs.c_str());
    // The length includes the terminating zero, so even an empty list is sent as one byte.
    MsgNotify(LOGIN_E_EVT_GLOBAL_TEMPLATE_ADDR_NOTIFY, 0, 0, addrs.c_str(),
              static_cast<uint32_t>(addrs.size() + 1));
}

// Moves the detected site to the front. It acts only on a record with exactly two sites, and index
// 0 changes nothing because that site already leads.
void UpdateRegionInfoByDetect(LOGIN_S_AUTH_RESULT *rst, uint32_t index)
{
    LOG_INFO("IN");
    if (rst == nullptr || rst->num_of_site != 2 || index > 1) {
        LOG_INFO("pstUSGAuthRst is null");
        return;
    }
    LOGIN_S_SITE_INFO *sites = rst->siteInfo;
    if (index == 1) {
        // Sites A with priority 1 and B with priority 2 become B, A; the second swap then gives B
        // priority 1 and A priority 2.
        std::swap(sites[0], sites[1]);
        // The priorities stay with their positions.
        std::swap(sites[0].priority, sites[1].priority);
    }
    LOG_INFO("site_info[0].priority: %u ,site_info[1].priority: %u", sites[0].priority, sites[1].priority);
}
