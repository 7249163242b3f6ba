// cli_events_maintenance.cpp - how the events of version checks, downloads and the
// terminal-management services show.
#include "cli_event_format.h"
#include "cli_names.h"

#include <zel_login/zel_login.h>

#include <cstring>

namespace zelcli
{
namespace
{

// Turns the results of version checks, downloads, upload addresses, image audits, sign-on
// addresses and CA certificate queries into JSON records and terminal text. A record function
// casts the untyped body to one fixed type and copies fields under JSON keys; its pretty function
// then builds the text from the result code, those keys, or both. The table at the end joins the
// two to an event id, so a row with the wrong record function would misread the body. A key
// renamed in a record function must be renamed in its pretty function too, as the compiler cannot
// catch a mismatch.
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
    // A non-zero isConsistent decides before the upgrade flag is read: with isConsistent 1 and
    // isForceUpgrade 1 the text still says the client is up to date.
    if (r["isConsistent"].asUInt() != 0) {
        return "The client is up to date.";
    }
    // The parentheses around the conditional are needed because + binds tighter than ?:. For
    // version 2.1 with isForceUpgrade 1 the first line reads "Version 2.1 is available (upgrade
    // required)".
    return "Version " + r["upgradingVersion"].asString() + " is available" +
           (r["isForceUpgrade"].asUInt() != 0 ? " (upgrade required)" : "") + "\n  download      " +
           r["versionPath"].asString() + "\n  notes         " + r["description"].asString();
}

Json::Value ProgressRecord(const void *body)
{
    const auto *p = static_cast<const LOGIN_S_DOWNLOAD_PROGRESS *>(body);
    Json::Value rec;
    // The cast keeps the count 64 bits wide in the record, matching asUInt64 in ProgressPretty, so
    // a value above 4294967295 would still print in full.
    rec["total"] = static_cast<Json::UInt64>(p->total_file_size);
    rec["done"] = static_cast<Json::UInt64>(p->cur_file_size);
    return rec;
}

// Works from the record alone and does not look at e.result: done 512 and total 2048 give
// "Downloaded 512 of 2048 bytes".
std::string ProgressPretty(const Event &e)
{
    return "Downloaded " + std::to_string(e.record["done"].asUInt64()) + " of " +
           std::to_string(e.record["total"].asUInt64()) + " bytes";
}

// Uses the result code alone, because the table registers this event with no record function.
std::string DownloadPretty(const Event &e)
{
    return e.result == 0 ? "Download complete." : "Download failed: " + DescribeResult(e.result);
}

// The three upload-address requests answer with one record.
Json::Value UploadInfoRecord(const void *body)
{
    const auto *u = static_cast<const LOGIN_S_UPLOAD_INFO_RESULT *>(body);
    Json::Value rec;
    rec["uploadUrl"] = Text(u->upload_server_url);
    rec["contentType"] = Text(u->content_type);
    rec["method"] = Text(u->method);
    rec["fileName"] = Text(u->file_name);
    return rec;
}

std::string UploadInfoPretty(const Event &e)
{
    // A zero result without a record also ends here, since there would be no method or address to
    // print.
    if (e.result != 0 || e.record.isNull()) {
        return "No upload address: " + DescribeResult(e.result);
    }
    const Json::Value &r = e.record;
    return "Upload with " + r["method"].asString() + " to\n  " + r["uploadUrl"].asString() +
           "\n  content type  " + r["contentType"].asString();
}

// The configuration file arrives as its text with its terminating zero.
Json::Value ConfigFileRecord(const void *body)
{
    Json::Value rec;
    // The assignment copies up to the first zero byte and is given no length, so body must be
    // non-null and terminated.
    rec["text"] = static_cast<const char *>(body);
    return rec;
}

std::string ConfigFilePretty(const Event &e)
{
    // On success the text goes out unlabelled, so what the user sees is the configuration itself.
    return e.result == 0 ? e.record["text"].asString()
                         : "Configuration file failed: " + DescribeResult(e.result);
}

Json::Value AuditJobRecord(const void *body)
{
    const auto *j = static_cast<const LOGIN_S_AUDIT_JOB_RESULT *>(body);
    Json::Value rec;
    rec["fileId"] = Text(j->file_id);
    rec["uploadUrl"] = Text(j->upload_url);
    rec["contentType"] = Text(j->content_type);
    rec["httpMethod"] = Text(j->http_method);
    // The path comes from the request nested inside the result. It is kept for readers of the
    // record; AuditJobPretty leaves it out.
    rec["filePath"] = Text(j->request.file_path);
    return rec;
}

std::string AuditJobPretty(const Event &e)
{
    if (e.result != 0) {
        return "Audit job refused: " + DescribeResult(e.result);
    }
    return "Audit job " + e.record["fileId"].asString() + ": upload with " +
           e.record["httpMethod"].asString() + " to\n  " + e.record["uploadUrl"].asString();
}

Json::Value AuditStartRecord(const void *body)
{
    const auto *r = static_cast<const LOGIN_S_AUDIT_REPORT_PARAM *>(body);
    Json::Value rec;
    rec["fileId"] = Text(r->file_id);
    // Kept in the record only: AuditStartPretty names the file id and not this flag.
    rec["isBackScan"] = r->is_back_scan;
    return rec;
}

std::string AuditStartPretty(const Event &e)
{
    return e.result == 0 ? "Audit of " + e.record["fileId"].asString() + " started."
                         : "Audit start failed: " + DescribeResult(e.result);
}

// Status and action numbers of the list entries, by their service names.
const char *const kAuditStatusNames[] = {"REJECT",
                                         "ACCEPT",
                                         "DUBIOUS",
                                         "VALIDATE",
                                         "IMAGE_FORMAT_ERROR",
                                         "IMAGE_SIZE_ERROR",
                                         "AUDITING",
                                         "IMAGE_DOWNLOAD_ERROR",
                                         "AUDIT_FAIL"};
// The position in the array is the number on the wire side of the lookup, so action 2 reads
// "REUPLOAD". Inserting or reordering names would relabel existing numbers; the same holds for the
// status names above.
const char *const kAuditActionNames[] = {"DELETE", "NOOP", "REUPLOAD", "REQUERY"};

// N is deduced from the array, so the bound follows when a name is added. With the nine status
// names, 6 gives "AUDITING" and 9 gives "unknown"; the number is unsigned, so one upper check
// covers the whole range.
template <size_t N> const char *NameOf(const char *const (&names)[N], uint32_t number)
{
    return number < N ? names[number] : "unknown";
}

Json::Value AuditListRecord(const void *body)
{
    const auto *l = static_cast<const LOGIN_S_AUDIT_STATUS_LIST *>(body);
    Json::Value rec;
    // Created as an array so that an empty list is recorded as [] and not as null.
    Json::Value entries(Json::arrayValue);
    // The null test sits in the loop condition, so a null entries pointer yields an empty list
    // even when count is not zero.
    for (uint32_t i = 0; l->entries != nullptr && i < l->count; ++i) {
        const LOGIN_S_AUDIT_STATUS &s = l->entries[i];
        Json::Value entry;
        entry["fileId"] = Text(s.file_id);
        entry["auditStatus"] = NameOf(kAuditStatusNames, s.audit_status);
        entry["action"] = NameOf(kAuditActionNames, s.action);
        entries.append(entry);
    }
    rec["entries"] = entries;
    return rec;
}

std::string AuditListPretty(const Event &e)
{
    if (e.result != 0) {
        return "Audit status list failed: " + DescribeResult(e.result);
    }
    // With no entries this heading is the whole text.
    std::string text = "Audit status:";
    for (const Json::Value &entry : e.record["entries"]) {
        text += "\n  " + entry["fileId"].asString() + "  " + entry["auditStatus"].asString() + ", action " +
                entry["action"].asString();
    }
    return text;
}

// The sign-on page address comes as a text of at most 1023 characters.
Json::Value SsoUrlRecord(const void *body)
{
    constexpr size_t kWidth = 1024;
    const char *text = static_cast<const char *>(body);
    Json::Value rec;
    // strnlen stops at the first zero or after 1024 bytes, whichever comes first. The length is
    // passed on explicitly, so building the string does not depend on a terminator being found.
    rec["authorizeUrl"] = std::string(text, strnlen(text, kWidth));
    return rec;
}

std::string SsoUrlPretty(const Event &e)
{
    return e.result == 0 ? "Sign-on page: " + e.record["authorizeUrl"].asString()
                         : "No sign-on address: " + DescribeResult(e.result);
}

Json::Value CaVersionRecord(const void *body)
{
    const auto *c = static_cast<const LOGIN_S_CA_CERT_VERSION *>(body);
    Json::Value rec;
    rec["caPath"] = Text(c->caPath);
    rec["currentVersion"] = Text(c->currentVersion);
    rec["isConsistent"] = c->isConsistent;
    return rec;
}

std::string CaVersionPretty(const Event &e)
{
    if (e.result != 0) {
        return "CA version query failed: " + DescribeResult(e.result);
    }
    const Json::Value &r = e.record;
    // As in VersionPretty, a non-zero flag means nothing newer to fetch, and the version and path
    // stay in the record without being printed.
    if (r["isConsistent"].asUInt() != 0) {
        return "The CA certificate is current.";
    }
    return "CA certificate version " + r["currentVersion"].asString() + " is available\n  download      " +
           r["caPath"].asString();
}

} // namespace

