// login_interface.cpp - the exported request functions: check, copy, post.
//
// Each function runs on the caller's thread, keeps no state and returns the
// result of its check or of the post; the outcome arrives later as the
// request's event. Argument checks come before the post, so an argument
// error is reported as such also before init. A refused call posts nothing.
//
// Bodies built here from texts refuse a text that does not fit its field
// (LOGIN_E_ERR_PARAM_INVALID) instead of posting an empty field: a request
// with a silently emptied password or address would fail later, far from
// the cause. Built bodies that hold a secret are wiped once posted.
#include "api/login_interface.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>

#include "commlib.h"
#include "core/login_log.h"
#include "core/login_msg.h"
#include "core/login_settings.h"
#include "core/login_text.h"
#include "keso.h"
#include "maintenance/quorvel_right_maintenance.h"
#include "signin/quorvel_right_cancel.h"
#include "zel_cfg.h"
#include "zel_login/zel_login.h"

// Defined here with external linkage and starts as false. It is atomic because LoginIsDownloading
// may be asked on one thread while another thread changes it.
std::atomic<bool> g_bIsDownloading{false};

bool LoginIsDownloading()
{
    // The acquire load pairs with a release store: a caller that sees the new value also sees what
    // the storing thread wrote before it. The answer is a snapshot that may be out of date on
    // return, so a new download is decided by QuorvelClaimDownload and not by this flag.
    return g_bIsDownloading.load(std::memory_order_acquire);
}

namespace
{

// A log line under the exported function's own name.
#define IFACE_LOG(level, func, ...)                                                                          \
    DoLog(LOGIN_MODULE_NAME, (level), 0, (func), LOGIN_SOURCE_FILE, __LINE__, __VA_ARGS__)

// "%.*s" arguments for a fixed field of a caller's record: never read past
// the field, terminated or not.
#define FIELD(f) static_cast<int>(strnlen((f), sizeof(f))), (f)

// Default reason text for refused arguments. It goes to the log only; the caller sees just the
// code.
constexpr const char kParamInvalid[] = "param is invalid";
// Texts of 1 to 511 characters (access tokens, corporation ids).
constexpr size_t kTokenTextSize = 512;
// Number printed by RefuseCopy in its log line. It is not the return value: the caller gets
// LOGIN_E_ERR_PARAM_INVALID.
constexpr uint32_t kSecureCopyFailed = 1;

// The argument-check helper: logs why at level 0, returns the code.
uint32_t Refuse(const char *func, const char *why, uint32_t code = LOGIN_E_ERR_PARAM_INVALID)
{
    // The reason goes through "%s" and not as the format itself, so a percent sign in it would be
    // printed as it stands.
    IFACE_LOG(LOG_LEVEL_ERROR, func, "%s", why);
    return code;
}

// A built body whose text did not fit.
uint32_t RefuseCopy(const char *func)
{
    IFACE_LOG(LOG_LEVEL_ERROR, func, "secure func return err:%u", kSecureCopyFailed);
    return LOGIN_E_ERR_PARAM_INVALID;
}

// The post helper. A length past the envelope's cap is refused by it.
uint32_t Post(uint32_t id, const void *body, size_t length)
{
    // Clamping replaces a plain cast, which would wrap where size_t has 64 bits: a length of
    // 4294967301 would become 5 and a five-byte piece would be posted as if complete. Clamped, it
    // becomes 4294967295, which is past the cap and is refused.
    const auto clamped = static_cast<uint32_t>(std::min<size_t>(length, UINT32_MAX));
    // The result goes back unchanged. Zero means the request was accepted; callers that took
    // something beforehand (a sign-in count, a download claim, a list copy) undo it on a nonzero
    // result.
    return MsgAsynSend(id, 0, 0, 0, body, clamped);
}

// The length comes from the pointer's static type, so pass a pointer to the whole record. For a
// char array of 32 bytes, &body posts 32 bytes, while body alone would decay to a char pointer and
// post one. A pointer inside a record is posted as a pointer, without the data it points to.
template <typename T> uint32_t PostRecord(uint32_t id, const T *record)
{
    return Post(id, record, sizeof(T));
}

// The common frame: "in", a non-null record, the whole record.
template <typename T>
uint32_t PostChecked(const char *func, uint32_t id, const T *record, const char *why = kParamInvalid)
{
    // Logged before the null test, so a refused call still leaves a trace of having been made.
    IFACE_LOG(LOG_LEVEL_INFO, func, "in");
    if (record == nullptr) {
        return Refuse(func, why);
    }
    return PostRecord(id, record);
}

// No check of its own: a null record is refused by the envelope's copy
// (LOGIN_E_ERR_SECURE_FUNC_FAILED).
template <typename T> uint32_t PostUnchecked(const char *func, uint32_t id, const T *record)
{
    IFACE_LOG(LOG_LEVEL_INFO, func, "in");
    // The length stays sizeof(T) even when record is null, which sets this case apart from the
    // requests without a body, posted with a null pointer and length 0.
    return PostRecord(id, record);
}

// A value body (a word or a byte).
template <typename T> uint32_t PostValue(const char *func, uint32_t id, T value)
{
    IFACE_LOG(LOG_LEVEL_INFO, func, "in");
    // The address is that of this function's own parameter, which is gone on return, so the bytes
    // must be copied during the post. The width follows T: a uint32_t posts four bytes, a uint8_t
    // posts one.
    return Post(id, &value, sizeof(value));
}

// Says whether the closing zero byte counts in the posted length: "abc" is posted as 4 bytes with
// kWith and as 3 bytes with kWithout.
enum class Terminator { kWith, kWithout };

// A text body; without its terminator the envelope's spare zero bytes end it.
uint32_t PostText(const char *func, uint32_t id, const char *text, Terminator terminator)
{
    IFACE_LOG(LOG_LEVEL_INFO, func, "in");
    if (text == nullptr) {
        return Refuse(func, kParamInvalid);
    }
    // There is no upper bound here, so the text must be terminated. An empty text is not refused:
    // it is posted as one zero byte with kWith and as length 0 with kWithout.
    const size_t length = std::strlen(text);
    return Post(id, text, terminator == Terminator::kWith ? length + 1 : length);
}

// A text of 1 to 511 characters, posted with its terminator.
uint32_t PostTokenText(const char *func, uint32_t id, const char *text)
{
    IFACE_LOG(LOG_LEVEL_INFO, func, "in");
    // A null text counts as length 0, so the next test covers null and empty together. The scan
    // stops after 512 bytes, even if no terminator has been found by then.
    const size_t length = text != nullptr ? strnlen(text, kTokenTextSize) : 0;
    // A result of 512 means no terminator was found in the first 512 bytes. A text of 511
    // characters passes and is posted as 512 bytes; one of 512 characters is refused.
    if (length == 0 || length >= kTokenTextSize) {
        return Refuse(func, kParamInvalid);
    }
    return Post(id, text, length + 1);
}

// Requests 17 and 80 share their body.
uint32_t PostServerInfo(const char *func, uint32_t id, const char *server_addr, uint32_t port)
{
    IFACE_LOG(LOG_LEVEL_INFO, func, "in");
    // Port 0 is refused like a null address, before either value is logged or copied.
    if (server_addr == nullptr || port == 0) {
        return Refuse(func, kParamInvalid);
    }
    IFACE_LOG(LOG_LEVEL_INFO, func, "server_addr: %s, port: %u", server_addr, port);
    LOGIN_S_REGISTER_SERVER_PARAM body;
    // The whole record is posted, including the bytes after the end of the text, so it is cleared
    // first to keep leftovers of the stack out of the request.
    std::memset(&body, 0, sizeof(body));
    body.server_port = port;
    // The last argument bounds the reading of the source. A plain pointer carries no size of its
    // own, so the size of the destination field stands in for it.
    if (!LoginCopyField(body.server_addr, sizeof(body.server_addr), server_addr, sizeof(body.server_addr))) {
        // Leaves without a wipe, unlike the builders that copy a password or a token: this body
        // holds just an address and a port.
        return RefuseCopy(func);
    }
    return PostRecord(id, &body);
}

// Requests 1 and 82: the address is logged only in its filtered form, the
// credentials never.
uint32_t PostProxy(const char *func, uint32_t id, const HttpProxyParam *param)
{
    IFACE_LOG(LOG_LEVEL_INFO, func, "in");
    if (param == nullptr) {
        return Refuse(func, kParamInvalid);
    }
    if (DoLogWouldWrite(LOGIN_MODULE_NAME, LOG_LEVEL_INFO) != 0) { // masking costs: only for a line written
        // Built with an explicit length because the field may lack a terminator; a string made
        // from the bare pointer could read past it.
        const std::string uri(param->server_uri, strnlen(param->server_uri, sizeof(param->server_uri)));
        // The filtered text is a temporary that lives until the end of the full expression, so its
        // c_str() stays valid during the log call. Keeping that pointer in a variable for a later
        // statement would leave it dangling.
        IFACE_LOG(LOG_LEVEL_INFO, func, "proxy_uri:%s, proxy_port:%u",
                  LogStream::FilterWord(uri, LOG_REG_PROXY).c_str(), param->server_port);
    }
    // The record is posted as the caller gave it; the filtering above affects just the log line.
    return PostRecord(id, param);
}

} // namespace

