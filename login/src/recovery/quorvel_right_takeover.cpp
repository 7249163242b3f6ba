// quorvel_right_takeover.cpp - global fault detection and local take-over.
// See the header for what runs where.
#include "recovery/quorvel_right_takeover.h"

#include <json/json.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "commlib.h"
#include "core/login_log.h"
#include "core/login_msg.h"
#include "http/login_common.h"
#include "http/login_common_exchange.h"
#include "keso.h"
#include "readers/login_xml.h"
#include "readers/login_xml_short.h"
#include "signin/quorvel_right.h"
#include "signin/quorvel_right_auth.h"
#include "track.h"
#include "zel_cfg.h"
#include "zel_login/codes.h"

namespace
{

constexpr uint32_t kDefaultPeriodMinutes = 5;
// 71582 minutes is the largest whole number of minutes whose milliseconds
// fit a u32 timer period.
constexpr uint32_t kMaxPeriodMinutes = 71582;
// The factor behind the limit above: 71582 * 60000 is 4294920000, just below 4294967295, while
// 71583 minutes would wrap.
constexpr uint32_t kMsPerMinute = 60000;

constexpr uint32_t kDetectTcpTimeoutS = 7;
constexpr uint32_t kDetectRequestTimeoutS = 30;
// The probe limits are shorter than those of the fault detection: a cycle without a "yes" reports
// after its last outstanding answer, so one silent address holds up the whole report.
constexpr uint32_t kProbeTcpTimeoutS = 3;
constexpr uint32_t kProbeRequestTimeoutS = 5;

// Serves both as a message type and as a stop reason: stop the timer and also point registration
// at the take-over server.
constexpr uint32_t kStopReasonRegister = 2;

// ---- cycle state (worker thread only) ----------------------------------------

std::vector<std::string> g_probeHosts; // outstanding answers of the current cycle
// Starts at 1, so nothing can be reported before the first cycle has begun.
uint32_t g_probeDone = 1;              // 1 once the current cycle has reported
uint32_t g_probeCycle = 0;             // number of the current cycle

// The kept verification-code request (one slot, wiped when it goes; a
// moved-to slot is cleared first by TakeoverClearVerifyCodeRequest).
struct KeptVerifyCode {
    // An empty vector marks the slot as free; ReportStaleVerifyCodeRequest decides by it whether
    // an event is still owed.
    std::vector<uint8_t> request;
    // The failure that led to the take-over attempt. It is posted as the result if the request
    // cannot be sent again.
    uint32_t errorCode = 0;
    VerifyCodeResendFn resend = nullptr;