// The table is built on the first call and lives until the program ends, so callers may keep the
// reference. A new event needs a row here, with a record function that matches its body type, or
// nullptr when the text needs no record.
const FormatterTable &MaintenanceFormatters()
{
    static const FormatterTable kTable = {
        {LOGIN_E_EVT_QUERY_VERSION_RESULT, VersionRecord, VersionPretty},
        {LOGIN_E_EVT_DOWNLOAD_PROGRESS, ProgressRecord, ProgressPretty},
        {LOGIN_E_EVT_DOWNLOAD_UPGRADE_RESULT, nullptr, DownloadPretty},
        {LOGIN_E_EVT_REQUEST_UPLOAD_INFO_RESULT, UploadInfoRecord, UploadInfoPretty},
        {LOGIN_E_EVT_REQUEST_UPLOAD_KEYLOG_URL_RESULT, UploadInfoRecord, UploadInfoPretty},
        {LOGIN_E_EVT_REQUEST_YRN_URL_RESULT, UploadInfoRecord, UploadInfoPretty},
        {LOGIN_E_EVT_DOWNLOAD_YRN_CONFIG_RESULT, ConfigFileRecord, ConfigFilePretty},
        {LOGIN_E_EVT_GENERATE_IMAGE_AUDIT_JOB_RESULT, AuditJobRecord, AuditJobPretty},
        {LOGIN_E_EVT_START_IMAGE_AUDIT_JOB_RESULT, AuditStartRecord, AuditStartPretty},
        {LOGIN_E_EVT_LIST_IMAGE_AUDIT_STATUS_RESULT, AuditListRecord, AuditListPretty},
        {LOGIN_E_EVT_GET_SSO_AUTHORIZE_URL, SsoUrlRecord, SsoUrlPretty},
        {LOGIN_E_EVT_QUERY_CA_CERT_VERSION_RESULT, CaVersionRecord, CaVersionPretty},
    };
    return kTable;
}

} // namespace zelcli
