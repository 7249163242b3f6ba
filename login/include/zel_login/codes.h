/** @file
 * zel_login/codes.h - request ids, event ids and result codes.
 *
 * These numbers are part of the interface: applications switch on them.
 * The lists are append-only; a value is never renumbered or reused.
 */
#ifndef ZEL_LOGIN_CODES_H
#define ZEL_LOGIN_CODES_H

/* ---- request ids (the worker queue's dispatch rows) ---------------------- */

#define LOGIN_E_SET_PROXY 1                     /**< store the proxy settings */
#define LOGIN_E_CHANG_PWD 2                     /**< change the password */
#define LOGIN_E_GET_PROJECTION_CODE 3           /**< obtain a projection code */
#define LOGIN_E_GETNONCE 4                      /**< obtain a nonce */
#define LOGIN_E_GETNONCE_BY_TYPE 5              /**< obtain a nonce of a given type */
#define LOGIN_E_SET_TLS_PARAMS 6                /**< store the TLS parameters */
#define LOGIN_E_GET_TEMPUSER_CONFINFO 7         /**< temporary user from conference information */
#define LOGIN_E_GET_TEMPUSER_RANDOM 8           /**< temporary user from a random code */
#define LOGIN_E_QUERY_VERSION_INFO 9            /**< version query */
#define LOGIN_E_DOWNLOAD_UPGRADE_FILE 10        /**< start the upgrade download */
#define LOGIN_E_LOGOUT 11                       /**< sign out */
#define LOGIN_E_REQUEST_UPLOAD_INFO 12          /**< obtain upload addresses */
#define LOGIN_E_REQUEST_YRN_CONFIG_INFO 13      /**< obtain the configuration-file address */
#define LOGIN_E_GET_DEVICE_INFO 14              /**< list the hardware addresses of the network adapters */
#define LOGIN_E_CANCEL_DOWNLOAD_UPGRADE 15      /**< cancel the upgrade download */
#define LOGIN_E_AUTH_LOGIN_AND_GET_USER_DATA 16 /**< sign in and fetch the user's service data */
#define LOGIN_E_REG_SET_SERVER_INFO 17          /**< set the registration server */
#define LOGIN_E_REG_REQUEST_VERIFY_CODE 18      /**< registration: request a verification code */
#define LOGIN_E_REG_REQUEST_SLIDER 19           /**< registration: request a slider puzzle */
#define LOGIN_E_REG_CHECK_SLIDER 20             /**< registration: check the slider answer */
#define LOGIN_E_MEMBER_PRE_VERIFY 21            /**< registration: pre-verify a member */
#define LOGIN_E_USER_REGISTER 22                /**< register a user */
#define LOGIN_E_RESET_PASS_WORD 23              /**< reset a password */
#define LOGIN_E_PWD_SEND_VERIFICATION_CODE 24   /**< send a verification code */
#define LOGIN_E_CHECK_VERIFICATION_CODE 25      /**< check a verification code */
#define LOGIN_E_REGISTER_CORP 26                /**< register a corporation */
#define LOGIN_E_CANCLE_CORP 27                  /**< cancel a corporation */
#define LOGIN_E_QUERY_USER_INFO 28              /**< query user information */
#define LOGIN_E_SET_USG_HTTP_HEAD 29            /**< store the client header values */
#define LOGIN_E_REFRESH_DETECT_TOKEN 30         /**< refresh the detection token */
#define LOGIN_E_REQUEST_UPLOAD_KEYLOG_URL 31    /**< obtain the key-log upload address */
#define LOGIN_E_GET_SERVICE_TEMPLATE 32         /**< fetch the service template */
#define LOGIN_E_GET_SSO_AUTHORIZE_URL 34        /**< obtain the single-sign-on address */
#define LOGIN_E_QUERY_INVITATION_CODE 35        /**< query an invitation code */
#define LOGIN_E_QUERY_CORP_RESOURCE 36          /**< query the corporation's resources */
#define LOGIN_E_CHANGE_SITE_REQUEST 37          /**< the handler does nothing and returns 0 */
#define LOGIN_E_QUERY_CORPAPPLICANT 38          /**< list corporation applicants */
#define LOGIN_E_DEAL_CORPAPPLICANT 39           /**< accept or reject one applicant */
#define LOGIN_E_DEAL_CORPAPPLICANT_ALL 40       /**< accept or reject all applicants */
#define LOGIN_E_QUICK_GET_TEMPUSER_CONFINFO 41  /**< quick anonymous join */
#define LOGIN_E_SET_CLIENT_CAPABILITY 45        /**< store the client capabilities */
#define LOGIN_E_TIMER_DOWNLOAD_UPGRADE 46       /**< check download progress */
#define LOGIN_E_CHANGE_USER_INFO 47             /**< change a user property */
#define LOGIN_E_CONFIG_SMART_ROOM_PARAM 48      /**< store the room-device parameter */
#define LOGIN_E_REQUEST_AUDIO_FREQUENCY_UPLOAD_INFO 49 /**< obtain the audio upload address */
/** hand fallback addresses to the tracking library */
#define LOGIN_E_SET_GLOBAL_GUARANTEED_IP_ADDRESSES 50
#define LOGIN_E_QUERY_DEVICE_RESOURCE 51            /**< query device resources */
#define LOGIN_E_QUERY_REGION_INFO 52                /**< query region information */
#define LOGIN_E_REPORT_SIP_REGISTER_STATUS 53       /**< report the SIP registration status to the service */
#define LOGIN_E_QUERY_REGION_CONTROL_INFO 54        /**< query region control information */
#define LOGIN_E_SCAN_JOIN_CONF_INFO 55              /**< scan-to-join */
#define LOGIN_E_SUBMIT_NSS_SURVEY 56                /**< submit a satisfaction survey */
#define LOGIN_E_REQUEST_CONTROLLER_SLIDER 57        /**< pairing: request a slider puzzle */
#define LOGIN_E_CHECK_CONTROLLER_SLIDER 58          /**< pairing: check the slider answer */
#define LOGIN_E_REQUEST_CREDENTIAL 59               /**< pairing: request a credential */
#define LOGIN_E_REQUEST_OFFLINE_PAIR 60             /**< pairing: request offline pairing */
#define LOGIN_E_REPORT_LINK_INFO 61                 /**< pairing: report link information */
#define LOGIN_E_UNBIND_PAIR_LINK 62                 /**< pairing: unbind a link */
#define LOGIN_E_OFFLINE_PAIR_AUTH 63                /**< pairing: offline pairing authentication */
#define LOGIN_E_QUERY_NONCE_TICKET 64               /**< pairing: query a nonce ticket */
#define LOGIN_E_QUERY_SSO_SCHEMA_CONFIG 65          /**< query the single-sign-on schema */
#define LOGIN_E_UNBIND_THIRD_APP 66                 /**< unbind the account of an external application */
#define LOGIN_E_DEPRECATED_SDK_CHECK 67             /**< SDK deprecation check */
#define LOGIN_E_UPLOAD_AUDIT_FILE 68                /**< image audit: create a job */
#define LOGIN_E_REPORT_AUDIT_TASK 69                /**< image audit: start a job */
#define LOGIN_E_QUERY_AUDIT_TASK 70                 /**< image audit: list job states */
#define LOGIN_E_ANONYMOUSE_AUTH_CONF 71             /**< anonymous conference authentication */
#define LOGIN_E_ANONYMOUSE_SEND_SMS 72              /**< anonymous access: send an SMS code */
#define LOGIN_E_ANONYMOUSE_GET_SLIDER 73            /**< anonymous access: request a slider puzzle */
#define LOGIN_E_ANONYMOUSE_CHCECK_SLIDER 74         /**< anonymous access: check the slider answer */
#define LOGIN_E_ANONYMOUSE_GET_CONF_INFO 75         /**< anonymous access: conference information */
#define LOGIN_E_ANONYMOUSE_SET_SERVER_PARAM 76      /**< anonymous access: store the server parameter */
#define LOGIN_E_JOIN_CASCADING_CONF 77              /**< join a cascaded conference */
#define LOGIN_E_QUERY_CA_CERT_VERSION 78            /**< query the CA certificate version */
#define LOGIN_E_QUERY_REGION_CONTROL_INFO_EX 79     /**< query region control information, extended */
#define LOGIN_E_REG_SET_SINK_SERVER_INFO 80         /**< set the sink server */
#define LOGIN_E_SWITCH_TO_SINK_MODE_NOTIFY 81       /**< announce the switch to sink mode */
#define LOGIN_E_SET_INNER_HTP_PROXY 82              /**< store the inner HTTP proxy settings */
#define LOGIN_E_SET_GUARANTEED_IP_ADDRESSES 83      /**< hand fallback addresses to the tracking library */
#define LOGIN_E_TIMER_GLOBAL_FAULT_DETECT 84        /**< run one fault-detection pass */
#define LOGIN_E_CONTROL_GLOBAL_FAULT_CHECK_TIMER 85 /**< start or stop the fault-detection timer */
#define LOGIN_E_EVT_GLOBAL_MCS_PROBE_CHECK 86       /**< evaluate the takeover probe result */

