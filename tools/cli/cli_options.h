// cli_options.h - the client's options as one table; each subcommand takes
// the groups it needs and prints its own --help from the same rows. Parsed
// with getopt_long: "--opt value", "--opt=value", "-h", and "--" to end the
// options.
#pragma once

#include "cli_server.h"

#include <cstdint>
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
    std::string conf_id;                   // region
    std::string conf_password_env;         // region: variable name, empty: ask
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
    kRegionGroup = 64u,
    kFirewallGroup = 128u,
};

enum class Parse { Ok, Help, Error };

// Parses argv[first..argc) for a subcommand that accepts `groups`; nothing
// but options is accepted.
Parse ParseOptions(int argc, char **argv, int first, unsigned groups, Options *out, std::string *error);

// The option lines of these groups, for a --help text.
std::string OptionsHelp(unsigned groups);

} // namespace zelcli
