// cli_run.cpp - the shared frame of a client run.
#include "cli_run.h"

#include "cli_commands.h"
#include "cli_server.h"
#include "cli_signin.h"

#include <zel_login/zel_login.h>

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace zelcli
{

// Carries a subcommand from its arguments to its exit code. Begin parses, checks, reads the
// secrets, sets up the Ctrl-C watcher, starts the session and signs in where the command needs it;
// it returns -1 to go on, or an exit code to stop with. The code of a posted request then goes to
// Finish, FinishFirst or FinishMoving, which wait through WaitAny and let Ended turn the outcome
// into an exit code. WaitAny hands events to the command's own printer or else to Print; errors go
// through Fail to stderr.
void Run::Help() const
{
    std::printf("usage: zel-login %s%s%s [options]\n%s.\n\n", cmd_.name, cmd_.operand != nullptr ? " " : "",
                cmd_.operand != nullptr ? cmd_.operand : "", cmd_.usage);
    if (cmd_.notes != nullptr) {
        std::printf("%s\n", cmd_.notes);
    }
    if (cmd_.signs_in) {
        std::printf("The password or token is never taken from the command line: it is read\n"
                    "from --password-env VAR, from stdin with --password-stdin, or asked for\n"
                    "on the terminal without echo. So is the proxy's password.\n\n");
    }
    std::printf("options:\n%s\n", OptionsHelp(cmd_.groups, own_).c_str());
    if (cmd_.signs_in) {
        std::printf("authentication types (--auth-type):\n%s\n", AuthTypesHelp().c_str());
    }
    std::printf("exit codes:\n%s", ExitCodesHelp());
}

int Run::Fail(int exit_code, const std::string &message) const
{
    (void)std::fprintf(stderr, "zel-login %s: %s\n", cmd_.name, message.c_str());
    return exit_code;
}

int Run::FailResult(uint32_t result, const char *operation) const
{
    Failure f = DescribeFailure(result, operation, target_);
    return Fail(f.exit_code, f.message);
}

void Run::Print(const Event &e) const
{
    // Flushed per event, since stdout to a pipe is block-buffered and a reader would otherwise
    // wait for the buffer to fill.
    std::string text = o_.common.pretty ? EventPretty(e) : EventJsonLine(e);
    std::printf("%s\n", text.c_str());
    (void)std::fflush(stdout);
}

// True with the password untouched when no proxy user is set, so Begin can call it for every
// command.
bool Run::ReadProxyPassword(SecretText *password, std::string *error) const
{
    const CommonOptions &c = o_.common;
    if (c.proxy_user.empty()) {
        return true;
    }
    if (!c.proxy_password_env.empty()) {
        return password->FromEnvironment(c.proxy_password_env, error);
    }
    return password->FromTerminal("Proxy password for " + c.proxy_user + ": ", error);
}

int Run::Begin(int argc, char **argv, int first, const std::function<void()> &on_interrupt)
{
    std::string error;
    // The operand leads; getopt_long then takes it as its argv[0].
    if (cmd_.operand != nullptr && first < argc && argv[first][0] != '-') {
        operand_ = argv[first++];
    }
    Parse parsed = ParseOptions(argc, argv, first, cmd_.groups, own_, &o_, &error);
    if (parsed == Parse::Help) {
        Help();
        return kExitOk;
    }
    if (parsed == Parse::Error) {
        return Fail(kExitUsage, error + " (see 'zel-login help " + cmd_.name + "')");
    }
    // Checked after the parse, so --help works without an operand.
    if (cmd_.operand != nullptr && operand_.empty()) {
        return Fail(kExitUsage,
                    std::string("needs ") + cmd_.operand + " (see 'zel-login help " + cmd_.name + "')");
    }
    if (!o_.common.proxy_user.empty() && o_.common.proxy.empty()) {
        return Fail(kExitUsage, "--proxy-user needs --proxy");
    }
    // The arguments are checked before a secret is read, so a mistake found here costs no password
    // entry.
    if (cmd_.signs_in && !CheckSignInInputs(o_.signin, &error)) {
        return Fail(kExitUsage, error);
    }
    target_ = {o_.signin.server, o_.signin.port, o_.common.ca_file, o_.common.proxy};
    SecretText secret;
    SecretText proxy_password;
    if ((cmd_.signs_in && !ReadSecret(o_.signin, &secret, &error)) ||
        !ReadProxyPassword(&proxy_password, &error)) {
        return Fail(kExitUsage, error);
    }
    // Made before session_.Start, so threads started there inherit the blocked SIGINT. The
    // callback runs on the watcher thread and uses this Run, which must therefore outlive the
    // watcher.
    interrupt_ = std::make_unique<InterruptWatch>([this, on_interrupt] {
        // Ends the running request in the module, and the wait below at once.
        (void)zel_login_cancel_signin();
        if (on_interrupt) {
            on_interrupt();
        }
        session_.Interrupt();
    });
    if (!session_.Start(o_.common, proxy_password, &error)) {
        return Fail(kExitNoAnswer, error);
    }
    return cmd_.signs_in ? SignInNow(secret) : -1;
}

int Run::SignInNow(const SecretText &secret)
{
    std::string error;
    if (isatty(STDERR_FILENO) != 0) {
        (void)std::fprintf(stderr, "signing in to %s ...\n", HostPort(target_.host, target_.port).c_str());
    }
    uint32_t result = 0;
    switch (SignIn(
        &session_, o_, secret, [this](const Event &e) { Print(e); }, &result, &error)) {
    case Outcome::Done:
        return -1;
    case Outcome::Failed:
        return FailResult(result, "sign-in");
    case Outcome::NotSent:
        return Fail(kExitUsage, error);
    case Outcome::Unanswered:
        return Fail(kExitTimeout, error);
    case Outcome::Interrupted:
        break;
    }
    return Interrupted();
}

Wait Run::WaitAny(const std::function<bool(uint32_t id)> &wanted, Event *out)
{
    // Two seconds more than the limit of an operation, so an answer that comes right at the limit
    // is still seen: 30 gives 32000 ms. ParseOptions caps --timeout at 3600, and 3602000 fits an
    // int.
    const int wait_ms = static_cast<int>(o_.common.timeout_s) * 1000 + 2000;
    return session_.WaitFor(
        wanted, wait_ms,
        [this](const Event &e) {
            if (printer_) {
                printer_(e);
            } else {
                Print(e);
            }
        },
        out);
}

int Run::Refused(uint32_t posted) const
{
    return Fail(kExitUsage, std::string("the library refused the request: ") + zel_login_result_text(posted));
}

int Run::Ended(Wait wait, const Event &result, const char *operation) const
{
    // Ctrl-C may cancel the request before the wait sees it: the answer of
    // the cancel is then the result, and the run still ends as interrupted.
    if (interrupt_ && interrupt_->fired()) {
        return Interrupted();
    }
    switch (wait) {
    case Wait::Arrived:
        // Only result 0 counts as success; for any other code DescribeFailure picks both the
        // message and the exit code.
        return result.result == 0 ? kExitOk : FailResult(result.result, operation);
    case Wait::TimedOut:
        return Fail(kExitTimeout, "no answer within the time limit");
    case Wait::Interrupted:
        break;
    }
    return Interrupted();
}

int Run::Finish(uint32_t posted, uint32_t event, const char *operation, Event *out)
{
    return FinishFirst(posted, {event}, operation, out);
}

int Run::FinishFirst(uint32_t posted, std::initializer_list<uint32_t> events, const char *operation,
                     Event *out)
{
    if (posted != 0) {
        return Refused(posted);
    }
    Event result;
    // Copying an initializer_list copies no elements, so the lambda still points to the caller's
    // array. That array lasts until the call of FinishFirst ends, and the wait is over by then;
    // the lambda must not be kept longer.
    const Wait wait =
        WaitAny([events](uint32_t id) { return std::find(events.begin(), events.end(), id) != events.end(); },
                &result);
    // On a time-out or an interrupt *out stays as the caller left it.
    if (wait == Wait::Arrived && out != nullptr) {
        *out = result;
    }
    return Ended(wait, result, operation);
}

// Waits for event while progress reports come in. Each report starts a new WaitAny with the full
// wait, so with a limit of 30 seconds a long transfer may go on as long as no gap between reports
// exceeds 32 seconds.
int Run::FinishMoving(uint32_t posted, uint32_t progress, uint32_t event, const char *operation)
{
    if (posted != 0) {
        return Refused(posted);
    }
    Event last;
    Wait wait;
    do {
        wait = WaitAny([progress, event](uint32_t id) { return id == progress || id == event; }, &last);
    } while (wait == Wait::Arrived && last.id == progress);
    return Ended(wait, last, operation);
}

} // namespace zelcli
