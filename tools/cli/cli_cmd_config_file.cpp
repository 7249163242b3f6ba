// cli_cmd_config_file.cpp - placeholder until the subcommand is written.
#include "cli_commands.h"

#include <cstdio>

namespace zelcli
{

int RunConfigFile(int, char **, int)
{
    (void)std::fprintf(stderr, "zel-login config-file: not available yet\n");
    return kExitUsage;
}

} // namespace zelcli
