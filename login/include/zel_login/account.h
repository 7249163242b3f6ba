/** @file
 * zel_login/account.h - account self-service: registration, passwords and
 * verification codes, user information, corporations.
 *
 * These requests go to the registration server set with
 * zel_login_register_set_server_info (zel_login/auth.h), the corporation
 * requests to the server of the session. Records are laid out with natural
 * C alignment for LP64; text members are zero-terminated char arrays whose
 * width includes the terminator. Request records are the caller's memory,
 * copied by the call; result records are the module's memory, valid only
 * during the callback.
 */
#ifndef ZEL_LOGIN_ACCOUNT_H
#define ZEL_LOGIN_ACCOUNT_H

#include "zel_login/codes.h"
#include "zel_login/common.h"

ZEL_LOGIN_BEGIN_DECL

/* ---- registration --------------------------------------------------------- */

/** Request of zel_login_register_request_verify_code. */
typedef struct {
    char user[768];          /**< 767 chars + NUL; phone or e-mail */
    int32_t verifyType;      /**< code channel */
    char slideToken[512];    /**< 511 chars + NUL; from the slider check */
    char acceptLanguage[64]; /**< 63 chars + NUL */
} LOGIN_S_REG_VERIFY_CODE_PARAM;

/**
 * Requests a registration verification code for a contact.
 * Reads:   LOGIN_S_REG_VERIFY_CODE_PARAM, copied whole.
 * Answers: LOGIN_E_EVT_REG_REQUEST_VERIFY_CODE_RESULT with the registration
 *          server host text.
 * Returns: 0 (posted), LOGIN_E_ERR_PARAM_INVALID (NULL),
 *          LOGIN_E_ERR_NOT_INITIALIZED.
 */
ZEL_LOGIN_API uint32_t zel_login_register_request_verify_code(const LOGIN_S_REG_VERIFY_CODE_PARAM *param);

/** Request of zel_login_register_request_slider. */
typedef struct {
    char user[768];     /**< 767 chars + NUL */
    int32_t clientType; /**< client type number */
    int32_t checkType;  /**< check kind */
} LOGIN_S_REG_SLIDER_PARAM;

/** Body of LOGIN_E_EVT_REG_REQUEST_SLIDER_RESULT. The two images are the
 * module's heap blocks, released after the callbacks: copy them there. */
typedef struct {
    char *shadowImage;    /**< terminated text */
    char *cutImage;       /**< terminated text */
    char token[512];      /**< 511 chars + NUL */
    uint32_t pointY;      /**< puzzle position */
    uint32_t expire;      /**< validity */
    char siteDomain[256]; /**< 255 chars + NUL; the new site after a change, else "" */
} LOGIN_S_REG_SLIDER_RESULT;

/**
 * Requests a registration slider puzzle.
 * Reads:   LOGIN_S_REG_SLIDER_PARAM, copied whole.
 * Answers: LOGIN_E_EVT_REG_REQUEST_SLIDER_RESULT with LOGIN_S_REG_SLIDER_RESULT;
 *          on a change of site first LOGIN_E_EVT_USG_CHANGE_SITE_REQUEST_NOTIFY
 *          with LOGIN_S_SITE_CHANGE_INFO (zel_login/auth.h).
 * Returns: 0 (posted), LOGIN_E_ERR_PARAM_INVALID (NULL),
 *          LOGIN_E_ERR_NOT_INITIALIZED.
 */
ZEL_LOGIN_API uint32_t zel_login_register_request_slider(const LOGIN_S_REG_SLIDER_PARAM *param);

/** Request of zel_login_register_check_slider. */
typedef struct {
    char user[768];     /**< 767 chars + NUL */
    int32_t clientType; /**< client type number */
    int32_t checkType;  /**< check kind */
    char token[512];    /**< 511 chars + NUL */
    int32_t pointX;     /**< answer position */
    int32_t slideTime;  /**< milliseconds */
} LOGIN_S_REG_CHECK_SLIDER_PARAM;

