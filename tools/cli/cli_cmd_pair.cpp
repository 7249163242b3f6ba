// cli_cmd_pair.cpp - pair: signs in, then pairs this controller with a room
// device step by step, printing each step's event:
//   slider puzzle -> slider check (token) -> pairing code (credential)
//   -> offline binding (JWT) -> pairing authentication -> link report.
// --unbind removes the link instead. The pairing code shown on the room
// device is a secret: read from the environment, a non-terminal stdin or
// the terminal, never from the command line.
#include "cli_commands.h"
#include "cli_run.h"
#include "cli_secret.h"

#include <zel_login/zel_login.h>

#include <openssl/crypto.h>

#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <mutex>
#include <string>
#include <utility>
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
                          "from the first line of stdin when stdin is not a terminal and the password\n"
                          "does not come from stdin, else asked for on the terminal without echo. It is\n"
                          "sent as the pairing code and as the offline binding's verify code.\n"
                          "The simulator: sign in as alice / wonderland-42; any puzzle position and any\n"
                          "pairing code are accepted, and each step accepts only what the step before\n"
                          "handed out.\n"};

// The slider puzzle's image size in pixels, and what it is asked for.
constexpr uint32_t kPuzzleWidth = 320;
constexpr uint32_t kPuzzleHeight = 160;
constexpr const char *kPuzzleBusiness = "controller-pairing";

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
             return ParseText(v, sizeof(PairLink::agent) - 1, &p->agent, why);
         }},
        {"pairing-mode", "N", "the link's pairing mode (default 0)", number(&p->pairing_mode)},
        {"unbind", nullptr, "remove the link of this account, agent and device instead",
         [p](const std::string &, std::string *) { return p->unbind = true; }},
    };
}

// A secret of any length that one step hands the next; wiped when it goes.
class WipedText
{
  public:
    WipedText() = default;
    WipedText(const char *text, size_t size)
    {
        bytes_.reserve(size + 1); // one block: no unwiped copy is left behind
        bytes_.assign(text, text + size);
        bytes_.push_back('\0');
    }
    ~WipedText() { Wipe(); }
    WipedText(WipedText &&other) noexcept : bytes_(std::move(other.bytes_)) {}
    WipedText &operator=(WipedText &&other) noexcept
    {
        Wipe();
        bytes_ = std::move(other.bytes_);
        return *this;
    }
    WipedText(const WipedText &) = delete;
    WipedText &operator=(const WipedText &) = delete;

    const char *c_str() const { return bytes_.empty() ? "" : bytes_.data(); }
    size_t size() const { return bytes_.empty() ? 0 : bytes_.size() - 1; }

  private:
    void Wipe()
    {
        if (!bytes_.empty()) {
            OPENSSL_cleanse(bytes_.data(), bytes_.size());
        }
    }
    std::vector<char> bytes_;
};

// The printed events hide their secrets, so the extended callback keeps the
// ones the next step sends (slider token, credential, JWT) from the bodies
// while those are valid. It runs on the notify thread right after the plain
// callback that queued the event for the main thread, hence Take's wait.
class StepSecrets
{
  public:
    StepSecrets() { g_self.store(this); }
    ~StepSecrets() { g_self.store(nullptr); }
    StepSecrets(const StepSecrets &) = delete;
    StepSecrets &operator=(const StepSecrets &) = delete;

    static void OnEvent(uint32_t id, uint32_t param1, uint32_t, void *body)
    {
        StepSecrets *self = g_self.load();
        if (self == nullptr || param1 != 0) {
            return;
        }
        for (const Row &row : kRows) {
            if (row.id == id) {
                size_t size = 0;
                const char *text = body != nullptr ? row.secret(body, &size) : "";
                std::lock_guard<std::mutex> lock(self->mu_);
                self->kept_.emplace_back(id, WipedText(text, size));
                self->cv_.notify_all();
            }
        }
    }

    // The secret of the `id` event the main thread has just seen succeed;
    // false when it did not come within a short bounded wait.
    bool Take(uint32_t id, WipedText *out)
    {
        std::unique_lock<std::mutex> lock(mu_);
        const auto has = [this, id] {
            for (const auto &k : kept_) {
                if (k.first == id) {
                    return true;
                }
            }
            return false;
        };
        if (!cv_.wait_for(lock, std::chrono::seconds(5), has)) {
            return false;
        }
        // Anything kept before it belongs to an event no step waits for.
        while (kept_.front().first != id) {
            kept_.pop_front();
        }
        *out = std::move(kept_.front().second);
        kept_.pop_front();
        return true;
    }

