// The upgrade download against the in-process simulator over loopback
// HTTPS, three figures in one run:
//   throughput - a 200 MB package through zel_login_download_upgrade_file
//                (call to result event) against the curl program fetching
//                the same URL, interleaved round by round; the ratio is
//                module throughput / curl throughput (target >= 0.9);
//   memory     - peak resident memory after the 200 MB downloads minus the
//                peak after a 1 MB one (target <= 16 MB): the package goes
//                to disk, never into memory;
//   resume     - body bytes the server sent for a download cut at 100 MB
//                and resumed, over the package size (target <= 1.01).
#include "service_routes.h"
#include "sim_server.h"
#include "zel_login/zel_login.h"

#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <vector>

namespace
{

// Times the same large download through the module and through curl, then measures memory growth
// and the cost of a resumed transfer. BM_UpgradeDownload writes the served files, starts the
// simulator and the module, and runs all the downloads one after another. Results arrive through
// the OnEvent callback, which counts them under g_mutex; ModuleDownload turns that into a blocking
// call by waiting for the count to rise. The order matters: the small download must come before
// any large one, because the memory peak it sets is the reference.
constexpr uint64_t kMiB = 1024 * 1024;
constexpr uint64_t kPackageBytes = 200 * kMiB;

std::mutex g_mutex;
std::condition_variable g_done;
size_t g_results = 0;
uint32_t g_lastResult = 0;

// Ignores every event but the upgrade result. A running count, unlike a flag, needs no reset
// between downloads.
void OnEvent(uint32_t id, uint32_t p1, uint32_t, void *)
{
    if (id == LOGIN_E_EVT_DOWNLOAD_UPGRADE_RESULT) {
        std::lock_guard<std::mutex> lock(g_mutex);
        ++g_results;
        g_lastResult = p1;
        g_done.notify_all();
    }
}

// Writes whole 1 MiB blocks, so a size that is not a multiple of kMiB is rounded up.
void WriteFile(const std::string &path, uint64_t size)
{
    std::vector<char> block(kMiB);
    for (size_t i = 0; i < block.size(); ++i) {
        block[i] = static_cast<char>(i * 131);
    }
    std::ofstream out(path, std::ios::binary);
    for (uint64_t written = 0; written < size; written += block.size()) {
        out.write(block.data(), static_cast<std::streamsize>(block.size()));
    }
}

// Seconds from the call to the result; negative when it failed.
double ModuleDownload(const std::string &url, const std::string &dir, uint32_t keep)
{
    // Drops the copy an earlier round left under the URL's last path segment, here package.bin; a
    // file that does not exist is no error.
    std::filesystem::remove(dir + "/" + url.substr(url.rfind('/') + 1));
    LOGIN_S_DOWNLOAD_PARAM p{};
    std::snprintf(p.version_path, sizeof(p.version_path), "%s", url.c_str());
    std::snprintf(p.file_path, sizeof(p.file_path), "%s", dir.c_str());
    p.keep_download = keep;
    std::unique_lock<std::mutex> lock(g_mutex);
    // Taken before the call, so a result that arrives before the wait begins still satisfies
    // g_results > before.
    const size_t before = g_results;
    const auto start = std::chrono::steady_clock::now();
    // OnEvent takes the same mutex, so holding it across the call would block the callback.
    lock.unlock();
    if (zel_login_download_upgrade_file(&p) != 0) {
        return -1;
    }
    lock.lock();
    // The wait gives false if five minutes pass without a new result. The lock is held again
    // afterwards, so g_lastResult is read under it.
    if (!g_done.wait_for(lock, std::chrono::minutes(5), [&] { return g_results > before; }) ||
        g_lastResult != 0) {
        return -1;
    }
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

double CurlDownload(const std::string &url, const std::string &ca, const std::string &out)
{
    // With -f an HTTP error gives a non-zero exit; without it, a quickly fetched error page would
    // count as a download. The measured time includes starting the shell and curl.
    const std::string command = "curl -s -f --cacert '" + ca + "' -o '" + out + "' '" + url + "'";
    const auto start = std::chrono::steady_clock::now();
    if (std::system(command.c_str()) != 0) {
        return -1;
    }
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

double PeakMiB()
{
    // ru_maxrss is a high-water mark that never falls, and RUSAGE_SELF leaves out the curl child
    // processes.
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_maxrss) / 1024.0; // KiB on Linux
}

void BM_UpgradeDownload(benchmark::State &state)
{
    const std::string root = (std::filesystem::temp_directory_path() / "zel-upgrade-bench").string();
    std::filesystem::remove_all(root);
    std::filesystem::create_directories(root + "/files");
    std::filesystem::create_directories(root + "/into");
    WriteFile(root + "/files/package.bin", kPackageBytes);
    WriteFile(root + "/files/small.bin", kMiB);

    zelsim::Service service;
    service.maintenance().SetFilesDir(root + "/files");
    zelsim::Server server;
    server.SetResponder(
        [&service](const zelsim::LoggedRequest &r, zelsim::Reply *out) { return service.Respond(r, out); });
    // Evaluated left to right: the module is initialised only once the server has started, and the
    // callback registered only after that.
    if (!server.Start() || zel_login_init(server.ca_file().c_str(), 1, "bench-device") != 0 ||
        zel_login_register_process_notifiy(OnEvent) != 0) {
        state.SkipWithError("simulator or module did not start");
        return;
    }
    const std::string into = root + "/into";
    const std::string package = server.Url("/upgrade/package.bin");
    if (ModuleDownload(server.Url("/upgrade/small.bin"), into, 0) < 0) {
        state.SkipWithError("small download failed");
        return;
    }
    const double smallPeak = PeakMiB();

    double module = 0, curl = 0;
    for (auto _ : state) {
        const double m = ModuleDownload(package, into, 0);
        const double c = CurlDownload(package, server.ca_file(), root + "/curl.bin");
        if (m < 0 || c < 0) {
            state.SkipWithError("a download failed");
            break;
        }
        module += m;
        curl += c;
    }
    // Read before the resume test, so that download cannot add to the figure.
    const double growth = PeakMiB() - smallPeak;

    // The cut falls at 104857600 bytes. Resuming there serves about 1.0 package in total, while
    // starting over would serve 100 + 200 MiB, or 1.5.
    service.maintenance().SetCutAfter(static_cast<long long>(kPackageBytes / 2));
    const uint64_t sentBefore = server.FileBytesSent();
    const bool resumed = ModuleDownload(package, into, 1) >= 0;
    const double served =
        static_cast<double>(server.FileBytesSent() - sentBefore) / static_cast<double>(kPackageBytes);

    zel_login_uninit();
    server.Stop();
    std::filesystem::remove_all(root);

    // Both sides fetch the same bytes, so the throughput ratio is the inverse ratio of times: curl
    // 1.8 s against module 2.0 s gives 0.9.
    const double ratio = module > 0 ? curl / module : 0;
    state.counters["throughput_ratio"] = ratio;
    state.counters["peak_growth_MiB"] = growth;
    // A failed resume reports -1, so a low byte count from a broken transfer cannot pass for a
    // good ratio.
    state.counters["resume_served_ratio"] = resumed ? served : -1;
    std::printf("200 MB: module %.2f s, curl %.2f s per download; throughput module/curl %.3f (>= 0.9); "
                "peak memory +%.1f MiB over a 1 MB download (<= 16); cut at 100 MB and resumed: "
                "%.4f of the package served (<= 1.01)%s\n",
                module / static_cast<double>(state.iterations()),
                curl / static_cast<double>(state.iterations()), ratio, growth, served,
                resumed ? "" : " - the resume FAILED");
}

} // namespace

BENCHMARK(BM_UpgradeDownload)->Unit(benchmark::kSecond)->Iterations(3);

BENCHMARK_MAIN();
