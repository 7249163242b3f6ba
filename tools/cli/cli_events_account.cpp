// cli_events_account.cpp - how the events of account self-service show:
// registration, passwords, user information and corporations. Tokens and
// codes show hidden; the tokens a dialogue needs next are handed on
// (cli_handoff.h).
#include "cli_event_format.h"
#include "cli_handoff.h"
#include "cli_names.h"

#include <zel_login/zel_login.h>

namespace zelcli
{
namespace
{

// The events that carry a bare token text: char[512].
constexpr size_t kTokenWidth = 512;

// Views the event body as the bare token text it is. The result points into the body, so it is
// good only while the body is, and readers must bound it by kTokenWidth.
const char *TokenText(const void *body)
{
    return static_cast<const char *>(body);
}

// Shows the token's length without passing the token on; HandedTokenRecord is the variant that
// also keeps it.
Json::Value TokenRecord(const void *body)
{
    Json::Value rec;
    rec["token"] = HiddenField(TokenText(body), kTokenWidth);
    return rec;
}

// A token the next step presents: shown hidden, kept for the dialogue.
template <uint32_t kEvent> Json::Value HandedTokenRecord(const void *body)
{
    // Record functions receive the body but not the event id, so the id comes in as a template
    // argument. That gives each event its own plain function to put in the table.
    HandOn(kEvent, TokenText(body), kTokenWidth);
    return TokenRecord(body);
}

// Picks the success text or the failure text with the result described. `done` is built by the
// caller before the result is checked, so it must be harmless to compute for a failed event, whose
// record may lack members.
std::string Outcome(const Event &e, const std::string &done, const char *failed)
{
    return e.result == 0 ? done : std::string(failed) + ": " + DescribeResult(e.result);
}

// Sent, or refused as too soon: the wait before the service sends another.
std::string NextCodeAfter(uint32_t seconds)
{
    // 60 gives " (a new one after 60 s)"; zero adds nothing.
    return seconds != 0 ? " (a new one after " + std::to_string(seconds) + " s)" : "";
}

// ---- registration ----------------------------------------------------------------------

Json::Value SliderRecord(const void *body)
{
    const auto *s = static_cast<const LOGIN_S_REG_SLIDER_RESULT *>(body);
    // The real token is kept aside here, while the body is valid; the record below gets just its
    // length.
    HandOn(LOGIN_E_EVT_REG_REQUEST_SLIDER_RESULT, s->token);
    Json::Value rec;
    rec["token"] = HIDDEN(s->token);
    rec["pointY"] = s->pointY;
    rec["expire"] = s->expire;
    rec["siteDomain"] = Text(s->siteDomain);
    // The pictures are for a person to solve; a line names their sizes.
    rec["shadowImageChars"] =
        static_cast<Json::UInt64>(s->shadowImage != nullptr ? strlen(s->shadowImage) : 0);
    rec["cutImageChars"] = static_cast<Json::UInt64>(s->cutImage != nullptr ? strlen(s->cutImage) : 0);
    return rec;
}

std::string SliderPretty(const Event &e)
{
    // After a failure pointY may be missing; it then reads as "" and Outcome discards the
    // sentence.
    return Outcome(e, "Slider puzzle received (piece at y " + e.record["pointY"].asString() + ")",
                   "Slider request failed");
}

std::string CheckSliderPretty(const Event &e)
{
    // The validity time comes in the event's second parameter, not in the record.
    return Outcome(e, "Slider solved (valid for " + std::to_string(e.param2) + " s)", "Slider check failed");
}

Json::Value CodeSentRecord(const void *body)
{
    Json::Value rec;
    // The registration server host, as a terminated text.
    const auto *host = static_cast<const char *>(body);
    // sizeof on the struct member takes the field's width without needing an object, so the read
    // stays bounded if that field is resized.
    rec["server"] = std::string(host, strnlen(host, sizeof(LOGIN_S_REGISTER_SERVER_PARAM::server_addr)));
    return rec;
}

std::string CodeSentPretty(const Event &e)
{
    // The wait is appended after Outcome, so it shows both when a code was sent and when the
    // request was refused.
    return Outcome(e, "Verification code sent", "Sending the verification code failed") +
           NextCodeAfter(e.param2);
}

std::string PreVerifyPretty(const Event &e)
{
    return Outcome(e, "Verification code accepted", "Verification code refused");
}

// The token is shown hidden and not handed on, unlike that of the slider steps.
Json::Value RegisteredRecord(const void *body)
{
    const auto *r = static_cast<const LOGIN_S_USER_REGISTER_RESULT *>(body);
    Json::Value rec;
    rec["token"] = HIDDEN(r->token);
    rec["requestId"] = Text(r->requestId);
    return rec;
}

std::string RegisteredPretty(const Event &e)
{
    return Outcome(e, "Account registered", "Registration failed");
}

// ---- passwords -------------------------------------------------------------------------

Json::Value PwdCodeRecord(const void *body)
{
    const auto *r = static_cast<const LOGIN_S_PWD_SEND_CODE_RESULT *>(body);
    Json::Value rec;
    // leftTime is a number, so it stays in the record even when zero, and PwdCodePretty reads it
    // as the wait.
    rec["leftTime"] = r->leftTime;
    rec["bindPhone"] = Text(r->bindPhone);
    rec["bindEmail"] = Text(r->bindEmail);
    return rec;
}

std::string PwdCodePretty(const Event &e)
{
    const Json::Value &r = e.record;
    // CaptureEvent has removed empty members by now; a missing one reads as "".
    const std::string phone = r["bindPhone"].asString(), email = r["bindEmail"].asString();
    // The phone wins when both are present; with neither, the text names no destination.
    const std::string to = !phone.empty() ? phone : email;
    // With a phone ending in 34 and leftTime 60, the line reads "Verification code sent to ...34
    // (a new one after 60 s)".
    return Outcome(e, "Verification code sent" + (to.empty() ? std::string() : " to " + to),
                   "Sending the verification code failed") +
           NextCodeAfter(r["leftTime"].asUInt());
}

std::string PwdCheckPretty(const Event &e)
{
    return Outcome(e, "Verification code accepted", "Verification code refused");
}

std::string ResetPretty(const Event &e)
{
    return Outcome(e, "Password reset", "Password reset failed");
}

std::string ChangedPretty(const Event &e)
{
    return Outcome(e, "Password changed", "Password change failed");
}

// ---- user information ------------------------------------------------------------------

// The client asks for one user at a time: the body's first entry is it.
Json::Value UserInfoRecord(const void *body)
{
    // The body is read as a single LOGIN_S_USER_INFO, which matches the single entry RunUserInfo
    // asks for. Text bounds each field by its own array, so an unterminated field cannot run into
    // the next one.
    const auto *u = static_cast<const LOGIN_S_USER_INFO *>(body);
    Json::Value rec;
    rec["id"] = Text(u->id);
    rec["account"] = Text(u->account);
    rec["name"] = Text(u->name);
    rec["englishName"] = Text(u->englishName);
    rec["email"] = Text(u->email);
    rec["phone"] = Text(u->phone);
    rec["deptName"] = Text(u->deptName);
    rec["number"] = Text(u->number);
    rec["vmrId"] = Text(u->vmrId);
    rec["signature"] = Text(u->signature);
    rec["title"] = Text(u->title);
    rec["thirdAccount"] = Text(u->thirdAccount);
    rec["description"] = Text(u->description);
    rec["type"] = Text(u->type);
    rec["userType"] = Text(u->userType);
    rec["updateTime"] = static_cast<Json::UInt64>(u->updateTime);
    return rec;
}

std::string UserInfoPretty(const Event &e)
{
    if (e.result != 0) {
        return "User information query failed: " + DescribeResult(e.result);
    }
    std::string text = "User information";
    // Members come in name order, not in the order UserInfoRecord set them. A null record has no
    // names, which leaves the heading alone.
    for (const std::string &name : e.record.getMemberNames()) {
        const Json::Value &v = e.record[name];
        if (!(v.isString() && v.asString().empty())) {
            // Values line up in one column: "id" is followed by 12 spaces and "englishName" by 3.
            // A name of 14 characters or more would still get one space.
            text += "\n  " + name + std::string(name.size() < 14 ? 14 - name.size() : 1, ' ') + v.asString();
        }
    }
    return text;
}

// ---- corporations ----------------------------------------------------------------------

Json::Value CorpRecord(const void *body)
{
    const auto *r = static_cast<const LOGIN_S_REGISTER_CORP_RESULT *>(body);
    Json::Value rec;
    rec["value"] = Text(r->value);
    rec["requestId"] = Text(r->requestId);
    return rec;
}

std::string CorpPretty(const Event &e)
{
    // On failure the missing "value" reads as "" and the whole success text is dropped.
    return Outcome(e, "Corporation registered: " + e.record["value"].asString(),
                   "Registering the corporation failed");
}

std::string CancelPretty(const Event &e)
{
    return Outcome(e, "Corporation cancelled", "Cancelling the corporation failed");
}

Json::Value ApplicantsRecord(const void *body)
{
    const auto *list = static_cast<const LOGIN_S_CORP_APPLICANT_LIST *>(body);
    Json::Value rec;
    rec["offset"] = list->offset;
    rec["limit"] = list->limit;
    // This is the count the list itself reports; it may differ from the number of entries copied
    // below.
    rec["count"] = list->count;
    Json::Value entries(Json::arrayValue);
    // Three limits end the loop: a null entries pointer, the stated entry_count and the fixed
    // maximum. An entry_count above LOGIN_MAX_CORP_APPLICANT_NUM is thus cut to that maximum.
    for (uint32_t i = 0;
         list->entries != nullptr && i < list->entry_count && i < LOGIN_MAX_CORP_APPLICANT_NUM; ++i) {
        const LOGIN_S_CORP_APPLICANT &a = list->entries[i];
        Json::Value entry;
        entry["id"] = Text(a.id);
        entry["inviteeName"] = Text(a.inviteeName);
        entry["deptFullName"] = Text(a.deptFullName);
        entry["inviteeContact"] = Text(a.inviteeContact);
        entry["description"] = Text(a.description);
        entry["auditor"] = Text(a.auditor);
        entry["inviterName"] = Text(a.inviterName);
        entry["applicationTime"] = static_cast<Json::Int64>(a.applicationTime);
        entry["status"] = a.status;
        entry["auditTime"] = static_cast<Json::Int64>(a.auditTime);
        entries.append(entry);
    }
    rec["applicants"] = entries;
    return rec;
}

std::string ApplicantsPretty(const Event &e)
{
    if (e.result != 0) {
        return "Listing the applicants failed: " + DescribeResult(e.result);
    }
    // An empty applicants array was dropped by CaptureEvent; the null read here has size 0 and the
    // loop below does nothing.
    const Json::Value &list = e.record["applicants"];
    // Two copied entries and a count of 7 give "2 of 7 applicants".
    std::string text = std::to_string(list.size()) + " of " + e.record["count"].asString() + " applicants";
    for (const Json::Value &a : list) {
        text += "\n  " + a["id"].asString() + "  " + a["inviteeName"].asString() + "  " +
                a["inviteeContact"].asString() + "  " + a["deptFullName"].asString();
    }
    return text;
}

std::string DealPretty(const Event &e)
{
    // param2 tells which decision was carried out: nonzero for accepting, zero for rejecting. It
    // matters only when the result is 0.
    return Outcome(e, e.param2 != 0 ? "Accepted" : "Rejected", "Deciding on the applicant failed");
}

std::string DealAllPretty(const Event &e)
{
    return Outcome(e, e.param2 != 0 ? "Accepted every applicant" : "Rejected every applicant",
                   "Deciding on the applicants failed");
}

} // namespace

const FormatterTable &AccountFormatters()
{
    // Built on the first call and kept for the rest of the run, because FindFormatter returns
    // pointers to its rows. Rows with nullptr leave the record null, so their pretty functions may
    // rely only on the result and param2. An event whose token the next step needs must have a
    // record function that calls HandOn.
    static const FormatterTable kTable = {
        {LOGIN_E_EVT_REG_REQUEST_SLIDER_RESULT, SliderRecord, SliderPretty},
        {LOGIN_E_EVT_REG_CHECK_SLIDER_RESULT, HandedTokenRecord<LOGIN_E_EVT_REG_CHECK_SLIDER_RESULT>,
         CheckSliderPretty},
        {LOGIN_E_EVT_REG_REQUEST_VERIFY_CODE_RESULT, CodeSentRecord, CodeSentPretty},
        {LOGIN_E_EVT_MEMBER_PRE_VERIFY_RESULT, TokenRecord, PreVerifyPretty},
        {LOGIN_E_EVT_USER_REGISTER_RESULT, RegisteredRecord, RegisteredPretty},
        {LOGIN_E_EVT_PWD_SEND_VERIFY_CODE_RESULT, PwdCodeRecord, PwdCodePretty},
        {LOGIN_E_EVT_PWD_CHECK_VERIFY_CODE_RESULT,
         HandedTokenRecord<LOGIN_E_EVT_PWD_CHECK_VERIFY_CODE_RESULT>, PwdCheckPretty},
        {LOGIN_E_EVT_USG_RESET_PASS_WORD_RESULT, nullptr, ResetPretty},
        {LOGIN_E_EVT_PASSWORD_CHANGEED_RESULT, nullptr, ChangedPretty},
        {LOGIN_E_EVT_QUERY_USER_INFO_RESULT, UserInfoRecord, UserInfoPretty},
        {LOGIN_E_EVT_USG_REGISTER_CORP_RESULT, CorpRecord, CorpPretty},
        {LOGIN_E_EVT_USG_CANCLE_CORP_RESULT, nullptr, CancelPretty},
        {LOGIN_E_EVT_QUERY_CORPAPPLICANT_RESULT, ApplicantsRecord, ApplicantsPretty},
        {LOGIN_E_EVT_DEAL_CORPAPPLICANT_RESULT, nullptr, DealPretty},
        {LOGIN_E_EVT_DEAL_CORPAPPLICANT_ALL_RESULT, nullptr, DealAllPretty},
    };
    return kTable;
}

} // namespace zelcli