/**
 * Checks the answer to the registration slider puzzle.
 * Reads:   LOGIN_S_REG_CHECK_SLIDER_PARAM, copied whole.
 * Answers: LOGIN_E_EVT_REG_CHECK_SLIDER_RESULT with a char[512] token text.
 * Returns: 0 (posted), LOGIN_E_ERR_PARAM_INVALID (NULL),
 *          LOGIN_E_ERR_NOT_INITIALIZED.
 */
ZEL_LOGIN_API uint32_t zel_login_register_check_slider(const LOGIN_S_REG_CHECK_SLIDER_PARAM *param);

/** Request of zel_login_member_pre_verify. */
typedef struct {
    char contact[766];         /**< 765 chars + NUL */
    char verificationCode[64]; /**< 63 chars + NUL; secret */
    char clientType[6];        /**< 5 chars + NUL */
} LOGIN_S_MEMBER_PRE_VERIFY_PARAM;

/**
 * Pre-verifies a contact and its verification code.
 * Reads:   LOGIN_S_MEMBER_PRE_VERIFY_PARAM, copied whole.
 * Answers: LOGIN_E_EVT_MEMBER_PRE_VERIFY_RESULT with a char[512] token text.
 * Returns: 0 (posted), LOGIN_E_ERR_PARAM_INVALID (NULL),
 *          LOGIN_E_ERR_NOT_INITIALIZED.
 */
ZEL_LOGIN_API uint32_t zel_login_member_pre_verify(const LOGIN_S_MEMBER_PRE_VERIFY_PARAM *param);

/** Request of zel_login_user_register. */
typedef struct {
    char contact[766];                   /**< 765 chars + NUL */
    char name[256];                      /**< 255 chars + NUL */
    char pwd[128];                       /**< 127 chars + NUL; secret */
    char country[64];                    /**< 63 chars + NUL */
    char inviteId[64];                   /**< 63 chars + NUL */
    char inviteCode[256];                /**< 255 chars + NUL */
    char acceptLanguage[64];             /**< 63 chars + NUL */
    char channelPartner[128];            /**< 127 chars + NUL */
    uint32_t isJoinUserExperImprovePlan; /**< 0 false, else true */
} LOGIN_S_USER_REGISTER_PARAM;

/** Body of LOGIN_E_EVT_USER_REGISTER_RESULT. */
typedef struct {
    char token[512];    /**< 511 chars + NUL; secret */
    char requestId[33]; /**< 32 chars + NUL; id of the exchange */
} LOGIN_S_USER_REGISTER_RESULT;

/**
 * Registers a user.
 * Reads:   LOGIN_S_USER_REGISTER_PARAM, copied whole.
 * Answers: LOGIN_E_EVT_USER_REGISTER_RESULT with LOGIN_S_USER_REGISTER_RESULT.
 * Returns: 0 (posted), LOGIN_E_ERR_PARAM_INVALID (NULL),
 *          LOGIN_E_ERR_NOT_INITIALIZED.
 */
ZEL_LOGIN_API uint32_t zel_login_user_register(const LOGIN_S_USER_REGISTER_PARAM *param);

/* ---- passwords and verification codes ------------------------------------- */

/** Request of zel_login_pwd_send_verification_code. */
typedef struct {
    char user[128];          /**< 127 chars + NUL */
    char sendMethod[64];     /**< 63 chars + NUL */
    char token[512];         /**< 511 chars + NUL */
    char acceptLanguage[64]; /**< 63 chars + NUL */
} LOGIN_S_PWD_SEND_CODE_PARAM;

/** Body of LOGIN_E_EVT_PWD_SEND_VERIFY_CODE_RESULT. */
typedef struct {
    uint32_t leftTime;   /**< seconds before a new code may be asked */
    char bindPhone[256]; /**< 255 chars + NUL */
    char bindEmail[256]; /**< 255 chars + NUL */
} LOGIN_S_PWD_SEND_CODE_RESULT;

