// quorvel_right_detect.cpp - signal-proxy detection. See the header for the
// threads and the one lock.
#include "recovery/quorvel_right_detect.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <mutex>

#include "commlib.h"
#include "core/login_log.h"
#include "core/login_settings.h"
#include "http/login_common.h"
#include "keso.h"
#include "signin/quorvel_right.h"
#include "zel_cfg.h"
#include "zel_http.h"

namespace
{

// The library's constants of one detection: an HTTPS request per target
// that counts when a 2xx status comes back within 2 s.
constexpr uint32_t kProbeType = NET_PROBE_HTTPS;
constexpr uint32_t kOkStatusClass = 2;
constexpr uint32_t kProbeTimeoutMs = 2000;
constexpr uint32_t kAnswerLimitKb = 20;
// The worker waits a little longer than the library's own limit, so a
// detection that ran out of time still reports before the sign-in decides.
constexpr auto kWaitLimit = std::chrono::milliseconds(2100);
// Buffer size, terminator included: the generator is handed this size and the result is then used
// as a C string. The static_assert in QuorvelSignalProxyDetect ties it to the request's sn field.
constexpr uint32_t kSnSize = 9;

constexpr uint32_t kConfMngPort = 443;

// Detection state. g_detectMutex guards g_DetectSn and every change of the
// flags; the atomics let the worker read them after the done flag (acquire)
// without the lock.
std::mutex g_detectMutex;
// Used with g_detectMutex and g_detectDone: the waiter tests the flag as its predicate, so a
// completion that arrives before the wait begins is not lost.
std::condition_variable g_detectCv;
// Sequence text of the newest detection; a completion must carry the same text to be accepted.
std::string g_DetectSn;
std::atomic<uint8_t> g_isGlobalOk{0};
std::atomic<uint8_t> g_isRegionOk{0};
std::atomic<uint8_t> g_isWebsocketOk{0};
std::atomic<uint8_t> g_isAnotherRegionOk{0};
// Set when the completion carried at least one result, even if no proxy answered well. It tells
// nothing about a single proxy.
std::atomic<uint8_t> g_detectResult{0};
std::atomic<uint8_t> g_detectDone{0};

// Both conference-control kinds share the probing path. The global and websocket kinds, and an
// unknown one, fall to the heartbeat path.
const char *PathOfKind(uint32_t kind)
{
    switch (kind) {
    case SIGNAL_PROXY_KIND_REGION:
    case SIGNAL_PROXY_KIND_ANOTHER_REGION:
        return "v1/mmc/control/reliability/probing";
    default:
        return "v1/usg/acs/heartbeat";
    }
}

// Maps a kind that the library hands back to the flag it raises. An unknown kind gives null, which
// the completion callback tests before storing.
std::atomic<uint8_t> *FlagOfKind(uint32_t kind)
{
    switch (kind) {
    case SIGNAL_PROXY_KIND_GLOBAL:
        return &g_isGlobalOk;
    case SIGNAL_PROXY_KIND_REGION:
        return &g_isRegionOk;
    case SIGNAL_PROXY_KIND_WEBSOCKET:
        return &g_isWebsocketOk;
    case SIGNAL_PROXY_KIND_ANOTHER_REGION:
        return &g_isAnotherRegionOk;
    default:
        return nullptr;
    }
}

// The acquire load pairs with the release store of g_detectDone. The ok flags are stored relaxed
// before that, so a reader that has seen done through this function also sees them.
bool Ok(const std::atomic<uint8_t> &flag)
{
    return flag.load(std::memory_order_acquire) != 0;
}

// The text up to the first ";" of an address list field.
template <size_t N> std::string FirstEntry(const char (&field)[N])
{
    // strnlen keeps the read inside the field even if it has no terminator. "a:1;b:2" gives "a:1";
    // without a ";" find returns npos and substr takes the whole text; ";b:2" gives an empty text,
    // which later counts as no candidate.
    std::string list(field, strnlen(field, N));
    return list.substr(0, list.find(';'));
}

// The site with the smallest priority; the first one on a tie.
uint32_t ChosenSite(const LOGIN_S_AUTH_RESULT &rst, uint32_t count)
{
    // With priorities 3, 1, 1 index 1 replaces index 0, and index 2 does not replace it because
    // the comparison is strict. A count of 0 or 1 gives index 0.
    uint32_t chosen = 0;
    for (uint32_t i = 1; i < count; ++i) {
        if (rst.siteInfo[i].priority < rst.siteInfo[chosen].priority) {
            chosen = i;
        }
    }
    return chosen;
}

// Proxy candidates of one sign-in, with the default ports added.
struct Candidates {
    std::string global;
    std::string region;
    std::string websocket;
    std::string yrn;
    std::string another; // other site's region proxy, local deployment only
    uint32_t chosen = 0;
    // Equal to chosen when the result has fewer than two sites; that equality is the test for "no
    // other site".
    uint32_t other = 0;
};

Candidates PickCandidates(const LOGIN_S_AUTH_RESULT &rst)
{
    Candidates c;
    // The count comes with the sign-in result, so it is capped to the array size before it bounds
    // any index into siteInfo.
    uint32_t count = rst.num_of_site < LOGIN_MAX_SITE_NUM ? rst.num_of_site : LOGIN_MAX_SITE_NUM;
    c.chosen = ChosenSite(rst, count);
    c.other = c.chosen;
    if (count >= 2) {
        // One alternative is considered, not a ranking: chosen 0 gives other 1, and chosen 1 or 2
        // gives other 0, whatever the priorities of the rest.
        c.other = c.chosen == 0 ? 1 : 0;
    }
    const LOGIN_S_SERVICE_ACCESS_NODE &node = rst.siteInfo[c.chosen].serviceAccessNode;
    c.global = FirstEntry(node.globalProxyAddrs);
    c.region = FirstEntry(node.regionProxyAddrs);
    c.websocket = FirstEntry(node.websocketProxyAddrs);
    c.yrn = FirstEntry(node.yrnProxyAddrs);
    // The other site's proxy becomes a candidate in a local deployment with a second site;
    // otherwise the text stays empty. Its default port is added here, while
    // DetectSignalProxyAddress adds those of the global, region and websocket addresses.
    if (c.other != c.chosen && LoginIsLocalDeployment()) {
        c.another = StringHelper::AppendDefaultPort(
            FirstEntry(rst.siteInfo[c.other].serviceAccessNode.regionProxyAddrs), "8443");
    }
    return c;
}

// The two words of CFG_SIGNAL_PROXY_CLOSE: [0] conference control,
// [1] conference management. Another library sets them for one sign-in.
struct CloseWords {
    // Zero means "not closed", so a configuration read that writes nothing leaves both proxy
    // groups open.
    uint32_t words[2] = {0, 0};
    bool ctrl() const { return words[0] != 0; }
    bool mng() const { return words[1] != 0; }
};

CloseWords ReadCloseWords()
{
    CloseWords close;
    ZelGetGlobalCfg(CFG_SIGNAL_PROXY_CLOSE, close.words, sizeof(close.words));
    return close;
}

// Works on its own copy and writes both words back together, and not at all when neither was set.
// It must run after the decisions that depend on the words, since it ends their effect.
void RecoverCloseWords(CloseWords close)
{
    bool changed = false;
    if (close.mng()) {
        LOG_INFO("ConfMngSignalProxyClose recover to false");
        close.words[1] = 0;
        changed = true;
    }
    if (close.ctrl()) {
        LOG_INFO("ConfCtrlSignalProxyClose recover to false");
        close.words[0] = 0;
        changed = true;
    }
    if (changed) {
        ZelSetGlobalCfg(CFG_SIGNAL_PROXY_CLOSE, close.words, sizeof(close.words));
    }
}

// Word [1] (management) suppresses the global and websocket proxies, word [0] (control) the two
// region proxies. With words {0, 1} just the region kinds can be listed. At most four entries
// result, and an empty list means that no detection is started.
std::vector<SignalProxyCandidate> TargetList(const Candidates &c, const CloseWords &close)
{
    std::vector<SignalProxyCandidate> list;
    if (!c.global.empty() && !close.mng()) {
        list.push_back({c.global, SIGNAL_PROXY_KIND_GLOBAL});
    }
    if (!c.websocket.empty() && !close.mng()) {
        list.push_back({c.websocket, SIGNAL_PROXY_KIND_WEBSOCKET});
    }
    if (!c.region.empty() && !close.ctrl()) {
        list.push_back({c.region, SIGNAL_PROXY_KIND_REGION});
    }
    if (!c.another.empty() && !close.ctrl()) {
        list.push_back({c.another, SIGNAL_PROXY_KIND_ANOTHER_REGION});
    }
    return list;
}

// Waits for the completion of the running detection, at most kWaitLimit.
bool WaitForDetection()
{
    std::unique_lock<std::mutex> lock(g_detectMutex);
    // The wait releases the mutex, so the completion callback can take it. False means that the
    // time ran out without a matching completion. Call this after a successful start, otherwise
    // the worker sits out the full limit.
    return g_detectCv.wait_for(lock, kWaitLimit, [] { return Ok(g_detectDone); });
}

// Sets signalProxyFlags[2] when the websocket proxy is taken over. If neither that proxy nor the
// global one answered, the site's websocket address stays untouched.
void ApplyWebsocket(LOGIN_S_AUTH_RESULT *rst, const Candidates &c)
{
    if (!c.websocket.empty() && Ok(g_isWebsocketOk)) {
        SetUsgWssSiteInfoToRsp(rst, c.websocket.c_str());
        rst->signalProxyFlags[2] = 1;
    } else if (Ok(g_isGlobalOk) && !c.global.empty()) {
        // The management proxy is used while the websocket proxy is not:
        // the direct websocket address would not be reachable either.
        LOG_INFO("clear websocketUri!");
        SetUsgWssSiteInfoToRsp(rst, "");
    }
}

void ApplyConfMng(LOGIN_S_AUTH_RESULT *rst, const Candidates &c)
{
    // A global proxy closed by its word still has an address here, but it was not probed, so its
    // flag is 0 and the direct management address stays.
    if (c.global.empty() || !Ok(g_isGlobalOk)) {
        return;
    }
    std::string host;
    uint32_t port = 0;
    // The address has had "443" offered as its default port by now; the same default here also
    // covers a port text that SplitHostPort rejects.
    SplitHostPort(c.global, kConfMngPort, &host, &port);
    SetConfMngSiteInfoToRsp(rst, host.c_str(), port, 256, 0);
    QuorvelSaveServerAddrInfo(host.c_str(), port, 1);
    rst->signalProxyFlags[0] = 1;
}

void ControlSwitch(LOGIN_S_AUTH_RESULT *rst)
{
    SetConfCtrlSiteInfoToRsp(rst);
    rst->signalProxyFlags[1] = 1;
}

void SiteSwapThenControlSwitch(LOGIN_S_AUTH_RESULT *rst, const Candidates &c)
{
    // The swap to the other site comes before the control switch because the switch works on the
    // record as the swap left it. If the other site did not answer, the switch runs on the sites
    // as they are.
    if (Ok(g_isAnotherRegionOk)) {
        UpdateRegionInfoByDetect(rst, c.other);
    }
    ControlSwitch(rst);
}

// Conference control. A candidate suppressed by the control close word was
// not probed and counts as absent.
void ApplyConfCtrl(LOGIN_S_AUTH_RESULT *rst, const Candidates &c, const CloseWords &close)
{
    bool region = !c.region.empty() && !close.ctrl();
    bool another = !c.another.empty() && !close.ctrl();
    bool localDeploy = LoginIsLocalDeployment();
    if (region && Ok(g_isRegionOk)) {
        ControlSwitch(rst);
    } else if (region && localDeploy) {
        // In a local deployment the control switch happens even though the region proxy did not
        // answer; the other site's answer decides just whether the sites are swapped first.
        SiteSwapThenControlSwitch(rst, c);
    } else if (another && Ok(g_isAnotherRegionOk)) {
        if (Ok(g_isRegionOk)) {
            ControlSwitch(rst);
        } else {
            SiteSwapThenControlSwitch(rst, c);
        }
    }
}

// This getter and the two after it feed log lines. They read the first site, not the chosen one,
// and give an empty text when there is no site.
const char *ConfMngUri(const LOGIN_S_AUTH_RESULT *rst)
{
    return rst->num_of_site > 0 ? rst->siteInfo[0].serviceAccessNode.globalConfUri : "";
}
const char *ConfCtrlUri(const LOGIN_S_AUTH_RESULT *rst)
{
    return rst->num_of_site > 0 ? rst->siteInfo[0].serviceAccessNode.httpProxyUri : "";
}
const char *WebsocketUri(const LOGIN_S_AUTH_RESULT *rst)
{
    return rst->num_of_site > 0 ? rst->siteInfo[0].serviceAccessNode.websocketUri : "";
}

// Copies `text` whole into a fixed field, or leaves the field empty.
template <size_t N> void CopyWhole(char (&field)[N], const std::string &text)
{
    // The terminator needs a byte too, so a field of 8 takes at most 7 characters. A longer text
    // is dropped whole, since a cut address would name another host.
    if (text.size() >= N) {
        field[0] = '\0';
        LOG_ERR("secure func return err:%u", static_cast<uint32_t>(text.size()));
        return;
    }
    std::memcpy(field, text.c_str(), text.size() + 1);
}

// The decrypted TLS setting for one detection, wiped when it goes.
struct TlsCopy {
    // The decrypted setting lives as long as this object. The destructor wipes it on every way out
    // of the scope, also when decryption failed and left valid false.
    HTTP_TLS_PARAM_S plain{};
    bool valid = false;
    TlsCopy()
    {
        LoginSettings settings = LoginSettingsSnapshot();
        valid = zel_http_decrypt_tls_param(&settings.tls, &plain) == 0;
        // The settings snapshot is a second local copy of the stored TLS setting, so it is wiped
        // as soon as the decryption has read it.
        KESO_SecureZero(&settings, sizeof(settings));
    }
    ~TlsCopy() { KESO_SecureZero(&plain, sizeof(plain)); }
    // Copying is ruled out so that no further plain copy arises unnoticed. The one deliberate
    // copy, into the request, is wiped by QuorvelSignalProxyDetect.
    TlsCopy(const TlsCopy &) = delete;
    TlsCopy &operator=(const TlsCopy &) = delete;
};

bool FillTarget(const SignalProxyCandidate &candidate, NET_DETECT_TARGET_S *target)
{
    std::string host;
    uint32_t port = 0;
    SplitHostPort(candidate.address, 443, &host, &port);
    int n = std::snprintf(target->host, sizeof(target->host), "%s", host.c_str());
    // snprintf returns the length it needed, so a value that reaches the field size means the host
    // was cut. Such a candidate is refused rather than probed under a shortened name.
    if (n < 0 || static_cast<size_t>(n) >= sizeof(target->host)) {
        return false;
    }
    // SplitHostPort gives a value in 1..65535 here, so the mask changes nothing and merely states
    // the range.
    target->port = port & 0xFFFFu;
    target->method = NET_PROBE_METHOD_GET;
    (void)std::snprintf(target->path, sizeof(target->path), "%s",
                        PathOfKind(candidate.kind)); // short constants
    target->kind = candidate.kind;
    target->answer_limit_kb = kAnswerLimitKb;
    return true;
}

} // namespace

