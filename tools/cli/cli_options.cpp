// cli_options.cpp - the option table and its parser (getopt_long over the
// rows of the subcommand's groups).
#include "cli_options.h"

#include "cli_server.h"

#include <getopt.h>

#include <cerrno>
#include <cstdlib>
#include <functional>
#include <vector>

namespace zelcli
{

// Turns a subcommand's arguments into an Options record and its help text, both from one table of
// rows. ParseOptions picks the rows whose group bit is set, adds the command's own options, and
// lets getopt_long return a number that leads back to the row; the row's setter then checks the
// value and stores it. A setter that returns false ends the parse with a message naming the
// option. OptionsHelp walks the same rows under the same group test. ParseNumber and ParseText are
// value checks that setters can share.
bool ParseNumber(const std::string &text, uint32_t low, uint32_t high, uint32_t *out)
{
    char *end = nullptr;
    errno = 0;
    unsigned long v = std::strtoul(text.c_str(), &end, 10);
    // strtoul would wrap "-1" to a huge number, so a leading minus is refused here. The range is
    // compared as unsigned long, before the cast could cut the value: with 1..65535, "443" passes,
    // "70000" fails on high and "443x" leaves end at the x.
    if (text.empty() || text[0] == '-' || *end != '\0' || errno != 0 || v < low || v > high) {
        return false;
    }
    *out = static_cast<uint32_t>(v);
    return true;
}

bool ParseText(const std::string &text, size_t max_size, std::string *out, std::string *why)
{
    if (text.empty()) {
        *why = "an empty value";
        return false;
    }
    // The limit counts bytes, so a UTF-8 letter of two bytes uses up two. A text of exactly
    // max_size still passes.
    if (max_size > 0 && text.size() > max_size) {
        *why = "longer than " + std::to_string(max_size) + " characters";
        return false;
    }
    *out = text;
    return true;
}

namespace
{

// The field is overwritten even by an empty value; the false that follows makes ParseOptions stop
// with an error.
bool SetText(std::string *field, const std::string &value)
{
    *field = value;
    return !value.empty();
}

bool SetServer(SignInOptions *s, const std::string &value, std::string *why)
{
    ServerAddress address;
    if (!ParseServer(value, &address, why)) {
        return false;
    }
    s->server = address.host;
    // Port 0 means the value named none; the port set so far, 443 or that of an earlier --port,
    // then stays.
    if (address.port != 0) {
        s->port = address.port;
    }
    return true;
}

// A proxy URL as libcurl reads it: [scheme://]host[:port], no spaces.
bool SetProxy(CommonOptions *c, const std::string &value, std::string *why)
{
    // An @ would mean credentials inside the URL; refusing it points the user to --proxy-user,
    // whose password has its own way in.
    if (value.find_first_of(" \t\r\n@") != std::string::npos) {
        *why = "a proxy is [scheme://]host[:port]; its user goes in --proxy-user";
        return false;
    }
    return SetText(&c->proxy, value);
}

bool AddProbe(RequestOptions *r, const std::string &value, std::string *why)
{
    ServerAddress address;
    if (!ParseServer(value, &address, why)) {
        return false;
    }
    if (address.port == 0) {
        *why = "a probe is HOST:PORT";
        return false;
    }
    if (r->probes.size() == 4) {
        *why = "at most 4 probes";
        return false;
    }
    r->probes.push_back(address);
    return true;
}

using Setter = std::function<bool(Options *, const std::string &, std::string *why)>;

// A row ties an option's spelling and help to the setter that stores it. group is one bit of the
// enum in cli_options.h; a nullptr arg makes it a flag, whose setter gets an empty string.
struct Row {
    const char *name; // without the leading "--"
    const char *arg;  // nullptr: a flag
    unsigned group;
    const char *help;
    Setter set;
};

// clang-format off
const std::vector<Row> &Rows()
{
    // Built on the first call and kept until exit, so the name pointers and indexes handed to
    // getopt_long hold.
    static const std::vector<Row> rows = {
        {"server", "HOST[:PORT]", kServerGroup, "gateway: host, host:port or https://host[:port] (default 127.0.0.1)",
         [](Options *o, const std::string &v, std::string *why) { return SetServer(&o->signin, v, why); }},
        {"port", "N", kServerGroup, "gateway port when --server names none (default 443)",
         [](Options *o, const std::string &v, std::string *) { return ParseNumber(v, 1, 65535, &o->signin.port); }},
        {"auth-type", "N", kSignInGroup, "authentication type 0..22 (default 0: account and password)",
         [](Options *o, const std::string &v, std::string *) { return ParseNumber(v, 0, 22, &o->signin.auth_type); }},
        {"account", "NAME", kSignInGroup, "account (user name) of the types that name one",
         [](Options *o, const std::string &v, std::string *) { return SetText(&o->signin.account, v); }},
        {"password-stdin", nullptr, kSignInGroup, "read the password (or token) from the first line of stdin",
         [](Options *o, const std::string &, std::string *) { return o->signin.password_stdin = true; }},
        {"password-env", "VAR", kSignInGroup, "read the password (or token) from environment variable VAR",
         [](Options *o, const std::string &v, std::string *) { return SetText(&o->signin.password_env, v); }},
        {"inner", nullptr, kSignInGroup, "sign in as an inner-network client (signal-proxy retries)",
         [](Options *o, const std::string &, std::string *) { return (o->signin.access_type = 1) != 0; }},
        {"nonce-type", "N", kNonceGroup, "ask for a nonce of this type (returned with the nonce)",
         [](Options *o, const std::string &v, std::string *) {
             // The assignment yields true, so the parse decides the result. by_type lets a given
             // type 0 be told from the default 0.
             return (o->by_type = true) && ParseNumber(v, 0, UINT32_MAX, &o->nonce_type);
         }},
        {"software-type", "TYPE", kVersionGroup, "software type asked about (default desktop)",
         [](Options *o, const std::string &v, std::string *) { return SetText(&o->request.software_type, v); }},
        {"current-version", "V", kVersionGroup, "the version running now (default 1.0.0)",
         [](Options *o, const std::string &v, std::string *) { return SetText(&o->request.current_version, v); }},
        {"dir", "DIR", kDownloadGroup, "directory the file is written to (required)",
         [](Options *o, const std::string &v, std::string *) { return SetText(&o->request.directory, v); }},
        {"conf-id", "ID", kConferenceGroup, "conference id (required)",
         [](Options *o, const std::string &v, std::string *) { return SetText(&o->request.conf_id, v); }},
        {"conf-password-env", "VAR", kConferenceGroup, "read the conference password from environment variable VAR",
         [](Options *o, const std::string &v, std::string *) { return SetText(&o->request.conf_password_env, v); }},
        {"probe", "HOST:PORT", kFirewallGroup, "a server and TCP port to probe (repeatable, 1 to 4)",
         [](Options *o, const std::string &v, std::string *why) { return AddProbe(&o->request, v, why); }},
        {"ca", "FILE", kCommonGroup, "CA certificates to trust (default the system bundle)",
         [](Options *o, const std::string &v, std::string *) { return SetText(&o->common.ca_file, v); }},
        {"proxy", "URL", kCommonGroup, "send every request through this proxy ([scheme://]host[:port])",
         [](Options *o, const std::string &v, std::string *why) { return SetProxy(&o->common, v, why); }},
        {"proxy-user", "NAME", kCommonGroup, "the proxy's user; its password is asked for on the terminal",
         [](Options *o, const std::string &v, std::string *) { return SetText(&o->common.proxy_user, v); }},
        {"proxy-password-env", "VAR", kCommonGroup, "read the proxy's password from environment variable VAR",
         [](Options *o, const std::string &v, std::string *) { return SetText(&o->common.proxy_password_env, v); }},
        {"log-dir", "DIR", kCommonGroup, "write the module's log (native_sdk.txt) to DIR",
         [](Options *o, const std::string &v, std::string *) { return SetText(&o->common.log_dir, v); }},
        {"timeout", "SECONDS", kCommonGroup, "time limit of each operation (default 30)",
         [](Options *o, const std::string &v, std::string *) { return ParseNumber(v, 1, 3600, &o->common.timeout_s); }},
        {"device-id", "ID", kCommonGroup, "device id sent to the service (default zel-login-cli)",
         [](Options *o, const std::string &v, std::string *) { return SetText(&o->common.device_id, v); }},
        {"pretty", nullptr, kCommonGroup, "print a readable summary instead of JSON lines",
         [](Options *o, const std::string &, std::string *) { return o->common.pretty = true; }},
    };
    return rows;
}
// clang-format on

// getopt_long returns the row's index plus this for a long option, and an
// own option's index plus kOwnBase.
constexpr int kRowBase = 1000;
// Both bases lie above the character codes getopt_long returns, such as 'h'. Row 3 comes back as
// 1003 and own option 3 as 2003; the table must not outgrow 1000 rows or the two ranges would
// meet.
constexpr int kOwnBase = 2000;

std::string HelpLine(const char *name, const char *arg, const char *help)
{
    std::string left = std::string("  --") + name + (arg != nullptr ? std::string("=") + arg : "");
    // Help texts start after 28 characters: "  --server=HOST[:PORT]" has 22 and gets six spaces. A
    // left part of 28 or more gets one space, so the two parts never touch.
    left.resize(left.size() < 28 ? 28 : left.size() + 1, ' ');
    return left + help + "\n";
}

} // namespace

// Stops at the first --help or error, when setters of earlier options have already written to
// their targets. Only Parse::Ok means that all arguments were read; error is set only with
// Parse::Error.
Parse ParseOptions(int argc, char **argv, int first, unsigned groups, const std::vector<OwnOption> &own,
                   Options *out, std::string *error)
{
    const std::vector<Row> &rows = Rows();
    std::vector<option> longs;
    // i counts the rows of the whole table, not the entries of longs, so skipped groups do not
    // shift the way back to the row.
    for (size_t i = 0; i < rows.size(); ++i) {
        if ((rows[i].group & groups) != 0) {
            longs.push_back({rows[i].name, rows[i].arg != nullptr ? required_argument : no_argument, nullptr,
                             kRowBase + static_cast<int>(i)});
        }
    }
    for (size_t i = 0; i < own.size(); ++i) {
        longs.push_back({own[i].name, own[i].arg != nullptr ? required_argument : no_argument, nullptr,
                         kOwnBase + static_cast<int>(i)});
    }
    longs.push_back({"help", no_argument, nullptr, 'h'});
    longs.push_back({nullptr, 0, nullptr, 0});

    // getopt_long reads from argv[1]: hand it the subcommand's name as argv[0].
    char **args = argv + first - 1;
    // For "zel-login download --dir /tmp" argc is 4 and first is 2: args starts at "download" and
    // count is 3.
    const int count = argc - first + 1;
    optind = 0; // glibc: start afresh
    opterr = 0; // the messages below name the subcommand
    for (;;) {
        // The + stops at the first word that is no option instead of moving it to the end; the
        // colon makes a missing value come back as ':' and not '?', so the two get their own
        // messages.
        const int c = getopt_long(count, args, "+:h", longs.data(), nullptr);
        if (c == -1) {
            break;
        }
        if (c == 'h') {
            return Parse::Help;
        }
        if (c == ':') {
            *error = std::string(args[optind - 1]) + " needs a value";
            return Parse::Error;
        }
        if (c == '?') {
            *error = "unknown option " + std::string(args[optind - 1]);
            return Parse::Error;
        }
        const std::string value = optarg != nullptr ? optarg : "";
        std::string why;
        const char *name = nullptr;
        bool good = false;
        if (c >= kOwnBase) {
            const OwnOption &option = own[static_cast<size_t>(c - kOwnBase)];
            name = option.name;
            good = option.set(value, &why);
        } else {
            const Row &row = rows[static_cast<size_t>(c - kRowBase)];
            name = row.name;
            good = row.set(out, value, &why);
        }
        // A setter without a reason leaves why empty and the value is named instead: --timeout 0
        // gives "bad value for --timeout: 0".
        if (!good) {
            *error = "bad value for --" + std::string(name) + ": " + (why.empty() ? value : why);
            return Parse::Error;
        }
    }
    // Catches plain words, also those after "--".
    if (optind < count) {
        *error = "unexpected argument " + std::string(args[optind]);
        return Parse::Error;
    }
    return Parse::Ok;
}

// Own options come first, then the shared rows in table order.
std::string OptionsHelp(unsigned groups, const std::vector<OwnOption> &own)
{
    std::string text;
    for (const OwnOption &option : own) {
        text += HelpLine(option.name, option.arg, option.help);
    }
    for (const Row &row : Rows()) {
        if ((row.group & groups) != 0) {
            text += HelpLine(row.name, row.arg, row.help);
        }
    }
    text += "  -h, --help                this text\n";
    return text;
}

} // namespace zelcli
