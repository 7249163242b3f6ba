/** @file
 * zel_login/pairing.h - projection codes for wireless presentation and the
 * pairing of room controllers.
 *
 * The pairing requests go to the server of the current sign-in; without a
 * sign-in their events carry LOGIN_E_ERR_NOT_LOGGED_IN and nothing is sent.
 * A 200 answer that is not JSON gives LOGIN_E_ERR_JSON_PARSE_FAILED with the
 * (empty) record; a slider answer whose images cannot be copied gives
 * LOGIN_E_ERR_MALLOC_FAILED. Records are
 * laid out with natural C alignment for LP64; text members are
 * zero-terminated char arrays whose width includes the terminator. Request
 * records are the caller's memory, copied by the call; result records are
 * the module's memory, valid only during the callback.
 */
#ifndef ZEL_LOGIN_PAIRING_H
#define ZEL_LOGIN_PAIRING_H

#include "zel_login/codes.h"
#include "zel_login/common.h"

ZEL_LOGIN_BEGIN_DECL

/* ---- projection code ------------------------------------------------------ */

/** Request of zel_login_get_projection_code. */
typedef struct {
    uint32_t server_port; /**< service port */
    char server_uri[256]; /**< 255 chars + NUL; service host */
    char account[129];    /**< 128 chars + NUL; Basic authorization */
    char password[129];   /**< 128 chars + NUL; Basic authorization; secret */
    char number[129];     /**< 128 chars + NUL; terminal number */
    char local_ip[256];   /**< 255 chars + NUL; not sent */
    uint32_t mode;        /**< projection-code mode */
    char token[512];      /**< 511 chars + NUL; when not empty replaces account and password */
    char user_agent[256]; /**< 255 chars + NUL; "User-Agent" */
    uint32_t bIsPair;     /**< non-zero: the pairing variant */
} ProjectionCodeParam;

/** Body of LOGIN_E_EVT_GET_PROJECTION_CODE_RESULT. */
typedef struct {
    char project_code[32]; /**< 31 chars + NUL */
    char tmpKey[128];      /**< temporary key, base64-decoded; secret */
    uint32_t valid_time;   /**< validity as the service sends it */
} ProjectionCodeResult;

/**
 * Asks for a projection code (and, for paired devices, a temporary key).
 * Reads:   ProjectionCodeParam, copied whole.
 * Answers: LOGIN_E_EVT_GET_PROJECTION_CODE_RESULT, param2 = 1 for the
 *          pairing variant, with ProjectionCodeResult on a completed answer.
 * Returns: 0 (posted), LOGIN_E_ERR_PARAM_INVALID (NULL),
 *          LOGIN_E_ERR_NOT_INITIALIZED.
 */
ZEL_LOGIN_API uint32_t zel_login_get_projection_code(const ProjectionCodeParam *param);

/* ---- controller slider ---------------------------------------------------- */

/** Request of zel_login_request_controller_slider. */
typedef struct {
    char business[32]; /**< 31 chars + NUL */
    char userKey[128]; /**< 127 chars + NUL */
    uint32_t width;    /**< pixels */
    uint32_t height;   /**< pixels */
} ControllerSliderReq;

/** Body of LOGIN_E_EVT_REQUEST_CONTROLLER_SLIDER_RESULT. The two images are
 * the module's heap texts, released after the callbacks: copy them there. */
typedef struct {
    char verificationId[128];        /**< 127 chars + NUL */
    char *shadowImage;               /**< terminated text */
    char *cutImage;                  /**< terminated text */
    int32_t pointY;                  /**< puzzle position */
    uint32_t reserved;               /**< 0 */
    int32_t reacquireIntervalSecond; /**< seconds before a new puzzle may be asked */
} ControllerSliderResult;

/**
 * Requests a slider puzzle for controller pairing.
 * Reads:   ControllerSliderReq, copied whole (not checked).
 * Answers: LOGIN_E_EVT_REQUEST_CONTROLLER_SLIDER_RESULT with
 *          ControllerSliderResult.
 * Returns: 0 (posted), LOGIN_E_ERR_SECURE_FUNC_FAILED (NULL),
 *          LOGIN_E_ERR_NOT_INITIALIZED.
 */
