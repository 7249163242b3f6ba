// cli_interrupt.h - Ctrl-C during a run. SIGINT is blocked in every thread
// (the module's threads inherit the mask, so none of them takes it) and
// read from a signalfd by one watcher thread, which calls `on_interrupt`
// once; the run then ends with exit code 130.
//
// Create it before the module starts any thread.
#pragma once

#include <atomic>
#include <functional>
#include <thread>

namespace zelcli
{

class InterruptWatch
{
  public:
    explicit InterruptWatch(std::function<void()> on_interrupt);
    ~InterruptWatch(); // stops the watcher; SIGINT stays blocked until exit
    InterruptWatch(const InterruptWatch &) = delete;
    InterruptWatch &operator=(const InterruptWatch &) = delete;

    bool fired() const { return fired_.load(); }

  private:
    void Watch();

    std::function<void()> on_interrupt_;
    std::atomic<bool> fired_{false};
    int signal_fd_ = -1;
    int stop_fd_ = -1; // eventfd: the destructor's wake-up
    std::thread watcher_;
};

} // namespace zelcli
