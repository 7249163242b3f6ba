/** @file
 * zel_login/maintenance.h - client maintenance: version query and SDK
 * deprecation check, upgrade download, configuration-file and upload
 * addresses, image audit, service template, single sign-on, CA certificate
 * version and the unbinding of outside applications.
 *
 * Records are laid out with natural C alignment for LP64; text members are
 * zero-terminated char arrays whose width includes the terminator. Request
 * records are the caller's memory, copied by the call; result records are
 * the module's memory, valid only during the callback.
 */
#ifndef ZEL_LOGIN_MAINTENANCE_H
#define ZEL_LOGIN_MAINTENANCE_H

#include "zel_login/codes.h"
#include "zel_login/common.h"

ZEL_LOGIN_BEGIN_DECL

/* ---- version query and deprecation check ---------------------------------- */

/** Request of zel_login_query_version_info. */
typedef struct {
    uint32_t server_port;          /**< terminal-management port */
    char server_url[256];          /**< 255 chars + NUL; its host */
    char user_account[256];        /**< 255 chars + NUL; "user" */
    char software_type[256];       /**< 255 chars + NUL; "userType"; required */
    char current_version[128];     /**< 127 chars + NUL; required */
    uint32_t lastest_logined_type; /**< last sign-in type; 2 selects the authenticated check */
} LOGIN_S_VERSION_QUERY_PARAM;

/** Body of LOGIN_E_EVT_QUERY_VERSION_RESULT. */
typedef struct {
    char user_account[256];           /**< 255 chars + NUL */
    char software_type[256];          /**< 255 chars + NUL */
    char upgrading_version[128];      /**< 127 chars + NUL */
    char version_path[256];           /**< 255 chars + NUL; download URL */
    char version_description[2048];   /**< 2047 chars + NUL */
    uint32_t is_force_upgrade;        /**< 1 or 0 */
    uint32_t is_consistent;           /**< 1 or 0 */
    char redirect_url[256];           /**< 255 chars + NUL; not filled */
    char service_domain[256];         /**< 255 chars + NUL */
    char service_ip_list[256];        /**< 255 chars + NUL */
    char version_descriptionEn[2048]; /**< 2047 chars + NUL */
    uint32_t is_trial_version;        /**< 1 or 0 */
    char minUpgradeVersion[512];      /**< 511 chars + NUL */
    char minPlatformVersion[512];     /**< 511 chars + NUL */
    uint32_t org_name_count;          /**< entries of org_name_list */
    char (*org_name_list)[512];       /**< org_name_count texts of 511 chars + NUL;
                                         module's memory, released after the callbacks */
} LOGIN_S_VERSION_INFO;

/**
 * Asks for the newest client version of a software type.
 * Reads:   LOGIN_S_VERSION_QUERY_PARAM, copied whole; software_type and
 *          current_version must not be empty.
 * Answers: LOGIN_E_EVT_QUERY_VERSION_RESULT with LOGIN_S_VERSION_INFO.
 * Returns: 0 (posted), LOGIN_E_ERR_PARAM_INVALID, LOGIN_E_ERR_NOT_INITIALIZED.
 */
ZEL_LOGIN_API uint32_t zel_login_query_version_info(const LOGIN_S_VERSION_QUERY_PARAM *param);

/** Request of zel_login_deprecated_sdk_check. */
typedef struct {
    uint64_t release_time;    /**< release time of this SDK build */
    char current_version[64]; /**< 63 chars + NUL */
    char type[32];            /**< 31 chars + NUL */
} LOGIN_S_SDK_CHECK_PARAM;

/** Body of LOGIN_E_EVT_DEPRECATED_SDK_CHECK_RESULT. */
typedef struct {
    char type[32];            /**< 31 chars + NUL */
    uint32_t policy;          /**< 0 no prompt, 1 toast, 2 alert, 3 forced alert */
    uint32_t frequency;       /**< days between prompts: 1 or 7; 0 when absent */
    char description[512];    /**< 511 chars + NUL */
    char description_en[512]; /**< 511 chars + NUL */
} LOGIN_S_SDK_CHECK_RESULT;

/**
 * Asks whether this SDK build is deprecated.
 * Reads:   LOGIN_S_SDK_CHECK_PARAM, copied whole.
 * Answers: LOGIN_E_EVT_DEPRECATED_SDK_CHECK_RESULT with LOGIN_S_SDK_CHECK_RESULT.
 * Returns: 0 (posted), LOGIN_E_ERR_PARAM_INVALID (NULL),
 *          LOGIN_E_ERR_NOT_INITIALIZED.
 */
