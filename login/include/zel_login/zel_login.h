/** @file
 * zel_login/zel_login.h - the whole public interface of the login module.
 * Include only this header.
 */
#ifndef ZEL_LOGIN_H
#define ZEL_LOGIN_H

#include "zel_login/account.h"
#include "zel_login/auth.h"
#include "zel_login/codes.h"
#include "zel_login/common.h"
#include "zel_login/guest.h"
#include "zel_login/lifecycle.h"
#include "zel_login/maintenance.h"
#include "zel_login/models.h"
#include "zel_login/names.h"
#include "zel_login/network.h"
#include "zel_login/pairing.h"
#include "zel_login/service.h"
#include "zel_login/settings.h"
#include "zel_login/version.h"

#endif /* ZEL_LOGIN_H */
