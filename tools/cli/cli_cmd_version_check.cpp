// cli_cmd_version_check.cpp - version-check: asks the terminal-management
// service for the newest client of a software type; no sign-in needed.
#include "cli_commands.h"
#include "cli_fields.h"
#include "cli_run.h"

#include <zel_login/zel_login.h>

#include <cstdio>

namespace zelcli
{
namespace
{

// Asks for the newest version of a software type without signing in. RunVersionCheck lets Begin
// handle the arguments, copies the parsed options into a fixed-width request, and passes the
// query's return value to Finish with the event that answers it. An option that does not fit its
// field ends the run as a usage error before anything is asked.
const Command kVersionCheckCmd = {
    "version-check",
    "ask for the newest client version of a software type",
    kCommonGroup | kServerGroup | kVersionGroup,
    false,
    nullptr,
    "Any simulator answers it: version 2.1.0 of \"desktop\", downloadable from the\n"
    "simulator's /upgrade/client-2.1.0.deb when it runs with --files DIR.\n"};

} // namespace

int RunVersionCheck(int argc, char **argv, int first)
{
    Run run(kVersionCheckCmd);
    int rc = run.Begin(argc, argv, first);
    // A negative value from Begin means carry on; anything else is already the exit code.
    if (rc >= 0) {
        return rc;
    }
    const Options &o = run.options();
    LOGIN_S_VERSION_QUERY_PARAM request{};
    request.server_port = o.signin.port;
    if (!Put(request.server_url, o.signin.server) || !Put(request.software_type, o.request.software_type) ||
        !Put(request.current_version, o.request.current_version)) {
        return run.Fail(kExitUsage,
                        "--server, --software-type or --current-version is too long for the request");
    }
    return run.Finish(zel_login_query_version_info(&request), LOGIN_E_EVT_QUERY_VERSION_RESULT,
                      "version check");
}

} // namespace zelcli
