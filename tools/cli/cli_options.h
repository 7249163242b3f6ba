// cli_options.h - the client's options as one table; each subcommand takes
// the groups it needs and prints its own --help from the same rows. Parsed
// with getopt_long: "--opt value", "--opt=value", "-h", and "--" to end the
// options.
#pragma once

#include <cstdint>
#include <string>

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

struct Options {
    CommonOptions common;
    SignInOptions signin;
    uint32_t nonce_type = 0;
    bool by_type = false; // --nonce-type given
};

// Option groups a subcommand accepts.
enum : unsigned { kCommonGroup = 1u, kSignInGroup = 2u, kNonceGroup = 4u };

enum class Parse { Ok, Help, Error };

// Parses argv[first..argc) for a subcommand that accepts `groups`; nothing
// but options is accepted.
Parse ParseOptions(int argc, char **argv, int first, unsigned groups, Options *out, std::string *error);

// The option lines of these groups, for a --help text.
std::string OptionsHelp(unsigned groups);

} // namespace zelcli
