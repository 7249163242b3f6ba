/*
 * zel_login/network.h - firewall and port detection; region, device-resource and detection-token queries.
 */
#ifndef ZEL_LOGIN_NETWORK_H
#define ZEL_LOGIN_NETWORK_H

#include "zel_login/common.h"
#include "zel_login/codes.h"

ZEL_LOGIN_BEGIN_DECL

ZEL_LOGIN_END_DECL

#endif /* ZEL_LOGIN_NETWORK_H */
