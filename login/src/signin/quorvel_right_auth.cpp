// quorvel_right_auth.cpp - the sign-in (request 16): one authorization
// attempt, the redirect and change of site, the inner-network signal-proxy
// retries, the token bookkeeping and the result event.
//
// Threads: worker thread only. Order of attempts for one sign-in: the
// gateway (or the signal proxy when the gateway is unknown); at most one
// second attempt at the redirect host or the site domain; one attempt
// through the signal proxy on a failure that is not a service code (inner
// network); then the service data, once more through the signal proxy on a
// failure that is not a gateway code. No loop and no wait.
#include "signin/quorvel_right.h"
#include "signin/quorvel_right_cancel.h"

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <utility>

#include "core/login_log.h"
#include "core/login_msg.h"
#include "http/login_common.h"
#include "keso.h"
#include "readers/login_xml.h"
#include "readers/login_xml_short.h"
#include "signin/quorvel_right_auth.h"
#include "track.h"
#include "zel_cfg.h"
#include "zel_login/codes.h"

// Carries one sign-in from its parameter record to its result event.
// USGRightAuthorizeAndGetUserData owns the result record and hands both records, as one
// AuthSignIn, down through UsgRightAuthorizeHttpEx, AuthGetAuthentication and
// DealGetAuthentication to AuthorizeHttp, which sends a single request. The layers write straight
// into the shared result record, so the event can carry details of a failed attempt too. The
// outAddr buffer travels the same way and keeps the last address reached, from which the
// service-data server is taken. An accepted answer fills the tokens in g_stQuorvelCtrl before
// service data is requested, and an answer's body must be read before its Release.
uint32_t g_ulLoginAccessType = 0;

namespace
{

// This code and the next two each get a branch of their own in DealGetAuthentication. All three
// lie in the gateway range, so a sign-in that still ends with one of them is final and is not
// repeated through the signal proxy.
constexpr uint32_t kChangeSite = 206010074;
constexpr uint32_t kRedirectCode = 206090008;
constexpr uint32_t kThirdUserKey = 206010090;
constexpr uint32_t kMaxTrackedSn = 0x7FFFFFFF;
constexpr uint32_t kAccessInner = 1;
constexpr int32_t kDeployPublic = 0;
// AttemptAt copies into outAddr with this size and cannot check it, so a buffer passed down as
// outAddr must really have 256 bytes.
constexpr size_t kAddrSize = 256; // the sign-in's address buffers

// Decides whether a failure is a server's own verdict, which another route would not change.
// 206010090 and 111070001 are such verdicts; 111070000 and 200000000 are not, so
// AuthGetAuthentication may retry them through the signal proxy.
bool IsServiceCode(uint32_t result)
{
    return AuthIsGatewayCode(result) || (result >= 111070001u && result < 200000000u);
}

// The authorization's request with its headers, sent interruptibly.
uint32_t SendAuthorize(AuthSignIn &signIn, const AuthRequest &request, uint32_t port, uint32_t signalProxy,
                       LoginAnswer *answer)
{
    const LOGIN_S_AUTH_PARAM &p = *signIn.param;
    const bool refresh = AuthTypeIs(p.auth_type, AUTH_RULE_REFRESH);
    LoginHeaders<8> headers;
    headers.Add("User-Agent", AuthField(p.user_agent).c_str());
    headers.Add("x-device-id", AuthField(p.device_id).c_str());
    // Types 10 and 15 prefer the refresh token kept from an earlier sign-in. When none is stored
    // they fall back to the caller's auth_token, like the other types.
    const bool useRefresh = refresh && g_stQuorvelCtrl.acRefreshToken[0] != '\0';
    headers.Add("X-Auth-Token",
                useRefresh ? g_stQuorvelCtrl.acRefreshToken : AuthField(p.auth_token).c_str());
    headers.Add("Authorization", AuthTypeIs(p.auth_type, AUTH_RULE_BASIC_AUTH)
                                     ? signIn.basicAuth.c_str()
                                     : AuthField(p.authorization).c_str());
    if (request.hasBody) {
        headers.Add("Content-Type", LOGIN_JSON_CONTENT_TYPE);
    }
    if (request.tokenType) {
        headers.Add("x-token-type", "LongTicket");
    }
    headers.Add("x-support-local", "true");
    // Declared at function level because send.headers_ex points at it until LoginExchange returns.
    // The token text is borrowed from g_stQuorvelCtrl and must not be replaced during the
    // exchange.
    const tagHTTP_HEADER_EX jwt{"X-JWT-Authorization", g_stQuorvelCtrl.jwt.get()};

    LoginRequest send;
    send.url = request.url;
    send.method = request.method;
    if (request.hasBody) {
        send.SetBody(request.body.str());
    }
    send.SetHeaders(headers);
    // The JWT goes out with refresh types only, and a session without one sends no such header
    // rather than an empty one.
    if (refresh && jwt.value != nullptr) {
        send.headers_ex = &jwt;
        send.header_ex_count = 1;
    }
    // Serial numbers with the top bit set are not tracked: 0x7FFFFFFF gives 1, 0x80000000 gives 0.
    send.track = p.sn <= kMaxTrackedSn ? 1 : 0;
    send.port = port;
    send.signal_proxy = signalProxy;
    send.handle_type = LOGIN_HTTP_HANDLE_INTERRUPTIBLE;
    return LoginExchange(send, answer);
}

} // namespace

