/** @file
 * zel_login/guest.h - guest and conference access: temporary users,
 * anonymous conference authentication, cascading join and scan-to-join.
 *
 * Records are laid out with natural C alignment for LP64; text members are
 * zero-terminated char arrays whose width includes the terminator. Request
 * records are the caller's memory, copied by the call; result records are
 * the module's memory, valid only during the callback.
 */
#ifndef ZEL_LOGIN_GUEST_H
#define ZEL_LOGIN_GUEST_H

#include "zel_login/codes.h"
#include "zel_login/common.h"
#include "zel_login/models.h"

ZEL_LOGIN_BEGIN_DECL

/* ---- temporary user from conference information --------------------------- */

/** Request of zel_login_get_tempuserinfo_from_confinfo and
 * zel_login_quick_get_tempuserinfo_from_confinfo. */
typedef struct {
    uint32_t server_port;        /**< conference-management port (also the signal-proxy port) */
    char server_url[256];        /**< 255 chars + NUL; conference-management host */
    char conf_id[16];            /**< 15 chars + NUL; conference id */
    char conf_pwd[256];          /**< 255 chars + NUL; conference password, may be empty; secret */
    char random[128];            /**< 127 chars + NUL; quick request "random" */
    uint32_t client_type;        /**< 0 desktop, else mobile */
    uint32_t registe;            /**< temporary user only: non-zero asks for an account */
    uint32_t access_type;        /**< quick only: 1 allows a retry through the signal proxy */
    char signal_proxy_addr[256]; /**< 255 chars + NUL; "host" or "host:port" */
    char app_id[128];            /**< 127 chars + NUL; vouching application ("appAuthInfo") */
    char user_id[256];           /**< 255 chars + NUL; its user id */
    char corp_id[64];            /**< 63 chars + NUL; its corporation id */
    int64_t expire_time;         /**< expiry of its signature */
    char nonce[128];             /**< 127 chars + NUL; nonce of its signature */
    char signature[256];         /**< 255 chars + NUL; its signature */
} LOGIN_S_CONFINFO_PARAM;

/** Request of zel_login_get_tempuserinfo_from_random. */
typedef struct {
    char site_url[256];   /**< 255 chars + NUL; site, with or without "scheme://" */
    char random[128];     /**< 127 chars + NUL; one-time random; secret */
    char id_prefix[16];   /**< 15 chars + NUL; "idPrefix" */
    uint32_t client_type; /**< 0 desktop, 1 mobile */
    uint32_t registe;     /**< 0 conference parameters only, else a temporary account */
    uint32_t error_code;  /**< not read (filled internally between the two stages) */
    char error_msg[128];  /**< 127 chars + NUL; not read */
} LOGIN_S_RANDOM_PARAM;

/** Body of LOGIN_E_EVT_GET_TEMPUSER_RESULT. */
typedef struct {
    char sip_account[128];             /**< 127 chars + NUL; not filled */
    char sip_impi[128];                /**< 127 chars + NUL; not filled */
    uint32_t password_type;            /**< not filled */
    char sip_password[128];            /**< 127 chars + NUL; not filled */
    char sip_domain[256];              /**< 255 chars + NUL; not filled */
    char access_code[128];             /**< 127 chars + NUL */
    char conf_id[16];                  /**< 15 chars + NUL */
    char conf_pwd[256];                /**< 255 chars + NUL; secret */
    char quorvel_uri[256];             /**< 255 chars + NUL; not filled */
    char chairman_pwd[256];            /**< 255 chars + NUL; secret */
    char media_type[256];              /**< 255 chars + NUL */
    uint32_t user_role;                /**< role number */
    char account[128];                 /**< 127 chars + NUL; temporary account */
    char password[256];                /**< 255 chars + NUL; its password; secret */
    uint32_t pwdType;                  /**< password kind */
    char access_url[256];              /**< 255 chars + NUL */
    char second_access_url[256];       /**< 255 chars + NUL */
    uint32_t conf_mode;                /**< 1 "RTC", 5 "RTC2", else 0 */
    char conf_company_id[64];          /**< 63 chars + NUL */
    char region_name[64];              /**< 63 chars + NUL */
    uint32_t result_code;              /**< site's result, raised into the server-code range */
    char result_desc[128];             /**< 127 chars + NUL */
    uint32_t is_live_webinar_audience; /**< 1 or 0 */
} LOGIN_S_TEMPUSER_INFO;

