// service_events.cpp - the encoder table: one notification per event, with
// the event's name, its notify id and a "param" built from the event's
// values and body. Record texts are read within their field widths.
#include "service_events.h"

#include <array>
#include <cstring>
#include <mutex>
#include <string>

#include "core/login_main.h"
#include "core/login_text.h"
#include "service_json.h"
#include "zel_login/zel_login.h"
#include "zel_service.h"

namespace
{

// Texts behind plain pointers of a device-information record carry no
// width; this bounds what is read from each.
constexpr size_t kDeviceTextMax = 256;

// Held only while the reference is copied, set or moved out; Notify runs after it is released, so
// a slow encoder does not block a command that changes the target.
std::mutex g_targetMutex;
std::shared_ptr<zelLoginNotify> g_target;

using Encoder = void (*)(uint32_t param1, uint32_t param2, const void *body, Json::Value *note);

// jsoncpp adds a missing member as null and turns it into an object on the first write into it.
// Calling this is what makes "param" appear in the note, so an encoder that wants none must return
// before the call.
Json::Value &Param(Json::Value *note)
{
    return (*note)["param"];
}

// Serves events whose outcome is one code. param2 and any body are dropped, so an event that
// starts to carry data needs an encoder of its own.
void ResultOnly(uint32_t param1, uint32_t, const void *, Json::Value *note)
{
    Param(note)["result"] = param1;
}

void Nonce(uint32_t param1, uint32_t, const void *body, Json::Value *note)
{
    Json::Value &param = Param(note);
    param["result"] = param1;
    const auto *info = static_cast<const LOGIN_S_NONCE_INFO *>(body);
    // The nonce goes out only with result 0 and a non-empty text; otherwise the reply holds
    // "result" alone.
    if (param1 == 0 && info != nullptr && info->nonce[0] != '\0') {
        param["nonce"] = LoginFieldText(info->nonce);
    }
}

void FirewallDetect(uint32_t param1, uint32_t param2, const void *, Json::Value *note)
{
    Json::Value &param = Param(note);
    param["result"] = param1;
    param["fire_wall_mode"] = param2;
}

void ProjectionCode(uint32_t param1, uint32_t param2, const void *body, Json::Value *note)
{
    Json::Value &param = Param(note);
    param["result"] = param1;
    param["is_pair"] = param2;
    // Only the pointer decides here: a body is written even beside a non-zero result, and a null
    // one leaves "projection_code_result" out.
    if (const auto *code = static_cast<const ProjectionCodeResult *>(body)) {
        Json::Value &out = param["projection_code_result"];
        out["project_code"] = LoginFieldText(code->project_code);
        out["tmpKey"] = LoginFieldText(code->tmpKey);
        out["valid_time"] = code->valid_time;
    }
}

void QueryVersion(uint32_t param1, uint32_t, const void *body, Json::Value *note)
{
    Json::Value &param = Param(note);
    param["result"] = param1;
    const auto *v = static_cast<const LOGIN_S_VERSION_INFO *>(body);
    // A redirect still carries the version the service offered.
    if (v == nullptr || (param1 != 0 && param1 != LOGIN_E_ERR_REDIRECT)) {
        // Returning before the member is touched keeps "query_version_result" absent, so the host
        // sees only the code.
        return;
    }
    Json::Value &out = param["query_version_result"];
    out["user_account"] = LoginFieldText(v->user_account);
    out["software_type"] = LoginFieldText(v->software_type);
    out["upgrading_version"] = LoginFieldText(v->upgrading_version);
    out["version_path"] = LoginFieldText(v->version_path);
    out["version_description"] = LoginFieldText(v->version_description);
    out["is_force_upgrade"] = v->is_force_upgrade;
    out["is_consistent"] = v->is_consistent;
    out["redirect_url"] = LoginFieldText(v->redirect_url);
    out["service_domain"] = LoginFieldText(v->service_domain);
    out["service_ip_list"] = LoginFieldText(v->service_ip_list);
    out["version_descriptionEn"] = LoginFieldText(v->version_descriptionEn);
    out["is_trial_version"] = v->is_trial_version;
    out["minUpgradeVersion"] = LoginFieldText(v->minUpgradeVersion);
    out["minPlatformVersion"] = LoginFieldText(v->minPlatformVersion);
}

void DownloadProgress(uint32_t, uint32_t, const void *body, Json::Value *note)
{
    Json::Value &param = Param(note);
    // Both numbers of this event are ignored: "result" is fixed at 0 and the progress comes from
    // the body alone.
    param["result"] = 0;
    if (const auto *p = static_cast<const LOGIN_S_DOWNLOAD_PROGRESS *>(body)) {
        Json::Value &out = param["progress_info"];
        out["handle"] = p->handle;
        // The cast picks jsoncpp's 64-bit unsigned constructor whatever integer type the record
        // uses, so a size above 4294967295 is not cut here.
        out["total_file_size"] = Json::UInt64(p->total_file_size);
        out["cur_file_size"] = Json::UInt64(p->cur_file_size);
    }
}

void Logout(uint32_t param1, uint32_t param2, const void *, Json::Value *note)
{
    Json::Value &param = Param(note);
    param["result"] = param1;
    param["sn"] = param2;
}

void UploadInfo(uint32_t param1, uint32_t, const void *body, Json::Value *note)
{
    Json::Value &param = Param(note);
    param["result"] = param1;
    if (const auto *u = static_cast<const LOGIN_S_UPLOAD_INFO_RESULT *>(body)) {
        Json::Value &out = param["upload_info_result"];
        out["upload_server_url"] = LoginFieldText(u->upload_server_url);
        out["content_type"] = LoginFieldText(u->content_type);
        out["method"] = LoginFieldText(u->method);
    }
}

// Null entries are skipped, so positions can shift: three entries "a", null, "b" give ["a","b"]. A
// null `texts` or a count of 0 gives an empty array, not null.
Json::Value TextList(char *const *texts, uint32_t count, size_t width)
{
    Json::Value list(Json::arrayValue);
    for (uint32_t i = 0; texts != nullptr && i < count; i++) {
        if (texts[i] != nullptr) {
            // strnlen looks at no more than `width` bytes, so a text without a terminator in that
            // range is cut there: 40 characters under a width of 32 come out as the first 32.
            list.append(std::string(texts[i], strnlen(texts[i], width)));
        }
    }
    return list;
}

// Its own shape: "result" at the top and "param" only with a body.
void DeviceInfo(uint32_t param1, uint32_t, const void *body, Json::Value *note)
{
    const auto *d = static_cast<const DeviceInfoResult *>(body);
    // The code itself is not passed on: a param1 of 7, or 0 without a body, both go out as result
    // 1 and no "param".
    if (param1 != 0 || d == nullptr) {
        (*note)["result"] = 1;
        return;
    }
    (*note)["result"] = 0;
    Json::Value &param = Param(note);
    param["cpu_id"] = TextList(d->cpu_id, d->cpu_id_count, kDeviceTextMax);
    param["mac"] = TextList(d->mac, d->mac_count, 32);
    // The two lists above go out even when empty, while a null guid is left out altogether.
    if (d->guid != nullptr) {
        param["guid"] = std::string(d->guid, strnlen(d->guid, kDeviceTextMax));
    }
}

struct EncoderRow {
    uint32_t event_id;
    Encoder encode;
};

// An event without a row here is not sent, because its slot stays null and Notify returns early.
// If two rows name the same event, the later one wins. The table has to stay above kSlots, whose
// initialiser reads it.
const EncoderRow kEncoders[] = {
    {LOGIN_E_EVT_PASSWORD_CHANGEED_RESULT, ResultOnly},
    {LOGIN_E_EVT_GET_NONCE_RESULT, Nonce},
    {LOGIN_E_EVT_FIREWALL_DETECT_RESULT, FirewallDetect},
    {LOGIN_E_EVT_GET_PROJECTION_CODE_RESULT, ProjectionCode},
    {LOGIN_E_EVT_GET_TEMPUSER_RESULT, ResultOnly},
    {LOGIN_E_EVT_QUERY_VERSION_RESULT, QueryVersion},
    {LOGIN_E_EVT_DOWNLOAD_PROGRESS, DownloadProgress},
    {LOGIN_E_EVT_DOWNLOAD_UPGRADE_RESULT, ResultOnly},
    {LOGIN_E_EVT_LOGOUT_RESULT, Logout},
    {LOGIN_E_EVT_REQUEST_UPLOAD_INFO_RESULT, UploadInfo},
    {LOGIN_E_EVT_REQUEST_YRN_CONGIG_INFO_RESULT, ResultOnly},
    {LOGIN_E_EVT_DOWNLOAD_YRN_CONFIG_RESULT, ResultOnly},
    {LOGIN_E_EVT_GET_DEVICE_INFO_RESULT, DeviceInfo},
};

// Slot i encodes event 0x8F000000 + i.
const std::array<Encoder, kServiceEventSlots + 1> kSlots = [] {
    // The braces set each slot to null, the mark for "no encoder". One entry more than the slot
    // count makes index 54 valid.
    std::array<Encoder, kServiceEventSlots + 1> slots{};
    for (const EncoderRow &row : kEncoders) {
        // The index is not checked, so a row's id must lie no more than 54 above
        // LOGIN_E_EVT_BEGIN; 0x8F000003 fills slot 3.
        slots[row.event_id - LOGIN_E_EVT_BEGIN] = row.encode;
    }
    return slots;
}();

Encoder FindEncoder(uint32_t event_id)
{
    // The subtraction is unsigned: an id below the base wraps to a huge index, and the base itself
    // gives 0. The first test refuses both. Id 0x8F000036 reads slot 54, the last, and 0x8F000037
    // gives 55 and null.
    const uint32_t index = event_id - LOGIN_E_EVT_BEGIN;
    return (event_id > LOGIN_E_EVT_BEGIN && index <= kServiceEventSlots) ? kSlots[index] : nullptr;
}

} // namespace

