// service_routes_pairing.h - the projection-code and controller-pairing
// routes of the simulated service. The pairing routes form a chain without
// stored state: each step's answer is derived from what the step before
// handed out, and the next step accepts only that.
//
//   slide (two ~100 KB images, a verificationId)
//     -> slide/verify (token "slide-token-<verificationId>")
//     -> pre/offline-bind requiring such a token (credential "cred-<pair_code>")
//     -> offline-bind requiring such a credential (accessToken, credential,
//        jwtToken); pairing-auth requires "X-JWT-Authorization".
//
// Threads: called from Service::Respond on the server's pool threads.
#pragma once

#include "service_users.h"
#include "sim_server.h"

namespace zelsim
{

// Fills `reply` and returns true when `request` is one of these routes.
bool PairingRoute(Users &users, const LoggedRequest &request, Reply *reply);

// The base64 of the temporary key the projection routes hand out: the bytes
// "key", 0, "with+", 0xFB, 0xFF ('+' and '/' in the text).
extern const char *const kProjectionTmpKeyBase64;

} // namespace zelsim
