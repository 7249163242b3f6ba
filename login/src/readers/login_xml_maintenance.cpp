// login_xml_maintenance.cpp - the client-maintenance answers into their
// records, on the JSON view.
#include "readers/login_xml_maintenance.h"

#include <cstring>
#include <string_view>

#include "commlib.h"
#include "core/login_log.h"
#include "core/login_text.h"
#include "readers/login_json_view.h"
#include "readers/login_xml.h"
#include "zel_login/codes.h"

namespace
{

// A named number of an answer text.
struct NamedNumber {
    const char *name;
    uint32_t number;
};

const NamedNumber kPolicies[] = {{"no_prompt", 0}, {"toast", 1}, {"alert", 2}, {"force_alert", 3}};
const NamedNumber kAuditStatuses[] = {
    {"REJECT", 0},
    {"ACCEPT", 1},
    {"DUBIOUS", 2},
    {"VALIDATE", 3},
    {"IMAGE_FORMAT_ERROR", 4},
    {"IMAGE_SIZE_ERROR", 5},
    {"AUDITING", 6},
    {"IMAGE_DOWNLOAD_ERROR", 7},
    {"AUDIT_FAIL", 8},
};
const NamedNumber kAuditActions[] = {{"DELETE", 0}, {"NOOP", 1}, {"REUPLOAD", 2}, {"REQUERY", 3}};

template <size_t N> uint32_t NumberOf(const NamedNumber (&table)[N], const char *text)
{
    for (const NamedNumber &row : table) {
        if (std::strcmp(row.name, text) == 0) {
            return row.number;
        }
    }
    return 0;
}

// The text of a string member that fits `width` bytes (terminator
// included), "" otherwise: a name read into a short buffer first.
std::string BoundedText(JsonView value, size_t width)
{
    const std::string_view text = value.text();
    if (!value.isString() || text.size() >= width || text.find('\0') != std::string_view::npos) {
        return std::string();
    }
    return std::string(text);
}

// Parses `body` as an answer object; logs and returns the reader's result.
uint32_t ParseObject(const char *body, JsonDocument *doc)
{
    if (body == nullptr) {
        LOG_ERR("pcJsonBody pointer is empty!");
        return LOGIN_E_ERR_PARAM_INVALID;
    }
    if (!doc->Parse(body)) {
        LOG_ERR("json parse failed, JsonBody: %s", LogStream::FilterWord(body, LOG_REG_TOKEN).c_str());
        return LOGIN_E_ERR_JSON_PARSE_FAILED;
    }
    return 0;
}

// As ParseObject for the readers whose missing body is a parse failure.
uint32_t ParseObjectStrict(const char *body, JsonDocument *doc)
{
    if (body == nullptr) {
        LOG_ERR("param is null");
        return LOGIN_E_ERR_JSON_PARSE_FAILED;
    }
    if (!doc->Parse(body)) {
        LOG_ERR("parse error!");
        return LOGIN_E_ERR_JSON_PARSE_FAILED;
    }
    return 0;
}

using V = LOGIN_S_VERSION_INFO;
const JsonFieldRow kVersionRows[] = {
    JSON_ROW(nullptr, "user", Text, V, user_account, None, nullptr),
    JSON_ROW(nullptr, "userType", Text, V, software_type, None, nullptr),
    JSON_ROW(nullptr, "upgradeVersion", Text, V, upgrading_version, None, nullptr),
    JSON_ROW(nullptr, "versionPath", Text, V, version_path, None, nullptr),
    JSON_ROW(nullptr, "versionDescription", Text, V, version_description, None, nullptr),
    JSON_ROW(nullptr, "serviceDomain", Text, V, service_domain, None, nullptr),
    JSON_ROW(nullptr, "serviceIP", Text, V, service_ip_list, None, nullptr),
    JSON_ROW(nullptr, "versionDescriptionEn", Text, V, version_descriptionEn, None, nullptr),
    JSON_ROW(nullptr, "minimumUpgradeVersion", Text, V, minUpgradeVersion, None, nullptr),
    JSON_ROW(nullptr, "minPlatformVersion", Text, V, minPlatformVersion, None, nullptr),
    JSON_ROW(nullptr, "isForce", Bool, V, is_force_upgrade, None, nullptr),
    JSON_ROW(nullptr, "isConsistent", Bool, V, is_consistent, None, nullptr),
    JSON_ROW(nullptr, "isTrialVersion", Bool, V, is_trial_version, None, nullptr),
};
const JsonFieldTable kVersionFields(kVersionRows);

using S = LOGIN_S_SDK_CHECK_RESULT;
const JsonFieldRow kSdkCheckRows[] = {
    JSON_ROW(nullptr, "type", Text, S, type, None, nullptr),
    JSON_ROW(nullptr, "description", Text, S, description, None, nullptr),
    JSON_ROW(nullptr, "description_en", Text, S, description_en, None, nullptr),
};
const JsonFieldTable kSdkCheckFields(kSdkCheckRows);

using U = LOGIN_S_UPLOAD_INFO_RESULT;
const JsonFieldRow kUploadRows[] = {
    JSON_ROW(nullptr, "address", Text, U, upload_server_url, None, nullptr),
    JSON_ROW(nullptr, "contentType", Text, U, content_type, None, nullptr),
    JSON_ROW(nullptr, "httpMothd", Text, U, method, None, nullptr),
};
const JsonFieldTable kUploadFields(kUploadRows);

using J = LOGIN_S_AUDIT_JOB_RESULT;
const JsonFieldRow kAuditJobRows[] = {
    JSON_ROW(nullptr, "file_id", Text, J, file_id, None, nullptr),
    JSON_ROW(nullptr, "upload_url", Text, J, upload_url, None, nullptr),
    JSON_ROW(nullptr, "http_method", Text, J, http_method, None, nullptr),
    JSON_ROW(nullptr, "content_type", Text, J, content_type, None, nullptr),
};
const JsonFieldTable kAuditJobFields(kAuditJobRows);

using C = LOGIN_S_SSO_SCHEMA_CONFIG;
const JsonFieldRow kSchemaRows[] = {
    JSON_ROW(nullptr, "agent_id", Text, C, agent_id, None, nullptr),
    JSON_ROW(nullptr, "ios_wx_schema", Text, C, ios_wx_schema, None, nullptr),
    JSON_ROW(nullptr, "android_wx_schema", Text, C, android_wx_schema, None, nullptr),
    JSON_ROW(nullptr, "app_id", Text, C, app_id, None, nullptr),
};
const JsonFieldTable kSchemaFields(kSchemaRows);

using A = LOGIN_S_CA_CERT_VERSION;
const JsonFieldRow kCaRows[] = {
    JSON_ROW(nullptr, "isConsistent", Bool, A, isConsistent, None, nullptr),
    JSON_ROW(nullptr, "caPath", Text, A, caPath, None, nullptr),
    JSON_ROW(nullptr, "currentVersion", Text, A, currentVersion, None, nullptr),
};
const JsonFieldTable kCaFields(kCaRows);

// Text members leave their field empty when they do not fit; the readers
// still succeed.
uint32_t ReadTable(JsonView root, void *record, const JsonFieldTable &table)
{
    LoginLogCopyErrors(table.Read(root, record, nullptr));
    return 0;
}

void JsonParseOrgNameList(JsonView list, LOGIN_S_VERSION_INFO *info)
{
    if (!list.isArray()) {
        return;
    }
    const uint32_t count = list.size();
    LOG_INFO("org_name_number = %u", count);
    if (count == 0) {
        return;
    }
    info->org_name_list = LoginAllocList<char[512]>(count);
    if (info->org_name_list == nullptr) {
        LOG_ERR("KESO_MemMallocSetNull error");
        return;
    }
    info->org_name_count = count;
    uint32_t errors = 0;
    JsonForEachElement(list, count, [&](JsonView element, uint32_t index) {
        errors += JsonCopyString(element, info->org_name_list[index], sizeof(info->org_name_list[index]));
    });
    LoginLogCopyErrors(errors);
}

} // namespace

