/*
 * login_catalog.h - the names of every request, event and result code, as
 * X-macro lists over the constants of zel_login/codes.h. The dispatch table,
 * the event name table, the CLI and the JSON encoders all take their names
 * from here, so a constant and its name cannot drift apart.
 */
#ifndef LOGIN_CATALOG_H
#define LOGIN_CATALOG_H

#include "zel_login/codes.h"

/* X(name): every request id that has a dispatch row. */
#define LOGIN_REQUEST_LIST(X)                                                                                \
    X(LOGIN_E_SET_PROXY)                                                                                     \
    X(LOGIN_E_CHANG_PWD)                                                                                     \
    X(LOGIN_E_GET_PROJECTION_CODE)                                                                           \
    X(LOGIN_E_GETNONCE)                                                                                      \
    X(LOGIN_E_GETNONCE_BY_TYPE)                                                                              \
    X(LOGIN_E_SET_TLS_PARAMS)                                                                                \
    X(LOGIN_E_GET_TEMPUSER_CONFINFO)                                                                         \
    X(LOGIN_E_GET_TEMPUSER_RANDOM)                                                                           \
    X(LOGIN_E_QUERY_VERSION_INFO)                                                                            \
    X(LOGIN_E_DOWNLOAD_UPGRADE_FILE)                                                                         \
    X(LOGIN_E_LOGOUT)                                                                                        \
    X(LOGIN_E_REQUEST_UPLOAD_INFO)                                                                           \
    X(LOGIN_E_REQUEST_YRN_CONFIG_INFO)                                                                       \
    X(LOGIN_E_GET_DEVICE_INFO)                                                                               \
    X(LOGIN_E_CANCEL_DOWNLOAD_UPGRADE)                                                                       \
    X(LOGIN_E_AUTH_LOGIN_AND_GET_USER_DATA)                                                                  \
    X(LOGIN_E_REG_SET_SERVER_INFO)                                                                           \
    X(LOGIN_E_REG_REQUEST_VERIFY_CODE)                                                                       \
    X(LOGIN_E_REG_REQUEST_SLIDER)                                                                            \
    X(LOGIN_E_REG_CHECK_SLIDER)                                                                              \
    X(LOGIN_E_MEMBER_PRE_VERIFY)                                                                             \
    X(LOGIN_E_USER_REGISTER)                                                                                 \
    X(LOGIN_E_RESET_PASS_WORD)                                                                               \
    X(LOGIN_E_PWD_SEND_VERIFICATION_CODE)                                                                    \
    X(LOGIN_E_CHECK_VERIFICATION_CODE)                                                                       \
    X(LOGIN_E_REGISTER_CORP)                                                                                 \
    X(LOGIN_E_CANCLE_CORP)                                                                                   \
    X(LOGIN_E_QUERY_USER_INFO)                                                                               \
    X(LOGIN_E_SET_USG_HTTP_HEAD)                                                                             \
    X(LOGIN_E_REFRESH_DETECT_TOKEN)                                                                          \
    X(LOGIN_E_REQUEST_UPLOAD_KEYLOG_URL)                                                                     \
    X(LOGIN_E_GET_SERVICE_TEMPLATE)                                                                          \
    X(LOGIN_E_GET_SSO_AUTHORIZE_URL)                                                                         \
    X(LOGIN_E_QUERY_INVITATION_CODE)                                                                         \
    X(LOGIN_E_QUERY_CORP_RESOURCE)                                                                           \
    X(LOGIN_E_CHANGE_SITE_REQUEST)                                                                           \
    X(LOGIN_E_QUERY_CORPAPPLICANT)                                                                           \
    X(LOGIN_E_DEAL_CORPAPPLICANT)                                                                            \
    X(LOGIN_E_DEAL_CORPAPPLICANT_ALL)                                                                        \
    X(LOGIN_E_QUICK_GET_TEMPUSER_CONFINFO)                                                                   \
    X(LOGIN_E_SET_CLIENT_CAPABILITY)                                                                         \
    X(LOGIN_E_TIMER_DOWNLOAD_UPGRADE)                                                                        \
    X(LOGIN_E_CHANGE_USER_INFO)                                                                              \
    X(LOGIN_E_CONFIG_SMART_ROOM_PARAM)                                                                       \
    X(LOGIN_E_REQUEST_AUDIO_FREQUENCY_UPLOAD_INFO)                                                           \
    X(LOGIN_E_SET_GLOBAL_GUARANTEED_IP_ADDRESSES)                                                            \
    X(LOGIN_E_QUERY_DEVICE_RESOURCE)                                                                         \
    X(LOGIN_E_QUERY_REGION_INFO)                                                                             \
    X(LOGIN_E_REPORT_SIP_REGISTER_STATUS)                                                                    \
    X(LOGIN_E_QUERY_REGION_CONTROL_INFO)                                                                     \
    X(LOGIN_E_SCAN_JOIN_CONF_INFO)                                                                           \
    X(LOGIN_E_SUBMIT_NSS_SURVEY)                                                                             \
    X(LOGIN_E_REQUEST_CONTROLLER_SLIDER)                                                                     \
    X(LOGIN_E_CHECK_CONTROLLER_SLIDER)                                                                       \
    X(LOGIN_E_REQUEST_CREDENTIAL)                                                                            \
    X(LOGIN_E_REQUEST_OFFLINE_PAIR)                                                                          \
    X(LOGIN_E_REPORT_LINK_INFO)                                                                              \
    X(LOGIN_E_UNBIND_PAIR_LINK)                                                                              \
    X(LOGIN_E_OFFLINE_PAIR_AUTH)                                                                             \
    X(LOGIN_E_QUERY_NONCE_TICKET)                                                                            \
    X(LOGIN_E_QUERY_SSO_SCHEMA_CONFIG)                                                                       \
    X(LOGIN_E_UNBIND_THIRD_APP)                                                                              \
    X(LOGIN_E_DEPRECATED_SDK_CHECK)                                                                          \
    X(LOGIN_E_UPLOAD_AUDIT_FILE)                                                                             \
    X(LOGIN_E_REPORT_AUDIT_TASK)                                                                             \
    X(LOGIN_E_QUERY_AUDIT_TASK)                                                                              \
    X(LOGIN_E_ANONYMOUSE_AUTH_CONF)                                                                          \
    X(LOGIN_E_ANONYMOUSE_SEND_SMS)                                                                           \
    X(LOGIN_E_ANONYMOUSE_GET_SLIDER)                                                                         \
    X(LOGIN_E_ANONYMOUSE_CHCECK_SLIDER)                                                                      \
    X(LOGIN_E_ANONYMOUSE_GET_CONF_INFO)                                                                      \
    X(LOGIN_E_ANONYMOUSE_SET_SERVER_PARAM)                                                                   \
    X(LOGIN_E_JOIN_CASCADING_CONF)                                                                           \
    X(LOGIN_E_QUERY_CA_CERT_VERSION)                                                                         \
    X(LOGIN_E_QUERY_REGION_CONTROL_INFO_EX)                                                                  \
    X(LOGIN_E_REG_SET_SINK_SERVER_INFO)                                                                      \
    X(LOGIN_E_SWITCH_TO_SINK_MODE_NOTIFY)                                                                    \
    X(LOGIN_E_SET_INNER_HTP_PROXY)                                                                           \
    X(LOGIN_E_SET_GUARANTEED_IP_ADDRESSES)                                                                   \
    X(LOGIN_E_TIMER_GLOBAL_FAULT_DETECT)                                                                     \
    X(LOGIN_E_CONTROL_GLOBAL_FAULT_CHECK_TIMER)                                                              \
    X(LOGIN_E_EVT_GLOBAL_MCS_PROBE_CHECK)

