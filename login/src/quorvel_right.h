// quorvel_right.h - the request layer: its start and stop with the module's
// two timers, and the small handlers that belong to no feature.
#pragma once

#include <atomic>
#include <cstdint>

#include "keso.h"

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
    char acAccessToken[512];         // current access token
    char acUserId[128];
    uint32_t ulSignalProxy;          // 1: the valid server is a signal proxy
    char acRefreshToken[512];        // current refresh token
    char *pcJwtToken;                // heap text (C heap); wiped before it is freed
    uint32_t ulValid;                // 1 once QuorvelSaveServerAddrInfo stored a server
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
