// cli_cmd_audit.cpp - placeholder until the subcommand is written.
#include "cli_commands.h"

#include <cstdio>

namespace zelcli
{

int RunAudit(int, char **, int)
{
    (void)std::fprintf(stderr, "zel-login audit: not available yet\n");
    return kExitUsage;
}

} // namespace zelcli
