// quorvel_right_quickjoin.cpp - the quick join (request 41): one exchange
// with the conference access-authentication endpoint returns the conference,
// an anonymous account with tokens and the service data of a sign-in. It is
// tried over the native network and, when the caller allows it and the
// failure was not the service's own answer, once more through the signal
// proxy.
//
// Threads: worker thread only.
#include "guest/quorvel_right_guest.h"

#include <cinttypes>
#include <cstring>
#include <memory>
#include <string>

#include "commlib.h"
#include "core/login_log.h"
#include "core/login_msg.h"
#include "core/login_settings.h"
#include "guest/quorvel_right_guest_int.h"
#include "http/login_common.h"
#include "http/login_common_exchange.h"
#include "keso.h"
#include "readers/login_xml.h"
#include "readers/login_xml_guest.h"
#include "signin/quorvel_right.h"
#include "signin/quorvel_right_auth.h"
#include "track.h"
#include "zel_cfg.h"
#include "zel_login/codes.h"
#include "zel_login/guest.h"

namespace
{

// access_type that allows the signal-proxy retry.
constexpr uint32_t kAccessRetryAllowed = 1;

// The service's own answers: no retry can change them.
bool IsServerAnswer(uint32_t result)
{
    // Both ends of each range count. 111070009 is an answer of the service, while 111070000 and
    // 200000000 fall outside and leave the retry open.
    return (result >= 111070001 && result <= 199999999) || (result >= 200000001 && result <= 299999999);
}

void TrackAnonymousAuth(const char *server, const char *confId, uint32_t result)
{
    if (server == nullptr || confId == nullptr) {
        LOG_ERR("arg is null");
        return;
    }
    LOG_INFO("serverIp = %s, confId = %s, result = %u", server, confId, result);
    Track_AnonymousAuth(server, confId, result);
}

// A text item of the configuration store.
std::string CfgString(uint32_t id, uint32_t size)
{
    // The buffer starts zeroed and the store is offered one byte less, so the text stays
    // terminated. The result of the read is ignored: if nothing is written, the text is empty.
    // `size` must be at least 1, since 0 would wrap in the subtraction.
    std::string text(size, '\0');
    ZelGetGlobalCfg(id, &text[0], size - 1);
    // Cuts the zero padding, which would otherwise count as part of the string's length.
    text.resize(std::strlen(text.c_str()));
    return text;
}

// The vouching application's object, when it gave its id and signature;
// CFG_MAC_ADDRESS becomes its user, corporation and client type, or empty.
WipedText AppAuthInfo(const LOGIN_S_CONFINFO_PARAM &p, const char *clientType)
{
    const std::string appId = LoginFieldText(p.app_id);
    const WipedText signature(LoginFieldText(p.signature));
    if (appId.empty() || signature.empty()) {
        // Clears what an earlier join stored, because QuickBody would otherwise send that old
        // value as this join's "macAddr".
        ZelSetGlobalCfg(CFG_MAC_ADDRESS, "", 1);
        return WipedText();
    }
    const std::string userId = LoginFieldText(p.user_id);
    const std::string corpId = LoginFieldText(p.corp_id);
    // User "u1", corporation "c1" and client type 0 give "u1-c1-Mirado_PC" before encoding.
    const std::string mac = StringHelper::UrlEncode(userId + "-" + corpId + "-" + clientType);
    ZelSetGlobalCfg(CFG_MAC_ADDRESS, mac.c_str(), static_cast<uint32_t>(mac.size() + 1));
    char expire[32];
    (void)snprintf(expire, sizeof(expire), "%" PRId64, p.expire_time);
    // "expireTime" stands without quotes as a JSON number, so it needs no escaping. The text
    // values pass through GuestJson, so a quote in one of them cannot end its string early.
    return WipedText(
        GuestFill("{\"appId\":\"%s\",\"userId\":\"%s\",\"corpId\":\"%s\", \"signature\":\"%s\", "
                  "\"nonce\":\"%s\", \"expireTime\":%s}",
                  {GuestJson(appId.c_str()), GuestJson(userId.c_str()), GuestJson(corpId.c_str()),
                   GuestJson(signature.c_str()), GuestJson(LoginFieldText(p.nonce).c_str()), expire}));
}

// Call this after AppAuthInfo, which sets the CFG_MAC_ADDRESS value read here. A room address in
// the settings takes precedence over that value.
WipedText QuickBody(const LOGIN_S_CONFINFO_PARAM &p, const char *clientType, const WipedText &appAuthInfo)
{
    const LoginSettings settings = LoginSettingsSnapshot();
    const std::string roomMac = LoginFieldText(settings.room_mac);
    const std::string mac = !roomMac.empty() ? roomMac : CfgString(CFG_MAC_ADDRESS, CFG_MAC_ADDRESS_SIZE);
    const WipedText password(GuestJson(LoginFieldText(p.conf_pwd).c_str()));
    const WipedText random(GuestJson(LoginFieldText(p.random).c_str()));
    // The two adjacent literals join into one "%s", so "guestWaiting" is written as a bare number.
    // The pattern leaves the object open; the text is not complete JSON until "random" and the
    // closing brace are appended.
    WipedText body(GuestFill("{\"confId\":\"%s\",\"password\":\"%s\",\"clientType\":\"%s\",\"guestWaiting\":%"
                             "s, \"macAddr\":\"%s\", "
                             "\"noneSipVerify\":\"%s\", ",
                             {GuestJson(LoginFieldText(p.conf_id).c_str()), password.str(), clientType,
                              std::to_string(settings.capability.isSupportGuestWaiting),
                              GuestJson(mac.c_str()), "true"}));
    // Without a vouching application the member is left out entirely rather than sent empty.
    if (!appAuthInfo.empty()) {
        body.str() += "\"appAuthInfo\":" + appAuthInfo.str() + ", ";
    }
    body.str() += "\"random\":\"" + random.str() + "\"}";
    return body;
}

// One attempt into `result`.
uint32_t DealGetTempUserByConfInfo(const LOGIN_S_CONFINFO_PARAM &p, uint32_t useSignalProxy,
                                   LOGIN_S_ANONYMOUS_JOIN_RESULT *result)
{
    LOG_INFO("start");
    const LoginSettings settings = LoginSettingsSnapshot();
    LoginHeaders<6> headers;
    headers.Add("Content-Type", LOGIN_JSON_CONTENT_TYPE);
    headers.Add("x-token-type", "LongTicket");
    headers.Add("x-request-sdk-version", "1");
    headers.Add("X-Device-ID", LoginFieldText(settings.init.device_id).c_str());
    headers.Add("x-real-local-ip", CfgString(CFG_REAL_LOCAL_IP, CFG_REAL_LOCAL_IP_SIZE).c_str());
    headers.Add("x-access-type",
                ZelGetGlobalInt32CfgWithDefVal(CFG_ACCESS_TYPE_INNER, 0) != 0 ? "inner" : "outer");
    const char *clientType = GuestClientType(p.client_type);
    LOG_INFO("acClientType: %s, isSupportGuestWaiting: %u", clientType,
             settings.capability.isSupportGuestWaiting);
    // This order is needed: AppAuthInfo stores or clears CFG_MAC_ADDRESS, and QuickBody then reads
    // it back.
    WipedText appAuthInfo = AppAuthInfo(p, clientType);
    const WipedText body = QuickBody(p, clientType, appAuthInfo);
    // The body holds its own copy by now, so the signature need not stay in this text during the
    // blocking exchange.
    appAuthInfo.Wipe();

    const std::string serverUrl = LoginFieldText(p.server_url);
    const std::string proxy = CheckUrlFormatWithoutPort(p.signal_proxy_addr);
    // Only the host changes between the two attempts; port, path and body stay those of the same
    // parameters. The reference points at one of the two locals above, so both must outlive its
    // use.
    const std::string &host = useSignalProxy != 0 ? proxy : serverUrl;
    if (useSignalProxy != 0) {
        LOG_INFO("use signal proxy: %s:%u", host.c_str(), p.server_port);
    } else {
        LOG_INFO("use native network: %s:%u", host.c_str(), p.server_port);
    }
    const std::string url = GuestUrl(host, p.server_port, "/v1/mmc/management/conferences/access/auth");
    LOG_INFO("url[%s]", url.c_str());
    // An address that is too long ends the attempt before anything is sent or tracked.
    if (!GuestUrlFits(url)) {
        return LOGIN_E_ERR_PARAM_INVALID;
    }
    LoginRequest request;
    request.url = url;
    request.method = ZEL_HTTP_METHOD_POST;
    request.SetHeaders(headers);
    request.SetBody(body.str());
    request.port = p.server_port;
    request.signal_proxy = useSignalProxy;
    // The request's own track flag is off; this function reports each completed exchange through
    // TrackAnonymousAuth instead.
    request.track = 0;
    LoginAnswer answer;
    const uint32_t sent = LoginExchange(request, &answer);
    // Folds the transfer result and the HTTP status into one code, which the retry decision later
    // tests.
    uint32_t ret = TryGetErrnoFromHttpRetExt(sent, answer.status());
    // When the exchange names no host, the configured server is reported in its place.
    const std::string used = answer.host_used()[0] != '\0' ? answer.host_used() : serverUrl;
    TrackAnonymousAuth(useSignalProxy != 0 ? LoginFieldText(p.signal_proxy_addr).c_str() : used.c_str(),
                       LoginFieldText(p.conf_id).c_str(), ret);
    if (ret == 0 && answer.body() == nullptr) {
        ret = LOGIN_E_ERR_EMPTY_RESPONSE; // a 200 without a body brings no user
    }
    if (ret != 0) {
        LOG_ERR("HTTP_SynSend failed ulRet:%u", ret);
        return ret;
    }
    ret = JsonParseAnonymousUserDataResult(answer.body(), result);
    // The addresses are filled in before the parse result is checked, so a record whose answer did
    // not read still carries them into the event.
    SetLocalIpToRst(&result->auth_result, answer.local_ip(), answer.primary_ip());
    SetSiteInfoToRsp(&result->auth_result, answer.primary_ip(), useSignalProxy != 0 ? "" : serverUrl.c_str());
    if (ret != 0) {
        return ret;
    }
    // Reached only with an answer that read correctly. It is told whether this attempt already
    // went through the proxy.
    DetectSignalProxyAddress(p.access_type, &result->auth_result, useSignalProxy);
    return 0;
}

// The heap members must be freed before the wipe: zeroing first would erase the pointers and leak
// the memory. The record is then blank and can take a second attempt.
void ClearJoinResult(LOGIN_S_ANONYMOUS_JOIN_RESULT *result)
{
    FreeAuthUserData(&result->auth_result);
    KESO_SecureZero(result, sizeof(*result));
}

} // namespace

