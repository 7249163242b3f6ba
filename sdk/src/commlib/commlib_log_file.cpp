// The rotating log file. Unbuffered: each line is one write(2) on an
// O_APPEND descriptor, so a crash loses no written line and the size
// bookkeeping matches the file.
#include "commlib_int.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace commlib
{
namespace
{

int OpenForAppend(const std::string &path, bool truncate)
{
    int flags = O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC | (truncate ? O_TRUNC : 0);
    // Only the owner may read a log: masked as it is, it still names
    // accounts, servers and addresses.
    return ::open(path.c_str(), flags, 0600);
}

// mkdir -p of everything before the last "/".
void MakeParentDirs(const std::string &path)
{
    for (size_t pos = path.find('/', 1); pos != std::string::npos; pos = path.find('/', pos + 1)) {
        std::string dir = path.substr(0, pos);
        if (::mkdir(dir.c_str(), 0755) != 0 && errno != EEXIST) {
            return;
        }
    }
}

int OpenCreatingDirs(const std::string &path, bool truncate)
{
    int fd = OpenForAppend(path, truncate);
    if (fd < 0 && errno == ENOENT) {
        MakeParentDirs(path);
        fd = OpenForAppend(path, truncate);
    }
    return fd;
}

bool WriteAll(int fd, const char *data, size_t len)
{
    while (len > 0) {
        ssize_t n = ::write(fd, data, len);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            return false;
        }
        data += n;
        len -= static_cast<size_t>(n);
    }
    return true;
}

} // namespace

std::shared_ptr<LogFile> LogFile::Open(const std::string &path, uint64_t limit_bytes)
{
    int fd = OpenCreatingDirs(path, false);
    if (fd < 0) {
        return nullptr;
    }
    struct stat st {
    };
    uint64_t size = (::fstat(fd, &st) == 0) ? static_cast<uint64_t>(st.st_size) : 0;
    return std::shared_ptr<LogFile>(new LogFile(path, fd, size, limit_bytes));
}

LogFile::LogFile(std::string path, int fd, uint64_t size, uint64_t limit)
    : path_(std::move(path)), fd_(fd), closed_(false), size_(size), limit_(limit)
{
}

LogFile::~LogFile()
{
    Close();
}

void LogFile::SetLimit(uint64_t limit_bytes)
{
    std::lock_guard<std::mutex> lock(mu_);
    limit_ = limit_bytes;
}

void LogFile::Close()
{
    std::lock_guard<std::mutex> lock(mu_);
    closed_ = true;
    if (fd_ >= 0) {
        ::close(fd_);
        fd_ = -1;
    }
}

// The current file becomes the one previous generation. A line longer than
// the limit still gets written, alone, into a fresh file.
void LogFile::RotateLocked()
{
    if (fd_ >= 0) {
        ::close(fd_);
    }
    std::string previous = path_ + ".1";
    // Should the rename fail, the truncating open below still keeps the size bound.
    (void)::rename(path_.c_str(), previous.c_str());
    fd_ = OpenCreatingDirs(path_, true);
    size_ = 0;
}

bool LogFile::Write(const char *data, size_t len)
{
    std::lock_guard<std::mutex> lock(mu_);
    if (closed_) {
        return false;
    }
    if (fd_ < 0) {
        // A failed reopen at rotation (directory removed, no descriptor
        // left) is retried with every line rather than ending the log.
        fd_ = OpenCreatingDirs(path_, true);
        size_ = 0;
        if (fd_ < 0) {
            return false;
        }
    }
    if (size_ > 0 && size_ + len > limit_) {
        RotateLocked();
        if (fd_ < 0) {
            return false;
        }
    }
    bool ok = WriteAll(fd_, data, len);
    size_ += len;
    return ok;
}

} // namespace commlib
