// login_xml_guest.cpp - readers of the stage-one random, the anonymous
// dialogue and the cascading join. They share one frame: check the body,
// parse, tell an error answer from a success answer, read the members.
#include "readers/login_xml_guest.h"

#include <cstring>
#include <string>
#include <strings.h>

#include "commlib.h"
#include "core/login_log.h"
#include "core/login_text.h"
#include "keso.h"
#include "readers/login_xml.h"
#include "zel_login/codes.h"

namespace
{

// How a reader decodes an "error_code" member.
enum class ErrorRule : uint8_t {
    Site,     // the stage-one random: "MMC.<n>" as it stands; anything but a string is refused
    Dialogue, // the anonymous dialogue: an integer is refused, anything else decoded
    Strict,   // auth conf and cascading join: anything but a string is refused
};

// Body of a failed answer for the log: masked, the answer may hold the
// conference password or tokens.
std::string MaskedBody(const char *body)
{
    return LogStream::FilterWord(body, LOG_REG_TOKEN);
}

// The outcome of the frame: a parse failure or a decoded error ends the
// read; otherwise `Success` holds and the caller reads the members.
struct AnswerFrame {
    JsonDocument doc;
    uint32_t result = 0;
    bool success = false;
};

void ReadFrame(const char *body, ErrorRule rule, AnswerFrame *frame)
{
    if (body == nullptr) {
        LOG_ERR("pcJsonBody pointer is empty!");
        frame->result = LOGIN_E_ERR_PARAM_INVALID;
        return;
    }
    if (!frame->doc.Parse(body)) {
        LOG_ERR("json parse failed, JsonBody: %s", MaskedBody(body).c_str());
        frame->result = LOGIN_E_ERR_JSON_PARSE_FAILED;
        return;
    }
    const JsonView root = frame->doc.Root();
    const JsonView code = JsonMember(root, "error_code");
    if (code.isNull()) {
        frame->success = true;
        return;
    }
    const bool isInteger = code.type() == JsonView::Type::Signed || code.type() == JsonView::Type::Unsigned;
    const bool refused = rule == ErrorRule::Dialogue ? isInteger : !code.isString();
    if (refused) {
        LOG_ERR("not found error_code");
        frame->result = LOGIN_E_ERR_JSON_PARSE_FAILED;
        return;
    }
    LOG_ERR("INFO : %s", code.asCString());
    frame->result = rule == ErrorRule::Site ? LoginParseAnonymousErrorCode(code.asCString())
                                            : ParseMmcErrorCode(code.asCString());
    const JsonView message = JsonMember(root, "error_msg");
    if (message.isString()) {
        LOG_INFO("error_msg : %s", message.asCString());
    }
}

// "1" exactly.
uint32_t IsOne(JsonView value)
{
    return value.isString() && std::strcmp(value.asCString(), "1") == 0 ? 1 : 0;
}

// An image text into a zero-filled block of its length + 1.
bool CopyImage(JsonView value, char **image, uint32_t *length)
{
    const std::string_view text = value.text();
    if (!value.isString() || text.empty()) {
        return true;
    }
    char *block = static_cast<char *>(LoginAllocZeroed(text.size() + 1));
    if (block == nullptr) {
        return false;
    }
    std::memcpy(block, text.data(), text.size());
    *image = block;
    *length = static_cast<uint32_t>(text.size());
    return true;
}

// clang-format off
using AUTH = LOGIN_S_ANONYMOUS_AUTH_RESULT;
const JsonFieldRow kAuthRows[] = {
    JSON_ROW(nullptr, "siteUrl", Text, AUTH, siteUrl, Plain, "siteUrl = "),
    JSON_ROW(nullptr, "random", Text, AUTH, random, None, nullptr),
};
const JsonFieldTable kAuthFields(kAuthRows);

using SLIDER = LOGIN_S_ANONYMOUS_SLIDER_RESULT;
const JsonFieldRow kSliderRows[] = {
    JSON_ROW(nullptr, "pointY", UInt32, SLIDER, pointY, Plain, "pointY : "),
    JSON_ROW(nullptr, "token", Text, SLIDER, token, None, nullptr),
    JSON_ROW(nullptr, "expire", Text, SLIDER, expire, None, nullptr),
};
const JsonFieldTable kSliderFields(kSliderRows);

using CHECK = LOGIN_S_ANONYMOUS_CHECK_SLIDER_RESULT;
const JsonFieldRow kCheckRows[] = {
    JSON_ROW(nullptr, "token", Text, CHECK, token, None, nullptr),
    JSON_ROW(nullptr, "expire", Text, CHECK, expire, None, nullptr),
};
const JsonFieldTable kCheckFields(kCheckRows);

using DETAIL = LOGIN_S_ANONYMOUS_CONF_DETAIL;
const JsonFieldRow kDetailRows[] = {
    JSON_ROW("confInfo", "accessCode", Text, DETAIL, accessCode, None, nullptr),
    JSON_ROW("confInfo", "confID", Text, DETAIL, confID, None, nullptr),
    JSON_ROW("confInfo", "confPwd", Text, DETAIL, confPwd, None, nullptr),
    JSON_ROW("confInfo", "mediaType", Text, DETAIL, mediaType, None, nullptr),
    JSON_ROW("confInfo", "userRole", Text, DETAIL, userRole, None, nullptr),
    JSON_ROW("confInfo", "confCompanyId", Text, DETAIL, confCompanyId, Plain, "confCompanyId : "),
    JSON_ROW("confInfo", "regionName", Text, DETAIL, regionName, Plain, "regionName: "),
    JSON_ROW("confInfo", "isLiveWebinarAudience", Bool, DETAIL, isLiveWebinarAudience, None, nullptr),
    JSON_ROW("accountInfo", "account", Text, DETAIL, account, None, nullptr),
    JSON_ROW("accountInfo", "password", Text, DETAIL, password, None, nullptr),
    JSON_ROW("accountInfo", "accessUrl", Text, DETAIL, accessUrl, None, nullptr),
    JSON_ROW("accountInfo", "pwdType", Text, DETAIL, pwdType, None, nullptr),
    JSON_ROW("accountInfo", "accountType", Int32, DETAIL, accountType, None, nullptr),
    JSON_ROW("accountInfo", "accountConfID", Text, DETAIL, accountConfID, None, nullptr),
    JSON_ROW("accountInfo", "accountConfSuject", Text, DETAIL, accountConfSuject, None, nullptr),
    JSON_ROW(nullptr, "uuid", Text, DETAIL, uuid, None, nullptr),
};
const JsonFieldTable kDetailFields(kDetailRows);

using CASCADE = LOGIN_S_CASCADING_JOIN_RESULT;
const JsonFieldRow kCascadeRows[] = {
    JSON_ROW(nullptr, "conf_servicetp", Bool, CASCADE, conf_servicetp, None, nullptr),
    JSON_ROW(nullptr, "conf_company_id", Text, CASCADE, conf_company_id, None, nullptr),
    JSON_ROW(nullptr, "region_name", Text, CASCADE, region_name, None, nullptr),
    JSON_ROW(nullptr, "conf_id", Text, CASCADE, conf_id, None, nullptr),
    JSON_ROW(nullptr, "password", Text, CASCADE, password, None, nullptr),
};
const JsonFieldTable kCascadeFields(kCascadeRows);
// clang-format on

// Reads the rows of a success answer and logs what they collected.
void ReadRows(JsonView root, void *record, const JsonFieldTable &table)
{
    LoginValueLine line;
    LoginLogCopyErrors(JsonReadFields(root, record, table, &line));
    if (line.c_str()[0] != '\0') {
        LOG_INFO("%s", line.c_str());
    }
}

} // namespace

