// cli_cmd_join.cpp - join: a guest joins a conference with its id and
// password, by one of three paths: a temporary user (the default), the
// quick join, or the anonymous dialogue with its optional slider and SMS
// steps. No sign-in: the guest has no account.
#include "cli_commands.h"
#include "cli_conference.h"
#include "cli_fields.h"
#include "cli_handoff.h"
#include "cli_run.h"
#include "cli_secret.h"

#include <zel_login/zel_login.h>

#include <openssl/crypto.h>
#include <openssl/rand.h>

#include <string>
#include <vector>

namespace zelcli
{
namespace
{

enum class JoinPath { TemporaryUser, Quick, Anonymous };

// The option callbacks of JoinOptions write into this struct through a pointer, so it has to
// outlive the Run that holds them.
struct JoinRequest {
    JoinPath path = JoinPath::TemporaryUser;
    // Tells a chosen path from the default one; without it the first --quick or --anonymous would
    // clash with the preset TemporaryUser.
    bool path_given = false;
    std::string sms_number; // empty: no slider and SMS steps
    std::string country;
    // 0 is a valid slider answer, so the number alone cannot show whether the option was given.
    bool slider_x_given = false;
    uint32_t slider_x = 0;
    uint32_t slide_time_ms = 800;
    std::string code_env;
};

// The desktop client's name in the anonymous slider request.
constexpr const char *kSliderClient = "Mirado_PC";

const Command kJoinCmd = {"join",
                          "join a conference as a guest (temporary user, quick join, anonymous)",
                          kCommonGroup | kServerGroup | kConferenceGroup,
                          false,
                          nullptr,
                          "No sign-in: --server names the conference-management server. The conference\n"
                          "password comes from --conf-password-env VAR, else a prompt on the terminal.\n"
                          "Paths: by default the conference gives a temporary user (a site without an\n"
                          "account for the guest ends with exit 1); --quick asks for the conference and an\n"
                          "anonymous account in one exchange; --anonymous runs the anonymous dialogue,\n"
                          "with --sms NUMBER adding the slider check (--slider-x is the answer) and the\n"
                          "SMS code, read from --code-env VAR, else a prompt on the terminal, else (stdin\n"
                          "not a terminal) the first line of stdin.\n"
                          "The simulator (zel-login-sim --conferences tools/sim/demo_conferences.json)\n"
                          "knows conference 123456 (password conf-pw-1, temporary user guest_123456) and\n"
                          "912345678 (guest-1234); any other id or password is refused. Scenarios:\n"
                          "guest_throttled.json (every anonymous step answers 429), guest_sms_500.json\n"
                          "(the SMS step fails with a message). The simulator takes any slider answer;\n"
                          "the SMS code is the one of its --verify-code (default 246810).\n"};

std::vector<OwnOption> JoinOptions(JoinRequest *j)
{
    // Builds the callback for one path option. Repeating the same option passes, as the path is
    // unchanged; --quick followed by --anonymous finds another path already given and is refused
    // with the text in why.
    auto path = [j](JoinPath p) {
        return [j, p](const std::string &, std::string *why) {
            if (j->path_given && j->path != p) {
                *why = "--quick and --anonymous exclude each other";
                return false;
            }
            j->path = p;
            j->path_given = true;
            return true;
        };
    };
    return {
        {"quick", nullptr, "quick join: the conference and an anonymous account in one exchange",
         path(JoinPath::Quick)},
        {"anonymous", nullptr, "the anonymous dialogue (with --sms: slider and SMS code)",
         path(JoinPath::Anonymous)},
        {"sms", "NUMBER", "anonymous: have an SMS code sent to NUMBER (needs --slider-x)",
         [j](const std::string &v, std::string *why) {
             // One less than the field's size, which leaves room for the terminating zero when
             // VerifyBySms copies the number into the request.
             return ParseText(v, sizeof(LOGIN_S_ANONYMOUS_SMS_PARAM::smsNumber) - 1, &j->sms_number, why);
         }},
        {"country", "CODE", "anonymous: the country of the SMS number (default none)",
         [j](const std::string &v, std::string *why) {
             return ParseText(v, sizeof(LOGIN_S_ANONYMOUS_SMS_PARAM::country) - 1, &j->country, why);
         }},
        {"slider-x", "X", "anonymous: the answer to the slider puzzle",
         [j](const std::string &v, std::string *) {
             // The assignment is also the callback's result: a number outside 0 to 100000 leaves
             // the flag false and rejects the option in one step.
             return j->slider_x_given = ParseNumber(v, 0, 100000, &j->slider_x);
         }},
        {"slide-time", "MS", "anonymous: how long the slide took (default 800)",
         [j](const std::string &v, std::string *) { return ParseNumber(v, 1, 600000, &j->slide_time_ms); }},
        {"code-env", "VAR", "anonymous: read the SMS code from environment variable VAR",
         [j](const std::string &v, std::string *why) { return ParseText(v, 0, &j->code_env, why); }},
    };
}

// The second line of a refusal: the service's own words, when it sent any.
int WithServiceWords(const Run &run, int rc, const Json::Value &words)
{
    // Words that are missing, empty or not a string add nothing. The result of Fail is dropped, so
    // the caller's rc comes back unchanged and can be returned directly.
    if (rc != kExitOk && words.isString() && !words.asString().empty()) {
        (void)run.Fail(rc, "the service says: " + words.asString());
    }
    return rc;
}

// The conference as every path sends it, filled in place so that no copy
// of the password is left behind.
void FillConfInfo(const Run &run, const std::string &conf_id, const SecretText &password,
                  LOGIN_S_CONFINFO_PARAM *request)
{
    // The results of Put go unchecked here because RunJoin has already bounded the server by the
    // size of server_url, and has given ReadConference the sizes of conf_id and conf_pwd. A new
    // caller has to make the same checks first.
    const SignInOptions &s = run.options().signin;
    request->server_port = s.port;
    Put(request->server_url, s.server);
    Put(request->conf_id, conf_id);
    Put(request->conf_pwd, password);
    request->client_type = 0; // desktop
}

int JoinAsTemporaryUser(Run &run, const std::string &conf_id, const SecretText &password)
{
    LOGIN_S_CONFINFO_PARAM request{};
    FillConfInfo(run, conf_id, password, &request);
    request.registe = 1; // an account, not only the conference parameters
    const uint32_t posted = zel_login_get_tempuserinfo_from_confinfo(&request);
    // The request holds the password in clear, so it is wiped as soon as the call returns. This
    // comes before Finish looks at posted, so a failed post leaves no copy either.
    OPENSSL_cleanse(&request, sizeof(request));
    Event e;
    int rc = run.Finish(posted, LOGIN_E_EVT_GET_TEMPUSER_RESULT, "guest join", &e);
    if (rc != kExitOk) {
        return WithServiceWords(run, rc, e.record["resultDesc"]);
    }
    // The exchange can succeed and still bring no account. The guest cannot join with that, so it
    // counts as a refusal although Finish returned kExitOk.
    if (e.record["account"].asString().empty()) {
        return run.Fail(kExitRefused, "the site of conference " + conf_id + " gave no temporary account");
    }
    return kExitOk;
}

int QuickJoin(Run &run, const std::string &conf_id, const SecretText &password)
{
    // The service wants a fresh value from the client with each quick join.
    unsigned char bytes[16];
    // RAND_bytes returns 1 only on success; after any other result the buffer must not be used as
    // a random value.
    if (RAND_bytes(bytes, sizeof(bytes)) != 1) {
        return run.Fail(kExitUsage, "no random bytes for the quick join");
    }
    LOGIN_S_CONFINFO_PARAM request{};
    FillConfInfo(run, conf_id, password, &request);
    static const char kHex[] = "0123456789abcdef";
    for (size_t i = 0; i < sizeof(bytes); ++i) {
        // Each byte becomes two hex digits, high half first: 0xA7 gives 'a' at 2 * i and '7' at 2
        // * i + 1. The 16 bytes fill 32 characters.
        request.random[2 * i] = kHex[bytes[i] >> 4];
        request.random[2 * i + 1] = kHex[bytes[i] & 15];
    }
    request.access_type = 0; // the native network only: no signal proxy is named
    const uint32_t posted = zel_login_quick_get_tempuserinfo_from_confinfo(&request);
    OPENSSL_cleanse(&request, sizeof(request));
    return run.Finish(posted, LOGIN_E_EVT_QUICK_ANONYMOUS_JOIN_CONF_RESULT, "quick join");
}

// Slider puzzle, its answer, then the SMS with the code; the code comes back.
int VerifyBySms(Run &run, const JoinRequest &j, const HandedText &random, SecretText *code)
{
    // The steps form a chain: the puzzle's event hands on the token for the check, and the check's
    // event hands on the token for the SMS request. The random from the authentication goes into
    // all three requests. Each step waits for its own event before the next is built, and the
    // first failure ends the chain.
    LOGIN_S_ANONYMOUS_SLIDER_PARAM slider{};
    Put(slider.random, random);
    Put(slider.client, kSliderClient);
    uint32_t posted = zel_login_anonymous_get_slider(&slider);
    OPENSSL_cleanse(&slider, sizeof(slider));
    int rc = run.Finish(posted, LOGIN_E_EVT_ANONYMOUSE_GET_SLIDER_RESULT, "slider puzzle");
    if (rc != kExitOk) {
        return rc;
    }
    LOGIN_S_ANONYMOUS_CHECK_SLIDER_PARAM check{};
    // The token is written straight into the request field, so wiping check afterwards also
    // removes this copy of it.
    if (!TakeHandedOn(LOGIN_E_EVT_ANONYMOUSE_GET_SLIDER_RESULT, check.token)) {
        return run.Fail(kExitRefused, "the slider puzzle came without its token");
    }
    // Both casts keep the value: the options limit the position to 100000 and the time to 600000,
    // well inside int32_t.
    check.pointX = static_cast<int32_t>(j.slider_x);
    check.slideTime = static_cast<int32_t>(j.slide_time_ms);
    Put(check.random, random);
    posted = zel_login_anonymous_check_slider(&check);
    OPENSSL_cleanse(&check, sizeof(check));
    rc = run.Finish(posted, LOGIN_E_EVT_ANONYMOUSE_CHECK_SLIDER_RESULT, "slider answer");
    if (rc != kExitOk) {
        return rc;
    }
    LOGIN_S_ANONYMOUS_SMS_PARAM sms{};
    // This is the token of the checked answer, not the puzzle's token used above; the event number
    // selects which one is taken.
    if (!TakeHandedOn(LOGIN_E_EVT_ANONYMOUSE_CHECK_SLIDER_RESULT, sms.sliderToken)) {
        return run.Fail(kExitRefused, "the slider answer came without its token");
    }
    Put(sms.random, random);
    Put(sms.smsNumber, j.sms_number);
    Put(sms.country, j.country);
    posted = zel_login_anonymous_send_sms(&sms);
    // Wiped for the random and the slider token it carries, before the wait for the event starts.
    OPENSSL_cleanse(&sms, sizeof(sms));
    Event e;
    rc = run.Finish(posted, LOGIN_E_EVT_ANONYMOUSE_SEND_SMS_RESULT, "SMS code", &e);
    if (rc != kExitOk) {
        return rc;
    }
    // A failed send still answers 0, with the service's message as its text.
    if (!e.record["message"].asString().empty()) {
        return run.Fail(kExitRefused, "no SMS code was sent: " + e.record["message"].asString());
    }
    std::string error;
    // Read only now, because the guest learns the code from the message that was just sent.
    if (!ReadCode(j.code_env, "SMS code: ", code, &error)) {
        return run.Fail(kExitUsage, error);
    }
    // Refused here because AnonymousJoin later copies the code into verifyCode without looking at
    // the result of Put.
    if (code->size() >= sizeof(LOGIN_S_ANONYMOUS_CONF_INFO_PARAM::verifyCode)) {
        return run.Fail(kExitUsage, "the SMS code is longer than 127 characters");
    }
    return kExitOk;
}

int AnonymousJoin(Run &run, const JoinRequest &j, const std::string &conf_id, const SecretText &password)
{
    const SignInOptions &s = run.options().signin;
    LOGIN_S_ANONYMOUS_SERVER_PARAM server{};
    Put(server.server, s.server);
    server.port = s.port;
    // The authentication call below takes only the conference id and the password, so the server
    // has to be set before it. This call answers at once with a result number and has no event to
    // wait for, which is why it is tested here and not passed to Finish.
    const uint32_t set = zel_login_anonymous_set_server_param(&server);
    if (set != 0) {
        return run.Fail(kExitUsage,
                        std::string("the library refused the server: ") + zel_login_result_text(set));
    }
    Event e;
    // The password is passed as a pointer into the SecretText, so unlike on the other paths there
    // is no request struct to wipe.
    int rc = run.Finish(zel_login_anonymous_auth_conf(conf_id.c_str(), password.c_str()),
                        LOGIN_E_EVT_ANONYMOUSE_AUTH_CONF_RESULT, "anonymous authentication", &e);
    if (rc != kExitOk) {
        return WithServiceWords(run, rc, e.record["errorMsg"]);
    }
    HandedText random;
    // The random ties the later requests to this authentication; without it neither the SMS steps
    // nor the final request can be made.
    if (!TakeHandedOn(LOGIN_E_EVT_ANONYMOUSE_AUTH_CONF_RESULT, &random)) {
        return run.Fail(kExitRefused, "the authentication came without its random");
    }
    SecretText code;
    // Without an SMS number VerifyBySms is skipped, rc stays kExitOk and code stays empty, so the
    // final request goes out with an empty verifyCode.
    if (!j.sms_number.empty() && (rc = VerifyBySms(run, j, random, &code)) != kExitOk) {
        return rc;
    }
    LOGIN_S_ANONYMOUS_CONF_INFO_PARAM info{};
    Put(info.random, random);
    Put(info.verifyCode, code);
    Put(info.userAgent, "zel-login");
    Put(info.server, s.server);
    info.port = s.port;
    const uint32_t posted = zel_login_anonymous_get_conf_info(&info);
    // By now info holds the random and perhaps the SMS code, so it is wiped before waiting for the
    // answer.
    OPENSSL_cleanse(&info, sizeof(info));
    return run.Finish(posted, LOGIN_E_EVT_ANONYMOUSE_GET_CONF_INFO_RESULT, "anonymous join");
}

} // namespace

int RunJoin(int argc, char **argv, int first)
{
    // Declared before run, so that it is destroyed after the Run whose option callbacks point to
    // it.
    JoinRequest j;
    Run run(kJoinCmd, JoinOptions(&j));
    int rc = run.Begin(argc, argv, first);
    if (rc >= 0) {
        return rc;
    }
    // The default path is covered too: --sms without --anonymous is an error and does not switch
    // the path by itself.
    if (j.path != JoinPath::Anonymous &&
        (!j.sms_number.empty() || !j.country.empty() || !j.code_env.empty())) {
        return run.Fail(kExitUsage, "--sms, --country and --code-env belong to --anonymous");
    }
    // There is no prompt for the slider answer, so it is demanded before the first exchange and
    // not after the puzzle has been fetched.
    if (!j.sms_number.empty() && !j.slider_x_given) {
        return run.Fail(kExitUsage, "--sms needs --slider-x, the answer to the slider puzzle");
    }
    const RequestOptions &r = run.options().request;
    // Uses >= because the terminating zero needs a place: 255 characters fill a field of 256
    // bytes.
    if (run.options().signin.server.size() >= sizeof(LOGIN_S_CONFINFO_PARAM::server_url)) {
        return run.Fail(kExitUsage, "--server is longer than 255 characters");
    }
    SecretText password;
    // Comes after the option checks, so nobody is asked for a password in a run that would be
    // refused anyway. The two sizes are those of the request fields that FillConfInfo fills.
    if ((rc = ReadConference(run, sizeof(LOGIN_S_CONFINFO_PARAM::conf_id),
                             sizeof(LOGIN_S_CONFINFO_PARAM::conf_pwd), &password)) != kExitOk) {
        return rc;
    }
    // Every path is named and there is no default label, so a compiler can warn when a new
    // JoinPath is not handled here. TemporaryUser leaves the switch and is served by the last
    // return.
    switch (j.path) {
    case JoinPath::Quick:
        return QuickJoin(run, r.conf_id, password);
    case JoinPath::Anonymous:
        return AnonymousJoin(run, j, r.conf_id, password);
    case JoinPath::TemporaryUser:
        break;
    }
    return JoinAsTemporaryUser(run, r.conf_id, password);
}

} // namespace zelcli
