// cli_events.cpp - per-event formatters, one table row per event the
// client reads a body of; every other event shows its name and codes.
#include "cli_events.h"

#include "cli_names.h"

#include <zel_login/zel_login.h>

#include <algorithm>
#include <cstring>
#include <iterator>
#include <sstream>

namespace zelcli
{
namespace
{

// A text member of a record: bounded by its array even when unterminated.
template <size_t N> std::string Text(const char (&field)[N])
{
    return std::string(field, strnlen(field, N));
}

std::string HiddenField(const char *field, size_t width)
{
    size_t n = strnlen(field, width);
    return n == 0 ? std::string() : "<hidden, " + std::to_string(n) + " chars>";
}
#define HIDDEN(field) HiddenField(field, sizeof(field))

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
    rec["jwtToken"] = r->jwtToken != nullptr ? Hidden(r->jwtToken) : std::string();
    rec["validPeriod"] = r->validPeriod;
    rec["finalLoginAddr"] = Text(r->finalLoginAddr);
    rec["localIp"] = Text(r->localIp);
    rec["authHttpStatus"] = r->authHttpStatus;
    rec["authRequestId"] = Text(r->authRequestId);
    Json::Value sites(Json::arrayValue);
    for (uint32_t i = 0; i < r->num_of_site && i < LOGIN_MAX_SITE_NUM; ++i) {
        sites.append(Text(r->siteInfo[i].siteName));
    }
    rec["sites"] = sites;
    rec["meetingRooms"] = r->num_of_vmr;
    if (r->authResponse != 0) {
        rec["retryAfterSeconds"] = r->authResponse;
    }
    if (r->redirectHost[0] != '\0') {
        rec["redirectHost"] = Text(r->redirectHost);
    }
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
        count += *c == ';' && c != text && c[-1] != ';' ? 1u : 0u;
    }
    rec["addresses"] = count;
    return rec;
}

Json::Value VersionRecord(const void *body)
{
    const auto *v = static_cast<const LOGIN_S_VERSION_INFO *>(body);
    Json::Value rec;
    rec["softwareType"] = Text(v->software_type);
    rec["upgradingVersion"] = Text(v->upgrading_version);
    rec["versionPath"] = Text(v->version_path);
    rec["description"] = Text(v->version_description);
    rec["isForceUpgrade"] = v->is_force_upgrade;
    rec["isConsistent"] = v->is_consistent;
    return rec;
}

std::string VersionPretty(const Event &e)
{
    if (e.result != 0) {
        return "Version check failed: " + DescribeResult(e.result);
    }
    const Json::Value &r = e.record;
    if (r["isConsistent"].asUInt() != 0) {
        return "The client is up to date.";
    }
    return "Version " + r["upgradingVersion"].asString() + " is available" +
           (r["isForceUpgrade"].asUInt() != 0 ? " (upgrade required)" : "") + "\n  download      " +
           r["versionPath"].asString() + "\n  notes         " + r["description"].asString();
}

Json::Value ProgressRecord(const void *body)
{
    const auto *p = static_cast<const LOGIN_S_DOWNLOAD_PROGRESS *>(body);
    Json::Value rec;
    rec["total"] = static_cast<Json::UInt64>(p->total_file_size);
    rec["done"] = static_cast<Json::UInt64>(p->cur_file_size);
    return rec;
}

std::string ProgressPretty(const Event &e)
{
    return "Downloaded " + std::to_string(e.record["done"].asUInt64()) + " of " +
           std::to_string(e.record["total"].asUInt64()) + " bytes";
}

std::string DownloadPretty(const Event &e)
{
    return e.result == 0 ? "Download complete." : "Download failed: " + DescribeResult(e.result);
}

Json::Value RegionRecord(const void *body)
{
    const auto *r = static_cast<const LOGIN_S_REGION_INFO *>(body);
    Json::Value rec;
    rec["regionIp"] = Text(r->region_ip);
    rec["uuid"] = Text(r->uuid);
    return rec;
}

std::string RegionPretty(const Event &e)
{
    if (e.result != 0) {
        return "Region query failed: " + DescribeResult(e.result);
    }
    return "The conference is served at " + e.record["regionIp"].asString();
}

// The end report of a port probe: each used entry's firewall mode, by group.
Json::Value PortReportRecord(const void *body)
{
    const auto *r = static_cast<const AnyPortDetectReport *>(body);
    Json::Value rec;
    rec["reachable"] = r->value;
    Json::Value groups(Json::arrayValue);
    for (const auto &group : r->modes) {
        Json::Value modes(Json::arrayValue);
        for (uint8_t mode : group) {
            if (mode != 0xFF) {
                modes.append(mode);
            }
        }
        if (!modes.empty()) {
            groups.append(modes);
        }
    }
    rec["modes"] = groups;
    return rec;
}

