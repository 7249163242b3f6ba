// bench_support.h - what the benchmarks share: an answer file read whole,
// and the figure every benchmark reports, a time per iteration set against
// a baseline measured earlier in the same run.
#pragma once

#include <benchmark/benchmark.h>

#include <chrono>
#include <fstream>
#include <iterator>
#include <string>

namespace zelbench
{

// The whole file; empty when it cannot be read.
inline std::string ReadWholeFile(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline double ElapsedNsPerIteration(std::chrono::steady_clock::time_point start,
                                    const benchmark::State &state)
{
    const auto ns =
        std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - start).count();
    return state.iterations() > 0 ? ns / static_cast<double>(state.iterations()) : 0;
}

// The baseline of one benchmark program: Record() after its loop, Report()
// after each measured loop puts "ratio" (time per iteration over the
// baseline's) among the counters. The baseline is registered first.
class SameRunBaseline
{
  public:
    void Record(std::chrono::steady_clock::time_point start, const benchmark::State &state)
    {
        ns_ = ElapsedNsPerIteration(start, state);
    }
    void Report(benchmark::State &state, std::chrono::steady_clock::time_point start) const
    {
        const double ns = ElapsedNsPerIteration(start, state);
        if (ns_ > 0) {
            state.counters["ratio"] = ns / ns_;
        }
    }

  private:
    double ns_ = 0;
};

} // namespace zelbench