uint32_t JsonConfModeValue(JsonView value)
{
    if (!value.isString()) {
        return 0;
    }
    if (strcasecmp(value.asCString(), "RTC") == 0) {
        return 1;
    }
    return strcasecmp(value.asCString(), "RTC2") == 0 ? 5 : 0;
}

void JsonParseWebinarParam(JsonView confInfo, char *dest, size_t width)
{
    const JsonView param = JsonMember(confInfo, "webinarParam");
    const JsonView signature = JsonMember(confInfo, "webinarSignature");
    const JsonView expire = JsonMember(confInfo, "webinarExpireTime");
    if (!param.isString() || !signature.isString() || !expire.isString()) {
        return;
    }
    JsonDocument inner;
    if (!inner.Parse(param.text())) {
        return;
    }
    const JsonView cover = JsonMember(inner.Root(), "coverPageUri");
    if (!cover.isString()) {
        return;
    }
    const std::string joined =
        std::string(cover.text()) + "&" + std::string(signature.text()) + "&" + std::string(expire.text());
    (void)LoginCopyTextLogged(dest, width, joined.c_str());
}

uint32_t JsonParseCMSRandomResult(const char *body, LOGIN_S_RANDOM_PARAM *random)
{
    if (body == nullptr) {
        LOG_ERR("CMS: Conf Login Parse xmlBody pointer empty!");
        return LOGIN_E_ERR_PARAM_INVALID;
    }
    AnswerFrame frame;
    ReadFrame(body, ErrorRule::Site, &frame);
    const JsonView root = frame.doc.Root();
    if (frame.success) {
        LoginLogCopyErrors(
            JsonParseString(JsonMember(root, "siteUrl"), random->site_url, sizeof(random->site_url)) +
            JsonParseString(JsonMember(root, "random"), random->random, sizeof(random->random)));
        JsonWipeString(JsonMember(root, "random"));
        return 0;
    }
    if (!JsonMember(root, "error_code").isString()) {
        return frame.result; // no JSON object, or an "error_code" that names no error
    }
    random->error_code = frame.result;
    JsonParseString(JsonMember(root, "error_msg"), random->error_msg, sizeof(random->error_msg));
    return frame.result;
}