/* ---- event ids (param1 is the operation's result code) ------------------- */

/** @name Event ids
 * The first argument of the callback. param1 is the operation's result code;
 * each request's function names the event it answers with and its body.
 * @{ */
#define LOGIN_E_EVT_BEGIN 0x8F000000u /**< the lower bound of the event ids */
#define LOGIN_E_EVT_PASSWORD_CHANGEED_RESULT 0x8F000001u
#define LOGIN_E_EVT_GET_NONCE_RESULT 0x8F00000Cu
#define LOGIN_E_EVT_FIREWALL_DETECT_RESULT 0x8F00000Fu
#define LOGIN_E_EVT_GET_PROJECTION_CODE_RESULT 0x8F000016u
#define LOGIN_E_EVT_GET_TEMPUSER_RESULT 0x8F00001Au
#define LOGIN_E_EVT_QUERY_VERSION_RESULT 0x8F000027u
#define LOGIN_E_EVT_DOWNLOAD_PROGRESS 0x8F000028u
#define LOGIN_E_EVT_DOWNLOAD_UPGRADE_RESULT 0x8F000029u
#define LOGIN_E_EVT_LOGOUT_RESULT 0x8F00002Au
#define LOGIN_E_EVT_REQUEST_UPLOAD_INFO_RESULT 0x8F00002Bu
#define LOGIN_E_EVT_REQUEST_YRN_CONGIG_INFO_RESULT 0x8F000031u
#define LOGIN_E_EVT_DOWNLOAD_YRN_CONFIG_RESULT 0x8F000032u
#define LOGIN_E_EVT_GET_DEVICE_INFO_RESULT 0x8F000033u
#define LOGIN_E_EVT_FIREWALL_DETECT_3PORT_RESULT 0x8F000035u
#define LOGIN_E_EVT_FIREWALL_DETECT_ANY_PORT_RESULT 0x8F000036u
#define LOGIN_E_EVT_USG_AUTHORIZE_USERDATA_RESULT 0x8F000037u
#define LOGIN_E_EVT_REG_REQUEST_VERIFY_CODE_RESULT 0x8F000038u
#define LOGIN_E_EVT_REG_REQUEST_SLIDER_RESULT 0x8F000039u
#define LOGIN_E_EVT_REG_CHECK_SLIDER_RESULT 0x8F00003Au
#define LOGIN_E_EVT_MEMBER_PRE_VERIFY_RESULT 0x8F00003Bu
#define LOGIN_E_EVT_USER_REGISTER_RESULT 0x8F00003Cu
#define LOGIN_E_EVT_USG_RESET_PASS_WORD_RESULT 0x8F00003Du
#define LOGIN_E_EVT_PWD_SEND_VERIFY_CODE_RESULT 0x8F00003Eu
#define LOGIN_E_EVT_PWD_CHECK_VERIFY_CODE_RESULT 0x8F00003Fu
#define LOGIN_E_EVT_USG_REGISTER_CORP_RESULT 0x8F000040u
#define LOGIN_E_EVT_USG_CANCLE_CORP_RESULT 0x8F000041u
#define LOGIN_E_EVT_QUERY_USER_INFO_RESULT 0x8F000043u
#define LOGIN_E_EVT_REFRESH_DETECT_TOKEN_RESULT 0x8F000044u
#define LOGIN_E_EVT_USG_BINDACCOUNT_BY_WECHAT_RESULT 0x8F000045u
#define LOGIN_E_EVT_REQUEST_UPLOAD_KEYLOG_URL_RESULT 0x8F000046u
#define LOGIN_E_EVT_GET_SERVICE_TEMPLATE_RESULT 0x8F000047u
#define LOGIN_E_EVT_GET_SSO_AUTHORIZE_URL 0x8F000049u
#define LOGIN_E_EVT_QUERY_INVITATION_CODE_RESULT 0x8F00004Au
#define LOGIN_E_EVT_QUERY_CORP_RESOURCE_RESULT 0x8F00004Bu
#define LOGIN_E_EVT_USG_CHANGE_SITE_REQUEST_NOTIFY 0x8F00004Cu
#define LOGIN_E_EVT_QUERY_CORPAPPLICANT_RESULT 0x8F00004Du
#define LOGIN_E_EVT_DEAL_CORPAPPLICANT_RESULT 0x8F00004Eu
#define LOGIN_E_EVT_DEAL_CORPAPPLICANT_ALL_RESULT 0x8F00004Fu
#define LOGIN_E_EVT_QUICK_ANONYMOUS_JOIN_CONF_RESULT 0x8F000050u
#define LOGIN_E_EVT_USG_CHANGE_USER_INFO_RESULT 0x8F000054u
#define LOGIN_E_EVT_REQUEST_YRN_URL_RESULT 0x8F000055u
#define LOGIN_E_EVT_QUERY_DEVICE_RESOURCE_RESULT 0x8F000056u
#define LOGIN_E_EVT_QUERY_REGION_INFO_RESULT 0x8F000057u
#define LOGIN_E_EVT_REPORT_SIP_REGISTER_STATUS_RESULT 0x8F000058u
#define LOGIN_E_EVT_GET_NONCE_BY_TYPE_RESULT 0x8F000059u
#define LOGIN_E_EVT_GET_SERVER_JSONDATA_RESULT 0x8F00005Au
#define LOGIN_E_EVT_QUERY_REGION_CONTROL_INFO_RESULT 0x8F00005Bu
#define LOGIN_E_EVT_SCAN_PAIRCODE_FOR_JOIN_RESULT 0x8F00005Cu
#define LOGIN_E_EVT_REQUEST_CONTROLLER_SLIDER_RESULT 0x8F00005Du
#define LOGIN_E_EVT_CHECK_CONTROLLER_SLIDER_RESULT 0x8F00005Eu
#define LOGIN_E_EVT_REQUEST_OFFLINE_PAIR_RESULT 0x8F00005Fu
#define LOGIN_E_EVT_REPORT_PAIR_LINK_INFO_RESULT 0x8F000060u
#define LOGIN_E_EVT_UNBIND_PAIR_LINK_INFO_RESULT 0x8F000061u
#define LOGIN_E_EVT_REQUEST_CREDENTIAL_RESULT 0x8F000062u
#define LOGIN_E_EVT_SUBMIT_NSS_SURVEY_RESULT 0x8F000063u
#define LOGIN_E_EVT_QUERY_NONCE_TICKET_RESULT 0x8F000064u
#define LOGIN_E_EVT_QUERY_SSO_SCHEMA_CONFIG_RESULT 0x8F000065u
#define LOGIN_E_EVT_UNBIND_THIRD_APP_RESULT 0x8F000066u
#define LOGIN_E_EVT_DEPRECATED_SDK_CHECK_RESULT 0x8F000067u
#define LOGIN_E_EVT_GENERATE_IMAGE_AUDIT_JOB_RESULT 0x8F000068u
#define LOGIN_E_EVT_START_IMAGE_AUDIT_JOB_RESULT 0x8F000069u
#define LOGIN_E_EVT_LIST_IMAGE_AUDIT_STATUS_RESULT 0x8F00006Au
#define LOGIN_E_EVT_JOIN_CONF_ACTION_NOTIFY 0x8F00006Bu
#define LOGIN_E_EVT_ANONYMOUSE_AUTH_CONF_RESULT 0x8F00006Cu
#define LOGIN_E_EVT_ANONYMOUSE_SEND_SMS_RESULT 0x8F00006Du
#define LOGIN_E_EVT_ANONYMOUSE_CHECK_SLIDER_RESULT 0x8F00006Eu
#define LOGIN_E_EVT_ANONYMOUSE_GET_SLIDER_RESULT 0x8F00006Fu
#define LOGIN_E_EVT_ANONYMOUSE_GET_CONF_INFO_RESULT 0x8F000070u
#define LOGIN_E_EVT_QUERY_CA_CERT_VERSION_RESULT 0x8F000072u
#define LOGIN_E_EVT_JOIN_CASCADING_CONF_RESULT 0x8F000073u
#define LOGIN_E_EVT_QUERY_REGION_CONTROL_INFO_EX_RESULT 0x8F000074u
#define LOGIN_E_EVT_SWITCH_TO_SINK_MODE_NOTIFY 0x8F000075u
#define LOGIN_E_EVT_GLOBAL_DETECT_RESULT 0x8F000076u
#define LOGIN_E_EVT_GLOBAL_MCS_PROBE_RESULT 0x8F000077u
#define LOGIN_E_EVT_GLOBAL_TEMPLATE_ADDR_NOTIFY 0x8F000078u
#define LOGIN_E_EVT_END 0x8F000079u /**< the last event: zel_login_uninit posts it */
/** @} */

