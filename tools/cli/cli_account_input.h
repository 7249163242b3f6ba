// cli_account_input.h - what the account dialogues read alike: the
// verification code the service sent, texts and secrets copied into the
// fixed fields of the records, and the registration server their requests
// go to.
#pragma once

#include "cli_options.h"
#include "cli_secret.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

namespace zelcli
{

// The verification code: from environment variable `variable` when one is
// named, else asked for on the terminal when stdin is one, else the next
// line of stdin (after the password line when that comes from stdin too).
bool ReadCode(const std::string &variable, SecretText *code, std::string *error);

// A password other than the sign-in's: from environment variable
// `variable` when one is named (the option `option` names it), else asked
// for on the terminal with `prompt`. An empty one is refused.
bool ReadPassword(const std::string &variable, const char *option, const std::string &prompt,
                  SecretText *password, std::string *error);

// How ReadCode finds the code, for the --help texts.
const char *CodeSourcesHelp();

// Copies `text` into a record field; false (the field untouched) when it
// does not fit with its terminator.
template <size_t N> bool PutText(const std::string &text, char (&field)[N])
{
    if (text.size() >= N) {
        return false;
    }
    std::memcpy(field, text.c_str(), text.size() + 1);
    return true;
}
template <size_t N> bool PutText(const SecretText &secret, char (&field)[N])
{
    const size_t n = secret.size();
    if (n >= N) {
        return false;
    }
    std::memcpy(field, secret.c_str(), n + 1);
    return true;
}

// Posts --server and --port as the registration server of the
// self-service requests; 0 when posted.
uint32_t UseRegistrationServer(const SignInOptions &options);

// The client type number the self-service requests report.
constexpr int32_t kAccountClientType = 1;

} // namespace zelcli