uint32_t LoginJsonParseAnonymousAuthResult(const char *body, LOGIN_S_ANONYMOUS_AUTH_RESULT *result)
{
    AnswerFrame frame;
    ReadFrame(body, ErrorRule::Strict, &frame);
    const JsonView root = frame.doc.Root();
    if (frame.success) {
        ReadRows(root, result, kAuthFields);
        JsonWipeString(JsonMember(root, "random"));
    } else if (root.isObject()) {
        JsonParseString(JsonMember(root, "error_msg"), result->error_msg, sizeof(result->error_msg));
    }
    return frame.result;
}

uint32_t LoginJsonParseAnonymousSendSMSResult(const char *body, char *text, size_t size)
{
    AnswerFrame frame;
    ReadFrame(body, ErrorRule::Dialogue, &frame);
    if (frame.success) {
        JsonParseString(JsonMember(frame.doc.Root(), "error_msg"), text, size);
    }
    return frame.result;
}

uint32_t LoginJsonParseAnonymousGetSliderResult(const char *body, LOGIN_S_ANONYMOUS_SLIDER_RESULT *result)
{
    AnswerFrame frame;
    ReadFrame(body, ErrorRule::Dialogue, &frame);
    if (!frame.success) {
        return frame.result;
    }
    const JsonView root = frame.doc.Root();
    if (!CopyImage(JsonMember(root, "shadowImage"), &result->shadowImage, &result->shadowImageLen)) {
        LOG_ERR("alloc memory error.");
        return LOGIN_E_ERR_MALLOC_FAILED;
    }
    if (!CopyImage(JsonMember(root, "cutImage"), &result->cutImage, &result->cutImageLen)) {
        LOG_ERR("malloc memory error.");
        FreeAnonymousSliderImages(result);
        return LOGIN_E_ERR_MALLOC_FAILED;
    }
    LOG_INFO("shadowImageLen: %u", result->shadowImageLen);
    LOG_INFO("cutImageLen: %u", result->cutImageLen);
    ReadRows(root, result, kSliderFields);
    return 0;
}

void FreeAnonymousSliderImages(LOGIN_S_ANONYMOUS_SLIDER_RESULT *result)
{
    if (result == nullptr) {
        return;
    }
    KESO_MemFreeSetNull(&result->shadowImage);
    KESO_MemFreeSetNull(&result->cutImage);
    result->shadowImageLen = 0;
    result->cutImageLen = 0;
}

uint32_t LoginJsonParseAnonymousCheckSliderResult(const char *body,
                                                  LOGIN_S_ANONYMOUS_CHECK_SLIDER_RESULT *result)
{
    AnswerFrame frame;
    ReadFrame(body, ErrorRule::Dialogue, &frame);
    if (frame.success) {
        ReadRows(frame.doc.Root(), result, kCheckFields);
    }
    return frame.result;
}

uint32_t LoginJsonParseAnonymousGetConfInfoResult(const char *body, LOGIN_S_ANONYMOUS_CONF_DETAIL *result)
{
    AnswerFrame frame;
    ReadFrame(body, ErrorRule::Dialogue, &frame);
    if (!frame.success) {
        return frame.result;
    }
    const JsonView root = frame.doc.Root();
    const JsonView confInfo = JsonMember(root, "confInfo");
    ReadRows(root, result, kDetailFields);
    result->confMode = JsonConfModeValue(JsonMember(confInfo, "confMode"));
    result->webinar = IsOne(JsonMember(confInfo, "webinar"));
    const char *role = JsonGetCString(JsonMember(confInfo, "confRole"));
    result->confRole = std::strcmp(role, "0") == 0 ? 0 : std::strcmp(role, "1") == 0 ? 1 : 2;
    JsonParseWebinarParam(confInfo, result->webinarParam, sizeof(result->webinarParam));
    result->allowAudience = IsOne(JsonMember(confInfo, "allowAudience"));
    result->pause = IsOne(JsonMember(confInfo, "pause"));
    const char *state = JsonGetCString(JsonMember(confInfo, "conferenceState"));
    result->notScheduled = std::strcmp(state, "Scheduled") == 0 ? 0 : 1;
    LOG_INFO("confMode : %u", result->confMode);
    JsonWipeString(JsonPath(root, {"accountInfo", "password"}));
    JsonWipeString(JsonPath(root, {"confInfo", "confPwd"}));
    return 0;
}

uint32_t LoginJoinCascadingConfResult(const char *body, LOGIN_S_CASCADING_JOIN_RESULT *result)
{
    AnswerFrame frame;
    ReadFrame(body, ErrorRule::Strict, &frame);
    if (frame.success) {
        ReadRows(frame.doc.Root(), result, kCascadeFields);
        JsonWipeString(JsonMember(frame.doc.Root(), "password"));
    }
    return frame.result;
}
