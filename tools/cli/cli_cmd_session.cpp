// cli_cmd_session.cpp - signin, logout and nonce: each signs in first (a
// session lives only as long as the process), then does its one thing.
// A failure ends the run with one line on stderr and the exit code of its
// kind (cli_commands.h).
#include "cli_commands.h"
#include "cli_failure.h"
#include "cli_interrupt.h"
#include "cli_server.h"
#include "cli_signin.h"

#include <zel_login/zel_login.h>

#include <openssl/crypto.h>
#include <unistd.h>

#include <cstdio>
#include <memory>
#include <string>

namespace zelcli
{
namespace
{

struct Command {
    const char *name;
    const char *usage;
    unsigned groups;
};

const Command kSignInCmd = {"signin", "sign in and show the result", kCommonGroup | kSignInGroup};
const Command kLogoutCmd = {"logout", "sign in, then sign out", kCommonGroup | kSignInGroup};
const Command kNonceCmd = {"nonce", "sign in, then ask for a nonce",
                           kCommonGroup | kSignInGroup | kNonceGroup};

void Help(const Command &cmd)
{
    std::printf("usage: zel-login %s [options]\n%s.\n\n"
                "The password or token is never taken from the command line: it is read\n"
                "from --password-env VAR, from stdin with --password-stdin, or asked for\n"
                "on the terminal without echo. So is the proxy's password.\n\noptions:\n%s\n"
                "authentication types (--auth-type):\n%s\nexit codes:\n%s",
                cmd.name, cmd.usage, OptionsHelp(cmd.groups).c_str(), AuthTypesHelp().c_str(),
                ExitCodesHelp());
}

// One client run: its options, the Ctrl-C watcher and the module session.
class Run
{
  public:
    explicit Run(const Command &cmd) : cmd_(cmd) {}

    // Parses, reads the secrets, starts the module and signs in. Returns -1
    // when the sign-in succeeded and the command goes on, else the exit code.
    int Begin(int argc, char **argv, int first);

    // Waits for the event of a request that `posted` reports (0 = posted).
    int Finish(uint32_t posted, uint32_t event, const char *operation);

    const Options &options() const { return o_; }
    Session &session() { return session_; }

  private:
    int Fail(int exit_code, const std::string &message) const
    {
        (void)std::fprintf(stderr, "zel-login %s: %s\n", cmd_.name, message.c_str());
        return exit_code;
    }
    int FailResult(uint32_t result, const char *operation) const
    {
        Failure f = DescribeFailure(result, operation, target_);
        return Fail(f.exit_code, f.message);
    }
    int Interrupted() const { return Fail(kExitInterrupt, "interrupted"); }
    void Print(const Event &e) const
    {
        std::string text = o_.common.pretty ? EventPretty(e) : EventJsonLine(e);
        std::printf("%s\n", text.c_str());
        (void)std::fflush(stdout);
    }
    bool ReadProxyPassword(SecretText *password, std::string *error) const;

    const Command &cmd_;
    Options o_;
    Target target_;
    Session session_;
    // Made before the module starts its threads, so they inherit the
    // blocked SIGINT; stopped before the session, whose stop it must not see.
    std::unique_ptr<InterruptWatch> interrupt_;
};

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

int Run::Begin(int argc, char **argv, int first)
{
    std::string error;
    Parse parsed = ParseOptions(argc, argv, first, cmd_.groups, &o_, &error);
    if (parsed == Parse::Help) {
        Help(cmd_);
        return kExitOk;
    }
    if (parsed == Parse::Error) {
        return Fail(kExitUsage, error + " (see 'zel-login help " + cmd_.name + "')");
    }
    if (!o_.common.proxy_user.empty() && o_.common.proxy.empty()) {
        return Fail(kExitUsage, "--proxy-user needs --proxy");
    }
    if (!CheckSignInInputs(o_.signin, &error)) {
        return Fail(kExitUsage, error);
    }
    target_ = {o_.signin.server, o_.signin.port, o_.common.ca_file, o_.common.proxy};
    SecretText secret;
    SecretText proxy_password;
    if (!ReadSecret(o_.signin, &secret, &error) || !ReadProxyPassword(&proxy_password, &error)) {
        return Fail(kExitUsage, error);
    }
    interrupt_ = std::make_unique<InterruptWatch>([this] {
        // Ends the running sign-in in the module, and the wait below at once.
        (void)zel_login_cancel_signin();
        session_.Interrupt();
    });
    if (!session_.Start(o_.common, proxy_password, &error)) {
        return Fail(kExitNoAnswer, error);
    }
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

int Run::Finish(uint32_t posted, uint32_t event, const char *operation)
{
    if (posted != 0) {
        return Fail(kExitUsage,
                    std::string("the library refused the request: ") + zel_login_result_text(posted));
    }
    Event result;
    const int wait_ms = static_cast<int>(o_.common.timeout_s) * 1000 + 2000;
    switch (session_.WaitFor(
        event, wait_ms, [this](const Event &e) { Print(e); }, &result)) {
    case Wait::Arrived:
        return result.result == 0 ? kExitOk : FailResult(result.result, operation);
    case Wait::TimedOut:
        return Fail(kExitTimeout, "no answer within the time limit");
    case Wait::Interrupted:
        break;
    }
    return Interrupted();
}

} // namespace

int RunSignIn(int argc, char **argv, int first)
{
    Run run(kSignInCmd);
    int rc = run.Begin(argc, argv, first);
    return rc < 0 ? kExitOk : rc;
}

int RunLogout(int argc, char **argv, int first)
{
    Run run(kLogoutCmd);
    int rc = run.Begin(argc, argv, first);
    if (rc >= 0) {
        return rc;
    }
    return run.Finish(zel_login_logout(1), LOGIN_E_EVT_LOGOUT_RESULT, "logout");
}

int RunNonce(int argc, char **argv, int first)
{
    Run run(kNonceCmd);
    int rc = run.Begin(argc, argv, first);
    if (rc >= 0) {
        return rc;
    }
    if (!run.options().by_type) {
        return run.Finish(zel_login_get_nonce(run.session().access_token()), LOGIN_E_EVT_GET_NONCE_RESULT,
                          "nonce request");
    }
    LOGIN_S_NONCE_TYPE_PARAM request{};
    (void)std::snprintf(request.token, sizeof(request.token), "%s", run.session().access_token());
    request.nonce_type = run.options().nonce_type;
    uint32_t posted = zel_login_get_nonce_info_by_type(&request);
    OPENSSL_cleanse(request.token, sizeof(request.token));
    return run.Finish(posted, LOGIN_E_EVT_GET_NONCE_BY_TYPE_RESULT, "nonce request");
}

} // namespace zelcli
