// quorvel_right_guest.h - the guest requests: temporary users (7, 8), the
// quick join (41), the anonymous dialogue (71 to 76), the cascading join
// (77) and the scan-to-join (55). Each handler takes its request record as
// the body, posts its events and returns the result its last event carries.
//
// Threads: the handlers run on the "Login" worker thread; the release steps
// on the "UI_Login" thread after the callbacks (or where a post failed).
#pragma once

#include <cstdint>

#include "core/login_event_release.h"

uint32_t GetTempuserFromConfinfo(void *body);           // LOGIN_S_CONFINFO_PARAM
uint32_t GetTempuserFromRandom(void *body);             // LOGIN_S_RANDOM_PARAM
uint32_t QuorvelQuickGetTempUserByConfInfo(void *body); // LOGIN_S_CONFINFO_PARAM
uint32_t QuorvelAnonymouseAuthConf(void *body);         // LOGIN_S_ANONYMOUS_AUTH_PARAM
uint32_t QuorvelAnonymouseSendSms(void *body);          // LOGIN_S_ANONYMOUS_SMS_PARAM
uint32_t QuorvelAnonymouseGetSlider(void *body);        // LOGIN_S_ANONYMOUS_SLIDER_PARAM
uint32_t QuorvelAnonymouseCheckSlider(void *body);      // LOGIN_S_ANONYMOUS_CHECK_SLIDER_PARAM
uint32_t QuorvelAnonymouseGetConfInfo(void *body);      // LOGIN_S_ANONYMOUS_CONF_INFO_PARAM
uint32_t QuorvelAnonymouseSetServerParam(void *body);   // LOGIN_S_ANONYMOUS_SERVER_PARAM
uint32_t QuorvelJoinCascadingConf(void *body);          // LOGIN_S_CASCADING_JOIN_PARAM
uint32_t QuorvelScanPairCodeForJoin(void *body);        // LOGIN_S_SCAN_JOIN_PARAM

// Their release steps are declared in core/login_event_release.h.