/**
 * Gets a temporary user from a conference id: anonymous authentication at
 * the conference-management server, then the site's random exchange.
 * Reads:   LOGIN_S_CONFINFO_PARAM, copied whole.
 * Answers: LOGIN_E_EVT_GET_TEMPUSER_RESULT with LOGIN_S_TEMPUSER_INFO.
 * Returns: 0 (posted), LOGIN_E_ERR_PARAM_INVALID (NULL),
 *          LOGIN_E_ERR_NOT_INITIALIZED.
 */
ZEL_LOGIN_API uint32_t zel_login_get_tempuserinfo_from_confinfo(const LOGIN_S_CONFINFO_PARAM *param);

/**
 * Gets a temporary user from a site and a random already held.
 * Reads:   LOGIN_S_RANDOM_PARAM, copied whole.
 * Answers: LOGIN_E_EVT_GET_TEMPUSER_RESULT with LOGIN_S_TEMPUSER_INFO.
 * Returns: 0 (posted), LOGIN_E_ERR_PARAM_INVALID (NULL),
 *          LOGIN_E_ERR_NOT_INITIALIZED.
 */
ZEL_LOGIN_API uint32_t zel_login_get_tempuserinfo_from_random(const LOGIN_S_RANDOM_PARAM *param);

/** Conference part of LOGIN_S_ANONYMOUS_JOIN_RESULT. */
typedef struct {
    char access_code[128];     /**< 127 chars + NUL */
    char conf_id[16];          /**< 15 chars + NUL */
    char conf_pwd[256];        /**< 255 chars + NUL; secret */
    char media_type[256];      /**< 255 chars + NUL */
    char uuid[128];            /**< 127 chars + NUL */
    uint32_t conf_mode;        /**< 1 "RTC", 5 "RTC2", else 0 */
    uint32_t webinar;          /**< 1 or 0 */
    int32_t conf_role;         /**< role number */
    char webinar_param[256];   /**< 255 chars + NUL; "coverPageUri&signature&expireTime" */
    uint32_t allow_audience;   /**< 1 or 0 */
    uint32_t pause;            /**< 1 or 0 */
    char conf_company_id[256]; /**< 255 chars + NUL */
    char account[128];         /**< 127 chars + NUL; anonymous account */
    char password[128];        /**< 127 chars + NUL; its password; secret */
    char access_url[256];      /**< 255 chars + NUL */
    char pwd_type[128];        /**< 127 chars + NUL */
    int32_t account_type;      /**< account kind */
    char access_token[512];    /**< 511 chars + NUL; secret */
    char refresh_token[512];   /**< 511 chars + NUL; secret */
    int64_t valid_period;      /**< token validity */
} LOGIN_S_ANONYMOUS_CONF_INFO;

/** Body of LOGIN_E_EVT_QUICK_ANONYMOUS_JOIN_CONF_RESULT, always delivered
 * whole (cleared on failure). The heap members of auth_result are the
 * module's and are released after the callbacks. */
typedef struct {
    LOGIN_S_ANONYMOUS_CONF_INFO conf_info; /**< the conference and the anonymous account */
    LOGIN_S_AUTH_RESULT auth_result;       /**< the user service data of the answer */
    uint8_t reserved[136];                 /**< zero */
} LOGIN_S_ANONYMOUS_JOIN_RESULT;

/**
 * Quick anonymous join: one exchange that returns the conference, an
 * anonymous account and its service data; retried once through the signal
 * proxy when access_type allows it.
 * Reads:   LOGIN_S_CONFINFO_PARAM, copied whole.
 * Answers: LOGIN_E_EVT_QUICK_ANONYMOUS_JOIN_CONF_RESULT with
 *          LOGIN_S_ANONYMOUS_JOIN_RESULT.
 * Returns: 0 (posted), LOGIN_E_ERR_PARAM_INVALID (NULL),
 *          LOGIN_E_ERR_NOT_INITIALIZED.
 */
