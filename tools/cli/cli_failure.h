// cli_failure.h - what a failed operation tells its user: one line that
// names what happened, where (host and port, the CA file when it matters)
// and the module's text for the code, and the exit code of its kind.
#pragma once

#include <cstdint>
#include <string>

namespace zelcli
{

// Where an operation went, for the messages.
struct Target {
    std::string host;
    uint32_t port = 0;
    std::string ca_file;
    std::string proxy; // empty: none
};

struct Failure {
    int exit_code;
    std::string message; // without the "zel-login CMD: " prefix
};

// `result` is the non-zero result code of `operation` ("sign-in").
Failure DescribeFailure(uint32_t result, const char *operation, const Target &target);

} // namespace zelcli
