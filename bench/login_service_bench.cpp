// The JSON service's command path against jsoncpp alone, in one run.
//
// Service: ProcessRecvMsg of a command text (parse, select, read, call,
// reply), SendMsgExport of its reply and free. Baseline: jsoncpp's parse of
// the same text and the styled write of the same reply, reader and writer
// made once. Both run in turn in one loop, so the machine's noise hits them
// alike; the figure to read is the counter "ratio" (service / baseline) of
// Command16 and Command22. Command22Adapter runs 22 with zel_login_set_proxy
// replaced by a stub, so its ratio is the adapter's own share (the real call
// masks the proxy address for its log line). Latency shows the median time from RecvMsgImport
// to the reply at SendMsgExport in both run modes ("LoginSrv" idles 5 ms or
// 200 ms between polls).
#include <benchmark/benchmark.h>

#include <json/json.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "service/service_commands.h"
#include "zel_login/service.h"

namespace
{

using Clock = std::chrono::steady_clock;

const char kCommand16[] = R"({"cmd":16,"description":"bench","sno":1})";
const char kCommand22[] = R"({"cmd":22,"sno":2,"param":{"proxy_param":{"server_uri":"proxy.example.com",)"
                          R"("server_port":8080,"user_name":"bench-user","password":"bench-password"}}})";

std::string TakeReply()
{
    char *text = nullptr;
    std::string reply;
    if (SendMsgExport(&text)) {
        reply = text;
        std::free(text);
    }
    return reply;
}

void CommandOverJsoncpp(benchmark::State &state, const char *command)
{
    // The reply the service gives, written again by the baseline.
    ProcessRecvMsg(command);
    Json::Value reply;
    Json::CharReaderBuilder reader_builder;
    std::unique_ptr<Json::CharReader> reader(reader_builder.newCharReader());
    const std::string reply_text = TakeReply();
    if (!reader->parse(reply_text.data(), reply_text.data() + reply_text.size(), &reply, nullptr)) {
        state.SkipWithError("no reply");
        return;
    }
    Json::StreamWriterBuilder writer_builder;
    std::unique_ptr<Json::StreamWriter> writer(writer_builder.newStreamWriter());
    const size_t length = std::strlen(command);

    Clock::duration service{0};
    Clock::duration baseline{0};
    for (auto _ : state) {
        auto t0 = Clock::now();
        ProcessRecvMsg(command);
        char *text = nullptr;
        SendMsgExport(&text);
        std::free(text);
        auto t1 = Clock::now();
        Json::Value request;
        reader->parse(command, command + length, &request, nullptr);
        std::ostringstream out;
        writer->write(reply, &out);
        out << '\n';
        benchmark::DoNotOptimize(out.str());
        auto t2 = Clock::now();
        service += t1 - t0;
        baseline += t2 - t1;
    }
    if (baseline.count() > 0) {
        state.counters["ratio"] =
            static_cast<double>(service.count()) / static_cast<double>(baseline.count());
    }
}

void Command16(benchmark::State &state)
{
    CommandOverJsoncpp(state, kCommand16);
}

void Command22(benchmark::State &state)
{
    CommandOverJsoncpp(state, kCommand22);
}

void Command22Adapter(benchmark::State &state)
{
    ServiceLoginCalls calls = ServiceCalls();
    calls.set_proxy = [](const HttpProxyParam *) { return 0u; };
    ServiceSetCallsForTest(&calls);
    CommandOverJsoncpp(state, kCommand22);
    ServiceSetCallsForTest(nullptr);
}

// Median microseconds from RecvMsgImport to the reply at SendMsgExport.
void Latency(benchmark::State &state)
{
    const uint32_t mode = static_cast<uint32_t>(state.range(0));
    SetRunMode(mode);
    ServiceStartup();
    std::vector<double> us;
    for (auto _ : state) {
        std::string command = kCommand16;
        const auto start = Clock::now();
        RecvMsgImport(&command[0], static_cast<uint32_t>(command.size()));
        char *text = nullptr;
        while (!SendMsgExport(&text)) {
        }
        us.push_back(std::chrono::duration<double, std::micro>(Clock::now() - start).count());
        std::free(text);
    }
    ServiceShutDown();
    SetRunMode(0);
    std::sort(us.begin(), us.end());
    if (!us.empty()) {
        state.counters["median_us"] = us[us.size() / 2];
    }
}

} // namespace

BENCHMARK(Command16)->Unit(benchmark::kMicrosecond);
BENCHMARK(Command22)->Unit(benchmark::kMicrosecond);
BENCHMARK(Command22Adapter)->Unit(benchmark::kMicrosecond);
BENCHMARK(Latency)->Arg(0)->Iterations(200)->Unit(benchmark::kMillisecond);
BENCHMARK(Latency)->Arg(1)->Iterations(25)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
