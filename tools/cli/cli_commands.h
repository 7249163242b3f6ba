// cli_commands.h - the subcommands of zel-login, each a function over the
// arguments after its name, and the exit codes a script can tell apart.
#pragma once

namespace zelcli
{

enum ExitCode {
    kExitOk = 0,          // the operation succeeded
    kExitRefused = 1,     // the service (or the module on its behalf) refused it
    kExitUsage = 2,       // bad command line, or an input the type needs is missing
    kExitNetwork = 3,     // the service could not be reached: network, proxy or TLS
    kExitTimeout = 4,     // no answer in time, or the operation was cancelled
    kExitInterrupt = 130, // Ctrl-C (SIGINT) cancelled the run
};
// The module could not be started or reached at all.
constexpr ExitCode kExitNoAnswer = kExitNetwork;

// The table of exit codes, for the --help texts.
const char *ExitCodesHelp();

int RunSignIn(int argc, char **argv, int first);
int RunLogout(int argc, char **argv, int first);
int RunNonce(int argc, char **argv, int first);
int RunJson(int argc, char **argv, int first);
int RunVersionCheck(int argc, char **argv, int first);
int RunDownload(int argc, char **argv, int first);
int RunFirewall(int argc, char **argv, int first);
int RunRegion(int argc, char **argv, int first);
int RunJoin(int argc, char **argv, int first);
int RunScanJoin(int argc, char **argv, int first);
int RunRegister(int argc, char **argv, int first);
int RunPassword(int argc, char **argv, int first);
int RunUserInfo(int argc, char **argv, int first);
int RunCorp(int argc, char **argv, int first);
int RunUploadInfo(int argc, char **argv, int first);
int RunConfigFile(int argc, char **argv, int first);
int RunAudit(int argc, char **argv, int first);
int RunSsoUrl(int argc, char **argv, int first);
int RunCaVersion(int argc, char **argv, int first);
int RunProjectionCode(int argc, char **argv, int first);
int RunPair(int argc, char **argv, int first);

} // namespace zelcli
