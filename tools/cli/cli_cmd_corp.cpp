// cli_cmd_corp.cpp - placeholder until the subcommand is written.
#include "cli_commands.h"

#include <cstdio>

namespace zelcli
{

int RunCorp(int, char **, int)
{
    (void)std::fprintf(stderr, "zel-login corp: not available yet\n");
    return kExitUsage;
}

} // namespace zelcli
