// Blocking sends through the transfer library against the loopback HTTPS
// simulator, three ways in one run, interleaved round by round so that the
// machine's noise hits all of them alike:
//   new_connection  - every send opens (and closes) its own TLS connection:
//                     the baseline the shared connection cache saves;
//   shared_pooled   - the default: shared cache, easy handles reused;
//   shared_fresh    - shared cache, a new easy handle per send.
// Figures: microseconds per send and the ratios shared/new (the saving of
// the shared cache) and fresh/pooled (what the easy-handle pool buys).
#include "sim_server.h"
#include "zel_http.h"
#include "zel_http_tuning.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <string>

namespace
{

// One untimed send first, so that each phase starts from its own steady
// state (the shared phases from an open connection).
double SendMicros(const std::string &url, const std::string &ca, int sends)
{
    HTTP_TLS_PARAM_S tls{};
    std::snprintf(tls.ca_cert_path, sizeof(tls.ca_cert_path), "%s", ca.c_str());
    tls.verify_mode = 1;
    tls.verify_server_mode = 1;
    auto start = std::chrono::steady_clock::now();
    for (int i = -1; i < sends; ++i) {
        if (i == 0) {
            start = std::chrono::steady_clock::now();
        }
        tagHTTP_REQUEST r{};
        std::snprintf(r.url, sizeof(r.url), "%s", url.c_str());
        r.method = ZEL_HTTP_METHOD_GET;
        r.tls = &tls;
        if (zel_http_syn_send_ex(&r, 0) != 0 || r.status != 200) {
            std::fprintf(stderr, "send failed\n");
        }
        zel_http_free(r.resp_body);
        zel_http_free(r.resp_headers);
    }
    std::chrono::duration<double, std::micro> spent = std::chrono::steady_clock::now() - start;
    return spent.count() / sends;
}

void BM_BlockingSendConnectionReuse(benchmark::State &state)
{
    zel_http_init();
    zelsim::Server srv;
    srv.SetCase("GET", "/v1/usg/acs/heartbeat", {200, "{\"ok\":true}"});
    if (!srv.Start()) {
        state.SkipWithError("simulator did not start");
        return;
    }
    const std::string url = srv.Url("/v1/usg/acs/heartbeat");
    constexpr int kSends = 20;
    double fresh_conn = 0, pooled = 0, fresh_easy = 0;
    int rounds = 0;
    for (auto _ : state) {
        zelhttp::SetConnectionReuse(false);
        fresh_conn += SendMicros(url, srv.ca_file(), kSends);
        zelhttp::SetConnectionReuse(true);
        zelhttp::SetEasyPoolSize(8);
        pooled += SendMicros(url, srv.ca_file(), kSends);
        zelhttp::SetEasyPoolSize(0);
        fresh_easy += SendMicros(url, srv.ca_file(), kSends);
        ++rounds;
    }
    zelhttp::SetEasyPoolSize(8);
    state.counters["new_connection_us"] = fresh_conn / rounds;
    state.counters["shared_pooled_us"] = pooled / rounds;
    state.counters["shared_fresh_us"] = fresh_easy / rounds;
    state.counters["shared_over_new"] = pooled / fresh_conn;
    state.counters["fresh_over_pooled"] = fresh_easy / pooled;
    std::printf(
        "per send: new connection %.0f us, shared+pooled %.0f us (ratio %.3f), shared+fresh easy %.0f us "
        "(fresh/pooled %.3f)\n",
        fresh_conn / rounds, pooled / rounds, pooled / fresh_conn, fresh_easy / rounds, fresh_easy / pooled);
}
BENCHMARK(BM_BlockingSendConnectionReuse)->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace

BENCHMARK_MAIN();