// Splits by hand because an IPv6 address contains colons itself. "[::1]:8443" has its bracket at
// index 4, so the host is "[::1]" and the port text starts at index 6. "h:70000" gives host "h"
// with the default port. A "[" without "]" makes the whole text the host.
void SplitHostPort(const std::string &address, uint32_t defaultPort, std::string *host, uint32_t *port)
{
    std::string portText;
    if (!address.empty() && address[0] == '[') {
        size_t close = address.find(']');
        *host = address.substr(0, close == std::string::npos ? std::string::npos : close + 1);
        if (close != std::string::npos && close + 1 < address.size() && address[close + 1] == ':') {
            portText = address.substr(close + 2);
        }
    } else {
        size_t colon = address.find(':');
        // A second colon marks a bare IPv6 literal, so "::1" stays whole instead of losing its end
        // as a port.
        if (colon != std::string::npos && address.find(':', colon + 1) == std::string::npos) {
            *host = address.substr(0, colon);
            portText = address.substr(colon + 1);
        } else {
            *host = address; // no port, or a bare IPv6 literal
        }
    }
    *port = defaultPort;
    // At most five characters, all digits, means that stoul can neither throw nor overflow: the
    // largest input is 99999. Values such as 0 or 70000 pass this test and are dropped by the
    // range check below.
    if (!portText.empty() && portText.size() <= 5 &&
        portText.find_first_not_of("0123456789") == std::string::npos) {
        uint32_t value = static_cast<uint32_t>(std::stoul(portText));
        if (value >= 1 && value <= 65535) {
            *port = value;
        }
    }
}

