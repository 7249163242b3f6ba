// cli_cmd_register.cpp - placeholder until the subcommand is written.
#include "cli_commands.h"

#include <cstdio>

namespace zelcli
{

int RunRegister(int, char **, int)
{
    (void)std::fprintf(stderr, "zel-login register: not available yet\n");
    return kExitUsage;
}

} // namespace zelcli
