// cli_cmd_json.cpp - json: a host of the module's JSON command interface.
// Each line of stdin is one JSON command handed to the service (queued for
// its thread, or with --sync run at once through SyncCmdCall); every text
// the service hands out (replies and events) is printed as one line. After
// the last command the client keeps draining until the service has been
// quiet for a second, or the time limit passes.
#include "cli_commands.h"
#include "cli_events.h"
#include "cli_options.h"

#include <json/json.h>

#include <openssl/crypto.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "zel_login/service.h"
#include "zel_login/zel_login.h"

namespace zelcli
{
namespace
{

// The service's texts are styled JSON over several lines: print each as
// one compact line with its secrets hidden.
void PrintText(const char *text)
{
    Json::CharReaderBuilder reader_builder;
    std::unique_ptr<Json::CharReader> reader(reader_builder.newCharReader());
    Json::Value value;
    size_t n = std::strlen(text);
    if (reader->parse(text, text + n, &value, nullptr)) {
        HideSecretMembers(&value);
        Json::StreamWriterBuilder writer;
        writer["indentation"] = "";
        std::printf("%s\n", Json::writeString(writer, value).c_str());
    } else {
        // Not JSON, so its secrets cannot be told apart: only its size.
        std::printf("{\"unreadable_text_bytes\":%zu}\n", n);
    }
    (void)std::fflush(stdout);
}

// Prints what is waiting; true when there was anything. A text passes to
// the host, which releases it with the C heap.
void PrintAndFree(char *text)
{
    PrintText(text);
    OPENSSL_cleanse(text, std::strlen(text)); // a notification may carry a nonce or a key
    std::free(text);
}

bool Drain()
{
    bool any = false;
    char *text = nullptr;
    while (SendMsgExport(&text)) {
        if (text != nullptr) {
            PrintAndFree(text);
            text = nullptr;
        }
        any = true;
    }
    return any;
}

// --sync: the line is read here and run on this thread; its reply comes back
// from the call itself.
void RunSync(const std::string &line)
{
    Json::CharReaderBuilder builder;
    std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
    Json::Value request;
    bool read = false;
    try {
        read = reader->parse(line.data(), line.data() + line.size(), &request, nullptr);
    } catch (const std::exception &) {
        read = false;
    }
    if (!read) {
        (void)std::fprintf(stderr, "zel-login json: a line of %zu bytes is not JSON\n", line.size());
        return;
    }
    // The service clears the request, and a command's passwords with it.
    if (char *reply = SyncCmdCall(&request)) {
        PrintAndFree(reply);
    }
}

} // namespace

int RunJson(int argc, char **argv, int first)
{
    bool sync = false;
    uint32_t timeout_s = 30;
    const std::vector<OwnOption> own = {
        {"sync", nullptr, "run each line at once and print its reply before the next is read",
         [&sync](const std::string &, std::string *) { return sync = true; }},
        {"timeout", "SECONDS", "after stdin ends, wait at most this long for events (default 30)",
         [&timeout_s](const std::string &v, std::string *) { return ParseNumber(v, 1, 3600, &timeout_s); }},
    };
    // The commands themselves carry every setting: no common option applies.
    Options o;
    std::string error;
    Parse parsed = ParseOptions(argc, argv, first, 0, own, &o, &error);
    if (parsed == Parse::Help) {
        std::printf("usage: zel-login json [options]\n"
                    "Reads JSON commands of the module's JSON interface from stdin, one per\n"
                    "line (start with the init command, 13), and prints every reply and event\n"
                    "as one JSON line, secrets hidden. No server is needed for the commands\n"
                    "that stay local, for example:\n"
                    "  printf '%%s\\n' '{\"cmd\":13,\"param\":{\"device_id\":\"demo\"}}' '{\"cmd\":53}' |\n"
                    "    zel-login json\n"
                    "Against zel-login-sim, give its CA as \"cert_path\" of the init command;\n"
                    "the version query (46) then names the simulator in \"server_url\" and\n"
                    "\"server_port\" of \"query_ver_info\". The run ends once stdin has ended\n"
                    "and no event came for a second.\n\n"
                    "options:\n%s\nexit codes:\n%s",
                    OptionsHelp(0, own).c_str(), ExitCodesHelp());
        return kExitOk;
    }
    if (parsed == Parse::Error) {
        (void)std::fprintf(stderr, "zel-login json: %s (see --help)\n", error.c_str());
        return kExitUsage;
    }
    ServiceStartup();
    std::string line;
    while (std::getline(std::cin, line)) {
        if (line.empty()) {
            continue;
        }
        if (sync) {
            RunSync(line);
        } else {
            // The service wipes the buffer it was given.
            RecvMsgImport(&line[0], static_cast<uint32_t>(line.size()));
        }
        OPENSSL_cleanse(&line[0], line.size()); // a command may carry a password
        Drain();
    }
    using Clock = std::chrono::steady_clock;
    auto deadline = Clock::now() + std::chrono::seconds(timeout_s);
    auto quiet_since = Clock::now();
    while (Clock::now() < deadline && Clock::now() - quiet_since < std::chrono::seconds(1)) {
        if (Drain()) {
            quiet_since = Clock::now();
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    ServiceShutDown();
    // The init command started the module; the host ends it.
    zel_login_uninit();
    return kExitOk;
}

} // namespace zelcli
