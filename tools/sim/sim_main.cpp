// sim_main.cpp - zel-login-sim: the conferencing service on loopback HTTPS,
// for the demo, the command-line client and manual tests.
//
// Prints one line when it is ready:
//   ready address=127.0.0.1 port=40123 ca=/tmp/zel-login-sim.X/ca.pem
// and runs until SIGINT or SIGTERM (or --time-limit), then stops the server
// and exits 0. Errors go to stderr with exit code 1 (2 for bad options).
#include "service_routes.h"
#include "sim_server.h"
#include "sim_tcp_ports.h"

#include <signal.h>
#include <stdlib.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace
{

// A data file or directory of the simulator: beside an installed program in
// ../share/zel-login-sim/NAME, else the one of the source tree it was built from.
std::string DataPath(const char *name, const char *source_tree)
{
    std::error_code ec;
    // The link names the running program whatever the working directory or argv[0]. For
    // /usr/bin/zel-login-sim the two parent_path steps give /usr, so the candidate is
    // /usr/share/zel-login-sim/NAME.
    const std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (!ec) {
        const std::filesystem::path installed =
            exe.parent_path().parent_path() / "share/zel-login-sim" / name;
        if (std::filesystem::exists(installed, ec)) {
            return installed.string();
        }
    }
    // Reached when the link cannot be read or nothing is installed there. This path is returned
    // without a check, so a missing file shows up when it is loaded.
    return source_tree;
}

// Filled by ParseArgs, then read by LoadService and main. The defaults for conferences and
// fixtures look at the file system when the object is constructed. An empty users, scenario or log
// means that the matching load is skipped.
struct Settings {
    std::string address = "127.0.0.1";
    int port = 0;
    std::string ca_dir;
    std::string users;
    std::string conferences = DataPath("demo_conferences.json", ZEL_SIM_CONFERENCES);
    std::string scenario;
    std::string log;
    std::string fixtures = DataPath("data", ZEL_SIM_DATA_DIR);
    std::string files; // upgrade files served as /upgrade/<name>
    std::vector<std::string> names;
    std::string verify_code = "246810";
    std::vector<std::pair<std::string, uint16_t>> tcp_listen; // plain TCP listeners (port 0: a free one)
    std::vector<std::string> tcp_closed;                      // addresses of a refusing port each
    long time_limit_s = 0;                                    // 0: until a signal
};

// One row of the command-line table. ParseArgs matches name and hands the following argument to
// set, which stores it and returns false to reject it; Usage prints the other texts.
struct Option {
    const char *name;
    const char *arg; // nullptr: a flag
    const char *help;
    std::function<bool(Settings *, const std::string &)> set;
};

// Parses a whole decimal number within low..high, both included. On failure *out keeps its old
// value.
bool ToNumber(const std::string &text, long low, long high, long *out)
{
    char *end = nullptr;
    errno = 0;
    long v = std::strtol(text.c_str(), &end, 10);
    // A leftover character rejects "80x", the empty test rejects "" (where strtol reports no
    // error), and errno catches values too large for a long.
    if (text.empty() || *end != '\0' || errno != 0 || v < low || v > high) {
        return false;
    }
    *out = v;
    return true;
}

// The table is built on the first call and lives until the program ends, so ParseArgs can keep a
// pointer to a row.
const std::vector<Option> &Options()
{
    static const std::vector<Option> options = {
        {"--address", "ADDR", "listen address, 127.0.0.x or ::1 (default 127.0.0.1)",
         [](Settings *s, const std::string &v) {
             // The text is stored before it is checked. A false return makes ParseArgs report bad
             // options and main exit, so a rejected value is not used.
             s->address = v;
             return !v.empty();
         }},
        {"--port", "N", "listen port (default 0: a free port)",
         [](Settings *s, const std::string &v) {
             long n;
             // The comma expression stores the port and yields true. It runs only after the range
             // check passed, so a rejected value leaves the port as it was.
             return ToNumber(v, 0, 65535, &n) && (s->port = static_cast<int>(n), true);
         }},
        {"--ca-dir", "DIR",
         "write the generated CA certificate to DIR/ca.pem (default: a temporary directory)",
         [](Settings *s, const std::string &v) {
             s->ca_dir = v;
             return !v.empty();
         }},
        {"--users", "FILE",
         "accounts, passwords and tokens (JSON: {\"users\":[{\"account\",\"password\",\"token\",\"name\"}]})",
         [](Settings *s, const std::string &v) {
             s->users = v;
             return !v.empty();
         }},
        {"--conferences", "FILE",
         "guest conferences (JSON: {\"conferences\":[{\"id\",\"password\",\"form\",\"account\"}]}; "
         "default tools/sim/demo_conferences.json)",
         [](Settings *s, const std::string &v) {
             s->conferences = v;
             return !v.empty();
         }},
        {"--scenario", "FILE",
         "fixed answers per path (JSON: "
         "{\"cases\":[{\"path\",\"method\",\"status\",\"body\",\"headers\",\"delay_ms\",\"stall\","
         "\"cut_after\",\"stall_after\",\"rate_kbps\",\"ignore_range\"}]})",
         [](Settings *s, const std::string &v) {
             s->scenario = v;
             return !v.empty();
         }},
        {"--log", "FILE", "append every request as one JSON line (secrets hidden)",
         [](Settings *s, const std::string &v) {
             s->log = v;
             return !v.empty();
         }},
        {"--time-limit", "SECONDS", "stop by itself after this long (default: run until SIGINT/SIGTERM)",
         [](Settings *s, const std::string &v) { return ToNumber(v, 1, 86400L * 365, &s->time_limit_s); }},
        {"--fixtures", "DIR",
         "answer files (auth_token.json, service_data_large.json; default: tools/sim/data)",
         [](Settings *s, const std::string &v) {
             s->fixtures = v;
             return !v.empty();
         }},
        {"--verify-code", "CODE", "the code every verification-code route sends (default 246810)",
         [](Settings *s, const std::string &v) {
             s->verify_code = v;
             return !v.empty();
         }},
        {"--files", "DIR", "serve the files of DIR as /upgrade/<name> (ranges answered with 206)",
         [](Settings *s, const std::string &v) {
             s->files = v;
             return !v.empty();
         }},
        {"--name", "HOST", "one more host name for the server certificate (repeatable)",
         [](Settings *s, const std::string &v) {
             s->names.push_back(v);
             return !v.empty();
         }},
        {"--tcp-listen", "ADDR:PORT",
         "a plain TCP listener on an IPv4 address that accepts and closes, for port probes; port 0: a free "
         "one (repeatable; a line \"tcp address=ADDR port=N\" before the ready line names each)",
         [](Settings *s, const std::string &v) {
             size_t colon = v.rfind(':');
             long port = 0;
             if (colon == std::string::npos || !ToNumber(v.substr(colon + 1), 0, 65535, &port)) {
                 return false;
             }
             s->tcp_listen.emplace_back(v.substr(0, colon), static_cast<uint16_t>(port));
             return true;
         }},
        {"--tcp-closed", "ADDR",
         "name a free port of an IPv4 address that nothing listens on, which refuses probes (repeatable; "
         "line \"tcp address=ADDR port=N closed\")",
         [](Settings *s, const std::string &v) {
             s->tcp_closed.push_back(v);
             return !v.empty();
         }},
    };
    return options;
}

// Diagnostics here and below go to a terminal or a log: should one fail,
// there is nowhere left to report it, so their results are not checked.
void Usage(FILE *to)
{
    (void)std::fprintf(to, "usage: zel-login-sim [options]\n\n"
                           "A local HTTPS simulator of the conferencing service: sign-in of every\n"
                           "authentication type, service data, logout, nonce, heartbeat and probes.\n\n");
    for (const Option &o : Options()) {
        std::string left = std::string(o.name) + " " + o.arg;
        (void)std::fprintf(to, "  %-22s %s\n", left.c_str(), o.help);
    }
    (void)std::fprintf(to, "  %-22s %s\n", "--help", "show this text");
}

// 0 ok, 1 help shown, 2 bad options.
int ParseArgs(int argc, char **argv, Settings *settings)
{
    // Options are handled left to right in name and value pairs, and a repeated single-value
    // option keeps the last value. Help returns at once, so later arguments are not looked at, but
    // a bad option before it wins.
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        if (arg == "--help" || arg == "-h") {
            Usage(stdout);
            return 1;
        }
        const Option *found = nullptr;
        for (const Option &o : Options()) {
            found = arg == o.name ? &o : found;
        }
        // The order of the tests matters: found must be non-null before set is called, and the
        // count check keeps argv[i + 1] from being the terminating null pointer.
        if (found == nullptr || i + 1 >= argc || !found->set(settings, argv[i + 1])) {
            (void)std::fprintf(stderr, "zel-login-sim: bad option or value: %s\n", arg.c_str());
            Usage(stderr);
            return 2;
        }
        // Steps over the value just used: for "--port 8443" at positions 1 and 2, the loop goes on
        // at 3.
        ++i;
    }
    return 0;
}

