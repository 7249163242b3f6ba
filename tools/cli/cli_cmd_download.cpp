// cli_cmd_download.cpp - download URL --dir D: fetches an upgrade package
// into D. A file of the same name already in D is resumed from its size, so
// a download cut by Ctrl-C (which cancels it) goes on where it stopped.
// Progress: a bar on a terminal (bytes, rate, time left), else one JSON line
// per progress event.
#include "cli_commands.h"
#include "cli_fields.h"
#include "cli_run.h"
#include "cli_server.h"

#include <zel_login/zel_login.h>

#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <string>

namespace zelcli
{
namespace
{

const Command kDownloadCmd = {
    "download",
    "download an upgrade package into a directory",
    kCommonGroup | kDownloadGroup,
    false,
    "URL",
    "Start the simulator with --files DIR: it serves DIR's files as\n"
    "https://HOST:PORT/upgrade/NAME (the URL version-check names). Ctrl-C cancels;\n"
    "running the same command again resumes from the bytes already in --dir.\n"
    "--timeout limits the wait for the next progress, not the whole transfer.\n"};

// The local name the module writes: the URL's last path segment.
std::string LocalPath(const std::string &url, const std::string &directory)
{
    std::string path = url.substr(0, url.find_first_of("?#"));
    const size_t slash = path.rfind('/');
    return directory + "/" + (slash == std::string::npos ? path : path.substr(slash + 1));
}

uint64_t FileSize(const std::string &path)
{
    struct stat st {
    };
    return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) ? static_cast<uint64_t>(st.st_size) : 0;
}

std::string Bytes(double n)
{
    static const char *const kUnits[] = {"B", "KiB", "MiB", "GiB"};
    unsigned u = 0;
    while (n >= 1024.0 && u < 3) {
        n /= 1024.0;
        ++u;
    }
    char text[32];
    (void)std::snprintf(text, sizeof(text), u == 0 ? "%.0f %s" : "%.1f %s", n, kUnits[u]);
    return text;
}

// The terminal bar: redrawn in place on every progress event; the rate
// counts the bytes of this run only, from its start.
class ProgressBar
{
  public:
    explicit ProgressBar(uint64_t resumed_from)
        : start_(std::chrono::steady_clock::now()), first_(resumed_from)
    {
    }

    void Draw(uint64_t done, uint64_t total)
    {
        started_ = true;
        const double seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
        const double rate = seconds > 0 && done > first_ ? static_cast<double>(done - first_) / seconds : 0;
        const unsigned width = 30;
        const unsigned filled = total > 0 ? static_cast<unsigned>(width * done / total) : 0;
        std::string bar(filled > width ? width : filled, '#');
        bar.resize(width, '-');
        std::string left =
            rate > 0 && total >= done
                ? std::to_string(static_cast<long>(static_cast<double>(total - done) / rate)) + " s"
                : "--";
        std::printf("\r[%s] %s / %s  %s/s  %s left ", bar.c_str(), Bytes(static_cast<double>(done)).c_str(),
                    Bytes(static_cast<double>(total)).c_str(), Bytes(rate).c_str(), left.c_str());
        (void)std::fflush(stdout);
    }
    void End()
    {
        if (started_) {
            std::printf("\n");
        }
    }

  private:
    bool started_ = false;
    std::chrono::steady_clock::time_point start_;
    uint64_t first_ = 0;
};

} // namespace

int RunDownload(int argc, char **argv, int first)
{
    Run run(kDownloadCmd);
    int rc = run.Begin(argc, argv, first, [] { (void)zel_login_cancel_download_upgrade(); });
    if (rc >= 0) {
        return rc;
    }
    const Options &o = run.options();
    LOGIN_S_DOWNLOAD_PARAM request{};
    if (o.request.directory.empty()) {
        return run.Fail(kExitUsage, "needs --dir DIR (see 'zel-login help download')");
    }
    if (run.operand().size() >= sizeof(request.version_path) ||
        o.request.directory.size() >= sizeof(request.file_path)) {
        return run.Fail(kExitUsage, "the URL or the directory is too long");
    }
    // The messages name the URL's server, "https://host[:port]/...".
    const std::string &url = run.operand();
    const size_t host_at = url.find("://") == std::string::npos ? 0 : url.find("://") + 3;
    ServerAddress server;
    std::string ignored;
    if (ParseServer(url.substr(host_at, url.find('/', host_at) - host_at), &server, &ignored)) {
        run.set_target(server.host, server.port != 0 ? server.port : 443);
    }
    const uint64_t have = FileSize(LocalPath(run.operand(), o.request.directory));
    if (have > UINT32_MAX) {
        return run.Fail(kExitUsage, "the partial file is too large to resume");
    }
    Put(request.version_path, run.operand()); // both checked to fit above
    Put(request.file_path, o.request.directory);
    request.keep_download = 1;
    request.local_file_size = static_cast<uint32_t>(have);
    if (have > 0 && isatty(STDERR_FILENO) != 0) {
        (void)std::fprintf(stderr, "resuming after %s\n", Bytes(static_cast<double>(have)).c_str());
    }

    ProgressBar bar(have);
    if (isatty(STDOUT_FILENO) != 0 && !o.common.pretty) {
        run.set_printer([&run, &bar](const Event &e) {
            if (e.id == LOGIN_E_EVT_DOWNLOAD_PROGRESS) {
                bar.Draw(e.record["done"].asUInt64(), e.record["total"].asUInt64());
            } else {
                bar.End();
                run.Print(e);
            }
        });
    }
    return run.Finish(zel_login_download_upgrade_file(&request), LOGIN_E_EVT_DOWNLOAD_UPGRADE_RESULT,
                      "download");
}

} // namespace zelcli
