// quorvel_right_audit.cpp - the image audit (requests 68, 69, 70): blocking
// exchanges with the register server.
#include <cstring>
#include <string>

#include <json/json.h>

#include "commlib.h"
#include "core/login_event_release.h"
#include "core/login_log.h"
#include "core/login_msg.h"
#include "core/login_text.h"
#include "keso.h"
#include "maintenance/quorvel_right_maintenance.h"
#include "maintenance/quorvel_right_maintenance_int.h"
#include "readers/login_xml_maintenance.h"
#include "zel_login/codes.h"
#include "zel_login/maintenance.h"

namespace
{

// Exclusive limit: LoginAuditExtension accepts at most 63 characters.
constexpr size_t kExtensionWidth = 64;
// sizeof does not evaluate its operand, so the null pointer is never dereferenced; only the width
// of the field is taken.
constexpr size_t kQueryBodyWidth = sizeof(static_cast<LOGIN_S_AUDIT_QUERY_PARAM *>(nullptr)->query_body);

// A POST to the register server with the access token (and a JSON
// content type when it has a body).
LoginRequest AuditRequest(const std::string &url, bool jsonBody, LoginHeaders<2> *headers)
{
    // With a body both slots of the two-entry header set are used, so a third header here needs a
    // larger LoginHeaders in this signature and in the callers.
    if (jsonBody) {
        headers->Add("Content-Type", LOGIN_JSON_CONTENT_TYPE);
    }
    headers->Add("X-Auth-Token", g_stQuorvelCtrl.acAccessToken);
    return MaintenanceRequest(url, ZEL_HTTP_METHOD_POST, *headers);
}

} // namespace

// Takes the text after the last dot of the file name: "/a.b/photo.tar.gz" gives "gz", while
// "/a.b/photo" has no dot in its name and fails. A name ending in a dot succeeds with an empty
// extension. When the extension is too long, the output has already been written although the
// result is false.
bool LoginAuditExtension(const char *path, size_t width, std::string *extension)
{
    // Reading stops at the field width, so a path that fills its field without a terminator is not
    // overrun.
    const std::string text(path, strnlen(path, width));
    const size_t slash = text.rfind('/');
    // The directories are cut off first, otherwise a dot in a directory name would be taken for
    // the start of the extension.
    const std::string name = slash == std::string::npos ? text : text.substr(slash + 1);
    const size_t dot = name.rfind('.');
    if (dot == std::string::npos) {
        return false;
    }
    *extension = name.substr(dot + 1);
    return extension->size() < kExtensionWidth;
}

// Asks for a new audit job; only the extension travels, in the query string, not the file's
// content. A null parameter returns without an event, while every later exit sends exactly one.
uint32_t UploadAuditFile(void *body)
{
    const auto *p = static_cast<const LOGIN_S_AUDIT_FILE_PARAM *>(body);
    if (p == nullptr) {
        LOG_ERR("UploadAuditFile param is null");
        return LOGIN_E_ERR_PARAM_INVALID;
    }
    LOGIN_S_AUDIT_JOB_RESULT result{};
    // Copied before the first check that can fail, so the event for a bad path also carries the
    // request.
    result.request = *p;
    std::string extension;
    if (!LoginAuditExtension(p->file_path, sizeof(p->file_path), &extension)) {
        LOG_ERR("UploadAuditFile filePath is error");
        MsgNotify(LOGIN_E_EVT_GENERATE_IMAGE_AUDIT_JOB_RESULT, LOGIN_E_ERR_PARAM_INVALID, 0, &result,
                  sizeof(result));
        return LOGIN_E_ERR_PARAM_INVALID;
    }
    LOG_INFO("suffix: %s", extension.c_str());
    const std::string url = MaintenanceRegisterUrl("/v1/usg/cas/image/new-job") +
                            "?extension=" + StringHelper::UrlEncode(extension);
    LoginHeaders<2> headers;
    LoginAnswer answer;
    uint32_t code = LoginExchangeResult(AuditRequest(url, false, &headers), &answer);
    // The answer is parsed only after a successful exchange, and a parse failure then becomes the
    // code of both the event and the return value.
    if (code == 0) {
        code = JsonParseGenerateImageAuditJobResult(answer.body(), &result);
        if (code != 0) {
            LoginTrackParseFailure(url.c_str(), answer);
        }
    }
    MsgNotify(LOGIN_E_EVT_GENERATE_IMAGE_AUDIT_JOB_RESULT, code, answer.status(), &result, sizeof(result));
    return code;
}