ZEL_LOGIN_API uint32_t zel_login_deprecated_sdk_check(const LOGIN_S_SDK_CHECK_PARAM *param);

/* ---- upgrade download ----------------------------------------------------- */

/** Request of zel_login_download_upgrade_file. */
typedef struct {
    uint32_t download_timeout; /**< not used */
    char version_path[512];    /**< 511 chars + NUL; download URL; required */
    char file_path[256];       /**< 255 chars + NUL; local directory; required */
    uint32_t keep_download;    /**< 1: resumable, resumed once after an interruption */
    uint32_t local_file_size;  /**< bytes already in the local file */
} LOGIN_S_DOWNLOAD_PARAM;

/** Body of LOGIN_E_EVT_DOWNLOAD_PROGRESS. */
typedef struct {
    uint32_t handle;          /**< the transfer */
    uint64_t total_file_size; /**< bytes */
    uint64_t cur_file_size;   /**< bytes so far */
} LOGIN_S_DOWNLOAD_PROGRESS;

/**
 * Downloads the upgrade package; one download at a time.
 * Reads:   LOGIN_S_DOWNLOAD_PARAM, copied whole.
 * Answers: LOGIN_E_EVT_DOWNLOAD_PROGRESS (LOGIN_S_DOWNLOAD_PROGRESS) while it
 *          runs, then LOGIN_E_EVT_DOWNLOAD_UPGRADE_RESULT (no body).
 * Returns: 0 (posted), LOGIN_E_ERR_DOWNLOAD_IN_PROGRESS (tested first),
 *          LOGIN_E_ERR_PARAM_INVALID (NULL, empty version_path or file_path),
 *          LOGIN_E_ERR_NOT_INITIALIZED.
 */
ZEL_LOGIN_API uint32_t zel_login_download_upgrade_file(const LOGIN_S_DOWNLOAD_PARAM *param);

/**
 * Cancels the running upgrade download.
 * Reads:   nothing.
 * Answers: LOGIN_E_EVT_DOWNLOAD_UPGRADE_RESULT with LOGIN_E_ERR_DOWNLOAD_CANCELLED
 *          when a download ran; nothing when idle.
 * Returns: 0 (posted), LOGIN_E_ERR_NOT_INITIALIZED.
 */
ZEL_LOGIN_API uint32_t zel_login_cancel_download_upgrade(void);

/* ---- configuration file and upload addresses ------------------------------ */

/** Request of zel_login_get_upload_info. */
typedef struct {
    char file_name[128];   /**< 127 chars + NUL; required */
    uint32_t file_type;    /**< "netType" */
    uint32_t is_logined;   /**< must be non-zero */
    char server_addr[256]; /**< 255 chars + NUL; logged only */
    uint32_t server_port;  /**< logged only */
    char user_id[128];     /**< 127 chars + NUL; not read */
} LOGIN_S_UPLOAD_INFO_PARAM;

/** Body of LOGIN_E_EVT_REQUEST_UPLOAD_INFO_RESULT,
 * LOGIN_E_EVT_REQUEST_UPLOAD_KEYLOG_URL_RESULT and
 * LOGIN_E_EVT_REQUEST_YRN_URL_RESULT. */
typedef struct {
    uint32_t func_type;           /**< key-log request: its func_type, else 0 */
    char echo_text[512];          /**< 511 chars + NUL; key-log request's echo_text */
    char file_name[256];          /**< 255 chars + NUL; key-log request's file_name */
    char upload_server_url[2048]; /**< 2047 chars + NUL */
    char content_type[256];       /**< 255 chars + NUL */
    char method[256];             /**< 255 chars + NUL; HTTP method of the upload */
    uint32_t echo_value;          /**< key-log request's echo_value, else 0 */
} LOGIN_S_UPLOAD_INFO_RESULT;

/**
 * Asks where a feedback file may be uploaded.
 * Reads:   LOGIN_S_UPLOAD_INFO_PARAM, copied whole.
 * Answers: LOGIN_E_EVT_REQUEST_UPLOAD_INFO_RESULT with
 *          LOGIN_S_UPLOAD_INFO_RESULT on success, no body on failure.
 * Returns: 0 (posted), LOGIN_E_ERR_PARAM_INVALID (NULL, empty file_name),
 *          LOGIN_E_ERR_NOT_LOGGED_IN (is_logined 0),
 *          LOGIN_E_ERR_NOT_INITIALIZED.
 */
