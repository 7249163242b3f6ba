// quorvel_right_auth.h - pieces of the sign-in shared by its files: the
// authentication-type table with its rules and request builder, one
// authorization attempt, and the small readers of the special error answers.
//
// Threads: worker thread only.
#pragma once

#include "core/login_text.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <utility>

#include "http/login_common.h"
#include "http/login_common_exchange.h"
#include "keso.h"
#include "signin/quorvel_right.h"
#include "zel_login/auth.h"
#include "zel_login/models.h"

// The text of a fixed field of the caller's record, never read past its width.
template <size_t N> std::string AuthField(const char (&field)[N])
{
    return LoginFieldText(field);
}

// One sign-in: the parameter record (the request body, ours to change), the
// result record, and the basic authorization of type 0, which is built in a
// buffer of its own because it does not fit the record's 256-byte field.
struct AuthSignIn {
    LOGIN_S_AUTH_PARAM *param;
    LOGIN_S_AUTH_RESULT *rst;
    WipedText basicAuth;
};

// The outcome of one authorization attempt: its answer (the body counts on
// 0, 206010074 and 206010090) and the seconds of a 429 "retry-after".
struct AuthAttempt {
    LoginAnswer answer;
    uint32_t retryAfter = 0;
};

// The request of one authentication type, before it is sent.
struct AuthRequest {
    std::string url;
    uint32_t method = 0;
    bool hasBody = false;   // a JSON body (perhaps empty) with its Content-Type
    bool tokenType = false; // "x-token-type" "LongTicket"
    WipedText body;
};

// The result of a sign-in whose type has no request of its own (type 22
// with an empty token cache, or a type past the table); public, with a name.
constexpr uint32_t AUTH_E_NO_REQUEST = LOGIN_E_AUTH_NO_REQUEST;

// What the sign-in does around the request of an authentication type, and
// what the caller must give it: the rule columns of the authentication-type
// table.
enum AuthRule : uint32_t {
    AUTH_RULE_BASIC_AUTH = 1u << 0,     // "Authorization" built from account and password
    AUTH_RULE_REDIRECTABLE = 1u << 1,   // a 302 answer names the host to try next
    AUTH_RULE_REFRESH = 1u << 2,        // sends the refresh token and the JWT
    AUTH_RULE_LOCAL_REFUSED = 1u << 3,  // refused in local deployment (refreshed outside the module)
    AUTH_RULE_BINDING = 1u << 4,        // an answer with a bindToken ends the sign-in at that server
    AUTH_RULE_PROXY_ACCOUNT = 1u << 5,  // an account of the proxy service, logged as such
    AUTH_RULE_SINK_SWITCH = 1u << 6,    // the answer's clientAccessMode may switch to sink mode
    AUTH_RULE_BIND_EVENT = 1u << 7,     // posts the bind result after the sign-in event
    AUTH_RULE_CACHED = 1u << 8,         // served from the token cache
    AUTH_RULE_TAKEOVER = 1u << 9,       // a take-over error tries the local take-over
    AUTH_RULE_NEEDS_ACCOUNT = 1u << 10, // the caller must name an account (user id, name)
    AUTH_RULE_NEEDS_SECRET = 1u << 11,  // the caller must present a password, token or code
};

// True when the table gives `type` the rule (false for a type past it).
bool AuthTypeIs(uint32_t type, AuthRule rule);
// True for a type with a request of its own (a URL path in the table).
bool AuthTypeHasRequest(uint32_t type);

// Builds URL, method and body of the sign-in's type for `host`:`port`.
// AUTH_E_NO_REQUEST for a type without a request; LOGIN_E_ERR_PARAM_INVALID
// when the URL would not fit the send record.
uint32_t AuthBuildRequest(const LOGIN_S_AUTH_PARAM &param, const char *host, uint32_t port,
                          AuthRequest *request);

// The access type of the last sign-in, stored before its service data.
extern uint32_t g_ulLoginAccessType;

// One authorization exchange with `host`:`port`.
uint32_t AuthorizeHttp(AuthSignIn &signIn, const char *host, uint32_t port, uint32_t signalProxy,
                       AuthAttempt *attempt);

// The sign-in's authorization with its redirects and site change; the
// final address (host used) goes to `outAddr` (256 bytes).
uint32_t DealGetAuthentication(AuthSignIn &signIn, char *outAddr, const char *signalProxyAddr);
// The authorization with the inner-network signal-proxy retries.
uint32_t AuthGetAuthentication(AuthSignIn &signIn, char *outAddr);
// The service-data request and the address updates after it.
uint32_t AuthGetUserData(AuthSignIn &signIn, const char *address);

// The signal-proxy address of the record cut at its first ":"; empty when
// there is none.
std::string CheckUrlFormatWithoutPort(const char *address);
// Strips a scheme ("https://") off the record's server_url in place;
// LOGIN_E_ERR_PARAM_INVALID when it is empty.
uint32_t CheckUrlFormat(char *serverUrl, size_t width);

// A gateway service code (200000001 up to, not including, 300000000).
bool AuthIsGatewayCode(uint32_t result);
