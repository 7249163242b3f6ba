// login_common_fallback.cpp - host resolution and address fallback of a
// blocking send.
//
// A URL that names a host is sent to that name first. When the transfer
// library deems the failure worth another try, the addresses the DNS library
// knows for the name are tried one by one. Each address attempt keeps the
// URL (and with it SNI, the Host header and the certificate's host-name
// check) on the host name and only connects to the address (the transfer
// library's connect-to override). The address that answers is remembered
// for that host and serves the rest of the sign-in; when the sign-in keeps
// the server (LoginServerOf), it becomes the session's route: the server
// stays the name and every later request, blocking or not, connects to
// that address, until the next sign-in.
//
// Threads: "Login" worker thread only, except the health table and the
// heartbeat targets, which have their own mutex (login_common_health.cpp).
#include <cinttypes>
#include <cstring>
#include <mutex>
#include <string>

#include "commlib.h"
#include "core/login_log.h"
#include "http/login_common.h"
#include "http/login_common_int.h"
#include "keso.h"
#include "track.h"
#include "zel_login/codes.h"

namespace
{

// Worker-thread state of the fallback.
struct FallbackState {
    uint32_t use_host_name = 1;
    std::string remembered_host;    // the host the remembered address is for
    std::string remembered_address; // bare IP literal
    std::string user_server_domain;
    // The address the last walk found for the user-server domain; unlike the
    // remembered address it outlives the end of a sign-in, because later
    // requests are addressed to it and may need the domain second chance.
    std::string domain_address;
};

FallbackState &State()
{
    static FallbackState state;
    return state;
}

// The session's route: after a fallback the server keeps its host name (URL,
// SNI, Host header and certificate check) and is reached at the address
// that answered. Read by asynchronous sends on the timer thread too, hence
// its own lock.
struct Route {
    std::mutex mutex;
    std::string host;
    std::string address; // bare IP literal
};

Route &SessionRoute()
{
    static Route route;
    return route;
}

std::string RouteAddressFor(const std::string &host)
{
    Route &route = SessionRoute();
    std::lock_guard<std::mutex> lock(route.mutex);
    return LoginSameHost(host, route.host) ? route.address : std::string();
}

// The record's TLS block belongs to the sender for this one send.
void SetVerifyServerMode(tagHTTP_REQUEST *record, uint32_t mode)
{
    if (record->tls != nullptr) {
        const_cast<HTTP_TLS_PARAM_S *>(record->tls)->verify_server_mode = mode;
    }
}

// A local deployment answers 503 while a node is down; treat it as a
// transfer failure so the next address gets its chance.
uint32_t LocalUnavailable(const tagHTTP_REQUEST &record, uint32_t ret)
{
    if (record.status == 503 && LoginIsLocalDeployment()) {
        return ZEL_HTTP_E_UNAVAILABLE;
    }
    return ret;
}

bool Interrupted(uint32_t handle_type, uint32_t ret)
{
    return handle_type == LOGIN_HTTP_HANDLE_INTERRUPTIBLE && ret == ZEL_HTTP_E_TIMEOUT &&
           LoginInterruptFlag() != 0;
}

void Remember(const std::string &host, const std::string &address)
{
    FallbackState &state = State();
    state.use_host_name = 0;
    state.remembered_host = host;
    state.remembered_address = address;
    if (LoginSameHost(host, state.user_server_domain)) {
        state.domain_address = address;
    }
}

// Unless the use-host-name flag is set, a host the remembered address was
// found for goes to that address (the flag set clears the memory).
std::string ConnectAddressFor(const std::string &host)
{
    FallbackState &state = State();
    if (state.use_host_name != 0) {
        state.remembered_host.clear();
        state.remembered_address.clear();
    } else if (LoginSameHost(host, state.remembered_host)) {
        return state.remembered_address;
    }
    return RouteAddressFor(host);
}

struct Attempt {
    tagHTTP_REQUEST *record;
    uint32_t handle_type;
    std::string host;
};

// The address walk after a failed attempt on the host name.
uint32_t WalkAddresses(const Attempt &attempt, const DNS_IP_LIST_S &list, uint32_t ret)
{
    tagHTTP_REQUEST *record = attempt.record;
    const std::string primary = LoginBareHost(record->primary_ip);
    for (uint32_t i = 0; i < list.count && i < DNS_MAX_ADDRS; ++i) {
        const std::string address = LoginBareHost(list.addrs[i]);
        if (address.empty() || address == primary || LoginHealthIsDead(address) != 0) {
            continue;
        }
        LOG_INFO("try ip:%s", address.c_str());
        LoginResetAnswer(record);
        (void)LoginCopyTextLogged(record->connect_to, sizeof(record->connect_to), address.c_str());
        ret = ZelHttpSynSendCommon(record, attempt.handle_type);
        if (Interrupted(attempt.handle_type, ret)) {
            LOG_INFO("try ip:%s ret:%d", address.c_str(), static_cast<int>(ret));
            return ret;
        }
        ret = LocalUnavailable(*record, ret);
        if (zel_http_need_retry(ret) != 0) {
            continue;
        }
        bool copied = LoginCopyTextLogged(record->host_used, sizeof(record->host_used), address.c_str());
        LOG_INFO("try ip:%s ret:%d, secRet:%u", address.c_str(), static_cast<int>(ret), copied ? 0U : 1U);
        DnsAdjustIpList(attempt.host.c_str(), address.c_str());
        Remember(attempt.host, address);
        return ret;
    }
    return ret;
}

} // namespace

