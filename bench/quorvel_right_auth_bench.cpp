// A whole sign-in through the public interface (authorization with the
// token answer, the large service-data answer, both parsed into the result
// record, the result events delivered) against two plain libcurl + jsoncpp
// clients doing the same two requests and parsing the same answers, all to
// loopback HTTPS servers in the same run:
//   - Reused: one easy handle for both requests and every sign-in (one
//     connection, the best a bare client does);
//   - NewConnection: a fresh easy handle, so a new TCP and TLS connection,
//     per request.
// The figures to read are the counters of ModuleSignIn: "ratio_reused"
// (target <= 0.7) and "ratio_new_connection" (target <= 0.35), module time
// per sign-in over baseline time per sign-in. ModuleSignInCompressed signs in
// alternately against a plain gateway and one that compresses its answers
// (gzip, as the module asks): "ratio_compressed" is the compressed sign-ins'
// time over the plain ones' (target <= 1.05), and
// "token_wire_bytes" / "data_wire_bytes" the two answers as they travelled
// ("..._plain_bytes" without compression).
#include <benchmark/benchmark.h>

#include <curl/curl.h>
#include <json/json.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <mutex>
#include <string>

#include "bench_support.h"
#include "sim_server.h"
#include "zel_http.h"
#include "zel_login/zel_login.h"

namespace
{

constexpr const char *kAuthPath = "/v1/usg/acs/login/sc";
constexpr const char *kDataPath = "/v1/usg/acs/ap/userservicedata";

std::string ReadSimAnswer(const std::string &name)
{
    return zelbench::ReadWholeFile(std::string(ZEL_SIM_DATA_DIR) + "/" + name);
}

zelsim::Options Compressing(bool on)
{
    zelsim::Options options;
    options.compress = on;
    return options;
}

struct Servers {
    zelsim::Server module{Compressing(false)};
    zelsim::Server compressing{Compressing(true)};
    zelsim::Server baseline{Compressing(false)};
    bool ok = false;

    Servers()
    {
        zelsim::Reply token;
        token.body = ReadSimAnswer("auth_token.json");
        zelsim::Reply data;
        data.body = ReadSimAnswer("service_data_large.json");
        for (zelsim::Server *server : {&module, &compressing, &baseline}) {
            server->SetCase("POST", kAuthPath, token);
            server->SetCase("GET", kDataPath, data);
        }
        ok = !token.body.empty() && !data.body.empty() && module.Start() && compressing.Start() &&
             baseline.Start();
    }
};

Servers &TheServers()
{
    static Servers servers;
    return servers;
}

double g_reusedUs = 0;
double g_newConnectionUs = 0;

// ---- baseline: a plain libcurl + jsoncpp client ------------------------------

size_t Collect(char *data, size_t size, size_t count, void *out)
{
    static_cast<std::string *>(out)->append(data, size * count);
    return size * count;
}

class PlainClient
{
  public:
    explicit PlainClient(const zelsim::Server &server) : server_(server) {}

    // Authorization, then service data with the answer's token; both answers
    // parsed with jsoncpp. True when both answered 200 and parsed.
    bool SignIn(CURL *auth, CURL *data)
    {
        Json::Value token;
        if (!Exchange(auth, server_.Url(kAuthPath), nullptr, &token)) {
            return false;
        }
        const std::string header = "X-Auth-Token: " + token["accessToken"].asString();
        Json::Value serviceData;
        return Exchange(data, server_.Url(kDataPath) + "?confMode=&noneSipVerify=true", header.c_str(),
                        &serviceData) &&
               serviceData.isObject();
    }

