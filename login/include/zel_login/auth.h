/*
 * zel_login/auth.h - sign-in, session, logout and nonce.
 */
#ifndef ZEL_LOGIN_AUTH_H
#define ZEL_LOGIN_AUTH_H

#include "zel_login/common.h"
#include "zel_login/codes.h"

ZEL_LOGIN_BEGIN_DECL

ZEL_LOGIN_END_DECL

#endif /* ZEL_LOGIN_AUTH_H */
