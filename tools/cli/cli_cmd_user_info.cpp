// cli_cmd_user_info.cpp - placeholder until the subcommand is written.
#include "cli_commands.h"

#include <cstdio>

namespace zelcli
{

int RunUserInfo(int, char **, int)
{
    (void)std::fprintf(stderr, "zel-login user-info: not available yet\n");
    return kExitUsage;
}

} // namespace zelcli