void zelLoginNotify::Notify(uint32_t event_id, uint32_t param1, uint32_t param2, const void *body)
{
    const Encoder encode = FindEncoder(event_id);
    if (encode == nullptr) {
        return;
    }
    Json::Value note(Json::objectValue);
    // jsoncpp keeps object members sorted by name, so the order of these assignments does not show
    // in the text.
    note["description"] = LoginEventName(event_id);
    note["notify"] = GetNotifyId(event_id);
    encode(param1, param2, body, &note);
    const ServiceText text = ServiceWriteJson(note);
    // The malloc'd block itself is handed to the outbound channel, from which SendMsgExport takes
    // its texts. When memory ran out, the text is null and the length 0.
    Async().PushOutbound(text.text, text.length);
}

void ServiceEventCallback(uint32_t event_id, uint32_t param1, uint32_t param2, void *body)
{
    // The high bits are masked off and the base is put back below: 0x8F000005 and 0x1005 both
    // become slot 5 and reach Notify as 0x8F000005.
    const uint32_t index = event_id & 0xFFF;
    if (index == 0 || index > kServiceEventSlots) {
        return;
    }
    // Without a target the event is dropped, not kept for a later one. The local reference lasts
    // until Notify returns.
    if (std::shared_ptr<zelLoginNotify> target = ServiceEventTarget()) {
        target->Notify(LOGIN_E_EVT_BEGIN + index, param1, param2, body);
    }
}

// Replaces the current target without a check, and null clears it. A Notify already running
// through ServiceEventCallback keeps its own reference to the earlier object.
void ServiceSetEventTarget(std::shared_ptr<zelLoginNotify> target)
{
    std::lock_guard<std::mutex> lock(g_targetMutex);
    g_target = std::move(target);
}

// `target` is only compared, never dereferenced. LoginSrv at its end and ServiceStop both call
// this for the same object, and the second call normally finds no match. ServiceStop may also pass
// null, which matches only an empty g_target and changes nothing.
void ServiceWithdrawEventTarget(const zelLoginNotify *target)
{
    std::shared_ptr<zelLoginNotify> old;
    {
        std::lock_guard<std::mutex> lock(g_targetMutex);
        if (g_target.get() == target) {
            old = std::move(g_target);
        }
    }
    // `old` may hold the last reference: the object goes outside the lock.
}

std::shared_ptr<zelLoginNotify> ServiceEventTarget()
{
    std::lock_guard<std::mutex> lock(g_targetMutex);
    return g_target;
}
