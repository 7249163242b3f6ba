// login_xml_short.h - readers of the short answers around the sign-in: the
// "data" members of its special error answers and of a redirect, the nonce,
// and the take-over and detection answers.
//
// Threads: as every reader, on the thread of the handler that got the answer;
// each writes only into what its caller owns.
#pragma once

#include <cstddef>
#include <cstdint>

#include "zel_login/auth.h"

// "data" members of the special error answers and of a 302 answer; a text
// that does not parse, or a member that is missing or not a string, leaves
// the field as it was. The site reader gives LOGIN_E_ERR_JSON_PARSE_FAILED
// (logged masked) when "data" is not an object, else 0.
uint32_t JsonParseErrnoData_GetSite(const char *body, LOGIN_S_SITE_CHANGE_INFO *site);
void JsonParseErrnoData_GetThirdUserInfoKey(const char *body, char *key, size_t width);
void GetDirectHostFromBody(const char *body, char *host, size_t width);

// Reader of a nonce answer: "nonce" must be a string of at most 511 bytes;
// it is copied whole (0), never cut; else LOGIN_E_ERR_JSON_PARSE_FAILED.
uint32_t JsonParseGetNonceResult(const char *body, LOGIN_S_NONCE_INFO *nonce);

// Reader of a detection answer: 1 when "active" is the JSON boolean true.
uint32_t JsonParseGlobalDetectInfoRes(const char *body, uint32_t *active);
// Reader of a probe answer: 1 when "local_takeover" is the JSON boolean true.
uint32_t JsonParseMcsProbeInfoRes(const char *body, uint32_t *takeover);