  private:
    bool Exchange(CURL *easy, const std::string &url, const char *tokenHeader, Json::Value *root)
    {
        std::string body;
        curl_slist *headers = curl_slist_append(nullptr, "Authorization: Basic YmVuY2g6cHc=");
        headers = curl_slist_append(headers, "User-Agent: bench");
        if (tokenHeader != nullptr) {
            headers = curl_slist_append(headers, tokenHeader);
        }
        curl_easy_setopt(easy, CURLOPT_URL, url.c_str());
        curl_easy_setopt(easy, CURLOPT_CAINFO, server_.ca_file().c_str());
        curl_easy_setopt(easy, CURLOPT_HTTPHEADER, headers);
        curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, Collect);
        curl_easy_setopt(easy, CURLOPT_WRITEDATA, &body);
        if (tokenHeader == nullptr) {
            curl_easy_setopt(easy, CURLOPT_POSTFIELDS, "");
        } else {
            curl_easy_setopt(easy, CURLOPT_HTTPGET, 1L);
        }
        long status = 0;
        const bool sent = curl_easy_perform(easy) == CURLE_OK &&
                          curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &status) == CURLE_OK &&
                          status == 200;
        curl_slist_free_all(headers);
        Json::CharReaderBuilder builder;
        std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
        return sent && reader->parse(body.data(), body.data() + body.size(), root, nullptr);
    }

    const zelsim::Server &server_;
};

template <typename Round> void TimeSignIns(benchmark::State &state, Round round, double *usPerSignIn)
{
    if (!TheServers().ok) {
        state.SkipWithError("simulator did not start");
        return;
    }
    int64_t signIns = 0;
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        if (!round()) {
            state.SkipWithError("sign-in failed");
            return;
        }
        ++signIns;
    }
    const double us =
        std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count();
    *usPerSignIn = us / static_cast<double>(signIns);
    state.counters["us_per_signin"] = *usPerSignIn;
}

void BaselineReused(benchmark::State &state)
{
    PlainClient client(TheServers().baseline);
    CURL *easy = curl_easy_init();
    TimeSignIns(
        state, [&] { return client.SignIn(easy, easy); }, &g_reusedUs);
    curl_easy_cleanup(easy);
}
BENCHMARK(BaselineReused)->Unit(benchmark::kMicrosecond)->UseRealTime()->MinTime(2.0);

void BaselineNewConnection(benchmark::State &state)
{
    PlainClient client(TheServers().baseline);
    TimeSignIns(
        state,
        [&] {
            CURL *auth = curl_easy_init();
            CURL *data = curl_easy_init();
            const bool ok = client.SignIn(auth, data);
            curl_easy_cleanup(auth);
            curl_easy_cleanup(data);
            return ok;
        },
        &g_newConnectionUs);
}
BENCHMARK(BaselineNewConnection)->Unit(benchmark::kMicrosecond)->UseRealTime()->MinTime(2.0);

// ---- the module ----------------------------------------------------------------

// Result events counted by the callback; the benchmark thread sleeps on
// the condition variable instead of spinning against the module's threads.
std::mutex g_resultMutex;
std::condition_variable g_resultCv;
uint32_t g_results = 0;
uint32_t g_lastResult = 0;

void OnEvent(uint32_t id, uint32_t param1, uint32_t, void *)
{
    if (id == LOGIN_E_EVT_USG_AUTHORIZE_USERDATA_RESULT) {
        std::lock_guard<std::mutex> lock(g_resultMutex);
        g_lastResult = param1;
        ++g_results;
        g_resultCv.notify_all();
    }
}

bool ModuleRound(const LOGIN_S_AUTH_PARAM &param)
{
    std::unique_lock<std::mutex> lock(g_resultMutex);
    const uint32_t before = g_results;
    lock.unlock();
    if (zel_login_authorize_and_get_userdata(&param) != 0) {
        return false;
    }
    lock.lock();
    return g_resultCv.wait_for(lock, std::chrono::seconds(20), [&] { return g_results != before; }) &&
           g_lastResult == 0;
}

std::unique_ptr<LOGIN_S_AUTH_PARAM> SignInParam(const zelsim::Server &server)
{
    auto param = std::make_unique<LOGIN_S_AUTH_PARAM>();
    std::memset(param.get(), 0, sizeof(*param));
    param->auth_type = 0;
    std::strcpy(param->account, "bench");
    std::strcpy(param->password, "pw");
    std::strcpy(param->server_url, "127.0.0.1");
    param->port = static_cast<uint32_t>(server.port());
    param->access_type = 2;
    param->keep_server = 1; // the answer turns take-over mode on; stay on this gateway
    return param;
}

