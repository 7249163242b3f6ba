// login_xml_account.cpp - readers of the account self-service answers.
#include "readers/login_xml_account.h"

#include <cstdlib>
#include <cstring>

#include "commlib.h"
#include "core/login_log.h"
#include "keso.h"
#include "readers/login_xml.h"
#include "zel_login/codes.h"

namespace
{

// Service errors whose "data" still carries the step's values.
constexpr uint32_t kCodeStillValid = 206060013;    // a registration code was sent a moment ago
// Compared with the decoded result, after USG_ERRCODE_BASE has been applied. "USG.206030004" is
// not below 200000000 and arrives unchanged; "USG.6030004" would have the base added and match as
// well.
constexpr uint32_t kPwdCodeStillValid = 206030004; // a password code was sent a moment ago

// Without the NUL. The reader passes 255 + 1 as the copy width instead of a sizeof, so the
// record's value field must hold at least 256 bytes.
constexpr size_t kCorpValueChars = 255;

// Parses an answer whose root must be an object.
uint32_t OpenObject(const char *body, JsonDocument *doc)
{
    // Checked before parsing so that a null body gets its own code; SuccessMember returns on it,
    // so ErrorAnswer never has a null body to log.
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

// An answer without its success member: the gateway's error. The body may
// still carry a token, so it is logged masked.
uint32_t ErrorAnswer(const char *body, JsonView root)
{
    LOG_ERR("ERROR INFO : %s", LogStream::FilterWord(body, LOG_REG_TOKEN).c_str());
    const JsonView code = JsonMember(root, "error_code");
    // A numeric error_code is not converted: 206060013 without quotes ends as a parse failure,
    // while "USG.206060013" is decoded.
    if (!code.isString()) {
        return LOGIN_E_ERR_JSON_PARSE_FAILED;
    }
    // Example: "USG.5" gives 200000005, and "USG.206060013" stays as it is because it is not below
    // the base. A string without a number gives 412100016, so an error answer does not turn into 0
    // for want of digits.
    return ParseQuorvelErrorCodeBase(code.asCString(), USG_ERRCODE_BASE);
}

// Opens the answer and finds its success member: 0 and the member, or the
// reader's result (a failure to open, or the decoded error answer) and a
// null view. `root` is the answer's root either way.
uint32_t SuccessMember(const char *body, JsonDocument *doc, const char *name, JsonView *member)
{
    *member = JsonView();
    // The document belongs to the caller, so the member view and doc->Root() can still be used
    // after this returns. A failed open ends here, before the root is looked at.
    const uint32_t opened = OpenObject(body, doc);
    if (opened != 0) {
        return opened;
    }
    *member = JsonMember(doc->Root(), name);
    // Only presence decides, not type. With "expire":"60" the answer counts as a success and
    // returns 0, but JsonParseUInt then leaves the caller's number as it was.
    return member->isNull() ? ErrorAnswer(body, doc->Root()) : 0;
}

// A token text member, wiped in the parser's memory once copied.
void ReadToken(JsonView root, char *token)
{
    // The destination comes without a size, so every caller must hand over a buffer of
    // LOGIN_ACCOUNT_TOKEN_SIZE bytes. The longest token that fits has 511 characters plus the NUL.
    const JsonView value = JsonMember(root, "token");
    JsonParseString(value, token, LOGIN_ACCOUNT_TOKEN_SIZE);
    // Must come after the copy, which reads the same memory. It also runs when the token was too
    // long and the destination stayed empty.
    value.Wipe();
}

// A string member into a new zero-filled heap block; true when the member is
// not a string (nothing to keep) or when it was kept.
bool CopyImage(JsonView value, char **dest)
{
    // True with *dest untouched, so a caller must still test the pointer before using the image.
    if (!value.isString()) {
        return true;
    }
    const std::string_view text = value.text();
    // The extra byte is the terminator: the block arrives zeroed and the copy below leaves the
    // last byte alone. "abc" takes 4 bytes with 3 copied, and an empty string still gets a block
    // of 1 byte. A pointer already in *dest is replaced without being freed.
    char *block = static_cast<char *>(LoginAllocZeroed(text.size() + 1));
    if (block == nullptr) {
        return false;
    }
    std::memcpy(block, text.data(), text.size());
    *dest = block;
    return true;
}

void FreeImage(char **image)
{
    // Clearing the pointer after the free lets the failure path and the release step both call
    // this on the same record without freeing a block twice.
    if (*image != nullptr) {
        KESO_MemFreeD(*image, __LINE__, LOGIN_SOURCE_FILE);
        *image = nullptr;
    }
}

using U = LOGIN_S_USER_INFO;
// The null parent means the members sit directly in each user object. updateTime has no row
// because JsonFieldKind offers no unsigned 64-bit kind; JsonParseQueryUserInfoResult reads it
// separately.
const JsonFieldRow kUserRows[] = {
    JSON_ROW(nullptr, "id", Text, U, id, None, nullptr),
    JSON_ROW(nullptr, "account", Text, U, account, None, nullptr),
    JSON_ROW(nullptr, "name", Text, U, name, None, nullptr),
    JSON_ROW(nullptr, "englishName", Text, U, englishName, None, nullptr),
    JSON_ROW(nullptr, "email", Text, U, email, None, nullptr),
    JSON_ROW(nullptr, "phone", Text, U, phone, None, nullptr),
    JSON_ROW(nullptr, "deptName", Text, U, deptName, None, nullptr),
    JSON_ROW(nullptr, "number", Text, U, number, None, nullptr),
    JSON_ROW(nullptr, "vmrId", Text, U, vmrId, None, nullptr),
    JSON_ROW(nullptr, "signature", Text, U, signature, None, nullptr),
    JSON_ROW(nullptr, "title", Text, U, title, None, nullptr),
    JSON_ROW(nullptr, "thirdAccount", Text, U, thirdAccount, None, nullptr),
    JSON_ROW(nullptr, "description", Text, U, description, None, nullptr),
    JSON_ROW(nullptr, "type", Text, U, type, None, nullptr),
    JSON_ROW(nullptr, "userType", Text, U, userType, None, nullptr),
};
// The table keeps a pointer to its rows, so the array needs static storage and must be defined
// ahead of it.
const JsonFieldTable kUserTable(kUserRows);

using A = LOGIN_S_CORP_APPLICANT;
// The kind selects the conversion and its accepted range, so it has to agree with the field's
// type: Int64 for the two times, Int32 for status. The text widths follow the fields through
// sizeof in JSON_ROW.
const JsonFieldRow kApplicantRows[] = {
    JSON_ROW(nullptr, "id", Text, A, id, None, nullptr),
    JSON_ROW(nullptr, "inviteeName", Text, A, inviteeName, None, nullptr),
    JSON_ROW(nullptr, "deptFullName", Text, A, deptFullName, None, nullptr),
    JSON_ROW(nullptr, "inviteeContact", Text, A, inviteeContact, None, nullptr),
    JSON_ROW(nullptr, "description", Text, A, description, None, nullptr),
    JSON_ROW(nullptr, "auditor", Text, A, auditor, None, nullptr),
    JSON_ROW(nullptr, "inviterName", Text, A, inviterName, None, nullptr),
    JSON_ROW(nullptr, "applicationTime", Int64, A, applicationTime, None, nullptr),
    JSON_ROW(nullptr, "status", Int32, A, status, None, nullptr),
    JSON_ROW(nullptr, "auditTime", Int64, A, auditTime, None, nullptr),
};
const JsonFieldTable kApplicantTable(kApplicantRows);

// The "true" switches and the decimal values of the resource properties.
void ApplyCorpProperty(const char *key, const char *value, LOGIN_S_CORP_RESOURCE *resource)
{
    // A pointer to member lets one loop write any of the uint32_t fields; a new property of either
    // sort needs only a row.
    struct Row {
        const char *key;
        uint32_t LOGIN_S_CORP_RESOURCE::*field;
        bool decimal;
    };
    static const Row kRows[] = {
        {"allowGuestStartConf", &LOGIN_S_CORP_RESOURCE::allowGuestStartConf, false},
        {"isDisplayShiMoDocument", &LOGIN_S_CORP_RESOURCE::isDisplayShiMoDocument, false},
        {"corpEnableDataconfRTN", &LOGIN_S_CORP_RESOURCE::corpEnableDataconfRTN, false},
        {"joinBeforeHostTime", &LOGIN_S_CORP_RESOURCE::joinBeforeHostTime, true},
        {"messageDisplayTime", &LOGIN_S_CORP_RESOURCE::messageDisplayTime, true},
    };
    for (const Row &row : kRows) {
        if (std::strcmp(key, row.key) == 0) {
            // A known key always overwrites its field, and with a repeated key the last one
            // counts. Switches need the exact text "true": "TRUE" or "1" stores 0. Decimal values
            // take the leading digits, so "10x" stores 10 and "abc" stores 0.
            resource->*row.field =
                row.decimal ? LoginDecimalU32(value) : (std::strcmp(value, "true") == 0 ? 1u : 0u);
        }
    }
}

} // namespace

// ---- registration ------------------------------------------------------------

uint32_t JsonParseRegRequestVerifyCodeRes(const char *body, uint32_t *leftTime)
{
    JsonDocument doc;
    JsonView member;
    const uint32_t result = SuccessMember(body, &doc, "sendLeftTime", &member);
    if (result == 0) {
        JsonParseUInt(member, leftTime);
        LOG_INFO("sendLeftTime info : %u", *leftTime);
    } else if (result == kCodeStillValid) {
        // The error is still returned, so the caller gets both the code and the remaining time. If
        // "data" is missing or not an object, the path gives a null view and leftTime keeps its
        // value.
        JsonParseUInt(JsonPath(doc.Root(), {"data", "sendLeftTime"}), leftTime);
        LOG_INFO("expire info : %u", *leftTime);
    }
    return result;
}

uint32_t JsonParseRegRequestSliderRes(const char *body, LOGIN_S_REG_SLIDER_RESULT *result)
{
    JsonDocument doc;
    JsonView shadow;
    uint32_t ret = SuccessMember(body, &doc, "shadowImage", &shadow);
    if (ret != 0) {
        return ret;
    }
    const JsonView root = doc.Root();
    // The second copy is skipped when the first fails, so cutImage may not have been written when
    // the cleanup runs. The record must therefore come in with both image pointers null, or the
    // cleanup would free a stray pointer.
    if (!CopyImage(shadow, &result->shadowImage) ||
        !CopyImage(JsonMember(root, "cutImage"), &result->cutImage)) {
        LOG_ERR("alloc memory error.");
        FreeImage(&result->shadowImage);
        FreeImage(&result->cutImage);
        return LOGIN_E_ERR_MALLOC_FAILED;
    }
    // A null pointer is possible on success, when the member was present but not a string; strlen
    // must not see it.
    LOG_INFO("shadow_image len: %zu", result->shadowImage != nullptr ? std::strlen(result->shadowImage) : 0);
    LOG_INFO("cut_image len: %zu", result->cutImage != nullptr ? std::strlen(result->cutImage) : 0);
    // Read only after both images are held, so a failed allocation returns without a token in the
    // record.
    ReadToken(root, result->token);
    JsonParseUInt(JsonMember(root, "pointY"), &result->pointY);
    JsonParseUInt(JsonMember(root, "expire"), &result->expire);
    return 0;
}

uint32_t JsonParseRegCheckSliderRes(const char *body, uint32_t *expire, char *token)
{
    JsonDocument doc;
    JsonView member;
    // The outputs are written on success only; after an error answer both expire and token are as
    // the caller left them.
    const uint32_t result = SuccessMember(body, &doc, "expire", &member);
    if (result == 0) {
        JsonParseUInt(member, expire);
        ReadToken(doc.Root(), token);
    }
    return result;
}

uint32_t JsonParseMemberPreVerifyRes(const char *body, uint32_t *resultCode, char *token)
{
    JsonDocument doc;
    JsonView member;
    const uint32_t result = SuccessMember(body, &doc, "resultCode", &member);
    if (result == 0) {
        // Starts at 0 and is stored regardless, so a resultCode that is not an integer gives 0
        // instead of keeping the caller's value. A negative code wraps in the cast: -1 becomes
        // 4294967295.
        int32_t code = 0;
        JsonParseInt(member, &code);
        *resultCode = static_cast<uint32_t>(code);
        ReadToken(doc.Root(), token);
    }
    return result;
}

uint32_t JsonParseUserRegisterRes(const char *body, LOGIN_S_USER_REGISTER_RESULT *result)
{
    JsonDocument doc;
    JsonView member;
    // The member serves only as the presence test; ReadToken looks it up again to copy and wipe
    // it.
    const uint32_t ret = SuccessMember(body, &doc, "token", &member);
    if (ret == 0) {
        ReadToken(doc.Root(), result->token);
    }
    return ret;
}

// ---- passwords and verification codes ------------------------------------------

uint32_t JsonParsePwdSendVerifyCodeResult(const char *body, LOGIN_S_PWD_SEND_CODE_RESULT *result)
{
    JsonDocument doc;
    JsonView member;
    const uint32_t ret = SuccessMember(body, &doc, "expire", &member);
    // Stays a null view for any other error. The two lookups at the end then find nothing and
    // leave the phone and mail fields alone, so they need no branch of their own.
    JsonView source;
    if (ret == 0) {
        JsonParseUInt(member, &result->leftTime);
        source = doc.Root();
    } else if (ret == kPwdCodeStillValid) {
        // For {"error_code":"USG.206030004","data":{"sendLeftTime":40}} leftTime becomes 40 and
        // 206030004 is still returned.
        source = JsonMember(doc.Root(), "data");
        JsonParseUInt(JsonMember(source, "sendLeftTime"), &result->leftTime);
    }
    JsonParseString(JsonMember(source, "bindPhone"), result->bindPhone, sizeof(result->bindPhone));
    JsonParseString(JsonMember(source, "bindEmail"), result->bindEmail, sizeof(result->bindEmail));
    return ret;
}

uint32_t JsonParsePwdCheckVerifyCodeResult(const char *body, uint32_t *expire, char *token)
{
    // Both answers have the same shape, so a change to the slider reader changes this one too.
    return JsonParseRegCheckSliderRes(body, expire, token);
}

// ---- user information -----------------------------------------------------------

uint32_t JsonParseQueryUserInfoResult(const char *body, LOGIN_S_USER_INFO *entries, uint32_t count)
{
    if (body == nullptr || entries == nullptr) {
        LOG_ERR("pcJsonBody pointer is empty!");
        return LOGIN_E_ERR_PARAM_INVALID;
    }
    JsonDocument doc;
    // The result is not used because the expected root here is an array, not an object; the root
    // itself is examined instead.
    doc.Parse(body);
    const JsonView root = doc.Root();
    if (root.isNull()) {
        LOG_ERR("json parse failed, JsonBody: %s", LogStream::FilterWord(body, LOG_REG_TOKEN).c_str());
        return LOGIN_E_ERR_JSON_PARSE_FAILED;
    }
    if (!root.isArray()) {
        // The directory's answer names people: masked like any other.
        LOG_ERR("ERROR INFO : %s", LogStream::FilterWord(body, LOG_REG_TOKEN).c_str());
        return LOGIN_E_ERR_JSON_PARSE_FAILED;
    }
    // Bounds the writes to entries: 5 elements with a count of 3 fill 3, and 3 elements with a
    // count of 5 leave the last 2 untouched.
    const uint32_t n = root.size() < count ? root.size() : count;
    LOG_INFO("num of user = %u", n);
    uint32_t errors = 0;
    JsonForEachElement(root, n, [&](JsonView element, uint32_t i) {
        // Copy errors are summed for one log line and do not fail the call; the text that did not
        // fit is empty and the other fields are kept.
        errors += kUserTable.Read(element, &entries[i], nullptr);
        const JsonView time = JsonMember(element, "updateTime");
        if (time.isUInt64()) {
            entries[i].updateTime = time.asUInt64();
        }
    });
    LoginLogCopyErrors(errors);
    return 0;
}

// ---- corporations ---------------------------------------------------------------

uint32_t JsonParseRegisterCorp(const char *body, LOGIN_S_REGISTER_CORP_RESULT *result)
{
    JsonDocument doc;
    JsonView member;
    const uint32_t ret = SuccessMember(body, &doc, "value", &member);
    if (ret == 0) {
        JsonParseString(member, result->value, kCorpValueChars + 1);
    }
    return ret;
}

uint32_t JsonParseQueryInvitationCodeResult(const char *body, LOGIN_S_INVITATION_CODE_INFO *info)
{
    JsonDocument doc;
    // No success member is required: any object returns 0, and absent members leave their fields
    // as they were.
    const uint32_t ret = OpenObject(body, &doc);
    if (ret != 0) {
        return ret;
    }
    const JsonView root = doc.Root();
    JsonParseString(JsonMember(root, "invitationCode"), info->invitationCode, sizeof(info->invitationCode));
    JsonParseString(JsonMember(root, "invitationLink"), info->invitationLink, sizeof(info->invitationLink));
    JsonParseInt64(JsonMember(root, "expirationTime"), &info->expirationTime);
    return 0;
}

uint32_t JsonParseQueryCorpResourceResult(const char *body, LOGIN_S_CORP_RESOURCE *resource)
{
    JsonDocument doc;
    const uint32_t ret = OpenObject(body, &doc);
    if (ret != 0) {
        return ret;
    }
    const JsonView root = doc.Root();
    const JsonView vmr = JsonMember(root, "vmr");
    if (vmr.isArray()) {
        LOG_INFO("vmr resource : %s", JsonViewText(vmr).c_str());
        for (JsonView element : vmr.elements()) {
            // Fresh zeros for each element, since a missing member leaves its variable unchanged
            // and must add nothing. Packages of 2 and 3 add 5 to what the record already holds, so
            // the totals should start at 0.
            uint32_t count = 0;
            uint32_t used = 0;
            JsonParseUInt(JsonMember(element, "vmrPkgCount"), &count);
            JsonParseUInt(JsonMember(element, "vmrPkgUsedCount"), &used);
            resource->vmrPkgCount += count;
            resource->vmrPkgUsedCount += used;
        }
    } else {
        // Logged only; the properties below are still read and the result stays 0.
        LOG_ERR("vmr ERROR INFO : %s", JsonViewText(vmr).c_str());
    }
    const JsonView property = JsonMember(root, "property");
    if (property.isArray()) {
        LOG_INFO("property : %s", JsonViewText(property).c_str());
        for (JsonView element : property.elements()) {
            const JsonView key = JsonMember(element, "propertyKey");
            const JsonView value = JsonMember(element, "propertyValue");
            // Both must be strings before their C texts reach strcmp; a boolean true as
            // propertyValue skips the property.
            if (key.isString() && value.isString()) {
                ApplyCorpProperty(key.asCString(), value.asCString(), resource);
            }
        }
    } else {
        LOG_ERR("property ERROR INFO : %s", JsonViewText(property).c_str());
    }
    JsonParseBool(JsonMember(root, "enableShiMoDocsApplication"), &resource->enableShiMoDocsApplication);
    return 0;
}

uint32_t JsonParseQueryCorpApplicantResult(const char *body, LOGIN_S_CORP_APPLICANT_LIST *list)
{
    JsonDocument doc;
    const uint32_t ret = OpenObject(body, &doc);
    if (ret != 0) {
        return ret;
    }
    const JsonView root = doc.Root();
    // The answer's own figure, which can differ from entry_count, the number of entries actually
    // held in the list.
    JsonParseInt(JsonMember(root, "count"), &list->count);
    JsonParseInt(JsonMember(root, "offset"), &list->offset);
    JsonParseInt(JsonMember(root, "limit"), &list->limit);
    const JsonView data = JsonMember(root, "data");
    const uint32_t n =
        data.size() < LOGIN_MAX_CORP_APPLICANT_NUM ? data.size() : LOGIN_MAX_CORP_APPLICANT_NUM;
    // An absent or empty list is a success without a block: entries and entry_count are not
    // written. The size computed above counts only once data is known to be an array.
    if (!data.isArray() || n == 0) {
        return 0;
    }
    list->entries = LoginAllocList<LOGIN_S_CORP_APPLICANT>(n);
    if (list->entries == nullptr) {
        LOG_ERR("alloc memory error.");
        return LOGIN_E_ERR_MALLOC_FAILED;
    }
    // Set only once the block exists, so the count matches what was allocated, even for elements
    // that are not objects and stay zeroed.
    list->entry_count = n;
    uint32_t errors = 0;
    JsonForEachElement(data, n, [&](JsonView element, uint32_t i) {
        errors += kApplicantTable.Read(element, &list->entries[i], nullptr);
    });
    LoginLogCopyErrors(errors);
    return 0;
}

// ---- release steps ----------------------------------------------------------------

void LoginReleaseSliderResult(void *body)
{
    auto *result = static_cast<LOGIN_S_REG_SLIDER_RESULT *>(body);
    if (result != nullptr) {
        FreeImage(&result->shadowImage);
        FreeImage(&result->cutImage);
        // Clears the whole field whatever the token's length. The record itself is not freed here.
        KESO_SecureZero(result->token, sizeof(result->token));
    }
}

void LoginReleaseCorpApplicantList(void *body)
{
    auto *list = static_cast<LOGIN_S_CORP_APPLICANT_LIST *>(body);
    if (list != nullptr && list->entries != nullptr) {
        KESO_MemFreeD(list->entries, __LINE__, LOGIN_SOURCE_FILE);
        // Pointer and count are reset together, so a second call does nothing and no count is left
        // without its list.
        list->entries = nullptr;
        list->entry_count = 0;
    }
}

void LoginWipeTokenText(void *body)
{
    if (body != nullptr) {
        // Clears the full width, so body must really be a buffer of that size and not a shorter
        // string.
        KESO_SecureZero(body, LOGIN_ACCOUNT_TOKEN_SIZE);
    }
}

void LoginWipeUserRegisterResult(void *body)
{
    if (body != nullptr) {
        KESO_SecureZero(body, sizeof(LOGIN_S_USER_REGISTER_RESULT));
    }
}
