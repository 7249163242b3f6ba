// http_download.cpp - the file side of a download: resume at an offset,
// rewrite when the server sends the whole file, progress reports.
// Everything here runs on the transfer thread.
#include "http_int.h"

#include "commlib.h"

#include <sys/stat.h>
#include <unistd.h>

namespace zelhttp
{
namespace
{

// Progress reports are thinned to one per interval unless the file is
// complete; the module restarts a watchdog on every report.
constexpr uint64_t kProgressIntervalMs = 100;

long Status(Transfer *t)
{
    long status = 0;
    curl_easy_getinfo(t->easy, CURLINFO_RESPONSE_CODE, &status);
    return status;
}

// Opens the file once the status is known: a 206 answer to our range keeps
// the first start_offset bytes, anything else rewrites the file.
bool OpenFile(Transfer *t, long status)
{
    const DownloadJob &d = t->job.download;
    t->file_opened = true;
    bool keep = d.resume && d.start_offset > 0 && status == 206;
    if (!keep) {
        t->file = std::fopen(d.file_name.c_str(), "wbe");
        t->file_base = 0;
    } else {
        struct stat st {
        };
        // The bytes on disk must be the ones the offset speaks of.
        if (stat(d.file_name.c_str(), &st) != 0 || static_cast<uint64_t>(st.st_size) < d.start_offset) {
            HTTP_LOG(LOG_LEVEL_ERROR, "file shorter than start offset %llu",
                     (unsigned long long)d.start_offset);
            t->file_failed = true;
            return false;
        }
        t->file = std::fopen(d.file_name.c_str(), "r+be");
        if (t->file != nullptr && (ftruncate(fileno(t->file), static_cast<off_t>(d.start_offset)) != 0 ||
                                   std::fseek(t->file, 0, SEEK_END) != 0)) {
            (void)std::fclose(t->file); // nothing was written through it yet
            t->file = nullptr;
        }
        t->file_base = d.start_offset;
    }
    if (t->file == nullptr) {
        HTTP_LOG(LOG_LEVEL_ERROR, "cannot open download file, errno %d", errno);
        t->file_failed = true;
        return false;
    }
    return true;
}

} // namespace

size_t WriteDownload(Transfer *t, const char *data, size_t len)
{
    long status = Status(t);
    if (status < 200 || status > 299) {
        return len; // an error page is not the file
    }
    if (!t->file_opened && !OpenFile(t, status)) {
        return 0;
    }
    if (t->file == nullptr || std::fwrite(data, 1, len, t->file) != len) {
        t->file_failed = true;
        return 0;
    }
    return len;
}

void ReportDownloadProgress(Transfer *t, uint64_t dltotal, uint64_t dlnow)
{
    ZEL_HTTP_PROGRESS_CB cb = t->job.download.on_progress;
    if (cb == nullptr || !t->file_opened) {
        return;
    }
    uint64_t total = dltotal != 0 ? t->file_base + dltotal : 0;
    uint64_t current = t->file_base + dlnow;
    if (total == t->last_total && current == t->last_current) {
        return;
    }
    uint64_t now = NowMs();
    bool complete = total != 0 && current == total;
    if (!complete && now - t->last_progress_ms < kProgressIntervalMs) {
        return;
    }
    t->last_total = total;
    t->last_current = current;
    t->last_progress_ms = now;
    if (Engine::Get().BeginCallback(t)) {
        cb(t->id, total, current, t->job.user_word);
        Engine::Get().EndCallback(t);
    }
}

uint32_t FinishDownloadFile(Transfer *t, uint32_t result)
{
    if (result == ZEL_HTTP_OK && !t->file_opened && t->answer.status >= 200 && t->answer.status <= 299) {
        OpenFile(t, static_cast<long>(t->answer.status)); // an empty file is still a file
    }
    CloseDownloadFile(t);
    return t->file_failed && result == ZEL_HTTP_OK ? uint32_t{ZEL_HTTP_E_FILE} : result;
}

void CloseDownloadFile(Transfer *t)
{
    if (t->file != nullptr) {
        if (std::fclose(t->file) != 0) {
            t->file_failed = true;
        }
        t->file = nullptr;
    }
}

} // namespace zelhttp