extern "C" {

/* ---- settings ------------------------------------------------------------- */

ZEL_LOGIN_API uint32_t zel_login_set_init_param(const InitParam *param)
{
    LOG_INFO("interface call");
    if (param == nullptr) {
        LOG_ERR("param is invalid");
        // Refused with a plain 1 and not through Refuse, so callers should test for nonzero here
        // and not compare with LOGIN_E_ERR_PARAM_INVALID.
        return 1;
    }
    LOG_INFO("bWaiMsgpThread:%u, bFailedRetry:%u, uiTcpTimeOut:%u, uiTlsTimeOut:%u, uiReqTimeOut:%u",
             param->wait_msg_thread, param->failed_retry, param->tcpCreate_time_out,
             param->tlsCreate_time_out, param->request_time_out);
    // Unlike the other setters here, this one posts no request: the settings are changed directly
    // on the caller's thread. The lambda holds a reference to this local copy, so it must not be
    // kept or run after the function returns.
    const InitParam copy = *param;
    LoginSettingsUpdate([&copy](LoginSettings &settings) { settings.init = copy; });
    return 0;
}

ZEL_LOGIN_API uint32_t zel_login_set_proxy(const HttpProxyParam *param)
{
    // Same checks and logging as zel_login_set_inner_http_proxy; the request id alone tells the
    // two proxies apart.
    return PostProxy(__func__, LOGIN_E_SET_PROXY, param);
}

ZEL_LOGIN_API uint32_t zel_login_set_inner_http_proxy(const HttpProxyParam *param)
{
    return PostProxy(__func__, LOGIN_E_SET_INNER_HTP_PROXY, param);
}

ZEL_LOGIN_API uint32_t zel_login_set_tls_param(const TlsParam *param)
{
    LOG_INFO("in");
    if (param == nullptr) {
        return Refuse(__func__, kParamInvalid);
    }
    // Just the two verify modes are logged; the remaining content of the record stays out of the
    // log.
    LOG_INFO("verify_mode:%d, verify_server_mode:%d", static_cast<int>(param->verify_mode),
             static_cast<int>(param->verify_server_mode));
    return PostRecord(LOGIN_E_SET_TLS_PARAMS, param);
}

ZEL_LOGIN_API uint32_t zel_login_set_usg_http_header(const UsgHttpHeader *param)
{
    return PostChecked(__func__, LOGIN_E_SET_USG_HTTP_HEAD, param);
}

ZEL_LOGIN_API uint32_t zel_login_set_client_capability(const ClientCapability *param)
{
    return PostChecked(__func__, LOGIN_E_SET_CLIENT_CAPABILITY, param);
}

ZEL_LOGIN_API uint32_t zel_login_set_smartroom_param(const char *mac_addr)
{
    LOG_INFO("in");
    if (mac_addr == nullptr) {
        return Refuse(__func__, kParamInvalid);
    }
    // The address itself is a sensitive word: only its length is logged.
    char body[32] = {};
    // The limit of 31 keeps the last byte of the zeroed body untouched, so the posted text is
    // terminated. An address of 17 characters fills bytes 0 to 16 and leaves 17 to 31 at zero.
    const size_t length = strnlen(mac_addr, sizeof(body) - 1);
    LOG_INFO("macAddr: %d", static_cast<int>(std::strlen(mac_addr)));
    std::memcpy(body, mac_addr, length);
    // &body points to the whole array, so PostRecord posts 32 bytes whatever the length of the
    // text.
    const uint32_t ret = PostRecord(LOGIN_E_CONFIG_SMART_ROOM_PARAM, &body);
    // The result is saved first so that the wipe runs whether the post was accepted or refused.
    KESO_SecureZero(body, sizeof(body));
    return ret;
}

ZEL_LOGIN_API uint32_t
zel_login_set_global_guaranteed_ip_addresses(const LOGIN_S_GLOBAL_GUARANTEED_IP_ADDRESSES *param)
{
    return PostChecked(__func__, LOGIN_E_SET_GLOBAL_GUARANTEED_IP_ADDRESSES, param);
}

ZEL_LOGIN_API uint32_t zel_login_set_guaranteed_ip_addresses(const char *addresses)
{
    // The terminator is posted too, unlike the requests that use Terminator::kWithout, so the body
    // is at least one byte long.
    return PostText(__func__, LOGIN_E_SET_GUARANTEED_IP_ADDRESSES, addresses, Terminator::kWith);
}

ZEL_LOGIN_API uint32_t zel_login_get_device_info(void)
{
    LOG_INFO("in");
    // A request without a body: null pointer and length 0.
    return Post(LOGIN_E_GET_DEVICE_INFO, nullptr, 0);
}

/* ---- sign-in and session -------------------------------------------------- */

ZEL_LOGIN_API uint32_t zel_login_authorize_and_get_userdata(const LOGIN_S_AUTH_PARAM *param)
{
    LOG_INFO("interface call");
    if (param == nullptr) {
        return Refuse(__func__, kParamInvalid);
    }
    // Just the first byte of server_url is tested, which is enough to catch an empty text. The
    // other fields of the record are passed on without a test here.
    if (param->server_url[0] == '\0') {
        return Refuse(__func__, "server_url is invalid");
    }
    // The ticket is logged by its length only.
    LOG_INFO(
        "auth_type:%d, tiket_len:%u, is_large_tiket:%u, user_agent:%.*s, url:%.*s port:%u, src_of_pwd:%u, "
        "software_type:%.*s, access_type:%d, corp_id: %.*s, region_name: %.*s, conf_mode: %.*s",
        static_cast<int>(param->auth_type),
        static_cast<unsigned>(strnlen(param->ticket, sizeof(param->ticket))), param->is_large_tiket,
        FIELD(param->user_agent), FIELD(param->server_url), param->port, param->src_of_pwd,
        FIELD(param->software_type), static_cast<int>(param->access_type), FIELD(param->corp_id),
        FIELD(param->region_name), FIELD(param->conf_mode));
    // Counted before the post, so a cancel right after it finds the sign-in.
    SignInPosted();
    const uint32_t ret = PostRecord(LOGIN_E_AUTH_LOGIN_AND_GET_USER_DATA, param);
    // A refused post starts no sign-in, so the count taken by SignInPosted is given back at once.
    // After an accepted post it is left standing for the sign-in now under way. The two refusals
    // above return before anything is counted.
    if (ret != 0) {
        SignInEnded();
    }
    return ret;
}

ZEL_LOGIN_API uint32_t zel_login_register_set_server_info(const char *server_addr, uint32_t port)
{
    // Null address, port 0 and an address too long for its field are refused in PostServerInfo;
    // the sink variant below goes through the same checks.
    return PostServerInfo(__func__, LOGIN_E_REG_SET_SERVER_INFO, server_addr, port);
}

ZEL_LOGIN_API uint32_t zel_login_register_set_sink_server_info(const char *server_addr, uint32_t port)
{
    return PostServerInfo(__func__, LOGIN_E_REG_SET_SINK_SERVER_INFO, server_addr, port);
}

ZEL_LOGIN_API uint32_t zel_login_control_global_fault_check_timer(uint32_t type)
{
    return PostValue(__func__, LOGIN_E_CONTROL_GLOBAL_FAULT_CHECK_TIMER, type);
}

ZEL_LOGIN_API uint32_t zel_login_is_need_takeover_error(uint32_t result, uint32_t http_status)
{
    // A pure decision on the caller's thread: nothing is logged or posted. A timeout answers 1
    // whatever http_status says, since that value is not looked at in this case.
    if (result == LOGIN_E_ERR_TIMEOUT) {
        return 1;
    }
    // The status counts only together with LOGIN_E_ERR_SERVER_ERROR: with 503 the answer is 1,
    // with 500 it is 0, and 503 beside a different result also gives 0.
    return (result == LOGIN_E_ERR_SERVER_ERROR && (http_status == 502 || http_status == 503)) ? 1 : 0;
}

ZEL_LOGIN_API uint32_t zel_login_logout(uint32_t sn)
{
    // Logged as signed, so a large number shows as negative: 4294967295 is printed as -1. The
    // posted value is unaffected.
    LOG_INFO("in. sn: %d", static_cast<int>(sn));
    return Post(LOGIN_E_LOGOUT, &sn, sizeof(sn));
}

ZEL_LOGIN_API uint32_t zel_login_get_nonce(const char *token)
{
    return PostTokenText(__func__, LOGIN_E_GETNONCE, token);
}

ZEL_LOGIN_API uint32_t zel_login_get_nonce_info_by_type(const LOGIN_S_NONCE_TYPE_PARAM *param)
{
    LOG_INFO("in");
    if (param == nullptr) {
        return Refuse(__func__, kParamInvalid);
    }
    // The same rule of 1 to 511 characters as in PostTokenText. That helper cannot be used because
    // the token is part of a record, and the record has to be posted whole.
    const size_t length = strnlen(param->token, kTokenTextSize);
    if (length == 0 || length >= kTokenTextSize) {
        return Refuse(__func__, "token is invalid");
    }
    return PostRecord(LOGIN_E_GETNONCE_BY_TYPE, param);
}

/* ---- guest and conference access ------------------------------------------ */

ZEL_LOGIN_API uint32_t zel_login_get_tempuserinfo_from_confinfo(const LOGIN_S_CONFINFO_PARAM *param)
{
    return PostChecked(__func__, LOGIN_E_GET_TEMPUSER_CONFINFO, param);
}

ZEL_LOGIN_API uint32_t zel_login_get_tempuserinfo_from_random(const LOGIN_S_RANDOM_PARAM *param)
{
    return PostChecked(__func__, LOGIN_E_GET_TEMPUSER_RANDOM, param);
}

ZEL_LOGIN_API uint32_t zel_login_quick_get_tempuserinfo_from_confinfo(const LOGIN_S_CONFINFO_PARAM *param)
{
    LOG_INFO("in");
    if (param == nullptr) {
        return Refuse(__func__, kParamInvalid);
    }
    // Written out instead of using PostChecked for the sake of this line, which may read the
    // record only after the null test.
    LOG_INFO("access_type:%d", static_cast<int>(param->access_type));
    return PostRecord(LOGIN_E_QUICK_GET_TEMPUSER_CONFINFO, param);
}

ZEL_LOGIN_API uint32_t zel_login_anonymous_auth_conf(const char *conf_id, const char *conf_pwd)
{
    LOG_INFO("in");
    if (conf_id == nullptr || conf_pwd == nullptr) {
        return Refuse(__func__, kParamInvalid);
    }
    LOGIN_S_ANONYMOUS_AUTH_PARAM body;
    std::memset(&body, 0, sizeof(body));
    // The copies are joined with &&, so a conf_id that does not fit stops the work before conf_pwd
    // is touched.
    const bool copied = LoginCopyField(body.conf_id, sizeof(body.conf_id), conf_id, sizeof(body.conf_id)) &&
                        LoginCopyField(body.conf_pwd, sizeof(body.conf_pwd), conf_pwd, sizeof(body.conf_pwd));
    // Both outcomes end in ret instead of an early return, so the wipe below is reached also when
    // a text did not fit.
    const uint32_t ret = copied ? PostRecord(LOGIN_E_ANONYMOUSE_AUTH_CONF, &body) : RefuseCopy(__func__);
    // Body may hold the password at this point. A plain memset just before the end of its life
    // could be dropped by the compiler as a store without effect.
    KESO_SecureZero(&body, sizeof(body));
    return ret;
}

ZEL_LOGIN_API uint32_t zel_login_anonymous_send_sms(const LOGIN_S_ANONYMOUS_SMS_PARAM *param)
{
    return PostChecked(__func__, LOGIN_E_ANONYMOUSE_SEND_SMS, param);
}

ZEL_LOGIN_API uint32_t zel_login_anonymous_get_slider(const LOGIN_S_ANONYMOUS_SLIDER_PARAM *param)
{
    return PostChecked(__func__, LOGIN_E_ANONYMOUSE_GET_SLIDER, param);
}

ZEL_LOGIN_API uint32_t zel_login_anonymous_check_slider(const LOGIN_S_ANONYMOUS_CHECK_SLIDER_PARAM *param)
{
    return PostChecked(__func__, LOGIN_E_ANONYMOUSE_CHCECK_SLIDER, param);
}

ZEL_LOGIN_API uint32_t zel_login_anonymous_get_conf_info(const LOGIN_S_ANONYMOUS_CONF_INFO_PARAM *param)
{
    return PostChecked(__func__, LOGIN_E_ANONYMOUSE_GET_CONF_INFO, param);
}

ZEL_LOGIN_API uint32_t zel_login_anonymous_set_server_param(const LOGIN_S_ANONYMOUS_SERVER_PARAM *param)
{
    return PostChecked(__func__, LOGIN_E_ANONYMOUSE_SET_SERVER_PARAM, param);
}

ZEL_LOGIN_API uint32_t zel_login_join_cascading_conf(const char *conf_prefix, const char *conf_id,
                                                     const char *conf_pwd)
{
    LOG_INFO("in");
    if (conf_prefix == nullptr || conf_id == nullptr || conf_pwd == nullptr) {
        return Refuse(__func__, kParamInvalid);
    }
    LOGIN_S_CASCADING_JOIN_PARAM body;
    std::memset(&body, 0, sizeof(body));
    // The first text that does not fit ends the chain, and nothing is posted. Fields copied before
    // it remain in body until the wipe.
    const bool copied =
        LoginCopyField(body.conf_prefix, sizeof(body.conf_prefix), conf_prefix, sizeof(body.conf_prefix)) &&
        LoginCopyField(body.settled_conf_id, sizeof(body.settled_conf_id), conf_id,
                       sizeof(body.settled_conf_id)) &&
        LoginCopyField(body.settled_conf_password, sizeof(body.settled_conf_password), conf_pwd,
                       sizeof(body.settled_conf_password));
    // As in zel_login_anonymous_auth_conf, the result is kept until body, which can hold the
    // conference password, has been wiped.
    const uint32_t ret = copied ? PostRecord(LOGIN_E_JOIN_CASCADING_CONF, &body) : RefuseCopy(__func__);
    KESO_SecureZero(&body, sizeof(body));
    return ret;
}

ZEL_LOGIN_API uint32_t zel_login_scan_join(const LOGIN_S_SCAN_JOIN_PARAM *param)
{
    return PostUnchecked(__func__, LOGIN_E_SCAN_JOIN_CONF_INFO, param);
}

/* ---- account self-service ------------------------------------------------- */

ZEL_LOGIN_API uint32_t zel_login_register_request_verify_code(const LOGIN_S_REG_VERIFY_CODE_PARAM *param)
{
    return PostChecked(__func__, LOGIN_E_REG_REQUEST_VERIFY_CODE, param);
}

ZEL_LOGIN_API uint32_t zel_login_register_request_slider(const LOGIN_S_REG_SLIDER_PARAM *param)
{
    return PostChecked(__func__, LOGIN_E_REG_REQUEST_SLIDER, param);
}

ZEL_LOGIN_API uint32_t zel_login_register_check_slider(const LOGIN_S_REG_CHECK_SLIDER_PARAM *param)
{
    return PostChecked(__func__, LOGIN_E_REG_CHECK_SLIDER, param);
}

ZEL_LOGIN_API uint32_t zel_login_member_pre_verify(const LOGIN_S_MEMBER_PRE_VERIFY_PARAM *param)
{
    return PostChecked(__func__, LOGIN_E_MEMBER_PRE_VERIFY, param);
}

ZEL_LOGIN_API uint32_t zel_login_user_register(const LOGIN_S_USER_REGISTER_PARAM *param)
{
    return PostChecked(__func__, LOGIN_E_USER_REGISTER, param);
}

ZEL_LOGIN_API uint32_t zel_login_pwd_send_verification_code(const LOGIN_S_PWD_SEND_CODE_PARAM *param)
{
    return PostChecked(__func__, LOGIN_E_PWD_SEND_VERIFICATION_CODE, param);
}

ZEL_LOGIN_API uint32_t zel_login_check_verification_code(const LOGIN_S_PWD_CHECK_CODE_PARAM *param)
{
    return PostChecked(__func__, LOGIN_E_CHECK_VERIFICATION_CODE, param);
}

ZEL_LOGIN_API uint32_t zel_login_reset_password(const LOGIN_S_RESET_PWD_PARAM *param)
{
    return PostChecked(__func__, LOGIN_E_RESET_PASS_WORD, param);
}

ZEL_LOGIN_API uint32_t zel_login_change_register_password(const LOGIN_S_CHANGE_PWD_PARAM *param)
{
    LOG_INFO("in");
    if (param == nullptr) {
        return Refuse(__func__, "param is null");
    }
    LOG_INFO("change register param service:%.*s port:%u", FIELD(param->server), param->port);
    return PostRecord(LOGIN_E_CHANG_PWD, param);
}

// A null record skips the list test and is refused by PostChecked. A count of 0 passes with a null
// list; a count of 1 with a null list does not. The record carries the pointer to the list, not
// its entries.
ZEL_LOGIN_API uint32_t zel_login_change_user_info(const LOGIN_S_CHANGE_USER_INFO_PARAM *param)
{
    // The worker reads property_count entries, and their copy must fit the
    // result event.
    if (param != nullptr && ((param->property_count > 0 && param->property_list == nullptr) ||
                             param->property_count > LOGIN_MAX_USER_PROPERTY_NUM)) {
        return Refuse(__func__, kParamInvalid);
    }
    return PostChecked(__func__, LOGIN_E_CHANGE_USER_INFO, param);
}

ZEL_LOGIN_API uint32_t zel_login_query_user_info(const LOGIN_S_QUERY_USER_INFO_PARAM *param)
{
    LOG_INFO("in");
    // The null test comes first because the later ones read the record. The count must lie between
    // 1 and LOGIN_MAX_QUERY_USER_NUM, which also keeps the conversion to size_t and the byte count
    // below free of negative values.
    if (param == nullptr || param->user_count <= 0 || param->user_count > LOGIN_MAX_QUERY_USER_NUM ||
        param->user_list == nullptr) {
        return Refuse(__func__, kParamInvalid);
    }
    // A body of its own is built, and not the caller's record posted, because user_list has to
    // point to the copied list.
    LOGIN_S_QUERY_USER_INFO_PARAM body;
    std::memset(&body, 0, sizeof(body));
    // Here the source is a field of known size, so its own size bounds the reading, while the
    // destination size decides whether the text fits.
    if (!LoginCopyField(body.token, sizeof(body.token), param->token, sizeof(param->token)) ||
        !LoginCopyField(body.idType, sizeof(body.idType), param->idType, sizeof(param->idType))) {
        // The token may already be in body when idType turns out not to fit, so this exit wipes as
        // well. There is no list to free yet.
        KESO_SecureZero(&body, sizeof(body));
        return RefuseCopy(__func__);
    }
    // The request takes its own copy of the list, so the caller may free
    // its list as soon as this call returns; the handler frees the copy.
    const size_t bytes = static_cast<size_t>(param->user_count) * sizeof(LOGIN_S_USER_QUERY_ITEM);
    body.user_list = static_cast<LOGIN_S_USER_QUERY_ITEM *>(std::malloc(bytes));
    if (body.user_list == nullptr) {
        KESO_SecureZero(&body, sizeof(body));
        return Refuse(__func__, "userDetailInfo.reqUserInfo is nullptr", LOGIN_E_ERR_MALLOC_FAILED);
    }
    std::memcpy(body.user_list, param->user_list, bytes);
    body.user_count = param->user_count;
    const uint32_t ret = PostRecord(LOGIN_E_QUERY_USER_INFO, &body);
    // Ownership of the list passes with an accepted post. When the post is refused no handler will
    // run, so the copy is freed here; freeing it after a success would pull it away from the
    // handler and free it twice.
    if (ret != 0) {
        std::free(body.user_list);
    }
    // Clears the token and this function's copy of the pointer. The list it pointed to is not
    // touched, so the handler can still use it.
    KESO_SecureZero(&body, sizeof(body));
    return ret;
}

ZEL_LOGIN_API uint32_t zel_login_query_user_account(void)
{
    return 0;
}

ZEL_LOGIN_API uint32_t zel_login_register_corp(const LOGIN_S_REGISTER_CORP_PARAM *param)
{
    return PostChecked(__func__, LOGIN_E_REGISTER_CORP, param);
}

ZEL_LOGIN_API uint32_t zel_login_cancel_corp(const char *token)
{
    return PostTokenText(__func__, LOGIN_E_CANCLE_CORP, token);
}

ZEL_LOGIN_API uint32_t zel_login_query_invitation_code(const char *channel_partner)
{
    // Null is refused, but an empty text is accepted and posted with length 0.
    return PostText(__func__, LOGIN_E_QUERY_INVITATION_CODE, channel_partner, Terminator::kWithout);
}

ZEL_LOGIN_API uint32_t zel_login_query_corp_resource(void)
{
    LOG_INFO("in");
    return Post(LOGIN_E_QUERY_CORP_RESOURCE, nullptr, 0);
}

ZEL_LOGIN_API uint32_t zel_login_query_corp_applicant(const LOGIN_S_QUERY_CORP_APPLICANT_PARAM *param)
{
    return PostUnchecked(__func__, LOGIN_E_QUERY_CORPAPPLICANT, param);
}

ZEL_LOGIN_API uint32_t zel_login_deal_corp_applicant(const LOGIN_S_DEAL_CORP_APPLICANT_PARAM *param)
{
    return PostUnchecked(__func__, LOGIN_E_DEAL_CORPAPPLICANT, param);
}

ZEL_LOGIN_API uint32_t zel_login_deal_corp_applicant_all(uint8_t accept)
{
    // Posts a single byte. The value is not reduced to 0 or 1 here.
    return PostValue(__func__, LOGIN_E_DEAL_CORPAPPLICANT_ALL, accept);
}

/* ---- client maintenance --------------------------------------------------- */

ZEL_LOGIN_API uint32_t zel_login_query_version_info(const LOGIN_S_VERSION_QUERY_PARAM *param)
{
    LOG_INFO("in");
    // The two texts are tested by their first byte, after the null test. This refusal returns the
    // code directly, so the log shows "in" and no reason.
    if (param == nullptr || param->software_type[0] == '\0' || param->current_version[0] == '\0') {
        return LOGIN_E_ERR_PARAM_INVALID;
    }
    // FIELD works on arrays inside a record, because it takes the limit from sizeof. Given a
    // pointer, it would measure the pointer's size instead.
    LOG_INFO("server_url:%.*s, uiPort:%d, login_type:%u", FIELD(param->server_url),
             static_cast<int>(param->server_port), param->lastest_logined_type);
    return PostRecord(LOGIN_E_QUERY_VERSION_INFO, param);
}

ZEL_LOGIN_API uint32_t zel_login_deprecated_sdk_check(const LOGIN_S_SDK_CHECK_PARAM *param)
{
    return PostChecked(__func__, LOGIN_E_DEPRECATED_SDK_CHECK, param);
}

ZEL_LOGIN_API uint32_t zel_login_download_upgrade_file(const LOGIN_S_DOWNLOAD_PARAM *param)
{
    LOG_INFO("in");
    // Claimed before the arguments are tested: a second start is refused as
    // such, and two quick calls cannot both pass.
    if (QuorvelClaimDownload() != 0) {
        // Returns without QuorvelUnclaimDownload: the claim belongs to the download already
        // running, and releasing it would let another start beside it.
        return Refuse(__func__, "is in downloading, not download again", LOGIN_E_ERR_DOWNLOAD_IN_PROGRESS);
    }
    // Preset to the argument error, so a null record or an empty path falls through to the release
    // below instead of leaving early with the claim held.
    uint32_t ret = LOGIN_E_ERR_PARAM_INVALID;
    if (param != nullptr && param->version_path[0] != '\0' && param->file_path[0] != '\0') {
        ret = PostRecord(LOGIN_E_DOWNLOAD_UPGRADE_FILE, param);
    }
    // Both bad arguments and a refused post end here. Without the release, later starts would be
    // turned away with LOGIN_E_ERR_DOWNLOAD_IN_PROGRESS although nothing was started. After an
    // accepted post the claim is kept.
    if (ret != 0) {
        QuorvelUnclaimDownload();
    }
    return ret;
}

ZEL_LOGIN_API uint32_t zel_login_cancel_download_upgrade(void)
{
    LOG_INFO("in");
    // Posted whether or not a download is running; the claim is not released here.
    return Post(LOGIN_E_CANCEL_DOWNLOAD_UPGRADE, nullptr, 0);
}

ZEL_LOGIN_API uint32_t zel_login_get_upload_info(const LOGIN_S_UPLOAD_INFO_PARAM *param)
{
    LOG_INFO("in");
    if (param == nullptr || param->file_name[0] == '\0') {
        return LOGIN_E_ERR_PARAM_INVALID;
    }
    // The signed-in state is what the caller wrote into the record, not something looked up here.
    // It has its own code, so it can be told from a missing file name.
    if (param->is_logined == 0) {
        return Refuse(__func__, "not login, cannot zel_login_get_upload_info", LOGIN_E_ERR_NOT_LOGGED_IN);
    }
    return PostRecord(LOGIN_E_REQUEST_UPLOAD_INFO, param);
}

ZEL_LOGIN_API uint32_t zel_login_get_yrn_config_info(const LOGIN_S_YRN_CONFIG_PARAM *param)
{
    LOG_INFO("in");
    if (param == nullptr) {
        return Refuse(__func__, kParamInvalid);
    }
    if (param->is_logined == 0) {
        // Uses the default code of Refuse, so a caller who is not signed in gets
        // LOGIN_E_ERR_PARAM_INVALID here, while zel_login_get_upload_info answers
        // LOGIN_E_ERR_NOT_LOGGED_IN for the same state.
        return Refuse(__func__, "not login, cannot zel_login_get_yrn_config_info");
    }
    return PostRecord(LOGIN_E_REQUEST_YRN_CONFIG_INFO, param);
}

// The record is not const because func_type is overwritten in the caller's own memory and stays
// changed after the call, even if the post is then refused.
ZEL_LOGIN_API uint32_t zel_login_request_upload_keylog_url(LOGIN_S_KEYLOG_URL_PARAM *param)
{
    if (param == nullptr) {
        return Refuse(__func__, kParamInvalid);
    }
    // The function type is the configured one, whatever the caller wrote.
    param->func_type = static_cast<uint32_t>(ZelGetGlobalInt32CfgWithDefVal(CFG_KEYLOG_FUNC_TYPE, 0));
    LOG_INFO("in, funcType: %u", param->func_type);
    // Must follow the assignment above, since the posted bytes are taken from the record as it
    // stands now.
    return PostRecord(LOGIN_E_REQUEST_UPLOAD_KEYLOG_URL, param);
}

ZEL_LOGIN_API uint32_t zel_login_request_audio_frequency_upload_info(const LOGIN_S_YRN_UPLOAD_PARAM *param)
{
    LOG_INFO("in");
    if (param == nullptr) {
        return Refuse(__func__, kParamInvalid);
    }
    LOG_INFO("fileType: %d", static_cast<int>(param->file_type));
    return PostRecord(LOGIN_E_REQUEST_AUDIO_FREQUENCY_UPLOAD_INFO, param);
}

ZEL_LOGIN_API uint32_t zel_login_upload_audit_file(const LOGIN_S_AUDIT_FILE_PARAM *param)
{
    // A null record is not caught here: it goes to the post, and the caller gets
    // LOGIN_E_ERR_SECURE_FUNC_FAILED instead of the argument error.
    return PostUnchecked(__func__, LOGIN_E_UPLOAD_AUDIT_FILE, param);
}

ZEL_LOGIN_API uint32_t zel_login_report_audit_task(const LOGIN_S_AUDIT_REPORT_PARAM *param)
{
    return PostUnchecked(__func__, LOGIN_E_REPORT_AUDIT_TASK, param);
}

ZEL_LOGIN_API uint32_t zel_login_query_audit_task(const LOGIN_S_AUDIT_QUERY_PARAM *param)
{
    return PostUnchecked(__func__, LOGIN_E_QUERY_AUDIT_TASK, param);
}

ZEL_LOGIN_API uint32_t zel_login_get_service_template(const LOGIN_S_SERVICE_TEMPLATE_PARAM *param)
{
    return PostChecked(__func__, LOGIN_E_GET_SERVICE_TEMPLATE, param);
}

ZEL_LOGIN_API uint32_t zel_login_get_sso_authorize_url(const char *domain)
{
    return PostText(__func__, LOGIN_E_GET_SSO_AUTHORIZE_URL, domain, Terminator::kWithout);
}

ZEL_LOGIN_API uint32_t zel_login_query_sso_schema_config(const char *domain)
{
    LOG_INFO("in");
    // Stricter than PostText, which would let an empty domain through; that is why the helper is
    // not used here.
    if (domain == nullptr || domain[0] == '\0') {
        return Refuse(__func__, kParamInvalid);
    }
    // Posted without the terminator, as with Terminator::kWithout: "a.b" is sent as 3 bytes.
    return Post(LOGIN_E_QUERY_SSO_SCHEMA_CONFIG, domain, std::strlen(domain));
}

ZEL_LOGIN_API uint32_t zel_login_unbind_third_app(const LOGIN_S_UNBIND_THIRD_APP_PARAM *param)
{
    return PostUnchecked(__func__, LOGIN_E_UNBIND_THIRD_APP, param);
}

ZEL_LOGIN_API uint32_t zel_login_query_ca_cert_version(const LOGIN_S_CA_CERT_QUERY_PARAM *param)
{
    return PostChecked(__func__, LOGIN_E_QUERY_CA_CERT_VERSION, param);
}

/* ---- network queries ------------------------------------------------------ */

ZEL_LOGIN_API uint32_t zel_login_query_region_info(const LOGIN_S_REGION_INFO_PARAM *param)
{
    return PostUnchecked(__func__, LOGIN_E_QUERY_REGION_INFO, param);
}

ZEL_LOGIN_API uint32_t zel_login_query_region_control_info(const LOGIN_S_REGION_CONTROL_PARAM *param)
{
    return PostUnchecked(__func__, LOGIN_E_QUERY_REGION_CONTROL_INFO, param);
}

ZEL_LOGIN_API uint32_t zel_login_query_region_control_info_ex(const LOGIN_S_REGION_CONTROL_PARAM *param)
{
    return PostUnchecked(__func__, LOGIN_E_QUERY_REGION_CONTROL_INFO_EX, param);
}

ZEL_LOGIN_API uint32_t zel_login_query_device_resource(void)
{
    LOG_INFO("in");
    return Post(LOGIN_E_QUERY_DEVICE_RESOURCE, nullptr, 0);
}

ZEL_LOGIN_API uint32_t zel_login_refresh_detect_token(const LOGIN_S_DETECT_TOKEN_PARAM *param)
{
    LOG_INFO("in");
    // A record that names no site is refused like a null one. The order matters, as site_count can
    // be read only from a record that exists.
    if (param == nullptr || param->site_count == 0) {
        return Refuse(__func__, kParamInvalid);
    }
    return PostRecord(LOGIN_E_REFRESH_DETECT_TOKEN, param);
}

ZEL_LOGIN_API uint32_t zel_login_report_sip_register_status(const LOGIN_S_SIP_REGISTER_STATUS_PARAM *param)
{
    return PostChecked(__func__, LOGIN_E_REPORT_SIP_REGISTER_STATUS, param);
}

ZEL_LOGIN_API uint32_t zel_login_submit_nss_survey(const LOGIN_S_NSS_SURVEY_PARAM *param)
{
    return PostUnchecked(__func__, LOGIN_E_SUBMIT_NSS_SURVEY, param);
}

/* ---- projection and pairing ----------------------------------------------- */

ZEL_LOGIN_API uint32_t zel_login_get_projection_code(const ProjectionCodeParam *param)
{
    LOG_INFO("in");
    if (param == nullptr) {
        return Refuse(__func__, "param null!");
    }
    // Of the token only the length is logged, and the scan is bounded by the field in case the
    // terminator is missing.
    LOG_INFO("server_ip:%.*s server_port:%u mode:%u token.len: %d", FIELD(param->server_uri),
             param->server_port, param->mode, static_cast<int>(strnlen(param->token, sizeof(param->token))));
    return PostRecord(LOGIN_E_GET_PROJECTION_CODE, param);
}

ZEL_LOGIN_API uint32_t zel_login_request_controller_slider(const ControllerSliderReq *param)
{
    return PostUnchecked(__func__, LOGIN_E_REQUEST_CONTROLLER_SLIDER, param);
}

ZEL_LOGIN_API uint32_t zel_login_check_controller_slider(const ControllerSliderCheck *param)
{
    return PostUnchecked(__func__, LOGIN_E_CHECK_CONTROLLER_SLIDER, param);
}

ZEL_LOGIN_API uint32_t zel_login_request_credential(const CredentialReq *param)
{
    return PostUnchecked(__func__, LOGIN_E_REQUEST_CREDENTIAL, param);
}

ZEL_LOGIN_API uint32_t zel_login_request_offline_pair(const OfflinePairReq *param)
{
    return PostUnchecked(__func__, LOGIN_E_REQUEST_OFFLINE_PAIR, param);
}

ZEL_LOGIN_API uint32_t zel_login_report_link_info(const PairLinkReport *param)
{
    return PostUnchecked(__func__, LOGIN_E_REPORT_LINK_INFO, param);
}

ZEL_LOGIN_API uint32_t zel_login_unbind_pair_link(const PairLinkUnbind *param)
{
    return PostUnchecked(__func__, LOGIN_E_UNBIND_PAIR_LINK, param);
}

ZEL_LOGIN_API uint32_t zel_login_offline_pair_auth(const char *jwt)
{
    // PostText logs just the call and not the text, so the value of jwt stays out of the log.
    return PostText(__func__, LOGIN_E_OFFLINE_PAIR_AUTH, jwt, Terminator::kWithout);
}

ZEL_LOGIN_API uint32_t zel_login_query_nonce_ticket(const NonceTicketReq *param)
{
    return PostUnchecked(__func__, LOGIN_E_QUERY_NONCE_TICKET, param);
}

} // extern "C"
