// quorvel_right_pairing.h - projection codes (request 3) and the pairing of
// room controllers (requests 57 to 64).
//
// Threads: every handler runs on the "Login" worker thread; the projection
// answer arrives on the transfer thread and is posted from there. The
// release steps of the pairing events are declared in
// core/login_event_release.h.
#pragma once

#include <cstdint>

#include "zel_http.h"

// Request 3: ProjectionCodeParam -> LOGIN_E_EVT_GET_PROJECTION_CODE_RESULT
// (param2 the pairing flag).
uint32_t GetProjectionCodeParam(void *body);
// Its answer handler (transfer thread); `user_word` is the pairing flag.
uint32_t GetProjectRspNotify(ZEL_HTTP_HANDLE handle, uint32_t result, const HTTP_RESPONSE_S *response,
                             uint32_t user_word);

// Requests 57 to 64, to the server of the current sign-in; without one
// their event carries LOGIN_E_ERR_NOT_LOGGED_IN and nothing is sent.
uint32_t QuorvelRequestControllerSlider(void *body);
uint32_t QuorvelCheckControllerSlider(void *body);
uint32_t QuorvelRequestCredential(void *body);
uint32_t QuorvelRequestOfflinePair(void *body);
// Takes over the body's `links` block and frees it on every path.
uint32_t QuorvelReportPairLinkInfo(void *body);
uint32_t QuorvelUnbindPairLink(void *body);
// The body is the JWT text.
uint32_t QuorvelOfflinePairAuth(void *body);
uint32_t QuorvelQueryNonceTicket(void *body);