ZEL_LOGIN_API uint32_t zel_login_get_upload_info(const LOGIN_S_UPLOAD_INFO_PARAM *param);

/** Request of zel_login_get_yrn_config_info. */
typedef struct {
    uint32_t is_logined;   /**< must be non-zero */
    uint32_t reserved;     /**< not read */
    char server_addr[256]; /**< 255 chars + NUL; replaced by the session's server */
    uint32_t server_port;  /**< replaced by the session's port */
    char user_id[128];     /**< 127 chars + NUL; replaced by the session's user */
} LOGIN_S_YRN_CONFIG_PARAM;

/**
 * Fetches the client's configuration file.
 * Reads:   LOGIN_S_YRN_CONFIG_PARAM, copied whole.
 * Answers: LOGIN_E_EVT_DOWNLOAD_YRN_CONFIG_RESULT with the file's text, or
 *          LOGIN_E_EVT_REQUEST_YRN_CONGIG_INFO_RESULT when the address
 *          exchange fails.
 * Returns: 0 (posted), LOGIN_E_ERR_PARAM_INVALID (NULL, is_logined 0),
 *          LOGIN_E_ERR_NOT_INITIALIZED.
 */
ZEL_LOGIN_API uint32_t zel_login_get_yrn_config_info(const LOGIN_S_YRN_CONFIG_PARAM *param);

/** Request of zel_login_request_upload_keylog_url. */
typedef struct {
    uint32_t func_type;  /**< written by the call from the configuration store */
    char echo_text[512]; /**< 511 chars + NUL; returned unchanged */
    char file_name[256]; /**< 255 chars + NUL */
    uint32_t echo_value; /**< returned unchanged */
} LOGIN_S_KEYLOG_URL_PARAM;

/**
 * Asks where a key log may be uploaded.
 * Reads:   LOGIN_S_KEYLOG_URL_PARAM, copied whole after the call wrote the
 *          configured function type into its func_type (the caller's
 *          record is changed).
 * Answers: LOGIN_E_EVT_REQUEST_UPLOAD_KEYLOG_URL_RESULT with
 *          LOGIN_S_UPLOAD_INFO_RESULT (also on failure).
 * Returns: 0 (posted), LOGIN_E_ERR_PARAM_INVALID (NULL),
 *          LOGIN_E_ERR_NOT_INITIALIZED.
 */
ZEL_LOGIN_API uint32_t zel_login_request_upload_keylog_url(LOGIN_S_KEYLOG_URL_PARAM *param);

/** Request of zel_login_request_audio_frequency_upload_info. */
typedef struct {
    uint32_t file_type;  /**< logged only */
    uint8_t net_type;    /**< "netType" */
    char folder[512];    /**< 511 chars + NUL; first part of "fileName" */
    char file_name[256]; /**< 255 chars + NUL; second part of "fileName" */
} LOGIN_S_YRN_UPLOAD_PARAM;

/**
 * Asks where an audio file may be uploaded.
 * Reads:   LOGIN_S_YRN_UPLOAD_PARAM, copied whole.
 * Answers: LOGIN_E_EVT_REQUEST_YRN_URL_RESULT with LOGIN_S_UPLOAD_INFO_RESULT.
 * Returns: 0 (posted), LOGIN_E_ERR_PARAM_INVALID (NULL),
 *          LOGIN_E_ERR_NOT_INITIALIZED.
 */
ZEL_LOGIN_API uint32_t zel_login_request_audio_frequency_upload_info(const LOGIN_S_YRN_UPLOAD_PARAM *param);

/* ---- image audit ---------------------------------------------------------- */

/** Request of zel_login_upload_audit_file. */
typedef struct {
    uint32_t echo_head;  /**< returned unchanged */
    char file_path[512]; /**< 511 chars + NUL; must have an extension */
    char echo_note[64];  /**< 63 chars + NUL; returned unchanged */
    uint32_t echo_tail;  /**< returned unchanged */
} LOGIN_S_AUDIT_FILE_PARAM;

/** Body of LOGIN_E_EVT_GENERATE_IMAGE_AUDIT_JOB_RESULT. */
typedef struct {
    char file_id[64];                 /**< 63 chars + NUL */
    char upload_url[2048];            /**< 2047 chars + NUL */
    char content_type[256];           /**< 255 chars + NUL */
    char http_method[64];             /**< 63 chars + NUL */
    LOGIN_S_AUDIT_FILE_PARAM request; /**< copy of the request */
} LOGIN_S_AUDIT_JOB_RESULT;

