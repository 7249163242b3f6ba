// cli_cmd_password.cpp - password reset: a forgotten password, proven with
// a verification code sent to the account's phone or e-mail; password
// change: signs in, then changes the password. Passwords and the code are
// secrets: never taken from the command line.
#include "cli_account_input.h"
#include "cli_commands.h"
#include "cli_handoff.h"
#include "cli_run.h"

#include <zel_login/zel_login.h>

#include <openssl/crypto.h>

#include <cstring>
#include <string>
#include <vector>

namespace zelcli
{
namespace
{

const char kPasswordNotes[] = "reset: --user names the account (or its phone or e-mail); a verification\n"
                              "code is sent to it, then the code and the new password reset the password.\n"
                              "change: signs in with --account and its secret, then changes the password;\n"
                              "the old password is read separately (the sign-in may use a token), from\n"
                              "--old-password-env VAR or the terminal. 'zel-login password change --help'\n"
                              "lists the sign-in options.\n"
                              "New passwords come from --new-password-env VAR or the terminal.\n"
                              "The simulator knows alice / wonderland-42 and bob / builder-17; a reset or\n"
                              "change there lasts until it stops. A second code for the same user within\n"
                              "60 s is refused with the time left.\n";

// Only change signs in: one command row per verb, the same help text.
const Command &PasswordCmd(bool change)
{
    // The command rows keep only the pointer from c_str(), so the string has to be static and live
    // as long as they do. Being local, it is built on the first call and not during program start.
    static const std::string notes = std::string(kPasswordNotes) + CodeSourcesHelp();
    static const Command kReset = {"password",
                                   "reset a forgotten password, or change it (signed in)",
                                   kCommonGroup | kServerGroup,
                                   false,
                                   "reset|change",
                                   notes.c_str()};
    // Built from kReset, which must therefore stay above it. The rows differ only in the sign-in
    // option group and in the flag that makes the run sign in.
    static const Command kChange = {"password", kReset.usage,   kReset.groups | kSignInGroup,
                                    true,       kReset.operand, notes.c_str()};
    return change ? kChange : kReset;
}

// Both verbs fill the same struct, and the options of either are accepted by the parser. Reset and
// Change therefore look for options of the other verb themselves and refuse them. The *_env
// members hold names of environment variables, not the secrets.
struct PasswordInputs {
    std::string user; // reset
    std::string send_method = "sms";
    std::string language;
    std::string code_env;
    std::string old_password_env; // change
    std::string new_password_env;
};

std::vector<OwnOption> PasswordOptions(PasswordInputs *in)
{
    return {
        {"user", "NAME", "reset: the account, or its phone or e-mail (required)",
         [in](const std::string &v, std::string *why) { return ParseText(v, 127, &in->user, why); }},
        {"send-method", "METHOD", "reset: how the code is sent (default sms)",
         [in](const std::string &v, std::string *why) { return ParseText(v, 63, &in->send_method, why); }},
        {"language", "TAG", "reset: language of the code's message (Accept-Language)",
         [in](const std::string &v, std::string *why) { return ParseText(v, 63, &in->language, why); }},
        {"code-env", "VAR", "reset: read the verification code from environment variable VAR",
         [in](const std::string &v, std::string *why) { return ParseText(v, 0, &in->code_env, why); }},
        {"old-password-env", "VAR", "change: read the old password from environment variable VAR",
         [in](const std::string &v, std::string *why) {
             return ParseText(v, 0, &in->old_password_env, why);
         }},
        {"new-password-env", "VAR", "read the new password from environment variable VAR",
         [in](const std::string &v, std::string *why) {
             return ParseText(v, 0, &in->new_password_env, why);
         }},
    };
}

int Reset(Run &run, const PasswordInputs &in)
{
    if (in.user.empty()) {
        return run.Fail(kExitUsage, "reset needs --user (see 'zel-login help password')");
    }
    if (!in.old_password_env.empty()) {
        return run.Fail(kExitUsage, "--old-password-env is for change");
    }
    SecretText password;
    std::string error;
    // The new password is read before a code is requested. A missing or overlong one then ends the
    // run without a code being sent, which matters where a second code is refused for a while.
    if (!ReadPassword(in.new_password_env, "--new-password-env", "New password for " + in.user + ": ",
                      &password, &error)) {
        return run.Fail(kExitUsage, error);
    }
    // Declared this early for the size of newPwd; it stays zeroed until the code has been checked,
    // so the early returns in between have nothing to wipe.
    LOGIN_S_RESET_PWD_PARAM reset{};
    if (password.size() >= sizeof(reset.newPwd)) {
        return run.Fail(kExitUsage, "the new password is longer than 127 characters");
    }
    // Has to come before the first request. It answers at once with a result number and no event,
    // so a failure is reported here and not through Finish.
    uint32_t posted = UseRegistrationServer(run.options().signin);
    if (posted != 0) {
        return run.Fail(kExitUsage,
                        std::string("the library refused the server: ") + zel_login_result_text(posted));
    }
    LOGIN_S_PWD_SEND_CODE_PARAM send{};
    Put(send.user, in.user);
    Put(send.sendMethod, in.send_method);
    Put(send.acceptLanguage, in.language);
    // The request carries no secret, so it is passed on directly and needs no wiping.
    int rc = run.Finish(zel_login_pwd_send_verification_code(&send), LOGIN_E_EVT_PWD_SEND_VERIFY_CODE_RESULT,
                        "verification code request");
    if (rc != kExitOk) {
        return rc;
    }

    SecretText code;
    // Asked for only after the request has succeeded, since the user has no code to type before
    // that.
    if (!ReadCode(in.code_env, "Verification code: ", &code, &error)) {
        return run.Fail(kExitUsage, error);
    }
    LOGIN_S_PWD_CHECK_CODE_PARAM check{};
    // Put doubles as the length check: it returns false when the code does not fit its field, and
    // nothing is posted then.
    if (!Put(check.code, code)) {
        return run.Fail(kExitUsage, "the verification code is longer than 255 characters");
    }
    Put(check.user, in.user);
    posted = zel_login_check_verification_code(&check);
    // Only the code is secret here, so only that field is wiped; the user name may stay.
    OPENSSL_cleanse(check.code, sizeof(check.code));
    rc = run.Finish(posted, LOGIN_E_EVT_PWD_CHECK_VERIFY_CODE_RESULT, "verification code check");
    if (rc != kExitOk) {
        return rc;
    }

    // The check's event hands on the token that links the reset to the verified code, so the check
    // must be finished before this line. The token is written straight into the request and goes
    // away with the cleanse below.
    TakeHandedOn(LOGIN_E_EVT_PWD_CHECK_VERIFY_CODE_RESULT, reset.token);
    Put(reset.user, in.user);
    // The length was tested against this very field at the top, so the password fits.
    Put(reset.newPwd, password);
    posted = zel_login_reset_password(&reset);
    OPENSSL_cleanse(&reset, sizeof(reset));
    return run.Finish(posted, LOGIN_E_EVT_USG_RESET_PASS_WORD_RESULT, "password reset");
}

int Change(Run &run, const PasswordInputs &in)
{
    const SignInOptions &s = run.options().signin;
    if (!in.user.empty() || !in.code_env.empty()) {
        return run.Fail(kExitUsage, "--user and --code-env are for reset");
    }
    LOGIN_S_CHANGE_PWD_PARAM change{};
    // The empty account is tested by itself, as the call to Put is there to catch one that is too
    // long.
    if (s.account.empty() || !Put(change.account, s.account)) {
        return run.Fail(kExitUsage, "change needs --account of at most 256 characters");
    }
    if (!Put(change.server, s.server)) {
        return run.Fail(kExitUsage, "change needs a --server host of at most 127 characters");
    }
    change.port = s.port;
    SecretText old_password, new_password;
    std::string error;
    // The || stops at the first failure, so the new password is asked for only after the old one
    // was read. Both prompts name the account, and error holds the message of whichever read
    // failed.
    if (!ReadPassword(in.old_password_env, "--old-password-env", "Old password for " + s.account + ": ",
                      &old_password, &error) ||
        !ReadPassword(in.new_password_env, "--new-password-env", "New password for " + s.account + ": ",
                      &new_password, &error)) {
        return run.Fail(kExitUsage, error);
    }
    if (!Put(change.old_password, old_password) || !Put(change.new_password, new_password)) {
        // When only the new password is too long, the old one is already in the struct, so this
        // early return has to wipe it as well.
        OPENSSL_cleanse(&change, sizeof(change));
        return run.Fail(kExitUsage, "a password is longer than 255 characters");
    }
    const uint32_t posted = zel_login_change_register_password(&change);
    // Wiped right after the call and before the wait, as it holds both passwords in clear.
    OPENSSL_cleanse(&change, sizeof(change));
    return run.Finish(posted, LOGIN_E_EVT_PASSWORD_CHANGEED_RESULT, "password change");
}

} // namespace

int RunPassword(int argc, char **argv, int first)
{
    // The verb decides whether the run signs in, so it is read first.
    const bool change = first < argc && std::strcmp(argv[first], "change") == 0;
    PasswordInputs in;
    // The callbacks from PasswordOptions keep a pointer to in, so in is declared first and
    // outlives run.
    Run run(PasswordCmd(change), PasswordOptions(&in));
    const int rc = run.Begin(argc, argv, first);
    if (rc >= 0) {
        return rc;
    }
    if (change) {
        return Change(run, in);
    }
    // Any first word other than change selects the reset row, so a mistyped verb does not cause a
    // sign-in and is refused here, before a code is sent.
    if (run.operand() != "reset") {
        return run.Fail(kExitUsage, "unknown verb " + run.operand() + ": reset or change");
    }
    return Reset(run, in);
}

} // namespace zelcli