uint32_t GetLoginHostName(const char *url, std::string *prefix, std::string *host, std::string *rest)
{
    HTTP_URL_PARTS_S parts;
    std::memset(&parts, 0, sizeof(parts));
    uint32_t ret = zel_http_parse_url(url, &parts);
    if (ret != 0) {
        LOG_ERR("parse url failed:%s, ret:%d", url != nullptr ? url : "", static_cast<int>(ret));
        return ret;
    }
    const std::string text(url);
    if (static_cast<size_t>(parts.host_offset) + parts.host_length > text.size()) {
        LOG_ERR("parse url failed:%s, ret:%d", url, static_cast<int>(ZEL_HTTP_E_PARAM));
        return ZEL_HTTP_E_PARAM;
    }
    *prefix = text.substr(0, parts.host_offset);
    *host = parts.host;
    *rest = text.substr(parts.host_offset + parts.host_length);
    return 0;
}

uint32_t GetLoginBufferIpList(const char *host, DNS_IP_LIST_S *list)
{
    uint32_t ret = DnsGetIpFromBuffer(host, list);
    if (ret != 0) {
        LOG_ERR("DnsGetIpFromBuffer failed:%" PRIu32, ret);
    }
    return ret;
}

uint32_t commonHttpSynEx(tagHTTP_REQUEST *record, uint32_t port, uint32_t signal_proxy, uint32_t handle_type)
{
    std::string prefix;
    std::string host;
    std::string rest;
    if (record == nullptr || GetLoginHostName(record->url, &prefix, &host, &rest) != 0 || host.empty()) {
        return ZEL_HTTP_E_FAILED;
    }
    LoginHealthClear();
    const std::string connect = ConnectAddressFor(host);
    (void)LoginCopyTextLogged(record->connect_to, sizeof(record->connect_to), connect.c_str());
    const uint32_t is_domain = KESO_IsDomain(host.c_str());
    DNS_IP_LIST_S list;
    std::memset(&list, 0, sizeof(list));
    if (is_domain != 0) {
        // The host-name check stays on for every attempt of this send.
        SetVerifyServerMode(record, 1);
        if (connect.empty()) {
            (void)GetLoginBufferIpList(host.c_str(), &list);
        }
    }
    if (list.count != 0) {
        LoginHealthInsert(list);
        StartSendHeartBeatTimer(host, list, static_cast<uint16_t>(port), signal_proxy);
    }
    LOG_INFO("try hostname:%s, isDomain:%d", host.c_str(), static_cast<int>(is_domain));
    uint32_t ret = ZelHttpSynSendCommon(record, handle_type);
    if (Interrupted(handle_type, ret)) {
        StopSendHeartBeatTimer();
        LOG_INFO("try domain:%s, ret:%d, primaryIP:%s", host.c_str(), static_cast<int>(ret),
                 record->primary_ip);
        return ret;
    }
    ret = LocalUnavailable(*record, ret);
    if (zel_http_need_retry(ret) == 0) {
        const std::string used = connect.empty() ? host : connect;
        (void)LoginCopyTextLogged(record->host_used, sizeof(record->host_used), used.c_str());
        StopSendHeartBeatTimer();
        LOG_INFO("try domain:%s, ret:%d, primaryIP:%s", host.c_str(), static_cast<int>(ret),
                 record->primary_ip);
        return ret;
    }
    if (list.count != 0) {
        ret = WalkAddresses(Attempt{record, handle_type, host}, list, ret);
    }
    return ret;
}

void SetUserServerDomianUrl(const char *domain)
{
    State().user_server_domain = domain != nullptr ? domain : "";
    LOG_INFO("doamin url:%s", State().user_server_domain.c_str());
}

void SetUseHostNameFlag(uint32_t use_host_name)
{
    State().use_host_name = use_host_name != 0 ? 1 : 0;
}

uint32_t GetUseHostNameFlag()
{
    return State().use_host_name;
}

std::string GetRememberedAddress()
{
    return State().remembered_address;
}

std::string LoginServerOf(const std::string &used)
{
    const FallbackState &state = State();
    Route &route = SessionRoute();
    std::lock_guard<std::mutex> lock(route.mutex);
    if (!state.remembered_address.empty() && LoginSameHost(used, state.remembered_address)) {
        route.host = state.remembered_host;
        route.address = state.remembered_address;
    }
    if (!route.address.empty() && LoginSameHost(used, route.address)) {
        return route.host;
    }
    return used;
}

void LoginForgetRoute()
{
    Route &route = SessionRoute();
    std::lock_guard<std::mutex> lock(route.mutex);
    route.host.clear();
    route.address.clear();
}

void LoginApplyRoute(tagHTTP_REQUEST *record)
{
    std::string prefix;
    std::string host;
    std::string rest;
    if (record->connect_to[0] != '\0' || GetLoginHostName(record->url, &prefix, &host, &rest) != 0) {
        return;
    }
    (void)LoginCopyTextLogged(record->connect_to, sizeof(record->connect_to), RouteAddressFor(host).c_str());
}

std::string LoginDomainForSecondChance(const std::string &address)
{
    const FallbackState &state = State();
    if (state.user_server_domain.empty() || state.domain_address.empty() ||
        !LoginSameHost(address, state.domain_address)) {
        return std::string();
    }
    return state.user_server_domain;
}
