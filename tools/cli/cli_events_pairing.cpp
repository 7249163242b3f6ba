// cli_events_pairing.cpp - how the events of projection codes and controller
// pairing show. Tokens, credentials, keys and the JWT show by length only;
// the projection code is what the user came for and shows in full.
#include "cli_event_format.h"
#include "cli_handoff.h"
#include "cli_names.h"

#include <zel_login/zel_login.h>

namespace zelcli
{
namespace
{

// "<what>: <outcome>" for the steps whose success says nothing more.
std::string StepPretty(const Event &e, const char *what, const char *done)
{
    return e.result == 0 ? std::string(done) : std::string(what) + " failed: " + DescribeResult(e.result);
}

Json::Value ProjectionRecord(const void *body)
{
    const auto *r = static_cast<const ProjectionCodeResult *>(body);
    Json::Value rec;
    rec["projectCode"] = Text(r->project_code);
    rec["tmpKey"] = HIDDEN(r->tmpKey);
    rec["validTime"] = r->valid_time;
    return rec;
}

std::string ProjectionPretty(const Event &e)
{
    if (e.result != 0) {
        return "Projection code failed: " + DescribeResult(e.result);
    }
    return "Projection code " + e.record["projectCode"].asString() + " (valid " +
           std::to_string(e.record["validTime"].asUInt()) + " s)";
}

Json::Value SliderRecord(const void *body)
{
    const auto *r = static_cast<const ControllerSliderResult *>(body);
    Json::Value rec;
    rec["verificationId"] = Text(r->verificationId);
    // The images are large base64 texts: their sizes tell enough here.
    rec["shadowImageChars"] =
        static_cast<Json::UInt64>(r->shadowImage != nullptr ? strlen(r->shadowImage) : 0);
    rec["cutImageChars"] = static_cast<Json::UInt64>(r->cutImage != nullptr ? strlen(r->cutImage) : 0);
    rec["pointY"] = r->pointY;
    rec["reacquireIntervalSecond"] = r->reacquireIntervalSecond;
    return rec;
}

std::string SliderPretty(const Event &e)
{
    if (e.result != 0) {
        return "Slider puzzle failed: " + DescribeResult(e.result);
    }
    return "Slider puzzle " + e.record["verificationId"].asString() + ": the piece sits at row " +
           std::to_string(e.record["pointY"].asInt());
}

// The pairing chain hands these on (cli_handoff.h): the slider check's
// token to the pairing code, its credential to the offline binding, and
// the binding's JWT to the pairing authentication.
Json::Value SliderCheckRecord(const void *body)
{
    const auto *r = static_cast<const SliderCheckResult *>(body);
    HandOn(LOGIN_E_EVT_CHECK_CONTROLLER_SLIDER_RESULT, r->token);
    Json::Value rec;
    rec["token"] = HIDDEN(r->token);
    return rec;
}

std::string SliderCheckPretty(const Event &e)
{
    return StepPretty(e, "Slider check", "Slider solved.");
}

Json::Value CredentialRecord(const void *body)
{
    const auto *r = static_cast<const CredentialResult *>(body);
    HandOn(LOGIN_E_EVT_REQUEST_CREDENTIAL_RESULT, r->credential);
    Json::Value rec;
    rec["credential"] = HIDDEN(r->credential);
    return rec;
}

std::string CredentialPretty(const Event &e)
{
    return StepPretty(e, "Pairing code", "Pairing code accepted: credential received.");
}

Json::Value OfflinePairRecord(const void *body)
{
    const auto *r = static_cast<const OfflinePairResult *>(body);
    if (r->jwtToken != nullptr) {
        HandOn(LOGIN_E_EVT_REQUEST_OFFLINE_PAIR_RESULT, r->jwtToken, std::strlen(r->jwtToken));
    }
    Json::Value rec;
    rec["accessToken"] = HIDDEN(r->accessToken);
    rec["credential"] = HIDDEN(r->credential);
    rec["jwtToken"] = r->jwtToken != nullptr ? Hidden(r->jwtToken) : std::string();
    return rec;
}

std::string OfflinePairPretty(const Event &e)
{
    return StepPretty(e, "Pairing", "Paired: access token and JWT received.");
}

std::string LinkReportPretty(const Event &e)
{
    return StepPretty(e, "Link report", "Link reported.");
}

std::string UnbindPretty(const Event &e)
{
    return StepPretty(e, "Unbinding", "Link removed.");
}

} // namespace

const FormatterTable &PairingFormatters()
{
    static const FormatterTable kTable = {
        {LOGIN_E_EVT_GET_PROJECTION_CODE_RESULT, ProjectionRecord, ProjectionPretty},
        {LOGIN_E_EVT_REQUEST_CONTROLLER_SLIDER_RESULT, SliderRecord, SliderPretty},
        {LOGIN_E_EVT_CHECK_CONTROLLER_SLIDER_RESULT, SliderCheckRecord, SliderCheckPretty},
        {LOGIN_E_EVT_REQUEST_CREDENTIAL_RESULT, CredentialRecord, CredentialPretty},
        {LOGIN_E_EVT_REQUEST_OFFLINE_PAIR_RESULT, OfflinePairRecord, OfflinePairPretty},
        {LOGIN_E_EVT_REPORT_PAIR_LINK_INFO_RESULT, nullptr, LinkReportPretty},
        {LOGIN_E_EVT_UNBIND_PAIR_LINK_INFO_RESULT, nullptr, UnbindPretty},
    };
    return kTable;
}

} // namespace zelcli
