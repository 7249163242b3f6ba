// cli_run.h - one client run as every subcommand shares it: its options,
// the Ctrl-C watcher, the module session and, for the commands that need
// one, the sign-in. Failures print one line on stderr and give the exit
// code of their kind (cli_commands.h).
#pragma once

#include "cli_commands.h"
#include "cli_events.h"
#include "cli_failure.h"
#include "cli_interrupt.h"
#include "cli_options.h"
#include "cli_session.h"

#include <functional>
#include <initializer_list>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace zelcli
{

struct Command {
    const char *name;
    const char *usage;   // one line: what it does
    unsigned groups;     // option groups (cli_options.h)
    bool signs_in;       // signs in before its request
    const char *operand; // "URL" and the like: one leading operand, nullptr: none
    const char *notes;   // more --help text (simulator accounts and scenarios), or nullptr
};

class Run
{
  public:
    // `own`: the options only this command reads (cli_options.h).
    explicit Run(const Command &cmd, std::vector<OwnOption> own = {}) : cmd_(cmd), own_(std::move(own)) {}

    // Parses, reads the secrets, starts the module and signs in when the
    // command does. Returns -1 when the command goes on, else the exit code.
    // `on_interrupt` runs on Ctrl-C before the waits end (may be empty).
    int Begin(int argc, char **argv, int first, const std::function<void()> &on_interrupt = {});

    // Waits for the event of a request that `posted` reports (0 = posted);
    // `out` (optional) receives it.
    int Finish(uint32_t posted, uint32_t event, const char *operation, Event *out = nullptr);

    // As Finish, for a request that ends with whichever of `events` comes
    // first (a chain whose steps each may end it).
    int FinishFirst(uint32_t posted, std::initializer_list<uint32_t> events, const char *operation,
                    Event *out = nullptr);

    // As Finish, where every `progress` event starts the time limit afresh:
    // a long transfer runs as long as it moves.
    int FinishMoving(uint32_t posted, uint32_t progress, uint32_t event, const char *operation);

    int Fail(int exit_code, const std::string &message) const;
    int FailResult(uint32_t result, const char *operation) const;
    int Interrupted() const { return Fail(kExitInterrupt, "interrupted"); }
    void Print(const Event &e) const;

    // How events other than the awaited ones are shown (default: Print).
    void set_printer(std::function<void(const Event &)> printer) { printer_ = std::move(printer); }

    // Where the failure messages say the request went (default --server).
    void set_target(const std::string &host, uint32_t port)
    {
        target_.host = host;
        target_.port = port;
    }

    const Options &options() const { return o_; }
    const std::string &operand() const { return operand_; }
    Session &session() { return session_; }

  private:
    int Ended(Wait wait, const Event &result, const char *operation) const;
    int Refused(uint32_t posted) const;
    Wait WaitAny(const std::function<bool(uint32_t id)> &wanted, Event *out);
    void Help() const;
    bool ReadProxyPassword(SecretText *password, std::string *error) const;
    int SignInNow(const SecretText &secret);

    const Command &cmd_;
    std::vector<OwnOption> own_;
    Options o_;
    std::string operand_;
    Target target_;
    Session session_;
    std::function<void(const Event &)> printer_;
    // Made before the module starts its threads, so they inherit the
    // blocked SIGINT; stopped before the session, whose stop it must not see.
    std::unique_ptr<InterruptWatch> interrupt_;
};

} // namespace zelcli
