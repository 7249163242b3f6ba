// cli_events_maintenance.cpp - how the events of version checks, downloads and the
// terminal-management services show.
#include "cli_event_format.h"
#include "cli_names.h"

#include <zel_login/zel_login.h>

namespace zelcli
{
namespace
{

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

} // namespace

const FormatterTable &MaintenanceFormatters()
{
    static const FormatterTable kTable = {
        {LOGIN_E_EVT_QUERY_VERSION_RESULT, VersionRecord, VersionPretty},
        {LOGIN_E_EVT_DOWNLOAD_PROGRESS, ProgressRecord, ProgressPretty},
        {LOGIN_E_EVT_DOWNLOAD_UPGRADE_RESULT, nullptr, DownloadPretty},
    };
    return kTable;
}

} // namespace zelcli
