// cli_signin.h - filling the sign-in record from the options: one row per
// authentication type says which field takes the account and which the
// secret, so the client can drive every type the module knows. Which of the
// two a type needs comes from the library (zel_login_auth_type_needs).
#pragma once

#include "cli_events.h"
#include "cli_options.h"
#include "cli_secret.h"
#include "cli_session.h"

#include <functional>
#include <string>

namespace zelcli
{

// Whether this authentication type presents a secret the client must read.
bool AuthTypeNeedsSecret(uint32_t auth_type);

// Refuses, before anything is sent, a sign-in whose type needs an account
// that was not given.
bool CheckSignInInputs(const SignInOptions &options, std::string *error);

// The authentication types and what they read, for --help.
std::string AuthTypesHelp();

// Reads the secret from the source the options name (or the terminal).
bool ReadSecret(const SignInOptions &options, SecretText *secret, std::string *error);

enum class Outcome {
    Done,        // signed in
    Failed,      // the result event came with `*result` != 0
    NotSent,     // the record could not be filled or the post was refused: `*error`
    Unanswered,  // no result event within the time limit
    Interrupted, // Ctrl-C
};

// Signs in and prints every event until the sign-in's result event.
Outcome SignIn(Session *session, const Options &options, const SecretText &secret,
               const std::function<void(const Event &)> &print, uint32_t *result, std::string *error);

} // namespace zelcli
