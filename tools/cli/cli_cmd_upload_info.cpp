// cli_cmd_upload_info.cpp - placeholder until the subcommand is written.
#include "cli_commands.h"

#include <cstdio>

namespace zelcli
{

int RunUploadInfo(int, char **, int)
{
    (void)std::fprintf(stderr, "zel-login upload-info: not available yet\n");
    return kExitUsage;
}

} // namespace zelcli
