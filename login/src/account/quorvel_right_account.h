// quorvel_right_account.h - account self-service: registration, passwords
// and verification codes (to the registration server), user information
// and corporations (to the valid server of the session).
//
// Every request is one blocking exchange on the "Login" worker thread, run
// through one frame: build (URL, headers, a body sized from the inputs) ->
// send -> map -> read -> post exactly one result event. A request that
// cannot be built is not sent and ends with LOGIN_E_ERR_PARAM_INVALID.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "http/login_common_exchange.h"
#include "signin/quorvel_right.h"
#include "zel_login/account.h"

// ---- the frame ------------------------------------------------------------------

enum class AccountServer : uint8_t {
    Register, // the registration server, native network
    Session,  // the valid server, with the session's signal-proxy flag
};
enum class AccountMapping : uint8_t {
    Try, // TryGetErrnoFromHttpRetExt: the reader decides on any other status
    Ret, // GetReturnCode: 200 with a body, else the decoded error
};

// One row of an account request table.
struct AccountRoute {
    const char *path;
    uint32_t method;
    AccountServer server;
    AccountMapping mapping;
};

// What one exchange sends beyond its route. Texts are the caller's and
// outlive the exchange.
struct AccountCall {
    std::string query;               // appended to the path, values encoded
    const WipedText *body = nullptr; // null: no body
    const char *token = nullptr;     // "X-Auth-Token"; null: the held access token
    const char *acceptLanguage = nullptr;
    bool longTicket = false;    // "x-token-type": "LongTicket"
    bool json = true;           // "Content-Type": JSON
    const char *host = nullptr; // null: the route's server
    uint32_t port = 0;          // with `host`
};

// Sends one exchange and maps its outcome ("uiRet:%d" logged on a failure,
// whose answer is wiped and freed when it goes); `url` is the URL sent.
uint32_t AccountExchange(const AccountRoute &route, const AccountCall &call, LoginAnswer *answer,
                         std::string *url);
// Reads a mapped answer with `read`, reports a reader failure to tracking
// and frees the answer.
template <typename Read> uint32_t AccountRead(const std::string &url, LoginAnswer *answer, Read &&read)
{
    const uint32_t result = read(answer->body());
    if (result != 0) {
        LoginTrackParseFailure(url.c_str(), *answer);
    }
    answer->Release();
    return result;
}

// A text member of a request record: up to its first NUL, at most its width.
template <size_t N> std::string AccountText(const char (&field)[N])
{
    return std::string(field, strnlen(field, N));
}

// A JSON object text built member by member; string values are escaped.
// The text is wiped when it goes (bodies hold passwords and codes).
class AccountJsonBody
{
  public:
    // Room for every text of a record of `record_size` bytes, each
    // character escaped at its longest.
    explicit AccountJsonBody(size_t record_size);
    AccountJsonBody &Text(const char *name, const std::string &value);
    template <size_t N> AccountJsonBody &Field(const char *name, const char (&field)[N])
    {
        WipedText value(AccountText(field));
        return Text(name, value.str());
    }
    AccountJsonBody &Number(const char *name, int64_t value);
    AccountJsonBody &Raw(const char *name, const char *value);
    // The finished object.
    const WipedText &Done();

  private:
    void Name(const char *name);
    WipedText text_;
};

// ---- registration and passwords (quorvel_right_register.cpp) ----------------------

uint32_t loginReqVerifyCode(void *body);     // 18
uint32_t loginReqSlider(void *body);         // 19
uint32_t loginCheckSlider(void *body);       // 20
uint32_t loginPreVerify(void *body);         // 21
uint32_t loginUserRegister(void *body);      // 22
uint32_t loginResetPwd(void *body);          // 23
uint32_t loginSendVerification(void *body);  // 24
uint32_t loginCheckVerification(void *body); // 25
uint32_t loginChangePwd(void *body);         // 2
uint32_t loginChangeUserInfo(void *body);    // 47

// The verification-code request; `resend` marks the one resend after a
// take-over, which skips the take-over rule and posts its own result.
uint32_t RegisterRequestVerifyCode(const LOGIN_S_REG_VERIFY_CODE_PARAM *param, bool resend);

// ---- user information and corporations (quorvel_right_corp.cpp) --------------------

uint32_t loginQueryUserInfo(void *body);          // 28
uint32_t loginRegisterCorp(void *body);           // 26
uint32_t loginCancleCorp(void *body);             // 27
uint32_t QuorvelQueryInvitationCode(void *body);  // 35
uint32_t QuorvelQueryCorpResource(void *body);    // 36
uint32_t loginQueryCorpApplicantList(void *body); // 38
uint32_t loginDealCorpApplicant(void *body);      // 39
uint32_t loginDealCorpApplicantAll(void *body);   // 40
