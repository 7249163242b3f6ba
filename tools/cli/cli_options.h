// cli_options.h - the client's options as one table; each subcommand takes
// the groups it needs, adds the options only it reads (OwnOption) and
// prints its own --help from the same rows. Parsed with getopt_long:
// "--opt value", "--opt=value", "-h", and "--" to end the options.
#pragma once

#include "cli_server.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace zelcli
{

struct CommonOptions {
    std::string ca_file = "/etc/ssl/certs/ca-certificates.crt";
    std::string log_dir;     // empty: no module log
    uint32_t timeout_s = 30; // per operation
    bool pretty = false;
    std::string device_id = "zel-login-cli";
    std::string proxy;              // proxy URL, empty: none
    std::string proxy_user;         // empty: the proxy takes no credentials
    std::string proxy_password_env; // variable name, empty: ask on the terminal
};

struct SignInOptions {
    std::string server = "127.0.0.1"; // host only: --server's port goes to `port`
    uint32_t port = 443;
    uint32_t auth_type = 0;
    std::string account;
    bool password_stdin = false;
    std::string password_env; // variable name, empty: not used
    uint32_t access_type = 2; // 1 inner network, else outer
};

// The requests of the maintenance and network commands.
struct RequestOptions {
    std::string software_type = "desktop"; // version-check
    std::string current_version = "1.0.0"; // version-check
    std::string directory;                 // download: where the file goes
    std::string conf_id;                   // region, join
    std::string conf_password_env;         // region, join: variable name, empty: ask
    std::vector<ServerAddress> probes;     // firewall: host and port each
};

struct Options {
    CommonOptions common;
    SignInOptions signin;
    RequestOptions request;
    uint32_t nonce_type = 0;
    bool by_type = false; // --nonce-type given
};

// Option groups a subcommand accepts. A command that signs in takes
// kServerGroup | kSignInGroup; one that only reaches a server, kServerGroup.
enum : unsigned {
    kCommonGroup = 1u,
    kSignInGroup = 2u,
    kNonceGroup = 4u,
    kServerGroup = 8u,
    kVersionGroup = 16u,
    kDownloadGroup = 32u,
    kConferenceGroup = 64u, // --conf-id, --conf-password-env
    kFirewallGroup = 128u,
};

// An option only one subcommand reads: its setter fills the command's own
// request and returns false (with `why`, or empty to name the value) for a
// bad value. `arg` nullptr: a flag, whose setter gets "".
struct OwnOption {
    const char *name; // without the leading "--"
    const char *arg;
    const char *help;
    std::function<bool(const std::string &value, std::string *why)> set;
};

enum class Parse { Ok, Help, Error };

// Parses argv[first..argc) for a subcommand that accepts `groups` and its
// `own` options; nothing but options is accepted.
Parse ParseOptions(int argc, char **argv, int first, unsigned groups, const std::vector<OwnOption> &own,
                   Options *out, std::string *error);

// The option lines of these groups and own options, for a --help text.
std::string OptionsHelp(unsigned groups, const std::vector<OwnOption> &own);

// Value checks for setters: a decimal number in [low, high]; a text that is
// not empty and, with `max_size` > 0, at most that many bytes (the record's
// field width less its NUL).
bool ParseNumber(const std::string &text, uint32_t low, uint32_t high, uint32_t *out);
bool ParseText(const std::string &text, size_t max_size, std::string *out, std::string *why);

} // namespace zelcli