uint32_t QuorvelSignalProxyDetect(const std::vector<SignalProxyCandidate> &candidates)
{
    LOG_INFO("signal proxy detect start");
    char sn[kSnSize] = {0};
    // This failure leaves before the old sequence text and flags are cleared;
    // DetectSignalProxyAddress clears them itself when nothing was started.
    if (zel_websocket_gen_sequence(sn, kSnSize) != 0) {
        LOG_ERR("gen sequence failed");
        return SIGNAL_PROXY_E_NOT_STARTED;
    }
    // The new sequence text goes in before the flags are cleared, under the
    // same lock as the completion's comparison: a late completion of the
    // previous detection can then never set the new run's flags.
    {
        std::lock_guard<std::mutex> lock(g_detectMutex);
        g_DetectSn = sn;
        for (auto *flag : {&g_isGlobalOk, &g_isRegionOk, &g_isWebsocketOk, &g_isAnotherRegionOk,
                           &g_detectResult, &g_detectDone}) {
            flag->store(0, std::memory_order_relaxed);
        }
    }
    std::vector<NET_DETECT_TARGET_S> targets;
    for (const SignalProxyCandidate &candidate : candidates) {
        NET_DETECT_TARGET_S target{};
        // A candidate that does not fit is left out and the others are still probed; the call
        // gives up when none remains.
        if (FillTarget(candidate, &target)) {
            targets.push_back(target);
        } else {
            LOG_ERR("candidate too long, kind: %u", candidate.kind);
        }
    }
    if (targets.empty() || targets.size() > NET_DETECT_MAX_TARGETS) {
        LOG_INFO("no signal proxy to detect");
        return SIGNAL_PROXY_E_NOT_STARTED;
    }
    NET_SERVER_STATE_DETECT_S request{};
    request.probe_type = kProbeType;
    request.ok_status_class = kOkStatusClass;
    request.timeout_ms = kProbeTimeoutMs;
    request.targets = targets.data();
    request.target_count = static_cast<uint32_t>(targets.size());
    request.callback = QuorvelSignalProxyDetectNotify;
    static_assert(sizeof(request.sn) >= kSnSize, "the sequence text always fits");
    (void)std::snprintf(request.sn, sizeof(request.sn), "%s", sn);
    {
        // The scope ends the plain copy before the library is called. What the library needs has
        // been copied into the request by then.
        TlsCopy tls;
        if (tls.valid) {
            request.tls = tls.plain;
            request.use_tls_param = 1;
        } else {
            // No stored TLS setting: the library verifies against the
            // system store, never without verification.
            LOG_WARN("no tls param, system store used");
        }
    }
    uint32_t ret = zel_server_state_detect(&request);
    // request.tls is a separate copy that the destructor of TlsCopy does not reach, so it is wiped
    // here, whether or not the start succeeded.
    KESO_SecureZero(&request.tls, sizeof(request.tls));
    if (ret != 0) {
        LOG_ERR("zel_server_state_detect failed: %u", ret);
    }
    return ret;
}

