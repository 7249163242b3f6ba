/** @file
 * zel_login/settings.h - process-wide settings: logs, time-outs, proxies,
 * TLS, client headers, capabilities, the room hardware address, fallback
 * address lists, and the device information query.
 *
 * The settings requests (proxy, TLS, headers, capabilities, room address,
 * address lists) are stored on the worker thread in posting order, so every
 * request posted after them uses the new values. They answer with no event;
 * a failure while storing shows only in the log. None survives the process.
 */
#ifndef ZEL_LOGIN_SETTINGS_H
#define ZEL_LOGIN_SETTINGS_H

#include "zel_login/codes.h"
#include "zel_login/common.h"

ZEL_LOGIN_BEGIN_DECL

/* ---- logs ----------------------------------------------------------------- */

/**
 * Starts the logs: the module's "native_sdk.txt" in `log_path` (levels 0 error
 * to 3 debug; the file rotates when it would pass `max_size_kb`) and the
 * common and transfer libraries' own logs in the same directory.
 * Returns 0, or 0xFFFFFFFF when `log_path` is NULL or empty, or when it is too
 * long for a file name (the previous settings then stay).
 */
ZEL_LOGIN_API uint32_t zel_login_log_start(uint32_t log_level, int32_t max_size_kb, uint32_t file_count,
                                           const char *log_path);

/** Kept for callers; the logs end with the process. */
ZEL_LOGIN_API void zel_login_log_stop(void);

/**
 * Sets the module's log file (`log_path` + "/native_sdk.txt"), size limit and
 * level. `file_count` is not used. Returns 0, or 0xFFFFFFFF when the name does
 * not fit (the previous settings then stay).
 */
ZEL_LOGIN_API uint32_t zel_login_set_log_params(uint32_t log_level, int32_t max_size_kb, uint32_t file_count,
                                                const char *log_path);

/** Receives one line of the module's log: `level` 0 error to 3 debug, `line`
 * the text written to native_sdk.txt without its line end (valid during the
 * call only). */
typedef void (*LoginLogCallback)(uint32_t level, const char *line, void *user_data);

/**
 * Hands every line of the module's log to `fn` as well, after the same
 * masking as the file: no password, token or registered identity reaches it
 * in clear. Only lines the log's level lets through arrive, so start the log
 * (zel_login_log_start) to receive any; the call itself may come before or
 * after that. NULL stops the lines. The file is written as before.
 * Threads: `fn` runs on the thread that logs (application, worker, notify
 * or transfer thread), one call at a time. It may call the module's
 * functions (their own lines then go to the file only), but not
 * zel_login_set_log_callback. Once this call returns, the previous `fn` is
 * not running and is not called again.
 * Returns: 0.
 */
ZEL_LOGIN_API uint32_t zel_login_set_log_callback(LoginLogCallback fn, void *user_data);

/* ---- time-outs and device id ---------------------------------------------- */

/** Time-outs and device id, replaced whole. */
typedef struct {
    uint32_t wait_msg_thread;    /**< stored, not used by this module */
    uint32_t failed_retry;       /**< stored, not used by this module */
    uint32_t tcpCreate_time_out; /**< seconds to connect; 10 until set */
    uint32_t tlsCreate_time_out; /**< stored, not used by this module */
    uint32_t request_time_out;   /**< seconds for a whole request; 30 until set */
    char device_id[128];         /**< sent as "X-Device-ID"; init replaces it */
} InitParam;

/**
 * Replaces the time-outs and the device id, on the calling thread.
 * Reads:   InitParam, copied whole (call it before zel_login_init, or pass
 *          the device id in the record: it replaces the one init stored).
 * Answers: no event.
 * Returns: 0, or 1 for a NULL record.
 */
ZEL_LOGIN_API uint32_t zel_login_set_init_param(const InitParam *param);

/* ---- proxies -------------------------------------------------------------- */

/** The HTTP proxy of every later request. */
typedef struct {
    uint32_t server_port; /**< proxy port */
    char server_uri[256]; /**< proxy host or URI, terminated; "" = no proxy */
    char user_name[129];  /**< proxy user, terminated; never logged */
    char password[129];   /**< proxy password, terminated; never logged */
} HttpProxyParam;         /**< caller's memory, copied by the call */

