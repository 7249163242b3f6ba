// cli_cmd_ca_version.cpp - ca-version: asks the terminal-management service
// for the newest CA certificate version and where it lies; no sign-in
// needed.
#include "cli_commands.h"
#include "cli_fields.h"
#include "cli_run.h"

#include <zel_login/zel_login.h>

#include <cstdio>
#include <string>
#include <vector>

namespace zelcli
{
namespace
{

// Turns the command line into a single request and lets its result event end the run. The version
// option's setter writes into a local of RunCaVersion while Begin parses, and the request is built
// from it afterwards. Server and port come from the sign-in options even though the command does
// not sign in.
const Command kCaVersionCmd = {"ca-version",
                               "ask for the newest CA certificate version",
                               kCommonGroup | kServerGroup,
                               false,
                               nullptr,
                               "No sign-in needed. Any simulator answers it: version 2, downloadable from\n"
                               "its own /ca/next.pem.\n"};

// One less than the request's array, to leave room for the terminating zero; it follows the struct
// if the field's size changes.
constexpr size_t kVersionMax = sizeof(LOGIN_S_CA_CERT_QUERY_PARAM::current_version) - 1;

} // namespace

int RunCaVersion(int argc, char **argv, int first)
{
    // Declared before the options because their setter keeps a reference to it; it stays "1" when
    // the option is absent.
    std::string current = "1";
    const std::vector<OwnOption> own = {
        {"current-version", "V", "the CA certificate version the client has (default 1)",
         [&current](const std::string &v, std::string *why) {
             return ParseText(v, kVersionMax, &current, why);
         }},
    };
    Run run(kCaVersionCmd, own);
    int rc = run.Begin(argc, argv, first);
    if (rc >= 0) {
        return rc;
    }
    const SignInOptions &s = run.options().signin;
    LOGIN_S_CA_CERT_QUERY_PARAM request{};
    request.server_port = s.port;
    if (!Put(request.server_addr, s.server) || !Put(request.current_version, current)) {
        return run.Fail(kExitUsage, "--server or --current-version is too long for the request");
    }
    return run.Finish(zel_login_query_ca_cert_version(&request), LOGIN_E_EVT_QUERY_CA_CERT_VERSION_RESULT,
                      "CA version query");
}

} // namespace zelcli
