// cli_account_input.h - what the account dialogues read alike: the
// verification code the service sent, the passwords they ask for, and the
// registration server their requests go to.
#pragma once

#include "cli_fields.h"
#include "cli_options.h"
#include "cli_secret.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

namespace zelcli
{

// A password other than the sign-in's: from environment variable
// `variable` when one is named (the option `option` names it), else asked
// for on the terminal with `prompt`. An empty one is refused.
bool ReadPassword(const std::string &variable, const char *option, const std::string &prompt,
                  SecretText *password, std::string *error);

// How ReadCode finds the code, for the --help texts.
const char *CodeSourcesHelp();

// Posts --server and --port as the registration server of the
// self-service requests; 0 when posted.
uint32_t UseRegistrationServer(const SignInOptions &options);

// The client type number the self-service requests report.
constexpr int32_t kAccountClientType = 1;

} // namespace zelcli