uint32_t LoginAuditStatusNumber(const char *text)
{
    return NumberOf(kAuditStatuses, text);
}

uint32_t LoginAuditActionNumber(const char *text)
{
    return NumberOf(kAuditActions, text);
}

uint32_t JsonParseQueryVersionInfoRes(const char *body, LOGIN_S_VERSION_INFO *info)
{
    JsonDocument doc;
    const uint32_t parsed = ParseObject(body, &doc);
    if (parsed != 0 || info == nullptr) {
        return parsed != 0 ? parsed : LOGIN_E_ERR_PARAM_INVALID;
    }
    ReadTable(doc.Root(), info, kVersionFields);
    JsonParseOrgNameList(JsonMember(doc.Root(), "orgNameList"), info);
    return 0;
}

uint32_t JsonParseDeprecatedSDKCheckRes(const char *body, LOGIN_S_SDK_CHECK_RESULT *result)
{
    if (body == nullptr || result == nullptr) {
        LOG_ERR("pcJsonBody or pstResult pointer is empty!");
        return LOGIN_E_ERR_PARAM_INVALID;
    }
    JsonDocument doc;
    const uint32_t parsed = ParseObject(body, &doc);
    if (parsed != 0) {
        return parsed;
    }
    ReadTable(doc.Root(), result, kSdkCheckFields);
    const JsonView policy = JsonMember(doc.Root(), "policy");
    if (policy.isUInt()) {
        result->policy = policy.asUInt();
    } else if (policy.isString()) {
        result->policy = NumberOf(kPolicies, BoundedText(policy, 32).c_str());
    }
    const JsonView frequency = JsonMember(doc.Root(), "frequency");
    if (frequency.isString()) {
        result->frequency = BoundedText(frequency, 16) == "day" ? 1 : 7;
    }
    return 0;
}

uint32_t JsonParseUploadInfoRes(const char *body, LOGIN_S_UPLOAD_INFO_RESULT *result)
{
    JsonDocument doc;
    const uint32_t parsed = ParseObject(body, &doc);
    if (parsed != 0 || result == nullptr) {
        return parsed != 0 ? parsed : LOGIN_E_ERR_PARAM_INVALID;
    }
    return ReadTable(doc.Root(), result, kUploadFields);
}

