// One firewall call with 4 slots x 2 servers (eight probes) on loopback
// ports that never answer, against the same call with one probe, in one
// run. Every probe waits out its limit, so the eight take about as long as
// the one only when they run side by side. The figure to read is the counter
// "ratio" of EightProbes (its wall time / OneProbe's; target <= 1.3).
#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <thread>

#include "sim_tcp_ports.h"
#include "zel_login/zel_login.h"

namespace
{

std::atomic<uint32_t> g_results{0};
double g_oneProbeSeconds = 0;

void CountResults(uint32_t id, uint32_t, uint32_t, void *)
{
    if (id == LOGIN_E_EVT_FIREWALL_DETECT_RESULT) {
        g_results.fetch_add(1, std::memory_order_release);
    }
}

struct Fixture {
    zelsim::TcpPorts ports;
    StgServerList list{};
    bool ok = false;

    Fixture()
    {
        if (zel_login_init("", 0, "bench") != 0 || zel_login_register_process_notifiy(CountResults) != 0) {
            return;
        }
        const char *addresses[] = {"127.0.0.2", "127.0.0.3", "127.0.0.4", "127.0.0.5"};
        list.num_of_stg = 4;
        for (int i = 0; i < 4; ++i) {
            uint16_t port = ports.Filtered(addresses[i]);
            if (port == 0) {
                return;
            }
            for (StgServer *slot : {&list.first_servers[i], &list.second_servers[i]}) {
                std::snprintf(slot->server, sizeof(slot->server), "%s", addresses[i]);
                slot->port = port;
            }
        }
        ok = true;
    }
    ~Fixture() { zel_login_uninit(); }
};

Fixture &Shared()
{
    static Fixture fixture;
    return fixture;
}

// Runs the call and waits for its `probes` results; the wall time in s.
double RunOnce(const StgServerList &list, uint32_t probes)
{
    const uint32_t target = g_results.load(std::memory_order_acquire) + probes;
    const auto start = std::chrono::steady_clock::now();
    zel_login_firewall_detect(1, &list);
    while (g_results.load(std::memory_order_acquire) < target) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void OneProbe(benchmark::State &state)
{
    Fixture &f = Shared();
    if (!f.ok) {
        state.SkipWithError("no filtered ports");
        return;
    }
    StgServerList one{};
    one.num_of_stg = 1;
    one.first_servers[0] = f.list.first_servers[0];
    double total = 0;
    for (auto _ : state) {
        const double seconds = RunOnce(one, 1);
        state.SetIterationTime(seconds);
        total += seconds;
    }
    g_oneProbeSeconds = total / static_cast<double>(state.iterations());
}
BENCHMARK(OneProbe)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);

void EightProbes(benchmark::State &state)
{
    Fixture &f = Shared();
    if (!f.ok) {
        state.SkipWithError("no filtered ports");
        return;
    }
    double total = 0;
    for (auto _ : state) {
        const double seconds = RunOnce(f.list, 8);
        state.SetIterationTime(seconds);
        total += seconds;
    }
    if (g_oneProbeSeconds > 0) {
        state.counters["ratio"] = total / static_cast<double>(state.iterations()) / g_oneProbeSeconds;
    }
}
BENCHMARK(EightProbes)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);

} // namespace

BENCHMARK_MAIN();