/**
 * Sends a verification code for a forgotten password.
 * Reads:   LOGIN_S_PWD_SEND_CODE_PARAM, copied whole.
 * Answers: LOGIN_E_EVT_PWD_SEND_VERIFY_CODE_RESULT with
 *          LOGIN_S_PWD_SEND_CODE_RESULT.
 * Returns: 0 (posted), LOGIN_E_ERR_PARAM_INVALID (NULL),
 *          LOGIN_E_ERR_NOT_INITIALIZED.
 */
ZEL_LOGIN_API uint32_t zel_login_pwd_send_verification_code(const LOGIN_S_PWD_SEND_CODE_PARAM *param);

/** Request of zel_login_check_verification_code. */
typedef struct {
    char user[128]; /**< 127 chars + NUL */
    char code[256]; /**< 255 chars + NUL; secret */
} LOGIN_S_PWD_CHECK_CODE_PARAM;

/**
 * Checks a verification code; its token authorises the reset.
 * Reads:   LOGIN_S_PWD_CHECK_CODE_PARAM, copied whole.
 * Answers: LOGIN_E_EVT_PWD_CHECK_VERIFY_CODE_RESULT with a char[512] token
 *          text, param2 = its expiry.
 * Returns: 0 (posted), LOGIN_E_ERR_PARAM_INVALID (NULL),
 *          LOGIN_E_ERR_NOT_INITIALIZED.
 */
ZEL_LOGIN_API uint32_t zel_login_check_verification_code(const LOGIN_S_PWD_CHECK_CODE_PARAM *param);

/** Request of zel_login_reset_password. */
typedef struct {
    char token[512];      /**< 511 chars + NUL; "X-Auth-Token"; secret */
    char user[128];       /**< 127 chars + NUL */
    char newPwd[128];     /**< 127 chars + NUL; secret */
    int32_t passWordType; /**< password kind */
} LOGIN_S_RESET_PWD_PARAM;

/**
 * Sets a new password with the token of the code check.
 * Reads:   LOGIN_S_RESET_PWD_PARAM, copied whole.
 * Answers: LOGIN_E_EVT_USG_RESET_PASS_WORD_RESULT, no body.
 * Returns: 0 (posted), LOGIN_E_ERR_PARAM_INVALID (NULL),
 *          LOGIN_E_ERR_NOT_INITIALIZED.
 */
ZEL_LOGIN_API uint32_t zel_login_reset_password(const LOGIN_S_RESET_PWD_PARAM *param);

/** Request of zel_login_change_register_password. */
typedef struct {
    char account[257];      /**< 256 chars + NUL */
    char old_password[256]; /**< 255 chars + NUL; secret */
    char new_password[256]; /**< 255 chars + NUL; secret */
    char number[256];       /**< 255 chars + NUL; not used */
    char server[128];       /**< 127 chars + NUL */
    uint32_t port;          /**< 0 means 443 */
} LOGIN_S_CHANGE_PWD_PARAM;

/**
 * Changes the password of an account.
 * Reads:   LOGIN_S_CHANGE_PWD_PARAM, copied whole; the module wipes its copy.
 * Answers: LOGIN_E_EVT_PASSWORD_CHANGEED_RESULT, no body.
 * Returns: 0 (posted), LOGIN_E_ERR_PARAM_INVALID (NULL),
 *          LOGIN_E_ERR_NOT_INITIALIZED.
 */
ZEL_LOGIN_API uint32_t zel_login_change_register_password(const LOGIN_S_CHANGE_PWD_PARAM *param);

/** One user property. */
typedef struct {
    char propertyKey[128];   /**< 127 chars + NUL */
    char propertyValue[256]; /**< 255 chars + NUL */
} LOGIN_S_USER_PROPERTY;

/** Most properties of one zel_login_change_user_info: their copy in the
 * result event fits the module's message limit. */
#define LOGIN_MAX_USER_PROPERTY_NUM 2730