// Loads the simulator's data and stops at the first failure; each loader gets error, which main
// prints. The conference file has a default and is loaded on every start, whereas users and
// scenario are loaded only when named. main calls this before the server starts, so requests find
// the data in place.
bool LoadService(const Settings &s, zelsim::Service *service, std::string *error)
{
    if (!service->answers().Load(s.fixtures, s.address, error)) {
        return false;
    }
    service->account().SetVerifyCode(s.verify_code);
    service->guest().SetVerifyCode(s.verify_code);
    if (!s.users.empty() && !service->users().Load(s.users, error)) {
        return false;
    }
    if (!service->guest().Load(s.conferences, error)) {
        return false;
    }
    if (!s.scenario.empty() && !service->scenario().Load(s.scenario, error)) {
        return false;
    }
    service->maintenance().SetFilesDir(s.files);
    // Opening the log comes last, so a bad data file ends the start before the log is touched.
    return s.log.empty() || service->log().Open(s.log, error);
}

// Where the CA goes: the given directory, or a temporary one removed at exit.
struct CaPlace {
    std::string dir;
    bool temporary = false;
    ~CaPlace()
    {
        std::error_code ec;
        // PlaceCa sets temporary only after mkdtemp made the directory, so one given with --ca-dir
        // is not deleted. The error_code overload keeps a failed removal from throwing a
        // filesystem_error out of the destructor.
        if (temporary) {
            std::filesystem::remove_all(dir, ec);
        }
    }
};

