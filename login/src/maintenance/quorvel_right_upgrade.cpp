// quorvel_right_upgrade.cpp - the upgrade download (requests 10, 15 and the
// watchdog's 46): one download at a time, progress events, a no-progress
// watchdog, one automatic resume of an interrupted transfer, and cancel.
//
// Threads and the one lock. Start, cancel and the watchdog run on the
// worker thread; progress and the final answer on the transfer thread; the
// slot is claimed on application threads. One recursive mutex guards the
// whole download state below. The final answer holds it throughout; the
// start holds it from before the transfer starts until the state says
// "downloading", so an answer that comes at once finds the state complete.
// A transfer is released only after the mutex is let go: the release waits
// for a running callback of the transfer, which may be waiting for it.
#include <atomic>
#include <cstring>
#include <string>

#include "core/login_log.h"
#include "core/login_msg.h"
#include "core/login_settings.h"
#include "core/login_text.h"
#include "keso.h"
#include "maintenance/quorvel_right_maintenance.h"
#include "maintenance/quorvel_right_maintenance_int.h"
#include "zel_http.h"
#include "zel_login/codes.h"
#include "zel_login/maintenance.h"

std::atomic<bool> g_bIsDownloading{false};

bool LoginIsDownloading()
{
    return g_bIsDownloading.load(std::memory_order_acquire);
}

namespace
{

constexpr uint32_t kWatchdogMs = 20000;
constexpr const char *kFixedPackageName = "Fernbrook.apk";
constexpr const char *kDefaultFileName = "DefaultUpgradeFile.tmp";
constexpr size_t kLocalNameSize = 256;

// Transfer results of an interrupted transfer, worth one resume.
constexpr uint32_t kInterrupted[] = {
    ZEL_HTTP_E_PARTIAL, ZEL_HTTP_E_CONNECT,   ZEL_HTTP_E_SEND, ZEL_HTTP_E_RECV, 122,
    ZEL_HTTP_E_TIMEOUT, ZEL_HTTP_E_TLS_STREAM};

enum class Phase { Idle, Starting, Downloading };

// What a resume needs; spent (wiped) by the resume, a cancel or a time-out.
struct ResumeRecord {
    bool keep = false;
    std::string url;
    std::string directory;
    void Wipe()
    {
        keep = false;
        url.assign(url.size(), '\0');
        url.clear();
        directory.clear();
    }
};

struct DownloadState {
    Phase phase = Phase::Idle;
    bool cancelWhileStarting = false;
    ZEL_HTTP_HANDLE handle = 0; // 0: none
    uint64_t lastSize = 0;
    uint64_t lastChangeMs = 0;
    ResumeRecord resume;
};

DownloadState g_download;
std::atomic<uint32_t> g_watchdogMs{kWatchdogMs};

KESO_MUTEX_HANDLE DownloadMutex()
{
    static KESO_MUTEX_HANDLE mutex = [] {
        KESO_MUTEX_HANDLE m = nullptr;
        KESO_MutexInitRecursive(&m);
        return m;
    }();
    return mutex;
}

class DownloadLock
{
  public:
    DownloadLock() { KESO_MutexLock(DownloadMutex()); }
    ~DownloadLock() { KESO_MutexUnLock(DownloadMutex()); }
    DownloadLock(const DownloadLock &) = delete;
    DownloadLock &operator=(const DownloadLock &) = delete;
};

// Under the lock.
void SetPhase(Phase phase)
{
    g_download.phase = phase;
    g_bIsDownloading.store(phase != Phase::Idle, std::memory_order_release);
}

uint32_t StartWatchdog()
{
    KESO_TIMER_HANDLE timer = QuorvelDownloadWatchdogTimer();
    if (timer == nullptr) {
        return LOGIN_E_ERR_TIMER_FAILED;
    }
    KESO_StopRelTimer_Safe(timer);
    return KESO_StartRelTimer(timer, g_watchdogMs.load(), 0);
}

void StopWatchdog()
{
    if (QuorvelDownloadWatchdogTimer() != nullptr) {
        KESO_StopRelTimer_Safe(QuorvelDownloadWatchdogTimer());
    }
}

// Under the lock: the download ends; the handle to release (0: none).
ZEL_HTTP_HANDLE EndDownload()
{
    const ZEL_HTTP_HANDLE handle = g_download.handle;
    g_download.handle = 0;
    g_download.resume.Wipe();
    g_download.cancelWhileStarting = false;
    SetPhase(Phase::Idle);
    StopWatchdog();
    return handle;
}

void PostResult(uint32_t result)
{
    MsgNotify(LOGIN_E_EVT_DOWNLOAD_UPGRADE_RESULT, result, 0, nullptr, 0);
}

bool IsInterrupted(uint32_t result)
{
    for (uint32_t r : kInterrupted) {
        if (r == result) {
            return true;
        }
    }
    return false;
}

// The file name a URL names: its last path segment without query and
// fragment; the fixed package name wherever the URL holds it.
std::string FileNameOf(const std::string &url)
{
    if (url.find(kFixedPackageName) != std::string::npos) {
        return kFixedPackageName;
    }
    const std::string path = url.substr(0, url.find_first_of("?#"));
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos) {
        return kDefaultFileName;
    }
    const std::string name = path.substr(slash + 1);
    bool usable = !name.empty() && name != "." && name != "..";
    for (char ch : name) {
        // A backslash could be a separator where the file is opened later.
        usable = usable && ch != '\\' && static_cast<unsigned char>(ch) >= 0x20 && ch != 0x7f;
    }
    return usable ? name : kDefaultFileName;
}

