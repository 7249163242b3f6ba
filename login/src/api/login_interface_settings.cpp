// login_interface_settings.cpp - the process-wide settings calls (zel_login/settings.h):
// check, copy, post.
#include "api/login_interface_frame.h"

#include "core/login_settings.h"
#include "keso.h"

using namespace login_api;

extern "C" {

// Most settings travel as posted requests and take effect when their handler runs. The init
// parameters are the exception: they are written straight into the shared settings record, so they
// are in place when the call returns.
ZEL_LOGIN_API uint32_t zel_login_set_init_param(const InitParam *param)
{
    LOG_INFO("interface call");
    if (param == nullptr) {
        LOG_ERR("param is invalid");
        return 1;
    }
    LOG_INFO("bWaiMsgpThread:%u, bFailedRetry:%u, uiTcpTimeOut:%u, uiTlsTimeOut:%u, uiReqTimeOut:%u",
             param->wait_msg_thread, param->failed_retry, param->tcpCreate_time_out,
             param->tlsCreate_time_out, param->request_time_out);
    // The copy is complete before the update starts, so the update itself never reads the caller's
    // memory.
    const InitParam copy = *param;
    LoginSettingsUpdate([&copy](LoginSettings &settings) { settings.init = copy; });
    return 0;
}

ZEL_LOGIN_API uint32_t zel_login_set_proxy(const HttpProxyParam *param)
{
    // Both proxy calls send the same record type, so the request id is what keeps the two proxies
    // apart.
    return PostProxy(__func__, LOGIN_E_SET_PROXY, param);
}

ZEL_LOGIN_API uint32_t zel_login_set_inner_http_proxy(const HttpProxyParam *param)
{
    return PostProxy(__func__, LOGIN_E_SET_INNER_HTP_PROXY, param);
}

ZEL_LOGIN_API uint32_t zel_login_set_tls_param(const TlsParam *param)
{
    LOG_INFO("in");
    if (param == nullptr) {
        return Refuse(__func__, kParamInvalid);
    }
    // Only the two modes are logged. The record also carries the private key's password, which
    // must not reach a log line.
    LOG_INFO("verify_mode:%d, verify_server_mode:%d", static_cast<int>(param->verify_mode),
             static_cast<int>(param->verify_server_mode));
    return PostRecord(LOGIN_E_SET_TLS_PARAMS, param);
}

ZEL_LOGIN_API uint32_t zel_login_set_usg_http_header(const UsgHttpHeader *param)
{
    return PostChecked(__func__, LOGIN_E_SET_USG_HTTP_HEAD, param);
}

ZEL_LOGIN_API uint32_t zel_login_set_client_capability(const ClientCapability *param)
{
    return PostChecked(__func__, LOGIN_E_SET_CLIENT_CAPABILITY, param);
}

ZEL_LOGIN_API uint32_t zel_login_set_smartroom_param(const char *mac_addr)
{
    LOG_INFO("in");
    if (mac_addr == nullptr) {
        return Refuse(__func__, kParamInvalid);
    }
    // The address itself is a sensitive word: only its length is logged.
    char body[32] = {};
    // At most 31 characters are taken, so the last byte of the zeroed body stays a terminator.
    // "00-00-00-00-00-00" gives 17; a text of 40 is cut to 31, and the log line below still shows
    // 40.
    const size_t length = strnlen(mac_addr, sizeof(body) - 1);
    LOG_INFO("macAddr: %d", static_cast<int>(std::strlen(mac_addr)));
    std::memcpy(body, mac_addr, length);
    // The address of the array makes the record the whole 32 bytes, not one char. The handler
    // reads up to kMacTextSize bytes, also 32, so the two sizes must change together.
    const uint32_t ret = PostRecord(LOGIN_E_CONFIG_SMART_ROOM_PARAM, &body);
    KESO_SecureZero(body, sizeof(body));
    return ret;
}

ZEL_LOGIN_API uint32_t
zel_login_set_global_guaranteed_ip_addresses(const LOGIN_S_GLOBAL_GUARANTEED_IP_ADDRESSES *param)
{
    return PostChecked(__func__, LOGIN_E_SET_GLOBAL_GUARANTEED_IP_ADDRESSES, param);
}

ZEL_LOGIN_API uint32_t zel_login_set_guaranteed_ip_addresses(const char *addresses)
{
    // Here the terminator is part of the body, because the handler reads the addresses as a C
    // string.
    return PostText(__func__, LOGIN_E_SET_GUARANTEED_IP_ADDRESSES, addresses, Terminator::kWith);
}

ZEL_LOGIN_API uint32_t zel_login_get_device_info(void)
{
    LOG_INFO("in");
    return Post(LOGIN_E_GET_DEVICE_INFO, nullptr, 0);
}

} // extern "C"
