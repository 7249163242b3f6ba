// The cost of DoLog on the request hot path, as ratios against formatting
// the same message once with vsnprintf (measured in the same run):
// an unconfigured module and a skipped level must cost a small fraction of
// that; a written line costs the write, and masking grows slowly with the
// number of registered words.
#include "commlib.h"

#include <benchmark/benchmark.h>

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <unistd.h>

namespace
{

const char kFmt[] = "request id:%u url:%s result:%d";
const char kUrl[] = "https://usg.example:443/usg/auth/v2/authorize?corp=77";

std::string TempLog()
{
    static std::string dir = [] {
        char pattern[] = "/tmp/commlib_bench_XXXXXX";
        const char *made = ::mkdtemp(pattern);
        return std::string(made ? made : "/tmp");
    }();
    return dir + "/native_sdk.txt";
}

__attribute__((format(printf, 3, 4))) int Format(char *buf, size_t size, const char *fmt, ...)
{
    va_list ap;
    va_start(ap, fmt);
    int n = std::vsnprintf(buf, size, fmt, ap);
    va_end(ap);
    return n;
}

void BM_Baseline_FormatMessage(benchmark::State &state)
{
    char buf[256];
    uint32_t id = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(Format(buf, sizeof(buf), kFmt, ++id, kUrl, 0));
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_Baseline_FormatMessage);

void BM_DoLog_UnconfiguredModule(benchmark::State &state)
{
    uint32_t id = 0;
    for (auto _ : state) {
        DoLog("bench_never_configured", LOG_LEVEL_INFO, 0, __func__, "bench.cpp", __LINE__, kFmt, ++id, kUrl,
              0);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_DoLog_UnconfiguredModule);

void BM_DoLog_SkippedLevel(benchmark::State &state)
{
    UpdateLogConfig("bench_mod", TempLog().c_str(), 1024, LOG_LEVEL_ERROR);
    uint32_t id = 0;
    for (auto _ : state) {
        DoLog("bench_mod", LOG_LEVEL_DEBUG, 0, __func__, "bench.cpp", __LINE__, kFmt, ++id, kUrl, 0);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_DoLog_SkippedLevel);

// Argument: number of registered sensitive words.
void BM_DoLog_WrittenLine(benchmark::State &state)
{
    LogStream::ClearSensitiveWords();
    for (int64_t i = 0; i < state.range(0); ++i) {
        LogStream::AddSensitiveWord("sip:+86138" + std::to_string(1000000 + i) + "@corp.example",
                                    LOG_REG_IDENTITY);
    }
    UpdateLogConfig("bench_mod", TempLog().c_str(), 4096, LOG_LEVEL_DEBUG);
    uint32_t id = 0;
    for (auto _ : state) {
        DoLog("bench_mod", LOG_LEVEL_INFO, 0, __func__, "bench.cpp", __LINE__, kFmt, ++id, kUrl, 0);
    }
    LogStream::ClearSensitiveWords();
}
BENCHMARK(BM_DoLog_WrittenLine)->Arg(0)->Arg(100)->Arg(4096);

// Prints, after the usual table, each result as a ratio to the baseline.
class RatioReporter : public benchmark::ConsoleReporter
{
  public:
    void ReportRuns(const std::vector<Run> &runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const Run &run : runs) {
            times_[run.benchmark_name()] = run.GetAdjustedCPUTime();
        }
    }
    void Finalize() override
    {
        ConsoleReporter::Finalize();
        auto base = times_.find("BM_Baseline_FormatMessage");
        if (base == times_.end() || base->second <= 0) {
            return;
        }
        std::printf("ratio to BM_Baseline_FormatMessage (%.1f ns):\n", base->second);
        for (const auto &t : times_) {
            std::printf("  %-40s %8.3f\n", t.first.c_str(), t.second / base->second);
        }
    }

  private:
    std::map<std::string, double> times_;
};

} // namespace

int main(int argc, char **argv)
{
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    zel_commlib_log_stop();
    std::string path = TempLog();
    ::unlink(path.c_str());
    ::unlink((path + ".1").c_str());
    ::rmdir(path.substr(0, path.rfind('/')).c_str());
    benchmark::Shutdown();
    return 0;
}