/* ---- result codes (0 is success) ------------------------------------------ */

/** A sign-in whose authentication type has no request of its own: type 22
 * with an empty token cache, or a type past the table. */
#define LOGIN_E_AUTH_NO_REQUEST 1u
/** @name Result codes of the module
 * Returned by a call or carried as an event's param1; zel_login_result_name
 * gives the name and zel_login_result_text a sentence for each.
 * @{ */
#define LOGIN_E_ERR_NOT_RUNNING 412100001u
#define LOGIN_E_ERR_PARAM_INVALID 412100002u
#define LOGIN_E_ERR_TIMEOUT 412100003u
#define LOGIN_E_ERR_MALLOC_FAILED 412100004u
#define LOGIN_E_ERR_PARSE_FAILED 412100005u
#define LOGIN_E_ERR_HTTP_RESULT_26 412100006u
#define LOGIN_E_ERR_HTTP_FAILED 412100007u
#define LOGIN_E_ERR_UNAUTHORIZED 412100008u
#define LOGIN_E_ERR_SERVER_ERROR 412100009u
#define LOGIN_E_ERR_LOCKED 412100010u
#define LOGIN_E_ERR_TIMER_FAILED 412100011u
#define LOGIN_E_ERR_HTTP_RESULT_160 412100012u
#define LOGIN_E_ERR_HTTP_RESULT_135 412100013u
#define LOGIN_E_ERR_REDIRECT 412100014u
#define LOGIN_E_ERR_PRECONDITION_FAILED 412100015u
#define LOGIN_E_ERR_JSON_PARSE_FAILED 412100016u
#define LOGIN_E_ERR_HTTP_RESULT_300 412100017u
#define LOGIN_E_ERR_HTTP_RESULT_301 412100018u
#define LOGIN_E_ERR_HTTP_RESULT_302 412100019u
#define LOGIN_E_ERR_HTTP_RESULT_303 412100020u
#define LOGIN_E_ERR_HTTP_RESULT_304 412100021u
#define LOGIN_E_ERR_HTTP_RESULT_305 412100022u
#define LOGIN_E_ERR_HTTP_RESULT_306 412100023u
#define LOGIN_E_ERR_HTTP_RESULT_105 412100024u
#define LOGIN_E_ERR_HTTP_RESULT_106 412100025u
#define LOGIN_E_ERR_HTTP_RESULT_107 412100026u
#define LOGIN_E_ERR_MSG_TOO_LARGE 412100028u
#define LOGIN_E_ERR_ENCODE_FAILED 412100029u
#define LOGIN_E_ERR_SECURE_FUNC_FAILED 412100031u
#define LOGIN_E_ERR_ENCRYPT_FAILED 412100035u
#define LOGIN_E_ERR_DOWNLOAD_IN_PROGRESS 412100036u
#define LOGIN_E_ERR_EMPTY_RESPONSE 412100038u
#define LOGIN_E_ERR_NO_LOCAL_IP 412100040u
#define LOGIN_E_ERR_NOT_INITIALIZED 412100041u
#define LOGIN_E_ERR_TOO_MANY_REQUESTS 412100042u
#define LOGIN_E_ERR_NOT_LOGGED_IN 412100043u
#define LOGIN_E_ERR_DOWNLOAD_CANCELLED 412100045u
#define LOGIN_E_ERR_HTTP_RESULT_143 412100046u
#define LOGIN_E_ERR_SINK_MODE 412100048u
#define LOGIN_E_ERR_AUTH_SKIPPED 412100050u
#define LOGIN_E_ERR_LOGIN_INTERRUPTED 412100051u
/** zel_login_uninit was called from an event callback (the notify thread),
 * which it would have to end under itself; nothing was changed. */
#define LOGIN_E_ERR_IN_CALLBACK 412100052u
/** @} */

/** Reported only to the tracking library, never returned. */
#define LOGIN_E_TRACK_PARSE_FAILED 414100057u

#endif /* ZEL_LOGIN_CODES_H */