    KeptVerifyCode() = default;
    KeptVerifyCode(KeptVerifyCode &&) = default;
    KeptVerifyCode &operator=(KeptVerifyCode &&) = default;
    KeptVerifyCode(const KeptVerifyCode &) = delete;
    KeptVerifyCode &operator=(const KeptVerifyCode &) = delete;
    // Wipes the bytes before the vector frees them. After a move the vector is empty and there is
    // nothing left to wipe.
    ~KeptVerifyCode() { KESO_SecureZero(request.data(), request.size()); }
};
KeptVerifyCode g_keptVerifyCode;

// The user word of a probe: the cycle number above the verify-code flag.
uint32_t ProbeUserWord(uint32_t cycle, uint32_t verifyCode)
{
    // Cycle 5 with the flag set gives 11, and the answer side gets back 11 >> 1 = 5 and 11 & 1 =
    // 1. The shift drops the cycle's top bit, so comparisons must mask the counter to 31 bits.
    return (cycle << 1) | (verifyCode & 1u);
}

std::string TakeoverServer()
{
    char server[CFG_LOCAL_TAKEOVER_SERVER_SIZE] = {0};
    // One byte less than the buffer is offered, so the last byte keeps its zero and the text stays
    // terminated. If nothing is configured the result is empty, which callers treat as "no
    // server".
    ZelGetGlobalCfg(CFG_LOCAL_TAKEOVER_SERVER, server, sizeof(server) - 1);
    return std::string(server, strnlen(server, sizeof(server)));
}

// The bare host of the URL a transfer was started with.
std::string TracedHost(ZEL_HTTP_HANDLE handle, HTTP_TRACE_INFO_S *trace)
{
    // The trace is cleared first and handed back to the caller, who logs its URL and request id. A
    // URL that cannot be parsed gives an empty host.
    std::memset(trace, 0, sizeof(*trace));
    HTTPAPI_GetTraceInfo(handle, trace);
    HTTP_URL_PARTS_S parts;
    std::memset(&parts, 0, sizeof(parts));
    if (zel_http_parse_url(trace->url, &parts) != 0) {
        return std::string();
    }
    return parts.host;
}

void PostVerifyCodeResult(uint32_t errorCode)
{
    MsgNotify(LOGIN_E_EVT_REG_REQUEST_VERIFY_CODE_RESULT, errorCode, 0, nullptr, 0);
}

// ---- fault detection -------------------------------------------------------------

uint32_t SendGlobalDetectResult(ZEL_HTTP_HANDLE handle, uint32_t result, const HTTP_RESPONSE_S *response,
                                uint32_t)
{
    HTTP_TRACE_INFO_S trace;
    std::memset(&trace, 0, sizeof(trace));
    HTTPAPI_GetTraceInfo(handle, &trace);
    uint32_t status = response != nullptr ? response->status : 0;
    LOG_INFO("eHttpRet:%u, url:%s, reqId:%s", result, trace.url, trace.request_id);
    LOG_INFO("status:%u", status);
    uint32_t code = HandleAndGetErrnoFromHttpRetExt(handle, result, status);
    // A missing response gives status 0 above and cannot pass this test, so response is not null
    // when its body is read.
    if (code == 0 && status == LOGIN_HTTP_STATUS_OK) {
        if (response->body == nullptr) {
            LOG_INFO("body is null");
        } else {
            uint32_t active = 0;
            // Both a body that parses and the exact value 1 are needed for the event; other
            // answers are just logged. Each address that reports active raises its own event.
            if (JsonParseGlobalDetectInfoRes(response->body, &active) == 0 && active == 1) {
                MsgNotify(LOGIN_E_EVT_GLOBAL_DETECT_RESULT, 1, 0, nullptr, 0);
            } else {
                LOG_INFO("not active");
            }
        }
    }
    // Reached on every path, because the callback owns the handle once the transfer has finished.
    HTTPAPI_ReleaseHandle(handle);
    return 0;
}

uint32_t SendGlobalDetectHttpRequest(const std::string &server, uint32_t port, uint32_t signalProxy)
{
    // The host becomes part of the URL, so it has to pass the plain-host check before any text is
    // joined.
    if (!LoginIsPlainHost(server)) {
        return LOGIN_E_ERR_PARAM_INVALID;
    }
    LoginHeaders<1> headers;
    headers.Add("Content-Type", LOGIN_JSON_CONTENT_TYPE);
    LoginRequest request = LoginAsynRequest(LoginHttpsUrl(server, port, "/v1/usg/acs/heartbeat"),
                                            SendGlobalDetectResult, "SendGlobalDetectResult");
    request.SetHeaders(headers);
    request.signal_proxy = signalProxy;
    request.tcp_timeout = kDetectTcpTimeoutS;
    request.request_timeout = kDetectRequestTimeoutS;
    LoginAnswer answer;
    return LoginExchange(request, &answer);
}

// ---- take-over probe ---------------------------------------------------------------

uint32_t SendMcsTakeoverProbeResult(ZEL_HTTP_HANDLE handle, uint32_t result, const HTTP_RESPONSE_S *response,
                                    uint32_t userWord)
{
    HTTP_TRACE_INFO_S trace;
    std::string host = TracedHost(handle, &trace);
    // The user word is the sole link back to the cycle that sent the probe: the low bit is the
    // verify-code flag, the rest the cycle number.
    uint32_t verifyCode = userWord & 1u;
    LOG_INFO("eHttpRet:%u, url:%s, reqId:%s  isRequestVerifyCodey: %u", result, trace.url, trace.request_id,
             verifyCode);
    uint32_t status = response != nullptr ? response->status : 0;
    uint32_t code = HandleAndGetErrnoFromHttpRetExt(handle, result, status);

    LOGIN_S_MCS_PROBE_ANSWER answer;
    // Zeroed first, so localTakeover is 0, a "no", unless the body says otherwise. A failed
    // transfer or a bad status therefore still counts as an answer.
    std::memset(&answer, 0, sizeof(answer));
    LoginCopyText(answer.host, sizeof(answer.host), host.c_str());
    answer.verifyCode = verifyCode;
    answer.cycle = userWord >> 1;
    if (code == 0 && status == LOGIN_HTTP_STATUS_OK) {
        if (response->body == nullptr) {
            // Counted as a "no": without an answer for this address the
            // cycle would never report.
            LOG_INFO("body is null");
        } else {
            JsonParseMcsProbeInfoRes(response->body, &answer.localTakeover);
        }
    }
    // The callback leaves the cycle state alone, as that belongs to the worker thread. It sends
    // the answer as a message, and CheckProbeResult matches it there.
    MsgAsynSend(LOGIN_E_EVT_GLOBAL_MCS_PROBE_CHECK, answer.localTakeover, 0, 0, &answer, sizeof(answer));
    HTTPAPI_ReleaseHandle(handle);
    return 0;
}

uint32_t SendMcsTakeoverProbe(const TakeoverProbeInfo *info, const char *host, uint32_t port,
                              uint32_t userWord)
{
    if (info == nullptr || host == nullptr || host[0] == '\0') {
        LOG_ERR("params is null");
        return LOGIN_E_ERR_PARAM_INVALID;
    }
    // Refused before the URL is built. The caller does not count a refused address as outstanding,
    // so the cycle does not wait for it.
    if (!LoginIsPlainHost(host)) {
        return LOGIN_E_ERR_PARAM_INVALID;
    }
    const std::string body = BuildTakeoverProbeBody(*info);
    LoginHeaders<1> headers;
    headers.Add("content-type", LOGIN_JSON_CONTENT_TYPE);
    LoginRequest request = LoginAsynRequest(LoginHttpsUrl(host, port, "/v1/mms/mcs/takeover/probe"),
                                            SendMcsTakeoverProbeResult, "SendMcsTakeoverProbeResult");
    request.SetHeaders(headers);
    request.method = ZEL_HTTP_METHOD_POST;
    request.SetBody(body);
    request.user_word = userWord;
    request.tcp_timeout = kProbeTcpTimeoutS;
    request.request_timeout = kProbeRequestTimeoutS;
    LoginAnswer answer;
    const uint32_t ret = LoginExchange(request, &answer);
    LOG_INFO("url:%s uiRet %u", request.url.c_str(), ret);
    return ret;
}

// A kept verification-code request whose cycle is being replaced (by a new
// kept request or by any new cycle) gets its event now: none would come.
void ReportStaleVerifyCodeRequest()
{
    if (g_keptVerifyCode.request.empty()) {
        return;
    }
    // The error code is read before the slot is cleared, because clearing resets it to 0. The slot
    // is already empty when the event goes out.
    const uint32_t errorCode = g_keptVerifyCode.errorCode;
    TakeoverClearVerifyCodeRequest();
    PostVerifyCodeResult(errorCode);
}

// The current cycle reports that no address can take the client over.
void ReportNoTakeover(uint32_t verifyCode)
{
    // Closing the cycle first keeps later answers of the same cycle from reporting a second time.
    g_probeDone = 1;
    if (verifyCode != 0) {
        // A verification-code cycle ends with the error kept with the request, so its caller gets
        // the original failure rather than a take-over event.
        uint32_t errorCode = g_keptVerifyCode.errorCode;
        TakeoverClearVerifyCodeRequest();
        PostVerifyCodeResult(errorCode);
    } else {
        MsgNotify(LOGIN_E_EVT_GLOBAL_MCS_PROBE_RESULT, 0, 0, nullptr, 0);
    }
}

// Ends the cycle with the first address that says yes. A normal cycle passes the host on in an
// event; a verification-code cycle points registration at that host and sends the kept request
// again.
void ReportTakeover(const std::string &host, uint32_t verifyCode)
{
    g_probeDone = 1;
    if (verifyCode == 0) {
        // The length counts the terminator, so the receiver gets a complete C string.
        MsgNotify(LOGIN_E_EVT_GLOBAL_MCS_PROBE_RESULT, 1, 0, host.c_str(),
                  static_cast<uint32_t>(host.size() + 1));
        return;
    }
    // With nothing to send again, or no function to do it, the kept error is posted instead, so
    // the caller still gets a result.
    if (g_keptVerifyCode.request.empty() || g_keptVerifyCode.resend == nullptr) {
        uint32_t errorCode = g_keptVerifyCode.errorCode;
        TakeoverClearVerifyCodeRequest();
        PostVerifyCodeResult(errorCode);
        return;
    }
    LOGIN_S_REGISTER_SERVER_PARAM server;
    std::memset(&server, 0, sizeof(server));
    // The take-over replaces the register address and keeps the current register port; the port
    // that was probed is not used here.
    server.server_port = g_stRegisterServer.ulPort;
    LoginCopyText(server.server_addr, sizeof(server.server_addr),
                  StringHelper::Ipv6AddrCheckAndAddBrackets(host).c_str());
    RegisterSetServerInfo(&server);
    // The slot is emptied before the resend, so a failure inside it may
    // keep a new request without this one coming back.
    KeptVerifyCode kept = std::move(g_keptVerifyCode);
    // The defaulted move empties the vector but merely copies errorCode and resend, so the slot is
    // reset explicitly.
    g_keptVerifyCode = KeptVerifyCode();
    // The bytes belong to the local copy and are wiped when this function returns, so the pointer
    // must not be kept beyond the call.
    kept.resend(kept.request.data(), static_cast<uint32_t>(kept.request.size()));
}

template <size_t N> std::string ParamText(const char (&field)[N])
{
    // Bounded by the array size, so a field filled to its last byte is read without running past
    // it.
    return std::string(field, strnlen(field, N));
}

void FillFromAppAuth(const LOGIN_S_AUTH_PARAM &param, TakeoverProbeInfo *info)
{
    info->appId = ParamText(param.app_auth.appId);
    info->corpId = ParamText(param.app_auth.corpId);
    // The phone number is a fallback: BuildTakeoverProbeBody uses it when there is neither an app
    // id nor an account.
    info->altAccount = ParamText(param.app_auth.userPhone);
}

} // namespace

