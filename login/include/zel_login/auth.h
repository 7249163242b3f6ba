/** @file
 * zel_login/auth.h - sign-in, session addresses, fault detection, logout
 * and nonce.
 *
 * Records are laid out with natural C alignment for LP64; text members are
 * zero-terminated char arrays whose width includes the terminator.
 */
#ifndef ZEL_LOGIN_AUTH_H
#define ZEL_LOGIN_AUTH_H

#include "zel_login/codes.h"
#include "zel_login/common.h"

ZEL_LOGIN_BEGIN_DECL

/* ---- sign-in -------------------------------------------------------------- */

/** Identity vouched for by another application (types 3 and 21; clientType
 * also for type 8). */
typedef struct {
    char appId[128];     /**< 127 chars + NUL */
    char corpId[32];     /**< 31 chars + NUL */
    char userId[128];    /**< 127 chars + NUL */
    uint64_t expireTime; /**< expiry of the application's signature */
    char nonce[128];     /**< 127 chars + NUL */
    int32_t clientType;  /**< client type number */
    char userName[193];  /**< 192 chars + NUL; sent only when not empty */
    char userEmail[766]; /**< 765 chars + NUL; sent only when not empty */
    char userPhone[256]; /**< 255 chars + NUL; sent only when not empty */
    char deptCode[37];   /**< 36 chars + NUL */
} LOGIN_S_APP_AUTH_PARAM;

/** Proxy authentication, types 5 and 9. */
typedef struct {
    char authServerType[32]; /**< 31 chars + NUL */
    char authType[32];       /**< 31 chars + NUL */
    char credential[2048];   /**< 2047 chars + NUL; secret, never logged */
    uint32_t clientType;     /**< client type number */
    char domain[256];        /**< 255 chars + NUL */
    char remark[256];        /**< 255 chars + NUL */
    char account[256];       /**< 255 chars + NUL */
} LOGIN_S_PROXY_AUTH_PARAM_A;

/** Proxy authentication, types 11 and 14. */
typedef struct {
    char authServerType[256]; /**< 255 chars + NUL */
    char authType[256];       /**< 255 chars + NUL */
    char credential[2048];    /**< 2047 chars + NUL; secret, never logged */
    char account[256];        /**< 255 chars + NUL */
    char pwd[256];            /**< 255 chars + NUL; secret, never logged */
    uint32_t clientType;      /**< client type number */
    char domain[256];         /**< 255 chars + NUL */
    char remark[256];         /**< 255 chars + NUL */
    uint32_t createTokenType; /**< token kind asked for */
    char siteId[256];         /**< 255 chars + NUL */
} LOGIN_S_PROXY_AUTH_PARAM_B;

/** Account binding, type 12. */
typedef struct {
    char bindToken[256]; /**< 255 chars + NUL; secret */
    char name[64];       /**< 63 chars + NUL */
} LOGIN_S_BIND_PARAM;

/** Skip-nonce query, types 13 and 20. */
typedef struct {
    char skipNonce[256]; /**< 255 chars + NUL; secret */
    uint32_t clientType; /**< client type number */
} LOGIN_S_SKIP_NONCE_PARAM;

/** Account binding, type 16. */
typedef struct {
    char bindToken[768];      /**< 767 chars + NUL; secret */
    char user[256];           /**< 255 chars + NUL */
    char code[64];            /**< 63 chars + NUL; secret */
    char channelPartner[128]; /**< 127 chars + NUL */
} LOGIN_S_BIND_PARAM16;

/** Account binding, type 17. */
typedef struct {
    char bindToken[512];      /**< 511 chars + NUL; secret */
    char name[256];           /**< 255 chars + NUL */
    char user[320];           /**< 319 chars + NUL */
    char channelPartner[128]; /**< 127 chars + NUL */
} LOGIN_S_BIND_PARAM17;

/** Proxy authentication with the signing of the privacy statement, type 18. */
typedef struct {
    int32_t clientType;            /**< client type number */
    char credential[1024];         /**< 1023 chars + NUL; secret, never logged */
    char domain[1024];             /**< 1023 chars + NUL */
    char authServerType[256];      /**< 255 chars + NUL */
    uint32_t isSupportSignPrivacy; /**< 0 or 1 */
    uint32_t isAgreedSignPrivacy;  /**< 0 or 1 */
} LOGIN_S_SIGN_PRIVACY_PARAM;

