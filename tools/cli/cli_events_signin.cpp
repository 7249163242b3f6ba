// cli_events_signin.cpp - how the events of sign-in, service data, nonce and
// logout show.
#include "cli_event_format.h"
#include "cli_names.h"

#include <sstream>

#include <zel_login/zel_login.h>

namespace zelcli
{
namespace
{

// Turns sign-in, site change, service data, nonce, account binding and logout events into JSON
// records and terminal text. Record functions copy the body's fields under JSON keys, passing
// tokens and nonces through HIDDEN or Hidden first, so the pretty functions print the hidden form.
// Some keys are set conditionally, and AuthPretty relies on the absence of one of them. The table
// at the end joins both halves to event ids, with two rows reusing AuthRecord and two sharing the
// nonce pair.
Json::Value AuthRecord(const void *body)
{
    const auto *r = static_cast<const LOGIN_S_AUTH_RESULT *>(body);
    Json::Value rec;
    rec["authType"] = r->authType;
    rec["userId"] = Text(r->userId);
    rec["name"] = Text(r->name);
    rec["companyId"] = Text(r->companyId);
    rec["corpName"] = Text(r->corpCfg.corpName);
    rec["impu"] = Text(r->impu);
    rec["domain"] = Text(r->domain);
    rec["accessToken"] = HIDDEN(r->accessToken);
    rec["refreshToken"] = HIDDEN(r->refreshToken);
    // The pointer may be null, and then the record holds an empty string in place of a hidden
    // token.
    rec["jwtToken"] = r->jwtToken != nullptr ? Hidden(r->jwtToken) : std::string();
    rec["validPeriod"] = r->validPeriod;
    rec["finalLoginAddr"] = Text(r->finalLoginAddr);
    rec["localIp"] = Text(r->localIp);
    rec["authHttpStatus"] = r->authHttpStatus;
    rec["authRequestId"] = Text(r->authRequestId);
    Json::Value sites(Json::arrayValue);
    // The second bound keeps the loop inside siteInfo if num_of_site claims more than
    // LOGIN_MAX_SITE_NUM.
    for (uint32_t i = 0; i < r->num_of_site && i < LOGIN_MAX_SITE_NUM; ++i) {
        sites.append(Text(r->siteInfo[i].siteName));
    }
    rec["sites"] = sites;
    rec["meetingRooms"] = r->num_of_vmr;
    // Zero leaves the key out altogether, which is what the isMember test in AuthPretty depends
    // on.
    if (r->authResponse != 0) {
        rec["retryAfterSeconds"] = r->authResponse;
    }
    if (r->redirectHost[0] != '\0') {
        rec["redirectHost"] = Text(r->redirectHost);
    }
    // Recorded when an address is present and the HTTP status is not 200, joined with its port in
    // the form "host:443".
    if (r->authFailAddr[0] != '\0' && r->authHttpStatus != 200) {
        rec["authFailAddr"] = Text(r->authFailAddr) + ":" + std::to_string(r->authFailPort);
    }
    return rec;
}

Json::Value SiteChangeRecord(const void *body)
{
    const auto *s = static_cast<const LOGIN_S_SITE_CHANGE_INFO *>(body);
    Json::Value rec;
    rec["siteId"] = Text(s->siteId);
    rec["siteName"] = Text(s->siteName);
    rec["siteDomain"] = Text(s->siteDomain);
    return rec;
}

Json::Value ServerJsonRecord(const void *body)
{
    const auto *d = static_cast<const LOGIN_S_SERVER_JSON_DATA *>(body);
    Json::Value rec;
    rec["hostUsed"] = Text(d->hostUsed);
    // The record takes the length of the answer, not its content; a null answer counts as 0 bytes.
    rec["answerBytes"] =
        static_cast<Json::UInt64>(d->jsonContent != nullptr ? std::strlen(d->jsonContent) : 0);
    return rec;
}

Json::Value NonceRecord(const void *body)
{
    const auto *n = static_cast<const LOGIN_S_NONCE_INFO *>(body);
    Json::Value rec;
    rec["nonce"] = HIDDEN(n->nonce);
    rec["nonceType"] = n->nonce_type;
    return rec;
}

Json::Value BindWechatRecord(const void *body)
{
    const auto *b = static_cast<const LOGIN_S_BIND_WECHAT_RESULT *>(body);
    Json::Value rec;
    rec["name"] = Text(b->name);
    rec["bindStatus"] = b->bindStatus;
    return rec;
}

// Body: the regional addresses as one text, each followed by ";".
Json::Value TemplateAddrRecord(const void *body)
{
    const char *text = static_cast<const char *>(body);
    Json::Value rec;
    unsigned count = 0;
    for (const char *c = text; *c != '\0'; ++c) {
        // Counts a ";" that closes a non-empty address: "a;b;" gives 2 and ";;a;" gives 1. The
        // test c != text must come before c[-1], which would otherwise read in front of the text.
        count += *c == ';' && c != text && c[-1] != ';' ? 1u : 0u;
    }
    rec["addresses"] = count;
    return rec;
}

std::string TemplateAddrPretty(const Event &e)
{
    return "Regional addresses announced: " + std::to_string(e.record["addresses"].asUInt());
}

std::string AuthPretty(const Event &e)
{
    const Json::Value &r = e.record;
    std::ostringstream out;
    if (e.result != 0) {
        out << "Sign-in failed: " << DescribeResult(e.result);
        // A failed sign-in may come without a record, so it is tested for null before use. A
        // status of 0 is not printed.
        if (!r.isNull() && r["authHttpStatus"].asUInt() != 0) {
            out << "\n  HTTP status   " << r["authHttpStatus"].asUInt();
        }
        if (!r.isNull() && r.isMember("retryAfterSeconds")) {
            out << "\n  retry after   " << r["retryAfterSeconds"].asUInt() << " s";
        }
        return out.str();
    }
    out << "Signed in: " << r["name"].asString() << " (user " << r["userId"].asString() << ", corporation "
        << r["companyId"].asString() << ")";
    out << "\n  server        " << r["finalLoginAddr"].asString() << " (local address "
        << r["localIp"].asString() << ")";
    out << "\n  SIP identity  " << r["impu"].asString();
    // This is the hidden form stored by AuthRecord, so the token itself does not reach the output.
    out << "\n  access token  " << r["accessToken"].asString() << ", valid " << r["validPeriod"].asInt()
        << " s";
    out << "\n  sites         " << r["sites"].size();
    // Lists at most three names after the full count: five sites give "5: A, B, C, ...", and none
    // gives just "0".
    for (Json::ArrayIndex i = 0; i < r["sites"].size() && i < 3; ++i) {
        out << (i == 0 ? ": " : ", ") << r["sites"][i].asString();
    }
    if (r["sites"].size() > 3) {
        out << ", ...";
    }
    out << "\n  meeting rooms " << r["meetingRooms"].asUInt();
    return out.str();
}

std::string LogoutPretty(const Event &e)
{
    return e.result == 0 ? "Signed out."
                         : "Sign-out reported: " + DescribeResult(e.result) +
                               " (the local session is cleared all the same)";
}

std::string NoncePretty(const Event &e)
{
    if (e.result != 0) {
        return "Nonce failed: " + DescribeResult(e.result);
    }
    // The type printed comes from the event's param2, while the record carries the body's own
    // nonce_type.
    return "Nonce received: " + e.record["nonce"].asString() + " (type " + std::to_string(e.param2) + ")";
}

std::string ServerJsonPretty(const Event &e)
{
    return "Service data received from " + e.record["hostUsed"].asString() + " (" +
           std::to_string(e.record["answerBytes"].asUInt64()) + " bytes)";
}

std::string SiteChangePretty(const Event &e)
{
    return "The account belongs to site " + e.record["siteName"].asString() + "; signing in at " +
           e.record["siteDomain"].asString();
}

} // namespace

// Built once on first use and returned by reference. Rows with GenericPretty still get their own
// record function, so their body type must match just the same; logout has none, and LogoutPretty
// reads the result code alone.
const FormatterTable &SignInFormatters()
{
    static const FormatterTable kTable = {
        {LOGIN_E_EVT_USG_AUTHORIZE_USERDATA_RESULT, AuthRecord, AuthPretty},
        {LOGIN_E_EVT_GET_SERVICE_TEMPLATE_RESULT, AuthRecord, GenericPretty},
        {LOGIN_E_EVT_USG_CHANGE_SITE_REQUEST_NOTIFY, SiteChangeRecord, SiteChangePretty},
        {LOGIN_E_EVT_GET_SERVER_JSONDATA_RESULT, ServerJsonRecord, ServerJsonPretty},
        {LOGIN_E_EVT_USG_BINDACCOUNT_BY_WECHAT_RESULT, BindWechatRecord, GenericPretty},
        {LOGIN_E_EVT_GET_NONCE_RESULT, NonceRecord, NoncePretty},
        {LOGIN_E_EVT_GET_NONCE_BY_TYPE_RESULT, NonceRecord, NoncePretty},
        {LOGIN_E_EVT_LOGOUT_RESULT, nullptr, LogoutPretty},
        {LOGIN_E_EVT_GLOBAL_TEMPLATE_ADDR_NOTIFY, TemplateAddrRecord, TemplateAddrPretty},
    };
    return kTable;
}

} // namespace zelcli