bool AuthIsGatewayCode(uint32_t result)
{
    return result >= 200000001u && result < 300000000u;
}

// Sends at most one request and follows nothing itself: a redirect or site change is only reported
// by the return code, and DealGetAuthentication decides on the next attempt. The refusals before
// the send leave attempt->answer as the caller passed it.
uint32_t AuthorizeHttp(AuthSignIn &signIn, const char *host, uint32_t port, uint32_t signalProxy,
                       AuthAttempt *attempt)
{
    const uint32_t type = signIn.param->auth_type;
    LOGIN_S_AUTH_RESULT *rst = signIn.rst;
    if (!AuthTypeHasRequest(type)) {
        LOG_ERR("get auth auth_type %u", type);
        return AUTH_E_NO_REQUEST;
    }
    // Concerns types 7, 10 and 15, and comes before the request is built, so nothing is sent for
    // them in local deployment.
    if (LoginIsLocalDeployment() && AuthTypeIs(type, AUTH_RULE_LOCAL_REFUSED)) {
        // The token is refreshed outside this module in local deployment.
        LOG_WARN("login local by appid, refresh token by timer! auth type: %u", type);
        return LOGIN_E_ERR_AUTH_SKIPPED;
    }
    AuthRequest request;
    const uint32_t built = AuthBuildRequest(*signIn.param, host, port, &request);
    if (built != 0) {
        return built;
    }
    const uint32_t sent = SendAuthorize(signIn, request, port, signalProxy, &attempt->answer);
    const LoginAnswer &answer = attempt->answer;
    attempt->retryAfter = answer.RetryAfter();
    // Types 0, 3 and 8 take the next host from the body of a 302. For other types a 302 goes on to
    // LoginAnswerCode like any other status.
    if (answer.status() == LOGIN_HTTP_STATUS_FOUND && AuthTypeIs(type, AUTH_RULE_REDIRECTABLE)) {
        GetDirectHostFromBody(answer.body(), rst->redirectHost, sizeof(rst->redirectHost));
        return LOGIN_E_ERR_REDIRECT;
    }
    // Not reached on a followed 302, so authHttpStatus describes the last answer that was not such
    // a redirect.
    rst->authHttpStatus = answer.status();
    return LoginAnswerCode(sent, answer);
}

