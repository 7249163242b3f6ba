/*
 * zel_login/guest.h - guest and conference access.
 */
#ifndef ZEL_LOGIN_GUEST_H
#define ZEL_LOGIN_GUEST_H

#include "zel_login/common.h"
#include "zel_login/codes.h"

ZEL_LOGIN_BEGIN_DECL

ZEL_LOGIN_END_DECL

#endif /* ZEL_LOGIN_GUEST_H */