// Copies the CA certificate from the server's own file to the place announced to clients, and
// returns that place in path. The caller's CaPlace owns the directory from here on.
bool PlaceCa(const std::string &from, const std::string &wanted_dir, CaPlace *place, std::string *path)
{
    place->dir = wanted_dir;
    if (place->dir.empty()) {
        std::string tmpl = (std::filesystem::temp_directory_path() / "zel-login-sim.XXXXXX").string();
        // mkdtemp replaces the six X characters inside tmpl and creates the directory with access
        // for its owner alone. That is why it gets the writable buffer, and why tmpl holds the
        // real name afterwards.
        if (mkdtemp(tmpl.data()) == nullptr) {
            return false;
        }
        place->dir = tmpl;
        place->temporary = true;
    }
    std::error_code ec;
    // A directory that already exists is no error here. If creation fails, copy_file fails too and
    // sets ec again, so the return value rests on the copy.
    std::filesystem::create_directories(place->dir, ec);
    *path = (std::filesystem::absolute(place->dir) / "ca.pem").string();
    // Overwriting lets a second run with the same --ca-dir replace the ca.pem of the first. The
    // path is absolute, so a reader with another working directory can still open it.
    std::filesystem::copy_file(from, *path, std::filesystem::copy_options::overwrite_existing, ec);
    return !ec;
}

// Blocks until SIGINT/SIGTERM or the time limit. The signals are blocked in
// every thread (the mask is set before the server starts its threads), so
// they arrive only here.
void WaitForStop(const sigset_t &signals, long time_limit_s)
{
    if (time_limit_s <= 0) {
        int sig = 0;
        sigwait(&signals, &sig);
        return;
    }
    timespec limit{time_limit_s, 0};
    // Repeats only when the wait was interrupted. A signal returns its positive number and an
    // expired limit returns -1 with EAGAIN; both end the loop.
    while (sigtimedwait(&signals, nullptr, &limit) < 0 && errno == EINTR) {
    }
}

} // namespace