uint32_t DownloadRspNotify(ZEL_HTTP_HANDLE handle, uint32_t result, const HTTP_RESPONSE_S *response,
                           uint32_t);
void DownloadProgress(ZEL_HTTP_HANDLE handle, uint64_t total, uint64_t current, uint32_t);

// Under the lock: starts a transfer of `url` into its local file; 0 and the
// handle set, or the start's failure.
uint32_t StartTransfer(const std::string &url, const std::string &directory, uint32_t keep, uint64_t offset)
{
    char localName[kLocalNameSize] = {0};
    const uint32_t named =
        GetWholeLocalFileName(url.c_str(), directory.c_str(), localName, sizeof(localName));
    if (named != 0) {
        return named;
    }
    const LoginSettings settings = LoginSettingsSnapshot();
    HTTP_TLS_PARAM_S tls;
    std::memset(&tls, 0, sizeof(tls));
    uint32_t ret = zel_http_decrypt_tls_param(&settings.tls, &tls);
    if (ret == 0) {
        char requestId[LOGIN_REQUEST_ID_SIZE] = {0};
        ZEL_HTTP_HANDLE handle = 0;
        ret = HTTP_Download(url.c_str(), localName, keep, offset, DownloadRspNotify, DownloadProgress, 0,
                            &handle, requestId, &tls);
        LOG_INFO("szRequstID[%s]", requestId);
        if (ret == 0) {
            g_download.handle = handle;
        }
    } else {
        LOG_ERR("decrypt tls param failed:%u", ret);
        ret = LOGIN_E_ERR_PARAM_INVALID;
    }
    KESO_SecureZero(&tls, sizeof(tls));
    return ret;
}

// Under the lock: the state of a running transfer, watchdog armed.
uint32_t EnterDownloading()
{
    SetPhase(Phase::Downloading);
    g_download.lastSize = 0;
    g_download.lastChangeMs = KESO_GetTickMs();
    LOG_DEBUG("start timer[%d]s", static_cast<int>(g_watchdogMs.load() / 1000));
    const uint32_t ret = StartWatchdog();
    if (ret != 0) {
        LOG_ERR("KESO_StartRelTimer Error=0x%x", ret);
        return LOGIN_E_ERR_TIMER_FAILED;
    }
    return 0;
}

// Under the lock, in the final answer: one resume from the bytes on disk.
bool TryResume(uint32_t result)
{
    if (!IsInterrupted(result) || !g_download.resume.keep) {
        return false;
    }
    const ResumeRecord resume = g_download.resume;
    g_download.resume.Wipe();
    char localName[kLocalNameSize] = {0};
    uint64_t size = 0;
    if (GetWholeLocalFileName(resume.url.c_str(), resume.directory.c_str(), localName, sizeof(localName)) ==
            0 &&
        KESO_FileStat(localName, &size) != 0) {
        size = 0;
    }
    LOG_INFO("ulFileSize[%llu]", static_cast<unsigned long long>(size));
    if (StartTransfer(resume.url, resume.directory, 1, size) != 0) {
        return false;
    }
    g_download.lastChangeMs = KESO_GetTickMs();
    (void)StartWatchdog();
    return true;
}

uint32_t DownloadRspNotify(ZEL_HTTP_HANDLE handle, uint32_t result, const HTTP_RESPONSE_S *response, uint32_t)
{
    DownloadLock lock;
    if (g_download.phase != Phase::Downloading || handle != g_download.handle) {
        return 0; // a transfer that was ended already
    }
    if (response != nullptr) {
        LOG_INFO("Download handle : %u, encode : %u, status code : %u", handle, result, response->status);
    } else {
        LOG_INFO("Download handle : %u, encode : %u", handle, result);
    }
    const bool ok = (result == 0 || result == LOGIN_HTTP_STATUS_OK) && response != nullptr &&
                    response->status >= 200 && response->status <= 206;
    if (!ok && TryResume(result)) {
        return 0;
    }
    uint32_t code = 0;
    if (!ok) {
        code = response != nullptr ? GetErrnoFromHttpRetExt(result, response->status)
                                   : LoginTransResultToErrno(result);
    }
    // The finished transfer's handle ends with its callback.
    g_download.handle = 0;
    (void)EndDownload();
    PostResult(code);
    return 0;
}

