// cli_cmd_json.cpp - json: a host of the module's JSON command interface.
// Each line of stdin is one JSON command handed to the adapter; every text
// the adapter hands out (replies and events) is printed as one line. After
// the last command the client keeps draining until the adapter has been
// quiet for a second, or the time limit passes.
//
// The adapter's entry points are looked up at run time, so a library built
// without the adapter is reported as such instead of failing to load.
#include "cli_commands.h"
#include "cli_events.h"
#include "cli_options.h"

#include <json/json.h>

#include <dlfcn.h>
#include <openssl/crypto.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <memory>
#include <string>
#include <thread>

namespace zelcli
{
namespace
{

struct Adapter {
    uint32_t (*startup)();
    uint32_t (*shutdown)();
    void (*import)(const char *text, uint32_t length);
    bool (*take)(char **text);

    bool Load()
    {
        startup = reinterpret_cast<uint32_t (*)()>(dlsym(RTLD_DEFAULT, "ServiceStartup"));
        shutdown = reinterpret_cast<uint32_t (*)()>(dlsym(RTLD_DEFAULT, "ServiceShutDown"));
        import = reinterpret_cast<void (*)(const char *, uint32_t)>(dlsym(RTLD_DEFAULT, "RecvMsgImport"));
        take = reinterpret_cast<bool (*)(char **)>(dlsym(RTLD_DEFAULT, "SendMsgExport"));
        return startup != nullptr && shutdown != nullptr && import != nullptr && take != nullptr;
    }
};

// The adapter's texts are styled JSON over several lines: print each as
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
    std::fflush(stdout);
}

// Prints what is waiting; true when there was anything. A text passes to
// the host, which releases it with the C heap.
bool Drain(const Adapter &a)
{
    bool any = false;
    char *text = nullptr;
    while (a.take(&text)) {
        if (text != nullptr) {
            PrintText(text);
            std::free(text);
            text = nullptr;
        }
        any = true;
    }
    return any;
}

} // namespace

int RunJson(int argc, char **argv, int first)
{
    Options o;
    std::string error;
    Parse parsed = ParseOptions(argc, argv, first, kCommonGroup, &o, &error);
    if (parsed == Parse::Help) {
        std::printf("usage: zel-login json [--timeout SECONDS]\n"
                    "Reads JSON commands of the module's JSON interface from stdin, one per\n"
                    "line (start with the init command), and prints every reply and event\n"
                    "as one JSON line.\n");
        return kExitOk;
    }
    if (parsed == Parse::Error) {
        std::fprintf(stderr, "zel-login json: %s (see --help)\n", error.c_str());
        return kExitUsage;
    }
    Adapter adapter{};
    if (!adapter.Load()) {
        std::fprintf(stderr, "zel-login json: this libzel_login has no JSON command interface yet\n");
        return kExitNoAnswer;
    }
    adapter.startup();
    std::string line;
    while (std::getline(std::cin, line)) {
        if (!line.empty()) {
            // The adapter wipes the buffer it was given.
            adapter.import(line.data(), static_cast<uint32_t>(line.size()));
            OPENSSL_cleanse(&line[0], line.size()); // a command may carry a password
        }
        Drain(adapter);
    }
    using Clock = std::chrono::steady_clock;
    auto deadline = Clock::now() + std::chrono::seconds(o.common.timeout_s);
    auto quiet_since = Clock::now();
    while (Clock::now() < deadline && Clock::now() - quiet_since < std::chrono::seconds(1)) {
        if (Drain(adapter)) {
            quiet_since = Clock::now();
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    adapter.shutdown();
    return kExitOk;
}

} // namespace zelcli
