// login_interface_network.cpp - the network queries (zel_login/network.h; the firewall calls are in
// login_interface_firewall.cpp): check, copy, post.
#include "api/login_interface_frame.h"

using namespace login_api;

extern "C" {

// Each call passes one request id, with the caller's record where it takes one, to a posting
// helper and returns that helper's result. The token refresh is the one call here that looks
// inside its record first.
ZEL_LOGIN_API uint32_t zel_login_query_region_info(const LOGIN_S_REGION_INFO_PARAM *param)
{
    return PostUnchecked(__func__, LOGIN_E_QUERY_REGION_INFO, param);
}

ZEL_LOGIN_API uint32_t zel_login_query_region_control_info(const LOGIN_S_REGION_CONTROL_PARAM *param)
{
    return PostUnchecked(__func__, LOGIN_E_QUERY_REGION_CONTROL_INFO, param);
}

// Takes the same record type as the call above; the request id alone tells the two apart.
ZEL_LOGIN_API uint32_t zel_login_query_region_control_info_ex(const LOGIN_S_REGION_CONTROL_PARAM *param)
{
    return PostUnchecked(__func__, LOGIN_E_QUERY_REGION_CONTROL_INFO_EX, param);
}

ZEL_LOGIN_API uint32_t zel_login_query_device_resource(void)
{
    LOG_INFO("in");
    // The request has no arguments, so it goes out as a null body of length 0.
    return Post(LOGIN_E_QUERY_DEVICE_RESOURCE, nullptr, 0);
}

ZEL_LOGIN_API uint32_t zel_login_refresh_detect_token(const LOGIN_S_DETECT_TOKEN_PARAM *param)
{
    LOG_INFO("in");
    // A count of zero leaves no site to refresh, so it is refused with the same code as a null
    // record.
    if (param == nullptr || param->site_count == 0) {
        return Refuse(__func__, kParamInvalid);
    }
    return PostRecord(LOGIN_E_REFRESH_DETECT_TOKEN, param);
}

ZEL_LOGIN_API uint32_t zel_login_report_sip_register_status(const LOGIN_S_SIP_REGISTER_STATUS_PARAM *param)
{
    return PostChecked(__func__, LOGIN_E_REPORT_SIP_REGISTER_STATUS, param);
}

ZEL_LOGIN_API uint32_t zel_login_submit_nss_survey(const LOGIN_S_NSS_SURVEY_PARAM *param)
{
    return PostUnchecked(__func__, LOGIN_E_SUBMIT_NSS_SURVEY, param);
}

} // extern "C"
