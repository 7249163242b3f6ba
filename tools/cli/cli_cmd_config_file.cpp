// cli_cmd_config_file.cpp - config-file: signs in, then fetches the client's
// configuration file. The module first asks the terminal-management service
// where the file lies, then downloads it; the file's text ends the run, a
// failed address exchange ends it with its own event.
#include "cli_commands.h"
#include "cli_run.h"

#include <zel_login/zel_login.h>

#include <string>

namespace zelcli
{
namespace
{

const Command kConfigFileCmd = {"config-file",
                                "sign in, then fetch the client's configuration file",
                                kCommonGroup | kServerGroup | kSignInGroup,
                                true,
                                nullptr,
                                "Sign in to the simulator as alice / wonderland-42: it names its own\n"
                                "/cfg/terminal.json, whose text is printed (\"text\" of the event line).\n"};

} // namespace

int RunConfigFile(int argc, char **argv, int first)
{
    Run run(kConfigFileCmd);
    int rc = run.Begin(argc, argv, first);
    if (rc >= 0) {
        return rc;
    }
    LOGIN_S_YRN_CONFIG_PARAM request{};
    request.is_logined = 1; // the session's server, port and user replace the rest
    // The address step's event ends the run when it fails; the download's otherwise.
    return run.FinishFirst(
        zel_login_get_yrn_config_info(&request),
        {LOGIN_E_EVT_DOWNLOAD_YRN_CONFIG_RESULT, LOGIN_E_EVT_REQUEST_YRN_CONGIG_INFO_RESULT},
        "configuration file");
}

} // namespace zelcli
