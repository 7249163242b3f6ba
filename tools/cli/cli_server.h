// cli_server.h - the forms --server accepts: "host", "host:port",
// "https://host[:port][/]", with an IPv6 address in brackets when a port
// follows ("[::1]:8443"). Anything else is refused with the reason.
#pragma once

#include <cstdint>
#include <string>

namespace zelcli
{

struct ServerAddress {
    std::string host;  // without brackets
    uint32_t port = 0; // 0: the text named none
};

// False with a reason in `error`.
bool ParseServer(const std::string &text, ServerAddress *out, std::string *error);

// "host:port", with an IPv6 host in brackets.
std::string HostPort(const std::string &host, uint32_t port);

} // namespace zelcli