ZEL_LOGIN_API uint32_t zel_login_request_controller_slider(const ControllerSliderReq *param);

/** Request of zel_login_check_controller_slider. */
typedef struct {
    char verificationId[128]; /**< 127 chars + NUL */
    uint32_t pointX;          /**< answer position */
    uint32_t slideTime;       /**< milliseconds */
} ControllerSliderCheck;

/** Body of LOGIN_E_EVT_CHECK_CONTROLLER_SLIDER_RESULT. */
typedef struct {
    char token[512]; /**< 511 chars + NUL */
} SliderCheckResult;

/**
 * Checks the answer to the controller slider puzzle.
 * Reads:   ControllerSliderCheck, copied whole (not checked).
 * Answers: LOGIN_E_EVT_CHECK_CONTROLLER_SLIDER_RESULT with SliderCheckResult.
 * Returns: 0 (posted), LOGIN_E_ERR_SECURE_FUNC_FAILED (NULL),
 *          LOGIN_E_ERR_NOT_INITIALIZED.
 */
ZEL_LOGIN_API uint32_t zel_login_check_controller_slider(const ControllerSliderCheck *param);

/* ---- credential and offline pairing --------------------------------------- */

/** Request of zel_login_request_credential. */
typedef struct {
    char verification_token[512]; /**< 511 chars + NUL; "X-Verification-Token"; secret */
    char pair_code[32];           /**< 31 chars + NUL */
    char device_id[128];          /**< 127 chars + NUL; "x-device-id" */
    uint32_t client_type;         /**< client type number */
    uint32_t force_pairing;       /**< 1 or 0 */
} CredentialReq;

/** Body of LOGIN_E_EVT_REQUEST_CREDENTIAL_RESULT. */
typedef struct {
    char credential[128]; /**< 127 chars + NUL; secret */
} CredentialResult;

/**
 * Obtains a pairing credential from a pairing code.
 * Reads:   CredentialReq, copied whole (not checked).
 * Answers: LOGIN_E_EVT_REQUEST_CREDENTIAL_RESULT with CredentialResult.
 * Returns: 0 (posted), LOGIN_E_ERR_SECURE_FUNC_FAILED (NULL),
 *          LOGIN_E_ERR_NOT_INITIALIZED.
 */
ZEL_LOGIN_API uint32_t zel_login_request_credential(const CredentialReq *param);

/** Request of zel_login_request_offline_pair. */
typedef struct {
    char reserved[32];     /**< not read */
    uint32_t client_type;  /**< client type number */
    char verify_code[128]; /**< 127 chars + NUL; secret */
    char device_id[640];   /**< 639 chars + NUL; "x-device-id" */
    char credential[128];  /**< 127 chars + NUL; secret */
} OfflinePairReq;

/** Body of LOGIN_E_EVT_REQUEST_OFFLINE_PAIR_RESULT (offline pairing and its
 * authentication). jwtToken is the module's heap text, released after the
 * callbacks. */
typedef struct {
    char accessToken[512]; /**< 511 chars + NUL; secret */
    char credential[512];  /**< 511 chars + NUL; secret */
    char *jwtToken;        /**< terminated text or NULL; secret */
} OfflinePairResult;

/**
 * Binds the controller offline with its credential.
 * Reads:   OfflinePairReq, copied whole (not checked).
 * Answers: LOGIN_E_EVT_REQUEST_OFFLINE_PAIR_RESULT with OfflinePairResult.
 * Returns: 0 (posted), LOGIN_E_ERR_SECURE_FUNC_FAILED (NULL),
 *          LOGIN_E_ERR_NOT_INITIALIZED.
 */
ZEL_LOGIN_API uint32_t zel_login_request_offline_pair(const OfflinePairReq *param);

