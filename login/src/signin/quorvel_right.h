// quorvel_right.h - the request layer: its start and stop with the module's
// two timers, and the small handlers that belong to no feature.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>

#include "core/login_event_release.h"
#include "http/login_common_exchange.h"
#include "keso.h"
#include "recovery/quorvel_right_detect.h"   // signal-proxy detection after a sign-in
#include "recovery/quorvel_right_takeover.h" // take-over and fault detection after a sign-in
#include "zel_login/auth.h"
#include "zel_login/models.h"

// A heap text that may hold a secret: wiped (its whole buffer) before it is
// changed, moved away or released, so wipe, free and copy live here once.
// Movable, not copyable.
class WipedText
{
  public:
    WipedText() = default;
    explicit WipedText(std::string text) : text_(std::move(text)) {}
    WipedText(WipedText &&other) noexcept { text_.swap(other.text_); }
    WipedText &operator=(WipedText &&other) noexcept;
    WipedText(const WipedText &) = delete;
    WipedText &operator=(const WipedText &) = delete;
    ~WipedText() { Wipe(); }
    // Wipes the old text and copies `text` (null: none); false, and no
    // text, when the copy cannot be allocated.
    bool Assign(const char *text);
    void Wipe();
    std::string &str() { return text_; }
    const std::string &str() const { return text_; }
    const char *c_str() const { return text_.c_str(); }
    // The text for a C record or header: null when there is none.
    const char *get() const { return text_.empty() ? nullptr : text_.c_str(); }
    size_t size() const { return text_.size(); }
    bool empty() const { return text_.empty(); }

  private:
    std::string text_;
};

// An address with its port.
struct QuorvelServerAddr {
    uint32_t ulPort;
    char acServer[256];
};

// The process-wide sign-in state every later request reads for its server
// and "X-Auth-Token". Touched only on the worker thread. Cleared at module
// start, at module stop and at logout (QuorvelClearCtrl).
// The token fields are 512 wide: the answer's tokens may be up to 511
// characters, and a token that did not fit would leave later requests
// unauthenticated.
struct QuorvelCtrl {
    QuorvelServerAddr stValidServer; // the control server of the sign-in
    char acYrnProxyAddr[256];        // first "yrnProxyAddrs" entry chosen by detection
    char acSoftwareType[256];
    char acUserAgent[256];
    char acAccessToken[512]; // current access token
    char acUserId[128];
    uint32_t ulSignalProxy;   // 1: the valid server is a signal proxy
    char acRefreshToken[512]; // current refresh token
    WipedText jwt;            // current JWT; empty when none
    uint32_t ulValid;         // 1 once QuorvelSaveServerAddrInfo stored a server
};

extern QuorvelCtrl g_stQuorvelCtrl;
// The last address with which an authorization exchange ended, or the
// conference URI chosen from the sites.
extern QuorvelServerAddr g_stNativeServerIp;

// "https://<valid server>:<its port>" + path.
std::string QuorvelSessionUrl(const char *path);

// A POST to the valid server of the session (its port and signal-proxy
// flag) with the current access token as "X-Auth-Token". The token is added
// to `headers` last, so a handler adds its own headers first; `headers`
// must outlive the send.
template <size_t N> LoginRequest QuorvelSessionRequest(const std::string &url, LoginHeaders<N> *headers)
{
    headers->Add("X-Auth-Token", g_stQuorvelCtrl.acAccessToken);
    LoginRequest request;
    request.url = url;
    request.method = ZEL_HTTP_METHOD_POST;
    request.SetHeaders(*headers);
    request.port = g_stQuorvelCtrl.stValidServer.ulPort;
    request.signal_proxy = g_stQuorvelCtrl.ulSignalProxy;
    return request;
}

// Wipes the tokens and the JWT and sets every field of g_stQuorvelCtrl back
// to zero.
void QuorvelClearCtrl();

// Creates the upgrade-download watchdog (one-shot) and the fault-detection
// timer (periodic); LOGIN_E_ERR_TIMER_FAILED when one cannot be created.
uint32_t QuorvelRightInit();
// Stops and frees both timers and marks the layer de-initialised.
void QuorvelRightDeInit();

// Set by QuorvelRightDeInit, cleared by QuorvelRightInit: completions of
// asynchronous requests that arrive after a stop drop their answers.
extern std::atomic<bool> g_bQuorvelDeInited;