  private:
    struct Row {
        uint32_t id;
        const char *(*secret)(const void *body, size_t *size);
    };
    template <size_t N> static const char *Field(const char (&field)[N], size_t *size)
    {
        *size = strnlen(field, N);
        return field;
    }
    static constexpr Row kRows[] = {
        {LOGIN_E_EVT_CHECK_CONTROLLER_SLIDER_RESULT,
         [](const void *b, size_t *n) { return Field(static_cast<const SliderCheckResult *>(b)->token, n); }},
        {LOGIN_E_EVT_REQUEST_CREDENTIAL_RESULT,
         [](const void *b, size_t *n) {
             return Field(static_cast<const CredentialResult *>(b)->credential, n);
         }},
        {LOGIN_E_EVT_REQUEST_OFFLINE_PAIR_RESULT,
         [](const void *b, size_t *n) {
             const char *jwt = static_cast<const OfflinePairResult *>(b)->jwtToken;
             *n = jwt != nullptr ? std::strlen(jwt) : 0;
             return jwt != nullptr ? jwt : "";
         }},
    };

    static std::atomic<StepSecrets *> g_self;
    std::mutex mu_;
    std::condition_variable cv_;
    std::deque<std::pair<uint32_t, WipedText>> kept_;
};

std::atomic<StepSecrets *> StepSecrets::g_self{nullptr};

// A bounded copy into a record field; false when the text does not fit.
template <size_t N> bool Put(char (&field)[N], const char *text, size_t size)
{
    if (size >= N) {
        return false;
    }
    std::memcpy(field, text, size);
    return true;
}
template <size_t N> bool Put(char (&field)[N], const std::string &text)
{
    return Put(field, text.data(), text.size());
}

bool ReadPairingCode(const Options &o, const PairOptions &own, SecretText *code, std::string *error)
{
    if (!own.code_env.empty()) {
        return code->FromEnvironment(own.code_env, error);
    }
    if (!o.signin.password_stdin && isatty(STDIN_FILENO) == 0) {
        return code->FromStream(stdin, error);
    }
    if (!code->FromTerminal("Pairing code shown on the room device: ", error)) {
        *error = "no terminal to ask for the pairing code: use --code-env VAR";
        return false;
    }
    return true;
}

// A step whose event carries what the next step sends: waits for the event
// and takes that secret from `secrets`; `carries` names it for the message.
int CarryingStep(Run &run, StepSecrets &secrets, uint32_t posted, uint32_t event, const char *what,
                 const char *carries, WipedText *kept)
{
    const int rc = run.Finish(posted, event, what);
    if (rc != kExitOk) {
        return rc;
    }
    if (!secrets.Take(event, kept)) {
        return run.Fail(kExitTimeout, std::string(what) + ": its answer was not handed over in time");
    }
    if (kept->size() == 0) {
        return run.Fail(kExitRefused, std::string(what) + ": the service's answer carried no " + carries);
    }
    return kExitOk;
}

int ReportLink(Run &run, const PairOptions &own)
{
    const Options &o = run.options();
    auto *link = static_cast<PairLink *>(std::calloc(1, sizeof(PairLink)));
    if (link == nullptr) {
        return run.Fail(kExitUsage, "out of memory");
    }
    if (!Put(link->user, o.signin.account) || !Put(link->agent, own.agent) ||
        !Put(link->device_id, o.common.device_id)) {
        std::free(link);
        return run.Fail(kExitUsage, "the account or --device-id is too long for a link");
    }
    link->pairing_mode = own.pairing_mode;
    PairLinkReport report{1, link};
    const uint32_t posted = zel_login_report_link_info(&report);
    if (posted != 0) {
        std::free(link); // the module took it over only when the post succeeded
    }
    return run.Finish(posted, LOGIN_E_EVT_REPORT_PAIR_LINK_INFO_RESULT, "link report");
}

int Unbind(Run &run, const PairOptions &own)
{
    const Options &o = run.options();
    PairLinkUnbind request{};
    if (!Put(request.link_unbind_user, o.signin.account) || !Put(request.agent, own.agent) ||
        !Put(request.device_id, o.common.device_id)) {
        return run.Fail(kExitUsage, "the account or --device-id is too long for a link");
    }
    return run.Finish(zel_login_unbind_pair_link(&request), LOGIN_E_EVT_UNBIND_PAIR_LINK_INFO_RESULT,
                      "unbinding");
}