std::string PortReportPretty(const Event &e)
{
    return "Port probes done: " + std::to_string(e.record["reachable"].asUInt()) + " reachable";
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
    out << "\n  access token  " << r["accessToken"].asString() << ", valid " << r["validPeriod"].asInt()
        << " s";
    out << "\n  sites         " << r["sites"].size();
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

std::string GenericPretty(const Event &e)
{
    std::string name = EventName(e.id);
    return (name.empty() ? HexId(e.id) : name) + ": " + DescribeResult(e.result);
}

struct Formatter {
    uint32_t id;
    Json::Value (*record)(const void *body); // nullptr: the body is not read
    std::string (*pretty)(const Event &event);
};

const Formatter kFormatters[] = {
    {LOGIN_E_EVT_USG_AUTHORIZE_USERDATA_RESULT, AuthRecord, AuthPretty},
    {LOGIN_E_EVT_GET_SERVICE_TEMPLATE_RESULT, AuthRecord, GenericPretty},
    {LOGIN_E_EVT_USG_CHANGE_SITE_REQUEST_NOTIFY, SiteChangeRecord, SiteChangePretty},
    {LOGIN_E_EVT_GET_SERVER_JSONDATA_RESULT, ServerJsonRecord, ServerJsonPretty},
    {LOGIN_E_EVT_USG_BINDACCOUNT_BY_WECHAT_RESULT, BindWechatRecord, GenericPretty},
    {LOGIN_E_EVT_GET_NONCE_RESULT, NonceRecord, NoncePretty},
    {LOGIN_E_EVT_GET_NONCE_BY_TYPE_RESULT, NonceRecord, NoncePretty},
    {LOGIN_E_EVT_LOGOUT_RESULT, nullptr, LogoutPretty},
    {LOGIN_E_EVT_QUERY_VERSION_RESULT, VersionRecord, VersionPretty},
    {LOGIN_E_EVT_DOWNLOAD_PROGRESS, ProgressRecord, ProgressPretty},
    {LOGIN_E_EVT_DOWNLOAD_UPGRADE_RESULT, nullptr, DownloadPretty},
    {LOGIN_E_EVT_QUERY_REGION_INFO_RESULT, RegionRecord, RegionPretty},
    {LOGIN_E_EVT_FIREWALL_DETECT_ANY_PORT_RESULT, PortReportRecord, PortReportPretty},
    {LOGIN_E_EVT_GLOBAL_TEMPLATE_ADDR_NOTIFY, TemplateAddrRecord, TemplateAddrPretty},
};

const Formatter *FindFormatter(uint32_t id)
{
    for (const Formatter &f : kFormatters) {
        if (f.id == id) {
            return &f;
        }
    }
    return nullptr;
}

} // namespace

void HideSecretMembers(Json::Value *value)
{
    static const char *const kSecretNames[] = {
        "accessToken", "refreshToken", "jwtToken", "token", "password", "pwd", "paidPassword", "code",
        "authCode", "credential", "bindToken", "nonce", "skipNonce", "guestpwd", "hostpwd",
        "proxyAccessToken", "proxyRefreshToken", "detectionAuthToken",
        // members of the JSON commands and notifications
        "old_password", "new_password", "auth_token", "client_privkey_pwd", "conf_pwd", "tmpKey"};
    if (value->isArray()) {
        for (Json::Value &element : *value) {
            HideSecretMembers(&element);
        }
        return;
    }
    if (!value->isObject()) {
        return;
    }
    for (const std::string &name : value->getMemberNames()) {
        Json::Value &member = (*value)[name];
        bool secret = std::any_of(std::begin(kSecretNames), std::end(kSecretNames),
                                  [&](const char *s) { return name == s; });
        if (secret && member.isString()) {
            member = Hidden(member.asCString());
        } else if (secret && !member.isNull()) {
            member = "<hidden>";
        } else {
            HideSecretMembers(&member);
        }
    }
}

std::string Hidden(const char *secret)
{
    return HiddenField(secret, std::strlen(secret));
}

void AddResult(Json::Value *line, uint32_t result)
{
    (*line)["result"] = result;
    ServiceCode service = SplitServiceCode(result);
    if (result == 0) {
        (*line)["result_name"] = "success";
    } else if (ResultName(result)[0] != '\0') {
        (*line)["result_name"] = ResultName(result);
    } else if (service.origin != nullptr) {
        (*line)["service_code"] = service.code;
        (*line)["service"] = service.origin;
    }
}

Event CaptureEvent(uint32_t id, uint32_t param1, uint32_t param2, const void *body)
{
    Event event;
    event.id = id;
    event.result = param1;
    event.param2 = param2;
    const Formatter *f = FindFormatter(id);
    if (f != nullptr && f->record != nullptr && body != nullptr) {
        event.record = f->record(body);
        // A failed sign-in fills few fields: show only those that are set.
        for (const std::string &name : event.record.getMemberNames()) {
            const Json::Value &v = event.record[name];
            if ((v.isString() && v.asString().empty()) || (v.isArray() && v.empty())) {
                event.record.removeMember(name);
            }
        }
    }
    event.summary = f != nullptr ? f->pretty(event) : GenericPretty(event);
    return event;
}

std::string EventJsonLine(const Event &event)
{
    Json::Value line;
    std::string name = EventName(event.id);
    line["id"] = HexId(event.id);
    AddResult(&line, event.result);
    line["param2"] = event.param2;
    if (!event.record.isNull()) {
        line["record"] = event.record;
    }
    Json::StreamWriterBuilder builder;
    builder["indentation"] = "";
    // Members come out sorted; the event's name goes first for the reader.
    std::string rest = Json::writeString(builder, line);
    Json::Value first = name.empty() ? HexId(event.id) : name;
    return "{\"event\":" + Json::writeString(builder, first) + "," + rest.substr(1);
}

std::string EventPretty(const Event &event)
{
    return event.summary;
}

} // namespace zelcli