/** The sign-in parameters (request 16). Each block is read only by the
 * authentication types named beside it. Caller's memory, copied by the call;
 * the module wipes its copy after the sign-in. */
typedef struct {
    uint32_t auth_type;              /**< authentication type 0..22 */
    char account[129];               /**< 128 chars + NUL; user name (types 0, 2) */
    char password[129];              /**< 128 chars + NUL; type 0; never logged */
    char user_agent[256];            /**< 255 chars + NUL; "User-Agent" */
    char ticket[2048];               /**< 2047 chars + NUL; logged by length only */
    uint32_t is_large_tiket;         /**< type 2: non-zero "LongTicket", 0 "ShortTicket" */
    uint32_t port;                   /**< gateway port */
    char server_url[512];            /**< 511 chars + NUL; gateway host, a scheme is stripped; required */
    uint32_t src_of_pwd;             /**< logged only */
    uint8_t reserved1[132];          /**< not read */
    char app_info[256];              /**< 255 chars + NUL; returned as authAppInfo */
    LOGIN_S_APP_AUTH_PARAM app_auth; /**< types 3, 21; clientType also type 8 */
    char software_type[256];         /**< 255 chars + NUL; kept for later requests */
    uint32_t sn;                     /**< sequence number */
    char code[512];                  /**< 511 chars + NUL; type 8 "code"; returned as authCode */
    char oauth_account[128];         /**< 127 chars + NUL; type 4 "account", type 8 "user" */
    LOGIN_S_PROXY_AUTH_PARAM_A proxy_auth_a; /**< types 5, 9 */
    LOGIN_S_PROXY_AUTH_PARAM_B proxy_auth_b; /**< types 11, 14 */
    LOGIN_S_BIND_PARAM bind_info;            /**< type 12 */
    LOGIN_S_SKIP_NONCE_PARAM skip_nonce1;    /**< type 13 */
    LOGIN_S_SKIP_NONCE_PARAM skip_nonce2;    /**< type 20 */
    uint8_t reserved2[512];                  /**< not read */
    char auth_token[512];                    /**< 511 chars + NUL; "X-Auth-Token"; secret */
    char authorization[256];                 /**< 255 chars + NUL; "Authorization"; type 0 writes it */
    LOGIN_S_BIND_PARAM16 bind_info16;        /**< type 16 */
    LOGIN_S_BIND_PARAM17 bind_info17;        /**< type 17 */
    char corp_id[256];                       /**< 255 chars + NUL; "corpId" of the service data */
    LOGIN_S_SIGN_PRIVACY_PARAM sign_privacy; /**< type 18 */
    uint32_t access_type;                    /**< 1: inner network (signal-proxy retries), else outer */
    char signal_proxy_addr[256];             /**< 255 chars + NUL; remembered signal proxy */
    char region_name[256];                   /**< 255 chars + NUL; "regionName" of the service data */
    char device_id[128];                     /**< 127 chars + NUL; "x-device-id" */
    char conf_mode[3];                       /**< 2 chars + NUL; "confMode" of the service data */
    char third_user_info_key[64];            /**< 63 chars + NUL; type 19 */
    char token_account[128];                 /**< 127 chars + NUL; take-over probe account (types 7, 10) */
    uint32_t keep_server;                    /**< non-zero: never move to the local take-over server */
} LOGIN_S_AUTH_PARAM;

/**
 * Signs in and fetches the user's service data.
 * Reads:   LOGIN_S_AUTH_PARAM, copied whole; server_url must not be empty.
 * Answers: LOGIN_E_EVT_USG_AUTHORIZE_USERDATA_RESULT with LOGIN_S_AUTH_RESULT
 *          (zel_login/models.h), after LOGIN_E_EVT_GET_SERVER_JSONDATA_RESULT
 *          with LOGIN_S_SERVER_JSON_DATA; on a change of site first
 *          LOGIN_E_EVT_USG_CHANGE_SITE_REQUEST_NOTIFY with LOGIN_S_SITE_CHANGE_INFO;
 *          type 16 also LOGIN_E_EVT_USG_BINDACCOUNT_BY_WECHAT_RESULT with
 *          LOGIN_S_BIND_WECHAT_RESULT.
 * Returns: 0 (posted), LOGIN_E_ERR_PARAM_INVALID (NULL record, empty
 *          server_url), LOGIN_E_ERR_NOT_INITIALIZED.
 */
