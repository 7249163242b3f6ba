/*
 * zel_login/account.h - registration, passwords, verification codes, user information, corporations.
 */
#ifndef ZEL_LOGIN_ACCOUNT_H
#define ZEL_LOGIN_ACCOUNT_H

#include "zel_login/common.h"
#include "zel_login/codes.h"

ZEL_LOGIN_BEGIN_DECL

ZEL_LOGIN_END_DECL

#endif /* ZEL_LOGIN_ACCOUNT_H */
