// cli_cmd_sso_url.cpp - placeholder until the subcommand is written.
#include "cli_commands.h"

#include <cstdio>

namespace zelcli
{

int RunSsoUrl(int, char **, int)
{
    (void)std::fprintf(stderr, "zel-login sso-url: not available yet\n");
    return kExitUsage;
}

} // namespace zelcli
