// cli_cmd_pair.cpp - pair: signs in, then pairs this controller with a room
// device step by step, printing each step's event:
//   slider puzzle -> slider check (token) -> pairing code (credential)
//   -> offline binding (JWT) -> pairing authentication -> link report.
// --unbind removes the link instead. The pairing code shown on the room
// device is a secret: read from the environment, a non-terminal stdin or
// the terminal, never from the command line.
#include "cli_commands.h"
#include "cli_fields.h"
#include "cli_handoff.h"
#include "cli_run.h"
#include "cli_secret.h"

#include <zel_login/zel_login.h>

#include <openssl/crypto.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace zelcli
{
namespace
{

const Command kPairCmd = {"pair",
                          "sign in, then pair this controller with a room device (or --unbind the link)",
                          kCommonGroup | kServerGroup | kSignInGroup,
                          true,
                          nullptr,
                          "Steps: slider puzzle, slider check (--point-x, --slide-ms), the pairing code\n"
                          "(its credential), offline binding with code and credential, pairing\n"
                          "authentication with the JWT the binding returned, and the report of the\n"
                          "link (the account, --agent, --device-id). --unbind removes that link instead.\n"
                          "The pairing code shown on the room device is read from --code-env VAR, else\n"
                          "asked for on the terminal without echo; when stdin is not a terminal, its\n"
                          "next line is the code (after the password line with --password-stdin). It is\n"
                          "sent as the pairing code and as the offline binding's verify code.\n"
                          "The simulator: sign in as alice / wonderland-42; any puzzle position and any\n"
                          "pairing code are accepted, and each step accepts only what the step before\n"
                          "handed out.\n"};

// The slider puzzle's image size in pixels, and what it is asked for.
constexpr uint32_t kPuzzleWidth = 320;
constexpr uint32_t kPuzzleHeight = 160;
constexpr const char *kPuzzleBusiness = "controller-pairing";

// Holds only what is particular to pairing; the account and the device id come from the sign-in
// and common options. The defaults are repeated in the help texts of OwnOptions, so change both
// together.
struct PairOptions {
    std::string code_env;
    uint32_t point_x = 0;
    uint32_t slide_ms = 1000;
    uint32_t client_type = 0;
    bool force = false;
    std::string agent = "zel-login-cli";
    uint32_t pairing_mode = 0;
    bool unbind = false;
};

std::vector<OwnOption> OwnOptions(PairOptions *p)
{
    // Makes the callback for a plain number option. The inner lambda keeps its own copy of the
    // pointer, as it is called long after this function has returned; a reference to out would
    // dangle.
    auto number = [](uint32_t *out) {
        return [out](const std::string &v, std::string *) { return ParseNumber(v, 0, UINT32_MAX, out); };
    };
    return {
        {"code-env", "VAR", "read the pairing code from environment variable VAR",
         [p](const std::string &v, std::string *why) { return ParseText(v, 0, &p->code_env, why); }},
        {"point-x", "PX", "where the puzzle piece was slid to (default 0)", number(&p->point_x)},
        {"slide-ms", "MS", "how long the slide took (default 1000)", number(&p->slide_ms)},
        {"client-type", "N", "client type of this controller (default 0)", number(&p->client_type)},
        {"force", nullptr, "pair even when the room device is paired already",
         [p](const std::string &, std::string *) { return p->force = true; }},
        {"agent", "NAME", "the link's agent (default zel-login-cli)",
         [p](const std::string &v, std::string *why) {
             // Bounded by the link's field here, so the later Put of the agent cannot fail for its
             // length. That is why the messages in ReportLink and Unbind name only the account and
             // --device-id.
             return ParseText(v, sizeof(PairLink::agent) - 1, &p->agent, why);
         }},
        {"pairing-mode", "N", "the link's pairing mode (default 0)", number(&p->pairing_mode)},
        {"unbind", nullptr, "remove the link of this account, agent and device instead",
         [p](const std::string &, std::string *) { return p->unbind = true; }},
    };
}

// A step whose event hands on what the next step sends (cli_handoff.h):
// waits for the event and takes that secret; `carries` names it.
int CarryingStep(Run &run, uint32_t posted, uint32_t event, const char *what, const char *carries,
                 HandedText *kept)
{
    // The event number serves twice: Finish waits for that event, then TakeHandedOn uses the same
    // number to find the secret it left. The secret is taken only after success, so on any other
    // result kept is not filled and the caller must not use it.
    const int rc = run.Finish(posted, event, what);
    if (rc != kExitOk) {
        return rc;
    }
    // An answer can report success and still lack the secret; stopping here keeps the next step
    // from being sent with an empty value.
    if (!TakeHandedOn(event, kept)) {
        return run.Fail(kExitRefused, std::string(what) + ": the service's answer carried no " + carries);
    }
    return kExitOk;
}

int ReportLink(Run &run, const PairOptions &own)
{
    const Options &o = run.options();
    // Taken from the C heap because the module takes the link over when the post succeeds, while
    // this function releases it with std::free when it does not. calloc also leaves every field
    // that is not set below at zero.
    auto *link = static_cast<PairLink *>(std::calloc(1, sizeof(PairLink)));
    if (link == nullptr) {
        return run.Fail(kExitUsage, "out of memory");
    }
    // Nothing has been posted yet, so the link still belongs to this function and is freed before
    // the return.
    if (!Put(link->user, o.signin.account) || !Put(link->agent, own.agent) ||
        !Put(link->device_id, o.common.device_id)) {
        std::free(link);
        return run.Fail(kExitUsage, "the account or --device-id is too long for a link");
    }
    link->pairing_mode = own.pairing_mode;
    // Only the link changes owner; the report around it, with its count of one, stays on the
    // stack.
    PairLinkReport report{1, link};
    const uint32_t posted = zel_login_report_link_info(&report);
    // After a successful post the link must not be read or freed here any more. A failed post
    // still goes on to Finish, which turns its number into the exit code.
    if (posted != 0) {
        std::free(link); // the module took it over only when the post succeeded
    }
    return run.Finish(posted, LOGIN_E_EVT_REPORT_PAIR_LINK_INFO_RESULT, "link report");
}

int Unbind(Run &run, const PairOptions &own)
{
    const Options &o = run.options();
    // Names the link by the same three values that ReportLink sends: account, agent and device id.
    // A link reported with its own --agent therefore needs that --agent again to be found. The
    // request is a plain local struct and nothing in it changes owner.
    PairLinkUnbind request{};
    if (!Put(request.link_unbind_user, o.signin.account) || !Put(request.agent, own.agent) ||
        !Put(request.device_id, o.common.device_id)) {
        return run.Fail(kExitUsage, "the account or --device-id is too long for a link");
    }
    return run.Finish(zel_login_unbind_pair_link(&request), LOGIN_E_EVT_UNBIND_PAIR_LINK_INFO_RESULT,
                      "unbinding");
}

int Pair(Run &run, const PairOptions &own)
{
    const Options &o = run.options();
    SecretText code;
    std::string error;
    // Read before the first exchange, so a missing or overlong code ends the run before any
    // pairing request is posted. The code is kept for the whole function because two steps send
    // it.
    if (!ReadCode(own.code_env, "Pairing code shown on the room device: ", &code, &error)) {
        return run.Fail(kExitUsage, error);
    }
    if (code.empty() || code.size() >= sizeof(CredentialReq::pair_code)) {
        return run.Fail(kExitUsage, "the pairing code needs 1 to 31 characters");
    }
    // Checked once here because the device id goes into the credential and the binding requests
    // below, where the result of Put is not looked at.
    if (o.common.device_id.size() >= sizeof(CredentialReq::device_id)) {
        return run.Fail(kExitUsage, "--device-id is longer than 127 characters");
    }
    ControllerSliderReq puzzle{};
    Put(puzzle.business, kPuzzleBusiness);
    // An account longer than userKey is cut to fit and not refused. ReportLink needs the full
    // account and refuses one that is too long.
    Put(puzzle.userKey, o.signin.account.substr(0, sizeof(puzzle.userKey) - 1));
    puzzle.width = kPuzzleWidth;
    puzzle.height = kPuzzleHeight;
    Event slider;
    int rc = run.Finish(zel_login_request_controller_slider(&puzzle),
                        LOGIN_E_EVT_REQUEST_CONTROLLER_SLIDER_RESULT, "slider request", &slider);
    if (rc != kExitOk) {
        return rc;
    }

    ControllerSliderCheck check{};
    // The id ties the answer to the puzzle just requested. It is read from the event's record,
    // whereas the secrets of the later steps come through TakeHandedOn.
    Put(check.verificationId, slider.record["verificationId"].asString());
    check.pointX = own.point_x;
    check.slideTime = own.slide_ms;
    HandedText slide_token;
    rc = CarryingStep(run, zel_login_check_controller_slider(&check),
                      LOGIN_E_EVT_CHECK_CONTROLLER_SLIDER_RESULT, "slider check", "token", &slide_token);
    if (rc != kExitOk) {
        return rc;
    }

    CredentialReq ask{};
    // Proof of the slider check: the credential is asked for with the token that step handed on,
    // so the two cannot change places.
    Put(ask.verification_token, slide_token);
    Put(ask.pair_code, code);
    Put(ask.device_id, o.common.device_id);
    ask.client_type = own.client_type;
    ask.force_pairing = own.force ? 1 : 0;
    const uint32_t asked = zel_login_request_credential(&ask);
    // Holds the slider token and the pairing code, so it is wiped before the wait, whether or not
    // the post succeeded.
    OPENSSL_cleanse(&ask, sizeof(ask));
    HandedText credential;
    rc = CarryingStep(run, asked, LOGIN_E_EVT_REQUEST_CREDENTIAL_RESULT, "pairing code", "credential",
                      &credential);
    if (rc != kExitOk) {
        return rc;
    }

    OfflinePairReq bind{};
    bind.client_type = own.client_type;
    // The same code that was sent as pair_code, now next to the credential obtained with it.
    // Client type and device id repeat the values of the credential request.
    Put(bind.verify_code, code);
    Put(bind.device_id, o.common.device_id);
    Put(bind.credential, credential);
    const uint32_t bound = zel_login_request_offline_pair(&bind);
    OPENSSL_cleanse(&bind, sizeof(bind));
    HandedText jwt;
    rc = CarryingStep(run, bound, LOGIN_E_EVT_REQUEST_OFFLINE_PAIR_RESULT, "offline pairing", "JWT", &jwt);
    if (rc != kExitOk) {
        return rc;
    }

    // This step is answered by the same event number as the binding before it. It may be posted
    // only after CarryingStep has taken the binding's answer, or the two answers could not be told
    // apart by their number.
    rc = run.Finish(zel_login_offline_pair_auth(jwt.c_str()), LOGIN_E_EVT_REQUEST_OFFLINE_PAIR_RESULT,
                    "pairing authentication");
    // The link is reported only once the authentication has succeeded; otherwise its exit code is
    // returned and no link is sent.
    return rc != kExitOk ? rc : ReportLink(run, own);
}

} // namespace

int RunPair(int argc, char **argv, int first)
{
    // Declared before run, whose option callbacks write into it through a pointer.
    PairOptions own;
    Run run(kPairCmd, OwnOptions(&own));
    const int rc = run.Begin(argc, argv, first);
    if (rc >= 0) {
        return rc;
    }
    // Decided before Pair is entered, so --unbind never asks for a pairing code.
    if (own.unbind) {
        return Unbind(run, own);
    }
    return Pair(run, own);
}

} // namespace zelcli
