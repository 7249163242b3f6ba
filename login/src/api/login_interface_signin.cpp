// login_interface_signin.cpp - the sign-in calls (zel_login/auth.h): the
// sign-in, logout and nonce requests (check, copy, post); what each
// authentication type needs from its caller, read from the sign-in's own
// authentication-type table so no caller keeps a second list; and the cancel
// of the pending sign-ins.
#include "api/login_interface_frame.h"

#include "core/login_state.h"
#include "signin/quorvel_right_auth.h"
#include "signin/quorvel_right_cancel.h"

namespace
{

// Sign-in requests are posted, while their cancel acts directly on the calling thread. The two
// meet in the count of pending sign-ins: it goes up before the post and comes back down here only
// if the post fails. The remaining calls look up a rule, classify a result or post a small
// request.
constexpr uint32_t kLastAuthType = 22;

} // namespace

// Fills needs with a bit mask built from two rule lookups. A type that needs neither account nor
// secret yields 0 in needs and still returns 0, so callers must check the return value and the
// mask separately.
uint32_t zel_login_auth_type_needs(uint32_t auth_type, uint32_t *needs)
{
    // Types 0 to 22 are accepted. For 23 and above the call fails and leaves needs unwritten.
    if (needs == nullptr || auth_type > kLastAuthType) {
        return LOGIN_E_ERR_PARAM_INVALID;
    }
    *needs = (AuthTypeIs(auth_type, AUTH_RULE_NEEDS_ACCOUNT) ? ZEL_LOGIN_AUTH_NEEDS_ACCOUNT : 0u) |
             (AuthTypeIs(auth_type, AUTH_RULE_NEEDS_SECRET) ? ZEL_LOGIN_AUTH_NEEDS_SECRET : 0u);
    return 0;
}

uint32_t zel_login_cancel_signin(void)
{
    LOG_INFO("interface call");
    if (LoginIsInitialised() == 0) {
        return LOGIN_E_ERR_NOT_INITIALIZED;
    }
    SignInCancel();
    // Zero means the cancel was issued; it does not say that a sign-in was pending.
    return 0;
}

using namespace login_api;

extern "C" {

ZEL_LOGIN_API uint32_t zel_login_authorize_and_get_userdata(const LOGIN_S_AUTH_PARAM *param)
{
    LOG_INFO("interface call");
    if (param == nullptr) {
        return Refuse(__func__, kParamInvalid);
    }
    // Both refusals leave before the sign-in is counted, so they need no matching SignInEnded.
    if (param->server_url[0] == '\0') {
        return Refuse(__func__, "server_url is invalid");
    }
    // The ticket is logged by its length only.
    LOG_INFO(
        "auth_type:%d, tiket_len:%u, is_large_tiket:%u, user_agent:%.*s, url:%.*s port:%u, src_of_pwd:%u, "
        "software_type:%.*s, access_type:%d, corp_id: %.*s, region_name: %.*s, conf_mode: %.*s",
        static_cast<int>(param->auth_type),
        static_cast<unsigned>(strnlen(param->ticket, sizeof(param->ticket))), param->is_large_tiket,
        FIELD(param->user_agent), FIELD(param->server_url), param->port, param->src_of_pwd,
        FIELD(param->software_type), static_cast<int>(param->access_type), FIELD(param->corp_id),
        FIELD(param->region_name), FIELD(param->conf_mode));
    // Counted before the post, so a cancel right after it finds the sign-in.
    SignInPosted();
    const uint32_t ret = PostRecord(LOGIN_E_AUTH_LOGIN_AND_GET_USER_DATA, param);
    // A request that was not posted has no handler run to end it, so the count is taken back here.
    // Otherwise it would stay one too high.
    if (ret != 0) {
        SignInEnded();
    }
    return ret;
}

ZEL_LOGIN_API uint32_t zel_login_register_set_server_info(const char *server_addr, uint32_t port)
{
    return PostServerInfo(__func__, LOGIN_E_REG_SET_SERVER_INFO, server_addr, port);
}

ZEL_LOGIN_API uint32_t zel_login_register_set_sink_server_info(const char *server_addr, uint32_t port)
{
    return PostServerInfo(__func__, LOGIN_E_REG_SET_SINK_SERVER_INFO, server_addr, port);
}

ZEL_LOGIN_API uint32_t zel_login_control_global_fault_check_timer(uint32_t type)
{
    return PostValue(__func__, LOGIN_E_CONTROL_GLOBAL_FAULT_CHECK_TIMER, type);
}

ZEL_LOGIN_API uint32_t zel_login_is_need_takeover_error(uint32_t result, uint32_t http_status)
{
    // A timeout answers 1 whatever the HTTP status. A server error does so only with 502 or 503:
    // status 503 gives 1, status 500 gives 0.
    if (result == LOGIN_E_ERR_TIMEOUT) {
        return 1;
    }
    return (result == LOGIN_E_ERR_SERVER_ERROR && (http_status == 502 || http_status == 503)) ? 1 : 0;
}

ZEL_LOGIN_API uint32_t zel_login_logout(uint32_t sn)
{
    LOG_INFO("in. sn: %d", static_cast<int>(sn));
    // The body is the address of a parameter, so it is valid only during this call and must be
    // copied by the post.
    return Post(LOGIN_E_LOGOUT, &sn, sizeof(sn));
}

ZEL_LOGIN_API uint32_t zel_login_get_nonce(const char *token)
{
    return PostTokenText(__func__, LOGIN_E_GETNONCE, token);
}

ZEL_LOGIN_API uint32_t zel_login_get_nonce_info_by_type(const LOGIN_S_NONCE_TYPE_PARAM *param)
{
    LOG_INFO("in");
    if (param == nullptr) {
        return Refuse(__func__, kParamInvalid);
    }
    const size_t length = strnlen(param->token, kTokenTextSize);
    // strnlen returns kTokenTextSize when it finds no terminator in range, so the upper test
    // catches an unterminated token as well as an overlong one. Accepted lengths run from 1 to
    // kTokenTextSize - 1.
    if (length == 0 || length >= kTokenTextSize) {
        return Refuse(__func__, "token is invalid");
    }
    return PostRecord(LOGIN_E_GETNONCE_BY_TYPE, param);
}

} // extern "C"
