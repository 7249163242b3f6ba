// cli_interrupt.cpp - the SIGINT watcher.
#include "cli_interrupt.h"

#include <poll.h>
#include <signal.h>
#include <sys/eventfd.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include <cstdint>

namespace zelcli
{

// Turns SIGINT into one call of a callback on its own thread. The constructor blocks the signal
// and opens both descriptors, Watch sleeps in poll on them, and the destructor writes to the
// eventfd to end that loop, joins the thread and only then closes what it was polling.
InterruptWatch::InterruptWatch(std::function<void()> on_interrupt) : on_interrupt_(std::move(on_interrupt))
{
    sigset_t mask;
    sigemptyset(&mask);
    sigaddset(&mask, SIGINT);
    pthread_sigmask(SIG_BLOCK, &mask, nullptr);
    signal_fd_ = signalfd(-1, &mask, SFD_CLOEXEC);
    stop_fd_ = eventfd(0, EFD_CLOEXEC);
    if (signal_fd_ >= 0 && stop_fd_ >= 0) {
        watcher_ = std::thread(&InterruptWatch::Watch, this);
    }
}

InterruptWatch::~InterruptWatch()
{
    if (watcher_.joinable()) {
        const uint64_t one = 1;
        ssize_t n = write(stop_fd_, &one, sizeof(one));
        (void)n;
        watcher_.join();
    }
    for (int fd : {signal_fd_, stop_fd_}) {
        if (fd >= 0) {
            close(fd);
        }
    }
}

void InterruptWatch::Watch()
{
    pollfd fds[2] = {{signal_fd_, POLLIN, 0}, {stop_fd_, POLLIN, 0}};
    for (;;) {
        if (poll(fds, 2, -1) < 0) {
            continue; // EINTR: no signal reaches this thread but SIGINT, which is blocked
        }
        // Stop is checked first, so with both descriptors ready the thread ends without a
        // callback.
        if ((fds[1].revents & POLLIN) != 0) {
            return;
        }
        if ((fds[0].revents & POLLIN) != 0) {
            signalfd_siginfo info;
            ssize_t n = read(signal_fd_, &info, sizeof(info));
            (void)n;
            // exchange returns the old flag, so a second Ctrl-C finds true and is dropped.
            if (!fired_.exchange(true)) {
                on_interrupt_();
            }
        }
    }
}

} // namespace zelcli