// Signs in again and again against `server`; the time per sign-in, 0 when
// the module did not run.
double TimeModule(benchmark::State &state, const zelsim::Server &server)
{
    if (zel_login_init(server.ca_file().c_str(), 1, "bench-device") != 0 ||
        zel_login_register_process_notifiy(OnEvent) != 0) {
        state.SkipWithError("module did not start");
        return 0;
    }
    std::unique_ptr<LOGIN_S_AUTH_PARAM> param = SignInParam(server);
    double us = 0;
    TimeSignIns(
        state, [&] { return ModuleRound(*param); }, &us);
    state.counters["module_connections"] = static_cast<double>(server.ConnectionCount());
    zel_login_uninit();
    return us;
}

void ModuleSignIn(benchmark::State &state)
{
    const double moduleUs = TimeModule(state, TheServers().module);
    if (moduleUs > 0 && g_reusedUs > 0 && g_newConnectionUs > 0) {
        state.counters["ratio_reused"] = moduleUs / g_reusedUs;                // target <= 0.7
        state.counters["ratio_new_connection"] = moduleUs / g_newConnectionUs; // target <= 0.35
    }
}
BENCHMARK(ModuleSignIn)->Unit(benchmark::kMicrosecond)->UseRealTime()->MinTime(2.0);

// Sign-ins alternate between the plain and the compressing gateway, each
// timed on its own, so both see the same machine load.
void ModuleSignInCompressed(benchmark::State &state)
{
    Servers &servers = TheServers();
    const std::string bundle = (std::filesystem::temp_directory_path() / "zel_bench_ca_bundle.pem").string();
    {
        std::ofstream out(bundle);
        out << zelbench::ReadWholeFile(servers.module.ca_file())
            << zelbench::ReadWholeFile(servers.compressing.ca_file());
    }
    if (!servers.ok || zel_login_init(bundle.c_str(), 1, "bench-device") != 0 ||
        zel_login_register_process_notifiy(OnEvent) != 0) {
        state.SkipWithError("module did not start");
        return;
    }
    servers.compressing.ClearLog();
    servers.module.ClearLog();
    std::unique_ptr<LOGIN_S_AUTH_PARAM> plain = SignInParam(servers.module);
    std::unique_ptr<LOGIN_S_AUTH_PARAM> compressed = SignInParam(servers.compressing);
    using Clock = std::chrono::steady_clock;
    Clock::duration plainTime{}, compressedTime{};
    for (auto _ : state) {
        const auto t0 = Clock::now();
        const bool plainOk = ModuleRound(*plain);
        const auto t1 = Clock::now();
        const bool compressedOk = ModuleRound(*compressed);
        compressedTime += Clock::now() - t1;
        plainTime += t1 - t0;
        if (!plainOk || !compressedOk) {
            state.SkipWithError("sign-in failed");
            break;
        }
    }
    zel_login_uninit();
    std::remove(bundle.c_str());
    if (plainTime.count() > 0) {
        state.counters["ratio_compressed"] = std::chrono::duration<double>(compressedTime) /
                                             std::chrono::duration<double>(plainTime); // <= 1.05
    }
    for (const auto *server : {&servers.compressing, &servers.module}) {
        const bool wire = server == &servers.compressing;
        for (const zelsim::LoggedRequest &r : server->Requests()) {
            const bool token = r.path == kAuthPath;
            const char *name = wire ? (token ? "token_wire_bytes" : "data_wire_bytes")
                                    : (token ? "token_plain_bytes" : "data_plain_bytes");
            state.counters[name] = static_cast<double>(r.answer_wire_bytes);
        }
    }
}
BENCHMARK(ModuleSignInCompressed)->Unit(benchmark::kMicrosecond)->UseRealTime()->MinTime(2.0);

} // namespace

int main(int argc, char **argv)
{
    curl_global_init(CURL_GLOBAL_DEFAULT);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    zel_http_uninit();
    curl_global_cleanup();
    return 0;
}
