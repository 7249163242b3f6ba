// login_common_heartbeat.cpp - the address heartbeat: while a blocking send
// to a host name runs, every known address of that host gets a light probe
// (addressed to the name and connected to the address, so that a certificate
// naming only the host passes); an address whose probe fails is marked dead
// so the address walk skips it.
//
// Threads: the timer is created, started and stopped on the "Login" thread
// (the handle variable is touched only there). The expiry runs on the timer
// thread and copies the target list under the health mutex; each probe is
// an asynchronous send whose completion runs on the transfer thread and
// marks the table under the same mutex. Neither holds the mutex while
// sending or logging.
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <string>

#include "core/login_log.h"
#include "http/login_common.h"
#include "http/login_common_exchange.h"
#include "http/login_common_int.h"
#include "keso.h"
#include "zel_login/codes.h"

namespace
{

constexpr uint32_t kHeartbeatPeriodMs = 2000;
constexpr uint32_t kProbeTcpTimeoutS = 7;
constexpr uint32_t kProbeRequestTimeoutS = 30;
constexpr const char *kProbeCaller = "SendLoginHeartBeatResult";

// Created on first use and kept for the life of the process.
KESO_TIMER_HANDLE g_heartbeatTimer = nullptr;

uint32_t SendProbe(const LoginHeartbeatTargets &targets, uint32_t index)
{
    const std::string &address = targets.addresses[index];
    const bool by_name = !targets.host.empty();
    LoginHeaders<1> headers;
    headers.Add("Content-Type", LOGIN_JSON_CONTENT_TYPE);
    LoginRequest request = LoginAsynRequest(
        LoginHttpsUrl(by_name ? targets.host : address, targets.port, "/v1/usg/acs/heartbeat"),
        SendLoginHeartBeatResult, kProbeCaller);
    if (by_name) {
        request.connect_to = address;
    }
    request.user_word = LoginHeartbeatProbeWord(targets, index);
    request.SetHeaders(headers);
    request.signal_proxy = targets.signal_proxy;
    request.tcp_timeout = kProbeTcpTimeoutS;
    request.request_timeout = kProbeRequestTimeoutS;
    LoginAnswer answer;
    return LoginExchange(request, &answer);
}

void LogProbeAnswer(uint32_t result, const HTTP_RESPONSE_S *response, const char *url)
{
    if (response == nullptr) {
        return;
    }
    LOG_INFO("ulStatusCode: %" PRIu32, response->status);
    if (result == LOGIN_HTTP_RESULT_ALERT) {
        LoginRaiseTransferAlert(url, result);
    }
    if (result == 0 && response->status != 200) {
        LOG_INFO("GetErrnoFromHttpRetExt StatusCode:%" PRIu32, response->status);
    } else if (result != 0) {
        LOG_INFO("GetErrnoFromHttpRetExt uiHttpRet:%" PRIu32, result);
    }
}

} // namespace

void StartSendHeartBeatTimer(const std::string &host, const DNS_IP_LIST_S &list, uint16_t port,
                             uint32_t signal_proxy)
{
    LoginHeartbeatTargets targets;
    targets.host = KESO_IsDomain(host.c_str()) != 0 ? host : std::string();
    for (uint32_t i = 0; i < list.count && i < DNS_MAX_ADDRS; ++i) {
        targets.addresses.push_back(LoginBareHost(list.addrs[i]));
    }
    targets.port = port;
    targets.signal_proxy = signal_proxy;
    LoginHeartbeatSetTargets(targets);
    if (g_heartbeatTimer == nullptr) {
        g_heartbeatTimer = KESO_CreateRelTimerM(QuorvelSendHeartBeatTimeout, KESO_TIMER_MODE_ONESHOT,
                                                "StartSendHeartBeatTimer");
        if (g_heartbeatTimer == nullptr) {
            LOG_ERR("KESO_CreateRelTimer fail");
            return;
        }
    }
    LOG_INFO("start send heart beat timer");
    uint32_t ret = KESO_StartRelTimer(g_heartbeatTimer, kHeartbeatPeriodMs, 0);
    if (ret != 0) {
        (void)KESO_FreeRelTimer(g_heartbeatTimer);
        g_heartbeatTimer = nullptr;
        LOG_ERR("KESO_StartRelTimer fail[%d]", static_cast<int>(ret));
    }
}

void StopSendHeartBeatTimer()
{
    if (g_heartbeatTimer == nullptr) {
        return;
    }
    LOG_INFO("stop send heart beat timer");
    (void)KESO_StopRelTimer_Safe(g_heartbeatTimer);
}

void QuorvelSendHeartBeatTimeout(KESO_TIMER_HANDLE timer)
{
    (void)timer;
    const LoginHeartbeatTargets targets = LoginHeartbeatGetTargets();
    if (targets.addresses.empty()) {
        LOG_ERR("param error");
        return;
    }
    for (uint32_t i = 0; i < targets.addresses.size(); ++i) {
        uint32_t ret = SendProbe(targets, i);
        if (ret != 0) {
            LOG_WARN("SendLoginHeartBeatHttpRequest failed, server:%s, ret:%d", targets.addresses[i].c_str(),
                     static_cast<int>(ret));
        }
    }
}

uint32_t SendLoginHeartBeatResult(ZEL_HTTP_HANDLE handle, uint32_t result, const HTTP_RESPONSE_S *response,
                                  uint32_t user_word)
{
    HTTP_TRACE_INFO_S trace;
    std::memset(&trace, 0, sizeof(trace));
    (void)HTTPAPI_GetTraceInfo(handle, &trace);
    LOG_INFO("eHttpRet:%d, url:%s, reqId:%s", static_cast<int>(result), trace.url, trace.request_id);
    const std::string address = LoginHeartbeatProbeAddress(user_word);
    LogProbeAnswer(result, response, trace.url);
    // 429 means the gateway is alive and only busy: the address stays usable.
    bool good = result == 0 && response != nullptr &&
                (response->status == LOGIN_HTTP_STATUS_OK || response->status == LOGIN_HTTP_STATUS_TOO_MANY);
    if (!good && !address.empty() && LoginHealthMarkDead(address) != 0) {
        LOG_WARN("heart beat failed, address marked dead");
    }
    (void)HTTPAPI_ReleaseHandle(handle);
    return 0;
}
