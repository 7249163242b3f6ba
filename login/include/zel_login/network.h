/** @file
 * zel_login/network.h - firewall and port detection; region, device-resource
 * and detection-token queries, SIP status report and survey.
 *
 * Records are laid out with natural C alignment for LP64 unless marked
 * packed; text members are zero-terminated char arrays whose width includes
 * the terminator. Request records are the caller's memory, copied by the
 * call; result records are the module's memory, valid only during the
 * callback.
 */
#ifndef ZEL_LOGIN_NETWORK_H
#define ZEL_LOGIN_NETWORK_H

#include "zel_login/auth.h"
#include "zel_login/codes.h"
#include "zel_login/common.h"
#include "zel_login/models.h"

ZEL_LOGIN_BEGIN_DECL

/* ---- firewall and port detection ------------------------------------------ */

#define LOGIN_MAX_STG_SERVER_NUM 4   /**< StgServerList slots of each kind */
#define LOGIN_MAX_DETECT_GROUP_NUM 7 /**< PortDetectGroupList.groups */
#define LOGIN_MAX_DETECT_ENTRY_NUM 4 /**< PortDetectGroup.entries */

/** One tunnel server to probe. */
typedef struct {
    uint32_t port;    /**< low 16 bits used; 0 = slot not used */
    char server[256]; /**< 255 chars + NUL; host name or address */
} StgServer;

/** The tunnel servers of a single-port probe. */
typedef struct {
    uint32_t num_of_stg;                                /**< slots used, 1 to 4 */
    StgServer first_servers[LOGIN_MAX_STG_SERVER_NUM];  /**< probed with detection type 2 */
    StgServer second_servers[LOGIN_MAX_STG_SERVER_NUM]; /**< probed with detection type 1 */
} StgServerList;

#pragma pack(push, 1)
/** One port to probe (packed, 260 bytes). */
typedef struct {
    uint16_t port;    /**< port */
    uint8_t kind;     /**< handed to the network tools unchanged */
    char server[257]; /**< 256 chars + NUL; host name or address */
} PortDetectEntry;
#pragma pack(pop)

/** Up to four ports probed together. */
typedef struct {
    uint32_t num;                                        /**< entries used, 0 to 4 */
    PortDetectEntry entries[LOGIN_MAX_DETECT_ENTRY_NUM]; /**< the ports */
} PortDetectGroup;

/** The groups of a port probe. */
typedef struct {
    uint32_t num_of_group;                              /**< groups used, 1 to 7 */
    PortDetectGroup groups[LOGIN_MAX_DETECT_GROUP_NUM]; /**< the groups */
} PortDetectGroupList;

/** The record handed to the network tools' any-port probe: fixed layout,
 * little-endian, 3768 bytes, zero-filled before use. */
typedef struct {
    uint8_t address[20]; /**< the common library's address record of the server */
    uint8_t zero1[108];  /**< 0 */
    uint16_t port;       /**< at 128 */
    uint8_t kind;        /**< at 130 */
    uint8_t zero2;       /**< 0 */
} AnyPortDetectEntry;    /**< 132 bytes */

/** One group of the any-port record (536 bytes). */
typedef struct {
    uint32_t count;                                         /**< entries used */
    uint8_t zero[4];                                        /**< 0 */
    AnyPortDetectEntry entries[LOGIN_MAX_DETECT_ENTRY_NUM]; /**< at 8 + 132 e */
} AnyPortDetectGroup;                                       /**< 536 bytes */

/** The whole any-port record (3768 bytes). */
typedef struct {
    uint32_t group_count;                                  /**< groups used */
    uint8_t zero[12];                                      /**< 0 */
    AnyPortDetectGroup groups[LOGIN_MAX_DETECT_GROUP_NUM]; /**< at 16 + 536 g */
} AnyPortDetectRequest;                                    /**< 3768 bytes */

