// quorvel_right_auth_url.h - the texts of the sign-in's server addresses: a
// field of the caller's record read within its width, the server URL without
// its scheme, the signal-proxy address without its port. Below the sign-in
// files, so that they share these without calling one another.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "core/login_text.h"

// The text of a fixed field of the caller's record, never read past its width.
template <size_t N> std::string AuthField(const char (&field)[N])
{
    return LoginFieldText(field);
}

// The signal-proxy address without its port: "host:port" and
// "[v6]:port" lose the port, a bare IPv6 literal stays whole; empty when
// there is none.
std::string CheckUrlFormatWithoutPort(const char *address);
// Strips a scheme ("https://") off the record's server_url in place;
// LOGIN_E_ERR_PARAM_INVALID when it is empty.
uint32_t CheckUrlFormat(char *serverUrl, size_t width);