void QuorvelSignalProxyDetectNotify(const NET_DETECT_COMPLETION_S *completion)
{
    LOG_INFO("signal proxy detect notify");
    if (completion == nullptr) {
        return;
    }
    LOG_INFO("sn=%s, num=%u", completion->sn, completion->result_count);
    {
        std::lock_guard<std::mutex> lock(g_detectMutex);
        // A completion of an earlier detection ends here without raising done or waking anyone, so
        // the worker goes on waiting for its own.
        if (g_DetectSn != completion->sn) {
            LOG_ERR("sn not equal: g_DetectSn=%s", g_DetectSn.c_str());
            return;
        }
        for (uint32_t i = 0; i < completion->result_count; ++i) {
            std::atomic<uint8_t> *flag = FlagOfKind(completion->results[i].kind);
            // Flags are raised and not lowered here, so one good result is enough for a kind that
            // appears more than once. A failed probe leaves the 0 set at the start.
            if (completion->results[i].ok != 0 && flag != nullptr) {
                flag->store(1, std::memory_order_relaxed);
            }
        }
        g_detectResult.store(completion->result_count != 0 ? 1 : 0, std::memory_order_relaxed);
        // Published last: whoever sees done also sees the ok flags.
        g_detectDone.store(1, std::memory_order_release);
    }
    // Notified after the lock is released, so the woken worker does not run straight into a mutex
    // still held here.
    g_detectCv.notify_all();
    LOG_INFO("g_isGlobalOk=%d, g_isRegionOk=%d, g_isWebsocketOk=%d, g_isAnotherRegionOk=%d", Ok(g_isGlobalOk),
             Ok(g_isRegionOk), Ok(g_isWebsocketOk), Ok(g_isAnotherRegionOk));
}