/** Request of zel_login_change_user_info. */
typedef struct {
    char token[512];                      /**< 511 chars + NUL; "X-Auth-Token"; secret */
    char name[1536];                      /**< 1535 chars + NUL */
    uint32_t property_count;              /**< entries of property_list, at most
                                             LOGIN_MAX_USER_PROPERTY_NUM */
    LOGIN_S_USER_PROPERTY *property_list; /**< caller's memory from malloc, read on
                                             the worker thread: keep it until the
                                             event. After a successful change the
                                             module releases it with free(); after
                                             a failure it stays the caller's */
} LOGIN_S_CHANGE_USER_INFO_PARAM;

/**
 * Changes the account's name and properties.
 * Reads:   LOGIN_S_CHANGE_USER_INFO_PARAM, copied whole (not the list).
 * Answers: LOGIN_E_EVT_USG_CHANGE_USER_INFO_RESULT with a copy of the
 *          property list on success, param2 = property_count.
 * Returns: 0 (posted), LOGIN_E_ERR_PARAM_INVALID (NULL, a count without a
 *          list, a count above LOGIN_MAX_USER_PROPERTY_NUM),
 *          LOGIN_E_ERR_NOT_INITIALIZED.
 */
ZEL_LOGIN_API uint32_t zel_login_change_user_info(const LOGIN_S_CHANGE_USER_INFO_PARAM *param);

/* ---- user information ----------------------------------------------------- */

/** Largest user list of zel_login_query_user_info. */
#define LOGIN_MAX_QUERY_USER_NUM 1024

/** One user asked for. */
typedef struct {
    char id[256];       /**< 255 chars + NUL */
    int64_t updateTime; /**< time of the copy already held */
} LOGIN_S_USER_QUERY_ITEM;

/** Request of zel_login_query_user_info. */
typedef struct {
    char token[512];                    /**< 511 chars + NUL; "X-Auth-Token"; secret */
    char idType[32];                    /**< 31 chars + NUL */
    int32_t user_count;                 /**< 1 to LOGIN_MAX_QUERY_USER_NUM */
    LOGIN_S_USER_QUERY_ITEM *user_list; /**< caller's memory; copied by the call,
                                           free it once the call returned */
} LOGIN_S_QUERY_USER_INFO_PARAM;

/** One entry of the body of LOGIN_E_EVT_QUERY_USER_INFO_RESULT. The body
 * holds user_count entries inline, for every count the call accepts: this
 * one event may exceed the module's general message limit (1 MiB), up to
 * LOGIN_MAX_QUERY_USER_NUM entries. */
typedef struct {
    char id[128];           /**< 127 chars + NUL */
    char account[128];      /**< 127 chars + NUL */
    char name[193];         /**< 192 chars + NUL */
    char englishName[256];  /**< 255 chars + NUL */
    char email[256];        /**< 255 chars + NUL */
    char phone[256];        /**< 255 chars + NUL */
    char deptName[256];     /**< 255 chars + NUL */
    char number[128];       /**< 127 chars + NUL */
    char vmrId[128];        /**< 127 chars + NUL */
    char signature[256];    /**< 255 chars + NUL */
    char title[256];        /**< 255 chars + NUL */
    char thirdAccount[128]; /**< 127 chars + NUL */
    char description[512];  /**< 511 chars + NUL */
    char type[256];         /**< 255 chars + NUL */
    char userType[32];      /**< 31 chars + NUL */
    uint64_t updateTime;    /**< time of this copy */
} LOGIN_S_USER_INFO;

/**
 * Queries the details of users by id.
 * Reads:   LOGIN_S_QUERY_USER_INFO_PARAM and its user_list, both copied.
 * Answers: LOGIN_E_EVT_QUERY_USER_INFO_RESULT with user_count
 *          LOGIN_S_USER_INFO entries.
 * Returns: 0 (posted), LOGIN_E_ERR_PARAM_INVALID (NULL record or list,
 *          count outside 1..1024), LOGIN_E_ERR_MALLOC_FAILED,
 *          LOGIN_E_ERR_NOT_INITIALIZED.
 */
ZEL_LOGIN_API uint32_t zel_login_query_user_info(const LOGIN_S_QUERY_USER_INFO_PARAM *param);