/**
 * Authenticates an offline pairing with its JWT.
 * Reads:   `jwt`, terminated text of any length.
 * Answers: LOGIN_E_EVT_REQUEST_OFFLINE_PAIR_RESULT with OfflinePairResult.
 * Returns: 0 (posted), LOGIN_E_ERR_PARAM_INVALID (NULL),
 *          LOGIN_E_ERR_NOT_INITIALIZED.
 */
ZEL_LOGIN_API uint32_t zel_login_offline_pair_auth(const char *jwt);

/* ---- links ---------------------------------------------------------------- */

/** One link between a controller and a room device. */
typedef struct {
    char user[256];        /**< 255 chars + NUL */
    char agent[256];       /**< 255 chars + NUL */
    char device_id[128];   /**< 127 chars + NUL */
    uint32_t pairing_mode; /**< pairing kind */
    uint32_t is_unbind;    /**< 1 or 0 */
} PairLink;

/** Request of zel_login_report_link_info. */
typedef struct {
    uint32_t count;  /**< entries of links */
    PairLink *links; /**< allocated with malloc by the caller; passes to the
                        module only when the call returns 0 */
} PairLinkReport;

/**
 * Reports the device's links.
 * Reads:   PairLinkReport, copied whole; when the call returns 0 the module
 *          owns `links` and frees it (free()) on every path. On any other
 *          result the caller still owns it.
 * Answers: LOGIN_E_EVT_REPORT_PAIR_LINK_INFO_RESULT, no body; param1
 *          LOGIN_E_ERR_PARAM_INVALID when count > 0 and links is NULL
 *          (nothing is sent).
 * Returns: 0 (posted), LOGIN_E_ERR_SECURE_FUNC_FAILED (NULL),
 *          LOGIN_E_ERR_NOT_INITIALIZED.
 */
ZEL_LOGIN_API uint32_t zel_login_report_link_info(const PairLinkReport *param);

/** Request of zel_login_unbind_pair_link. */
typedef struct {
    char link_unbind_user[256]; /**< 255 chars + NUL */
    char agent[256];            /**< 255 chars + NUL */
    char device_id[128];        /**< 127 chars + NUL */
} PairLinkUnbind;

/**
 * Removes a link.
 * Reads:   PairLinkUnbind, copied whole (not checked).
 * Answers: LOGIN_E_EVT_UNBIND_PAIR_LINK_INFO_RESULT, no body.
 * Returns: 0 (posted), LOGIN_E_ERR_SECURE_FUNC_FAILED (NULL),
 *          LOGIN_E_ERR_NOT_INITIALIZED.
 */
ZEL_LOGIN_API uint32_t zel_login_unbind_pair_link(const PairLinkUnbind *param);

/* ---- nonce ticket --------------------------------------------------------- */

/** Request of zel_login_query_nonce_ticket. */
typedef struct {
    char auth_code[128]; /**< 127 chars + NUL; secret */
    char token[416];     /**< 415 chars + NUL; used when use_token is non-zero; secret */
    uint32_t use_token;  /**< 0: the session's token */
} NonceTicketReq;

/** Body of LOGIN_E_EVT_QUERY_NONCE_TICKET_RESULT. */
typedef struct {
    char nonce[128]; /**< 127 chars + NUL; secret */
    char code[32];   /**< 31 chars + NUL; secret */
} NonceTicketResult;

/**
 * Creates a nonce ticket.
 * Reads:   NonceTicketReq, copied whole (not checked).
 * Answers: LOGIN_E_EVT_QUERY_NONCE_TICKET_RESULT with NonceTicketResult.
 * Returns: 0 (posted), LOGIN_E_ERR_SECURE_FUNC_FAILED (NULL),
 *          LOGIN_E_ERR_NOT_INITIALIZED.
 */
ZEL_LOGIN_API uint32_t zel_login_query_nonce_ticket(const NonceTicketReq *param);

ZEL_LOGIN_END_DECL

#endif /* ZEL_LOGIN_PAIRING_H */