ZEL_LOGIN_API uint32_t zel_login_quick_get_tempuserinfo_from_confinfo(const LOGIN_S_CONFINFO_PARAM *param);

/* ---- anonymous conference authentication ---------------------------------- */

/** Body that zel_login_anonymous_auth_conf builds. */
typedef struct {
    char conf_id[16];   /**< 15 chars + NUL; "confId" */
    char conf_pwd[256]; /**< 255 chars + NUL; "password"; secret */
} LOGIN_S_ANONYMOUS_AUTH_PARAM;

/** Body of LOGIN_E_EVT_ANONYMOUSE_AUTH_CONF_RESULT. */
typedef struct {
    char siteUrl[256];   /**< 255 chars + NUL */
    char random[128];    /**< 127 chars + NUL; secret */
    char error_msg[512]; /**< 511 chars + NUL */
} LOGIN_S_ANONYMOUS_AUTH_RESULT;

/**
 * Authenticates anonymously against a conference.
 * Reads:   `conf_id` (up to 15 characters), `conf_pwd` (up to 255).
 * Answers: LOGIN_E_EVT_ANONYMOUSE_AUTH_CONF_RESULT with
 *          LOGIN_S_ANONYMOUS_AUTH_RESULT.
 * Returns: 0 (posted), LOGIN_E_ERR_PARAM_INVALID (a NULL or too long text),
 *          LOGIN_E_ERR_NOT_INITIALIZED.
 */
ZEL_LOGIN_API uint32_t zel_login_anonymous_auth_conf(const char *conf_id, const char *conf_pwd);

/** Request of zel_login_anonymous_send_sms. */
typedef struct {
    char random[128];      /**< 127 chars + NUL */
    char smsNumber[128];   /**< 127 chars + NUL */
    char country[128];     /**< 127 chars + NUL */
    char sliderToken[512]; /**< 511 chars + NUL */
} LOGIN_S_ANONYMOUS_SMS_PARAM;

/**
 * Sends an SMS verification code for anonymous access.
 * Reads:   LOGIN_S_ANONYMOUS_SMS_PARAM, copied whole.
 * Answers: LOGIN_E_EVT_ANONYMOUSE_SEND_SMS_RESULT with a char[256] text.
 * Returns: 0 (posted), LOGIN_E_ERR_PARAM_INVALID (NULL),
 *          LOGIN_E_ERR_NOT_INITIALIZED.
 */
ZEL_LOGIN_API uint32_t zel_login_anonymous_send_sms(const LOGIN_S_ANONYMOUS_SMS_PARAM *param);

/** Request of zel_login_anonymous_get_slider. */
typedef struct {
    char random[128]; /**< 127 chars + NUL */
    char client[128]; /**< 127 chars + NUL */
} LOGIN_S_ANONYMOUS_SLIDER_PARAM;

/** Body of LOGIN_E_EVT_ANONYMOUSE_GET_SLIDER_RESULT. The two images are the
 * module's heap blocks, released after the callbacks: copy them there. */
typedef struct {
    char *shadowImage;       /**< shadowImageLen chars + NUL */
    uint32_t shadowImageLen; /**< its length */
    char *cutImage;          /**< cutImageLen chars + NUL */
    uint32_t cutImageLen;    /**< its length */
    uint32_t pointY;         /**< puzzle position */
    char token[512];         /**< 511 chars + NUL */
    char expire[64];         /**< 63 chars + NUL */
} LOGIN_S_ANONYMOUS_SLIDER_RESULT;

/**
 * Requests a slider puzzle for anonymous access.
 * Reads:   LOGIN_S_ANONYMOUS_SLIDER_PARAM, copied whole.
 * Answers: LOGIN_E_EVT_ANONYMOUSE_GET_SLIDER_RESULT with
 *          LOGIN_S_ANONYMOUS_SLIDER_RESULT.
 * Returns: 0 (posted), LOGIN_E_ERR_PARAM_INVALID (NULL),
 *          LOGIN_E_ERR_NOT_INITIALIZED.
 */
