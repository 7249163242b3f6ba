// cli_conference.h - the conference that join, scan-join and region name:
// --conf-id and its password, read from --conf-password-env VAR or asked
// for on the terminal, each checked against the width of the record field
// it goes into.
#pragma once

#include "cli_run.h"
#include "cli_secret.h"

#include <cstddef>

namespace zelcli
{

// kExitOk with `password` read, else the exit code of a usage failure that
// has been reported already.
int ReadConference(const Run &run, size_t id_width, size_t password_width, SecretText *password);

} // namespace zelcli