/**
 * Kept for callers; does nothing.
 * Reads:   nothing.
 * Answers: no event.
 * Returns: 0.
 */
ZEL_LOGIN_API uint32_t zel_login_query_user_account(void);

/* ---- corporations --------------------------------------------------------- */

/** Request of zel_login_register_corp. */
typedef struct {
    char token[512];          /**< 511 chars + NUL; "X-Auth-Token"; secret */
    char name[128];           /**< 127 chars + NUL */
    char sacle[256];          /**< 255 chars + NUL; size of the corporation */
    char address[256];        /**< 255 chars + NUL */
    char trade[256];          /**< 255 chars + NUL */
    char channelPartner[128]; /**< 127 chars + NUL */
} LOGIN_S_REGISTER_CORP_PARAM;

/** Body of LOGIN_E_EVT_USG_REGISTER_CORP_RESULT. */
typedef struct {
    char value[512];    /**< up to 255 chars + NUL */
    char requestId[33]; /**< 32 chars + NUL */
} LOGIN_S_REGISTER_CORP_RESULT;

/**
 * Founds a corporation.
 * Reads:   LOGIN_S_REGISTER_CORP_PARAM, copied whole.
 * Answers: LOGIN_E_EVT_USG_REGISTER_CORP_RESULT with
 *          LOGIN_S_REGISTER_CORP_RESULT.
 * Returns: 0 (posted), LOGIN_E_ERR_PARAM_INVALID (NULL),
 *          LOGIN_E_ERR_NOT_INITIALIZED.
 */
ZEL_LOGIN_API uint32_t zel_login_register_corp(const LOGIN_S_REGISTER_CORP_PARAM *param);

/**
 * Cancels the corporation of the session.
 * Reads:   `token`, the access token (1 to 511 characters).
 * Answers: LOGIN_E_EVT_USG_CANCLE_CORP_RESULT, no body.
 * Returns: 0 (posted), LOGIN_E_ERR_PARAM_INVALID (NULL, empty, or 512 and
 *          more characters), LOGIN_E_ERR_NOT_INITIALIZED.
 */
ZEL_LOGIN_API uint32_t zel_login_cancel_corp(const char *token);

/** Body of LOGIN_E_EVT_QUERY_INVITATION_CODE_RESULT. */
typedef struct {
    char invitationCode[256]; /**< 255 chars + NUL */
    char invitationLink[256]; /**< 255 chars + NUL */
    int64_t expirationTime;   /**< expiry */
} LOGIN_S_INVITATION_CODE_INFO;

/**
 * Queries the corporation's invitation code.
 * Reads:   `channel_partner` text.
 * Answers: LOGIN_E_EVT_QUERY_INVITATION_CODE_RESULT with
 *          LOGIN_S_INVITATION_CODE_INFO.
 * Returns: 0 (posted), LOGIN_E_ERR_PARAM_INVALID (NULL),
 *          LOGIN_E_ERR_NOT_INITIALIZED.
 */
ZEL_LOGIN_API uint32_t zel_login_query_invitation_code(const char *channel_partner);

/** Body of LOGIN_E_EVT_QUERY_CORP_RESOURCE_RESULT. */
typedef struct {
    uint32_t vmrPkgCount;                /**< sum over the "vmr" elements */
    uint32_t vmrPkgUsedCount;            /**< sum over the "vmr" elements */
    uint32_t allowGuestStartConf;        /**< 1 or 0 */
    uint32_t joinBeforeHostTime;         /**< minutes */
    uint32_t enableShiMoDocsApplication; /**< 1 or 0 */
    uint32_t isDisplayShiMoDocument;     /**< 1 or 0 */
    uint32_t messageDisplayTime;         /**< seconds */
    uint32_t reserved;                   /**< 0 */
    uint32_t corpEnableDataconfRTN;      /**< 1 or 0 */
} LOGIN_S_CORP_RESOURCE;