/* X(name, logged): every event id; `logged` is 0 for the events that the
 * notify thread logs under "LOGIN_E_EVT_END" (they have no entry in the
 * event name table). */
#define LOGIN_EVENT_LIST(X)                                                                                  \
    X(LOGIN_E_EVT_BEGIN, 1)                                                                                  \
    X(LOGIN_E_EVT_PASSWORD_CHANGEED_RESULT, 1)                                                               \
    X(LOGIN_E_EVT_GET_NONCE_RESULT, 1)                                                                       \
    X(LOGIN_E_EVT_FIREWALL_DETECT_RESULT, 1)                                                                 \
    X(LOGIN_E_EVT_GET_PROJECTION_CODE_RESULT, 1)                                                             \
    X(LOGIN_E_EVT_GET_TEMPUSER_RESULT, 1)                                                                    \
    X(LOGIN_E_EVT_QUERY_VERSION_RESULT, 1)                                                                   \
    X(LOGIN_E_EVT_DOWNLOAD_PROGRESS, 1)                                                                      \
    X(LOGIN_E_EVT_DOWNLOAD_UPGRADE_RESULT, 1)                                                                \
    X(LOGIN_E_EVT_LOGOUT_RESULT, 1)                                                                          \
    X(LOGIN_E_EVT_REQUEST_UPLOAD_INFO_RESULT, 1)                                                             \
    X(LOGIN_E_EVT_REQUEST_YRN_CONGIG_INFO_RESULT, 1)                                                         \
    X(LOGIN_E_EVT_DOWNLOAD_YRN_CONFIG_RESULT, 1)                                                             \
    X(LOGIN_E_EVT_GET_DEVICE_INFO_RESULT, 1)                                                                 \
    X(LOGIN_E_EVT_FIREWALL_DETECT_3PORT_RESULT, 1)                                                           \
    X(LOGIN_E_EVT_FIREWALL_DETECT_ANY_PORT_RESULT, 1)                                                        \
    X(LOGIN_E_EVT_USG_AUTHORIZE_USERDATA_RESULT, 1)                                                          \
    X(LOGIN_E_EVT_REG_REQUEST_VERIFY_CODE_RESULT, 1)                                                         \
    X(LOGIN_E_EVT_REG_REQUEST_SLIDER_RESULT, 1)                                                              \
    X(LOGIN_E_EVT_REG_CHECK_SLIDER_RESULT, 1)                                                                \
    X(LOGIN_E_EVT_MEMBER_PRE_VERIFY_RESULT, 1)                                                               \
    X(LOGIN_E_EVT_USER_REGISTER_RESULT, 1)                                                                   \
    X(LOGIN_E_EVT_USG_RESET_PASS_WORD_RESULT, 1)                                                             \
    X(LOGIN_E_EVT_PWD_SEND_VERIFY_CODE_RESULT, 1)                                                            \
    X(LOGIN_E_EVT_PWD_CHECK_VERIFY_CODE_RESULT, 1)                                                           \
    X(LOGIN_E_EVT_USG_REGISTER_CORP_RESULT, 1)                                                               \
    X(LOGIN_E_EVT_USG_CANCLE_CORP_RESULT, 1)                                                                 \
    X(LOGIN_E_EVT_QUERY_USER_INFO_RESULT, 1)                                                                 \
    X(LOGIN_E_EVT_REFRESH_DETECT_TOKEN_RESULT, 1)                                                            \
    X(LOGIN_E_EVT_USG_BINDACCOUNT_BY_WECHAT_RESULT, 1)                                                       \
    X(LOGIN_E_EVT_REQUEST_UPLOAD_KEYLOG_URL_RESULT, 1)                                                       \
    X(LOGIN_E_EVT_GET_SERVICE_TEMPLATE_RESULT, 1)                                                            \
    X(LOGIN_E_EVT_GET_SSO_AUTHORIZE_URL, 1)                                                                  \
    X(LOGIN_E_EVT_QUERY_INVITATION_CODE_RESULT, 1)                                                           \
    X(LOGIN_E_EVT_QUERY_CORP_RESOURCE_RESULT, 1)                                                             \
    X(LOGIN_E_EVT_USG_CHANGE_SITE_REQUEST_NOTIFY, 1)                                                         \
    X(LOGIN_E_EVT_QUERY_CORPAPPLICANT_RESULT, 1)                                                             \
    X(LOGIN_E_EVT_DEAL_CORPAPPLICANT_RESULT, 1)                                                              \
    X(LOGIN_E_EVT_DEAL_CORPAPPLICANT_ALL_RESULT, 1)                                                          \
    X(LOGIN_E_EVT_QUICK_ANONYMOUS_JOIN_CONF_RESULT, 1)                                                       \
    X(LOGIN_E_EVT_USG_CHANGE_USER_INFO_RESULT, 1)                                                            \
    X(LOGIN_E_EVT_REQUEST_YRN_URL_RESULT, 1)                                                                 \
    X(LOGIN_E_EVT_QUERY_DEVICE_RESOURCE_RESULT, 1)                                                           \
    X(LOGIN_E_EVT_QUERY_REGION_INFO_RESULT, 1)                                                               \
    X(LOGIN_E_EVT_REPORT_SIP_REGISTER_STATUS_RESULT, 1)                                                      \
    X(LOGIN_E_EVT_GET_NONCE_BY_TYPE_RESULT, 1)                                                               \
    X(LOGIN_E_EVT_GET_SERVER_JSONDATA_RESULT, 1)                                                             \
    X(LOGIN_E_EVT_QUERY_REGION_CONTROL_INFO_RESULT, 1)                                                       \
    X(LOGIN_E_EVT_SCAN_PAIRCODE_FOR_JOIN_RESULT, 1)                                                          \
    X(LOGIN_E_EVT_REQUEST_CONTROLLER_SLIDER_RESULT, 1)                                                       \
    X(LOGIN_E_EVT_CHECK_CONTROLLER_SLIDER_RESULT, 1)                                                         \
    X(LOGIN_E_EVT_REQUEST_OFFLINE_PAIR_RESULT, 1)                                                            \
    X(LOGIN_E_EVT_REPORT_PAIR_LINK_INFO_RESULT, 1)                                                           \
    X(LOGIN_E_EVT_UNBIND_PAIR_LINK_INFO_RESULT, 1)                                                           \
    X(LOGIN_E_EVT_REQUEST_CREDENTIAL_RESULT, 1)                                                              \
    X(LOGIN_E_EVT_SUBMIT_NSS_SURVEY_RESULT, 1)                                                               \
    X(LOGIN_E_EVT_QUERY_NONCE_TICKET_RESULT, 1)                                                              \
    X(LOGIN_E_EVT_QUERY_SSO_SCHEMA_CONFIG_RESULT, 1)                                                         \
    X(LOGIN_E_EVT_UNBIND_THIRD_APP_RESULT, 1)                                                                \
    X(LOGIN_E_EVT_DEPRECATED_SDK_CHECK_RESULT, 1)                                                            \
    X(LOGIN_E_EVT_GENERATE_IMAGE_AUDIT_JOB_RESULT, 1)                                                        \
    X(LOGIN_E_EVT_START_IMAGE_AUDIT_JOB_RESULT, 1)                                                           \
    X(LOGIN_E_EVT_LIST_IMAGE_AUDIT_STATUS_RESULT, 1)                                                         \
    X(LOGIN_E_EVT_JOIN_CONF_ACTION_NOTIFY, 1)                                                                \
    X(LOGIN_E_EVT_ANONYMOUSE_AUTH_CONF_RESULT, 0)                                                            \
    X(LOGIN_E_EVT_ANONYMOUSE_SEND_SMS_RESULT, 0)                                                             \
    X(LOGIN_E_EVT_ANONYMOUSE_CHECK_SLIDER_RESULT, 0)                                                         \
    X(LOGIN_E_EVT_ANONYMOUSE_GET_SLIDER_RESULT, 0)                                                           \
    X(LOGIN_E_EVT_ANONYMOUSE_GET_CONF_INFO_RESULT, 0)                                                        \
    X(LOGIN_E_EVT_QUERY_CA_CERT_VERSION_RESULT, 0)                                                           \
    X(LOGIN_E_EVT_JOIN_CASCADING_CONF_RESULT, 0)                                                             \
    X(LOGIN_E_EVT_QUERY_REGION_CONTROL_INFO_EX_RESULT, 1)                                                    \
    X(LOGIN_E_EVT_SWITCH_TO_SINK_MODE_NOTIFY, 0)                                                             \
    X(LOGIN_E_EVT_GLOBAL_DETECT_RESULT, 0)                                                                   \
    X(LOGIN_E_EVT_GLOBAL_MCS_PROBE_RESULT, 0)                                                                \
    X(LOGIN_E_EVT_GLOBAL_TEMPLATE_ADDR_NOTIFY, 1)                                                            \
    X(LOGIN_E_EVT_END, 1)

