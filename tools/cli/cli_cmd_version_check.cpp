// cli_cmd_version_check.cpp - version-check: asks the terminal-management
// service for the newest client of a software type; no sign-in needed.
#include "cli_commands.h"
#include "cli_run.h"

#include <zel_login/zel_login.h>

#include <cstdio>

namespace zelcli
{
namespace
{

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
    if (rc >= 0) {
        return rc;
    }
    const Options &o = run.options();
    LOGIN_S_VERSION_QUERY_PARAM request{};
    request.server_port = o.signin.port;
    (void)std::snprintf(request.server_url, sizeof(request.server_url), "%s", o.signin.server.c_str());
    (void)std::snprintf(request.software_type, sizeof(request.software_type), "%s",
                        o.request.software_type.c_str());
    (void)std::snprintf(request.current_version, sizeof(request.current_version), "%s",
                        o.request.current_version.c_str());
    return run.Finish(zel_login_query_version_info(&request), LOGIN_E_EVT_QUERY_VERSION_RESULT,
                      "version check");
}

} // namespace zelcli