/**
 * Queries the corporation's resources.
 * Reads:   nothing.
 * Answers: LOGIN_E_EVT_QUERY_CORP_RESOURCE_RESULT with LOGIN_S_CORP_RESOURCE.
 * Returns: 0 (posted), LOGIN_E_ERR_NOT_INITIALIZED.
 */
ZEL_LOGIN_API uint32_t zel_login_query_corp_resource(void);

/** Request of zel_login_query_corp_applicant. */
typedef struct {
    int32_t offset; /**< first entry */
    int32_t limit;  /**< entries asked for */
    int32_t status; /**< applicant state asked for */
} LOGIN_S_QUERY_CORP_APPLICANT_PARAM;

/** Largest entry list of LOGIN_S_CORP_APPLICANT_LIST. */
#define LOGIN_MAX_CORP_APPLICANT_NUM 100

/** One applicant. */
typedef struct {
    char id[256];             /**< 255 chars + NUL */
    char inviteeName[256];    /**< 255 chars + NUL */
    char deptFullName[2550];  /**< 2549 chars + NUL */
    char inviteeContact[256]; /**< 255 chars + NUL */
    char description[256];    /**< 255 chars + NUL */
    char auditor[256];        /**< 255 chars + NUL */
    char inviterName[256];    /**< 255 chars + NUL */
    int64_t applicationTime;  /**< time of the application */
    int32_t status;           /**< applicant state */
    int64_t auditTime;        /**< time of the decision */
} LOGIN_S_CORP_APPLICANT;

/** Body of LOGIN_E_EVT_QUERY_CORPAPPLICANT_RESULT. */
typedef struct {
    int32_t offset;                  /**< the answer's totals */
    int32_t limit;                   /**< "limit" of the answer */
    int32_t count;                   /**< "count" of the answer */
    uint32_t entry_count;            /**< entries, at most LOGIN_MAX_CORP_APPLICANT_NUM */
    LOGIN_S_CORP_APPLICANT *entries; /**< module's memory, released after the callbacks */
} LOGIN_S_CORP_APPLICANT_LIST;

/**
 * Lists the users who applied to join the corporation.
 * Reads:   LOGIN_S_QUERY_CORP_APPLICANT_PARAM, copied whole (not checked).
 * Answers: LOGIN_E_EVT_QUERY_CORPAPPLICANT_RESULT with
 *          LOGIN_S_CORP_APPLICANT_LIST.
 * Returns: 0 (posted), LOGIN_E_ERR_SECURE_FUNC_FAILED (NULL),
 *          LOGIN_E_ERR_NOT_INITIALIZED.
 */
ZEL_LOGIN_API uint32_t zel_login_query_corp_applicant(const LOGIN_S_QUERY_CORP_APPLICANT_PARAM *param);

/** Request of zel_login_deal_corp_applicant. */
typedef struct {
    uint32_t accept;       /**< non-zero accepts */
    char applicantId[256]; /**< 255 chars + NUL */
} LOGIN_S_DEAL_CORP_APPLICANT_PARAM;

/**
 * Accepts or rejects one applicant.
 * Reads:   LOGIN_S_DEAL_CORP_APPLICANT_PARAM, copied whole (not checked).
 * Answers: LOGIN_E_EVT_DEAL_CORPAPPLICANT_RESULT.
 * Returns: 0 (posted), LOGIN_E_ERR_SECURE_FUNC_FAILED (NULL),
 *          LOGIN_E_ERR_NOT_INITIALIZED.
 */
ZEL_LOGIN_API uint32_t zel_login_deal_corp_applicant(const LOGIN_S_DEAL_CORP_APPLICANT_PARAM *param);

/**
 * Accepts (1) or rejects (0) all applicants.
 * Reads:   `accept`.
 * Answers: LOGIN_E_EVT_DEAL_CORPAPPLICANT_ALL_RESULT.
 * Returns: 0 (posted), LOGIN_E_ERR_NOT_INITIALIZED.
 */
ZEL_LOGIN_API uint32_t zel_login_deal_corp_applicant_all(uint8_t accept);

ZEL_LOGIN_END_DECL

#endif /* ZEL_LOGIN_ACCOUNT_H */
