// cli_events_account.h - what the account events hand on besides what they
// show: the one-use token that one step of a dialogue (slider, code check)
// passes to the next. The event lines show such tokens hidden, so the
// formatter keeps the text aside while the body is valid.
#pragma once

#include <cstdint>

namespace zelcli
{

// The width of the token members of the account records.
constexpr unsigned kAccountTokenWidth = 512;

// Moves the token of the last `event` into `out` and wipes the kept copy;
// false (and `out` empty) when that event handed none on.
bool TakeHandedToken(uint32_t event, char (&out)[kAccountTokenWidth]);

} // namespace zelcli
