/** @file
 * zel_login/names.h - names and texts of the request ids, event ids and
 * result codes, for logs and for messages to users.
 *
 * Every function returns a static string, never NULL; the caller neither
 * frees nor copies it. They keep no state: callable from any thread, also
 * before zel_login_init and after zel_login_uninit.
 */
#ifndef ZEL_LOGIN_NAMES_H
#define ZEL_LOGIN_NAMES_H

#include "zel_login/codes.h"
#include "zel_login/common.h"

ZEL_LOGIN_BEGIN_DECL

/**
 * The name of one of the module's result codes ("LOGIN_E_ERR_TIMEOUT"), or
 * "" for 0, a code passed through from the service, or an unknown value.
 */
ZEL_LOGIN_API const char *zel_login_result_name(uint32_t code);

/**
 * One sentence for a user about a result code: what happened and what to
 * check. A LOGIN_E_ERR_HTTP_RESULT_* code says what its transfer result
 * means (connection refused, host not found, certificate not trusted, ...).
 * A code passed through from the service says which part of the service
 * refused the request: 200000000 + n is the gateway's error n, 100000000 + n
 * the conference management's error n. Also defined for 0 ("Success.") and
 * for unknown values.
 */
ZEL_LOGIN_API const char *zel_login_result_text(uint32_t code);

/**
 * The name of an event id ("LOGIN_E_EVT_USG_AUTHORIZE_USERDATA_RESULT"), or
 * "" for an id this module never delivers.
 */
ZEL_LOGIN_API const char *zel_login_event_name(uint32_t event_id);

/** The name of a request id ("LOGIN_E_LOGOUT"), or "" for an id without one. */
ZEL_LOGIN_API const char *zel_login_request_name(uint32_t request_id);

ZEL_LOGIN_END_DECL

#endif /* ZEL_LOGIN_NAMES_H */