int Pair(Run &run, const PairOptions &own, StepSecrets &secrets)
{
    const Options &o = run.options();
    SecretText code;
    std::string error;
    if (!ReadPairingCode(o, own, &code, &error)) {
        return run.Fail(kExitUsage, error);
    }
    if (code.empty() || code.size() >= sizeof(CredentialReq::pair_code)) {
        return run.Fail(kExitUsage, "the pairing code needs 1 to 31 characters");
    }
    if (o.common.device_id.size() >= sizeof(CredentialReq::device_id)) {
        return run.Fail(kExitUsage, "--device-id is longer than 127 characters");
    }
    ControllerSliderReq puzzle{};
    (void)Put(puzzle.business, kPuzzleBusiness);
    (void)Put(puzzle.userKey, o.signin.account.substr(0, sizeof(puzzle.userKey) - 1));
    puzzle.width = kPuzzleWidth;
    puzzle.height = kPuzzleHeight;
    Event slider;
    int rc = run.Finish(zel_login_request_controller_slider(&puzzle),
                        LOGIN_E_EVT_REQUEST_CONTROLLER_SLIDER_RESULT, "slider request", &slider);
    if (rc != kExitOk) {
        return rc;
    }

    ControllerSliderCheck check{};
    (void)Put(check.verificationId, slider.record["verificationId"].asString());
    check.pointX = own.point_x;
    check.slideTime = own.slide_ms;
    WipedText slide_token;
    rc = CarryingStep(run, secrets, zel_login_check_controller_slider(&check),
                      LOGIN_E_EVT_CHECK_CONTROLLER_SLIDER_RESULT, "slider check", "token", &slide_token);
    if (rc != kExitOk) {
        return rc;
    }

    CredentialReq ask{};
    (void)Put(ask.verification_token, slide_token.c_str(), slide_token.size());
    (void)Put(ask.pair_code, code.c_str(), code.size());
    (void)Put(ask.device_id, o.common.device_id);
    ask.client_type = own.client_type;
    ask.force_pairing = own.force ? 1 : 0;
    const uint32_t asked = zel_login_request_credential(&ask);
    OPENSSL_cleanse(&ask, sizeof(ask));
    WipedText credential;
    rc = CarryingStep(run, secrets, asked, LOGIN_E_EVT_REQUEST_CREDENTIAL_RESULT, "pairing code",
                      "credential", &credential);
    if (rc != kExitOk) {
        return rc;
    }

    OfflinePairReq bind{};
    bind.client_type = own.client_type;
    (void)Put(bind.verify_code, code.c_str(), code.size());
    (void)Put(bind.device_id, o.common.device_id);
    (void)Put(bind.credential, credential.c_str(), credential.size());
    const uint32_t bound = zel_login_request_offline_pair(&bind);
    OPENSSL_cleanse(&bind, sizeof(bind));
    WipedText jwt;
    rc = CarryingStep(run, secrets, bound, LOGIN_E_EVT_REQUEST_OFFLINE_PAIR_RESULT, "offline pairing", "JWT",
                      &jwt);
    if (rc != kExitOk) {
        return rc;
    }

    rc = run.Finish(zel_login_offline_pair_auth(jwt.c_str()), LOGIN_E_EVT_REQUEST_OFFLINE_PAIR_RESULT,
                    "pairing authentication");
    return rc != kExitOk ? rc : ReportLink(run, own);
}

} // namespace

int RunPair(int argc, char **argv, int first)
{
    PairOptions own;
    StepSecrets secrets; // outlives the run, whose end stops the callbacks
    Run run(kPairCmd, OwnOptions(&own));
    const int rc = run.Begin(argc, argv, first);
    if (rc >= 0) {
        return rc;
    }
    if (own.unbind) {
        return Unbind(run, own);
    }
    const uint32_t registered = zel_login_register_process_notifiy_ex(&StepSecrets::OnEvent);
    if (registered != 0) {
        return run.Fail(kExitNoAnswer,
                        std::string("the callback was refused: ") + zel_login_result_text(registered));
    }
    return Pair(run, own, secrets);
}

} // namespace zelcli