namespace
{

// One attempt and its bookkeeping in the result record.
uint32_t AttemptAt(AuthSignIn &signIn, const char *host, uint32_t port, uint32_t signalProxy, char *outAddr,
                   AuthAttempt *attempt)
{
    const uint32_t result = AuthorizeHttp(signIn, host, port, signalProxy, attempt);
    LOGIN_S_AUTH_RESULT *rst = signIn.rst;
    // Overwritten by each attempt, as is the request id below: after a redirect or a proxy retry
    // the record describes the latest attempt, not the first.
    rst->authResponse = attempt->retryAfter;
    LoginCopyTextLogged(rst->authRequestId, attempt->answer.request_id());
    LOG_INFO("AuthorizeHttp ulRet = %u, url:%s", result, rst->redirectHost);
    // With no host reported, outAddr and g_stNativeServerIp keep the values of the attempt before.
    const char *hostUsed = attempt->answer.host_used();
    if (hostUsed[0] != '\0') {
        // The address used is reported; the server stays the name it was
        // reached by (the address becomes its route).
        LoginCopyText(outAddr, kAddrSize, hostUsed);
        LoginCopyTextLogged(g_stNativeServerIp.acServer, LoginServerOf(hostUsed).c_str());
        g_stNativeServerIp.ulPort = port;
    }
    return result;
}

// "scheme://host[:port]/..." -> host and port (the given port when none).
bool ParseIpAndPortV2(const char *url, std::string *host, uint32_t *port)
{
    const char *start = std::strstr(url, "://");
    if (start == nullptr) {
        return false;
    }
    std::string text(start + 3);
    text = text.substr(0, text.find('/'));
    size_t colon = text.rfind(':');
    // A bracketed IPv6 address has colons of its own, so only a colon behind the "]" starts a
    // port. "[fe80::1]:8443" has "]" at 8 and its last colon at 9, giving port 8443; in
    // "[fe80::1]" the last colon is at 6 and the text stays whole.
    if (!text.empty() && text[0] == '[') {
        const size_t close = text.find(']');
        colon = (close != std::string::npos && colon > close) ? colon : std::string::npos;
    }
    if (colon != std::string::npos) {
        const uint32_t given = KESO_Strtoul(text.c_str() + colon + 1, nullptr, 10);
        // A port that is missing, zero or not a number leaves the caller's port in place, yet the
        // suffix is still cut off: "host:0" becomes "host" with the given port.
        if (given != 0) {
            *port = given;
        }
        text.erase(colon);
    }
    *host = text;
    return !host->empty();
}

// Makes the second attempt at the site named in the error answer, keeping the port and proxy flag
// of the first. Another site change in the new answer is returned as the result, not followed.
uint32_t ChangeSite(AuthSignIn &signIn, uint32_t signalProxy, char *outAddr, AuthAttempt *attempt)
{
    LOGIN_S_SITE_CHANGE_INFO site{};
    // The site has to be copied out first, because the Release below gives up the body it is read
    // from.
    JsonParseErrnoData_GetSite(attempt->answer.body(), &site);
    attempt->answer.Release();
    // The application hears of the new site before the attempt there, so this event says nothing
    // about whether that attempt succeeds.
    MsgNotify(LOGIN_E_EVT_USG_CHANGE_SITE_REQUEST_NOTIFY, kChangeSite, 1, &site, sizeof(site));
    const uint32_t result =
        AttemptAt(signIn, site.siteDomain, signIn.param->port, signalProxy, outAddr, attempt);
    // retryServerAddr is filled only when the new site accepted the sign-in; otherwise it keeps
    // its earlier content.
    if (result == 0) {
        LoginCopyTextLogged(signIn.rst->retryServerAddr, site.siteDomain);
    }
    LOG_INFO("AuthorizeHttp ulRet = %u", result);
    return result;
}

// Makes the second attempt at redirectHost, or returns `first`, the code that led here, when that
// text holds no usable host.
uint32_t Redirect(AuthSignIn &signIn, uint32_t first, uint32_t signalProxy, char *outAddr,
                  AuthAttempt *attempt)
{
    // A copy of its own is needed: another 302 during the attempt writes redirectHost again while
    // this host is still in use.
    std::string host;
    uint32_t port = signIn.param->port;
    if (!ParseIpAndPortV2(signIn.rst->redirectHost, &host, &port)) {
        LOG_ERR("url is error");
        return first;
    }
    attempt->answer.Release();
    const uint32_t result = AttemptAt(signIn, host.c_str(), port, signalProxy, outAddr, attempt);
    LOG_INFO("AuthorizeHttp ulRet = %u, host: %s  port:%u", result, host.c_str(), port);
    return result;
}

// A failed copy is only logged and does not fail the sign-in, whose other tokens are already
// stored.
void StoreJwt(const char *jwt)
{
    if (!g_stQuorvelCtrl.jwt.Assign(jwt)) {
        LOG_ERR("malloc failed");
    }
}

// A parsed token answer becomes the session's tokens and the token cache.
void KeepTokens(AuthSignIn &signIn, const char *answer)
{
    const LOGIN_S_AUTH_RESULT *rst = signIn.rst;
    Track_RecordUtcTimeByLogin(rst->utcTime);
    LoginCopyTextLogged(g_stQuorvelCtrl.acAccessToken, rst->accessToken);
    LoginCopyTextLogged(g_stQuorvelCtrl.acRefreshToken, rst->refreshToken);
    LoginCopyTextLogged(g_stQuorvelCtrl.acUserId, rst->userId);
    StoreJwt(rst->jwtToken);
    // Only type 15 has this rule. The message is queued without a body, and the sign-in goes on
    // without waiting for the switch.
    if (AuthTypeIs(signIn.param->auth_type, AUTH_RULE_SINK_SWITCH) && LoginDeployMode() == kDeployPublic &&
        rst->clientAccessMode != 0) {
        LOG_INFO("switch to sink mode notify");
        MsgAsynSend(LOGIN_E_SWITCH_TO_SINK_MODE_NOTIFY, 0, 0, 0, nullptr, 0);
    }
    // The cache is given the raw answer text, not the parsed record, so AcceptAnswer may release
    // the body only after this call.
    SaveAuthTokenResult(answer);
}

// Turns a successful answer into session state. Parsing comes first, so an unreadable answer
// returns its parse code with the session tokens and the cache untouched.
uint32_t AcceptAnswer(AuthSignIn &signIn, uint32_t signalProxy, const char *outAddr, AuthAttempt *attempt)
{
    const LOGIN_S_AUTH_PARAM &p = *signIn.param;
    LoginAnswer &answer = attempt->answer;
    const uint32_t parsed = JsonParseUSGAuthResult(answer.body(), signIn.rst);
    if (parsed != 0) {
        LOG_ERR("JsonParseAuthResult parse faild! sn = %u compare %u", p.sn, kMaxTrackedSn);
        // The failure report takes the answer itself and therefore has to come before the Release.
        LoginTrackParseFailure(AuthField(p.server_url).c_str(), answer);
        answer.Release();
        return parsed;
    }
    KeepTokens(signIn, answer.body());
    answer.Release();
    const bool bound = signIn.rst->bindToken[0] != '\0';
    // Types 9 and 11 end here when the account still has to be bound. The server is saved now
    // because UsgRightAuthorizeHttpEx returns for them before the service-data step.
    if (AuthTypeIs(p.auth_type, AUTH_RULE_BINDING) && bound) {
        QuorvelSaveServerAddrInfo(outAddr, p.port, signalProxy);
        LOG_INFO("login by kmaccount: %u server %s port %u isUseSignalProxy %u", p.auth_type, outAddr, p.port,
                 signalProxy);
    } else if (AuthTypeIs(p.auth_type, AUTH_RULE_PROXY_ACCOUNT)) {
        LOG_INFO("login by kmaccount: %u", p.auth_type);
    }
    return 0;
}

} // namespace

