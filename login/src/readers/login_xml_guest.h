// login_xml_guest.h - readers of the guest answers: the stage-one random,
// the anonymous dialogue (auth conf, SMS, slider, slider check, conference
// information), the cascading join and the quick join.
//
// Error answers carry "error_code" ("MMC.<n>") and "error_msg". Every reader
// returns 0, LOGIN_E_ERR_PARAM_INVALID (no body), LOGIN_E_ERR_JSON_PARSE_FAILED
// (not a JSON object, or an "error_code" of the wrong type) or the decoded
// server error.
//
// Threads: the "Login" worker thread; each writes only what its caller owns
// (the quick join also writes CFG_ACCESS_TOKEN).
#pragma once

#include <cstddef>
#include <cstdint>

#include "readers/login_json_view.h"
#include "zel_login/guest.h"

// Stage one: "siteUrl" and "random"; an error answer's number (no base
// added) is the result and error_code, "error_msg" goes to error_msg.
uint32_t JsonParseCMSRandomResult(const char *body, LOGIN_S_RANDOM_PARAM *random);

// The anonymous dialogue. On an error answer auth conf keeps "error_msg".
uint32_t LoginJsonParseAnonymousAuthResult(const char *body, LOGIN_S_ANONYMOUS_AUTH_RESULT *result);
// "error_msg" of a success answer into `text` (size bytes).
uint32_t LoginJsonParseAnonymousSendSMSResult(const char *body, char *text, size_t size);
// The two images go to heap blocks of their length + 1 (LOGIN_E_ERR_MALLOC_FAILED,
// and none, when one cannot be allocated); FreeAnonymousSliderImages frees them.
uint32_t LoginJsonParseAnonymousGetSliderResult(const char *body, LOGIN_S_ANONYMOUS_SLIDER_RESULT *result);
uint32_t LoginJsonParseAnonymousCheckSliderResult(const char *body,
                                                  LOGIN_S_ANONYMOUS_CHECK_SLIDER_RESULT *result);
uint32_t LoginJsonParseAnonymousGetConfInfoResult(const char *body, LOGIN_S_ANONYMOUS_CONF_DETAIL *result);
// Frees both images of a slider result (the event release, also on a
// refused post) and sets them null with their lengths 0.
void FreeAnonymousSliderImages(LOGIN_S_ANONYMOUS_SLIDER_RESULT *result);

// Cascading join: "error_code" absent or null reads the record.
uint32_t LoginJoinCascadingConfResult(const char *body, LOGIN_S_CASCADING_JOIN_RESULT *result);

// "coverPageUri&webinarSignature&webinarExpireTime" of a "confInfo" object,
// into `dest` (width bytes); empty unless all three are there.
void JsonParseWebinarParam(JsonView confInfo, char *dest, size_t width);
// "RTC" 1, "RTC2" 5 (any case), anything else 0.
uint32_t JsonConfModeValue(JsonView value);

// Quick join: the conference part ("confInfo", "accountInfo", "uuid"; the
// access token also into CFG_ACCESS_TOKEN).
uint32_t JsonParseAnonymousConfInfoResult(JsonView root, LOGIN_S_ANONYMOUS_CONF_INFO *info);
// The whole quick-join answer: the conference part, then the service data
// ("termCfg", "serviceTp", "corpCfg" and the media-engine parameters) into
// auth_result, whose heap members FreeAuthUserData releases.
uint32_t JsonParseAnonymousUserDataResult(const char *body, LOGIN_S_ANONYMOUS_JOIN_RESULT *result);
