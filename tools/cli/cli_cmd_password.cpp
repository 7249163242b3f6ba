// cli_cmd_password.cpp - placeholder until the subcommand is written.
#include "cli_commands.h"

#include <cstdio>

namespace zelcli
{

int RunPassword(int, char **, int)
{
    (void)std::fprintf(stderr, "zel-login password: not available yet\n");
    return kExitUsage;
}

} // namespace zelcli
