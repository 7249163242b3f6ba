// cli_session.cpp - module start and stop, event hand-over.
#include "cli_session.h"

#include "cli_fields.h"

#include <zel_login/zel_login.h>

#include <openssl/crypto.h>

#include <atomic>
#include <chrono>
#include <cstring>

namespace zelcli
{
namespace
{

// The callback has no user argument: the one live session.
std::atomic<Session *> g_session{nullptr};

} // namespace

Session::Session() = default;

Session::~Session()
{
    // The module is stopped first, while this object and its queue still exist for any event the
    // callback delivers meanwhile; only then is the pointer cleared.
    if (started_) {
        zel_login_uninit();
    }
    g_session.store(nullptr);
    OPENSSL_cleanse(access_token_, sizeof(access_token_));
}

bool Session::Start(const CommonOptions &options, const SecretText &proxy_password, std::string *error)
{
    if (!options.log_dir.empty() && zel_login_log_start(3, 10240, 1, options.log_dir.c_str()) != 0) {
        *error = "cannot start the log in " + options.log_dir;
        return false;
    }
    InitParam init{};
    // The module's own time limits follow --timeout, so a stalled server
    // ends in the module's time-out event before the client stops waiting.
    init.tcpCreate_time_out = options.timeout_s < 10 ? options.timeout_s : 10;
    init.request_time_out = options.timeout_s;
    // Copies at most one byte less than the field; init starts zeroed, so the last byte stays NUL.
    std::strncpy(init.device_id, options.device_id.c_str(), sizeof(init.device_id) - 1);
    zel_login_set_init_param(&init);
    uint32_t rc = zel_login_init(options.ca_file.c_str(), 1, options.device_id.c_str());
    if (rc != 0) {
        *error = std::string("the module did not start: ") + zel_login_result_text(rc);
        return false;
    }
    // Set as soon as init succeeds: if the registration or the proxy fails below, the destructor
    // still shuts the module down.
    started_ = true;
    // Published before the callback is registered, since OnEvent drops events while the pointer is
    // null.
    g_session.store(this);
    rc = zel_login_register_process_notifiy(&Session::OnEvent);
    if (rc != 0) {
        *error = std::string("the callback was refused: ") + zel_login_result_text(rc);
        return false;
    }
    return options.proxy.empty() || SetProxy(options, proxy_password, error);
}

bool Session::SetProxy(const CommonOptions &options, const SecretText &password, std::string *error)
{
    HttpProxyParam proxy{};
    // The first value that does not fit ends the chain. The proxy call is then skipped, and the
    // invalid-parameter code takes the same error path as a refusal by the module.
    const bool fits = Put(proxy.server_uri, options.proxy) && Put(proxy.user_name, options.proxy_user) &&
                      Put(proxy.password, password);
    // The proxy's port is in its URL (libcurl reads it there).
    const uint32_t rc = fits ? zel_login_set_proxy(&proxy) : LOGIN_E_ERR_PARAM_INVALID;
    // Wiped before rc is looked at, so the password copy goes on success and on failure alike.
    OPENSSL_cleanse(&proxy, sizeof(proxy));
    if (rc != 0) {
        *error = std::string("the proxy was refused: ") + zel_login_result_text(rc);
        return false;
    }
    return true;
}

void Session::Interrupt()
{
    // Changing the flag under the mutex keeps a waiter from missing the wake-up between its check
    // and its sleep. Taking a lock also makes this unfit for calling inside a signal handler. The
    // flag is not reset.
    std::lock_guard<std::mutex> lock(mu_);
    interrupted_ = true;
    cv_.notify_all();
}

// Turns the module's record into an Event during the callback itself, so the main thread works
// from the queue and not from `body`.
void Session::OnEvent(uint32_t id, uint32_t param1, uint32_t param2, void *body)
{
    Session *self = g_session.load();
    if (self != nullptr) {
        self->Push(CaptureEvent(id, param1, param2, body), body);
    }
}

void Session::Push(Event event, const void *body)
{
    std::lock_guard<std::mutex> lock(mu_);
    // Token and user id are taken from a successful sign-in result only, so a later failed one
    // leaves the earlier values in place.
    if (event.id == LOGIN_E_EVT_USG_AUTHORIZE_USERDATA_RESULT && event.result == 0 && body != nullptr) {
        const auto *r = static_cast<const LOGIN_S_AUTH_RESULT *>(body);
        static_assert(sizeof(access_token_) == sizeof(r->accessToken), "same width as the record");
        std::memcpy(access_token_, r->accessToken, sizeof(access_token_));
        // The record's text may fill its whole field; the forced NUL keeps access_token() a valid
        // C string.
        access_token_[sizeof(access_token_) - 1] = '\0';
        static_assert(sizeof(user_id_) == sizeof(r->userId), "same width as the record");
        std::memcpy(user_id_, r->userId, sizeof(user_id_));
        user_id_[sizeof(user_id_) - 1] = '\0';
    }
    events_.push_back(std::move(event));
    cv_.notify_all();
}

Wait Session::WaitFor(uint32_t wanted, int timeout_ms, const std::function<void(const Event &)> &print,
                      Event *out)
{
    return WaitFor([wanted](uint32_t id) { return id == wanted; }, timeout_ms, print, out);
}

Wait Session::WaitFor(const std::function<bool(uint32_t id)> &wanted, int timeout_ms,
                      const std::function<void(const Event &)> &print, Event *out)
{
    // One deadline for the whole call: other events arriving meanwhile do not extend it. The
    // steady clock is not moved by changes of the system time.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    std::unique_lock<std::mutex> lock(mu_);
    for (;;) {
        // The queue is emptied before the interrupt flag is looked at, so an awaited event already
        // queued wins over Ctrl-C. Events that are not wanted are printed and dropped; a later
        // wait does not see them.
        while (!events_.empty()) {
            Event e = std::move(events_.front());
            events_.pop_front();
            // Printing runs unlocked so that slow output does not hold up the notify thread in
            // Push.
            lock.unlock();
            print(e);
            lock.lock();
            if (wanted(e.id)) {
                *out = std::move(e);
                return Wait::Arrived;
            }
        }
        if (interrupted_) {
            return Wait::Interrupted;
        }
        // The predicate absorbs spurious wake-ups and is tested once more at the deadline, so an
        // event that lands just then is still handled.
        if (!cv_.wait_until(lock, deadline, [this] { return !events_.empty() || interrupted_; })) {
            return Wait::TimedOut;
        }
    }
}

} // namespace zelcli