// ---- fault detection ------------------------------------------------------------

uint32_t GlobalDetectPeriodMinutes()
{
    int32_t minutes = ZelGetGlobalInt32CfgWithDefVal(CFG_GLOBAL_DETECT_PERIOD, kDefaultPeriodMinutes);
    // The sign is tested before the cast; a negative number would otherwise become a huge unsigned
    // one. Out-of-range values fall back to 5 minutes, a period of 300000 ms.
    if (minutes < 1 || static_cast<uint32_t>(minutes) > kMaxPeriodMinutes) {
        LOG_WARN("detect period %d out of range, %u used", minutes, kDefaultPeriodMinutes);
        return kDefaultPeriodMinutes;
    }
    return static_cast<uint32_t>(minutes);
}

void StartGlobalFaultDetectTimer()
{
    int32_t mode = ZelGetGlobalInt32CfgWithDefVal(CFG_LOCAL_TAKEOVER_MODE, 0);
    // The fault detection needs mode 1, while QuorvelTakeoverModeMatches needs mode 0, so under
    // one setting at most one of the two applies.
    if (mode != 1) {
        LOG_ERR("mode is not correct");
        return;
    }
    // The timer is made with the request layer and lives until its stop.
    KESO_TIMER_HANDLE timer = QuorvelGlobalDetectTimer();
    if (timer == nullptr) {
        LOG_ERR("KESO_CreateRelTimer fail");
        return;
    }
    // The multiplication cannot overflow, because GlobalDetectPeriodMinutes returns at most
    // kMaxPeriodMinutes.
    uint32_t period = GlobalDetectPeriodMinutes() * kMsPerMinute;
    LOG_INFO("start global detect timer %u", period);
    uint32_t ret = KESO_StartRelTimer(timer, period, 0);
    if (ret != 0) {
        LOG_ERR("KESO_StartRelTimer fail[%d]", static_cast<int>(ret));
    }
}