// Runs one route, direct or through the signal proxy; a null or empty signalProxyAddr means
// direct. One AuthAttempt serves both the first and the second request, so the code after the
// branches sees whichever answer came last.
uint32_t DealGetAuthentication(AuthSignIn &signIn, char *outAddr, const char *signalProxyAddr)
{
    const bool viaProxy = signalProxyAddr != nullptr && signalProxyAddr[0] != '\0';
    const uint32_t signalProxy = viaProxy ? 1 : 0;
    // Holds the text that `host` points to, so it has to live until the first attempt is over.
    const std::string server = AuthField(signIn.param->server_url);
    const char *host = viaProxy ? signalProxyAddr : server.c_str();
    AuthAttempt attempt;
    uint32_t result = AttemptAt(signIn, host, signIn.param->port, signalProxy, outAddr, &attempt);
    // The branches exclude each other and look at the first answer only. That limits the route to
    // two requests, since the result of ChangeSite or Redirect is not tested again.
    if (result == kChangeSite) {
        result = ChangeSite(signIn, signalProxy, outAddr, &attempt);
    } else if ((result == kRedirectCode || result == LOGIN_E_ERR_REDIRECT) &&
               signIn.rst->redirectHost[0] != '\0') {
        result = Redirect(signIn, result, signalProxy, outAddr, &attempt);
    } else if (result == kThirdUserKey) {
        // The key exists only in the error body, so it is copied out before the Release below.
        JsonParseErrnoData_GetThirdUserInfoKey(attempt.answer.body(), signIn.rst->thirdUserInfoKey,
                                               sizeof(signIn.rst->thirdUserInfoKey));
    }
    if (result == 0) {
        return AcceptAnswer(signIn, signalProxy, outAddr, &attempt);
    }
    attempt.answer.Release();
    signIn.rst->authFailPort = signIn.param->port;
    // outAddr holds the last address reached, which after a redirect is that of the second host if
    // it reported one.
    LoginCopyText(signIn.rst->authFailAddr, sizeof(signIn.rst->authFailAddr), outAddr);
    return result;
}

