// Reading the large user-service-data answer against parsing the same text
// with jsoncpp alone, in one run.
//
// Baseline: jsoncpp's CharReader (default settings) parses the text into a
// Json::Value, which is then destroyed. Reader: JsonParseUSGUserServiceData
// on the same text into a zero-filled record, then FreeAuthUserData. The
// reader parses the answer once with simdjson (one padded copy, wiped after),
// plus the embedded JSON texts, reads the corporate list twice and builds its
// log lines. The counter "ratio" (reader time / baseline time, target <= 0.15)
// of UserServiceData comes from two separate loops; ReaderOverParse measures
// both in turn in one loop, where the reader also pays for the allocator's
// tidying of the blocks the baseline's tree just freed (its first large
// allocation consolidates them).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include <json/reader.h>

#include "bench_support.h"
#include "readers/login_xml.h"
#include "zel_cfg.h"

namespace
{

const std::string &LargeAnswer()
{
    static const std::string text =
        zelbench::ReadWholeFile(std::string(ZEL_SIM_DATA_DIR) + "/service_data_large.json");
    return text;
}

zelbench::SameRunBaseline g_baseline;

void JsoncppParse(benchmark::State &state)
{
    const std::string &text = LargeAnswer();
    std::unique_ptr<Json::CharReader> reader(Json::CharReaderBuilder().newCharReader());
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        Json::Value root;
        bool ok = reader->parse(text.data(), text.data() + text.size(), &root, nullptr);
        benchmark::DoNotOptimize(ok);
        benchmark::DoNotOptimize(root);
    }
    g_baseline.Record(start, state);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}

void UserServiceData(benchmark::State &state)
{
    const std::string &text = LargeAnswer();
    ZelSetGlobalInt32Cfg(CFG_LOCAL_IPV6_SUPPORT, 1);
    auto record = std::make_unique<LOGIN_S_AUTH_RESULT>();
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        uint32_t ret = JsonParseUSGUserServiceData(text.c_str(), record.get());
        benchmark::DoNotOptimize(ret);
        FreeAuthUserData(record.get());
    }
    g_baseline.Report(state, start);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}

// Both measured in turn inside one loop, so a change of machine load during
// the run hits both sides alike; this is the ratio to read.
void ReaderOverParse(benchmark::State &state)
{
    const std::string &text = LargeAnswer();
    ZelSetGlobalInt32Cfg(CFG_LOCAL_IPV6_SUPPORT, 1);
    std::unique_ptr<Json::CharReader> reader(Json::CharReaderBuilder().newCharReader());
    auto record = std::make_unique<LOGIN_S_AUTH_RESULT>();
    std::chrono::steady_clock::duration parse{0};
    std::chrono::steady_clock::duration read{0};
    for (auto _ : state) {
        auto t0 = std::chrono::steady_clock::now();
        {
            Json::Value root;
            bool ok = reader->parse(text.data(), text.data() + text.size(), &root, nullptr);
            benchmark::DoNotOptimize(ok);
            benchmark::DoNotOptimize(root);
        }
        auto t1 = std::chrono::steady_clock::now();
        uint32_t ret = JsonParseUSGUserServiceData(text.c_str(), record.get());
        benchmark::DoNotOptimize(ret);
        FreeAuthUserData(record.get());
        auto t2 = std::chrono::steady_clock::now();
        parse += t1 - t0;
        read += t2 - t1;
    }
    if (parse.count() > 0) {
        state.counters["ratio"] = static_cast<double>(read.count()) / static_cast<double>(parse.count());
    }
}

} // namespace

// The baseline runs first so the reader's ratio uses this run's figure.
BENCHMARK(JsoncppParse)->Unit(benchmark::kMicrosecond);
BENCHMARK(UserServiceData)->Unit(benchmark::kMicrosecond);
BENCHMARK(ReaderOverParse)->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