void StopGlobalFaultDetectTimer(uint32_t reason)
{
    KESO_TIMER_HANDLE timer = QuorvelGlobalDetectTimer();
    if (timer == nullptr) {
        return;
    }
    LOG_INFO("stop global detect timer");
    KESO_StopRelTimer_Safe(timer);
    // Just the register reason redirects registration: the address becomes the configured
    // take-over server and the port stays the current one. Type 0 merely stops the timer.
    if (reason == kStopReasonRegister) {
        LOGIN_S_REGISTER_SERVER_PARAM server;
        std::memset(&server, 0, sizeof(server));
        server.server_port = g_stRegisterServer.ulPort;
        LoginCopyText(server.server_addr, sizeof(server.server_addr), TakeoverServer().c_str());
        RegisterSetServerInfo(&server);
    }
}

uint32_t QuorvelControlGlobalFaultCheckTimer(void *body)
{
    if (body == nullptr) {
        LOG_ERR("param is null");
        return LOGIN_E_ERR_PARAM_INVALID;
    }
    uint32_t type = 0;
    // The type is the first four bytes of the message body. memcpy reads them without assuming
    // that the body is aligned; the body must hold at least that many.
    std::memcpy(&type, body, sizeof(type));
    LOG_INFO("type: %u", type);
    // 0 and 2 stop the timer, 1 starts it, and other values are ignored; the return value is 0 in
    // all these cases.
    if (type == 0 || type == kStopReasonRegister) {
        StopGlobalFaultDetectTimer(type);
    } else if (type == 1) {
        StartGlobalFaultDetectTimer();
    }
    return 0;
}