// Chooses the routes by access type. Only the inner network may fall back to the signal proxy;
// other access types get the direct route alone.
uint32_t AuthGetAuthentication(AuthSignIn &signIn, char *outAddr)
{
    LOGIN_S_AUTH_PARAM &p = *signIn.param;
    LOG_INFO("AuthGetAuthentication access_type=%u", p.access_type);
    // Must run before any attempt: it rewrites server_url in place, and DealGetAuthentication
    // builds its host from the rewritten text.
    const uint32_t urlCheck = CheckUrlFormat(p.server_url, sizeof(p.server_url));
    uint32_t result = 0;
    if (p.access_type != kAccessInner) {
        if (urlCheck != 0) {
            LOG_ERR("server url is empty");
            return urlCheck;
        }
        result = DealGetAuthentication(signIn, outAddr, nullptr);
        LOG_INFO("ulRet=%u", result);
        TryTakeoverProcess(result, signIn.param, signIn.rst, outAddr, kAddrSize);
        return result;
    }
    LOG_INFO("current deploy mode is: %d", LoginDeployMode());
    const bool local = LoginIsLocalDeployment();
    const std::string proxy = CheckUrlFormatWithoutPort(p.signal_proxy_addr);
    if (urlCheck != 0) {
        if (!local) {
            LOG_ERR("Retry using signal proxy cause check url failed: %s, use signal proxy from db: %s",
                    AuthField(p.server_url).c_str(), proxy.c_str());
        }
        // Without a gateway address only the signal proxy is left to try.
        return (!local && !proxy.empty()) ? DealGetAuthentication(signIn, outAddr, proxy.c_str()) : urlCheck;
    }
    result = DealGetAuthentication(signIn, outAddr, nullptr);
    // Checked before the retry and the take-over, so a cancelled sign-in does not start another
    // exchange.
    if (result == LOGIN_E_ERR_LOGIN_INTERRUPTED) {
        LOG_WARN("login interruption!");
        return result;
    }
    if (result != 0 && !IsServiceCode(result) && !local) {
        LOG_ERR("Retry using signal proxy cause return failed: %s, use signal proxy from db: %s",
                AuthField(p.server_url).c_str(), proxy.c_str());
        // With no proxy address known, the direct route's failure stands as the result.
        if (!proxy.empty()) {
            result = DealGetAuthentication(signIn, outAddr, proxy.c_str());
            if (result == LOGIN_E_ERR_LOGIN_INTERRUPTED) {
                LOG_WARN("login interruption!");
                return result;
            }
        }
    }
    TryTakeoverProcess(result, signIn.param, signIn.rst, outAddr, kAddrSize);
    return result;
}

