// cli_cmd_pair.cpp - placeholder until the subcommand is written.
#include "cli_commands.h"

#include <cstdio>

namespace zelcli
{

int RunPair(int, char **, int)
{
    (void)std::fprintf(stderr, "zel-login pair: not available yet\n");
    return kExitUsage;
}

} // namespace zelcli
