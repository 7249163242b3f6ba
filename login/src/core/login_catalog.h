/*
 * login_catalog.h - the one list of every request, event and result code, as
 * X-macro lists over the constants of zel_login/codes.h. The dispatch table
 * and the event release rows (login_main.cpp, login_state.cpp), the names the
 * worker and notify threads log, and the public name and text functions
 * (zel_login/names.h) are all generated from these lists, so a request
 * cannot have a name without a dispatch row, nor a row without a name.
 *
 * Every list is sorted by value: the tables made from them are searched by
 * bisection (login_catalog.cpp checks the order at compile time).
 */
#ifndef LOGIN_CATALOG_H
#define LOGIN_CATALOG_H

#include <cstdint>

#include "zel_login/codes.h"

/* The request ids.
 * X(name, handler): the request and the function that does its work on the
 *                   "Login" thread (declared in core/login_main_handlers.h);
 * P(name):          a request whose work is not part of this build: its row
 *                   logs that and returns 0. */
#define LOGIN_REQUEST_LIST(X, P)                                                                             \
    X(LOGIN_E_SET_PROXY, SetProxyServer)                                                                     \
    X(LOGIN_E_CHANG_PWD, loginChangePwd)                                                                     \
    X(LOGIN_E_GET_PROJECTION_CODE, GetProjectionCodeParam)                                                   \
    X(LOGIN_E_GETNONCE, QuorvelRightGetNonce)                                                                \
    X(LOGIN_E_GETNONCE_BY_TYPE, QuorvelRightGetNonceInfoByType)                                              \
    X(LOGIN_E_SET_TLS_PARAMS, SetTlsParam)                                                                   \
    X(LOGIN_E_GET_TEMPUSER_CONFINFO, GetTempuserFromConfinfo)                                                \
    X(LOGIN_E_GET_TEMPUSER_RANDOM, GetTempuserFromRandom)                                                    \
    X(LOGIN_E_QUERY_VERSION_INFO, QueryVersionInfo)                                                          \
    X(LOGIN_E_DOWNLOAD_UPGRADE_FILE, DownloadUpgradeInfo)                                                    \
    X(LOGIN_E_LOGOUT, QuorvelRightLogout)                                                                    \
    X(LOGIN_E_REQUEST_UPLOAD_INFO, RequestUploadInfo)                                                        \
    X(LOGIN_E_REQUEST_YRN_CONFIG_INFO, RequestYRNConfigInfo)                                                 \
    X(LOGIN_E_GET_DEVICE_INFO, GetDeviceInfo)                                                                \
    X(LOGIN_E_CANCEL_DOWNLOAD_UPGRADE, CancelDownloadUpgrade)                                                \
    X(LOGIN_E_AUTH_LOGIN_AND_GET_USER_DATA, USGRightAuthorizeAndGetUserData)                                 \
    X(LOGIN_E_REG_SET_SERVER_INFO, RegisterSetServerInfo)                                                    \
    X(LOGIN_E_REG_REQUEST_VERIFY_CODE, loginReqVerifyCode)                                                   \
    X(LOGIN_E_REG_REQUEST_SLIDER, loginReqSlider)                                                            \
    X(LOGIN_E_REG_CHECK_SLIDER, loginCheckSlider)                                                            \
    X(LOGIN_E_MEMBER_PRE_VERIFY, loginPreVerify)                                                             \
    X(LOGIN_E_USER_REGISTER, loginUserRegister)                                                              \
    X(LOGIN_E_RESET_PASS_WORD, loginResetPwd)                                                                \
    X(LOGIN_E_PWD_SEND_VERIFICATION_CODE, loginSendVerification)                                             \
    X(LOGIN_E_CHECK_VERIFICATION_CODE, loginCheckVerification)                                               \
    X(LOGIN_E_REGISTER_CORP, loginRegisterCorp)                                                              \
    X(LOGIN_E_CANCLE_CORP, loginCancleCorp)                                                                  \
    X(LOGIN_E_QUERY_USER_INFO, loginQueryUserInfo)                                                           \
    X(LOGIN_E_SET_USG_HTTP_HEAD, SetUsgHttpHeader)                                                           \
    X(LOGIN_E_REFRESH_DETECT_TOKEN, RefreshDetectToken)                                                      \
    X(LOGIN_E_REQUEST_UPLOAD_KEYLOG_URL, RequestUploadKeyLogUrl)                                             \
    X(LOGIN_E_GET_SERVICE_TEMPLATE, QuorvelGetServiceTemplate)                                               \
    X(LOGIN_E_GET_SSO_AUTHORIZE_URL, QuorvelGetSSOAuthorizeUrl)                                              \
    X(LOGIN_E_QUERY_INVITATION_CODE, QuorvelQueryInvitationCode)                                             \
    X(LOGIN_E_QUERY_CORP_RESOURCE, QuorvelQueryCorpResource)                                                 \
    X(LOGIN_E_CHANGE_SITE_REQUEST, ChangeSiteRequest)                                                        \
    X(LOGIN_E_QUERY_CORPAPPLICANT, loginQueryCorpApplicantList)                                              \
    X(LOGIN_E_DEAL_CORPAPPLICANT, loginDealCorpApplicant)                                                    \
    X(LOGIN_E_DEAL_CORPAPPLICANT_ALL, loginDealCorpApplicantAll)                                             \
    X(LOGIN_E_QUICK_GET_TEMPUSER_CONFINFO, QuorvelQuickGetTempUserByConfInfo)                                \
    X(LOGIN_E_SET_CLIENT_CAPABILITY, QuorvelSetClientCapability)                                             \
    X(LOGIN_E_TIMER_DOWNLOAD_UPGRADE, QuorvelRightDownloadUpgradeFuncImpl)                                   \
    X(LOGIN_E_CHANGE_USER_INFO, loginChangeUserInfo)                                                         \
    X(LOGIN_E_CONFIG_SMART_ROOM_PARAM, QuorvelConfigSmartRoomParam)                                          \
    X(LOGIN_E_REQUEST_AUDIO_FREQUENCY_UPLOAD_INFO, RequestAudioFrequencyUploadInfo)                          \
    X(LOGIN_E_SET_GLOBAL_GUARANTEED_IP_ADDRESSES, SetGlobalGuaranteedIpAddresses)                            \
    X(LOGIN_E_QUERY_DEVICE_RESOURCE, QuorvelQueryDeviceResource)                                             \
    X(LOGIN_E_QUERY_REGION_INFO, QuorvelQueryRegionInfo)                                                     \
    X(LOGIN_E_REPORT_SIP_REGISTER_STATUS, ReportSipRegisterStatus)                                           \
    X(LOGIN_E_QUERY_REGION_CONTROL_INFO, QuorvelQueryRegionControlInfo)                                      \
    X(LOGIN_E_SCAN_JOIN_CONF_INFO, QuorvelScanPairCodeForJoin)                                               \
    X(LOGIN_E_SUBMIT_NSS_SURVEY, QuorvelSubmitNssSurvey)                                                     \
    X(LOGIN_E_REQUEST_CONTROLLER_SLIDER, QuorvelRequestControllerSlider)                                     \
    X(LOGIN_E_CHECK_CONTROLLER_SLIDER, QuorvelCheckControllerSlider)                                         \
    X(LOGIN_E_REQUEST_CREDENTIAL, QuorvelRequestCredential)                                                  \
    X(LOGIN_E_REQUEST_OFFLINE_PAIR, QuorvelRequestOfflinePair)                                               \
    X(LOGIN_E_REPORT_LINK_INFO, QuorvelReportPairLinkInfo)                                                   \
    X(LOGIN_E_UNBIND_PAIR_LINK, QuorvelUnbindPairLink)                                                       \
    X(LOGIN_E_OFFLINE_PAIR_AUTH, QuorvelOfflinePairAuth)                                                     \
    X(LOGIN_E_QUERY_NONCE_TICKET, QuorvelQueryNonceTicket)                                                   \
    X(LOGIN_E_QUERY_SSO_SCHEMA_CONFIG, QuorvelQuerySsoSchemaConfig)                                          \
    X(LOGIN_E_UNBIND_THIRD_APP, QuorvelUnbindThirdApp)                                                       \
    X(LOGIN_E_DEPRECATED_SDK_CHECK, DeprecatedSdkCheck)                                                      \
    X(LOGIN_E_UPLOAD_AUDIT_FILE, UploadAuditFile)                                                            \
    X(LOGIN_E_REPORT_AUDIT_TASK, ReportAuditTask)                                                            \
    X(LOGIN_E_QUERY_AUDIT_TASK, QueryAuditTask)                                                              \
    X(LOGIN_E_ANONYMOUSE_AUTH_CONF, QuorvelAnonymouseAuthConf)                                               \
    X(LOGIN_E_ANONYMOUSE_SEND_SMS, QuorvelAnonymouseSendSms)                                                 \
    X(LOGIN_E_ANONYMOUSE_GET_SLIDER, QuorvelAnonymouseGetSlider)                                             \
    X(LOGIN_E_ANONYMOUSE_CHCECK_SLIDER, QuorvelAnonymouseCheckSlider)                                        \
    X(LOGIN_E_ANONYMOUSE_GET_CONF_INFO, QuorvelAnonymouseGetConfInfo)                                        \
    X(LOGIN_E_ANONYMOUSE_SET_SERVER_PARAM, QuorvelAnonymouseSetServerParam)                                  \
    X(LOGIN_E_JOIN_CASCADING_CONF, QuorvelJoinCascadingConf)                                                 \
    X(LOGIN_E_QUERY_CA_CERT_VERSION, QuorvelQuertCaCertVersion)                                              \
    X(LOGIN_E_QUERY_REGION_CONTROL_INFO_EX, QuorvelQueryRegionControlInfoEx)                                 \
    X(LOGIN_E_REG_SET_SINK_SERVER_INFO, RegisterSetSinkServerInfo)                                           \
    X(LOGIN_E_SWITCH_TO_SINK_MODE_NOTIFY, QuorvelSwitchToSinkModeNotifyFuncImpl)                             \
    X(LOGIN_E_SET_INNER_HTP_PROXY, SetInnerHttpProxyServer)                                                  \
    X(LOGIN_E_SET_GUARANTEED_IP_ADDRESSES, SetGuaranteedIpAddresses)                                         \
    X(LOGIN_E_TIMER_GLOBAL_FAULT_DETECT, QuorvelRightnGlobalFaultDetectFuncImpl)                             \
    X(LOGIN_E_CONTROL_GLOBAL_FAULT_CHECK_TIMER, QuorvelControlGlobalFaultCheckTimer)                         \
    X(LOGIN_E_EVT_GLOBAL_MCS_PROBE_CHECK, CheckProbeResult)

