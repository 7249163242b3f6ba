// cli_cmd_ca_version.cpp - placeholder until the subcommand is written.
#include "cli_commands.h"

#include <cstdio>

namespace zelcli
{

int RunCaVersion(int, char **, int)
{
    (void)std::fprintf(stderr, "zel-login ca-version: not available yet\n");
    return kExitUsage;
}

} // namespace zelcli
