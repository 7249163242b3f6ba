/*
 * zel_login/maintenance.h - version, upgrade, configuration and upload addresses, image audit, service template.
 */
#ifndef ZEL_LOGIN_MAINTENANCE_H
#define ZEL_LOGIN_MAINTENANCE_H

#include "zel_login/common.h"
#include "zel_login/codes.h"

ZEL_LOGIN_BEGIN_DECL

ZEL_LOGIN_END_DECL

#endif /* ZEL_LOGIN_MAINTENANCE_H */
