// Small helpers shared by the tests: temporary directories, values that
// threads change and tests wait on, file reading.
#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>

namespace zeltest
{

// How long a test waits for something that should happen at once; only a
// fault makes a wait run out.
constexpr std::chrono::seconds kWaitBound{20};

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

// A value that other threads change (with the names of std::atomic) and a
// test waits on: every change wakes the waiters, so nothing polls.
template <typename T> class Watched
{
  public:
    explicit Watched(T value = T()) : value_(value) {}
    Watched(const Watched &) = delete;
    Watched &operator=(const Watched &) = delete;

    T load() const
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return value_;
    }
    operator T() const { return load(); }
    void store(T value)
    {
        Change([&](T &v) { v = value; });
    }
    Watched &operator=(T value)
    {
        store(value);
        return *this;
    }
    // Returns the value before the change, as std::atomic does.
    T fetch_add(T delta)
    {
        T before{};
        Change([&](T &v) {
            before = v;
            v += delta;
        });
        return before;
    }
    T operator++(int) { return fetch_add(1); }
    // Any change under the lock, e.g. a push_back into a container.
    template <typename Fn> void Change(Fn &&fn)
    {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            fn(value_);
        }
        changed_.notify_all();
    }
    // Waits until `done(value)` holds or `timeout` passed; the last answer.
    template <typename Pred> bool Wait(Pred done, std::chrono::milliseconds timeout = kWaitBound) const
    {
        std::unique_lock<std::mutex> lock(mutex_);
        return changed_.wait_for(lock, timeout, [&] { return done(value_); });
    }
    bool WaitAtLeast(T n, std::chrono::milliseconds timeout = kWaitBound) const
    {
        return Wait([&](const T &v) { return v >= n; }, timeout);
    }

  private:
    mutable std::mutex mutex_;
    mutable std::condition_variable changed_;
    T value_;
};

// The last resort, for state that announces no change of its own (a status
// of another library read through its interface): asks `done` every few
// milliseconds until it is true or `timeout` passed.
bool PollUntil(const std::function<bool()> &done, std::chrono::milliseconds timeout = kWaitBound);

// The whole file, or an empty text when it cannot be read.
std::string ReadFile(const std::string &path);

// The text of a fixture under tests/fixtures.
std::string ReadFixture(const std::string &relative);

} // namespace zeltest
