// cli_cmd_session.cpp - signin, logout and nonce: each signs in first (a
// session lives only as long as the process), then does its one thing.
// A failure ends the run with one line on stderr and the exit code of its
// kind (cli_commands.h).
#include "cli_commands.h"
#include "cli_fields.h"
#include "cli_run.h"

#include <zel_login/zel_login.h>

#include <openssl/crypto.h>

#include <cstdio>
#include <string>

namespace zelcli
{
namespace
{

// Three commands share this help text and one pattern: Run::Begin parses the line and signs in,
// then the command posts its own request and Run::Finish turns the outcome into an exit code. The
// session belongs to the Run object, so the token is asked for after Begin has succeeded and while
// that object lives.
const char *const kAccounts =
    "Against zel-login-sim --users tools/sim/demo_users.json: alice / wonderland-42\n"
    "and bob / builder-17; the types that present a token take the user's \"token\"\n"
    "(alice-sso-token-7f3c). A wrong password exits 1 with the gateway's code.\n"
    "Scenarios (--scenario tools/sim/scenarios/FILE): stalled_sign_in.json (no answer:\n"
    "exit 4 after --timeout, Ctrl-C exits 130), busy_gateway.json (429 with a\n"
    "retry time), slow_service_data.json (the service data 3 s late).\n";
const Command kSignInCmd = {
    "signin", "sign in and show the result", kCommonGroup | kServerGroup | kSignInGroup, true, nullptr,
    kAccounts};
const Command kLogoutCmd = {
    "logout", "sign in, then sign out", kCommonGroup | kServerGroup | kSignInGroup, true, nullptr, kAccounts};
const Command kNonceCmd = {"nonce",
                           "sign in, then ask for a nonce",
                           kCommonGroup | kServerGroup | kSignInGroup | kNonceGroup,
                           true,
                           nullptr,
                           kAccounts};

} // namespace

int RunSignIn(int argc, char **argv, int first)
{
    Run run(kSignInCmd);
    int rc = run.Begin(argc, argv, first);
    // The sign-in is the whole job, so the negative "go on" value becomes success. Returned as it
    // is, -1 would reach a shell as 255.
    return rc < 0 ? kExitOk : rc;
}

int RunLogout(int argc, char **argv, int first)
{
    Run run(kLogoutCmd);
    int rc = run.Begin(argc, argv, first);
    if (rc >= 0) {
        return rc;
    }
    // Finish is given the event that answers this very request; call and event have to be changed
    // together.
    return run.Finish(zel_login_logout(1), LOGIN_E_EVT_LOGOUT_RESULT, "logout");
}

int RunNonce(int argc, char **argv, int first)
{
    Run run(kNonceCmd);
    int rc = run.Begin(argc, argv, first);
    if (rc >= 0) {
        return rc;
    }
    // The two nonce requests answer with different events, so each branch names its own.
    if (!run.options().by_type) {
        return run.Finish(zel_login_get_nonce(run.session().access_token()), LOGIN_E_EVT_GET_NONCE_RESULT,
                          "nonce request");
    }
    LOGIN_S_NONCE_TYPE_PARAM request{};
    Put(request.token, run.session().access_token());
    request.nonce_type = run.options().nonce_type;
    uint32_t posted = zel_login_get_nonce_info_by_type(&request);
    // The access token is a credential, so this copy is cleared before Finish deals with the
    // reply.
    OPENSSL_cleanse(request.token, sizeof(request.token));
    return run.Finish(posted, LOGIN_E_EVT_GET_NONCE_BY_TYPE_RESULT, "nonce request");
}

} // namespace zelcli