ZEL_LOGIN_API uint32_t zel_login_anonymous_get_slider(const LOGIN_S_ANONYMOUS_SLIDER_PARAM *param);

/** Request of zel_login_anonymous_check_slider. */
typedef struct {
    char token[512];   /**< 511 chars + NUL */
    int32_t pointX;    /**< answer position */
    int32_t slideTime; /**< milliseconds */
    char random[128];  /**< 127 chars + NUL */
} LOGIN_S_ANONYMOUS_CHECK_SLIDER_PARAM;

/** Body of LOGIN_E_EVT_ANONYMOUSE_CHECK_SLIDER_RESULT. */
typedef struct {
    char token[512]; /**< 511 chars + NUL */
    char expire[64]; /**< 63 chars + NUL */
} LOGIN_S_ANONYMOUS_CHECK_SLIDER_RESULT;

/**
 * Checks the answer to the anonymous slider puzzle.
 * Reads:   LOGIN_S_ANONYMOUS_CHECK_SLIDER_PARAM, copied whole.
 * Answers: LOGIN_E_EVT_ANONYMOUSE_CHECK_SLIDER_RESULT with
 *          LOGIN_S_ANONYMOUS_CHECK_SLIDER_RESULT.
 * Returns: 0 (posted), LOGIN_E_ERR_PARAM_INVALID (NULL),
 *          LOGIN_E_ERR_NOT_INITIALIZED.
 */
ZEL_LOGIN_API uint32_t zel_login_anonymous_check_slider(const LOGIN_S_ANONYMOUS_CHECK_SLIDER_PARAM *param);

/** Request of zel_login_anonymous_get_conf_info; its server and port also
 * become the anonymous server of later anonymous requests. */
typedef struct {
    char random[128];             /**< 127 chars + NUL */
    char verifyCode[128];         /**< 127 chars + NUL; secret */
    char uuid[64];                /**< 63 chars + NUL */
    int32_t autoRegMode;          /**< as the server defines it */
    int32_t overSeasVerifyPolicy; /**< as the server defines it */
    char userAgent[256];          /**< 255 chars + NUL */
    char server[256];             /**< 255 chars + NUL */
    uint32_t port;                /**< server port */
} LOGIN_S_ANONYMOUS_CONF_INFO_PARAM;

/** Body of LOGIN_E_EVT_ANONYMOUSE_GET_CONF_INFO_RESULT. */
typedef struct {
    char accessCode[128];           /**< 127 chars + NUL */
    char confID[128];               /**< 127 chars + NUL */
    char confPwd[256];              /**< 255 chars + NUL; secret */
    char mediaType[128];            /**< 127 chars + NUL */
    char userRole[256];             /**< 255 chars + NUL */
    char account[128];              /**< 127 chars + NUL */
    char password[256];             /**< 255 chars + NUL; secret */
    char accessUrl[256];            /**< 255 chars + NUL */
    char pwdType[256];              /**< 255 chars + NUL */
    int32_t accountType;            /**< 0 when absent */
    char accountConfID[128];        /**< 127 chars + NUL */
    char accountConfSuject[128];    /**< 127 chars + NUL */
    char uuid[64];                  /**< 63 chars + NUL */
    uint32_t confMode;              /**< 1 "RTC", 5 "RTC2", else 0 */
    uint32_t webinar;               /**< 1 or 0 */
    uint32_t confRole;              /**< 0, 1, or 2 when unknown */
    char webinarParam[256];         /**< 255 chars + NUL */
    uint32_t allowAudience;         /**< 1 or 0 */
    uint32_t pause;                 /**< 1 or 0 */
    uint32_t notScheduled;          /**< 0 for a scheduled conference, else 1 */
    char confCompanyId[64];         /**< 63 chars + NUL */
    char regionName[64];            /**< 63 chars + NUL */
    uint32_t isLiveWebinarAudience; /**< 1 or 0 */
} LOGIN_S_ANONYMOUS_CONF_DETAIL;