/** One report of the any-port probe (208 bytes), the body of
 * LOGIN_E_EVT_FIREWALL_DETECT_ANY_PORT_RESULT. `kind` 0 reports one entry
 * (value = its firewall mode), 1 one group (value = bit e set for each
 * reachable entry e), 2 the end, once and last (value = reachable entries,
 * modes = every entry's mode, 0xFF for an entry not used). Firewall modes:
 * 0 reachable, 1 refused, 2 no answer within the time limit (2 s per
 * probe), 3 the server text gave no address. */
typedef struct {
    uint32_t result;    /**< 0, or non-zero when the module stopped first */
    uint32_t kind;      /**< 0 entry, 1 group, 2 end */
    uint32_t value;     /**< see above */
    int32_t num;        /**< the call's num */
    uint32_t group;     /**< entry and group reports */
    uint32_t entry;     /**< entry reports */
    uint16_t port;      /**< entry reports */
    uint8_t entry_kind; /**< entry reports: the entry's kind */
    uint8_t reserved0;  /**< 0 */
    uint8_t modes[LOGIN_MAX_DETECT_GROUP_NUM][LOGIN_MAX_DETECT_ENTRY_NUM]; /**< end report */
    uint8_t reserved[152];                                                 /**< 0 */
} AnyPortDetectReport;                                                     /**< 208 bytes */

/**
 * Probes whether TCP connections to the tunnel servers get through the
 * local firewall. For each used slot (1 to num_of_stg) the first server is
 * probed with detection type 2 and the second with type 1; a port of 0
 * skips that server. Runs on the caller's thread without module state and
 * returns once the probes are started (even before zel_login_init).
 * Answers: one LOGIN_E_EVT_FIREWALL_DETECT_RESULT per probe, param1 the
 *          result (0: probed), param2 the firewall mode (see
 *          AnyPortDetectReport), from the network tools' thread.
 * Returns: 0, LOGIN_E_ERR_PARAM_INVALID (NULL, num_of_stg 0 or above 4, a
 *          used server text not terminated within its 256 bytes).
 */
ZEL_LOGIN_API uint32_t zel_login_firewall_detect(int32_t num, const StgServerList *list);

/**
 * Probes the ports of up to seven groups of up to four servers side by
 * side. Host names are resolved on the caller's thread, so the call may
 * wait for the DNS time-outs; address literals need no resolution.
 * Answers, from the network tools' thread, by report kind:
 *          0: LOGIN_E_EVT_FIREWALL_DETECT_RESULT (result, firewall mode);
 *          1: LOGIN_E_EVT_FIREWALL_DETECT_3PORT_RESULT (result, mask);
 *          2: LOGIN_E_EVT_FIREWALL_DETECT_ANY_PORT_RESULT (result, 0,
 *             AnyPortDetectReport).
 * Returns: the network tools' result (0 started, 1 refused, 2 not
 *          started, 3 out of memory), LOGIN_E_ERR_PARAM_INVALID (NULL,
 *          num_of_group 0 or above 7, a group num above 4, a used server
 *          text not terminated within its 257 bytes).
 */
ZEL_LOGIN_API uint32_t zel_login_firewall_detect_any_port(int32_t num, const PortDetectGroupList *groups);

/* ---- region queries ------------------------------------------------------- */
/* The asynchronous queries (zel_login_query_region_info,
 * zel_login_query_device_resource) report a transfer that got no answer at
 * all with the transfer library's own result in param1 (e.g. 105 refused,
 * 128 timed out), not a module code; every other failure is a module code or
 * the service's "returnCode" / error code. Their events always carry the
 * record, zero on failure. */

/** Request of zel_login_query_region_info. */
typedef struct {
    char conf_id[16];   /**< 15 chars + NUL */
    char password[256]; /**< 255 chars + NUL; conference password; secret */
} LOGIN_S_REGION_INFO_PARAM;

