// service_commands.h - the JSON command table: 54 slots, 20 of them used,
// each row naming the C function it calls, the reader that turns "param"
// into that call, and the secret members the request loses afterwards.
//
// The C functions are reached through one table of pointers
// (ServiceLoginCalls), so tests and the fuzz target can run every command
// against recording stubs: no file, thread or request.
#pragma once

#include <json/json.h>

#include <cstddef>
#include <cstdint>

#include "service_params.h"
#include "zel_login/zel_login.h"

constexpr uint32_t kServiceCommandSlots = 54;
// "cmd" AND this mask selects the slot: bits 0-15 and 17.
constexpr uint32_t kServiceCommandMask = 0x2FFFF;

struct ServiceLoginCalls {
    uint32_t (*change_register_password)(const LOGIN_S_CHANGE_PWD_PARAM *);
    uint32_t (*init)(const char *cert_path, int32_t verify_mode, const char *device_id);
    uint32_t (*register_notify)(LoginNotifyCallback);
    uint32_t (*log_start)(uint32_t, int32_t, uint32_t, const char *);
    void (*log_stop)();
    uint32_t (*get_nonce)(const char *token);
    uint32_t (*set_init_param)(const InitParam *);
    uint32_t (*set_proxy)(const HttpProxyParam *);
    uint32_t (*get_projection_code)(const ProjectionCodeParam *);
    uint32_t (*set_log_params)(uint32_t, int32_t, uint32_t, const char *);
    uint32_t (*set_tls_param)(const TlsParam *);
    uint32_t (*tempuser_from_confinfo)(const LOGIN_S_CONFINFO_PARAM *);
    uint32_t (*tempuser_from_random)(const LOGIN_S_RANDOM_PARAM *);
    uint32_t (*query_user_account)();
    uint32_t (*query_version_info)(const LOGIN_S_VERSION_QUERY_PARAM *);
    uint32_t (*download_upgrade_file)(const LOGIN_S_DOWNLOAD_PARAM *);
    uint32_t (*logout)(uint32_t sn);
    uint32_t (*get_upload_info)(const LOGIN_S_UPLOAD_INFO_PARAM *);
    uint32_t (*get_yrn_config_info)(const LOGIN_S_YRN_CONFIG_PARAM *);
    uint32_t (*get_device_info)();
    uint32_t (*cancel_download_upgrade)();
    // The module's current device id (command 18 keeps it).
    void (*current_device_id)(char (&out)[128]);
};

class zelLoginService;

// What a command gives its reply beyond "result".
struct ServiceCommandOutcome {
    const char *description = nullptr; // replaces the function's name when set
    Json::Value param;                 // "param" of the reply when not null
};

struct ServiceCommand {
    uint32_t index;
    const char *function; // the C function, the reply's default "description"
    uint32_t (*run)(zelLoginService &service, const Json::Value &request, ServiceCommandOutcome *outcome);
    ServiceSecretMember secrets[2];
    size_t secretCount;
};

// The row that `cmd` selects, or null (empty slot, index 0 or above 54).
const ServiceCommand *ServiceFindCommand(uint32_t cmd);

// The calls in use (the module's own unless a test replaced them).
const ServiceLoginCalls &ServiceCalls();
// Test seam: replaces the calls (null restores the module's own).
void ServiceSetCallsForTest(const ServiceLoginCalls *calls);
