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

bool EndsTheChain(uint32_t id)
{
    return id == LOGIN_E_EVT_DOWNLOAD_YRN_CONFIG_RESULT || id == LOGIN_E_EVT_REQUEST_YRN_CONGIG_INFO_RESULT;
}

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
    const uint32_t posted = zel_login_get_yrn_config_info(&request);
    if (posted != 0) {
        return run.Fail(kExitUsage,
                        std::string("the library refused the request: ") + zel_login_result_text(posted));
    }
    const int wait_ms = static_cast<int>(run.options().common.timeout_s) * 1000 + 2000;
    Event result;
    switch (run.session().WaitFor(
        EndsTheChain, wait_ms, [&run](const Event &e) { run.Print(e); }, &result)) {
    case Wait::Arrived:
        return result.result == 0 ? kExitOk : run.FailResult(result.result, "configuration file");
    case Wait::TimedOut:
        return run.Fail(kExitTimeout, "no answer within the time limit");
    case Wait::Interrupted:
        break;
    }
    return run.Interrupted();
}

} // namespace zelcli
