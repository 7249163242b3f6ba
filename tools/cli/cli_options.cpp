// cli_options.cpp - the option table and its parser.
#include "cli_options.h"

#include <cerrno>
#include <cstdlib>
#include <functional>
#include <vector>

namespace zelcli
{
namespace
{

bool ToU32(const std::string &text, uint32_t low, uint32_t high, uint32_t *out)
{
    char *end = nullptr;
    errno = 0;
    unsigned long v = std::strtoul(text.c_str(), &end, 10);
    if (text.empty() || text[0] == '-' || *end != '\0' || errno != 0 || v < low || v > high) {
        return false;
    }
    *out = static_cast<uint32_t>(v);
    return true;
}

bool SetText(std::string *field, const std::string &value)
{
    *field = value;
    return !value.empty();
}

struct Row {
    const char *name;
    const char *arg; // nullptr: a flag
    unsigned group;
    const char *help;
    std::function<bool(Options *, const std::string &)> set;
};

const std::vector<Row> &Rows()
{
    static const std::vector<Row> rows = {
        {"--server", "HOST", kSignInGroup, "gateway host or address (default 127.0.0.1)",
         [](Options *o, const std::string &v) { return SetText(&o->signin.server, v); }},
        {"--port", "N", kSignInGroup, "gateway port (default 443)",
         [](Options *o, const std::string &v) { return ToU32(v, 1, 65535, &o->signin.port); }},
        {"--auth-type", "N", kSignInGroup, "authentication type 0..22 (default 0: account and password)",
         [](Options *o, const std::string &v) { return ToU32(v, 0, 22, &o->signin.auth_type); }},
        {"--account", "NAME", kSignInGroup, "account (user name) of the types that name one",
         [](Options *o, const std::string &v) { return SetText(&o->signin.account, v); }},
        {"--password-stdin", nullptr, kSignInGroup,
         "read the password (or token) from the first line of stdin",
         [](Options *o, const std::string &) { return o->signin.password_stdin = true; }},
        {"--password-env", "VAR", kSignInGroup, "read the password (or token) from environment variable VAR",
         [](Options *o, const std::string &v) { return SetText(&o->signin.password_env, v); }},
        {"--inner", nullptr, kSignInGroup, "sign in as an inner-network client (signal-proxy retries)",
         [](Options *o, const std::string &) { return (o->signin.access_type = 1) != 0; }},
        {"--nonce-type", "N", kNonceGroup, "ask for a nonce of this type (returned with the nonce)",
         [](Options *o, const std::string &v) {
             return (o->by_type = true) && ToU32(v, 0, UINT32_MAX, &o->nonce_type);
         }},
        {"--ca", "FILE", kCommonGroup, "CA certificates to trust (default the system bundle)",
         [](Options *o, const std::string &v) { return SetText(&o->common.ca_file, v); }},
        {"--log-dir", "DIR", kCommonGroup, "write the module's log (native_sdk.txt) to DIR",
         [](Options *o, const std::string &v) { return SetText(&o->common.log_dir, v); }},
        {"--timeout", "SECONDS", kCommonGroup, "time limit of each operation (default 30)",
         [](Options *o, const std::string &v) { return ToU32(v, 1, 3600, &o->common.timeout_s); }},
        {"--device-id", "ID", kCommonGroup, "device id sent to the service (default zel-login-cli)",
         [](Options *o, const std::string &v) { return SetText(&o->common.device_id, v); }},
        {"--pretty", nullptr, kCommonGroup, "print a readable summary instead of JSON lines",
         [](Options *o, const std::string &) { return o->common.pretty = true; }},
    };
    return rows;
}

const Row *Find(const std::string &name, unsigned groups)
{
    for (const Row &row : Rows()) {
        if (name == row.name && (row.group & groups) != 0) {
            return &row;
        }
    }
    return nullptr;
}

} // namespace

Parse ParseOptions(int argc, char **argv, int first, unsigned groups, Options *out, std::string *error)
{
    for (int i = first; i < argc; ++i) {
        std::string arg = argv[i];
        if (arg == "--help" || arg == "-h") {
            return Parse::Help;
        }
        const Row *row = Find(arg, groups);
        if (row == nullptr) {
            *error = "unknown option " + arg;
            return Parse::Error;
        }
        std::string value;
        if (row->arg != nullptr) {
            if (i + 1 >= argc) {
                *error = arg + " needs a value (" + row->arg + ")";
                return Parse::Error;
            }
            value = argv[++i];
        }
        if (!row->set(out, value)) {
            *error = "bad value for " + arg + ": " + value;
            return Parse::Error;
        }
    }
    return Parse::Ok;
}

std::string OptionsHelp(unsigned groups)
{
    std::string text;
    for (const Row &row : Rows()) {
        if ((row.group & groups) == 0) {
            continue;
        }
        std::string left =
            std::string("  ") + row.name + (row.arg != nullptr ? std::string(" ") + row.arg : "");
        left.resize(left.size() < 26 ? 26 : left.size() + 1, ' ');
        text += left + row.help + "\n";
    }
    text += "  --help                  this text\n";
    return text;
}

} // namespace zelcli
