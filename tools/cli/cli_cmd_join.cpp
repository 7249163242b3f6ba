// cli_cmd_join.cpp - placeholder until the subcommand is written.
#include "cli_commands.h"

#include <cstdio>

namespace zelcli
{

int RunJoin(int, char **, int)
{
    (void)std::fprintf(stderr, "zel-login join: not available yet\n");
    return kExitUsage;
}

int RunScanJoin(int, char **, int)
{
    (void)std::fprintf(stderr, "zel-login scan-join: not available yet\n");
    return kExitUsage;
}

} // namespace zelcli