/* The event ids. X(name, logged, release):
 *   logged  - 0 for the events that have no entry in the event name table,
 *             so the notify thread logs them under "LOGIN_E_EVT_END";
 *   release - the function that frees the heap blocks the body points to
 *             (declared in core/login_event_release.h), or nullptr. */
#define LOGIN_EVENT_LIST(X)                                                                                  \
    X(LOGIN_E_EVT_BEGIN, 1, nullptr)                                                                         \
    X(LOGIN_E_EVT_PASSWORD_CHANGEED_RESULT, 1, nullptr)                                                      \
    X(LOGIN_E_EVT_GET_NONCE_RESULT, 1, nullptr)                                                              \
    X(LOGIN_E_EVT_FIREWALL_DETECT_RESULT, 1, nullptr)                                                        \
    X(LOGIN_E_EVT_GET_PROJECTION_CODE_RESULT, 1, nullptr)                                                    \
    X(LOGIN_E_EVT_GET_TEMPUSER_RESULT, 1, GuestReleaseTempuserInfo)                                          \
    X(LOGIN_E_EVT_QUERY_VERSION_RESULT, 1, LoginReleaseVersionInfo)                                          \
    X(LOGIN_E_EVT_DOWNLOAD_PROGRESS, 1, nullptr)                                                             \
    X(LOGIN_E_EVT_DOWNLOAD_UPGRADE_RESULT, 1, nullptr)                                                       \
    X(LOGIN_E_EVT_LOGOUT_RESULT, 1, nullptr)                                                                 \
    X(LOGIN_E_EVT_REQUEST_UPLOAD_INFO_RESULT, 1, nullptr)                                                    \
    X(LOGIN_E_EVT_REQUEST_YRN_CONGIG_INFO_RESULT, 1, nullptr)                                                \
    X(LOGIN_E_EVT_DOWNLOAD_YRN_CONFIG_RESULT, 1, nullptr)                                                    \
    X(LOGIN_E_EVT_GET_DEVICE_INFO_RESULT, 1, LoginReleaseDeviceInfoResult)                                   \
    X(LOGIN_E_EVT_FIREWALL_DETECT_3PORT_RESULT, 1, nullptr)                                                  \
    X(LOGIN_E_EVT_FIREWALL_DETECT_ANY_PORT_RESULT, 1, nullptr)                                               \
    X(LOGIN_E_EVT_USG_AUTHORIZE_USERDATA_RESULT, 1, QuorvelReleaseAuthResultEvent)                           \
    X(LOGIN_E_EVT_REG_REQUEST_VERIFY_CODE_RESULT, 1, nullptr)                                                \
    X(LOGIN_E_EVT_REG_REQUEST_SLIDER_RESULT, 1, LoginReleaseSliderResult)                                    \
    X(LOGIN_E_EVT_REG_CHECK_SLIDER_RESULT, 1, LoginWipeTokenText)                                            \
    X(LOGIN_E_EVT_MEMBER_PRE_VERIFY_RESULT, 1, LoginWipeTokenText)                                           \
    X(LOGIN_E_EVT_USER_REGISTER_RESULT, 1, LoginWipeUserRegisterResult)                                      \
    X(LOGIN_E_EVT_USG_RESET_PASS_WORD_RESULT, 1, nullptr)                                                    \
    X(LOGIN_E_EVT_PWD_SEND_VERIFY_CODE_RESULT, 1, nullptr)                                                   \
    X(LOGIN_E_EVT_PWD_CHECK_VERIFY_CODE_RESULT, 1, LoginWipeTokenText)                                       \
    X(LOGIN_E_EVT_USG_REGISTER_CORP_RESULT, 1, nullptr)                                                      \
    X(LOGIN_E_EVT_USG_CANCLE_CORP_RESULT, 1, nullptr)                                                        \
    X(LOGIN_E_EVT_QUERY_USER_INFO_RESULT, 1, nullptr)                                                        \
    X(LOGIN_E_EVT_REFRESH_DETECT_TOKEN_RESULT, 1, nullptr)                                                   \
    X(LOGIN_E_EVT_USG_BINDACCOUNT_BY_WECHAT_RESULT, 1, nullptr)                                              \
    X(LOGIN_E_EVT_REQUEST_UPLOAD_KEYLOG_URL_RESULT, 1, nullptr)                                              \
    X(LOGIN_E_EVT_GET_SERVICE_TEMPLATE_RESULT, 1, QuorvelReleaseAuthResultEvent)                             \
    X(LOGIN_E_EVT_GET_SSO_AUTHORIZE_URL, 1, nullptr)                                                         \
    X(LOGIN_E_EVT_QUERY_INVITATION_CODE_RESULT, 1, nullptr)                                                  \
    X(LOGIN_E_EVT_QUERY_CORP_RESOURCE_RESULT, 1, nullptr)                                                    \
    X(LOGIN_E_EVT_USG_CHANGE_SITE_REQUEST_NOTIFY, 1, nullptr)                                                \
    X(LOGIN_E_EVT_QUERY_CORPAPPLICANT_RESULT, 1, LoginReleaseCorpApplicantList)                              \
    X(LOGIN_E_EVT_DEAL_CORPAPPLICANT_RESULT, 1, nullptr)                                                     \
    X(LOGIN_E_EVT_DEAL_CORPAPPLICANT_ALL_RESULT, 1, nullptr)                                                 \
    X(LOGIN_E_EVT_QUICK_ANONYMOUS_JOIN_CONF_RESULT, 1, GuestReleaseQuickJoinResult)                          \
    X(LOGIN_E_EVT_USG_CHANGE_USER_INFO_RESULT, 1, nullptr)                                                   \
    X(LOGIN_E_EVT_REQUEST_YRN_URL_RESULT, 1, nullptr)                                                        \
    X(LOGIN_E_EVT_QUERY_DEVICE_RESOURCE_RESULT, 1, nullptr)                                                  \
    X(LOGIN_E_EVT_QUERY_REGION_INFO_RESULT, 1, nullptr)                                                      \
    X(LOGIN_E_EVT_REPORT_SIP_REGISTER_STATUS_RESULT, 1, nullptr)                                             \
    X(LOGIN_E_EVT_GET_NONCE_BY_TYPE_RESULT, 1, nullptr)                                                      \
    X(LOGIN_E_EVT_GET_SERVER_JSONDATA_RESULT, 1, QuorvelReleaseServerJsonDataEvent)                          \
    X(LOGIN_E_EVT_QUERY_REGION_CONTROL_INFO_RESULT, 1, nullptr)                                              \
    X(LOGIN_E_EVT_SCAN_PAIRCODE_FOR_JOIN_RESULT, 1, nullptr)                                                 \
    X(LOGIN_E_EVT_REQUEST_CONTROLLER_SLIDER_RESULT, 1, LoginReleaseControllerSliderResult)                   \
    X(LOGIN_E_EVT_CHECK_CONTROLLER_SLIDER_RESULT, 1, nullptr)                                                \
    X(LOGIN_E_EVT_REQUEST_OFFLINE_PAIR_RESULT, 1, LoginReleaseOfflinePairResult)                             \
    X(LOGIN_E_EVT_REPORT_PAIR_LINK_INFO_RESULT, 1, nullptr)                                                  \
    X(LOGIN_E_EVT_UNBIND_PAIR_LINK_INFO_RESULT, 1, nullptr)                                                  \
    X(LOGIN_E_EVT_REQUEST_CREDENTIAL_RESULT, 1, nullptr)                                                     \
    X(LOGIN_E_EVT_SUBMIT_NSS_SURVEY_RESULT, 1, nullptr)                                                      \
    X(LOGIN_E_EVT_QUERY_NONCE_TICKET_RESULT, 1, nullptr)                                                     \
    X(LOGIN_E_EVT_QUERY_SSO_SCHEMA_CONFIG_RESULT, 1, nullptr)                                                \
    X(LOGIN_E_EVT_UNBIND_THIRD_APP_RESULT, 1, nullptr)                                                       \
    X(LOGIN_E_EVT_DEPRECATED_SDK_CHECK_RESULT, 1, nullptr)                                                   \
    X(LOGIN_E_EVT_GENERATE_IMAGE_AUDIT_JOB_RESULT, 1, nullptr)                                               \
    X(LOGIN_E_EVT_START_IMAGE_AUDIT_JOB_RESULT, 1, nullptr)                                                  \
    X(LOGIN_E_EVT_LIST_IMAGE_AUDIT_STATUS_RESULT, 1, LoginReleaseAuditStatusList)                            \
    X(LOGIN_E_EVT_JOIN_CONF_ACTION_NOTIFY, 1, nullptr)                                                       \
    X(LOGIN_E_EVT_ANONYMOUSE_AUTH_CONF_RESULT, 0, GuestReleaseAnonymousAuthResult)                           \
    X(LOGIN_E_EVT_ANONYMOUSE_SEND_SMS_RESULT, 0, nullptr)                                                    \
    X(LOGIN_E_EVT_ANONYMOUSE_CHECK_SLIDER_RESULT, 0, GuestReleaseCheckSliderResult)                          \
    X(LOGIN_E_EVT_ANONYMOUSE_GET_SLIDER_RESULT, 0, GuestReleaseSliderResult)                                 \
    X(LOGIN_E_EVT_ANONYMOUSE_GET_CONF_INFO_RESULT, 0, GuestReleaseConfDetail)                                \
    X(LOGIN_E_EVT_QUERY_CA_CERT_VERSION_RESULT, 0, nullptr)                                                  \
    X(LOGIN_E_EVT_JOIN_CASCADING_CONF_RESULT, 0, GuestReleaseCascadingResult)                                \
    X(LOGIN_E_EVT_QUERY_REGION_CONTROL_INFO_EX_RESULT, 1, nullptr)                                           \
    X(LOGIN_E_EVT_SWITCH_TO_SINK_MODE_NOTIFY, 0, nullptr)                                                    \
    X(LOGIN_E_EVT_GLOBAL_DETECT_RESULT, 0, nullptr)                                                          \
    X(LOGIN_E_EVT_GLOBAL_MCS_PROBE_RESULT, 0, nullptr)                                                       \
    X(LOGIN_E_EVT_GLOBAL_TEMPLATE_ADDR_NOTIFY, 1, nullptr)                                                   \
    X(LOGIN_E_EVT_END, 1, nullptr)

