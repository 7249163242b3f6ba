// cli_cmd_projection_code.cpp - placeholder until the subcommand is written.
#include "cli_commands.h"

#include <cstdio>

namespace zelcli
{

int RunProjectionCode(int, char **, int)
{
    (void)std::fprintf(stderr, "zel-login projection-code: not available yet\n");
    return kExitUsage;
}

} // namespace zelcli
