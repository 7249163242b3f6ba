// login_interface_signin.cpp - the sign-in calls beside its request
// (zel_login/auth.h): what each authentication type needs from its caller,
// read from the sign-in's own authentication-type table so no caller keeps
// a second list, and the cancel of the pending sign-ins.
#include "core/login_log.h"
#include "core/login_state.h"
#include "signin/quorvel_right_auth.h"
#include "signin/quorvel_right_cancel.h"
#include "zel_login/auth.h"

namespace
{

constexpr uint32_t kLastAuthType = 22;

} // namespace

uint32_t zel_login_auth_type_needs(uint32_t auth_type, uint32_t *needs)
{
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
    return 0;
}
