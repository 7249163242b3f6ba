// cli_signin.cpp - the authentication-type table and the sign-in run.
#include "cli_signin.h"

#include "cli_fields.h"

#include <zel_login/zel_login.h>

#include <openssl/crypto.h>

#include <cstring>
#include <memory>

namespace zelcli
{
namespace
{

using Setter = bool (*)(LOGIN_S_AUTH_PARAM *, const char *);

// The setters say where a value goes, not whether it is required; that comes from the library.
// Type 7, for instance, has an account field that may stay empty if the library does not ask for
// one.
struct AuthTypeRow {
    // Must equal the row's index: the lookups use kAuthTypes[auth_type] and do not search by this
    // value.
    uint32_t type;
    const char *what; // for --help
    Setter account;   // nullptr: the type names no account
    Setter secret;    // nullptr: the type presents no secret
};

// One row per authentication type 0..22, in order: the field that takes
// --account and the field that takes the secret.
#define FIELD(member) [](LOGIN_S_AUTH_PARAM *p, const char *v) { return Put(p->member, v); }
// clang-format off
const AuthTypeRow kAuthTypes[] = {
    {0, "account and password", FIELD(account), FIELD(password)},
    {1, "token of the gateway's proxy sign-in", nullptr, FIELD(auth_token)},
    {2, "workplace account with its ticket token", FIELD(account), FIELD(auth_token)},
    {3, "application authentication: user id and nonce", FIELD(app_auth.userId), FIELD(app_auth.nonce)},
    {4, "OAuth account with its token", FIELD(oauth_account), FIELD(auth_token)},
    {5, "proxy authentication: account and credential", FIELD(proxy_auth_a.account), FIELD(proxy_auth_a.credential)},
    {6, "token", nullptr, FIELD(auth_token)},
    {7, "token (account for the take-over probe)", FIELD(token_account), FIELD(auth_token)},
    {8, "verification code for a user", FIELD(oauth_account), FIELD(code)},
    {9, "proxy authentication: credential", nullptr, FIELD(proxy_auth_a.credential)},
    {10, "refresh token (account for the take-over probe)", FIELD(token_account), FIELD(auth_token)},
    {11, "proxy authentication: account and credential", FIELD(proxy_auth_b.account), FIELD(proxy_auth_b.credential)},
    {12, "binding token (account: the name bound)", FIELD(bind_info.name), FIELD(bind_info.bindToken)},
    {13, "skip-nonce", nullptr, FIELD(skip_nonce1.skipNonce)},
    {14, "proxy authentication: account and credential", FIELD(proxy_auth_b.account), FIELD(proxy_auth_b.credential)},
    {15, "refresh token (v2)", nullptr, FIELD(auth_token)},
    {16, "binding token for a user", FIELD(bind_info16.user), FIELD(bind_info16.bindToken)},
    {17, "binding token for a user", FIELD(bind_info17.user), FIELD(bind_info17.bindToken)},
    {18, "proxy authentication with the privacy statement: credential", nullptr, FIELD(sign_privacy.credential)},
    {19, "outside-account user key", nullptr, FIELD(third_user_info_key)},
    {20, "skip-nonce", nullptr, FIELD(skip_nonce2.skipNonce)},
    {21, "application authentication: user id and nonce", FIELD(app_auth.userId), FIELD(app_auth.nonce)},
    {22, "the module's token cache (nothing to present)", nullptr, nullptr},
};
// clang-format on
#undef FIELD
// Catches a missing or extra row, but not two rows in the wrong order.
static_assert(sizeof(kAuthTypes) / sizeof(kAuthTypes[0]) == 23, "one row per authentication type");

// The sign-in record holds the secret: wiped before it is freed.
struct ParamFree {
    // Runs on reset() and on every early return of SignIn, so no path frees the record with the
    // secret still in it.
    void operator()(LOGIN_S_AUTH_PARAM *p) const
    {
        OPENSSL_cleanse(p, sizeof(*p));
        delete p;
    }
};
using ParamPtr = std::unique_ptr<LOGIN_S_AUTH_PARAM, ParamFree>;

// Precondition: auth_type is below 23, as the table is indexed without a check here;
// CheckSignInInputs is what turns down types the library does not know. On false the record may be
// partly filled and must not be sent.
bool Fill(const Options &o, const SecretText &secret, LOGIN_S_AUTH_PARAM *p, std::string *error)
{
    const SignInOptions &s = o.signin;
    const AuthTypeRow &row = kAuthTypes[s.auth_type];
    p->auth_type = s.auth_type;
    p->port = s.port;
    p->access_type = s.access_type;
    p->sn = 1;
    p->is_large_tiket = 1;
    bool ok = Put(p->server_url, s.server.c_str()) && Put(p->device_id, o.common.device_id.c_str()) &&
              Put(p->user_agent, "zel-login-cli");
    if (!ok) {
        *error = "the server name is too long";
        return false;
    }
    // An account given for a type without an account field is ignored, and an empty one leaves the
    // field as it was created. Only one that does not fit is an error.
    if (row.account != nullptr && !s.account.empty() && !row.account(p, s.account.c_str())) {
        *error = "the account is too long for authentication type " + std::to_string(s.auth_type);
        return false;
    }
    // Skipped for type 22, which has no secret field. For other types an empty secret is still
    // passed to the setter; whether one was needed is not checked here.
    if (row.secret != nullptr && !row.secret(p, secret.c_str())) {
        *error = "the secret is too long for authentication type " + std::to_string(s.auth_type);
        return false;
    }
    return true;
}

} // namespace

// False also for a type the library does not know, so a false result alone does not show that the
// type is valid.
bool AuthTypeNeedsSecret(uint32_t auth_type)
{
    uint32_t needs = 0;
    return zel_login_auth_type_needs(auth_type, &needs) == 0 && (needs & ZEL_LOGIN_AUTH_NEEDS_SECRET) != 0;
}

bool CheckSignInInputs(const SignInOptions &options, std::string *error)
{
    uint32_t needs = 0;
    // Has to come before the table lookup: the library's answer is what keeps the index in range.
    // If the library starts accepting type 23, the table needs its row first.
    if (zel_login_auth_type_needs(options.auth_type, &needs) != 0) {
        *error = "unknown authentication type " + std::to_string(options.auth_type);
        return false;
    }
    const AuthTypeRow &row = kAuthTypes[options.auth_type];
    const std::string type = "authentication type " + std::to_string(row.type) + " (" + row.what + ")";
    if ((needs & ZEL_LOGIN_AUTH_NEEDS_ACCOUNT) != 0 && options.account.empty()) {
        *error = type + " needs --account";
        return false;
    }
    // The library decides what is needed and the table where it goes. This catches a disagreement
    // between them, which would otherwise send a record without its secret.
    if ((needs & ZEL_LOGIN_AUTH_NEEDS_SECRET) != 0 && row.secret == nullptr) {
        *error = type + " needs a secret this client has no field for";
        return false;
    }
    return true;
}

std::string AuthTypesHelp()
{
    std::string text;
    for (const AuthTypeRow &row : kAuthTypes) {
        std::string n = std::to_string(row.type);
        // One-digit numbers get an extra blank so that the descriptions line up: type 6 and type
        // 16 both take two columns.
        text += "  " + std::string(n.size() < 2 ? " " : "") + n + "  " + row.what + "\n";
    }
    return text;
}

bool ReadSecret(const SignInOptions &options, SecretText *secret, std::string *error)
{
    // Nothing is read and the secret stays as the caller passed it, so type 22 neither prompts nor
    // consumes standard input.
    if (!AuthTypeNeedsSecret(options.auth_type)) {
        return true;
    }
    // A named variable wins over --password-stdin when both are given; the terminal is the last
    // resort. A failing source is reported and the next one is not tried.
    if (!options.password_env.empty()) {
        return secret->FromEnvironment(options.password_env, error);
    }
    if (options.password_stdin) {
        return secret->FromStream(stdin, error);
    }
    // Type 0 with account alice asks "Password for alice: "; type 6 without an account asks
    // "Secret: ".
    std::string who = options.account.empty() ? "" : " for " + options.account;
    return secret->FromTerminal((options.auth_type == 0 ? "Password" : "Secret") + who + ": ", error);
}

// Fills the record, posts it and waits on the session's queue. `result` is written only when the
// result event came, and `error` only for NotSent and Unanswered, so callers must look at the
// outcome before reading either.
Outcome SignIn(Session *session, const Options &options, const SecretText &secret,
               const std::function<void(const Event &)> &print, uint32_t *result, std::string *error)
{
    ParamPtr param(new LOGIN_S_AUTH_PARAM());
    if (!Fill(options, secret, param.get(), error)) {
        return Outcome::NotSent;
    }
    // Zero means only that the request was accepted. Whether the sign-in worked is told by the
    // event awaited below.
    uint32_t rc = zel_login_authorize_and_get_userdata(param.get());
    if (rc != 0) {
        *error = std::string("the library refused the sign-in: ") + zel_login_result_text(rc);
        return Outcome::NotSent;
    }
    param.reset(); // the module keeps its own copy
    Event event;
    // The module's own time limit ends a stalled exchange first; the margin
    // covers a second attempt (redirect, change of site) and the service data.
    int wait_ms = static_cast<int>(options.common.timeout_s) * 3000 + 2000;
    // With a time limit of 30 seconds this waits up to 92000 ms: three times the limit plus two
    // seconds. Events that arrive before the result are printed on the way.
    switch (session->WaitFor(LOGIN_E_EVT_USG_AUTHORIZE_USERDATA_RESULT, wait_ms, print, &event)) {
    case Wait::Arrived:
        *result = event.result;
        return event.result == 0 ? Outcome::Done : Outcome::Failed;
    case Wait::Interrupted:
        return Outcome::Interrupted;
    // Leaves the switch for the shared ending below, which supplies the message for Unanswered.
    case Wait::TimedOut:
        break;
    }
    *error = "no sign-in result within the time limit";
    return Outcome::Unanswered;
}

} // namespace zelcli
