// cli_cmd_projection_code.cpp - projection-code: asks the service for a
// wireless projection code and prints it. The request carries its own
// credentials (account and password as Basic authorization), so no sign-in
// comes first; the password is read as a sign-in's is, never from the line.
#include "cli_commands.h"
#include "cli_fields.h"
#include "cli_run.h"
#include "cli_signin.h"

#include <zel_login/zel_login.h>

#include <openssl/crypto.h>

#include <cstring>
#include <string>

namespace zelcli
{
namespace
{

// Builds one request from the parsed options, posts it and turns the result into an exit code.
// Option callbacks write into a ProjectionOptions while Run::Begin parses the line, so nothing in
// it or in run.options() is ready before Begin returns. The password goes into the request last
// but two, and both ways out after that wipe it.
const Command kProjectionCodeCmd = {
    "projection-code",
    "ask for a wireless projection code (account and password, no sign-in first)",
    kCommonGroup | kServerGroup | kSignInGroup,
    false,
    nullptr,
    "The request presents --account and its password itself (Basic authorization);\n"
    "the module needs no session for it, so nothing signs in first. Only\n"
    "--auth-type 0 applies. The password is read from --password-env VAR, from the\n"
    "first line of stdin with --password-stdin, or asked for on the terminal.\n"
    "The simulator hands alice / wonderland-42 (or bob / builder-17) the code\n"
    "123456 valid for 300 s; a wrong password is refused.\n"};

struct ProjectionOptions {
    std::string number; // terminal number
    uint32_t mode = 0;
    bool pairing = false;
};

std::vector<OwnOption> OwnOptions(ProjectionOptions *p)
{
    // The callbacks keep the pointer p, so the struct must outlive the Run that holds them; the
    // caller declares it first for that reason. The pairing callback returns the value of its
    // assignment, which sets the flag and reports success at once.
    return {
        {"number", "NUMBER", "terminal number sent with the request (default none)",
         [p](const std::string &v, std::string *why) {
             return ParseText(v, sizeof(ProjectionCodeParam::number) - 1, &p->number, why);
         }},
        {"mode", "N", "projection-code mode (default 0)",
         [p](const std::string &v, std::string *) { return ParseNumber(v, 0, UINT32_MAX, &p->mode); }},
        {"pairing", nullptr, "the variant for a paired room device",
         [p](const std::string &, std::string *) { return p->pairing = true; }},
    };
}

} // namespace

int RunProjectionCode(int argc, char **argv, int first)
{
    ProjectionOptions own;
    Run run(kProjectionCodeCmd, OwnOptions(&own));
    const int rc = run.Begin(argc, argv, first);
    // A negative value means go on; zero or more is a finished exit code, so even 0 ends the
    // command here.
    if (rc >= 0) {
        return rc;
    }
    const SignInOptions &s = run.options().signin;
    std::string error;
    // Tested before the password is read, so nobody is asked for a secret that this request could
    // not use.
    if (s.auth_type != 0) {
        return run.Fail(kExitUsage,
                        "the projection code is asked for with account and password (--auth-type 0)");
    }
    SecretText password;
    if (!CheckSignInInputs(s, &error) || !ReadSecret(s, &password, &error)) {
        return run.Fail(kExitUsage, error);
    }
    ProjectionCodeParam request{};
    request.server_port = s.port;
    request.mode = own.mode;
    request.bIsPair = own.pairing ? 1 : 0;
    const bool fits = Put(request.server_uri, s.server) && Put(request.account, s.account) &&
                      Put(request.password, password) && Put(request.number, own.number) &&
                      Put(request.user_agent, "zel-login-cli");
    if (!fits) {
        // The password may already be in the buffer when a later field fails to fit.
        OPENSSL_cleanse(request.password, sizeof(request.password));
        return run.Fail(kExitUsage, "the server, account or password is too long for the request");
    }
    const uint32_t posted = zel_login_get_projection_code(&request);
    OPENSSL_cleanse(request.password, sizeof(request.password));
    return run.Finish(posted, LOGIN_E_EVT_GET_PROJECTION_CODE_RESULT, "projection code");
}

} // namespace zelcli
