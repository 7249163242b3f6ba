// Blocking sends through the module's sender (HTTP_SynSend: settings
// snapshot, TLS block decrypted per send, common headers, fallback, tracking)
// against a bare libcurl easy handle that keeps its connection, each to its
// own local HTTPS server in the same run. Counters: microseconds per send of
// each, their ratio (target <= 1.10), the transfer library alone with a
// prepared record (what the sender adds is module - library), and the
// connections each server saw (target 1: every send reuses the first).
#include <benchmark/benchmark.h>

#include <curl/curl.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>

#include "core/login_settings.h"
#include "http/login_common.h"
#include "sim_server.h"
#include "zel_http.h"

namespace
{

// 20 rounds of 40 stay under the test server's 1000 requests per connection.
constexpr int kSendsPerRound = 40;
constexpr const char *kPath = "/v1/usg/acs/ap/userservicedata";

size_t Discard(char *, size_t size, size_t count, void *)
{
    return size * count;
}

struct Servers {
    zelsim::Server module;
    zelsim::Server baseline;
    zelsim::Server library;
    bool ok = false;

    Servers()
    {
        zelsim::Reply reply;
        reply.body = R"({"userId":"u-1","siteList":[],"accessToken":"x"})";
        module.SetDefault(reply);
        baseline.SetDefault(reply);
        library.SetDefault(reply);
        ok = module.Start() && baseline.Start() && library.Start();
    }
};

// A bare easy handle reused for every send: the best libcurl can do.
class Baseline
{
  public:
    explicit Baseline(const zelsim::Server &server) : url_(server.Url(kPath)), easy_(curl_easy_init())
    {
        curl_easy_setopt(easy_, CURLOPT_URL, url_.c_str());
        curl_easy_setopt(easy_, CURLOPT_CAINFO, server.ca_file().c_str());
        curl_easy_setopt(easy_, CURLOPT_WRITEFUNCTION, Discard);
    }
    ~Baseline() { curl_easy_cleanup(easy_); }
    Baseline(const Baseline &) = delete;
    Baseline &operator=(const Baseline &) = delete;
    bool Send()
    {
        long status = 0;
        CURLcode code = curl_easy_perform(easy_);
        curl_easy_getinfo(easy_, CURLINFO_RESPONSE_CODE, &status);
        if (code != CURLE_OK || status != 200) {
            std::fprintf(stderr, "curl send: %s, status %ld\n", curl_easy_strerror(code), status);
        }
        return code == CURLE_OK && status == 200;
    }

  private:
    std::string url_;
    CURL *easy_;
};

bool ModuleSend(const std::string &url, uint32_t port)
{
    char *body = nullptr;
    uint32_t status = 0;
    char request_id[LOGIN_REQUEST_ID_SIZE] = {};
    uint32_t ret = HTTP_SynSend(url.c_str(), nullptr, 0, ZEL_HTTP_METHOD_GET, nullptr, 0, 0, &body, &status,
                                request_id, port, 0);
    LoginFreeHttpBody(&body);
    if (ret != 0 || status != 200) {
        std::fprintf(stderr, "module send: result %u, status %u\n", ret, status);
    }
    return ret == 0 && status == 200;
}

// The transfer library alone, with a record prepared once: what the sender
// adds is the difference to ModuleSend.
bool LibrarySend(const std::string &url, const HTTP_TLS_PARAM_S &tls)
{
    tagHTTP_REQUEST record;
    std::memset(&record, 0, sizeof(record));
    std::snprintf(record.url, sizeof(record.url), "%s", url.c_str());
    record.method = ZEL_HTTP_METHOD_GET;
    record.tls = &tls;
    uint32_t ret = zel_http_syn_send_ex(&record, 0);
    bool ok = ret == 0 && record.status == 200;
    LoginFreeHttpBody(&record.resp_body);
    zel_http_free(record.resp_headers);
    return ok;
}

template <typename Fn> double MicrosPerSend(Fn send, benchmark::State &state)
{
    auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < kSendsPerRound; ++i) {
        if (!send()) {
            state.SkipWithError("send failed");
            return 0;
        }
    }
    std::chrono::duration<double, std::micro> spent = std::chrono::steady_clock::now() - start;
    return spent.count() / kSendsPerRound;
}

void BM_SynSendAgainstReusedCurlHandle(benchmark::State &state)
{
    if (zel_http_init() != 0) {
        state.SkipWithError("transfer library did not start");
        return;
    }
    Servers servers;
    if (!servers.ok) {
        state.SkipWithError("server did not start");
        return;
    }
    LoginSettingsSetInitTls(servers.module.ca_file().c_str(), 1);
    const std::string url = servers.module.Url(kPath);
    const uint32_t port = static_cast<uint32_t>(servers.module.port());
    Baseline baseline(servers.baseline);
    const std::string library_url = servers.library.Url(kPath);
    HTTP_TLS_PARAM_S library_tls;
    std::memset(&library_tls, 0, sizeof(library_tls));
    std::snprintf(library_tls.ca_cert_path, sizeof(library_tls.ca_cert_path), "%s",
                  servers.library.ca_file().c_str());
    library_tls.verify_mode = 1;
    // Warm both connections so neither side pays its handshake in the rounds.
    if (!ModuleSend(url, port) || !baseline.Send()) {
        state.SkipWithError("warm-up failed");
        return;
    }
    double module_total = 0;
    double library_total = 0;
    double curl_total = 0;
    int rounds = 0;
    for (auto _ : state) {
        // Alternate the two so drift in the machine hits both alike.
        module_total += MicrosPerSend([&] { return ModuleSend(url, port); }, state);
        curl_total += MicrosPerSend([&] { return baseline.Send(); }, state);
        library_total += MicrosPerSend([&] { return LibrarySend(library_url, library_tls); }, state);
        ++rounds;
    }
    if (rounds == 0 || curl_total <= 0) {
        return;
    }
    state.counters["module_us_per_send"] = module_total / rounds;
    state.counters["curl_us_per_send"] = curl_total / rounds;
    state.counters["library_us_per_send"] = library_total / rounds;
    state.counters["module_over_library"] = library_total > 0 ? module_total / library_total : 0;
    state.counters["ratio"] = module_total / curl_total;
    state.counters["module_connections"] = static_cast<double>(servers.module.ConnectionCount());
    state.counters["module_sends"] = static_cast<double>(servers.module.Requests().size());
    state.counters["curl_connections"] = static_cast<double>(servers.baseline.ConnectionCount());
    std::printf("sender/curl ratio %.3f (target <= 1.10), module connections %zu for %zu sends, "
                "curl connections %zu\n",
                module_total / curl_total, servers.module.ConnectionCount(), servers.module.Requests().size(),
                servers.baseline.ConnectionCount());
}

BENCHMARK(BM_SynSendAgainstReusedCurlHandle)->Unit(benchmark::kMillisecond)->Iterations(20);

} // namespace

int main(int argc, char **argv)
{
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    zel_http_uninit(); // the transfer thread ends before the process does
    return 0;
}
