// login_interface_auth_types.cpp - what each authentication type needs from
// its caller (zel_login/auth.h), read from the sign-in's own
// authentication-type table so no caller keeps a second list.
#include "signin/quorvel_right_auth.h"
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