namespace
{

// Gets the tokens from the cache or the network, then asks for the service data. Only type 22
// tries the cache; on a miss it goes on to the network path, where AuthorizeHttp refuses it for
// lack of a request.
uint32_t UsgRightAuthorizeHttpEx(AuthSignIn &signIn)
{
    const LOGIN_S_AUTH_PARAM &p = *signIn.param;
    LOGIN_S_AUTH_RESULT *rst = signIn.rst;
    // Set before anything can fail, so the event names the type on failures as well.
    rst->authType = p.auth_type;
    // Stays empty when the tokens come from the cache, since no host was contacted.
    char finalAddr[kAddrSize] = {0};
    bool fromCache = false;
    if (AuthTypeIs(p.auth_type, AUTH_RULE_CACHED)) {
        const uint32_t cached = GetAuthTokenResultFromCache(rst);
        fromCache = cached == 0;
        if (!fromCache) {
            LOG_ERR("GetAuthTokenResultFromCache error: %u", cached);
        }
    }
    if (!fromCache) {
        const uint32_t result = AuthGetAuthentication(signIn, finalAddr);
        if (result != 0) {
            return result;
        }
        // An unbound account has no service data to fetch yet. This return leaves finalLoginAddr
        // and g_ulLoginAccessType unset by this sign-in.
        if (AuthTypeIs(p.auth_type, AUTH_RULE_BINDING) && rst->bindToken[0] != '\0') {
            LOG_INFO("login by kmaccount: %u server %s port %u", p.auth_type, finalAddr, p.port);
            return 0;
        }
    }
    LOG_INFO("finalLoginAddr: %s", finalAddr);
    LoginCopyTextLogged(rst->finalLoginAddr, finalAddr);
    g_ulLoginAccessType = p.access_type;
    return AuthGetUserData(signIn, LoginServerOf(finalAddr).c_str());
}

// Local take-over mode moves the sign-in to the control server unless the
// application asked to keep its own.
void ApplyTakeoverServer(LOGIN_S_AUTH_PARAM &p)
{
    if (ZelGetGlobalInt32CfgWithDefVal(CFG_LOCAL_TAKEOVER_MODE, 0) != 0 &&
        g_stQuorvelCtrl.stValidServer.acServer[0] != '\0' && p.keep_server == 0) {
        // Clearing the whole field first removes the tail of a longer old name, and copying at
        // most width - 1 bytes keeps the last byte as terminator.
        std::memset(p.server_url, 0, sizeof(p.server_url));
        std::memcpy(p.server_url, g_stQuorvelCtrl.stValidServer.acServer,
                    strnlen(g_stQuorvelCtrl.stValidServer.acServer, sizeof(p.server_url) - 1));
        p.port = g_stQuorvelCtrl.stValidServer.ulPort;
    }
}

// Prepares the "Authorization" value that SendAuthorize uses for type 0. On failure basicAuth
// stays empty and the sign-in still goes on, so the server gives the verdict.
void BuildBasicAuth(AuthSignIn &signIn)
{
    const LOGIN_S_AUTH_PARAM &p = *signIn.param;
    const std::string account = AuthField(p.account);
    WipedText password(AuthField(p.password));
    if (account.empty() || password.empty()) {
        LOG_ERR("user name is null or pwd is null! user name len: %zu", account.size());
    }
    char *value = nullptr;
    uint32_t size = 0;
    if (HTTP_CreateAuthCode(account.c_str(), password.c_str(), &value, &size, 1) == 0 && value != nullptr) {
        signIn.basicAuth.str().assign(value);
    }
    // Runs whether or not the call succeeded; basicAuth already has its own copy of the text.
    LoginFreeSecret(&value);
}

// Wipes the tokens in the record before giving it back with free, which matches the calloc it came
// from. Heap members are not freed here, as they went with the result event.
struct ResultDeleter {
    void operator()(LOGIN_S_AUTH_RESULT *rst) const
    {
        KESO_SecureZero(rst, sizeof(*rst));
        std::free(rst);
    }
};

// Adds a smaller event for type 16 with the same result code. It reads our copy of the record
// after the main event was posted, which works because that copy is wiped only when the sign-in
// function returns.
void NotifyBindResult(uint32_t result, const LOGIN_S_AUTH_RESULT &rst)
{
    LOGIN_S_BIND_WECHAT_RESULT bind{};
    LoginCopyTextLogged(bind.name, rst.name);
    bind.bindStatus = rst.bindStatus;
    MsgNotify(LOGIN_E_EVT_USG_BINDACCOUNT_BY_WECHAT_RESULT, result, 0, &bind, sizeof(bind));
}

} // namespace

