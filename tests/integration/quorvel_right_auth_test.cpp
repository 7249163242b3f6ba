// Sign-in through the public interface against loopback HTTPS gateways:
// what each authentication type puts on the wire, the order of attempts of
// an inner-network client, rate limiting, interruption, local deployment,
// the token cache, and that no secret reaches the log.
#include "quorvel_right_signin.h"

#include <json/json.h>

#include <functional>

#include "commlib.h"
#include "zel_http.h"

namespace zeltest
{
namespace
{

using Fill = std::function<void(LOGIN_S_AUTH_PARAM &)>;

// One sign-in type and the request it must produce. The table below is run row by row in a single
// module session: fill sets the inputs, the sign-in runs, and the gateway's log is compared with
// the other fields. Later tests use the same helpers to change the gateway's answers and check the
// order of attempts, the announced events, interruption, the token cache and the log. Most of them
// set up the servers, sign in, wait for the result event and then count requests.
struct WireCase {
    uint32_t type;
    Fill fill;
    const char *method;
    const char *path;
    const char *query;     // expected raw query ("" none)
    // "" and nullptr both mean that no bytes are sent, but they differ in the header: type 1 has
    // "" and must still send the JSON content type, while a row with nullptr must not.
    const char *body;      // expected body (nullptr: no body expected)
    const char *authToken; // expected "X-Auth-Token" ("" absent)
    bool tokenType;        // "x-token-type: LongTicket"
};

// Copies at most width - 1 bytes and never writes the last one, so the field must already end in a
// zero byte. Longer text is cut without notice.
void SetText(char *field, size_t width, const char *text)
{
    std::strncpy(field, text, width - 1);
}
// A macro so that sizeof sees the array itself. Given a pointer it would yield the pointer's size
// and cut the text there.
#define SET(field, text) SetText(field, sizeof(field), text)

const WireCase kWireCases[] = {
    // Type 0 first: its answer gives the refresh token and the JWT that
    // types 10 and 15 must send.
    {0,
     [](LOGIN_S_AUTH_PARAM &p) {
         SET(p.account, "alice");
         SET(p.password, "pw");
     },
     "POST", "/v1/usg/acs/login/sc", "", nullptr, "", true},
    {1, [](LOGIN_S_AUTH_PARAM &p) { SET(p.auth_token, "app-token"); }, "POST", "/v1/usg/acs/login/proxy", "",
     "", "app-token", true},
    {2,
     [](LOGIN_S_AUTH_PARAM &p) {
         SET(p.account, "bob");
         // This flag goes with the authType "LongTicket" in the expected body.
         p.is_large_tiket = 1;
     },
     "POST", "/v1/usg/acs/login/proxy", "",
     "{\"account\":\"bob\",\"authServerType\":\"workplace\",\"authType\":\"LongTicket\"}", "", true},
    {3,
     [](LOGIN_S_AUTH_PARAM &p) {
         SET(p.app_auth.appId, "app");
         SET(p.app_auth.userId, "uid");
         SET(p.app_auth.nonce, "n1");
         // Larger than 32 bits can hold (4294967295 at most), so the row fails if the time is
         // narrowed on its way into the JSON.
         p.app_auth.expireTime = 1700000000123ULL;
         p.app_auth.clientType = 7;
         // Sent because it is set. Type 21 uses the same path without a phone number, and there
         // the member is missing, although other empty members are still sent as "".
         SET(p.app_auth.userPhone, "555");
     },
     "POST", "/v2/usg/acs/auth/appauth", "",
     "{\"appId\":\"app\",\"clientType\":7,\"corpId\":\"\",\"deptCode\":\"\",\"expireTime\":1700000000123,"
     "\"nonce\":\"n1\",\"userId\":\"uid\",\"userPhone\":\"555\"}",
     "", true},
    {4, [](LOGIN_S_AUTH_PARAM &p) { SET(p.oauth_account, "oa"); }, "POST", "/v1/usg/acs/login/proxy", "",
     "{\"account\":\"oa\",\"domain\":\"vovorazaduvur\",\"authServerType\":\"oauth2\",\"authType\":"
     "\"AuthCode\"}",
     "", true},
    // A quote and a backslash in the credential stay inside their member.
    {5,
     [](LOGIN_S_AUTH_PARAM &p) {
         SET(p.proxy_auth_a.authServerType, "ad");
         SET(p.proxy_auth_a.authType, "pwd");
         SET(p.proxy_auth_a.credential, "c\"r\\ed");
         // Type 5 writes this number as the string "3". Type 9 uses the same field and path but
         // writes a bare number and leaves out the domain, remark and account members.
         p.proxy_auth_a.clientType = 3;
         SET(p.proxy_auth_a.account, "acc");
     },
     "POST", "/v1/usg/acs/auth/proxy", "",
     "{\"authServerType\":\"ad\",\"authType\":\"pwd\",\"credential\":\"c\\\"r\\\\ed\",\"clientType\":\"3\","
     "\"domain\":\"\",\"remark\":\"\",\"account\":\"acc\"}",
     "", true},
    {6, [](LOGIN_S_AUTH_PARAM &p) { SET(p.auth_token, "t6"); }, "PUT", "/v1/usg/acs/token", "", nullptr, "t6",
     true},
    {7, [](LOGIN_S_AUTH_PARAM &p) { SET(p.auth_token, "t7"); }, "GET", "/v1/usg/acs/token", "", nullptr, "t7",
     true},
    {8,
     [](LOGIN_S_AUTH_PARAM &p) {
         SET(p.oauth_account, "u8");
         SET(p.code, "1234");
         // Type 8 borrows fields of other types: the client type comes from app_auth and the user
         // from oauth_account.
         p.app_auth.clientType = 5;
     },
     "POST", "/v1/usg/acs/auth/verify-code-auth", "", "{\"user\":\"u8\",\"clientType\":5,\"code\":\"1234\"}",
     "", true},
    {9,
     [](LOGIN_S_AUTH_PARAM &p) {
         SET(p.proxy_auth_a.authServerType, "k");
         SET(p.proxy_auth_a.authType, "t");
         SET(p.proxy_auth_a.credential, "cr");
         p.proxy_auth_a.clientType = 2;
     },
     "POST", "/v1/usg/acs/auth/proxy", "",
     "{\"authServerType\":\"k\",\"authType\":\"t\",\"credential\":\"cr\",\"clientType\":2}", "", true},
    {10, [](LOGIN_S_AUTH_PARAM &p) { SET(p.auth_token, "unused"); }, "PUT", "/v1/usg/acs/token", "", nullptr,
     "RT-0123456789-secret", true},
    {11,
     [](LOGIN_S_AUTH_PARAM &p) {
         SET(p.proxy_auth_b.authServerType, "s");
         SET(p.proxy_auth_b.pwd, "p\"w");
         // Both numbers of this record go out as strings, here "1" for the token type and "0" for
         // the unset client type. Type 14 sends the same members from an almost empty record.
         p.proxy_auth_b.createTokenType = 1;
     },
     "PUT", "/v1/usg/acs/auth/proxy", "",
     "{\"authServerType\":\"s\",\"authType\":\"\",\"credential\":\"\",\"account\":\"\",\"pwd\":\"p\\\"w\","
     "\"clientType\":\"0\",\"domain\":\"\",\"remark\":\"\",\"createTokenType\":\"1\",\"siteId\":\"\"}",
     "", true},
    {12,
     [](LOGIN_S_AUTH_PARAM &p) {
         SET(p.bind_info.bindToken, "bt");
         SET(p.bind_info.name, "nm");
     },
     "PUT", "/v1/usg/acs/binding-user-info", "", "{\"bindToken\":\"bt\",\"name\":\"nm\"}", "", true},
    // The skip nonce is percent-encoded in the query.
    {13,
     [](LOGIN_S_AUTH_PARAM &p) {
         SET(p.skip_nonce1.skipNonce, "a&b=c");
         p.skip_nonce1.clientType = 4;
     },
     "GET", "/v1/usg/acs/auth/skipnonce", "skipNonce=a%26b%3Dc&clientType=4", nullptr, "", true},
    {14, [](LOGIN_S_AUTH_PARAM &p) { SET(p.proxy_auth_b.siteId, "site"); }, "PUT", "/v1/usg/acs/auth/proxy",
     "",
     "{\"authServerType\":\"\",\"authType\":\"\",\"credential\":\"\",\"account\":\"\",\"pwd\":\"\","
     "\"clientType\":\"0\",\"domain\":\"\",\"remark\":\"\",\"createTokenType\":\"0\",\"siteId\":\"site\"}",
     "", true},
    {15, [](LOGIN_S_AUTH_PARAM &) {}, "PUT", "/v2/usg/acs/token", "", nullptr, "RT-0123456789-secret", true},
    {16,
     [](LOGIN_S_AUTH_PARAM &p) {
         SET(p.bind_info16.bindToken, "b16");
         SET(p.bind_info16.user, "u");
         SET(p.bind_info16.code, "c");
         // Types 12, 16 and 17 share one path but differ in method or members: 12 is a PUT with a
         // name, 16 posts a code and no name, 17 posts a name and no code.
         SET(p.bind_info16.channelPartner, "cp");
     },
     "POST", "/v1/usg/acs/binding-user-info", "",
     "{\"bindToken\":\"b16\",\"user\":\"u\",\"code\":\"c\",\"channelPartner\":\"cp\"}", "", true},
    {17,
     [](LOGIN_S_AUTH_PARAM &p) {
         SET(p.bind_info17.bindToken, "b17");
         SET(p.bind_info17.user, "u");
     },
     "POST", "/v1/usg/acs/binding-user-info", "",
     "{\"bindToken\":\"b17\",\"name\":\"\",\"user\":\"u\",\"channelPartner\":\"\"}", "", true},
    {18,
     [](LOGIN_S_AUTH_PARAM &p) {
         // authType is not filled in, yet the body carries "AuthCode", so that value is fixed for
         // type 18. The client type becomes a string, while the two privacy flags stay numbers.
         p.sign_privacy.clientType = 9;
         SET(p.sign_privacy.credential, "cred");
         p.sign_privacy.isAgreedSignPrivacy = 1;
     },
     "POST", "/v1/usg/acs/auth/proxy", "",
     "{\"clientType\":\"9\",\"domain\":\"\",\"authServerType\":\"\",\"authType\":\"AuthCode\",\"credential\":"
     "\"cred\","
     "\"isSupportSignPrivacy\":0,\"isAgreedSignPrivacy\":1}",
     "", true},
    {19, [](LOGIN_S_AUTH_PARAM &p) { SET(p.third_user_info_key, "k19"); }, "POST",
     "/v1/usg/acs/auth/sign-proxy-auth", "", "{\"third_user_info_key\":\"k19\"}", "", false},
    {20,
     [](LOGIN_S_AUTH_PARAM &p) {
         SET(p.skip_nonce2.skipNonce, "n20");
         p.skip_nonce2.clientType = 1;
     },
     "GET", "/v1/usg/acs/auth/skipnonce", "skipNonce=n20&clientType=1", nullptr, "", true},
    {21, [](LOGIN_S_AUTH_PARAM &p) { SET(p.app_auth.appId, "a21"); }, "POST", "/v2/usg/acs/auth/appauth", "",
     "{\"appId\":\"a21\",\"clientType\":0,\"corpId\":\"\",\"deptCode\":\"\",\"expireTime\":0,\"nonce\":\"\","
     "\"userId\":\"\"}",
     "", true},
};

TEST_F(SignInTest, EachAuthTypeSendsItsRequest)
{
    ServeSignIn(*gateway_);
    for (const WireCase &c : kWireCases) {
        SCOPED_TRACE("auth_type " + std::to_string(c.type));
        // Requests of the previous row must go, because the checks below use fixed positions in
        // the log.
        gateway_->ClearLog();
        auto p = Param(c.type);
        c.fill(*p);
        const RecordedEvent event = SignIn(*p);
        EXPECT_EQ(event.param1, 0u);
        const auto requests = gateway_->Requests();
        // A good sign-in makes two requests: the authorization itself, then the service data
        // fetched with the access token it returned.
        ASSERT_EQ(requests.size(), 2u);
        const zelsim::LoggedRequest &auth = requests[0];
        EXPECT_EQ(auth.method, c.method);
        EXPECT_EQ(auth.path, c.path);
        EXPECT_EQ(auth.query, c.query);
        EXPECT_EQ(auth.Header("User-Agent"), "agent/1.0");
        EXPECT_EQ(auth.Header("x-device-id"), "device-42");
        EXPECT_EQ(auth.Header("x-support-local"), "true");
        EXPECT_EQ(auth.Header("x-token-type"), c.tokenType ? "LongTicket" : "");
        EXPECT_EQ(auth.Header("X-Auth-Token"), c.authToken);
        // Types 10 and 15 send the refresh token and JWT kept from an earlier answer and not the
        // caller's auth_token, which is "unused" in row 10. They fail if no sign-in with tokens
        // came before them.
        const bool refresh = c.type == 10 || c.type == 15;
        EXPECT_EQ(auth.Header("X-JWT-Authorization"), refresh ? "JWT-0123456789-secret" : "");
        if (c.body != nullptr) {
            EXPECT_EQ(auth.body, c.body);
            EXPECT_EQ(auth.Header("Content-Type"), "application/json;charset=UTF-8");
        } else {
            EXPECT_EQ(auth.body, "");
            // Rules out the JSON type alone; the header may still be present with some other
            // value.
            EXPECT_NE(auth.Header("Content-Type"), "application/json;charset=UTF-8");
        }
        EXPECT_EQ(requests[1].path, kUserDataPath);
        EXPECT_EQ(requests[1].Header("X-Auth-Token"), "AT-0123456789-secret");
    }
}

TEST_F(SignInTest, BasicAuthorizationCarriesAccountAndPassword)
{
    ServeSignIn(*gateway_);
    struct {
        const char *account;
        const char *password;
        const char *encoded; // base64 of "account:password"
    } cases[] = {
        {"alice", "pw", "YWxpY2U6cHc="},
        {"alice", "", "YWxpY2U6"}, // still sent, with the account and a colon
    };
    for (const auto &c : cases) {
        gateway_->ClearLog();
        auto p = Param(0);
        SET(p->account, c.account);
        SET(p->password, c.password);
        SignIn(*p);
        // Guards the index on the next line, since the result of the sign-in is not checked here.
        ASSERT_FALSE(gateway_->Requests().empty());
        EXPECT_EQ(gateway_->Requests()[0].Header("Authorization"), std::string("Basic ") + c.encoded);
    }
    // 128-character account and password: the value does not fit the
    // record's 256-byte field but is sent whole.
    gateway_->ClearLog();
    auto p = Param(0);
    // Fills 128 bytes without writing a terminator, so it relies on the record being zeroed beyond
    // them.
    std::memset(p->account, 'a', 128);
    std::memset(p->password, 'b', 128);
    EXPECT_EQ(SignIn(*p).param1, 0u);
    const std::string value = gateway_->Requests()[0].Header("Authorization");
    // 128 + 1 + 128 gives 257 bytes, which Base64 encodes in 86 groups of 4 characters, 344 in
    // all. A value cut to the 256-byte field would be shorter.
    EXPECT_EQ(value.size(), std::string("Basic ").size() + 344);
}

TEST_F(SignInTest, AnswerFillsRecordAndSessionState)
{
    ServeSignIn(*gateway_);
    auto p = Param(0);
    SET(p->code, "the-code");
    SET(p->app_info, "app-info");
    // The caller's number, code and app info come back unchanged in the result, which lets a
    // caller match an answer to its request.
    p->sn = 77;
    const RecordedEvent event = SignIn(*p);
    ASSERT_EQ(event.param1, 0u);
    const auto &rst = event.As<LOGIN_S_AUTH_RESULT>();
    EXPECT_STREQ(rst.accessToken, "AT-0123456789-secret");
    EXPECT_STREQ(rst.finalLoginAddr, "127.0.0.1");
    EXPECT_EQ(rst.authSn, 77u);
    EXPECT_STREQ(rst.authCode, "the-code");
    EXPECT_STREQ(rst.authAppInfo, "app-info");
    EXPECT_EQ(rst.authHttpStatus, 200u);
    EXPECT_EQ(std::strlen(rst.authRequestId), 32u);
    RecordedEvent raw;
    ASSERT_TRUE(Events().WaitFor(LOGIN_E_EVT_GET_SERVER_JSONDATA_RESULT, &raw));
    EXPECT_STREQ(raw.As<LOGIN_S_SERVER_JSON_DATA>().hostUsed, "127.0.0.1");
    // The service data is passed on exactly as the gateway sent it, in an event separate from the
    // sign-in result.
    EXPECT_EQ(raw.jsonContent, kUserDataAnswer);
}

TEST_F(SignInTest, SchemeIsStrippedFromServerUrl)
{
    ServeSignIn(*gateway_);
    auto p = Param(7);
    SET(p->server_url, "https://127.0.0.1");
    EXPECT_EQ(SignIn(*p).param1, 0u);
    EXPECT_EQ(gateway_->Requests().size(), 2u);
}

TEST_F(SignInTest, IpV6GatewayGetsBracketedUrls)
{
    ServeSignIn(*v6_);
    auto p = Param(7);
    // Only the address changes and the port stays the one Param set, so the IPv6 server has to
    // listen on that same port.
    SET(p->server_url, "[::1]");
    EXPECT_EQ(SignIn(*p).param1, 0u);
    EXPECT_EQ(CountPath(*v6_, kUserDataPath), 1u) << "the service data goes to the same IPv6 gateway";
    EXPECT_TRUE(gateway_->Requests().empty());
}

// ---- order of attempts ---------------------------------------------------

struct OrderCase {
    const char *name;
    uint32_t type;
    // With 1 a failed attempt may be repeated through the signal proxy, with 2 it may not. The
    // rows that answer 500 show it: the same failure ends in 0 with 1 and in a server error with
    // 2.
    uint32_t accessType;
    std::function<void(zelsim::Server &gw, zelsim::Server &site, zelsim::Server &proxy, int port)> serve;
    uint32_t result;
    // Counts cover authorization and service data together, so a server that completes a sign-in
    // on its own shows 2.
    size_t gatewayRequests, siteRequests, proxyRequests;
};

// A service code in the answer is reported as 200000000 plus the code: 6010074 becomes 206010074
// and 100 becomes 200000100. Such a code also stops the fallback to the signal proxy, which a bare
// 500 allows.
const OrderCase kOrderCases[] = {
    {"change of site, then the site domain", 0, 1,
     [](zelsim::Server &gw, zelsim::Server &site, zelsim::Server &, int) {
         ServeAllTokenPaths(
             gw, ServiceError(400, 6010074,
                              "{\"siteId\":\"s2\",\"siteName\":\"Two\",\"siteDomain\":\"127.0.0.2\"}"));
         ServeSignIn(site);
     },
     0, 1, 2, 0},
    {"redirect, then the redirect host", 0, 1,
     [](zelsim::Server &gw, zelsim::Server &site, zelsim::Server &, int port) {
         // The redirect host carries a scheme and a port, and the second attempt has to reach the
         // site server from that text.
         ServeAllTokenPaths(gw, Json(302, "{\"data\":{\"redirect_host\":\"https://127.0.0.2:" +
                                              std::to_string(port) + "\"}}"));
         ServeSignIn(site);
     },
     0, 1, 2, 0},
    {"a second change of site is not followed", 0, 1,
     [](zelsim::Server &gw, zelsim::Server &site, zelsim::Server &proxy, int) {
         const zelsim::Reply change =
             ServiceError(400, 6010074, "{\"siteId\":\"s\",\"siteName\":\"n\",\"siteDomain\":\"127.0.0.2\"}");
         // Both servers ask for a change of site. Following the second would add requests, so one
         // on each shows that the chain stops there; the proxy stands ready and must stay unused.
         ServeAllTokenPaths(gw, change);
         ServeAllTokenPaths(site, change);
         ServeSignIn(proxy);
     },
     206010074, 1, 1, 0},
    {"302 without redirect host: no second attempt", 0, 2,
     [](zelsim::Server &gw, zelsim::Server &, zelsim::Server &, int) {
         ServeAllTokenPaths(gw, Json(302, "{\"data\":{}}"));
     },
     LOGIN_E_ERR_REDIRECT, 1, 0, 0},
    {"failure without service code: one attempt through the signal proxy", 0, 1,
     [](zelsim::Server &gw, zelsim::Server &, zelsim::Server &proxy, int) {
         ServeAllTokenPaths(gw, Json(500, "{}"));
         ServeSignIn(proxy);
     },
     0, 1, 0, 2},
    {"service code: no signal-proxy attempt", 0, 1,
     [](zelsim::Server &gw, zelsim::Server &, zelsim::Server &proxy, int) {
         ServeAllTokenPaths(gw, ServiceError(401, 100));
         ServeSignIn(proxy);
     },
     200000100, 1, 0, 0},
    {"outer client: no signal-proxy attempt", 0, 2,
     [](zelsim::Server &gw, zelsim::Server &, zelsim::Server &proxy, int) {
         ServeAllTokenPaths(gw, Json(500, "{}"));
         ServeSignIn(proxy);
     },
     LOGIN_E_ERR_SERVER_ERROR, 1, 0, 0},
    {"service data retried once through the signal proxy", 0, 1,
     [](zelsim::Server &gw, zelsim::Server &, zelsim::Server &proxy, int) {
         // The authorization succeeds and the service data fails, so the gateway sees two
         // requests. The proxy then sees just one, because the retry covers the service data and
         // not the authorization.
         ServeAllTokenPaths(gw, Json(200, kTokenAnswer));
         gw.SetCase("GET", kUserDataPath, Json(503, "{}"));
         proxy.SetCase("GET", kUserDataPath, Json(503, "{}"));
     },
     LOGIN_E_ERR_SERVER_ERROR, 2, 0, 1},
    {"302 to type 5 is an error answer, not a redirect", 5, 2,
     [](zelsim::Server &gw, zelsim::Server &, zelsim::Server &, int) {
         // The same status makes a type 0 sign-in look for a redirect host. For type 5 the service
         // code in the body is reported instead, as 206090008.
         ServeAllTokenPaths(gw, ServiceError(302, 6090008));
     },
     206090008, 1, 0, 0},
};

TEST_F(SignInTest, AttemptsFollowTheirOrder)
{
    for (const OrderCase &c : kOrderCases) {
        SCOPED_TRACE(c.name);
        for (auto *server : {gateway_, site_, proxy_}) {
            server->ClearLog();
            // Cases set by an earlier row stay on the servers, so the default, the token paths and
            // the service data path are each put back to 404 before the row sets its own.
            server->SetDefault(Json(404, ""));
            ServeAllTokenPaths(*server, Json(404, ""));
            server->SetCase("GET", kUserDataPath, Json(404, ""));
        }
        c.serve(*gateway_, *site_, *proxy_, gateway_->port());
        auto p = Param(c.type);
        p->access_type = c.accessType;
        SET(p->signal_proxy_addr, "127.0.0.3:65000");
        EXPECT_EQ(SignIn(*p).param1, c.result);
        EXPECT_EQ(gateway_->Requests().size(), c.gatewayRequests);
        EXPECT_EQ(site_->Requests().size(), c.siteRequests);
        EXPECT_EQ(proxy_->Requests().size(), c.proxyRequests);
    }
}

TEST_F(SignInTest, ChangeOfSiteIsAnnouncedAndRecorded)
{
    const std::string site = "{\"siteId\":\"s2\",\"siteName\":\"Two\",\"siteDomain\":\"127.0.0.2\"}";
    ServeAllTokenPaths(*gateway_, ServiceError(400, 6010074, site));
    ServeSignIn(*site_);
    // The temporary record lives until the end of the full expression, so it is still valid while
    // SignIn waits for the result.
    const RecordedEvent event = SignIn(*Param(0));
    ASSERT_EQ(event.param1, 0u);
    EXPECT_STREQ(event.As<LOGIN_S_AUTH_RESULT>().retryServerAddr, "127.0.0.2");
    RecordedEvent change;
    ASSERT_TRUE(Events().WaitFor(LOGIN_E_EVT_USG_CHANGE_SITE_REQUEST_NOTIFY, &change));
    // The notice carries the same combined code a failed sign-in would report, although this
    // sign-in goes on and ends in 0.
    EXPECT_EQ(change.param1, 206010074u);
    EXPECT_EQ(change.param2, 1u);
    EXPECT_STREQ(change.As<LOGIN_S_SITE_CHANGE_INFO>().siteId, "s2");
    EXPECT_STREQ(change.As<LOGIN_S_SITE_CHANGE_INFO>().siteDomain, "127.0.0.2");
}

// This service code ends the sign-in after one request. The key from the answer is handed to the
// caller in the result, and a type 19 sign-in is the one that sends such a key.
TEST_F(SignInTest, OutsideAccountKeyEndsTheSignIn)
{
    ServeAllTokenPaths(*gateway_, ServiceError(400, 6010090, "{\"third_user_info_key\":\"key-19\"}"));
    const RecordedEvent event = SignIn(*Param(4));
    EXPECT_EQ(event.param1, 206010090u);
    EXPECT_STREQ(event.As<LOGIN_S_AUTH_RESULT>().thirdUserInfoKey, "key-19");
    EXPECT_STREQ(event.As<LOGIN_S_AUTH_RESULT>().authFailAddr, "127.0.0.1");
    EXPECT_EQ(gateway_->Requests().size(), 1u);
}

// An answer with a bind token means the account is still to be bound, so the sign-in ends with 0
// and the service data is not requested, even though an access token came along.
TEST_F(SignInTest, BindTokenOfTypes9And11SkipsServiceData)
{
    ServeAllTokenPaths(*gateway_,
                       Json(200, "{\"accessToken\":\"AT-bind\",\"bindInfo\":{\"bindToken\":\"BT-1\"}}"));
    for (uint32_t type : {9u, 11u}) {
        gateway_->ClearLog();
        EXPECT_EQ(SignIn(*Param(type)).param1, 0u);
        EXPECT_EQ(CountPath(*gateway_, kUserDataPath), 0u);
    }
}

TEST_F(SignInTest, BindingByType16IsReported)
{
    ServeAllTokenPaths(*gateway_, Json(200, "{\"accessToken\":\"AT-16\",\"user\":{\"name\":\"Bea\"},"
                                            "\"bindInfo\":{\"bindStatus\":2}}"));
    gateway_->SetCase("GET", kUserDataPath, Json(200, kUserDataAnswer));
    ASSERT_EQ(SignIn(*Param(16)).param1, 0u);
    // Type 16 reports twice: the usual sign-in result, and this event with the name and bind
    // status taken from the authorization answer.
    RecordedEvent bind;
    ASSERT_TRUE(Events().WaitFor(LOGIN_E_EVT_USG_BINDACCOUNT_BY_WECHAT_RESULT, &bind));
    EXPECT_EQ(bind.param1, 0u);
    EXPECT_STREQ(bind.As<LOGIN_S_BIND_WECHAT_RESULT>().name, "Bea");
    EXPECT_EQ(bind.As<LOGIN_S_BIND_WECHAT_RESULT>().bindStatus, 2);
}

TEST_F(SignInTest, Type15InSinkAccessModeAnnouncesSinkMode)
{
    // In mode 1 a type 15 sign-in is refused before any request goes out, so the mode is set to 0
    // explicitly.
    ZelSetGlobalInt32Cfg(CFG_DEPLOY_MODE, 0);
    ServeAllTokenPaths(*gateway_, Json(200, "{\"accessToken\":\"AT-15\",\"clientAccessMode\":1}"));
    gateway_->SetCase("GET", kUserDataPath, Json(200, kUserDataAnswer));
    ASSERT_EQ(SignIn(*Param(15)).param1, 0u);
    ASSERT_TRUE(Events().WaitFor(LOGIN_E_EVT_SWITCH_TO_SINK_MODE_NOTIFY));
    for (const auto &e : Events().Events(LOGIN_E_EVT_SWITCH_TO_SINK_MODE_NOTIFY)) {
        EXPECT_EQ(e.param1, LOGIN_E_ERR_SINK_MODE);
    }
}

// Inputs of their full legal length go out whole; what cannot be sent whole
// is not sent at all.
TEST_F(SignInTest, LongInputsAreSentWholeOrNotAtAll)
{
    ServeSignIn(*gateway_);
    auto p = Param(5);
    // Fills all but the last byte, which stays zero and ends the string.
    std::memset(p->proxy_auth_a.credential, 'c', sizeof(p->proxy_auth_a.credential) - 1);
    ASSERT_EQ(SignIn(*p).param1, 0u);
    Json::Value body;
    ASSERT_TRUE(Json::Reader().parse(gateway_->Requests()[0].body, body));
    EXPECT_EQ(body["credential"].asString().size(), sizeof(p->proxy_auth_a.credential) - 1);

    // A MAC address that encodes to more than the send record's URL holds.
    gateway_->ClearLog();
    // A percent sign is encoded as %25, so 1000 of them grow to 3000 characters in the URL.
    const std::string mac(1000, '%');
    ZelSetGlobalCfg(CFG_MAC_ADDRESS, mac.c_str(), static_cast<uint32_t>(mac.size() + 1));
    // The sign-in is refused as a bad parameter, because a shortened URL would carry a wrong
    // address.
    EXPECT_EQ(SignIn(*Param(7)).param1, LOGIN_E_ERR_PARAM_INVALID);
    EXPECT_EQ(CountPath(*gateway_, kUserDataPath), 0u);
}

TEST_F(SignInTest, TooManyRequestsRecordsRetryAfter)
{
    zelsim::Reply limited = Json(429, "");
    limited.headers = {{"Retry-After", "17"}};
    ServeAllTokenPaths(*gateway_, limited);
    const RecordedEvent event = SignIn(*Param(0));
    EXPECT_EQ(event.param1, LOGIN_E_ERR_TOO_MANY_REQUESTS);
    // On status 429 this field holds the Retry-After value, so the caller learns how long to wait.
    // The single request checked below shows that the module does not retry by itself.
    EXPECT_EQ(event.As<LOGIN_S_AUTH_RESULT>().authResponse, 17u);
    EXPECT_EQ(gateway_->Requests().size(), 1u);
}

// Another library interrupts a running sign-in: it sets the flag and
// releases the registered transfer.
TEST_F(SignInTest, InterruptionStopsAtOnce)
{
    zelsim::Reply stall;
    stall.stall = true;
    ServeAllTokenPaths(*gateway_, stall);
    // The proxy could complete the sign-in and the access type allows it, so its empty log at the
    // end shows that the interruption stopped the remaining attempts.
    ServeSignIn(*proxy_);
    auto p = Param(0);
    p->access_type = 1;
    SET(p->signal_proxy_addr, "127.0.0.3");
    // Posted directly, because the SignIn helper would wait for a result while the gateway is
    // still stalling.
    ASSERT_EQ(zel_login_authorize_and_get_userdata(p.get()), 0u);
    // Ensures that the transfer is really under way; an earlier interruption would find no running
    // request to release.
    ASSERT_TRUE(gateway_->WaitForStalled(1, 10000));
    ZEL_CFG_LOGIN_INTERRUPT_S record{};
    ZelGetGlobalCfg(CFG_LOGIN_INTERRUPT, &record, sizeof(record));
    // The flag is stored before the handles are released. The released transfer fails at once, and
    // without the flag that failure would look like an ordinary one and lead to the next attempt.
    record.interrupt = 1;
    ZelSetGlobalCfg(CFG_LOGIN_INTERRUPT, &record, sizeof(record));
    const auto started = std::chrono::steady_clock::now();
    for (const auto &slot : record.slots) {
        // The record was read whole, so it also lists the registered transfers; slots not in use
        // hold no handle to release.
        if (slot.in_use != 0) {
            zel_http_release_handle(slot.handle);
        }
    }
    RecordedEvent event;
    ASSERT_TRUE(Events().WaitFor(LOGIN_E_EVT_USG_AUTHORIZE_USERDATA_RESULT, &event));
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(10));
    EXPECT_EQ(event.param1, LOGIN_E_ERR_LOGIN_INTERRUPTED);
    EXPECT_EQ(proxy_->Requests().size(), 0u);
    gateway_->ReleaseStalls();
}

// In local deployment the types that work from an existing token are turned down without touching
// the network, even though the gateway would answer them.
TEST_F(SignInTest, LocalDeploymentRefusesTokenTypes)
{
    ServeSignIn(*gateway_);
    ZelSetGlobalInt32Cfg(CFG_DEPLOY_MODE, 1);
    for (uint32_t type : {7u, 10u, 15u}) {
        EXPECT_EQ(SignIn(*Param(type)).param1, LOGIN_E_ERR_AUTH_SKIPPED) << type;
    }
    EXPECT_EQ(gateway_->Requests().size(), 0u);
}

TEST_F(SignInTest, Type22ServesFromTokenCache)
{
    ServeSignIn(*gateway_);
    // Type 22 asks no gateway for a token, so with nothing cached it fails with 1 and sends
    // nothing.
    EXPECT_EQ(SignIn(*Param(22)).param1, 1u); // empty cache: no row for type 22
    EXPECT_EQ(gateway_->Requests().size(), 0u);

    // A normal sign-in fills the cache. The type 22 sign-in after it returns the same access token
    // and requests just the service data.
    ASSERT_EQ(SignIn(*Param(0)).param1, 0u);
    gateway_->ClearLog();
    const RecordedEvent cached = SignIn(*Param(22));
    ASSERT_EQ(cached.param1, 0u);
    EXPECT_STREQ(cached.As<LOGIN_S_AUTH_RESULT>().accessToken, "AT-0123456789-secret");
    ASSERT_EQ(gateway_->Requests().size(), 1u); // only the service data
    EXPECT_EQ(gateway_->Requests()[0].path, kUserDataPath);

    // This logout empties the cache, so the last type 22 sign-in fails exactly as the first did.
    ASSERT_EQ(zel_login_logout(5), 0u);
    ASSERT_TRUE(Events().WaitFor(LOGIN_E_EVT_LOGOUT_RESULT, nullptr));
    gateway_->ClearLog();
    EXPECT_EQ(SignIn(*Param(22)).param1, 1u);
    EXPECT_EQ(gateway_->Requests().size(), 0u);
}

TEST_F(SignInTest, SecretsNeverReachTheLog)
{
    ServeSignIn(*gateway_);
    auto p = Param(0);
    SET(p->account, "alice");
    SET(p->password, "Pw-very-secret-77");
    ASSERT_EQ(SignIn(*p).param1, 0u);
    // Must follow the type 0 sign-in, which supplies the tokens it sends.
    ASSERT_EQ(SignIn(*Param(10)).param1, 0u); // sends the refresh token and the JWT
    auto skip = Param(13);
    // This secret travels in the query string, so it would show up if a request URL were logged in
    // clear.
    SET(skip->skip_nonce1.skipNonce, "SkipNonce-secret-99");
    ASSERT_EQ(SignIn(*skip).param1, 0u);
    const std::string log = LogText();
    // Without this check an empty log would pass the search below.
    ASSERT_NE(log.find("Start Authorize"), std::string::npos); // the sign-ins were logged
    for (const char *secret :
         {"Pw-very-secret-77", "YWbvL0Y8LTycixAekH6gZVSqNVPvByr=", "AT-0123456789-secret",
          "RT-0123456789-secret", "JWT-0123456789-secret", "SkipNonce-secret-99"}) {
        EXPECT_EQ(log.find(secret), std::string::npos) << secret;
    }
}

} // namespace
} // namespace zeltest