// Makes one or two attempts into a single record and posts one event with the final code, on
// failure as well as on success. A null body is the exception: it returns
// LOGIN_E_ERR_PARAM_INVALID without an event.
uint32_t QuorvelQuickGetTempUserByConfInfo(void *body)
{
    if (body == nullptr) {
        LOG_ERR("body is null ");
        return LOGIN_E_ERR_PARAM_INVALID;
    }
    auto *p = static_cast<LOGIN_S_CONFINFO_PARAM *>(body);
    // About 330 KB: on the heap, not the worker's stack.
    auto result = std::make_unique<LOGIN_S_ANONYMOUS_JOIN_RESULT>();
    // An attempt can fail before it writes anything, and ClearJoinResult then frees members of
    // this record, so they must start out null.
    KESO_SecureZero(result.get(), sizeof(*result));
    uint32_t ret = DealGetTempUserByConfInfo(*p, 0, result.get());
    // All three conditions must hold. With access_type 1 a failure of 111070009 still ends here,
    // since it lies in a service range; a failure outside both ranges goes on to the proxy.
    if (p->access_type == kAccessRetryAllowed && ret != 0 && !IsServerAnswer(ret)) {
        LOG_INFO("Retry using signal proxy: %s", LoginFieldText(p->signal_proxy_addr).c_str());
        // If no usable proxy address comes out of the check, the native attempt's code and record
        // stand and are posted.
        if (!CheckUrlFormatWithoutPort(p->signal_proxy_addr).empty()) {
            ClearJoinResult(result.get()); // nothing of the native attempt mixes with the second
            ret = DealGetTempUserByConfInfo(*p, 1, result.get());
        }
    }
    if (ret != 0) {
        LOG_ERR("secure func return err:%u", ret);
    }
    // Wiped only now because the second attempt reads the same parameters. The caller's record is
    // zeroed on return, so it cannot be used for another request.
    KESO_SecureZero(p, sizeof(*p));
    // The notify thread releases the heap members after the callbacks (also
    // when the post is refused); the local copy only needs its wipe.
    MsgNotify(LOGIN_E_EVT_QUICK_ANONYMOUS_JOIN_CONF_RESULT, ret, 0, result.get(), sizeof(*result));
    // Zeroed without FreeAuthUserData, since the posted copy refers to the same heap members and
    // freeing them here would release them twice. It has to follow the post, which reads this
    // record.
    KESO_SecureZero(result.get(), sizeof(*result));
    return ret;
}