ZEL_LOGIN_API uint32_t zel_login_authorize_and_get_userdata(const LOGIN_S_AUTH_PARAM *param);

/** @name Inputs of an authentication type
 * What an authentication type reads from LOGIN_S_AUTH_PARAM beyond the
 * server, port and client fields, as bits of zel_login_auth_type_needs.
 * @{ */
#define ZEL_LOGIN_AUTH_NEEDS_ACCOUNT 0x1u /**< an account, user id or name */
#define ZEL_LOGIN_AUTH_NEEDS_SECRET 0x2u  /**< a password, token, nonce, code or credential */
/** @} */

/**
 * Which inputs authentication type `auth_type` needs, so a caller can refuse
 * a sign-in that cannot succeed before anything is sent. Type 22 needs
 * nothing (it is served from the token cache); types 7 and 10 take an
 * account for the take-over probe but do not need one.
 * Writes:  *needs, the ZEL_LOGIN_AUTH_NEEDS_* bits.
 * Returns: 0, or LOGIN_E_ERR_PARAM_INVALID for a type past 22 or a NULL
 *          `needs`. Synchronous; callable from any thread at any time.
 */
ZEL_LOGIN_API uint32_t zel_login_auth_type_needs(uint32_t auth_type, uint32_t *needs);

/**
 * Cancels the sign-ins posted and not yet ended: a transfer in flight is
 * aborted and no further one starts, so each ends promptly with
 * LOGIN_E_ERR_LOGIN_INTERRUPTED in its LOGIN_E_EVT_USG_AUTHORIZE_USERDATA_RESULT
 * (exactly one result event per sign-in, as always). A sign-in posted after
 * they ended is not affected; with none pending the call does nothing.
 * zel_login_uninit does the same before it stops the module.
 * Returns: 0, or LOGIN_E_ERR_NOT_INITIALIZED. Synchronous; any thread,
 *          callbacks included.
 */
ZEL_LOGIN_API uint32_t zel_login_cancel_signin(void);

/** Body of LOGIN_E_EVT_USG_CHANGE_SITE_REQUEST_NOTIFY (sign-in and
 * registration slider): the site the account belongs to. Module's memory,
 * valid during the callback. */
typedef struct {
    char siteId[128];     /**< 127 chars + NUL */
    char siteName[128];   /**< 127 chars + NUL */
    char siteDomain[256]; /**< 255 chars + NUL; the domain signed in to next */
} LOGIN_S_SITE_CHANGE_INFO;

/** Body of LOGIN_E_EVT_USG_BINDACCOUNT_BY_WECHAT_RESULT: the answer of a
 * sign-in that binds the account of an outside application (type 16).
 * Module's memory, valid during the callback. */
typedef struct {
    char name[256];     /**< 255 chars + NUL: the answer's user "name" */
    int32_t bindStatus; /**< the answer's binding status */
} LOGIN_S_BIND_WECHAT_RESULT;

/** Body of LOGIN_E_EVT_GET_SERVER_JSONDATA_RESULT: the signed-in user's
 * service data as the service sent it. */
typedef struct {
    char hostUsed[256]; /**< 255 chars + NUL: the host that answered */
    char *jsonContent;  /**< the answer text; module's heap, wiped and freed
                           after the callbacks */
    uint32_t reserved;  /**< 0 */
} LOGIN_S_SERVER_JSON_DATA;

/* ---- session addresses ---------------------------------------------------- */

/** Body that zel_login_register_set_server_info and
 * zel_login_register_set_sink_server_info build (requests 17 and 80). */
typedef struct {
    uint32_t server_port;  /**< non-zero */
    char server_addr[256]; /**< 255 chars + NUL */
} LOGIN_S_REGISTER_SERVER_PARAM;

/**
 * Sets the registration server: the server of the account self-service and
 * of several queries.
 * Reads:   `server_addr` (up to 255 characters), `port` (non-zero).
 * Answers: no event.
 * Returns: 0 (posted), LOGIN_E_ERR_PARAM_INVALID (NULL or too long an
 *          address, port 0), LOGIN_E_ERR_NOT_INITIALIZED.
 */
