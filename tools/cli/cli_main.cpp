// cli_main.cpp - zel-login, the command-line client of the login module's C
// interface: one table of subcommands, "help CMD" and --version.
#include "cli_commands.h"

#include <zel_login/zel_login.h>

#include <cstdio>
#include <cstring>

namespace zelcli
{

// Picks the subcommand named in argv[1] from one table and returns its exit code as the program's.
// The same table feeds the lookup in Find and the command list in Usage, so a new row shows up in
// both. main handles --help, --version and help itself before it looks a name up; Help turns "help
// CMD" into a call of that command with --help. Help that was asked for goes to stdout with
// kExitOk, while a missing or unknown command goes to stderr with kExitUsage.
const char *ExitCodesHelp()
{
    return "  0    done\n"
           "  1    refused by the service (wrong password, locked account, ...)\n"
           "  2    usage: bad option or value, or an input the type needs is missing\n"
           "  3    network or TLS failure: server or proxy unreachable, certificate or CA file\n"
           "  4    time-out, or the operation was cancelled\n"
           "  130  interrupted by Ctrl-C\n";
}

} // namespace zelcli

namespace
{

// One row of the table. run gets the whole argv and, in first, the index of the first argument
// after the command's name, and returns the exit code.
struct Subcommand {
    const char *name;
    const char *summary;
    int (*run)(int argc, char **argv, int first);
};

const Subcommand kSubcommands[] = {
    // sign-in
    {"signin", "sign in and show the result", zelcli::RunSignIn},
    {"logout", "sign in, then sign out", zelcli::RunLogout},
    {"nonce", "sign in, then ask for a nonce", zelcli::RunNonce},
    // guest
    {"join", "join a conference as a guest (temporary user, quick join, anonymous)", zelcli::RunJoin},
    {"scan-join", "join the conference of a scanned code", zelcli::RunScanJoin},
    // account
    {"register", "register an account (slider and verification code)", zelcli::RunRegister},
    {"password", "reset a forgotten password, or change it", zelcli::RunPassword},
    {"user-info", "sign in, then show the account's user information", zelcli::RunUserInfo},
    {"corp", "corporations: register, cancel, applicants, accept, reject", zelcli::RunCorp},
    // maintenance
    {"version-check", "ask for the newest client version", zelcli::RunVersionCheck},
    {"download", "download an upgrade package (progress, resume, Ctrl-C cancels)", zelcli::RunDownload},
    {"upload-info", "ask where a log file may be uploaded", zelcli::RunUploadInfo},
    {"config-file", "ask where the configuration file may be uploaded", zelcli::RunConfigFile},
    {"audit", "submit an image for audit and show the verdict", zelcli::RunAudit},
    {"sso-url", "ask for the single-sign-on address", zelcli::RunSsoUrl},
    {"ca-version", "ask for the newest CA certificate version", zelcli::RunCaVersion},
    // network and pairing
    {"firewall", "probe TCP servers and ports, the report as a table", zelcli::RunFirewall},
    {"region", "sign in, then ask which region serves a conference", zelcli::RunRegion},
    {"projection-code", "ask for a wireless projection code", zelcli::RunProjectionCode},
    {"pair", "pair with a room controller (the whole pairing chain)", zelcli::RunPair},
    // the JSON adapter
    {"json", "drive the module with JSON commands from stdin", zelcli::RunJson},
};

// Exact, case-sensitive match in table order; of two rows with one name only the upper would be
// reached. Returns nullptr for an unknown name, so callers test before they use it.
const Subcommand *Find(const char *name)
{
    for (const Subcommand &s : kSubcommands) {
        if (std::strcmp(name, s.name) == 0) {
            return &s;
        }
    }
    return nullptr;
}

void Usage(std::FILE *to)
{
    (void)std::fprintf(to, "usage: zel-login <command> [options]\n"
                           "       zel-login help <command>\n"
                           "       zel-login --version\n\ncommands:\n");
    // The name column pads to 16 characters; a longer name would push its summary to the right,
    // not be cut.
    for (const Subcommand &s : kSubcommands) {
        (void)std::fprintf(to, "  %-16s %s\n", s.name, s.summary);
    }
    (void)std::fprintf(to,
                       "\nEvents are printed as JSON lines on stdout (--pretty: a readable summary);\n"
                       "errors go to stderr.\n\nexit codes:\n%s",
                       zelcli::ExitCodesHelp());
}

// "help CMD": the command's own --help.
int Help(int argc, char **argv)
{
    if (argc < 3) {
        Usage(stdout);
        return zelcli::kExitOk;
    }
    const Subcommand *s = Find(argv[2]);
    if (s == nullptr) {
        (void)std::fprintf(stderr, "zel-login help: unknown command %s\n", argv[2]);
        return zelcli::kExitUsage;
    }
    // The arguments are char *, so the word needs an array of its own rather than a literal. For
    // "help join" the command sees zel-login, join, --help with a count of 3 and first 2, as if
    // typed that way; the closing nullptr keeps argv's usual form.
    char help[] = "--help";
    char *args[] = {argv[0], argv[2], help, nullptr};
    return s->run(3, args, 2);
}

} // namespace

int main(int argc, char **argv)
{
    if (argc < 2) {
        Usage(stderr);
        return zelcli::kExitUsage;
    }
    const char *first = argv[1];
    if (std::strcmp(first, "--help") == 0 || std::strcmp(first, "-h") == 0) {
        Usage(stdout);
        return zelcli::kExitOk;
    }
    // The first line is the header's version, fixed at compile time; the second is what the
    // library reports at run time.
    if (std::strcmp(first, "--version") == 0) {
        std::printf("zel-login %s\n%s\n", ZEL_LOGIN_VERSION_STRING, zel_login_version());
        return zelcli::kExitOk;
    }
    if (std::strcmp(first, "help") == 0) {
        return Help(argc, argv);
    }
    if (const Subcommand *s = Find(first)) {
        return s->run(argc, argv, 2);
    }
    (void)std::fprintf(stderr, "zel-login: unknown command %s (see 'zel-login --help')\n", first);
    return zelcli::kExitUsage;
}