SignalProxyDetectState GetSignalProxyDetectState()
{
    // The lock is held across the whole copy, so the flags and the sequence text belong to the
    // same detection.
    std::lock_guard<std::mutex> lock(g_detectMutex);
    return {Ok(g_isGlobalOk),   Ok(g_isRegionOk), Ok(g_isWebsocketOk), Ok(g_isAnotherRegionOk),
            Ok(g_detectResult), Ok(g_detectDone), g_DetectSn};
}

// Picks candidates, probes those not closed, waits, then rewrites the result for the proxies that
// answered. The close words are read once, so that the list, the decisions and the final reset
// agree on them.
void DetectSignalProxyAddress(uint32_t accessType, LOGIN_S_AUTH_RESULT *rst, uint32_t signalProxy)
{
    if (rst == nullptr || rst->num_of_site == 0) {
        LOG_ERR("param error");
        // With no site there is nothing to probe, but a record that exists is still handed on to
        // be saved when the signal proxy is in use.
        if (signalProxy != 0 && rst != nullptr) {
            SaveConfMngServerToNative(rst);
        }
        return;
    }
    if (accessType != 1) {
        if (signalProxy != 0) {
            SaveConfMngServerToNative(rst);
        }
        LOG_INFO("access type is not inner. no need use signal proxy. accessType: %u", accessType);
        return;
    }
    const CloseWords close = ReadCloseWords();
    Candidates c = PickCandidates(*rst);
    // There is no return here: without a usable global proxy the conference-control proxies can
    // still be probed and applied below.
    if (c.global.empty() || close.mng()) {
        if (signalProxy != 0) {
            SaveConfMngServerToNative(rst);
        }
        LOG_INFO("globalUrl error: %s, signal proxy: %u, final use conf mng uri: %s, conf ctrl uri: %s, "
                 "ConfMngSignalProxyClose: %u",
                 c.global.c_str(), signalProxy, ConfMngUri(rst), ConfCtrlUri(rst), close.words[1]);
    }
    LOG_INFO("ConfMngSignalProxyClose: %u, isConfCtrlSignalProxyClose: %u, websocket uri: %s", close.words[1],
             close.words[0], c.websocket.c_str());
    c.global = StringHelper::AppendDefaultPort(c.global, "443");
    c.region = StringHelper::AppendDefaultPort(c.region, "8443");
    c.websocket = StringHelper::AppendDefaultPort(c.websocket, "443");

    std::vector<SignalProxyCandidate> list = TargetList(c, close);
    // The short circuits matter: an empty list starts nothing, and the wait is entered after a
    // successful start alone, as no completion would come otherwise.
    bool started = !list.empty() && QuorvelSignalProxyDetect(list) == 0;
    bool answered = started && WaitForDetection();
    LOG_INFO("signal proxy detect result: %d, globalUrl: %s, regionUrl: %s", answered ? 1 : 0,
             c.global.c_str(), c.region.c_str());
    if (!started) {
        // Nothing runs for this sign-in: flags of an earlier one must not
        // decide it.
        std::lock_guard<std::mutex> lock(g_detectMutex);
        g_DetectSn.clear();
        for (auto *flag : {&g_isGlobalOk, &g_isRegionOk, &g_isWebsocketOk, &g_isAnotherRegionOk}) {
            flag->store(0, std::memory_order_relaxed);
        }
    }

    // This address is not probed; it is stored whatever the detection found.
    CopyWhole(g_stQuorvelCtrl.acYrnProxyAddr, c.yrn);
    ApplyWebsocket(rst, c);
    ApplyConfMng(rst, c);
    ApplyConfCtrl(rst, c, close);
    // ApplyConfMng saves the proxy address itself when it sets flag 0. Without that flag the
    // management server of the result is saved here instead.
    if (rst->signalProxyFlags[0] == 0 && signalProxy != 0) {
        SaveConfMngServerToNative(rst);
    }
    LOG_INFO("signal proxy final use conf mng uri: %s, conf ctrl uri: %s, websocket uri: %s", ConfMngUri(rst),
             ConfCtrlUri(rst), WebsocketUri(rst));
    RecoverCloseWords(close);
}