ZEL_LOGIN_API uint32_t zel_login_register_set_server_info(const char *server_addr, uint32_t port);

/**
 * Sets the sink server (stored only).
 * Reads:   `server_addr` (up to 255 characters), `port` (non-zero).
 * Answers: no event.
 * Returns: as zel_login_register_set_server_info.
 */
ZEL_LOGIN_API uint32_t zel_login_register_set_sink_server_info(const char *server_addr, uint32_t port);

/* ---- fault detection and local take-over ---------------------------------- */

/**
 * Starts or stops the periodic detection of the local take-over server.
 * Reads:   `type`: 1 start; 0 stop; 2 stop and make the take-over server
 *          the registration server; other values do nothing.
 * Answers: LOGIN_E_EVT_GLOBAL_DETECT_RESULT (param1 1, no body) whenever the
 *          take-over server reports itself active.
 * Returns: 0 (posted), LOGIN_E_ERR_NOT_INITIALIZED.
 */
ZEL_LOGIN_API uint32_t zel_login_control_global_fault_check_timer(uint32_t type);

/**
 * Tells whether a failure suggests an outage that the local take-over
 * server may cover. Synchronous, any thread.
 * Reads:   a result code and the HTTP status that came with it.
 * Answers: no event.
 * Returns: 1 for LOGIN_E_ERR_TIMEOUT, or LOGIN_E_ERR_SERVER_ERROR with status
 *          502 or 503; else 0.
 */
ZEL_LOGIN_API uint32_t zel_login_is_need_takeover_error(uint32_t result, uint32_t http_status);

/* ---- logout and nonce ----------------------------------------------------- */

/**
 * Signs out and forgets the session (tokens, valid server).
 * Reads:   `sn`, a sequence number returned as param2.
 * Answers: LOGIN_E_EVT_LOGOUT_RESULT, param2 = sn, no body; the local state
 *          is cleared even when the gateway is not reached.
 * Returns: 0 (posted), LOGIN_E_ERR_NOT_INITIALIZED.
 */
ZEL_LOGIN_API uint32_t zel_login_logout(uint32_t sn);

/** Body of LOGIN_E_EVT_GET_NONCE_RESULT and LOGIN_E_EVT_GET_NONCE_BY_TYPE_RESULT.
 * Module's memory, valid during the callback. */
typedef struct {
    char nonce[768];     /**< up to 511 chars + NUL; secret */
    uint32_t nonce_type; /**< the request's type (by-type request), else 0 */
} LOGIN_S_NONCE_INFO;

/**
 * Asks the gateway for a nonce with the session's access token.
 * Reads:   `token`, the application's access token (1 to 511 characters).
 * Answers: LOGIN_E_EVT_GET_NONCE_RESULT with LOGIN_S_NONCE_INFO on success,
 *          no body on failure.
 * Returns: 0 (posted), LOGIN_E_ERR_PARAM_INVALID (NULL, empty or 512 and
 *          more characters), LOGIN_E_ERR_NOT_INITIALIZED.
 */
ZEL_LOGIN_API uint32_t zel_login_get_nonce(const char *token);

/** Request of zel_login_get_nonce_info_by_type. Caller's memory, copied. */
typedef struct {
    char token[2048];    /**< 1 to 511 chars + NUL; secret */
    uint32_t nonce_type; /**< returned as param2 and in the result; not sent */
} LOGIN_S_NONCE_TYPE_PARAM;

/**
 * Asks for a nonce of a given type.
 * Reads:   LOGIN_S_NONCE_TYPE_PARAM, copied whole.
 * Answers: LOGIN_E_EVT_GET_NONCE_BY_TYPE_RESULT, param2 = nonce_type, with
 *          LOGIN_S_NONCE_INFO on success.
 * Returns: 0 (posted), LOGIN_E_ERR_PARAM_INVALID (NULL record, token empty
 *          or 512 and more characters), LOGIN_E_ERR_NOT_INITIALIZED.
 */
ZEL_LOGIN_API uint32_t zel_login_get_nonce_info_by_type(const LOGIN_S_NONCE_TYPE_PARAM *param);

ZEL_LOGIN_END_DECL

#endif /* ZEL_LOGIN_AUTH_H */