void DownloadProgress(ZEL_HTTP_HANDLE handle, uint64_t total, uint64_t current, uint32_t)
{
    DownloadLock lock;
    if (g_download.phase != Phase::Downloading || handle != g_download.handle) {
        return;
    }
    if (current != g_download.lastSize) {
        g_download.lastSize = current;
        g_download.lastChangeMs = KESO_GetTickMs();
        (void)StartWatchdog();
    }
    LOGIN_S_DOWNLOAD_PROGRESS progress{};
    progress.handle = handle;
    progress.total_file_size = total;
    progress.cur_file_size = current;
    MsgNotify(LOGIN_E_EVT_DOWNLOAD_PROGRESS, 0, 0, &progress, sizeof(progress));
}

// Releases a transfer taken out of the state (outside the lock).
void ReleaseTransfer(ZEL_HTTP_HANDLE handle)
{
    if (handle != 0) {
        zel_http_release_handle(handle);
    }
}

} // namespace

uint32_t GetWholeLocalFileName(const char *url, const char *directory, char *out, size_t size)
{
    if (out == nullptr || size == 0) {
        return LOGIN_E_ERR_PARAM_INVALID;
    }
    out[0] = '\0';
    std::string path = directory != nullptr ? directory : "";
    if (!path.empty() && path.back() != '/') {
        path += '/';
    }
    path += FileNameOf(url != nullptr ? url : "");
    if (path.size() >= size) {
        LOG_ERR("local file name too long: %zu", path.size());
        return LOGIN_E_ERR_PARAM_INVALID;
    }
    std::memcpy(out, path.c_str(), path.size() + 1);
    return 0;
}

void QuorvelSetDownloadWatchdogMs(uint32_t ms)
{
    g_watchdogMs.store(ms != 0 ? ms : kWatchdogMs);
}

uint32_t QuorvelClaimDownload()
{
    DownloadLock lock;
    if (g_download.phase != Phase::Idle) {
        return LOGIN_E_ERR_DOWNLOAD_IN_PROGRESS;
    }
    g_download.cancelWhileStarting = false;
    SetPhase(Phase::Starting);
    return 0;
}

void QuorvelUnclaimDownload()
{
    DownloadLock lock;
    if (g_download.phase == Phase::Starting) {
        SetPhase(Phase::Idle);
    }
}

uint32_t DownloadUpgradeInfo(void *body)
{
    const auto *p = static_cast<const LOGIN_S_DOWNLOAD_PARAM *>(body);
    DownloadLock lock;
    if (p == nullptr || g_download.phase != Phase::Starting) {
        LOG_ERR("body is null or no start claimed");
        return LOGIN_E_ERR_PARAM_INVALID;
    }
    if (g_download.cancelWhileStarting) {
        (void)EndDownload();
        PostResult(LOGIN_E_ERR_DOWNLOAD_CANCELLED);
        return LOGIN_E_ERR_DOWNLOAD_CANCELLED;
    }
    g_download.resume.keep = p->keep_download == 1;
    g_download.resume.url = LoginFieldText(p->version_path);
    g_download.resume.directory = LoginFieldText(p->file_path);
    const uint32_t ret = StartTransfer(g_download.resume.url, g_download.resume.directory, p->keep_download,
                                       p->local_file_size);
    if (ret != 0) {
        LOG_ERR("HTTP_Download Error=%u", ret);
        (void)EndDownload();
        const uint32_t code = LoginTransResultToErrno(ret);
        PostResult(code);
        return code;
    }
    const uint32_t armed = EnterDownloading();
    if (armed != 0) {
        const ZEL_HTTP_HANDLE handle = EndDownload();
        KESO_MutexUnLock(DownloadMutex());
        ReleaseTransfer(handle);
        KESO_MutexLock(DownloadMutex());
        PostResult(armed);
        return armed;
    }
    return 0;
}

uint32_t CancelDownloadUpgrade(void *)
{
    ZEL_HTTP_HANDLE handle = 0;
    {
        DownloadLock lock;
        if (g_download.phase == Phase::Starting) {
            g_download.cancelWhileStarting = true;
            return 0; // the start ends with the cancel's result
        }
        if (g_download.phase == Phase::Idle) {
            LOG_WARN("Now is not in downloading");
            return 0;
        }
        handle = EndDownload();
    }
    ReleaseTransfer(handle);
    PostResult(LOGIN_E_ERR_DOWNLOAD_CANCELLED);
    return 0;
}

uint32_t QuorvelRightDownloadUpgradeFuncImpl(void *)
{
    ZEL_HTTP_HANDLE handle = 0;
    {
        DownloadLock lock;
        // An expiry posted before the last progress, or after the end, is stale.
        // (A tenth of slack for the timer thread's clock.)
        const uint64_t quiet = KESO_GetTickMs() - g_download.lastChangeMs;
        if (g_download.phase != Phase::Downloading || quiet * 10 < g_watchdogMs.load() * 9ull) {
            return 0;
        }
        LOG_INFO("start stop download upgrade file, timeout with no download process notify");
        handle = EndDownload();
    }
    ReleaseTransfer(handle);
    PostResult(LOGIN_E_ERR_TIMEOUT);
    return 0;
}