/** Body of LOGIN_E_EVT_QUERY_REGION_INFO_RESULT, always delivered. */
typedef struct {
    char region_ip[256]; /**< 255 chars + NUL */
    char uuid[128];      /**< 127 chars + NUL */
} LOGIN_S_REGION_INFO;

/**
 * Asks which region address serves a conference.
 * Reads:   LOGIN_S_REGION_INFO_PARAM, copied whole (not checked).
 * Answers: LOGIN_E_EVT_QUERY_REGION_INFO_RESULT with LOGIN_S_REGION_INFO.
 * Returns: 0 (posted), LOGIN_E_ERR_SECURE_FUNC_FAILED (NULL),
 *          LOGIN_E_ERR_NOT_INITIALIZED.
 */
ZEL_LOGIN_API uint32_t zel_login_query_region_info(const LOGIN_S_REGION_INFO_PARAM *param);

/** Request of zel_login_query_region_control_info(_ex). */
typedef struct {
    uint32_t nonce_type; /**< type of the nonce fetched first */
    char conf_id[16];    /**< 15 chars + NUL */
    char password[256];  /**< 255 chars + NUL; secret */
} LOGIN_S_REGION_CONTROL_PARAM;

/** Body of LOGIN_E_EVT_QUERY_REGION_CONTROL_INFO_RESULT and
 * LOGIN_E_EVT_QUERY_REGION_CONTROL_INFO_EX_RESULT, always delivered. */
typedef struct {
    LOGIN_S_NONCE_INFO nonce;   /**< the nonce fetched first (zel_login/auth.h) */
    LOGIN_S_REGION_INFO region; /**< the region answer */
} LOGIN_S_REGION_CONTROL_INFO;

/**
 * Fetches a nonce, then the region address of a conference.
 * Reads:   LOGIN_S_REGION_CONTROL_PARAM, copied whole (not checked).
 * Answers: LOGIN_E_EVT_QUERY_REGION_CONTROL_INFO_RESULT with
 *          LOGIN_S_REGION_CONTROL_INFO.
 * Returns: 0 (posted), LOGIN_E_ERR_SECURE_FUNC_FAILED (NULL),
 *          LOGIN_E_ERR_NOT_INITIALIZED.
 */
ZEL_LOGIN_API uint32_t zel_login_query_region_control_info(const LOGIN_S_REGION_CONTROL_PARAM *param);

/**
 * As zel_login_query_region_control_info, with the extended answer form.
 * Reads:   LOGIN_S_REGION_CONTROL_PARAM, copied whole (not checked).
 * Answers: LOGIN_E_EVT_QUERY_REGION_CONTROL_INFO_EX_RESULT with
 *          LOGIN_S_REGION_CONTROL_INFO.
 * Returns: 0 (posted), LOGIN_E_ERR_SECURE_FUNC_FAILED (NULL),
 *          LOGIN_E_ERR_NOT_INITIALIZED.
 */
ZEL_LOGIN_API uint32_t zel_login_query_region_control_info_ex(const LOGIN_S_REGION_CONTROL_PARAM *param);

/* ---- device resources ----------------------------------------------------- */

/** Body of LOGIN_E_EVT_QUERY_DEVICE_RESOURCE_RESULT, always delivered. */
typedef struct {
    uint32_t conf_call_available;     /**< 1 or 0 */
    char conf_call_expire_date[64];   /**< 63 chars + NUL */
    uint32_t has_special_vmr;         /**< 1 or 0 */
    char special_vmr_id[128];         /**< 127 chars + NUL */
    char vmr_id[32];                  /**< 31 chars + NUL */
    char special_vmr_expire_date[64]; /**< 63 chars + NUL */
    char gust_pwd[256];               /**< 255 chars + NUL; guest password; secret */
    uint32_t max_parties;             /**< participants */
    uint32_t duration;                /**< minutes */
    uint32_t special_vmr_status;      /**< as the service defines it */
    uint32_t access_res_status;       /**< as the service defines it */
    char access_res_expire_date[64];  /**< 63 chars + NUL */
    uint32_t res_expire_notify;       /**< 1 or 0 */
    uint32_t enable_share_vmr;        /**< 1 or 0 */
    uint32_t conf_status;             /**< as the service defines it */
} LOGIN_S_DEVICE_RESOURCE;