/**
 * Sets the proxy that every later request goes through.
 * Reads:   HttpProxyParam, copied whole; kept only in protected form.
 * Answers: no event.
 * Returns: 0 (posted), LOGIN_E_ERR_PARAM_INVALID for NULL,
 *          LOGIN_E_ERR_NOT_INITIALIZED before init.
 */
ZEL_LOGIN_API uint32_t zel_login_set_proxy(const HttpProxyParam *param);

/**
 * Sets the inner HTTP proxy (inner-network requests).
 * Reads:   HttpProxyParam, copied whole; kept only in protected form.
 * Answers: no event.
 * Returns: as zel_login_set_proxy.
 */
ZEL_LOGIN_API uint32_t zel_login_set_inner_http_proxy(const HttpProxyParam *param);

/* ---- TLS ------------------------------------------------------------------ */

/** Fixed layout (1800 bytes): the transfer library takes it unchanged. */
typedef struct {
    char ca_cert_path[512];       /**< CA file, terminated */
    char client_cert_path[512];   /**< client certificate file, terminated; "" = none */
    char client_key_path[512];    /**< client private key file, terminated */
    char client_privkey_pwd[256]; /**< private key password, terminated; never logged */
    uint32_t verify_mode;         /**< non-zero: verify the server's certificate */
    uint32_t verify_server_mode;  /**< non-zero: verify the server's host name */
} TlsParam;                       /**< caller's memory, copied by the call */

/**
 * Replaces the TLS settings of every later request (and of the upgrade
 * download).
 * Reads:   TlsParam, copied whole; kept only in protected form.
 * Answers: no event.
 * Returns: 0 (posted), LOGIN_E_ERR_PARAM_INVALID for NULL,
 *          LOGIN_E_ERR_NOT_INITIALIZED before init.
 */
ZEL_LOGIN_API uint32_t zel_login_set_tls_param(const TlsParam *param);

/* ---- client identification ------------------------------------------------ */

/** The values that identify the client in every request. */
typedef struct {
    char version[128];      /**< client version, terminated */
    char app_id[128];       /**< application id, terminated */
    char os_name[192];      /**< platform, terminated */
    char device_model[128]; /**< device model, terminated */
    char user_agent[256];   /**< "User-Agent" value, terminated */
} UsgHttpHeader;            /**< caller's memory, copied by the call */

/**
 * Sets the client header values that every later request sends.
 * Reads:   UsgHttpHeader, copied whole.
 * Answers: no event.
 * Returns: 0 (posted), LOGIN_E_ERR_PARAM_INVALID for NULL,
 *          LOGIN_E_ERR_NOT_INITIALIZED before init.
 */
ZEL_LOGIN_API uint32_t zel_login_set_usg_http_header(const UsgHttpHeader *param);

/** 21 flags, each 0 or 1 (84 bytes, no padding). */
typedef struct {
    uint32_t isSupportCohosts;                      /**< 1: supported */
    uint32_t isSupportInviteSharing;                /**< 1: supported */
    uint32_t isSupportSwitchGuestAudience;          /**< 1: supported */
    uint32_t isSupportWaitingRoom;                  /**< 1: supported */
    uint32_t isSupportInviteTurnOnMicrophone;       /**< 1: supported */
    uint32_t isSupportInviteOpenCamera;             /**< 1: supported */
    uint32_t isSupportPrivateChat;                  /**< 1: supported */
    uint32_t isSupportClientLocalRecording;         /**< 1: supported */
    uint32_t isSupportChairmanCloseCamera;          /**< 1: supported */
    uint32_t isSupportGuestWaiting;                 /**< 1: supported */
    uint32_t isSupportRequestAnnotation;            /**< 1: supported */
    uint32_t isSupportBreakoutConf;                 /**< 1: supported */
    uint32_t isSupportIvrPlay;                      /**< 1: supported */
    uint32_t isSupportWaitingRoomChat;              /**< 1: supported */
    uint32_t isSupportRequestCloudRecord;           /**< 1: supported */
    uint32_t isSupportRequestLocalRecordAbility;    /**< 1: supported */
    uint32_t isSupportCustomErrorCode;              /**< 1: supported */
    uint32_t isSupportVoiceCtrlParticipantView;     /**< 1: supported */
    uint32_t isSupportEnableWaterMarkInConf;        /**< 1: supported */
    uint32_t isSupportEnableForbidScreenShotInConf; /**< 1: supported */
    uint32_t isSupportParticipantCarouselByServer;  /**< 1: supported */
} ClientCapability;                                 /**< caller's memory, copied by the call */

