// quorvel_right_session.cpp - logout (request 11) and the nonce requests
// (4, 5 and the event-less exchange of the region-control queries). All go
// to the valid server with the session's access token.
//
// Threads: worker thread only.
#include "signin/quorvel_right.h"

#include <cstring>
#include <string>

#include "commlib.h"
#include "core/login_log.h"
#include "core/login_msg.h"
#include "http/login_common.h"
#include "http/login_common_exchange.h"
#include "keso.h"
#include "readers/login_xml.h"
#include "readers/login_xml_short.h"
#include "signin/quorvel_right_auth.h"
#include "track.h"
#include "zel_cfg.h"
#include "zel_login/codes.h"

namespace
{

constexpr uint32_t kLogoutTcpTimeout = 10;
constexpr uint32_t kLogoutRequestTimeout = 15;
// The logout URL has 256 bytes, terminator included.
constexpr size_t kLogoutUrlSize = 256;
// param1 of a nonce event whose answer held no nonce.
constexpr uint32_t kNonceMissing = 1;

} // namespace

namespace
{

// Outcome of one nonce exchange: 0 and the nonce, a send or status failure,
// or a parse failure (reported to tracking).
struct NonceOutcome {
    uint32_t result = 0;
    bool parseFailed = false;
};

NonceOutcome FetchNonce(LOGIN_S_NONCE_INFO *nonce, const std::string &url)
{
    NonceOutcome outcome;
    LoginHeaders<1> headers;
    LoginAnswer answer;
    outcome.result = LoginExchangeResult(QuorvelSessionRequest(url, &headers), &answer);
    if (outcome.result != 0) {
        LOG_ERR("quorvelRightGetNonceHttp failed lRet:%u, enResponse:%u", outcome.result, answer.status());
        return outcome;
    }
    outcome.result = JsonParseGetNonceResult(answer.body(), nonce);
    LOG_INFO("JsonParseGetNonceResult ulRet:%u", outcome.result);
    if (outcome.result != 0) {
        outcome.parseFailed = true;
        LoginTrackParseFailure(url.c_str(), answer);
    }
    return outcome;
}

// Runs the exchange and posts `event` with param2 `type`: the nonce record
// on success, param1 kNonceMissing and no body for an answer without a nonce.
uint32_t NonceRequest(uint32_t event, uint32_t type)
{
    const std::string url = QuorvelSessionUrl("/v1/usg/acs/auth/skipnonce");
    if (event == LOGIN_E_EVT_GET_NONCE_RESULT) {
        LOG_INFO("quorvelRightGetNonceHttp, url[%s]", url.c_str());
    } else {
        LOG_INFO("quorvelRightGetNonceInfoByType, url[%s] ,nonce_type[%u]", url.c_str(), type);
    }
    LOGIN_S_NONCE_INFO nonce{};
    nonce.nonce_type = type;
    const NonceOutcome outcome = FetchNonce(&nonce, url);
    if (outcome.result == 0) {
        MsgNotify(event, 0, type, &nonce, sizeof(nonce));
    } else {
        MsgNotify(event, outcome.parseFailed ? kNonceMissing : outcome.result, type, nullptr, 0);
    }
    KESO_SecureZero(&nonce, sizeof(nonce));
    return outcome.result;
}

// The logout exchange; its URL is refused, as every URL that does not fit,
// rather than cut.
uint32_t SendLogout()
{
    const std::string url = QuorvelSessionUrl("/v1/usg/acs/logout/sc");
    LOG_INFO("QuorvelRightLogout, url[%s]", url.c_str());
    if (url.size() >= kLogoutUrlSize) {
        LOG_ERR("url too long: %zu", url.size());
        return LOGIN_E_ERR_PARAM_INVALID;
    }
    LoginHeaders<1> headers;
    LoginRequest request = QuorvelSessionRequest(url, &headers);
    request.tcp_timeout = kLogoutTcpTimeout;
    request.request_timeout = kLogoutRequestTimeout;
    LoginAnswer answer;
    const uint32_t result = LoginExchangeResult(request, &answer);
    if (result != 0) {
        LOG_ERR("logout fail, ret: %u, statuscode: %u", result, answer.status());
    }
    return result;
}

} // namespace

uint32_t QuorvelRightLogout(void *body)
{
    const uint32_t sn = body != nullptr ? *static_cast<const uint32_t *>(body) : 0;
    if (g_stQuorvelCtrl.acAccessToken[0] == '\0') {
        MsgNotify(LOGIN_E_EVT_LOGOUT_RESULT, LOGIN_E_ERR_PARAM_INVALID, sn, nullptr, 0);
        return LOGIN_E_ERR_PARAM_INVALID;
    }
    const uint32_t result = SendLogout();
    // The local session ends whatever the gateway said.
    FreeAuthTokenCache();
    if (LoginIsLocalDeployment()) {
        SetUseHostNameFlag(1);
    }
    ZelSetGlobalCfg(CFG_MAC_ADDRESS, "", 1);
    // The store's copy of the token ends with the session (wiped on replace).
    ZelSetGlobalCfg(CFG_ACCESS_TOKEN, "", 1);
    QuorvelClearCtrl();
    MsgNotify(LOGIN_E_EVT_LOGOUT_RESULT, result, sn, nullptr, 0);
    return 0;
}

uint32_t QuorvelRightGetNonce(void *body)
{
    LOG_INFO("start get nonce");
    if (body == nullptr) {
        MsgNotify(LOGIN_E_EVT_GET_NONCE_RESULT, LOGIN_E_ERR_PARAM_INVALID, 0, nullptr, 0);
        return LOGIN_E_ERR_PARAM_INVALID;
    }
    const uint32_t result = NonceRequest(LOGIN_E_EVT_GET_NONCE_RESULT, 0);
    if (result != 0) {
        LOG_ERR("QuorvelRightGetNonce failed ret = 0x%x", result);
    }
    return result;
}

uint32_t QuorvelRightGetNonceInfoByType(void *body)
{
    LOG_INFO("start get nonce");
    const auto *param = static_cast<const LOGIN_S_NONCE_TYPE_PARAM *>(body);
    if (param == nullptr) {
        MsgNotify(LOGIN_E_EVT_GET_NONCE_BY_TYPE_RESULT, LOGIN_E_ERR_PARAM_INVALID, 0, nullptr, 0);
        return LOGIN_E_ERR_PARAM_INVALID;
    }
    const uint32_t result = NonceRequest(LOGIN_E_EVT_GET_NONCE_BY_TYPE_RESULT, param->nonce_type);
    if (result != 0) {
        LOG_ERR("QuorvelRightGetNonceInfoByType failed ret = 0x%x", result);
    }
    return result;
}

uint32_t GetNonceInfoByTypeHttp(uint32_t, LOGIN_S_NONCE_INFO *out)
{
    if (out == nullptr) {
        return LOGIN_E_ERR_PARAM_INVALID;
    }
    const std::string url = QuorvelSessionUrl("/v1/usg/acs/auth/skipnonce");
    LOG_INFO("quorvelRightGetNonceInfoByType, url[%s], len[%zu]", url.c_str(),
             std::strlen(g_stQuorvelCtrl.acAccessToken));
    return FetchNonce(out, url).result;
}
