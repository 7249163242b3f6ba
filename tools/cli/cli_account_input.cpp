// cli_account_input.cpp - the inputs of the account dialogues.
#include "cli_account_input.h"

#include <zel_login/zel_login.h>

#include <unistd.h>

#include <cstdio>

namespace zelcli
{

// Takes a password from ReadSecretFrom and turns an empty result into an error, so a caller that
// gets true holds at least one character. The help text and the server call stand apart and share
// no state with it.
bool ReadPassword(const std::string &variable, const char *option, const std::string &prompt,
                  SecretText *password, std::string *error)
{
    if (!ReadSecretFrom(variable, prompt, password, error)) {
        // Only when no variable was named is ReadSecretFrom's error replaced, by one naming the
        // option to use; otherwise its own text stands.
        if (variable.empty()) {
            *error = std::string("cannot ask for the password on a terminal: use ") + option + " VAR";
        }
        return false;
    }
    if (password->empty()) {
        *error = "the password is empty";
        return false;
    }
    return true;
}

const char *CodeSourcesHelp()
{
    return "The verification code is read from --code-env VAR, else asked for on the\n"
           "terminal; when stdin is not a terminal, its first line is the code (its\n"
           "second line when the password comes first from stdin). The simulator's\n"
           "code is 246810 (zel-login-sim --verify-code).\n";
}

uint32_t UseRegistrationServer(const SignInOptions &options)
{
    return zel_login_register_set_server_info(options.server.c_str(), options.port);
}

} // namespace zelcli
