// login_interface_maintenance.cpp - the client-maintenance requests (zel_login/maintenance.h):
// check, copy, post.
#include "api/login_interface_frame.h"

#include "maintenance/quorvel_right_maintenance.h"
#include "zel_cfg.h"

using namespace login_api;

extern "C" {

// The calls here test what they need from the caller's record and post one request each, returning
// a nonzero code when nothing was posted. The download start also takes a process-wide claim
// before its checks and gives it back itself when the post does not happen. The key-log call is
// the one that writes into the caller's record before posting it.
ZEL_LOGIN_API uint32_t zel_login_query_version_info(const LOGIN_S_VERSION_QUERY_PARAM *param)
{
    LOG_INFO("in");
    // The null test comes first because the other two read the record. Software type and current
    // version are required; an empty server_url is let through.
    if (param == nullptr || param->software_type[0] == '\0' || param->current_version[0] == '\0') {
        return LOGIN_E_ERR_PARAM_INVALID;
    }
    // FIELD supplies both the length and the pointer that %.*s takes, so the print is bounded by a
    // length and does not depend on a terminator alone.
    LOG_INFO("server_url:%.*s, uiPort:%d, login_type:%u", FIELD(param->server_url),
             static_cast<int>(param->server_port), param->lastest_logined_type);
    return PostRecord(LOGIN_E_QUERY_VERSION_INFO, param);
}

ZEL_LOGIN_API uint32_t zel_login_deprecated_sdk_check(const LOGIN_S_SDK_CHECK_PARAM *param)
{
    return PostChecked(__func__, LOGIN_E_DEPRECATED_SDK_CHECK, param);
}

ZEL_LOGIN_API uint32_t zel_login_download_upgrade_file(const LOGIN_S_DOWNLOAD_PARAM *param)
{
    LOG_INFO("in");
    // Claimed before the arguments are tested: a second start is refused as
    // such, and two quick calls cannot both pass.
    if (QuorvelClaimDownload() != 0) {
        return Refuse(__func__, "is in downloading, not download again", LOGIN_E_ERR_DOWNLOAD_IN_PROGRESS);
    }
    // Starting from the error value means that skipping the post leaves a nonzero result, which
    // also triggers the release below.
    uint32_t ret = LOGIN_E_ERR_PARAM_INVALID;
    if (param != nullptr && param->version_path[0] != '\0' && param->file_path[0] != '\0') {
        ret = PostRecord(LOGIN_E_DOWNLOAD_UPGRADE_FILE, param);
    }
    // Nonzero covers bad arguments and a failed post alike. No download will run in either case,
    // and a claim left standing would make later starts fail with
    // LOGIN_E_ERR_DOWNLOAD_IN_PROGRESS. On 0 the claim stays held for the posted download.
    if (ret != 0) {
        QuorvelUnclaimDownload();
    }
    return ret;
}

ZEL_LOGIN_API uint32_t zel_login_cancel_download_upgrade(void)
{
    LOG_INFO("in");
    // The cancel is itself a posted request without a body; the download claim is not touched
    // here.
    return Post(LOGIN_E_CANCEL_DOWNLOAD_UPGRADE, nullptr, 0);
}

ZEL_LOGIN_API uint32_t zel_login_get_upload_info(const LOGIN_S_UPLOAD_INFO_PARAM *param)
{
    LOG_INFO("in");
    if (param == nullptr || param->file_name[0] == '\0') {
        return LOGIN_E_ERR_PARAM_INVALID;
    }
    // The flag is the caller's own statement in the record; the module's sign-in state is not
    // consulted here.
    if (param->is_logined == 0) {
        return Refuse(__func__, "not login, cannot zel_login_get_upload_info", LOGIN_E_ERR_NOT_LOGGED_IN);
    }
    return PostRecord(LOGIN_E_REQUEST_UPLOAD_INFO, param);
}

ZEL_LOGIN_API uint32_t zel_login_get_yrn_config_info(const LOGIN_S_YRN_CONFIG_PARAM *param)
{
    LOG_INFO("in");
    if (param == nullptr) {
        return Refuse(__func__, kParamInvalid);
    }
    // Same caller-supplied flag as in the upload query, but this refusal passes no code of its
    // own, so callers get the default code of Refuse.
    if (param->is_logined == 0) {
        return Refuse(__func__, "not login, cannot zel_login_get_yrn_config_info");
    }
    return PostRecord(LOGIN_E_REQUEST_YRN_CONFIG_INFO, param);
}

ZEL_LOGIN_API uint32_t zel_login_request_upload_keylog_url(LOGIN_S_KEYLOG_URL_PARAM *param)
{
    if (param == nullptr) {
        return Refuse(__func__, kParamInvalid);
    }
    // The function type is the configured one, whatever the caller wrote.
    param->func_type = static_cast<uint32_t>(ZelGetGlobalInt32CfgWithDefVal(CFG_KEYLOG_FUNC_TYPE, 0));
    // Logged after the assignment, so the line shows the configured value. The caller's record
    // keeps that value after the call, which is why the parameter is not const.
    LOG_INFO("in, funcType: %u", param->func_type);
    return PostRecord(LOGIN_E_REQUEST_UPLOAD_KEYLOG_URL, param);
}

ZEL_LOGIN_API uint32_t zel_login_request_audio_frequency_upload_info(const LOGIN_S_YRN_UPLOAD_PARAM *param)
{
    LOG_INFO("in");
    if (param == nullptr) {
        return Refuse(__func__, kParamInvalid);
    }
    LOG_INFO("fileType: %d", static_cast<int>(param->file_type));
    return PostRecord(LOGIN_E_REQUEST_AUDIO_FREQUENCY_UPLOAD_INFO, param);
}

ZEL_LOGIN_API uint32_t zel_login_upload_audit_file(const LOGIN_S_AUDIT_FILE_PARAM *param)
{
    return PostUnchecked(__func__, LOGIN_E_UPLOAD_AUDIT_FILE, param);
}

ZEL_LOGIN_API uint32_t zel_login_report_audit_task(const LOGIN_S_AUDIT_REPORT_PARAM *param)
{
    return PostUnchecked(__func__, LOGIN_E_REPORT_AUDIT_TASK, param);
}

ZEL_LOGIN_API uint32_t zel_login_query_audit_task(const LOGIN_S_AUDIT_QUERY_PARAM *param)
{
    return PostUnchecked(__func__, LOGIN_E_QUERY_AUDIT_TASK, param);
}

ZEL_LOGIN_API uint32_t zel_login_get_service_template(const LOGIN_S_SERVICE_TEMPLATE_PARAM *param)
{
    return PostChecked(__func__, LOGIN_E_GET_SERVICE_TEMPLATE, param);
}

ZEL_LOGIN_API uint32_t zel_login_get_sso_authorize_url(const char *domain)
{
    // The terminator is left out of the body; this choice has to agree with how the request's
    // handler finds the end of the text.
    return PostText(__func__, LOGIN_E_GET_SSO_AUTHORIZE_URL, domain, Terminator::kWithout);
}

ZEL_LOGIN_API uint32_t zel_login_query_sso_schema_config(const char *domain)
{
    LOG_INFO("in");
    // An empty domain is refused like a null one; the order of the two tests keeps the read of
    // domain[0] valid.
    if (domain == nullptr || domain[0] == '\0') {
        return Refuse(__func__, kParamInvalid);
    }
    // The length excludes the terminating zero: "a.com" is posted with length 5.
    return Post(LOGIN_E_QUERY_SSO_SCHEMA_CONFIG, domain, std::strlen(domain));
}

ZEL_LOGIN_API uint32_t zel_login_unbind_third_app(const LOGIN_S_UNBIND_THIRD_APP_PARAM *param)
{
    return PostUnchecked(__func__, LOGIN_E_UNBIND_THIRD_APP, param);
}

ZEL_LOGIN_API uint32_t zel_login_query_ca_cert_version(const LOGIN_S_CA_CERT_QUERY_PARAM *param)
{
    return PostChecked(__func__, LOGIN_E_QUERY_CA_CERT_VERSION, param);
}

} // extern "C"