// The module's timers; null while the layer is stopped. Created and freed on
// the application thread that runs init and uninit; started and stopped on
// the worker thread.
KESO_TIMER_HANDLE QuorvelDownloadWatchdogTimer();
KESO_TIMER_HANDLE QuorvelGlobalDetectTimer();

// Request 37: nothing posts it; it does nothing.
uint32_t ChangeSiteRequest(void *body);

// ---- sign-in (request 16) ---------------------------------------------------
//
// Everything below runs on the "Login" worker thread, like the state it
// touches; only the event release functions run on the "UI_Login" thread.

// Request 16: signs in with the body's LOGIN_S_AUTH_PARAM and posts
// LOGIN_E_EVT_USG_AUTHORIZE_USERDATA_RESULT (always, also on failure).
uint32_t USGRightAuthorizeAndGetUserData(void *body);

// The bodies of the sign-in events are public records (zel_login/auth.h).

// Their release steps (QuorvelReleaseAuthResultEvent and
// QuorvelReleaseServerJsonDataEvent) are declared with the others in
// core/login_event_release.h.

// Request 81: posts LOGIN_E_EVT_SWITCH_TO_SINK_MODE_NOTIFY (412100048).
uint32_t QuorvelSwitchToSinkModeNotifyFuncImpl(void *body);

// ---- token cache (type 22) ----------------------------------------------------

// Keeps a copy of the last authorization answer that parsed.
void SaveAuthTokenResult(const char *answer);
// Rebuilds `rst` from the cached answer; LOGIN_E_ERR_PARAM_INVALID when empty.
uint32_t GetAuthTokenResultFromCache(LOGIN_S_AUTH_RESULT *rst);
// Wipes and frees the cached answer (logout).
void FreeAuthTokenCache();

// ---- server address bookkeeping -------------------------------------------------

// Register server (request 17) and sink server (request 80). They survive
// logout; the register server's port is also the take-over server's port.
extern QuorvelServerAddr g_stRegisterServer;
extern QuorvelServerAddr g_stSinkServer;

// Makes host:port the valid server (valid flag 1) with its signal-proxy flag.
void QuorvelSaveServerAddrInfo(const char *host, uint32_t port, uint32_t signalProxy);
// Request 17 body / direct call: LOGIN_S_REGISTER_SERVER_PARAM.
uint32_t RegisterSetServerInfo(void *body);
// Request 80 body: LOGIN_S_REGISTER_SERVER_PARAM.
uint32_t RegisterSetSinkServerInfo(void *body);

// Site fix-ups of LOGIN_S_AUTH_RESULT before it reaches the application.
void SetSiteInfoToRsp(LOGIN_S_AUTH_RESULT *rst, const char *server, const char *host);
void SetConfMngSiteInfoToRsp(LOGIN_S_AUTH_RESULT *rst, const char *address, uint32_t port, uint32_t size,
                             uint32_t useNative);
void SaveConfMngServerToNative(LOGIN_S_AUTH_RESULT *rst);
void SetConfCtrlSiteInfoToRsp(LOGIN_S_AUTH_RESULT *rst);
void SetUsgWssSiteInfoToRsp(LOGIN_S_AUTH_RESULT *rst, const char *address);
void SetLocalIpToRst(LOGIN_S_AUTH_RESULT *rst, const char *localIp, const char *server);
void UpdateDomainNameStrategy(LOGIN_S_AUTH_RESULT *rst);
// 1 when it moved the valid and native servers to a site's conference URI.
uint32_t UpdateGlobalConfUri(LOGIN_S_AUTH_RESULT *rst, uint32_t port);
void UpdateLocalRegionAddrByTemplate(const LOGIN_S_AUTH_RESULT *rst);
void UpdateRegionInfoByDetect(LOGIN_S_AUTH_RESULT *rst, uint32_t index);

// ---- logout and nonce (requests 11, 4, 5) ---------------------------------------

uint32_t QuorvelRightLogout(void *body);             // body: u32 sequence number
uint32_t QuorvelRightGetNonce(void *body);           // body: the application's token text
uint32_t QuorvelRightGetNonceInfoByType(void *body); // body: LOGIN_S_NONCE_TYPE_PARAM
// The nonce exchange without events (region-control queries).
uint32_t GetNonceInfoByTypeHttp(uint32_t reserved, LOGIN_S_NONCE_INFO *out);