// Success is decided by the exchange alone, as the answer body is not parsed; the event hands the
// caller's own parameter back.
uint32_t ReportAuditTask(void *body)
{
    const auto *p = static_cast<const LOGIN_S_AUDIT_REPORT_PARAM *>(body);
    if (p == nullptr) {
        LOG_ERR("UploadAuditFile param is null");
        return LOGIN_E_ERR_PARAM_INVALID;
    }
    const std::string url = MaintenanceRegisterUrl("/v1/usg/cas/image/job/") +
                            StringHelper::UrlEncode(LoginFieldText(p->file_id));
    Json::Value json;
    json["terminal_type"] = "";
    json["login_type"] = "";
    json["device_id"] = "";
    // The comparison makes this a JSON boolean, not a number.
    json["is_back_scan"] = p->is_back_scan != 0;
    const std::string text = MaintenanceStyledJson(json);
    LoginHeaders<2> headers;
    LoginRequest request = AuditRequest(url, true, &headers);
    request.SetBody(text);
    LoginAnswer answer;
    const uint32_t code = LoginExchangeResult(request, &answer);
    if (code != 0) {
        LoginTrackParseFailure(url.c_str(), answer);
    }
    MsgNotify(LOGIN_E_EVT_START_IMAGE_AUDIT_JOB_RESULT, code, 0, p, sizeof(*p));
    return code;
}

uint32_t QueryAuditTask(void *body)
{
    const auto *p = static_cast<const LOGIN_S_AUDIT_QUERY_PARAM *>(body);
    if (p == nullptr) {
        LOG_ERR("UploadAuditFile param is null");
        return LOGIN_E_ERR_PARAM_INVALID;
    }
    const std::string url = MaintenanceRegisterUrl("/v1/usg/cas/image/list/job");
    LoginHeaders<2> headers;
    LoginRequest request = AuditRequest(url, true, &headers);
    // The application's text may fill its field without a terminator.
    request.body = p->query_body;
    request.body_len = static_cast<uint32_t>(strnlen(p->query_body, kQueryBodyWidth));
    LoginAnswer answer;
    (void)LoginExchange(request, &answer);
    LOGIN_S_AUDIT_STATUS_LIST list{};
    const uint32_t code = JsonParseListImageAuditStatusResult(answer.body(), &list);
    // Set after parsing and before the code is tested, so the caller's value reaches the event on
    // failure too.
    list.echo_tail = p->echo_tail;
    if (code != 0) {
        track_http_error(url.c_str(), answer.request_id(), LOGIN_E_ERR_HTTP_FAILED, LOGIN_HTTP_STATUS_OK,
                         answer.body() != nullptr ? answer.body() : "");
    }
    // The entries array is not freed here: its pointer goes out inside the list, and
    // LoginReleaseAuditStatusList is the function that frees such an array.
    MsgNotify(LOGIN_E_EVT_LIST_IMAGE_AUDIT_STATUS_RESULT, code, 0, &list, sizeof(list));
    return code;
}

// Frees the array inside the list, not the list itself, which must not be null. Pointer and count
// are cleared together so that the list then reads as empty.
void LoginReleaseAuditStatusList(void *body)
{
    auto *list = static_cast<LOGIN_S_AUDIT_STATUS_LIST *>(body);
    KESO_MemFreeSetNull(&list->entries);
    list->count = 0;
}