/**
 * Creates an image audit job; the application uploads the image itself.
 * Reads:   LOGIN_S_AUDIT_FILE_PARAM, copied whole (not checked).
 * Answers: LOGIN_E_EVT_GENERATE_IMAGE_AUDIT_JOB_RESULT with
 *          LOGIN_S_AUDIT_JOB_RESULT.
 * Returns: 0 (posted), LOGIN_E_ERR_SECURE_FUNC_FAILED (NULL),
 *          LOGIN_E_ERR_NOT_INITIALIZED.
 */
ZEL_LOGIN_API uint32_t zel_login_upload_audit_file(const LOGIN_S_AUDIT_FILE_PARAM *param);

/** Request of zel_login_report_audit_task, returned unchanged as the body of
 * LOGIN_E_EVT_START_IMAGE_AUDIT_JOB_RESULT. */
typedef struct {
    uint32_t echo_head;    /**< returned unchanged */
    uint32_t is_back_scan; /**< 1 or 0 */
    char file_id[68];      /**< 67 chars + NUL; the job's file id */
} LOGIN_S_AUDIT_REPORT_PARAM;

/**
 * Starts the audit of an uploaded image.
 * Reads:   LOGIN_S_AUDIT_REPORT_PARAM, copied whole (not checked).
 * Answers: LOGIN_E_EVT_START_IMAGE_AUDIT_JOB_RESULT with the request record.
 * Returns: 0 (posted), LOGIN_E_ERR_SECURE_FUNC_FAILED (NULL),
 *          LOGIN_E_ERR_NOT_INITIALIZED.
 */
ZEL_LOGIN_API uint32_t zel_login_report_audit_task(const LOGIN_S_AUDIT_REPORT_PARAM *param);

/** Request of zel_login_query_audit_task. */
typedef struct {
    uint32_t echo_head;   /**< not read */
    char query_body[400]; /**< 399 chars + NUL; JSON text sent as it stands */
    uint32_t echo_tail;   /**< returned in the result */
} LOGIN_S_AUDIT_QUERY_PARAM;

/** One entry of LOGIN_S_AUDIT_STATUS_LIST. */
typedef struct {
    uint32_t reserved;     /**< 0 */
    char file_id[64];      /**< 63 chars + NUL */
    uint32_t audit_status; /**< 0 reject, 1 accept, 2 dubious, 3 validate, 4 format error,
                              5 size error, 6 auditing, 7 download error, 8 audit failed */
    uint32_t action;       /**< 0 delete, 1 no-op, 2 re-upload, 3 re-query */
} LOGIN_S_AUDIT_STATUS;

/** Body of LOGIN_E_EVT_LIST_IMAGE_AUDIT_STATUS_RESULT. */
typedef struct {
    uint32_t count;                /**< entries */
    LOGIN_S_AUDIT_STATUS *entries; /**< module's memory, released after the callbacks */
    uint32_t echo_tail;            /**< the request's echo_tail */
} LOGIN_S_AUDIT_STATUS_LIST;

/**
 * Lists the audit status of images.
 * Reads:   LOGIN_S_AUDIT_QUERY_PARAM, copied whole (not checked).
 * Answers: LOGIN_E_EVT_LIST_IMAGE_AUDIT_STATUS_RESULT with
 *          LOGIN_S_AUDIT_STATUS_LIST.
 * Returns: 0 (posted), LOGIN_E_ERR_SECURE_FUNC_FAILED (NULL),
 *          LOGIN_E_ERR_NOT_INITIALIZED.
 */
ZEL_LOGIN_API uint32_t zel_login_query_audit_task(const LOGIN_S_AUDIT_QUERY_PARAM *param);

/* ---- service template, single sign-on, CA version, unbinding --------------- */

/** Request of zel_login_get_service_template. */
typedef struct {
    char corp_id[64];     /**< 63 chars + NUL */
    char region_name[64]; /**< 63 chars + NUL */
    uint32_t conf_mode;   /**< conference mode number */
} LOGIN_S_SERVICE_TEMPLATE_PARAM;