// Asks the take-over server by its name and, when that is a domain, also by each buffered address,
// so a fault of a single address does not hide the others. An address that cannot be asked is
// logged and the rest go on.
uint32_t QuorvelRightnGlobalFaultDetectFuncImpl(void *)
{
    LOG_INFO("start detect");
    std::string server = TakeoverServer();
    if (server.empty()) {
        LOG_WARN("takeover server is empty");
        return 0;
    }
    std::vector<std::string> targets{server};
    if (KESO_IsDomain(server.c_str()) == 1) {
        DNS_IP_LIST_S list;
        std::memset(&list, 0, sizeof(list));
        if (GetLoginBufferIpList(server.c_str(), &list) == 0) {
            // Bounded by the array size as well as by the reported count, so a larger count cannot
            // lead past the list.
            for (uint32_t i = 0; i < list.count && i < DNS_MAX_ADDRS; ++i) {
                targets.emplace_back(list.addrs[i], strnlen(list.addrs[i], DNS_ADDR_LEN));
            }
        }
    }
    uint32_t port = g_stQuorvelCtrl.stValidServer.ulPort;
    uint32_t signalProxy = g_stQuorvelCtrl.ulSignalProxy;
    for (const std::string &target : targets) {
        uint32_t ret = SendGlobalDetectHttpRequest(target, port, signalProxy);
        if (ret != 0) {
            LOG_WARN("SendGlobalDetectHttpRequest failed, server:%s, ret:%d", target.c_str(),
                     static_cast<int>(ret));
        }
    }
    return 0;
}