uint32_t JsonParseYRNConfigInfo(const char *body, std::string *address)
{
    address->clear();
    JsonDocument doc;
    const uint32_t parsed = ParseObject(body, &doc);
    if (parsed != 0) {
        return parsed;
    }
    const JsonView value = JsonMember(doc.Root(), "jsonAddress");
    if (value.isString()) {
        address->assign(value.asCString());
    }
    return 0;
}

uint32_t JsonParseGenerateImageAuditJobResult(const char *body, LOGIN_S_AUDIT_JOB_RESULT *result)
{
    if (result == nullptr) {
        LOG_ERR("param is null");
        return LOGIN_E_ERR_JSON_PARSE_FAILED;
    }
    LOG_INFO("start");
    JsonDocument doc;
    const uint32_t parsed = ParseObjectStrict(body, &doc);
    return parsed != 0 ? parsed : ReadTable(doc.Root(), result, kAuditJobFields);
}

uint32_t JsonParseListImageAuditStatusResult(const char *body, LOGIN_S_AUDIT_STATUS_LIST *list)
{
    if (body == nullptr || list == nullptr) {
        LOG_ERR("param is null");
        return LOGIN_E_ERR_JSON_PARSE_FAILED;
    }
    JsonDocument doc;
    (void)doc.Parse(body);
    const JsonView root = doc.Root();
    if (root.isNull()) {
        LOG_ERR("parse error!");
        return LOGIN_E_ERR_JSON_PARSE_FAILED;
    }
    if (!root.isArray()) {
        LOG_ERR("response format error");
        return LOGIN_E_ERR_JSON_PARSE_FAILED;
    }
    const uint32_t count = root.size();
    if (count == 0) {
        LOG_ERR("response size error");
        return LOGIN_E_ERR_JSON_PARSE_FAILED;
    }
    list->entries = LoginAllocList<LOGIN_S_AUDIT_STATUS>(count);
    if (list->entries == nullptr) {
        LOG_ERR("KESO_MemMallocSetNull error");
        return LOGIN_E_ERR_MALLOC_FAILED;
    }
    list->count = count;
    uint32_t errors = 0;
    // An element that is not an object leaves its entry at zero.
    JsonForEachElement(root, count, [&](JsonView element, uint32_t index) {
        LOGIN_S_AUDIT_STATUS &entry = list->entries[index];
        errors += JsonCopyString(JsonMember(element, "file_id"), entry.file_id, sizeof(entry.file_id));
        entry.audit_status = LoginAuditStatusNumber(JsonGetCString(JsonMember(element, "audit_status")));
        entry.action = LoginAuditActionNumber(JsonGetCString(JsonMember(element, "action")));
    });
    LoginLogCopyErrors(errors);
    return 0;
}

uint32_t JsonParseUSGDataSSOAuthorizeUrl(const char *body, char *out, size_t width)
{
    out[0] = '\0';
    JsonDocument doc;
    if (body == nullptr || !doc.Parse(body)) {
        LOG_ERR("parse error!");
        return LOGIN_E_ERR_JSON_PARSE_FAILED;
    }
    const uint32_t error = JsonCopyString(JsonMember(doc.Root(), "authorizeUrl"), out, width);
    if (error != 0) {
        LOG_ERR("security func error! %d", static_cast<int>(error));
    }
    return 0;
}

uint32_t JsonParseQuerySsoSchemaConfig(const char *body, LOGIN_S_SSO_SCHEMA_CONFIG *config)
{
    if (config == nullptr) {
        LOG_ERR("param is null");
        return LOGIN_E_ERR_JSON_PARSE_FAILED;
    }
    JsonDocument doc;
    const uint32_t parsed = ParseObjectStrict(body, &doc);
    return parsed != 0 ? parsed : ReadTable(doc.Root(), config, kSchemaFields);
}

uint32_t LoginJsonParseQueryCaCertVersionResult(const char *body, LOGIN_S_CA_CERT_VERSION *version)
{
    JsonDocument doc;
    const uint32_t parsed = ParseObject(body, &doc);
    if (parsed != 0 || version == nullptr) {
        return parsed != 0 ? parsed : LOGIN_E_ERR_PARAM_INVALID;
    }
    const JsonView code = JsonMember(doc.Root(), "error_code");
    if (code.isNull()) {
        return ReadTable(doc.Root(), version, kCaFields);
    }
    if (code.type() == JsonView::Type::Signed || code.type() == JsonView::Type::Unsigned) {
        LOG_ERR("not found error_code");
        return LOGIN_E_ERR_JSON_PARSE_FAILED;
    }
    const std::string text = code.isString() ? std::string(code.asCString()) : JsonViewText(code);
    LOG_ERR("INFO : %s", text.c_str());
    const JsonView message = JsonMember(doc.Root(), "error_msg");
    if (message.isString()) {
        LOG_INFO("error_msg : %s", message.asCString());
    }
    return ParseMmcErrorCode(text.c_str());
}
