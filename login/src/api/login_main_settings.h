// login_main_settings.h - the request handlers that store the process-wide
// settings (proxies, TLS, client headers, capabilities, room address,
// fallback address lists), the device information query, and the release
// of the user-information request's heap block.
//
// Threads: every handler runs on the "Login" thread; they write the settings
// through LoginSettingsUpdate (login_settings.h). LoginReleaseDeviceInfoResult
// runs on the "UI_Login" thread after the callbacks.
#pragma once

#include <cstdint>

#include "core/login_event_release.h"

uint32_t SetProxyServer(void *body);                 // 1: HttpProxyParam
uint32_t SetTlsParam(void *body);                    // 6: TlsParam
uint32_t GetDeviceInfo(void *body);                  // 14: no body
uint32_t SetUsgHttpHeader(void *body);               // 29: UsgHttpHeader
uint32_t QuorvelSetClientCapability(void *body);     // 45: ClientCapability
uint32_t QuorvelConfigSmartRoomParam(void *body);    // 48: char[32]
uint32_t SetGlobalGuaranteedIpAddresses(void *body); // 50: LOGIN_S_GLOBAL_GUARANTEED_IP_ADDRESSES
uint32_t SetInnerHttpProxyServer(void *body);        // 82: HttpProxyParam
uint32_t SetGuaranteedIpAddresses(void *body);       // 83: text

// The release step of the device information event
// (LoginReleaseDeviceInfoResult) is declared with the others in
// core/login_event_release.h.
