// cli_cmd_session.cpp - signin, logout and nonce: each signs in first (a
// session lives only as long as the process), then does its one thing.
#include "cli_commands.h"
#include "cli_signin.h"

#include <zel_login/zel_login.h>

#include <openssl/crypto.h>

#include <cstdio>
#include <string>

namespace zelcli
{
namespace
{

struct Command {
    const char *name;
    const char *usage;
    unsigned groups;
};

const Command kSignInCmd = {"signin", "sign in and show the result", kCommonGroup | kSignInGroup};
const Command kLogoutCmd = {"logout", "sign in, then sign out", kCommonGroup | kSignInGroup};
const Command kNonceCmd = {"nonce", "sign in, then ask for a nonce",
                           kCommonGroup | kSignInGroup | kNonceGroup};

void Help(const Command &cmd, std::FILE *to)
{
    std::fprintf(to,
                 "usage: zel-login %s [options]\n%s.\n\n"
                 "The password or token is never taken from the command line: it is read\n"
                 "from --password-env VAR, from stdin with --password-stdin, or asked for\n"
                 "on the terminal without echo.\n\noptions:\n%s\nauthentication types (--auth-type):\n%s",
                 cmd.name, cmd.usage, OptionsHelp(cmd.groups).c_str(), AuthTypesHelp().c_str());
}

void Print(const Options &o, const Event &e)
{
    std::string text = o.common.pretty ? EventPretty(e) : EventJsonLine(e);
    std::printf("%s\n", text.c_str());
    std::fflush(stdout);
}

// Parses, reads the secret, starts the module and signs in. Returns -1 when
// the sign-in succeeded and the command goes on, else the exit code.
int Begin(const Command &cmd, int argc, char **argv, int first, Options *o, Session *session)
{
    std::string error;
    Parse parsed = ParseOptions(argc, argv, first, cmd.groups, o, &error);
    if (parsed == Parse::Help) {
        Help(cmd, stdout);
        return kExitOk;
    }
    if (parsed == Parse::Error) {
        std::fprintf(stderr, "zel-login %s: %s (see --help)\n", cmd.name, error.c_str());
        return kExitUsage;
    }
    SecretText secret;
    if (!ReadSecret(o->signin, &secret, &error)) {
        std::fprintf(stderr, "zel-login %s: %s\n", cmd.name, error.c_str());
        return kExitUsage;
    }
    if (!session->Start(o->common, &error)) {
        std::fprintf(stderr, "zel-login %s: %s\n", cmd.name, error.c_str());
        return kExitNoAnswer;
    }
    Outcome outcome = SignIn(
        session, *o, secret, [o](const Event &e) { Print(*o, e); }, &error);
    if (outcome == Outcome::NoAnswer) {
        std::fprintf(stderr, "zel-login %s: %s\n", cmd.name, error.c_str());
        return kExitNoAnswer;
    }
    return outcome == Outcome::Done ? -1 : kExitFailed;
}

// Waits for the event of a request that `posted` reports (0 = posted).
int Finish(const Command &cmd, const Options &o, Session *session, uint32_t posted, uint32_t event)
{
    if (posted != 0) {
        std::fprintf(stderr, "zel-login %s: the request was refused: %u\n", cmd.name, posted);
        return kExitNoAnswer;
    }
    Event result;
    if (!session->WaitFor(
            event, static_cast<int>(o.common.timeout_s) * 1000 + 2000, [&o](const Event &e) { Print(o, e); },
            &result)) {
        std::fprintf(stderr, "zel-login %s: no answer within the time limit\n", cmd.name);
        return kExitNoAnswer;
    }
    return result.result == 0 ? kExitOk : kExitFailed;
}

} // namespace

int RunSignIn(int argc, char **argv, int first)
{
    Options o;
    Session session;
    int rc = Begin(kSignInCmd, argc, argv, first, &o, &session);
    return rc < 0 ? kExitOk : rc;
}

int RunLogout(int argc, char **argv, int first)
{
    Options o;
    Session session;
    int rc = Begin(kLogoutCmd, argc, argv, first, &o, &session);
    if (rc >= 0) {
        return rc;
    }
    return Finish(kLogoutCmd, o, &session, zel_login_logout(1), LOGIN_E_EVT_LOGOUT_RESULT);
}

int RunNonce(int argc, char **argv, int first)
{
    Options o;
    Session session;
    int rc = Begin(kNonceCmd, argc, argv, first, &o, &session);
    if (rc >= 0) {
        return rc;
    }
    if (!o.by_type) {
        return Finish(kNonceCmd, o, &session, zel_login_get_nonce(session.access_token()),
                      LOGIN_E_EVT_GET_NONCE_RESULT);
    }
    LOGIN_S_NONCE_TYPE_PARAM request{};
    std::snprintf(request.token, sizeof(request.token), "%s", session.access_token());
    request.nonce_type = o.nonce_type;
    uint32_t posted = zel_login_get_nonce_info_by_type(&request);
    OPENSSL_cleanse(request.token, sizeof(request.token));
    return Finish(kNonceCmd, o, &session, posted, LOGIN_E_EVT_GET_NONCE_BY_TYPE_RESULT);
}

} // namespace zelcli
