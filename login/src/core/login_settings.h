// login_settings.h - the process-wide settings that every request reads:
// time-outs and device id, the protected proxy and TLS records, the client
// header values, the client capabilities and the room hardware address.
//
// Threads: the settings handlers write on the "Login" thread, the synchronous
// zel_login_set_init_param and LoginInit on the caller's thread, heartbeat
// sends read on the timer thread. Every access goes through one mutex (the
// settings mutex); it is a leaf lock: no other lock is taken while it is held
// and `change` functions must not call back into the module.
#pragma once

#include <cstdint>
#include <functional>

#include "zel_http.h"
#include "zel_login/settings.h"

// Defaults of the init parameters until zel_login_set_init_param is called.
constexpr uint32_t LOGIN_DEFAULT_CONNECT_TIMEOUT_S = 10;
constexpr uint32_t LOGIN_DEFAULT_REQUEST_TIMEOUT_S = 30;

struct LoginSettings {
    InitParam init;               // time-outs (seconds; 10/30 until set) and device id
    HTTP_PROTECTED_PARAM_S proxy; // length 0 = no proxy
    HTTP_PROTECTED_PARAM_S inner_proxy;
    HTTP_PROTECTED_PARAM_S tls; // CA path + verify mode from init, or the whole TLS record
    UsgHttpHeader header;       // client header values
    ClientCapability capability;
    char room_mac[32]; // room hardware address, "" until set
};

LoginSettings LoginSettingsSnapshot(); // a copy, under the settings mutex
void LoginSettingsUpdate(const std::function<void(LoginSettings &)> &change); // under the same mutex
void LoginSettingsSetInitTls(const char *ca_path, int32_t verify_mode);       // called by LoginInit
void LoginSettingsSetDeviceId(const char *device_id);                         // called by LoginInit
// A level-1 line when a TLS block about to be stored turns peer or host-name
// verification off: a zero-filled record would otherwise do it silently.
void LoginSettingsWarnIfUnverified(const HTTP_TLS_PARAM_S &plain);
