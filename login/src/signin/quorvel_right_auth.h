// quorvel_right_auth.h - pieces of the sign-in shared by its files: the
// authentication-type table with its request builder, one authorization
// attempt, the small readers of the special error answers, and a text
// buffer that wipes itself.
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
#include "keso.h"
#include "zel_login/auth.h"
#include "zel_login/models.h"

// A text that may hold a secret: overwritten with zeros when it goes.
class WipedText
{
  public:
    WipedText() = default;
    explicit WipedText(std::string text) : text_(std::move(text)) {}
    WipedText(const WipedText &) = delete;
    WipedText &operator=(const WipedText &) = delete;
    ~WipedText() { Wipe(); }
    void Wipe();
    std::string &str() { return text_; }
    const char *c_str() const { return text_.c_str(); }
    size_t size() const { return text_.size(); }
    bool empty() const { return text_.empty(); }

  private:
    std::string text_;
};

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

// The outcome of one authorization attempt.
struct AuthAttempt {
    char *body = nullptr; // answer body, handed over on 0, 206010074 and 206010090
    char requestId[33] = {0};
    char hostUsed[256] = {0};
    uint32_t retryAfter = 0; // seconds of a 429 "retry-after"
};

// Header entries of one send, wiped when they go (they carry tokens).
template <size_t N> class AuthHeaders
{
  public:
    AuthHeaders() { std::memset(entries_, 0, sizeof(entries_)); }
    AuthHeaders(const AuthHeaders &) = delete;
    AuthHeaders &operator=(const AuthHeaders &) = delete;
    ~AuthHeaders() { KESO_SecureZero(entries_, sizeof(entries_)); }
    // Adds the header only when `value` is not empty.
    void Add(const char *name, const char *value)
    {
        if (count_ < N && value != nullptr && value[0] != '\0' &&
            addHeader(&entries_[count_], name, value) == 1) {
            ++count_;
        }
    }
    const tagHTTP_HEADER *data() const { return entries_; }
    uint32_t count() const { return count_; }

  private:
    tagHTTP_HEADER entries_[N];
    uint32_t count_ = 0;
};

// The request of one authentication type, before it is sent.
struct AuthRequest {
    std::string url;
    uint32_t method = 0;
    bool hasBody = false;   // a JSON body (perhaps empty) with its Content-Type
    bool tokenType = false; // "x-token-type" "LongTicket"
    WipedText body;
};

// Builds URL, method and body of the sign-in's type for `host`:`port`.
// 1 for a type without a row; LOGIN_E_ERR_PARAM_INVALID when the URL would
// not fit the send record.
uint32_t AuthBuildRequest(const LOGIN_S_AUTH_PARAM &param, const char *host, uint32_t port,
                          AuthRequest *request);

// Row properties of an authentication type (false for a type without row).
bool AuthTypeHasBody(uint32_t type);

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
