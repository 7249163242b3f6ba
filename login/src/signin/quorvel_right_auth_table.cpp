// quorvel_right_auth_table.cpp - the authentication types as one table:
// URL path, method, body builder, the header rules and the rules of the
// sign-in around the request, and the request builder over it.
//
// Every text of the caller that goes into a JSON body is JSON-escaped and
// every query value percent-encoded, so a quote in a password cannot change
// the body; plain ASCII gives the same bytes as a direct format. Bodies are
// sized from their inputs and wiped after the send.
#include "signin/quorvel_right_auth.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <list>

#include <json/json.h>

#include "commlib.h"
#include "core/login_log.h"
#include "http/login_common.h"
#include "keso.h"
#include "readers/login_xml.h"
#include "zel_http.h"
#include "zel_login/codes.h"

namespace
{

using P = LOGIN_S_AUTH_PARAM;

// JSON-escaped text of a fixed field.
template <size_t N> std::string J(const char (&field)[N])
{
    return StringHelper::JsonEscape(AuthField(field));
}

// printf into a buffer sized for the result. The arguments may be secrets:
// the caller wipes them; the result is wiped by its owner.
bool Format(WipedText *out, const char *fmt, ...) __attribute__((format(printf, 2, 3)));
bool Format(WipedText *out, const char *fmt, ...)
{
    va_list args;
    va_start(args, fmt);
    va_list again;
    va_copy(again, args);
    const int needed = std::vsnprintf(nullptr, 0, fmt, args);
    va_end(args);
    if (needed < 0) {
        va_end(again);
        return false;
    }
    out->str().assign(static_cast<size_t>(needed) + 1, '\0');
    (void)std::vsnprintf(&out->str()[0], out->size(), fmt, again); // sized by the call above
    va_end(again);
    out->str().resize(static_cast<size_t>(needed));
    return true;
}

// Escaped copies of secrets, wiped when the builder returns. A list, so the
// texts handed out stay where they are while more are added.
struct Escaped {
    std::list<WipedText> parts;
    const char *operator()(std::string text)
    {
        parts.emplace_back(std::move(text));
        return parts.back().c_str();
    }
};

using BodyBuilder = bool (*)(const P &p, WipedText *body);

bool BodyEmpty(const P &, WipedText *body)
{
    body->str().clear();
    return true;
}

bool BodyType2(const P &p, WipedText *body)
{
    Escaped e;
    return Format(body, "{\"account\":\"%s\",\"authServerType\":\"workplace\",\"authType\":\"%s\"}",
                  e(J(p.account)), p.is_large_tiket != 0 ? "LongTicket" : "ShortTicket");
}

// Types 3 and 21: written by the JSON library, optional members only when
// set.
bool BodyAppAuth(const P &p, WipedText *body)
{
    const LOGIN_S_APP_AUTH_PARAM &a = p.app_auth;
    Json::Value root(Json::objectValue);
    root["appId"] = AuthField(a.appId);
    root["userId"] = AuthField(a.userId);
    root["corpId"] = AuthField(a.corpId);
    root["expireTime"] = Json::Value(static_cast<Json::UInt64>(a.expireTime));
    root["nonce"] = AuthField(a.nonce);
    root["clientType"] = a.clientType;
    root["deptCode"] = AuthField(a.deptCode);
    if (a.userName[0] != '\0') {
        root["userName"] = AuthField(a.userName);
    }
    if (a.userEmail[0] != '\0') {
        root["userEmail"] = AuthField(a.userEmail);
    }
    if (a.userPhone[0] != '\0') {
        root["userPhone"] = AuthField(a.userPhone);
    }
    Json::StreamWriterBuilder writer;
    writer["indentation"] = "";
    body->str() = Json::writeString(writer, root);
    JsonWipeString(root["nonce"]);
    return true;
}

bool BodyType4(const P &p, WipedText *body)
{
    Escaped e;
    return Format(body,
                  "{\"account\":\"%s\",\"domain\":\"vovorazaduvur\",\"authServerType\":\"oauth2\","
                  "\"authType\":\"AuthCode\"}",
                  e(J(p.oauth_account)));
}

bool BodyType5(const P &p, WipedText *body)
{
    const LOGIN_S_PROXY_AUTH_PARAM_A &a = p.proxy_auth_a;
    Escaped e;
    return Format(
        body,
        "{\"authServerType\":\"%s\",\"authType\":\"%s\",\"credential\":\"%s\",\"clientType\":\"%u\","
        "\"domain\":\"%s\",\"remark\":\"%s\",\"account\":\"%s\"}",
        e(J(a.authServerType)), e(J(a.authType)), e(J(a.credential)), a.clientType, e(J(a.domain)),
        e(J(a.remark)), e(J(a.account)));
}

bool BodyType8(const P &p, WipedText *body)
{
    Escaped e;
    return Format(body, "{\"user\":\"%s\",\"clientType\":%d,\"code\":\"%s\"}", e(J(p.oauth_account)),
                  p.app_auth.clientType, e(J(p.code)));
}

bool BodyType9(const P &p, WipedText *body)
{
    const LOGIN_S_PROXY_AUTH_PARAM_A &a = p.proxy_auth_a;
    Escaped e;
    return Format(
        body, "{\"authServerType\":\"%s\",\"authType\":\"%s\",\"credential\":\"%s\",\"clientType\":%d}",
        e(J(a.authServerType)), e(J(a.authType)), e(J(a.credential)), static_cast<int32_t>(a.clientType));
}

bool BodyProxyB(const P &p, WipedText *body)
{
    const LOGIN_S_PROXY_AUTH_PARAM_B &b = p.proxy_auth_b;
    Escaped e;
    return Format(body,
                  "{\"authServerType\":\"%s\",\"authType\":\"%s\",\"credential\":\"%s\",\"account\":\"%s\","
                  "\"pwd\":\"%s\",\"clientType\":\"%u\",\"domain\":\"%s\",\"remark\":\"%s\","
                  "\"createTokenType\":\"%u\",\"siteId\":\"%s\"}",
                  e(J(b.authServerType)), e(J(b.authType)), e(J(b.credential)), e(J(b.account)), e(J(b.pwd)),
                  b.clientType, e(J(b.domain)), e(J(b.remark)), b.createTokenType, e(J(b.siteId)));
}

bool BodyType12(const P &p, WipedText *body)
{
    Escaped e;
    return Format(body, "{\"bindToken\":\"%s\",\"name\":\"%s\"}", e(J(p.bind_info.bindToken)),
                  e(J(p.bind_info.name)));
}

bool BodyType16(const P &p, WipedText *body)
{
    const LOGIN_S_BIND_PARAM16 &b = p.bind_info16;
    Escaped e;
    return Format(body, "{\"bindToken\":\"%s\",\"user\":\"%s\",\"code\":\"%s\",\"channelPartner\":\"%s\"}",
                  e(J(b.bindToken)), e(J(b.user)), e(J(b.code)), e(J(b.channelPartner)));
}

bool BodyType17(const P &p, WipedText *body)
{
    const LOGIN_S_BIND_PARAM17 &b = p.bind_info17;
    Escaped e;
    return Format(body, "{\"bindToken\":\"%s\",\"name\":\"%s\",\"user\":\"%s\",\"channelPartner\":\"%s\"}",
                  e(J(b.bindToken)), e(J(b.name)), e(J(b.user)), e(J(b.channelPartner)));
}

bool BodyType18(const P &p, WipedText *body)
{
    const LOGIN_S_SIGN_PRIVACY_PARAM &s = p.sign_privacy;
    Escaped e;
    return Format(
        body,
        "{\"clientType\":\"%d\",\"domain\":\"%s\",\"authServerType\":\"%s\",\"authType\":\"AuthCode\","
        "\"credential\":\"%s\",\"isSupportSignPrivacy\":%u,\"isAgreedSignPrivacy\":%u}",
        s.clientType, e(J(s.domain)), e(J(s.authServerType)), e(J(s.credential)), s.isSupportSignPrivacy,
        s.isAgreedSignPrivacy);
}

bool BodyType19(const P &p, WipedText *body)
{
    Escaped e;
    return Format(body, "{\"third_user_info_key\":\"%s\"}", e(J(p.third_user_info_key)));
}

// The skip-nonce block whose values make the query of types 13 and 20.
using SkipNonceBlock = LOGIN_S_SKIP_NONCE_PARAM P::*;

struct AuthTypeRow {
    const char *path;    // appended to "https://%s:%u"; null: no request of its own
    uint32_t method;     // ZEL_HTTP_METHOD_*
    BodyBuilder body;    // null: no body and no Content-Type
    SkipNonceBlock skip; // null: no query
    bool tokenType;      // "x-token-type" "LongTicket"
    uint32_t rules;      // AuthRule bits
};

constexpr uint32_t kPost = ZEL_HTTP_METHOD_POST;
constexpr uint32_t kPut = ZEL_HTTP_METHOD_PUT;
constexpr uint32_t kGet = ZEL_HTTP_METHOD_GET;

constexpr uint32_t kBasic = AUTH_RULE_BASIC_AUTH;
constexpr uint32_t kRedirect = AUTH_RULE_REDIRECTABLE;
constexpr uint32_t kRefresh = AUTH_RULE_REFRESH;
constexpr uint32_t kLocalRefused = AUTH_RULE_LOCAL_REFUSED;
constexpr uint32_t kBinding = AUTH_RULE_BINDING;
constexpr uint32_t kProxyAccount = AUTH_RULE_PROXY_ACCOUNT;
constexpr uint32_t kSink = AUTH_RULE_SINK_SWITCH;
constexpr uint32_t kBindEvent = AUTH_RULE_BIND_EVENT;
constexpr uint32_t kCached = AUTH_RULE_CACHED;
constexpr uint32_t kTakeover = AUTH_RULE_TAKEOVER;
constexpr uint32_t kAccount = AUTH_RULE_NEEDS_ACCOUNT;
constexpr uint32_t kSecret = AUTH_RULE_NEEDS_SECRET;
constexpr uint32_t kBoth = kAccount | kSecret;

// Indexed by auth_type. Type 22 has no request: it is served from the token
// cache, and when that is empty its authorization fails with
// AUTH_E_NO_REQUEST.
const AuthTypeRow kAuthTypes[] = {
    /* 0 */ {"/v1/usg/acs/login/sc", kPost, nullptr, nullptr, true, kBasic | kRedirect | kTakeover | kBoth},
    /* 1 */ {"/v1/usg/acs/login/proxy", kPost, BodyEmpty, nullptr, true, kSecret},
    /* 2 */ {"/v1/usg/acs/login/proxy", kPost, BodyType2, nullptr, true, kBoth},
    /* 3 */ {"/v2/usg/acs/auth/appauth", kPost, BodyAppAuth, nullptr, true, kRedirect | kTakeover | kBoth},
    /* 4 */ {"/v1/usg/acs/login/proxy", kPost, BodyType4, nullptr, true, kBoth},
    /* 5 */ {"/v1/usg/acs/auth/proxy", kPost, BodyType5, nullptr, true, kBoth},
    /* 6 */ {"/v1/usg/acs/token", kPut, nullptr, nullptr, true, kSecret},
    /* 7 */ {"/v1/usg/acs/token", kGet, nullptr, nullptr, true, kLocalRefused | kSecret},
    /* 8 */
    {"/v1/usg/acs/auth/verify-code-auth", kPost, BodyType8, nullptr, true, kRedirect | kTakeover | kBoth},
    /* 9 */ {"/v1/usg/acs/auth/proxy", kPost, BodyType9, nullptr, true, kBinding | kSecret},
    /* 10 */
    {"/v1/usg/acs/token", kPut, nullptr, nullptr, true, kRefresh | kLocalRefused | kTakeover | kSecret},
    /* 11 */ {"/v1/usg/acs/auth/proxy", kPut, BodyProxyB, nullptr, true, kBinding | kBoth},
    /* 12 */ {"/v1/usg/acs/binding-user-info", kPut, BodyType12, nullptr, true, kBoth},
    /* 13 */ {"/v1/usg/acs/auth/skipnonce", kGet, nullptr, &P::skip_nonce1, true, kSecret},
    /* 14 */ {"/v1/usg/acs/auth/proxy", kPut, BodyProxyB, nullptr, true, kProxyAccount | kBoth},
    /* 15 */
    {"/v2/usg/acs/token", kPut, nullptr, nullptr, true,
     kRefresh | kLocalRefused | kSink | kTakeover | kSecret},
    /* 16 */ {"/v1/usg/acs/binding-user-info", kPost, BodyType16, nullptr, true, kBindEvent | kBoth},
    /* 17 */ {"/v1/usg/acs/binding-user-info", kPost, BodyType17, nullptr, true, kBoth},
    /* 18 */ {"/v1/usg/acs/auth/proxy", kPost, BodyType18, nullptr, true, kSecret},
    /* 19 */ {"/v1/usg/acs/auth/sign-proxy-auth", kPost, BodyType19, nullptr, false, kSecret},
    /* 20 */ {"/v1/usg/acs/auth/skipnonce", kGet, nullptr, &P::skip_nonce2, true, kSecret},
    /* 21 */ {"/v2/usg/acs/auth/appauth", kPost, BodyAppAuth, nullptr, true, kBoth},
    /* 22 */ {nullptr, 0, nullptr, nullptr, false, kCached},
};
static_assert(sizeof(kAuthTypes) / sizeof(kAuthTypes[0]) == 23, "one row per authentication type 0..22");

const AuthTypeRow *FindRow(uint32_t type)
{
    return type < sizeof(kAuthTypes) / sizeof(kAuthTypes[0]) ? &kAuthTypes[type] : nullptr;
}

} // namespace