/* The module's result codes. X(name, text): `text` is one sentence a user
 * can act on; for a LOGIN_E_ERR_HTTP_RESULT_* code it says what the transfer
 * result means. */
#define LOGIN_RESULT_LIST(X)                                                                                 \
    X(LOGIN_E_AUTH_NO_REQUEST, "The authentication type has no request of its own: type 22 needs a cached "  \
                               "sign-in of this process, or the type is unknown.")                           \
    X(LOGIN_E_ERR_NOT_RUNNING, "The module is not running: zel_login_uninit found no running worker queue.") \
    X(LOGIN_E_ERR_PARAM_INVALID, "An argument or request record is missing or invalid, or a text does not "  \
                                 "fit its field: check the values passed.")                                  \
    X(LOGIN_E_ERR_TIMEOUT,                                                                                   \
      "The time limit ran out before the service answered (transfer result 128): check "                     \
      "the network or raise the time-outs; for an upgrade download, it made no progress "                    \
      "within its watchdog period.")                                                                         \
    X(LOGIN_E_ERR_MALLOC_FAILED,                                                                             \
      "Memory ran out, or the transfer library could not start (transfer result 7).")                        \
    X(LOGIN_E_ERR_PARSE_FAILED, "The service's answer could not be read: check that the server is the "      \
                                "conferencing service and of a supported version.")                          \
    X(LOGIN_E_ERR_HTTP_RESULT_26,                                                                            \
      "The server's host name could not be resolved (transfer result 26): check "                            \
      "the server address and the DNS settings.")                                                            \
    X(LOGIN_E_ERR_HTTP_FAILED,                                                                               \
      "The transfer failed, or the service answered with an HTTP status that has no "                        \
      "code of its own: see the log for the status.")                                                        \
    X(LOGIN_E_ERR_UNAUTHORIZED,                                                                              \
      "The service refused the credentials or the token (HTTP 401 or 403): sign in "                         \
      "again with valid credentials.")                                                                       \
    X(LOGIN_E_ERR_SERVER_ERROR,                                                                              \
      "The service reported an internal error (HTTP 500 to 503): try again later.")                          \
    X(LOGIN_E_ERR_LOCKED, "The account is locked (HTTP 423): wait, or ask the administrator to unlock it.")  \
    X(LOGIN_E_ERR_TIMER_FAILED, "A timer of the module could not be created or started: the system may be "  \
                                "out of resources.")                                                         \
    X(LOGIN_E_ERR_HTTP_RESULT_160, "The proxy could not be resolved, or it refused the tunnel or the "       \
                                   "credentials (transfer result 160): check the proxy settings.")           \
    X(LOGIN_E_ERR_HTTP_RESULT_135, "The TLS handshake with the server failed (transfer result 135 or 156): " \
                                   "check that the server speaks HTTPS on this port.")                       \
    X(LOGIN_E_ERR_REDIRECT, "The service redirected the request to another address (HTTP 302).")             \
    X(LOGIN_E_ERR_PRECONDITION_FAILED, "The service refused the request because a precondition failed "      \
                                       "(HTTP 412).")                                                        \
    X(LOGIN_E_ERR_JSON_PARSE_FAILED, "The service's JSON answer is missing, malformed or lacks a required "  \
                                     "member: check that the server is of a supported version.")             \
    X(LOGIN_E_ERR_HTTP_RESULT_300,                                                                           \
      "The server's certificate is not trusted (transfer result 300): give the "                             \
      "CA file that signed it, or check for an interception.")                                               \
    X(LOGIN_E_ERR_HTTP_RESULT_301, "The CA file is missing or unreadable (transfer result 301): check the "  \
                                   "certificate path given to the module.")                                  \
    X(LOGIN_E_ERR_HTTP_RESULT_302, "The client certificate, its key or the key's password is unusable "      \
                                   "(transfer result 302): check the TLS settings.")                         \
    X(LOGIN_E_ERR_HTTP_RESULT_303,                                                                           \
      "The certificate revocation list file is unusable (transfer result 303): "                             \
      "check the TLS settings.")                                                                             \
    X(LOGIN_E_ERR_HTTP_RESULT_304,                                                                           \
      "The server's certificate is trusted but does not name the host (transfer "                            \
      "result 304): a possible interception; use the host name the certificate "                             \
      "names.")                                                                                              \
    X(LOGIN_E_ERR_HTTP_RESULT_305, "The server's public key does not match the pinned key (transfer result " \
                                   "305): a possible interception.")                                         \
    X(LOGIN_E_ERR_HTTP_RESULT_306, "A local file of the download could not be opened or written (transfer "  \
                                   "result 306): check the target directory and the free space.")            \
    X(LOGIN_E_ERR_HTTP_RESULT_105, "The connection to the server was refused or failed (transfer result "    \
                                   "105): check that the server runs and that its address and port are "     \
                                   "right.")                                                                 \
    X(LOGIN_E_ERR_HTTP_RESULT_106, "Sending the request to the server failed (transfer result 106): the "    \
                                   "connection broke; try again.")                                           \
    X(LOGIN_E_ERR_HTTP_RESULT_107, "Receiving the server's answer failed or nothing usable came back "       \
                                   "(transfer result 107): try again; check that the server speaks HTTPS.")  \
    X(LOGIN_E_ERR_MSG_TOO_LARGE, "The request or event body exceeds the message limit of 1,048,512 bytes.")  \
    X(LOGIN_E_ERR_ENCODE_FAILED, "Encoding a value (base64 or an authorization value) failed: check the "    \
                                 "credentials passed.")                                                      \
    X(LOGIN_E_ERR_SECURE_FUNC_FAILED, "A text did not fit into its message, or a service error text was "    \
                                      "malformed.")                                                          \
    X(LOGIN_E_ERR_ENCRYPT_FAILED, "The random source or the encryption failed.")                             \
    X(LOGIN_E_ERR_DOWNLOAD_IN_PROGRESS, "An upgrade download is already running: wait for it or cancel it.") \
    X(LOGIN_E_ERR_EMPTY_RESPONSE, "The service's answer, or its body, is missing: try again.")               \
    X(LOGIN_E_ERR_NO_LOCAL_IP, "No local address has a route to the server: check the network connection.")  \
    X(LOGIN_E_ERR_NOT_INITIALIZED, "The module is not initialised: call zel_login_init before any request.") \
    X(LOGIN_E_ERR_TOO_MANY_REQUESTS, "The service is receiving too many requests (HTTP 429): wait and try "  \
                                     "again.")                                                               \
    X(LOGIN_E_ERR_NOT_LOGGED_IN, "This operation needs a signed-in user: sign in first.")                    \
    X(LOGIN_E_ERR_DOWNLOAD_CANCELLED, "The upgrade download was cancelled.")                                 \
    X(LOGIN_E_ERR_HTTP_RESULT_143,                                                                           \
      "The local TLS setup is unusable (transfer result 143): check the cipher "                             \
      "list and the TLS settings.")                                                                          \
    X(LOGIN_E_ERR_SINK_MODE, "The module switched to sink mode: the sink server takes over.")                \
    X(LOGIN_E_ERR_AUTH_SKIPPED, "The sign-in was not sent: this authentication type is not used in a local " \
                                "deployment.")                                                               \
    X(LOGIN_E_ERR_LOGIN_INTERRUPTED, "The request was interrupted: the sign-in was cancelled or the module " \
                                     "is stopping.")                                                         \
    X(LOGIN_E_ERR_IN_CALLBACK, "zel_login_uninit was called from an event callback and refused; nothing "    \
                               "changed: stop the module from another thread.")

