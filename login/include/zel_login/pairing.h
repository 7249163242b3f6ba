/*
 * zel_login/pairing.h - projection codes and the pairing of room controllers.
 */
#ifndef ZEL_LOGIN_PAIRING_H
#define ZEL_LOGIN_PAIRING_H

#include "zel_login/common.h"
#include "zel_login/codes.h"

ZEL_LOGIN_BEGIN_DECL

ZEL_LOGIN_END_DECL

#endif /* ZEL_LOGIN_PAIRING_H */