// ---- take-over probe -------------------------------------------------------------

uint32_t TryTakeoverProcess(uint32_t result, LOGIN_S_AUTH_PARAM *param, LOGIN_S_AUTH_RESULT *rst,
                            char *outAddr, uint32_t size)
{
    (void)size;
    if (param == nullptr || rst == nullptr || outAddr == nullptr) {
        LOG_ERR("param is null");
        return LOGIN_E_ERR_PARAM_INVALID;
    }
    // The order is part of the logic: the error must call for a take-over, then the address in
    // param must really have been replaced, and only then is the probe sent. The tried mark
    // records the attempt, not its success.
    if (zel_login_is_need_takeover_error(result, rst->authHttpStatus) == 1 &&
        UpdateAuthenticationAddr(param) == 0) {
        LoginSendMcsTakeoverProbe(param);
        rst->localTakeoverTried = 1;
        LOG_INFO("try local takeover native");
    }
    return 0;
}

bool QuorvelTakeoverModeMatches()
{
    const int32_t deploy = LoginDeployMode();
    const int32_t mode = ZelGetGlobalInt32CfgWithDefVal(CFG_LOCAL_TAKEOVER_MODE, 0);
    // Both conditions must hold: deploy mode -1 and take-over mode 0. Anything else rejects the
    // take-over before param is touched.
    if (deploy != -1 || mode != 0) {
        LOG_WARN("mode not matched, deploy mode: %d, takeover mode: %d", deploy, mode);
        return false;
    }
    return true;
}

// Replaces the server in the caller's parameters by one randomly picked address of the local
// region. A nonzero return means no take-over, and TryTakeoverProcess then sends no probe.
uint32_t UpdateAuthenticationAddr(LOGIN_S_AUTH_PARAM *param)
{
    if (param == nullptr) {
        LOG_ERR("param is null");
        return LOGIN_E_ERR_PARAM_INVALID;
    }
    if (!QuorvelTakeoverModeMatches()) {
        return TAKEOVER_E_NOT_APPLIED;
    }
    LOG_INFO("auth type:%u", param->auth_type);
    if (!AuthTypeIs(param->auth_type, AUTH_RULE_TAKEOVER)) {
        return TAKEOVER_E_NOT_APPLIED;
    }
    DNS_ADDR_PORT_LIST_S list;
    std::memset(&list, 0, sizeof(list));
    if (GetLocalRegionAddrListByServer(TakeoverServer().c_str(), &list) != 0 || list.count == 0) {
        LOG_WARN("ipList is empty");
        return TAKEOVER_E_NOT_APPLIED;
    }
    // Caps the count to the array, so the index picked below stays inside the entries.
    uint32_t count = std::min<uint32_t>(list.count, DNS_MAX_ADDRS);
    // Modulo the count: every address, the last one included, can be picked.
    uint32_t index = count == 1 ? 0 : KESO_Random() % count;
    LOG_INFO("size:%u,index:%u", count, index);
    std::string host = StringHelper::Ipv6AddrCheckAndAddBrackets(list.entries[index].addr);
    if (LoginCopyText(param->server_url, sizeof(param->server_url), host.c_str()) != 0) {
        LOG_ERR("strcpy failed: %u", static_cast<uint32_t>(host.size()));
        return LOGIN_E_ERR_PARAM_INVALID;
    }
    // Written after the host was accepted, so a host that does not fit leaves the old port in
    // place.
    param->port = list.entries[index].port;
    return 0;
}

