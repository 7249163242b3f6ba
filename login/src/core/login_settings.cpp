// login_settings.cpp - the settings record and its mutex.
#include "core/login_settings.h"

#include "core/login_text.h"

#include <cstring>
#include <mutex>

#include "core/login_log.h"
#include "keso.h"

namespace
{

LoginSettings MakeDefaults()
{
    LoginSettings settings;
    std::memset(&settings, 0, sizeof(settings));
    settings.init.tcpCreate_time_out = LOGIN_DEFAULT_CONNECT_TIMEOUT_S;
    settings.init.request_time_out = LOGIN_DEFAULT_REQUEST_TIMEOUT_S;
    return settings;
}

std::mutex &SettingsMutex()
{
    static std::mutex mutex;
    return mutex;
}

LoginSettings &Settings()
{
    static LoginSettings settings = MakeDefaults();
    return settings;
}

} // namespace

LoginSettings LoginSettingsSnapshot()
{
    std::lock_guard<std::mutex> lock(SettingsMutex());
    return Settings();
}

void LoginSettingsUpdate(const std::function<void(LoginSettings &)> &change)
{
    std::lock_guard<std::mutex> lock(SettingsMutex());
    change(Settings());
}

void LoginSettingsSetInitTls(const char *ca_path, int32_t verify_mode)
{
    // The protected form is opaque: build a plain block, protect it, wipe it.
    HTTP_TLS_PARAM_S plain;
    std::memset(&plain, 0, sizeof(plain));
    if (ca_path != nullptr && LoginCopyText(plain.ca_cert_path, sizeof(plain.ca_cert_path), ca_path) != 0) {
        LOG_ERR("secure func return err:%u", 1U);
    }
    plain.verify_mode = static_cast<uint32_t>(verify_mode);
    // Verifying the peer includes checking that its certificate names the
    // server, an IP-literal server included; a TLS record whose
    // verify_server_mode is 0 is the way to turn that check off alone.
    plain.verify_server_mode = verify_mode != 0 ? 1 : 0;
    LoginSettingsWarnIfUnverified(plain);
    HTTP_PROTECTED_PARAM_S protected_tls;
    const uint32_t ret = zel_http_encrypt_tls_param(&plain, &protected_tls);
    KESO_SecureZero(&plain, sizeof(plain));
    if (ret != 0) {
        LOG_ERR("encrypt tls param error");
        return;
    }
    LoginSettingsUpdate([&protected_tls](LoginSettings &settings) { settings.tls = protected_tls; });
}

void LoginSettingsWarnIfUnverified(const HTTP_TLS_PARAM_S &plain)
{
    if (plain.verify_mode == 0 || plain.verify_server_mode == 0) {
        LOG_WARN("tls verification turned off: peer certificate %s, host name %s",
                 plain.verify_mode == 0 ? "not verified" : "verified",
                 plain.verify_server_mode == 0 ? "not checked" : "checked");
    }
}

void LoginSettingsSetDeviceId(const char *device_id)
{
    if (device_id == nullptr) {
        return;
    }
    bool copied = false;
    LoginSettingsUpdate([device_id, &copied](LoginSettings &settings) {
        copied = LoginCopyText(settings.init.device_id, sizeof(settings.init.device_id), device_id) == 0;
    });
    if (!copied) {
        LOG_ERR("secure func return err:%u", 1U);
    }
}
