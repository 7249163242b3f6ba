// login_interface_lifecycle.cpp - the exported start, stop, callback and log
// calls. They run on the application's thread.
#include <cstdio>
#include <cstring>

#include "commlib.h"
#include "core/login_log.h"
#include "core/login_main.h"
#include "track.h"
#include "zel_http.h"
#include "zel_login/zel_login.h"

namespace
{

constexpr uint32_t kLogCallFailed = 0xFFFFFFFFu;
constexpr uint32_t kCommlibLogLevel = 2;
constexpr uint32_t kCommlibLogSizeKb = 2048;
constexpr uint32_t kCommlibLogCount = 4;
constexpr uint32_t kHttpLogSizeKb = 2048;
constexpr size_t kLogFileNameSize = 512;
constexpr const char kLogFileName[] = "native_sdk.txt";

// The low 16 bits of a callback's address: enough to tell two apart in a
// log without printing the address itself.
unsigned CallbackTag(LoginNotifyCallback callback)
{
    return static_cast<unsigned>(reinterpret_cast<uintptr_t>(callback) & 0xFFFFu);
}

} // namespace

extern "C" {

ZEL_LOGIN_API uint32_t zel_login_init(const char *cert_path, int32_t verify_mode, const char *device_id)
{
    if (cert_path == nullptr || device_id == nullptr) {
        LOG_ERR("null ptr param");
        return LOGIN_E_ERR_PARAM_INVALID;
    }
    LOG_INFO("login init mode:%d, device id:%s", verify_mode, device_id);
    const uint32_t ret = LoginInit(cert_path, verify_mode, device_id);
    if (ret != 0) {
        LOG_ERR("login init failed %d", static_cast<int>(ret));
    }
    return ret;
}

ZEL_LOGIN_API uint32_t zel_login_uninit(void)
{
    LOG_INFO("login uninit");
    const uint32_t ret = LoginUninit();
    if (ret != 0) {
        LOG_ERR("login uninit failed! %d", static_cast<int>(ret));
    }
    return ret;
}

ZEL_LOGIN_API uint32_t zel_login_register_process_notifiy(LoginNotifyCallback callback)
{
    LOG_INFO("interface call");
    if (callback == nullptr) {
        LOG_ERR("register process notify fn is null");
        return LOGIN_E_ERR_PARAM_INVALID;
    }
    LOG_INFO("callback 0x%u", CallbackTag(callback));
    return LoginRegisterNotifyCallBack(callback);
}

ZEL_LOGIN_API uint32_t zel_login_register_process_notifiy_ex(LoginNotifyCallback callback)
{
    LOG_INFO("interface call");
    if (callback == nullptr) {
        LOG_ERR("register process notify fn is null");
        return LOGIN_E_ERR_PARAM_INVALID;
    }
    LOG_INFO("callback 0x%u", CallbackTag(callback));
    return LoginRegisterNotifyCallBackEx(callback);
}

ZEL_LOGIN_API uint32_t zel_login_set_log_params(uint32_t log_level, int32_t max_size_kb, uint32_t file_count,
                                                const char *log_path)
{
    (void)file_count;
    if (log_path == nullptr || log_path[0] == '\0') {
        return kLogCallFailed;
    }
    // A name that does not fit keeps the previous settings: a cut or empty
    // directory would put the log at the file-system root or the cwd.
    char fileName[kLogFileNameSize];
    const int n = std::snprintf(fileName, sizeof(fileName), "%s/%s", log_path, kLogFileName);
    if (n < 0 || static_cast<size_t>(n) >= sizeof(fileName)) {
        LOG_ERR("secure func return err:%u", static_cast<unsigned>(n < 0 ? 0 : n));
        return kLogCallFailed;
    }
    UpdateLogConfig(LOGIN_MODULE_NAME, fileName, max_size_kb, log_level);
    return 0;
}

ZEL_LOGIN_API uint32_t zel_login_log_start(uint32_t log_level, int32_t max_size_kb, uint32_t file_count,
                                           const char *log_path)
{
    if (log_path == nullptr || log_path[0] == '\0') {
        return kLogCallFailed;
    }
    const uint32_t ret = zel_login_set_log_params(log_level, max_size_kb, file_count, log_path);
    if (ret != 0) {
        return ret;
    }
    LOG_INFO("commlib_log_start");
    zel_commlib_log_start(kCommlibLogLevel, kCommlibLogSizeKb, kCommlibLogCount, log_path);
    LOG_INFO("commlib_log_start");
    zel_http_setlog(log_level + 1, kHttpLogSizeKb, log_path);
    // The tracking library writes its lines beside the module's.
    Track_SetLog(log_level, kHttpLogSizeKb, log_path);
    return ret;
}

ZEL_LOGIN_API void zel_login_log_stop(void) {}

} // extern "C"
