// cli_cmd_register.cpp - register: the registration dialogue. The slider
// puzzle is fetched and answered, a verification code is sent to the
// contact, the code is checked, and the account is registered with its
// password. The password and the code are secrets: never taken from the
// command line.
#include "cli_account_input.h"
#include "cli_commands.h"
#include "cli_handoff.h"
#include "cli_run.h"
#include "cli_signin.h"

#include <zel_login/zel_login.h>

#include <openssl/crypto.h>

#include <string>
#include <vector>

namespace zelcli
{
namespace
{

// Runs five requests in a fixed order, each needing the success of the one before; the first exit
// code other than kExitOk ends the command. Options land in a RegisterInputs during Run::Begin,
// and the password is read and measured before the first request. Tokens travel from step to step
// through TakeHandedOn, keyed by the event of the earlier reply, so a step cannot be moved ahead
// of its source. Records holding a token, the code or the password are wiped right after their
// call returns.
const char kRegisterNotes[] = "The slider answer is the piece's position (--slider-x) and how long the\n"
                              "slide took; the simulator accepts any position, so the defaults do. It\n"
                              "registers any new --name (one that is taken, such as alice, is refused);\n"
                              "the account then signs in with type 0.\n"
                              "The new password is read from --password-env VAR, from the first line of\n"
                              "stdin with --password-stdin, or asked for on the terminal without echo.\n";

// The command keeps a bare pointer into notes, so both are statics and notes comes first. Building
// them on the first call also means CodeSourcesHelp does not run during static initialisation.
const Command &RegisterCmd()
{
    static const std::string notes = std::string(kRegisterNotes) + CodeSourcesHelp();
    static const Command kCmd = {
        "register",
        "register an account: slider puzzle, verification code, then name and password",
        kCommonGroup | kServerGroup,
        false,
        nullptr,
        notes.c_str()};
    return kCmd;
}

// Holds no secret: code_env and password_env are names of environment variables. An empty contact
// or name counts as not given.
struct RegisterInputs {
    std::string contact;
    std::string name;
    std::string country;
    std::string language;
    std::string code_env;
    std::string password_env;
    bool password_stdin = false;
    uint32_t slider_x = 17;
    uint32_t slide_time_ms = 1200;
    uint32_t verify_type = 0;
};

std::vector<OwnOption> RegisterOptions(RegisterInputs *in)
{
    // The text limits matter later: contact, name, country and language are copied into the
    // records without looking at what Put returns, so a limit raised here must still fit those
    // fields. The callbacks write through the pointer in, which has to stay valid while Run
    // parses.
    return {
        {"contact", "PHONE|EMAIL", "where the verification code goes (required)",
         [in](const std::string &v, std::string *why) { return ParseText(v, 765, &in->contact, why); }},
        {"name", "NAME", "the new account's name (required)",
         [in](const std::string &v, std::string *why) { return ParseText(v, 255, &in->name, why); }},
        {"password-env", "VAR", "read the new password from environment variable VAR",
         [in](const std::string &v, std::string *why) { return ParseText(v, 0, &in->password_env, why); }},
        {"password-stdin", nullptr, "read the new password from the first line of stdin",
         [in](const std::string &, std::string *) { return in->password_stdin = true; }},
        {"code-env", "VAR", "read the verification code from environment variable VAR",
         [in](const std::string &v, std::string *why) { return ParseText(v, 0, &in->code_env, why); }},
        {"slider-x", "N", "the slider answer: the piece's position (default 17)",
         [in](const std::string &v, std::string *) { return ParseNumber(v, 0, 100000, &in->slider_x); }},
        {"slide-time", "MS", "the slider answer: how long the slide took (default 1200)",
         [in](const std::string &v, std::string *) { return ParseNumber(v, 0, 600000, &in->slide_time_ms); }},
        {"verify-type", "N", "the verification code's channel number (default 0)",
         [in](const std::string &v, std::string *) { return ParseNumber(v, 0, 255, &in->verify_type); }},
        {"country", "CODE", "the account's country",
         [in](const std::string &v, std::string *why) { return ParseText(v, 63, &in->country, why); }},
        {"language", "TAG", "language of the service's messages (Accept-Language)",
         [in](const std::string &v, std::string *why) { return ParseText(v, 63, &in->language, why); }},
    };
}

// The new password, read before anything is sent.
bool ReadNewPassword(const RegisterInputs &in, SecretText *password, std::string *error)
{
    // Borrows the sign-in's secret reader by filling in just the three fields that describe the
    // new account and its password source; the rest keep their defaults.
    SignInOptions source;
    source.account = in.name;
    source.password_env = in.password_env;
    source.password_stdin = in.password_stdin;
    if (!ReadSecret(source, password, error)) {
        return false;
    }
    // An empty password is turned away separately, because a successful read does not by itself
    // rule one out.
    if (password->empty()) {
        *error = "the new password is empty";
        return false;
    }
    return true;
}

} // namespace

int RunRegister(int argc, char **argv, int first)
{
    RegisterInputs in;
    Run run(RegisterCmd(), RegisterOptions(&in));
    int rc = run.Begin(argc, argv, first);
    if (rc >= 0) {
        return rc;
    }
    if (in.contact.empty() || in.name.empty()) {
        return run.Fail(kExitUsage, "needs --contact and --name (see 'zel-login help register')");
    }
    SecretText password;
    std::string error;
    if (!ReadNewPassword(in, &password, &error)) {
        return run.Fail(kExitUsage, error);
    }
    // Declared long before it is sent so that its pwd field can give the limit now. The comparison
    // is >= to leave a byte for the terminator: with the 128-byte field the message implies, 127
    // characters pass and 128 are refused before any puzzle is fetched.
    LOGIN_S_USER_REGISTER_PARAM account{};
    if (password.size() >= sizeof(account.pwd)) {
        return run.Fail(kExitUsage, "the new password is longer than 127 characters");
    }

    // A copy, since the puzzle's reply may replace the host below while the parsed options stay as
    // given.
    SignInOptions server = run.options().signin;
    // Zero means the library took the server; any other value is a result code that
    // zel_login_result_text can put into words.
    uint32_t posted = UseRegistrationServer(server);
    if (posted != 0) {
        return run.Fail(kExitUsage,
                        std::string("the library refused the server: ") + zel_login_result_text(posted));
    }
    LOGIN_S_REG_SLIDER_PARAM slider{};
    Put(slider.user, in.contact);
    slider.clientType = kAccountClientType;
    // Filled by Finish with the reply, because this step's record is read here for the site.
    Event puzzle;
    rc = run.Finish(zel_login_register_request_slider(&slider), LOGIN_E_EVT_REG_REQUEST_SLIDER_RESULT,
                    "slider request", &puzzle);
    if (rc != kExitOk) {
        return rc;
    }
    // The puzzle came from another site: the later steps go there too.
    const std::string site = puzzle.record["siteDomain"].asString();
    // With no site in the reply, the server from the options stays in use. Otherwise the host
    // changes but the port does not: a.example on 8443 answering b.example leads to b.example on
    // 8443.
    if (!site.empty()) {
        server.server = site;
        posted = UseRegistrationServer(server);
        if (posted != 0) {
            // The name came from the service and not from the command line, hence a refusal and
            // not a usage error.
            return run.Fail(kExitRefused,
                            "cannot use the site " + site + ": " + zel_login_result_text(posted));
        }
        // Done after the library has accepted the site, so Run and the library name the same
        // server for the remaining steps.
        run.set_target(server.server, server.port);
    }

    LOGIN_S_REG_CHECK_SLIDER_PARAM check{};
    Put(check.user, in.contact);
    check.clientType = kAccountClientType;
    TakeHandedOn(LOGIN_E_EVT_REG_REQUEST_SLIDER_RESULT, check.token);
    // The parser caps these at 100000 and 600000, far below the int32_t maximum, so the casts keep
    // the value.
    check.pointX = static_cast<int32_t>(in.slider_x);
    check.slideTime = static_cast<int32_t>(in.slide_time_ms);
    posted = zel_login_register_check_slider(&check);
    OPENSSL_cleanse(check.token, sizeof(check.token));
    rc = run.Finish(posted, LOGIN_E_EVT_REG_CHECK_SLIDER_RESULT, "slider check");
    if (rc != kExitOk) {
        return rc;
    }

    LOGIN_S_REG_VERIFY_CODE_PARAM send{};
    Put(send.user, in.contact);
    send.verifyType = static_cast<int32_t>(in.verify_type);
    // This token comes from the slider check's reply, not from the puzzle's, so the check must
    // have finished first.
    TakeHandedOn(LOGIN_E_EVT_REG_CHECK_SLIDER_RESULT, send.slideToken);
    Put(send.acceptLanguage, in.language);
    posted = zel_login_register_request_verify_code(&send);
    OPENSSL_cleanse(send.slideToken, sizeof(send.slideToken));
    rc = run.Finish(posted, LOGIN_E_EVT_REG_REQUEST_VERIFY_CODE_RESULT, "verification code request");
    if (rc != kExitOk) {
        return rc;
    }

    SecretText code;
    // Read this late because the code reaches the contact through the request just finished; a
    // prompt any earlier would ask for something the user does not have yet.
    if (!ReadCode(in.code_env, "Verification code: ", &code, &error)) {
        return run.Fail(kExitUsage, error);
    }
    LOGIN_S_MEMBER_PRE_VERIFY_PARAM verify{};
    // Unlike the contact, the code has had no length check so far, so the result of Put decides
    // here.
    if (!Put(verify.verificationCode, code)) {
        return run.Fail(kExitUsage, "the verification code is longer than 63 characters");
    }
    Put(verify.contact, in.contact);
    // This record takes the client type as text, where the slider records take the number.
    Put(verify.clientType, std::to_string(kAccountClientType));
    posted = zel_login_member_pre_verify(&verify);
    OPENSSL_cleanse(verify.verificationCode, sizeof(verify.verificationCode));
    rc = run.Finish(posted, LOGIN_E_EVT_MEMBER_PRE_VERIFY_RESULT, "verification code check");
    if (rc != kExitOk) {
        return rc;
    }

    // The record is filled just before its call, which keeps the plain copy of the password in it
    // short-lived; its length was checked at the start.
    Put(account.contact, in.contact);
    Put(account.name, in.name);
    Put(account.pwd, password);
    Put(account.country, in.country);
    Put(account.acceptLanguage, in.language);
    posted = zel_login_user_register(&account);
    OPENSSL_cleanse(account.pwd, sizeof(account.pwd));
    return run.Finish(posted, LOGIN_E_EVT_USER_REGISTER_RESULT, "registration");
}

} // namespace zelcli
