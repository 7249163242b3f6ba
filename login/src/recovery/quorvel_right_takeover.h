// quorvel_right_takeover.h - global fault detection and local take-over.
//
// Fault detection: a periodic timer (created with the request layer) posts
// request 84; each pass asks the take-over server, by name and by each of
// its addresses, whether it is "active", and tells the application when it
// is (LOGIN_E_EVT_GLOBAL_DETECT_RESULT).
//
// Take-over probe: after a sign-in (or a verification-code request) fails
// in a way that suggests an outage, one probe cycle asks every take-over
// address, in random order, whether it can take the client over, and
// reports the first that says yes (LOGIN_E_EVT_GLOBAL_MCS_PROBE_RESULT).
//
// Threads. Every function here runs on the "Login" worker thread, which
// alone owns the cycle state (host list, done flag, cycle number) and the
// kept verification-code request. The transfer library's completions only
// post: request 86 with the answer, or events.
#pragma once

#include <cstdint>
#include <string>

#include "zel_http.h"
#include "zel_login/auth.h"
#include "zel_login/models.h"

// Body of request 86 (LOGIN_E_EVT_GLOBAL_MCS_PROBE_CHECK), posted by the
// probe completion. `cycle` is the number of the probe cycle that sent the
// probe: an answer of an earlier cycle never decides the current one.
struct LOGIN_S_MCS_PROBE_ANSWER {
    uint32_t localTakeover; // the answer's "local_takeover" (1 only for true)
    char host[256];         // the probed address, without IPv6 brackets
    uint32_t verifyCode;    // 1: the cycle was started by a verification code
    uint32_t cycle;
};

// What a probe names: "app_id"/"corp_id" when appId is not empty, else
// "login_account" (account, or the alternative account when it is empty).
struct TakeoverProbeInfo {
    std::string appId;
    std::string corpId;
    std::string account;
    std::string altAccount;
};

// ---- fault detection ------------------------------------------------------------

// Starts the periodic detection in take-over mode (CFG_LOCAL_TAKEOVER_MODE
// 1); the period is CFG_GLOBAL_DETECT_PERIOD minutes.
void StartGlobalFaultDetectTimer();
// Stops it; reason 2 also makes the take-over server the register server.
void StopGlobalFaultDetectTimer(uint32_t reason);
// The detection period in minutes: CFG_GLOBAL_DETECT_PERIOD when it is in
// 1..71582 (so the milliseconds fit a u32), else 5.
uint32_t GlobalDetectPeriodMinutes();

// Request 84: one detection pass.
uint32_t QuorvelRightnGlobalFaultDetectFuncImpl(void *body);
// Request 85: body u32 type; 0 or 2 stop with that reason, 1 start.
uint32_t QuorvelControlGlobalFaultCheckTimer(void *body);

// ---- take-over probe -------------------------------------------------------------

// The result of a take-over step that does not apply, or that found no
// address to probe: nothing was changed and nothing is in flight.
constexpr uint32_t TAKEOVER_E_NOT_APPLIED = 1;

// After an authorization attempt: starts a probe cycle for a take-over
// error. LOGIN_E_ERR_PARAM_INVALID for a null argument, else 0.
uint32_t TryTakeoverProcess(uint32_t result, LOGIN_S_AUTH_PARAM *param, LOGIN_S_AUTH_RESULT *rst,
                            char *outAddr, uint32_t size);
// True in a cloud deployment (deployment mode never set) without local
// take-over mode: the only one a take-over applies in; logs a mismatch.
bool QuorvelTakeoverModeMatches();
// Points the sign-in at a random take-over address (cloud deployment,
// take-over mode 0, an authentication type with the take-over rule): 0 when
// it did, TAKEOVER_E_NOT_APPLIED when it does not apply.
uint32_t UpdateAuthenticationAddr(LOGIN_S_AUTH_PARAM *param);
// Builds the probe information from the sign-in and starts a cycle.
uint32_t LoginSendMcsTakeoverProbe(const LOGIN_S_AUTH_PARAM *param);
// One probe cycle over every take-over address. 0 when at least one probe
// is in flight, else TAKEOVER_E_NOT_APPLIED: the cycle then reports at once,
// as after its last answer.
uint32_t SendMcsTakeoverProbeImpl(const TakeoverProbeInfo &info, uint32_t reserved, uint32_t verifyCode);
// The probe body (the JSON library's compact writer).
std::string BuildTakeoverProbeBody(const TakeoverProbeInfo &info);

// Request 86: evaluates one probe answer (LOGIN_S_MCS_PROBE_ANSWER).
uint32_t CheckProbeResult(void *body);

// ---- verification-code requests (registration) -------------------------------------

// Sends a kept verification-code request again, after the register server
// moved to the take-over address. Called once per kept request.
using VerifyCodeResendFn = uint32_t (*)(void *request, uint32_t size);

// Keeps a copy of a verification-code request that failed with
// `errorCode`, before a probe cycle with the verification-code flag is
// started; replaces a copy kept before. The copy is wiped when it goes.
void TakeoverKeepVerifyCodeRequest(const void *request, uint32_t size, uint32_t errorCode,
                                   VerifyCodeResendFn resend);
// Wipes the kept copy and forgets its error code.
void TakeoverClearVerifyCodeRequest();

// The number of the current probe cycle and the addresses whose answers are
// still outstanding (tests and logs).
uint32_t TakeoverCurrentCycle();
size_t TakeoverOutstandingProbes();
