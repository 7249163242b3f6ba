// quorvel_right.h - the request layer: its start and stop with the module's
// two timers, and the small handlers that belong to no feature.
#pragma once

#include <atomic>
#include <cstdint>

#include "keso.h"
#include "zel_login/auth.h"
#include "zel_login/models.h"

// An address with its port.
struct QuorvelServerAddr {
    uint32_t ulPort;
    char acServer[256];
};

// The process-wide sign-in state every later request reads for its server
// and "X-Auth-Token". Touched only on the worker thread. Zeroed at module
// start, at module stop and at logout (the JWT is wiped and freed first).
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
    char *pcJwtToken;         // heap text (C heap); wiped before it is freed
    uint32_t ulValid;         // 1 once QuorvelSaveServerAddrInfo stored a server
};

extern QuorvelCtrl g_stQuorvelCtrl;
// The last address with which an authorization exchange ended, or the
// conference URI chosen from the sites.
extern QuorvelServerAddr g_stNativeServerIp;

// Wipes and frees the JWT, then zeroes g_stQuorvelCtrl.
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

// Event release rows (notify thread, after the callbacks).
void QuorvelReleaseAuthResultEvent(void *body);     // FreeAuthUserData on LOGIN_S_AUTH_RESULT
void QuorvelReleaseServerJsonDataEvent(void *body); // wipes and frees jsonContent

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

// ---- called by the sign-in, provided by signal-proxy detection and take-over ----

void DetectSignalProxyAddress(uint32_t accessType, LOGIN_S_AUTH_RESULT *rst, uint32_t signalProxy);
uint32_t TryTakeoverProcess(uint32_t result, LOGIN_S_AUTH_PARAM *param, LOGIN_S_AUTH_RESULT *rst,
                            char *outAddr, uint32_t size);
void StartGlobalFaultDetectTimer();