uint32_t LoginSendMcsTakeoverProbe(const LOGIN_S_AUTH_PARAM *param)
{
    if (param == nullptr) {
        LOG_ERR("param is null");
        return LOGIN_E_ERR_PARAM_INVALID;
    }
    LOG_INFO("authType: %u", param->auth_type);
    // The fields start empty and the sign-in type decides which are filled. BuildTakeoverProbeBody
    // turns them into either an app identity or one account, so filling appId overrides the
    // account.
    TakeoverProbeInfo info;
    switch (param->auth_type) {
    case 3:
        FillFromAppAuth(*param, &info);
        info.account = ParamText(param->app_auth.userName);
        break;
    case 0:
        info.account = ParamText(param->account);
        break;
    case 8:
        info.account = ParamText(param->oauth_account);
        break;
    case 7:
    case 10:
        info.account = ParamText(param->token_account);
        // The token account wins when present. The app identity is filled in just when that
        // account is empty and an app id exists, so such a probe names one identity.
        if (info.account.empty() && param->app_auth.appId[0] != '\0') {
            LOG_INFO("refresh from login by appid");
            FillFromAppAuth(*param, &info);
        }
        break;
    default:
        break;
    }
    LOG_INFO("username: %s", LogStream::FilterWord(info.account, LOG_REG_IDENTITY).c_str());
    return SendMcsTakeoverProbeImpl(info, 0, 0);
}

// An app id sends app_id and corp_id without any account: "a1" and "c1" give
// {"app_id":"a1","corp_id":"c1"}. Without it a single login_account is sent, altAccount standing
// in when account is empty; if both are empty the member is an empty text.
std::string BuildTakeoverProbeBody(const TakeoverProbeInfo &info)
{
    Json::Value root(Json::objectValue);
    if (!info.appId.empty()) {
        root["app_id"] = info.appId;
        root["corp_id"] = info.corpId;
    } else {
        root["login_account"] = info.account.empty() ? info.altAccount : info.account;
    }
    Json::StreamWriterBuilder writer;
    // An empty indentation makes the writer put the JSON on one line.
    writer["indentation"] = "";
    return Json::writeString(writer, root);
}

// Starts a new cycle and probes the addresses of the local region. The cycle ends with one report:
// at the first "yes", after the last "no", or at once when nothing could be sent. In that last
// case TAKEOVER_E_NOT_APPLIED is returned although the report has already gone out.
uint32_t SendMcsTakeoverProbeImpl(const TakeoverProbeInfo &info, uint32_t reserved, uint32_t verifyCode)
{
    (void)reserved;
    // Reduced to 0 or 1 because it becomes the lowest bit of the user word.
    verifyCode = verifyCode != 0 ? 1 : 0;
    DNS_ADDR_PORT_LIST_S list;
    std::memset(&list, 0, sizeof(list));
    uint32_t found = GetLocalRegionAddrListByServer(TakeoverServer().c_str(), &list);
    // A new cycle: answers of the previous one no longer count.
    if (verifyCode == 0) {
        // A normal cycle displaces a waiting verification-code request, which gets its event now.
        // A verification-code cycle skips this, since the kept request is the one it serves.
        ReportStaleVerifyCodeRequest();
    }
    // Number, host list and done flag change together before any probe is sent, so the answers are
    // judged against the new cycle.
    ++g_probeCycle;
    g_probeHosts.clear();
    g_probeDone = 0;
    if (found != 0 || list.count == 0) {
        LOG_WARN("ipList is empty");
        ReportNoTakeover(verifyCode);
        return TAKEOVER_E_NOT_APPLIED;
    }
    uint32_t count = std::min<uint32_t>(list.count, DNS_MAX_ADDRS);
    std::vector<uint32_t> order(count);
    for (uint32_t i = 0; i < count; ++i) {
        order[i] = i;
    }
    if (count > 1) {
        std::mt19937 generator(KESO_Random());
        // All addresses are asked; the shuffle varies which is asked first, so clients do not all
        // favour the head of the list.
        std::shuffle(order.begin(), order.end(), generator);
    }
    uint32_t userWord = ProbeUserWord(g_probeCycle, verifyCode);
    for (uint32_t i : order) {
        const char *host = list.entries[i].addr;
        uint32_t ret = SendMcsTakeoverProbe(&info, host, list.entries[i].port, userWord);
        if (ret != 0) {
            LOG_ERR("SendMcsTakeoverProbe failed, server:%s, ret:%d", host, static_cast<int>(ret));
        } else {
            // Added only after a successful start: an address that was not asked sends no answer
            // and would keep the list from becoming empty.
            g_probeHosts.emplace_back(host, strnlen(host, DNS_ADDR_LEN));
        }
    }
    if (g_probeHosts.empty()) {
        // No answer will ever come: report now, as after the last answer.
        ReportNoTakeover(verifyCode);
        return TAKEOVER_E_NOT_APPLIED;
    }
    return 0;
}

