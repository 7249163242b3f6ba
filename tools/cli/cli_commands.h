// cli_commands.h - the subcommands of zel-login, each a function over the
// arguments after its name. Exit codes: 0 the operation succeeded, 1 the
// module reported a failure, 2 bad usage, 3 no answer (refused, time limit,
// setup failed).
#pragma once

namespace zelcli
{

enum ExitCode { kExitOk = 0, kExitFailed = 1, kExitUsage = 2, kExitNoAnswer = 3 };

int RunSignIn(int argc, char **argv, int first);
int RunLogout(int argc, char **argv, int first);
int RunNonce(int argc, char **argv, int first);
int RunJson(int argc, char **argv, int first);

} // namespace zelcli
