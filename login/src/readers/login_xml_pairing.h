// login_xml_pairing.h - readers of the projection-code and pairing answers.
//
// Threads: parseProjectCode runs on the transfer thread, the pairing
// readers on the worker thread; none keeps state.
#pragma once

#include <cstdint>
#include <string_view>

#include "zel_login/pairing.h"

// The projection answer, a form text "projectionCode=..&tmpKey=..&validTime=..":
// whole keys (their first occurrence), percent-decoded values. A value too
// long for its field leaves it empty; tmpKey is base64-decoded and its first
// 127 bytes kept with a zero after them; a validTime that is no number or
// exceeds 32 bits gives 0. Always 0.
uint32_t parseProjectCode(std::string_view text, ProjectionCodeResult *result);

// The pairing answers: 0, or LOGIN_E_ERR_JSON_PARSE_FAILED (no answer, not
// a JSON object) with the members read so far. Text members follow the
// module's member rules. The slider images and the JWT become heap texts of
// exactly the member's length (KESO allocator); a failed allocation gives
// LOGIN_E_ERR_MALLOC_FAILED. The event release steps of 0x8F00005D and
// 0x8F00005F free them.
uint32_t JsonParseRequestControllerSliderResult(const char *body, ControllerSliderResult *result);
uint32_t JsonParseCheckControllerSliderResult(const char *body, SliderCheckResult *result);
uint32_t JsonParseRequestCredentialResult(const char *body, CredentialResult *result);
uint32_t JsonParseRequestOfflinePairResult(const char *body, OfflinePairResult *result);
uint32_t JsonParseQueryNocneTicketResult(const char *body, NonceTicketResult *result);