/* X(name, meaning): every result code the module produces. */
#define LOGIN_RESULT_LIST(X)                                                                                 \
    X(LOGIN_E_ERR_NOT_RUNNING, "uninit while the worker queue is not running")                               \
    X(LOGIN_E_ERR_PARAM_INVALID, "missing or invalid argument or request body; a bounded copy or format of " \
                                 "an argument failed; transfer result 3")                                    \
    X(LOGIN_E_ERR_TIMEOUT,                                                                                   \
      "transfer result 128; the upgrade download made no progress within its watchdog period")               \
    X(LOGIN_E_ERR_MALLOC_FAILED, "memory allocation failed; transfer result 7")                              \
    X(LOGIN_E_ERR_PARSE_FAILED, "parsing an XML answer, or an answer body in a response handler, failed")    \
    X(LOGIN_E_ERR_HTTP_RESULT_26, "transfer result 26")                                                      \
    X(LOGIN_E_ERR_HTTP_FAILED, "any transfer result or HTTP status that no other row names")                 \
    X(LOGIN_E_ERR_UNAUTHORIZED, "HTTP 401 or 403")                                                           \
    X(LOGIN_E_ERR_SERVER_ERROR, "HTTP 500 to 503")                                                           \
    X(LOGIN_E_ERR_LOCKED, "HTTP 423")                                                                        \
    X(LOGIN_E_ERR_TIMER_FAILED, "creating or starting a timer failed")                                       \
    X(LOGIN_E_ERR_HTTP_RESULT_160, "transfer result 160")                                                    \
    X(LOGIN_E_ERR_HTTP_RESULT_135, "transfer result 135 or 156")                                             \
    X(LOGIN_E_ERR_REDIRECT, "HTTP 302")                                                                      \
    X(LOGIN_E_ERR_PRECONDITION_FAILED, "HTTP 412")                                                           \
    X(LOGIN_E_ERR_JSON_PARSE_FAILED, "a JSON answer is missing, malformed or lacks a required member")       \
    X(LOGIN_E_ERR_HTTP_RESULT_300, "transfer result 300")                                                    \
    X(LOGIN_E_ERR_HTTP_RESULT_301, "transfer result 301")                                                    \
    X(LOGIN_E_ERR_HTTP_RESULT_302, "transfer result 302")                                                    \
    X(LOGIN_E_ERR_HTTP_RESULT_303, "transfer result 303")                                                    \
    X(LOGIN_E_ERR_HTTP_RESULT_304, "transfer result 304")                                                    \
    X(LOGIN_E_ERR_HTTP_RESULT_305, "transfer result 305")                                                    \
    X(LOGIN_E_ERR_HTTP_RESULT_306, "transfer result 306")                                                    \
    X(LOGIN_E_ERR_HTTP_RESULT_105, "transfer result 105")                                                    \
    X(LOGIN_E_ERR_HTTP_RESULT_106, "transfer result 106")                                                    \
    X(LOGIN_E_ERR_HTTP_RESULT_107, "transfer result 107; also the result posted when a version-query or "    \
                                   "deprecation-check answer arrives without a response record")             \
    X(LOGIN_E_ERR_MSG_TOO_LARGE,                                                                             \
      "a request or event body exceeds the message limit (1 MiB with the envelope)")                         \
    X(LOGIN_E_ERR_ENCODE_FAILED, "base64 encoding, or building an authorization value, failed")              \
    X(LOGIN_E_ERR_SECURE_FUNC_FAILED,                                                                        \
      "a bounded copy into a message failed; a server error text did not scan as 'MMC.%u'")                  \
    X(LOGIN_E_ERR_ENCRYPT_FAILED, "the random source or the encryption failed, or the output buffer was "    \
                                  "too small; no operation of this module returns it")                       \
    X(LOGIN_E_ERR_DOWNLOAD_IN_PROGRESS, "an upgrade download is already running")                            \
    X(LOGIN_E_ERR_EMPTY_RESPONSE, "a response record or its body is missing")                                \
    X(LOGIN_E_ERR_NO_LOCAL_IP, "no local address with a route to the server was found")                      \
    X(LOGIN_E_ERR_NOT_INITIALIZED, "a request was posted while the module is not initialised")               \
    X(LOGIN_E_ERR_TOO_MANY_REQUESTS, "HTTP 429")                                                             \
    X(LOGIN_E_ERR_NOT_LOGGED_IN, "the operation needs a signed-in user")                                     \
    X(LOGIN_E_ERR_DOWNLOAD_CANCELLED, "the running upgrade download was cancelled")                          \
    X(LOGIN_E_ERR_HTTP_RESULT_143, "transfer result 143")                                                    \
    X(LOGIN_E_ERR_SINK_MODE, "carried by LOGIN_E_EVT_SWITCH_TO_SINK_MODE_NOTIFY")                            \
    X(LOGIN_E_ERR_AUTH_SKIPPED, "the sign-in request was not sent: deployment mode (configuration item "     \
                                "CFG_DEPLOY_MODE) is 1 and the auth type is 7, 10 or 15")                    \
    X(LOGIN_E_ERR_LOGIN_INTERRUPTED,                                                                         \
      "the request was interrupted: the interrupt flag of CFG_LOGIN_INTERRUPT is set")                       \
    X(LOGIN_E_ERR_IN_CALLBACK, "uninit called from an event callback was refused; nothing changed")

#endif /* LOGIN_CATALOG_H */