/**
 * Fetches the conference information with the anonymous account.
 * Reads:   LOGIN_S_ANONYMOUS_CONF_INFO_PARAM, copied whole.
 * Answers: LOGIN_E_EVT_ANONYMOUSE_GET_CONF_INFO_RESULT with
 *          LOGIN_S_ANONYMOUS_CONF_DETAIL.
 * Returns: 0 (posted), LOGIN_E_ERR_PARAM_INVALID (NULL),
 *          LOGIN_E_ERR_NOT_INITIALIZED.
 */
ZEL_LOGIN_API uint32_t zel_login_anonymous_get_conf_info(const LOGIN_S_ANONYMOUS_CONF_INFO_PARAM *param);

/** Request of zel_login_anonymous_set_server_param. */
typedef struct {
    char server[256]; /**< 255 chars + NUL */
    uint32_t port;    /**< server port */
} LOGIN_S_ANONYMOUS_SERVER_PARAM;

/**
 * Sets the server of the anonymous requests.
 * Reads:   LOGIN_S_ANONYMOUS_SERVER_PARAM, copied whole.
 * Answers: no event.
 * Returns: 0 (posted), LOGIN_E_ERR_PARAM_INVALID (NULL),
 *          LOGIN_E_ERR_NOT_INITIALIZED.
 */
ZEL_LOGIN_API uint32_t zel_login_anonymous_set_server_param(const LOGIN_S_ANONYMOUS_SERVER_PARAM *param);

/* ---- cascading join and scan-to-join -------------------------------------- */

/** Body that zel_login_join_cascading_conf builds (277 bytes, no gaps). */
typedef struct {
    char conf_prefix[5];             /**< 4 chars + NUL; may be empty */
    char settled_conf_id[16];        /**< 15 chars + NUL */
    char settled_conf_password[256]; /**< 255 chars + NUL; may be empty; secret */
} LOGIN_S_CASCADING_JOIN_PARAM;

/** Body of LOGIN_E_EVT_JOIN_CASCADING_CONF_RESULT, always delivered. */
typedef struct {
    uint32_t conf_servicetp;  /**< 1 or 0 */
    char conf_company_id[64]; /**< 63 chars + NUL */
    char region_name[64];     /**< 63 chars + NUL */
    char conf_id[16];         /**< 15 chars + NUL */
    char password[256];       /**< 255 chars + NUL; secret */
} LOGIN_S_CASCADING_JOIN_RESULT;

/**
 * Asks for a self-cascading join to a settled conference.
 * Reads:   `conf_prefix` (up to 4 characters), `conf_id` (up to 15),
 *          `conf_pwd` (up to 255); all three non-NULL, "" allowed.
 * Answers: LOGIN_E_EVT_JOIN_CASCADING_CONF_RESULT with
 *          LOGIN_S_CASCADING_JOIN_RESULT.
 * Returns: 0 (posted), LOGIN_E_ERR_PARAM_INVALID (a NULL or too long text),
 *          LOGIN_E_ERR_NOT_INITIALIZED.
 */
ZEL_LOGIN_API uint32_t zel_login_join_cascading_conf(const char *conf_prefix, const char *conf_id,
                                                     const char *conf_pwd);

/** Request of zel_login_scan_join. */
typedef struct {
    char pair_code[32];  /**< 31 chars + NUL */
    char signature[256]; /**< 255 chars + NUL */
    char conf_id[16];    /**< 15 chars + NUL */
    char conf_pwd[128];  /**< 127 chars + NUL; "" sends no password; secret */
} LOGIN_S_SCAN_JOIN_PARAM;

/**
 * Joins a conference with a scanned pair code.
 * Reads:   LOGIN_S_SCAN_JOIN_PARAM, copied whole (not checked).
 * Answers: LOGIN_E_EVT_JOIN_CONF_ACTION_NOTIFY (the URL text), then
 *          LOGIN_E_EVT_SCAN_PAIRCODE_FOR_JOIN_RESULT (no body).
 * Returns: 0 (posted), LOGIN_E_ERR_SECURE_FUNC_FAILED (NULL),
 *          LOGIN_E_ERR_NOT_INITIALIZED.
 */
ZEL_LOGIN_API uint32_t zel_login_scan_join(const LOGIN_S_SCAN_JOIN_PARAM *param);

ZEL_LOGIN_END_DECL

#endif /* ZEL_LOGIN_GUEST_H */
