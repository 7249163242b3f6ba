// cli_main.cpp - zel-login, the command-line client of the login module's C
// interface: one table of subcommands.
#include "cli_commands.h"

#include <cstdio>
#include <cstring>

namespace
{

struct Subcommand {
    const char *name;
    const char *summary;
    int (*run)(int argc, char **argv, int first);
};

const Subcommand kSubcommands[] = {
    {"signin", "sign in and show the result", zelcli::RunSignIn},
    {"logout", "sign in, then sign out", zelcli::RunLogout},
    {"nonce", "sign in, then ask for a nonce", zelcli::RunNonce},
    {"json", "drive the module with JSON commands from stdin", zelcli::RunJson},
};

void Usage(std::FILE *to)
{
    std::fprintf(to, "usage: zel-login <command> [options]\n\ncommands:\n");
    for (const Subcommand &s : kSubcommands) {
        std::fprintf(to, "  %-8s %s\n", s.name, s.summary);
    }
    std::fprintf(to, "\n'zel-login <command> --help' shows the options of a command.\n"
                     "Events are printed as JSON lines (--pretty: a readable summary); the exit\n"
                     "code is 0 only when the operation succeeded.\n");
}

} // namespace

int main(int argc, char **argv)
{
    if (argc < 2 || std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0) {
        Usage(argc < 2 ? stderr : stdout);
        return argc < 2 ? zelcli::kExitUsage : zelcli::kExitOk;
    }
    for (const Subcommand &s : kSubcommands) {
        if (std::strcmp(argv[1], s.name) == 0) {
            return s.run(argc, argv, 2);
        }
    }
    std::fprintf(stderr, "zel-login: unknown command %s\n", argv[1]);
    Usage(stderr);
    return zelcli::kExitUsage;
}