bool AuthTypeIs(uint32_t type, AuthRule rule)
{
    const AuthTypeRow *row = FindRow(type);
    return row != nullptr && (row->rules & rule) != 0;
}

bool AuthTypeHasRequest(uint32_t type)
{
    const AuthTypeRow *row = FindRow(type);
    return row != nullptr && row->path != nullptr;
}

uint32_t AuthBuildRequest(const LOGIN_S_AUTH_PARAM &param, const char *host, uint32_t port,
                          AuthRequest *request)
{
    const AuthTypeRow *row = FindRow(param.auth_type);
    if (row == nullptr || row->path == nullptr) {
        LOG_ERR("get auth auth_type %u", param.auth_type);
        return AUTH_E_NO_REQUEST;
    }
    request->url = LoginHttpsUrl(host, port, row->path);
    if (row->skip != nullptr) {
        const LOGIN_S_SKIP_NONCE_PARAM &skip = param.*(row->skip);
        const std::string nonce = StringHelper::UrlEncode(AuthField(skip.skipNonce));
        // The skip nonce is a credential: no log line may show it.
        LogStream::AddSensitiveWord(nonce, LOG_REG_TOKEN);
        request->url += "?skipNonce=" + nonce + "&clientType=" + std::to_string(skip.clientType);
    }
    if (request->url.size() >= LOGIN_URL_SIZE) {
        LOG_ERR("url too long: %zu", request->url.size());
        return LOGIN_E_ERR_PARAM_INVALID;
    }
    LOG_INFO("acURL:%s", request->url.c_str());
    request->method = row->method;
    request->hasBody = row->body != nullptr;
    request->tokenType = row->tokenType;
    if (request->hasBody && !row->body(param, &request->body)) {
        LOG_ERR("secure func return err:%u", LOGIN_E_ERR_PARAM_INVALID);
        return LOGIN_E_ERR_PARAM_INVALID;
    }
    return 0;
}
