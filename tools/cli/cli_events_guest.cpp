// cli_events_guest.cpp - how the events of guest and conference access show:
// the URL each guest exchange asked, the temporary user, the quick join, the
// steps of the anonymous dialogue and the scan-to-join.
#include "cli_event_format.h"
#include "cli_handoff.h"
#include "cli_names.h"

#include <zel_login/zel_login.h>

#include <cstring>
#include <sstream>

namespace zelcli
{
namespace
{

// The body is the URL text the module just asked; it carries no secret (the
// conference password travels in a header or a body).
Json::Value ActionRecord(const void *body)
{
    Json::Value rec;
    // The URL has no width to bound it, so the body must be a terminated text, unlike the fixed
    // arrays read elsewhere here.
    rec["url"] = std::string(static_cast<const char *>(body));
    return rec;
}

std::string ActionPretty(const Event &e)
{
    // This is a notification of a request, so the result is not looked at.
    return "Asked " + e.record["url"].asString();
}

Json::Value TempuserRecord(const void *body)
{
    // Passwords go through HIDDEN, which takes the width from sizeof and so needs the array member
    // itself, not a pointer to it. Ids, account and URLs stay readable.
    const auto *t = static_cast<const LOGIN_S_TEMPUSER_INFO *>(body);
    Json::Value rec;
    rec["confId"] = Text(t->conf_id);
    rec["confPwd"] = HIDDEN(t->conf_pwd);
    rec["chairmanPwd"] = HIDDEN(t->chairman_pwd);
    rec["accessCode"] = Text(t->access_code);
    rec["mediaType"] = Text(t->media_type);
    rec["userRole"] = t->user_role;
    rec["account"] = Text(t->account);
    rec["password"] = HIDDEN(t->password);
    rec["pwdType"] = t->pwdType;
    rec["accessUrl"] = Text(t->access_url);
    rec["secondAccessUrl"] = Text(t->second_access_url);
    rec["confMode"] = t->conf_mode;
    rec["confCompanyId"] = Text(t->conf_company_id);
    rec["regionName"] = Text(t->region_name);
    // Numeric members stay in the record even when zero, while CaptureEvent drops the empty texts
    // around them.
    rec["resultCode"] = t->result_code;
    rec["resultDesc"] = Text(t->result_desc);
    rec["isLiveWebinarAudience"] = t->is_live_webinar_audience;
    return rec;
}

// "Joined conference ID as guest ACCOUNT (how)" with the conference's
// access code and media below.
std::string Joined(const Json::Value &r, const char *how)
{
    std::ostringstream out;
    out << "Joined conference " << r["confId"].asString() << " as guest " << r["account"].asString() << " ("
        << how << ")";
    out << "\n  access code   " << r["accessCode"].asString();
    out << "\n  media         " << r["mediaType"].asString();
    // An empty password was dropped from the record, so its line is left out; a present one
    // already reads "<hidden, n chars>".
    if (r.isMember("password")) {
        out << "\n  password      " << r["password"].asString();
    }
    return out.str();
}

// Separates three outcomes: a failed result, a success without an account, and a real join.
std::string TempuserPretty(const Event &e)
{
    const Json::Value &r = e.record;
    if (e.result != 0) {
        std::string text = "Guest join failed: " + DescribeResult(e.result);
        // The service's own description follows in brackets when there is one; a missing
        // description reads as "".
        return r["resultDesc"].asString().empty() ? text : text + " (" + r["resultDesc"].asString() + ")";
    }
    // A result of 0 is not enough: without a temporary account the guest has nothing to join with,
    // so this is not reported as a join.
    if (r.isNull() || r["account"].asString().empty()) {
        return "The conference gave no temporary account";
    }
    return Joined(r, "temporary user");
}

Json::Value QuickJoinRecord(const void *body)
{
    // Only the nested conf_info is read; the reference points into the body and ends with it.
    const LOGIN_S_ANONYMOUS_CONF_INFO &c =
        static_cast<const LOGIN_S_ANONYMOUS_JOIN_RESULT *>(body)->conf_info;
    Json::Value rec;
    rec["confId"] = Text(c.conf_id);
    rec["confPwd"] = HIDDEN(c.conf_pwd);
    rec["accessCode"] = Text(c.access_code);
    rec["mediaType"] = Text(c.media_type);
    rec["uuid"] = Text(c.uuid);
    rec["confMode"] = c.conf_mode;
    rec["confRole"] = c.conf_role;
    rec["webinar"] = c.webinar;
    rec["allowAudience"] = c.allow_audience;
    rec["pause"] = c.pause;
    rec["confCompanyId"] = Text(c.conf_company_id);
    rec["account"] = Text(c.account);
    rec["password"] = HIDDEN(c.password);
    rec["accessUrl"] = Text(c.access_url);
    rec["pwdType"] = Text(c.pwd_type);
    rec["accountType"] = c.account_type;
    // Both tokens show as lengths only, and neither is handed on to a later step.
    rec["accessToken"] = HIDDEN(c.access_token);
    rec["refreshToken"] = HIDDEN(c.refresh_token);
    rec["validPeriod"] = static_cast<Json::Int64>(c.valid_period);
    return rec;
}

std::string QuickJoinPretty(const Event &e)
{
    if (e.result != 0) {
        return "Quick join failed: " + DescribeResult(e.result);
    }
    // The access token was hidden when the record was made, so this line prints its length, or
    // nothing after the label when it was empty.
    return Joined(e.record, "quick join") + "\n  access token  " + e.record["accessToken"].asString();
}

Json::Value AnonymousAuthRecord(const void *body)
{
    const auto *a = static_cast<const LOGIN_S_ANONYMOUS_AUTH_RESULT *>(body);
    HandOn(LOGIN_E_EVT_ANONYMOUSE_AUTH_CONF_RESULT, a->random); // every later anonymous step sends it
    Json::Value rec;
    rec["siteUrl"] = Text(a->siteUrl);
    rec["random"] = HIDDEN(a->random);
    rec["errorMsg"] = Text(a->error_msg);
    return rec;
}

std::string AnonymousAuthPretty(const Event &e)
{
    if (e.result != 0) {
        // The message text is read only for a failure; empty, it adds no brackets.
        const std::string why = e.record["errorMsg"].asString();
        return "Anonymous authentication failed: " + DescribeResult(e.result) +
               (why.empty() ? "" : " (" + why + ")");
    }
    return "Conference accepts the guest; site " + e.record["siteUrl"].asString();
}

// The images are the module's blocks, gone after the callback: only their
// sizes show.
Json::Value SliderRecord(const void *body)
{
    // Shares its name with the account family's function; the unnamed namespaces keep the two
    // apart. The token must be handed on here, because the record keeps just its length.
    const auto *s = static_cast<const LOGIN_S_ANONYMOUS_SLIDER_RESULT *>(body);
    HandOn(LOGIN_E_EVT_ANONYMOUSE_GET_SLIDER_RESULT, s->token); // for the slider answer
    Json::Value rec;
    rec["shadowImageLen"] = s->shadowImageLen;
    rec["cutImageLen"] = s->cutImageLen;
    rec["pointY"] = s->pointY;
    rec["token"] = HIDDEN(s->token);
    // This record carries the expiry as text, while the account slider carries it unconverted from
    // its own field.
    rec["expire"] = Text(s->expire);
    return rec;
}

std::string SliderPretty(const Event &e)
{
    // Checked before the record is used, so the sizes and position are shown only for a puzzle
    // that arrived.
    if (e.result != 0) {
        return "Slider puzzle refused: " + DescribeResult(e.result);
    }
    const Json::Value &r = e.record;
    // Values convert with asUInt, where a missing member counts as 0. A pointY of 40 with images
    // of 900 and 300 gives "Slider puzzle at y 40 (images of 900 and 300 bytes)".
    return "Slider puzzle at y " + std::to_string(r["pointY"].asUInt()) + " (images of " +
           std::to_string(r["shadowImageLen"].asUInt()) + " and " +
           std::to_string(r["cutImageLen"].asUInt()) + " bytes)";
}

Json::Value CheckSliderRecord(const void *body)
{
    const auto *s = static_cast<const LOGIN_S_ANONYMOUS_CHECK_SLIDER_RESULT *>(body);
    HandOn(LOGIN_E_EVT_ANONYMOUSE_CHECK_SLIDER_RESULT, s->token); // for the SMS request
    Json::Value rec;
    rec["token"] = HIDDEN(s->token);
    rec["expire"] = Text(s->expire);
    return rec;
}

std::string CheckSliderPretty(const Event &e)
{
    // The expiry is text and is printed as it came, with seconds as the unit.
    return e.result != 0 ? "Slider answer refused: " + DescribeResult(e.result)
                         : "Slider answer accepted, valid " + e.record["expire"].asString() + " s";
}

// The body is a char[256] text: the service's message for a failed send.
constexpr size_t kSmsTextSize = 256;

Json::Value SmsRecord(const void *body)
{
    const auto *text = static_cast<const char *>(body);
    Json::Value rec;
    // strnlen stops at the field's width, so a message that fills all 256 bytes without a
    // terminator is still read within bounds.
    rec["message"] = std::string(text, strnlen(text, kSmsTextSize));
    return rec;
}

// A send can fail in two ways: with a nonzero result, or with a result of 0 and a message in the
// body. Both must be checked before reporting a sent code.
std::string SmsPretty(const Event &e)
{
    if (e.result != 0) {
        return "SMS not sent: " + DescribeResult(e.result);
    }
    // The service's message comes only with a send that failed.
    const std::string message = e.record["message"].asString();
    // An empty message was dropped from the record and reads as "", which means the code was sent.
    return message.empty() ? "SMS code sent" : "SMS not sent: " + message;
}

Json::Value ConfDetailRecord(const void *body)
{
    // userRole is text in this record but a number in the temporary-user one, so the two show
    // differently in the JSON line. The conference and account passwords are hidden.
    const auto *d = static_cast<const LOGIN_S_ANONYMOUS_CONF_DETAIL *>(body);
    Json::Value rec;
    rec["confId"] = Text(d->confID);
    rec["confPwd"] = HIDDEN(d->confPwd);
    rec["accessCode"] = Text(d->accessCode);
    rec["mediaType"] = Text(d->mediaType);
    rec["userRole"] = Text(d->userRole);
    rec["account"] = Text(d->account);
    rec["password"] = HIDDEN(d->password);
    rec["accessUrl"] = Text(d->accessUrl);
    rec["pwdType"] = Text(d->pwdType);
    rec["accountType"] = d->accountType;
    rec["uuid"] = Text(d->uuid);
    rec["confMode"] = d->confMode;
    rec["confRole"] = d->confRole;
    rec["webinar"] = d->webinar;
    rec["notScheduled"] = d->notScheduled;
    rec["confCompanyId"] = Text(d->confCompanyId);
    rec["regionName"] = Text(d->regionName);
    return rec;
}

std::string ConfDetailPretty(const Event &e)
{
    if (e.result != 0) {
        return "Anonymous join failed: " + DescribeResult(e.result);
    }
    // Uses the same member names as the other two join records (confId, account, accessCode,
    // mediaType, password), which Joined depends on; renaming one in a record would blank its
    // line.
    return Joined(e.record, "anonymous");
}

std::string ScanJoinPretty(const Event &e)
{
    // This event has no record function, so the result is all there is to tell.
    return e.result != 0 ? "Scan-to-join failed: " + DescribeResult(e.result)
                         : "Joined the conference of the scanned code";
}

} // namespace

const FormatterTable &GuestFormatters()
{
    // Pairs each event id with the function that knows its body's layout; a wrong pairing would
    // still compile, since every record function takes a const void pointer. The table lives for
    // the whole run, as FindFormatter returns pointers into it.
    static const FormatterTable kTable = {
        {LOGIN_E_EVT_JOIN_CONF_ACTION_NOTIFY, ActionRecord, ActionPretty},
        {LOGIN_E_EVT_GET_TEMPUSER_RESULT, TempuserRecord, TempuserPretty},
        {LOGIN_E_EVT_QUICK_ANONYMOUS_JOIN_CONF_RESULT, QuickJoinRecord, QuickJoinPretty},
        {LOGIN_E_EVT_ANONYMOUSE_AUTH_CONF_RESULT, AnonymousAuthRecord, AnonymousAuthPretty},
        {LOGIN_E_EVT_ANONYMOUSE_GET_SLIDER_RESULT, SliderRecord, SliderPretty},
        {LOGIN_E_EVT_ANONYMOUSE_CHECK_SLIDER_RESULT, CheckSliderRecord, CheckSliderPretty},
        {LOGIN_E_EVT_ANONYMOUSE_SEND_SMS_RESULT, SmsRecord, SmsPretty},
        {LOGIN_E_EVT_ANONYMOUSE_GET_CONF_INFO_RESULT, ConfDetailRecord, ConfDetailPretty},
        {LOGIN_E_EVT_SCAN_PAIRCODE_FOR_JOIN_RESULT, nullptr, ScanJoinPretty},
    };
    return kTable;
}

} // namespace zelcli