// Goes from options through loaded data to a running server, then the extra TCP ports, then the
// ready line, and sleeps until told to stop. The order carries meaning for the parent process:
// once it reads the ready line, the CA file is in place and the requested ports have been printed.
int main(int argc, char **argv)
{
    Settings settings;
    int parsed = ParseArgs(argc, argv, &settings);
    if (parsed != 0) {
        return parsed == 1 ? 0 : 2;
    }
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGTERM);
    // A new thread inherits the mask of its creator, so this must precede server.Start. With the
    // signals unblocked their default action would end the process at once, and a temporary CA
    // directory would stay behind.
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);

    zelsim::Service service;
    std::string error;
    std::error_code ec;
    if (!settings.ca_dir.empty()) {
        // Made first: the request log may be meant to go beside the CA.
        std::filesystem::create_directories(settings.ca_dir, ec);
    }
    if (!LoadService(settings, &service, &error)) {
        (void)std::fprintf(stderr, "zel-login-sim: %s\n", error.c_str());
        return 1;
    }
    // Only a warning: the other routes, guest conferences among them, can still be used without
    // accounts.
    if (service.users().size() == 0) {
        (void)std::fprintf(stderr, "zel-login-sim: no users (--users FILE): every sign-in will be refused\n");
    }
    zelsim::Options options;
    options.bind = settings.address;
    options.port = settings.port;
    options.names = zelsim::LocalNames();
    options.names.push_back("usg.test.invalid");
    options.names.push_back(settings.address);
    options.names.insert(options.names.end(), settings.names.begin(), settings.names.end());
    zelsim::Server server(options);
    // Both callbacks hold service by reference. It is declared before server and so destroyed
    // after it, which keeps the reference valid for the server's whole life.
    server.SetResponder(
        [&service](const zelsim::LoggedRequest &r, zelsim::Reply *out) { return service.Respond(r, out); });
    server.SetAnswerHook([&service](const zelsim::LoggedRequest &r, const zelsim::Reply &reply) {
        service.Answered(r, reply);
    });
    // From here each return runs the destructor, so a temporary directory goes away on failed
    // starts as well.
    CaPlace place;
    std::string ca_path;
    // Start runs first because PlaceCa copies the CA file that the server names. An empty server
    // error therefore points to the copy as the step that failed.
    if (!server.Start() || !PlaceCa(server.ca_file(), settings.ca_dir, &place, &ca_path)) {
        (void)std::fprintf(stderr, "zel-login-sim: cannot start: %s\n",
                           server.error().empty() ? "the CA file could not be written"
                                                  : server.error().c_str());
        return 1;
    }
    zelsim::TcpPorts tcp_ports;
    for (const auto &listen : settings.tcp_listen) {
        // Zero has two meanings: passed in, it asks for a free port; returned, it reports failure.
        // The printed line uses the returned port, so a request for 0 shows the real number.
        const uint16_t port = tcp_ports.Open(listen.first, listen.second);
        if (port == 0) {
            (void)std::fprintf(stderr, "zel-login-sim: cannot listen on %s:%u\n", listen.first.c_str(),
                               listen.second);
            server.Stop();
            return 1;
        }
        (void)std::printf("tcp address=%s port=%u\n", listen.first.c_str(), port);
    }
    for (const std::string &address : settings.tcp_closed) {
        // No port can be asked for here; the one printed is what Closed returned, and 0 again
        // means failure.
        const uint16_t port = tcp_ports.Closed(address);
        if (port == 0) {
            (void)std::fprintf(stderr, "zel-login-sim: cannot bind a port on %s\n", address.c_str());
            server.Stop();
            return 1;
        }
        (void)std::printf("tcp address=%s port=%u closed\n", address.c_str(), port);
    }
    // The parent starts its work on this line: one it cannot read is a failed start.
    if (std::printf("ready address=%s port=%d ca=%s\n", settings.address.c_str(), server.port(),
                    ca_path.c_str()) < 0 ||
        std::fflush(stdout) != 0) {
        // Also reached when only the flush fails: with stdout on a pipe, printf may just fill a
        // buffer, and the write error appears in fflush.
        server.Stop();
        return 1;
    }

    WaitForStop(signals, settings.time_limit_s);
    // Stopped while service still exists, since the server's callbacks use it.
    server.Stop();
    (void)std::fprintf(stderr, "zel-login-sim: stopped\n");
    return 0;
}