/**
 * Sets the capabilities that temporary-user and anonymous requests announce.
 * Reads:   ClientCapability, copied whole.
 * Answers: no event.
 * Returns: 0 (posted), LOGIN_E_ERR_PARAM_INVALID for NULL,
 *          LOGIN_E_ERR_NOT_INITIALIZED before init.
 */
ZEL_LOGIN_API uint32_t zel_login_set_client_capability(const ClientCapability *param);

/**
 * Sets the room device's hardware address that sign-in and the service
 * template send; it is masked in every later log line.
 * Reads:   `mac_addr`, terminated; cut to 31 characters.
 * Answers: no event.
 * Returns: 0 (posted), LOGIN_E_ERR_PARAM_INVALID for NULL,
 *          LOGIN_E_ERR_NOT_INITIALIZED before init.
 */
ZEL_LOGIN_API uint32_t zel_login_set_smartroom_param(const char *mac_addr);

/* ---- fallback address lists ----------------------------------------------- */

/** The global fallback addresses (8 bytes, no pointers), handed to the
 * tracking library unchanged: up to two IPv4 addresses appended to the
 * addresses of every host name. */
typedef struct {
    uint8_t ipv4[2][4]; /**< network byte order; 0.0.0.0 = entry unused */
} LOGIN_S_GLOBAL_GUARANTEED_IP_ADDRESSES;

/**
 * Hands the global fallback address record to the tracking library.
 * Reads:   LOGIN_S_GLOBAL_GUARANTEED_IP_ADDRESSES, copied whole.
 * Answers: no event.
 * Returns: 0 (posted), LOGIN_E_ERR_PARAM_INVALID for NULL,
 *          LOGIN_E_ERR_NOT_INITIALIZED before init.
 */
ZEL_LOGIN_API uint32_t
zel_login_set_global_guaranteed_ip_addresses(const LOGIN_S_GLOBAL_GUARANTEED_IP_ADDRESSES *param);

/**
 * Hands the fallback addresses by host to the tracking library; each call
 * replaces the previous list, "" clears it.
 * Reads:   `addresses`, terminated:
 *          "host=addr[,addr...][;host=addr[,addr...]...]".
 * Answers: no event.
 * Returns: 0 (posted), LOGIN_E_ERR_PARAM_INVALID for NULL,
 *          LOGIN_E_ERR_NOT_INITIALIZED before init.
 */
ZEL_LOGIN_API uint32_t zel_login_set_guaranteed_ip_addresses(const char *addresses);

/* ---- device information --------------------------------------------------- */

/** The body of LOGIN_E_EVT_GET_DEVICE_INFO_RESULT. */
typedef struct {
    uint32_t cpu_id_count; /**< always 0 */
    char **cpu_id;         /**< always NULL */
    uint32_t mac_count;    /**< entries of `mac` */
    char **mac;            /**< mac_count texts of char[32], "AA-BB-CC-DD-EE-FF";
                              module's memory, valid during the callback */
    char *guid;            /**< always NULL */
} DeviceInfoResult;

/**
 * Lists the hardware addresses of the machine's network adapters (loopback
 * and all-zero addresses left out).
 * Reads:   nothing.
 * Answers: LOGIN_E_EVT_GET_DEVICE_INFO_RESULT, param1 0, DeviceInfoResult
 *          (a count of 0 when the list cannot be read).
 * Returns: 0 (posted), LOGIN_E_ERR_NOT_INITIALIZED before init.
 */
ZEL_LOGIN_API uint32_t zel_login_get_device_info(void);

ZEL_LOGIN_END_DECL

#ifdef __cplusplus
static_assert(sizeof(TlsParam) == 1800, "TlsParam is exchanged byte for byte");
static_assert(offsetof(TlsParam, verify_mode) == 1792, "TlsParam.verify_mode at 1792");
static_assert(sizeof(ClientCapability) == 84, "ClientCapability is 21 u32 flags");
#endif

#endif /* ZEL_LOGIN_SETTINGS_H */
