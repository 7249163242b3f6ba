// login_interface_guest.cpp - the guest and conference-access requests (zel_login/guest.h):
// check, copy, post.
#include "api/login_interface_frame.h"

#include "keso.h"

using namespace login_api;

extern "C" {

// Each call here turns its arguments into one request, named by a LOGIN_E_ id, and returns the
// result of the shared helper that posts or refuses it. Calls that already receive a record pass
// that record on. The two that receive loose strings build a record on the stack, post it and wipe
// it before they return.
ZEL_LOGIN_API uint32_t zel_login_get_tempuserinfo_from_confinfo(const LOGIN_S_CONFINFO_PARAM *param)
{
    return PostChecked(__func__, LOGIN_E_GET_TEMPUSER_CONFINFO, param);
}

ZEL_LOGIN_API uint32_t zel_login_get_tempuserinfo_from_random(const LOGIN_S_RANDOM_PARAM *param)
{
    return PostChecked(__func__, LOGIN_E_GET_TEMPUSER_RANDOM, param);
}

ZEL_LOGIN_API uint32_t zel_login_quick_get_tempuserinfo_from_confinfo(const LOGIN_S_CONFINFO_PARAM *param)
{
    LOG_INFO("in");
    // The null test has to come before the second log line, which reads access_type out of the
    // record.
    if (param == nullptr) {
        return Refuse(__func__, kParamInvalid);
    }
    LOG_INFO("access_type:%d", static_cast<int>(param->access_type));
    return PostRecord(LOGIN_E_QUICK_GET_TEMPUSER_CONFINFO, param);
}

ZEL_LOGIN_API uint32_t zel_login_anonymous_auth_conf(const char *conf_id, const char *conf_pwd)
{
    LOG_INFO("in");
    // Only null is refused here; an empty string goes on to the copy.
    if (conf_id == nullptr || conf_pwd == nullptr) {
        return Refuse(__func__, kParamInvalid);
    }
    LOGIN_S_ANONYMOUS_AUTH_PARAM body;
    // Zeroing first means that whatever the copies do not fill goes out as zeros instead of old
    // stack contents.
    std::memset(&body, 0, sizeof(body));
    // The caller's strings come with no size, so the size of the target field serves as the limit
    // on both sides. The && stops at the first text that does not fit.
    const bool copied = LoginCopyField(body.conf_id, sizeof(body.conf_id), conf_id, sizeof(body.conf_id)) &&
                        LoginCopyField(body.conf_pwd, sizeof(body.conf_pwd), conf_pwd, sizeof(body.conf_pwd));
    // Both outcomes meet in one variable, so the wipe below runs whether the request was posted or
    // refused.
    const uint32_t ret = copied ? PostRecord(LOGIN_E_ANONYMOUSE_AUTH_CONF, &body) : RefuseCopy(__func__);
    // The record holds the conference password in clear. Wiping it here relies on the post having
    // taken its own copy.
    KESO_SecureZero(&body, sizeof(body));
    return ret;
}

ZEL_LOGIN_API uint32_t zel_login_anonymous_send_sms(const LOGIN_S_ANONYMOUS_SMS_PARAM *param)
{
    return PostChecked(__func__, LOGIN_E_ANONYMOUSE_SEND_SMS, param);
}

ZEL_LOGIN_API uint32_t zel_login_anonymous_get_slider(const LOGIN_S_ANONYMOUS_SLIDER_PARAM *param)
{
    return PostChecked(__func__, LOGIN_E_ANONYMOUSE_GET_SLIDER, param);
}

ZEL_LOGIN_API uint32_t zel_login_anonymous_check_slider(const LOGIN_S_ANONYMOUS_CHECK_SLIDER_PARAM *param)
{
    return PostChecked(__func__, LOGIN_E_ANONYMOUSE_CHCECK_SLIDER, param);
}

ZEL_LOGIN_API uint32_t zel_login_anonymous_get_conf_info(const LOGIN_S_ANONYMOUS_CONF_INFO_PARAM *param)
{
    return PostChecked(__func__, LOGIN_E_ANONYMOUSE_GET_CONF_INFO, param);
}

ZEL_LOGIN_API uint32_t zel_login_anonymous_set_server_param(const LOGIN_S_ANONYMOUS_SERVER_PARAM *param)
{
    return PostChecked(__func__, LOGIN_E_ANONYMOUSE_SET_SERVER_PARAM, param);
}

ZEL_LOGIN_API uint32_t zel_login_join_cascading_conf(const char *conf_prefix, const char *conf_id,
                                                     const char *conf_pwd)
{
    LOG_INFO("in");
    if (conf_prefix == nullptr || conf_id == nullptr || conf_pwd == nullptr) {
        return Refuse(__func__, kParamInvalid);
    }
    LOGIN_S_CASCADING_JOIN_PARAM body;
    std::memset(&body, 0, sizeof(body));
    // The caller's conf_id and conf_pwd land in the settled_ fields; conf_prefix keeps its name.
    // One text that does not fit refuses the whole request.
    const bool copied =
        LoginCopyField(body.conf_prefix, sizeof(body.conf_prefix), conf_prefix, sizeof(body.conf_prefix)) &&
        LoginCopyField(body.settled_conf_id, sizeof(body.settled_conf_id), conf_id,
                       sizeof(body.settled_conf_id)) &&
        LoginCopyField(body.settled_conf_password, sizeof(body.settled_conf_password), conf_pwd,
                       sizeof(body.settled_conf_password));
    const uint32_t ret = copied ? PostRecord(LOGIN_E_JOIN_CASCADING_CONF, &body) : RefuseCopy(__func__);
    // Same rule as for the anonymous check: the password leaves the stack before the function
    // does, on success and on refusal.
    KESO_SecureZero(&body, sizeof(body));
    return ret;
}

ZEL_LOGIN_API uint32_t zel_login_scan_join(const LOGIN_S_SCAN_JOIN_PARAM *param)
{
    return PostUnchecked(__func__, LOGIN_E_SCAN_JOIN_CONF_INFO, param);
}

} // extern "C"
