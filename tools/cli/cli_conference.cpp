// cli_conference.cpp - the conference id and password of a request.
#include "cli_conference.h"

#include <string>

namespace zelcli
{

// Checks the conference id and reads the password for it, reporting a usage failure itself. The id
// is checked first, so a bad one fails before any password prompt. Widths count the terminator: a
// width of 32 admits ids of 1 to 31 characters.
int ReadConference(const Run &run, size_t id_width, size_t password_width, SecretText *password)
{
    const RequestOptions &r = run.options().request;
    if (r.conf_id.empty() || r.conf_id.size() >= id_width) {
        return run.Fail(kExitUsage,
                        "--conf-id needs an id of 1 to " + std::to_string(id_width - 1) + " characters");
    }
    std::string error;
    if (!ReadSecretFrom(r.conf_password_env, "Conference password for " + r.conf_id + ": ", password,
                        &error)) {
        return run.Fail(kExitUsage, error);
    }
    // Equality fails too, since the terminator needs the last byte.
    if (password->size() >= password_width) {
        return run.Fail(kExitUsage, "the conference password is longer than " +
                                        std::to_string(password_width - 1) + " characters");
    }
    return kExitOk;
}

} // namespace zelcli