// Takes one answer off the outstanding list and reports when it decides the cycle. For answers no,
// yes, no from three hosts, the second reports the take-over and the third just empties the list,
// as the cycle is done.
uint32_t CheckProbeResult(void *body)
{
    if (body == nullptr) {
        LOG_ERR("params is null");
        return LOGIN_E_ERR_PARAM_INVALID;
    }
    LOGIN_S_MCS_PROBE_ANSWER answer;
    std::memcpy(&answer, body, sizeof(answer));
    // The copied text is terminated by force, so building the string cannot run past the field.
    answer.host[sizeof(answer.host) - 1] = '\0';
    std::string host(answer.host);
    // The answer carries 31 bits of the cycle number, hence the mask. Cycle 0x80000001 comes back
    // as 1, and the masked counter is 1 too; without the mask such answers would be ignored.
    if (answer.cycle != (g_probeCycle & 0x7FFFFFFFu)) {
        LOG_INFO("answer of an earlier probe cycle ignored, host:%s", answer.host);
        return 0;
    }
    auto it = std::find(g_probeHosts.begin(), g_probeHosts.end(), host);
    if (it == g_probeHosts.end()) {
        LOG_WARN("answer of a host not probed ignored, host:%s", answer.host);
        return 0;
    }
    // Removes a single entry, so an address that was probed twice needs two answers before the
    // list is empty.
    g_probeHosts.erase(it);
    if (answer.localTakeover == 1 && g_probeDone == 0) {
        ReportTakeover(host, answer.verifyCode);
    } else if (g_probeHosts.empty() && g_probeDone == 0) {
        ReportNoTakeover(answer.verifyCode);
    }
    return 0;
}

// ---- verification-code requests ---------------------------------------------------

void TakeoverKeepVerifyCodeRequest(const void *request, uint32_t size, uint32_t errorCode,
                                   VerifyCodeResendFn resend)
{
    // Comes first because the slot holds one request: the older one gets its event and is wiped
    // before the new one overwrites it.
    ReportStaleVerifyCodeRequest();
    if (request != nullptr && size != 0) {
        const uint8_t *bytes = static_cast<const uint8_t *>(request);
        // The slot keeps its own copy, so the caller's buffer may go after the call. A null or
        // empty request leaves the vector empty, and a later "yes" then posts errorCode instead of
        // sending again.
        g_keptVerifyCode.request.assign(bytes, bytes + size);
    }
    g_keptVerifyCode.errorCode = errorCode;
    g_keptVerifyCode.resend = resend;
}

void TakeoverClearVerifyCodeRequest()
{
    // Wiped before the assignment, because the defaulted move assignment would release the old
    // buffer without clearing it. The assignment then also resets the error code and the resend
    // function.
    KESO_SecureZero(g_keptVerifyCode.request.data(), g_keptVerifyCode.request.size());
    g_keptVerifyCode = KeptVerifyCode();
}

uint32_t TakeoverCurrentCycle()
{
    // The full 32-bit counter, not the 31-bit form that the answers carry.
    return g_probeCycle;
}

size_t TakeoverOutstandingProbes()
{
    return g_probeHosts.size();
}