/* Lookups over the lists; null when the value is not in its list. */
const char *LoginCatalogRequestName(uint32_t id);
/* Takes an event id, not a request id, even where the two belong to the same operation:
   LOGIN_E_LOGOUT is the request and LOGIN_E_EVT_LOGOUT_RESULT the event that is looked up here.
   The name is returned for events listed with logged = 0 too, so the result can differ from what
   the notify thread writes to the log for the same event. The string is static: callers keep the
   pointer as long as they like and never free it. */
const char *LoginCatalogEventName(uint32_t id);
/* Returns the spelling of the constant as it stands in LOGIN_RESULT_LIST, for example
   "LOGIN_E_ERR_TIMEOUT". Only codes in that list are known: a raw transfer result or HTTP status
   is not translated, so 128 or 423 has to be mapped to its LOGIN_E_ERR_* code before the call.
   Check for null before formatting the result as a string. */
const char *LoginCatalogResultName(uint32_t code);
/* Returns the list's sentence unchanged, as a static string that is not to be freed or written to.
   One text may cover several causes: the one for LOGIN_E_ERR_HTTP_RESULT_135 names transfer
   results 135 and 156, and the one for LOGIN_E_ERR_UNAUTHORIZED names HTTP 401 and 403, so the
   text alone does not tell which of them occurred. When editing a text that is split over several
   literals, keep the space at the end of each piece, because the pieces are joined with nothing
   between them. */
const char *LoginCatalogResultText(uint32_t code);

#endif /* LOGIN_CATALOG_H */