uint32_t USGRightAuthorizeAndGetUserData(void *body)
{
    // The sign-in leaves the pending count on every path, and before its
    // result event: an application that signs in again on that event must
    // not find the flag of this sign-in's cancel still raised.
    struct Ending {
        // Now() runs by hand before the event and again from the destructor; this flag keeps
        // SignInEnded to one call per sign-in, so the pending count drops only once.
        bool done = false;
        void Now()
        {
            if (!done) {
                done = true;
                SignInEnded();
            }
        }
        ~Ending() { Now(); }
    } ending;
    auto *param = static_cast<LOGIN_S_AUTH_PARAM *>(body);
    if (param == nullptr) {
        LOG_ERR("param is null");
        return LOGIN_E_ERR_PARAM_INVALID;
    }
    // The zeroed memory matters: later steps test redirectHost[0] and bindToken[0] to see whether
    // an answer filled them.
    std::unique_ptr<LOGIN_S_AUTH_RESULT, ResultDeleter> rst(
        static_cast<LOGIN_S_AUTH_RESULT *>(std::calloc(1, sizeof(LOGIN_S_AUTH_RESULT))));
    if (!rst) {
        LOG_ERR("malloc failed");
        return LOGIN_E_ERR_MALLOC_FAILED;
    }
    // Comes before the sign-in proper, so the URL check and the attempts already see the replaced
    // server and port.
    ApplyTakeoverServer(*param);
    LoginForgetRoute();
    LOG_INFO("Start Authorize server:%s port:%u ,acServer:%s", AuthField(param->server_url).c_str(),
             param->port, g_stQuorvelCtrl.stValidServer.acServer);
    LoginCopyTextLogged(g_stQuorvelCtrl.acSoftwareType, AuthField(param->software_type).c_str());
    LoginCopyTextLogged(g_stQuorvelCtrl.acUserAgent, AuthField(param->user_agent).c_str());
    AuthSignIn signIn{param, rst.get(), WipedText()};
    if (AuthTypeIs(param->auth_type, AUTH_RULE_BASIC_AUTH)) {
        BuildBasicAuth(signIn);
    }
    const uint32_t result = UsgRightAuthorizeHttpEx(signIn);
    // A failure does not return here: the event below is posted for success and failure alike.
    // Only the null parameter and the failed allocation above end without one.
    if (result != 0) {
        LOG_ERR("USGRightAuthorizeAndGetUserData failed ret = 0x%x", result);
    }
    // Copied from the request after the outcome is known, so the application can match the event
    // to its request even on failure.
    rst->authSn = param->sn;
    LoginCopyTextLogged(rst->authCode, AuthField(param->code).c_str());
    LoginCopyTextLogged(rst->authAppInfo, AuthField(param->app_info).c_str());
    ending.Now();
    // The event takes over the record's heap members; our copy is only wiped.
    MsgNotify(LOGIN_E_EVT_USG_AUTHORIZE_USERDATA_RESULT, result, 0, rst.get(), sizeof(LOGIN_S_AUTH_RESULT));
    SetUseHostNameFlag(1);
    if (AuthTypeIs(param->auth_type, AUTH_RULE_BIND_EVENT)) {
        NotifyBindResult(result, *rst);
    }
    return result;
}

// Works on the record delivered with the result event, which has owned the heap members since it
// was posted; the sender's copy was only wiped.
void QuorvelReleaseAuthResultEvent(void *body)
{
    FreeAuthUserData(static_cast<LOGIN_S_AUTH_RESULT *>(body));
}