/**
 * Fetches the user service data of the session for another corporation,
 * region or conference mode.
 * Reads:   LOGIN_S_SERVICE_TEMPLATE_PARAM, copied whole.
 * Answers: LOGIN_E_EVT_GET_SERVICE_TEMPLATE_RESULT with LOGIN_S_AUTH_RESULT
 *          (zel_login/models.h) on success, no body on failure.
 * Returns: 0 (posted), LOGIN_E_ERR_PARAM_INVALID (NULL),
 *          LOGIN_E_ERR_NOT_INITIALIZED.
 */
ZEL_LOGIN_API uint32_t zel_login_get_service_template(const LOGIN_S_SERVICE_TEMPLATE_PARAM *param);

/**
 * Asks for the address of a corporation's sign-on page.
 * Reads:   `domain`, the sign-on domain text.
 * Answers: LOGIN_E_EVT_GET_SSO_AUTHORIZE_URL with the address text on
 *          success, no body on failure.
 * Returns: 0 (posted), LOGIN_E_ERR_PARAM_INVALID (NULL),
 *          LOGIN_E_ERR_NOT_INITIALIZED.
 */
ZEL_LOGIN_API uint32_t zel_login_get_sso_authorize_url(const char *domain);

/** Body of LOGIN_E_EVT_QUERY_SSO_SCHEMA_CONFIG_RESULT. */
typedef struct {
    char agent_id[256];          /**< 255 chars + NUL */
    char ios_wx_schema[256];     /**< 255 chars + NUL */
    char android_wx_schema[256]; /**< 255 chars + NUL */
    char app_id[256];            /**< 255 chars + NUL */
} LOGIN_S_SSO_SCHEMA_CONFIG;

/**
 * Asks for the schema configuration of an enterprise messaging application.
 * Reads:   `domain` text, not empty.
 * Answers: LOGIN_E_EVT_QUERY_SSO_SCHEMA_CONFIG_RESULT with
 *          LOGIN_S_SSO_SCHEMA_CONFIG.
 * Returns: 0 (posted), LOGIN_E_ERR_PARAM_INVALID (NULL or empty),
 *          LOGIN_E_ERR_NOT_INITIALIZED.
 */
ZEL_LOGIN_API uint32_t zel_login_query_sso_schema_config(const char *domain);

/** Request of zel_login_unbind_third_app. */
typedef struct {
    char third_app_type[256]; /**< 255 chars + NUL */
} LOGIN_S_UNBIND_THIRD_APP_PARAM;

/**
 * Removes the binding of the account to an outside application.
 * Reads:   LOGIN_S_UNBIND_THIRD_APP_PARAM, copied whole (not checked).
 * Answers: LOGIN_E_EVT_UNBIND_THIRD_APP_RESULT, no body.
 * Returns: 0 (posted), LOGIN_E_ERR_SECURE_FUNC_FAILED (NULL),
 *          LOGIN_E_ERR_NOT_INITIALIZED.
 */
ZEL_LOGIN_API uint32_t zel_login_unbind_third_app(const LOGIN_S_UNBIND_THIRD_APP_PARAM *param);

/** Request of zel_login_query_ca_cert_version. */
typedef struct {
    uint32_t server_port;      /**< terminal-management port */
    char server_addr[256];     /**< 255 chars + NUL */
    char current_version[128]; /**< 127 chars + NUL */
} LOGIN_S_CA_CERT_QUERY_PARAM;

/** Body of LOGIN_E_EVT_QUERY_CA_CERT_VERSION_RESULT. */
typedef struct {
    char caPath[256];         /**< 255 chars + NUL; where the newer CA lies */
    char currentVersion[128]; /**< 127 chars + NUL */
    uint32_t isConsistent;    /**< 1 or 0 */
} LOGIN_S_CA_CERT_VERSION;

/**
 * Asks whether the CA certificate version is current.
 * Reads:   LOGIN_S_CA_CERT_QUERY_PARAM, copied whole.
 * Answers: LOGIN_E_EVT_QUERY_CA_CERT_VERSION_RESULT with LOGIN_S_CA_CERT_VERSION.
 * Returns: 0 (posted), LOGIN_E_ERR_PARAM_INVALID (NULL),
 *          LOGIN_E_ERR_NOT_INITIALIZED.
 */
ZEL_LOGIN_API uint32_t zel_login_query_ca_cert_version(const LOGIN_S_CA_CERT_QUERY_PARAM *param);

ZEL_LOGIN_END_DECL

#endif /* ZEL_LOGIN_MAINTENANCE_H */
