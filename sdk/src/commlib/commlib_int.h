// commlib_int.h - shared by the common library's own files only.
//
// Threads and locks: every entry point may be called from any thread.
// Lock order, outer to inner: the module registry mutex, a module slot's
// mutex, a log file's mutex. The sensitive-word list has its own mutex,
// taken with no other commlib lock held; so is a slot's line-hook mutex. A line is formatted and masked
// with no lock held.
#pragma once

#include "commlib.h"

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#define COMMLIB_MODULE_NAME "commlib"
#define COMMLIB_LOG(level, ...)                                                                              \
    DoLog(COMMLIB_MODULE_NAME, (level), 0, __func__, __FILE__, __LINE__, __VA_ARGS__)

namespace commlib
{

// One log file with a size limit. When a write would pass the limit the file
// is renamed to "<path>.1" (replacing the previous generation) and a new
// file starts. Lines are written whole with one write each under mu_, so
// lines from several threads never interleave.
class LogFile
{
  public:
    // Opens (creating the parent directory when missing) for appending.
    static std::shared_ptr<LogFile> Open(const std::string &path, uint64_t limit_bytes);
    ~LogFile();
    LogFile(const LogFile &) = delete;
    LogFile &operator=(const LogFile &) = delete;

    void SetLimit(uint64_t limit_bytes);
    // False once the file is closed or when the write failed.
    bool Write(const char *data, size_t len);
    void Close();
    const std::string &path() const { return path_; }

  private:
    LogFile(std::string path, int fd, uint64_t size, uint64_t limit);
    void RotateLocked();

    std::mutex mu_;
    const std::string path_;
    int fd_;         // guarded by mu_; -1 when closed or a reopen failed
    bool closed_;    // guarded by mu_; set by Close, never cleared
    uint64_t size_;  // guarded by mu_; bytes in the current generation
    uint64_t limit_; // guarded by mu_
};

constexpr uint64_t kDefaultLogLimit = 10ull * 1024 * 1024;

// Replaces every registered sensitive word in `line` that starts at `from`
// or later. Cheap (one atomic load) while no word is registered.
void MaskSensitiveWords(std::string &line, size_t from = 0);

// The host of an address or URL ("http://u:p@[fe80::1]:3128/x" ->
// "fe80::1"); the text itself when it has no recognisable host.
std::string HostOf(const std::string &address);

// The shared mask text.
extern const char kMask[];

} // namespace commlib
