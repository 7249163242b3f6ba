/*
 * zel_login/models.h - the records that a sign-in fills: authentication result, sites, corporate and user configuration.
 */
#ifndef ZEL_LOGIN_MODELS_H
#define ZEL_LOGIN_MODELS_H

#include "zel_login/common.h"
#include "zel_login/codes.h"

ZEL_LOGIN_BEGIN_DECL

ZEL_LOGIN_END_DECL

#endif /* ZEL_LOGIN_MODELS_H */