/**
 * Queries the conference and meeting-room resources of the member.
 * Reads:   nothing.
 * Answers: LOGIN_E_EVT_QUERY_DEVICE_RESOURCE_RESULT with LOGIN_S_DEVICE_RESOURCE.
 * Returns: 0 (posted), LOGIN_E_ERR_NOT_INITIALIZED.
 */
ZEL_LOGIN_API uint32_t zel_login_query_device_resource(void);

/* ---- detection tokens ----------------------------------------------------- */

#define LOGIN_MAX_DETECT_SITE_NUM 10 /**< LOGIN_S_DETECT_TOKEN_PARAM.site_id */

/** Request of zel_login_refresh_detect_token. */
typedef struct {
    uint32_t site_count;                         /**< non-zero; at most 10 are sent */
    char site_id[LOGIN_MAX_DETECT_SITE_NUM][65]; /**< 64 chars + NUL each */
} LOGIN_S_DETECT_TOKEN_PARAM;

/**
 * Renews the tokens for probing the sites' detection servers.
 * Reads:   LOGIN_S_DETECT_TOKEN_PARAM, copied whole.
 * Answers: LOGIN_E_EVT_REFRESH_DETECT_TOKEN_RESULT with
 *          LOGIN_S_DETECT_TOKEN_LIST (zel_login/models.h).
 * Returns: 0 (posted), LOGIN_E_ERR_PARAM_INVALID (NULL, site_count 0),
 *          LOGIN_E_ERR_NOT_INITIALIZED.
 */
ZEL_LOGIN_API uint32_t zel_login_refresh_detect_token(const LOGIN_S_DETECT_TOKEN_PARAM *param);

/* ---- SIP status and survey ------------------------------------------------ */

/** Request of zel_login_report_sip_register_status. */
typedef struct {
    char room_id[32];             /**< 31 chars + NUL */
    char version[132];            /**< 131 chars + NUL */
    uint32_t sip_register_status; /**< registration state */
} LOGIN_S_SIP_REGISTER_STATUS_PARAM;

/**
 * Reports the room device's SIP registration state.
 * Reads:   LOGIN_S_SIP_REGISTER_STATUS_PARAM, copied whole.
 * Answers: LOGIN_E_EVT_REPORT_SIP_REGISTER_STATUS_RESULT, no body.
 * Returns: 0 (posted), LOGIN_E_ERR_PARAM_INVALID (NULL),
 *          LOGIN_E_ERR_NOT_INITIALIZED.
 */
ZEL_LOGIN_API uint32_t zel_login_report_sip_register_status(const LOGIN_S_SIP_REGISTER_STATUS_PARAM *param);

/** Request of zel_login_submit_nss_survey. */
typedef struct {
    char conf_id[16];     /**< 15 chars + NUL */
    char sub_name[128];   /**< 127 chars + NUL */
    char sub_remark[256]; /**< 255 chars + NUL */
} LOGIN_S_NSS_SURVEY_PARAM;

/**
 * Submits the answer to the conference survey.
 * Reads:   LOGIN_S_NSS_SURVEY_PARAM, copied whole (not checked).
 * Answers: LOGIN_E_EVT_SUBMIT_NSS_SURVEY_RESULT, no body.
 * Returns: 0 (posted), LOGIN_E_ERR_SECURE_FUNC_FAILED (NULL),
 *          LOGIN_E_ERR_NOT_INITIALIZED.
 */
ZEL_LOGIN_API uint32_t zel_login_submit_nss_survey(const LOGIN_S_NSS_SURVEY_PARAM *param);

ZEL_LOGIN_END_DECL

#endif /* ZEL_LOGIN_NETWORK_H */
