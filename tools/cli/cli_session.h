// cli_session.h - the module as one client run uses it: started with the
// common options, events captured on the notify thread and handed to the
// main thread in arrival order, stopped when the run ends.
//
// Threads: the callback (notify thread) only captures and queues under the
// queue's mutex; printing and every exported call happen on the main
// thread. The module allows one callback per process, so one Session may
// exist at a time.
#pragma once

#include "cli_events.h"
#include "cli_options.h"
#include "cli_secret.h"

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <string>

namespace zelcli
{

enum class Wait { Arrived, TimedOut, Interrupted };

class Session
{
  public:
    Session();
    ~Session(); // uninit when started
    Session(const Session &) = delete;
    Session &operator=(const Session &) = delete;

    // Logs (when a log directory is given), time-outs, init with the CA,
    // callback registration, the proxy (with its password when it has a
    // user). False with a reason.
    bool Start(const CommonOptions &options, const SecretText &proxy_password, std::string *error);

    // Prints every event that arrives until `wanted` does (Arrived, `out`
    // set), `timeout_ms` passes or Interrupt is called.
    Wait WaitFor(uint32_t wanted, int timeout_ms, const std::function<void(const Event &)> &print,
                 Event *out);
    // As above, for the first event whose id `wanted` accepts.
    Wait WaitFor(const std::function<bool(uint32_t id)> &wanted, int timeout_ms,
                 const std::function<void(const Event &)> &print, Event *out);

    // Ends the current and every later WaitFor; callable from any thread.
    void Interrupt();

    // The access token of the last successful sign-in ("" before one); a
    // fixed buffer wiped at the end of the run.
    const char *access_token() const { return access_token_; }
    // The user id of that sign-in ("" before one).
    const char *user_id() const { return user_id_; }

  private:
    bool SetProxy(const CommonOptions &options, const SecretText &password, std::string *error);
    static void OnEvent(uint32_t id, uint32_t param1, uint32_t param2, void *body);
    void Push(Event event, const void *body);

    bool started_ = false;
    bool interrupted_ = false; // under mu_
    std::mutex mu_;
    std::condition_variable cv_;
    std::deque<Event> events_;
    char access_token_[512] = {};
    char user_id_[128] = {};
};

} // namespace zelcli
