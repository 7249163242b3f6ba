// Small helpers shared by the tests: temporary directories, bounded waits,
// file reading.
#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>

namespace zeltest
{

// A fresh directory under the system's temporary directory, removed with its
// contents when the object goes.
class TempDir
{
  public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir &) = delete;
    TempDir &operator=(const TempDir &) = delete;
    const std::string &path() const { return path_; }
    std::string file(const std::string &name) const { return path_ + "/" + name; }

  private:
    std::string path_;
};

// Polls `done` every millisecond until it is true or `timeout` passed.
bool WaitUntil(const std::function<bool()> &done, std::chrono::milliseconds timeout);

// The whole file, or an empty text when it cannot be read.
std::string ReadFile(const std::string &path);

// The text of a fixture under tests/fixtures.
std::string ReadFixture(const std::string &relative);

} // namespace zeltest
