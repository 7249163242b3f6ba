// login_xml_user.cpp - the user's own configuration, meeting rooms, access
// numbers, webinar rooms and the media-engine parameter text.
#include <cinttypes>
#include <cstdlib>
#include <cstring>

#include "core/login_log.h"
#include "keso.h"
#include "readers/login_xml.h"
#include "zel_login/codes.h"

namespace
{

using R = LOGIN_S_AUTH_RESULT;
using VMR = LOGIN_S_VMR_CFG_INFO;
using ACN = LOGIN_S_ACCESS_NUMBER_CFG_INFO;

// ---- user parameter list ---------------------------------------------------

enum class UserConv : uint8_t { EqTrue, Codec, Threshold };

// One known parameter: its key, how its text becomes a number, and where that number goes. The
// field must be a uint32_t, because U32At writes through the offset without a check.
struct UserParamRow {
    const char *key;
    UserConv conv;
    size_t offset;   // u32 field of LOGIN_S_AUTH_RESULT
    const char *log; // printf format of its own log line, or null
};

// A new parameter of an existing conversion needs only a row here. Offsets may reach into a nested
// struct, as the corpCfg row does. Keys that are not listed are ignored.
const UserParamRow kUserParams[] = {
    {"onlineLinkageNotification", UserConv::EqTrue, offsetof(R, onlineLinkageNotification), nullptr},
    {"basicCallAbility", UserConv::EqTrue, offsetof(R, basicCallAbility), nullptr},
    {"imDisable", UserConv::EqTrue, offsetof(R, imDisable), nullptr},
    {"serverCodec", UserConv::Codec, offsetof(R, serverCodec), nullptr},
    {"enableEnvCheck", UserConv::EqTrue, offsetof(R, enableEnvCheck), "enableEnvCheck:%" PRIu32},
    {"enableLiteMode", UserConv::EqTrue, offsetof(R, enableLiteMode), "enableLiteMode:%" PRIu32},
    {"voiceDamageDetectSimThreshold", UserConv::Threshold, offsetof(R, corpCfg.voiceDamageDetectSimThreshold),
     "voiceDamageDetectSimThreshold:%" PRIu32},
};

// The detour through char * makes the offset count bytes, as offsetof does, and not whole records.
uint32_t *U32At(R *rst, size_t offset)
{
    return reinterpret_cast<uint32_t *>(reinterpret_cast<char *>(rst) + offset);
}

// Converts one text and stores it. `value` must not be null; the caller passes only JSON strings.
void ApplyUserParam(const UserParamRow &row, const char *value, R *rst)
{
    uint32_t *field = U32At(rst, row.offset);
    switch (row.conv) {
    // The comparison is exact, so "True" or "1" gives 0 just as "false" does.
    case UserConv::EqTrue:
        *field = std::strcmp(value, "true") == 0 ? 1u : 0u;
        break;
    case UserConv::Codec:
        if (std::strcmp(value, "disable") == 0) {
            *field = 0;
        } else if (std::strcmp(value, "enable") == 0) {
            *field = 1;
        } else {
            // An unknown word leaves the field at its earlier value.
            LOG_ERR("illegal config");
        }
        break;
    case UserConv::Threshold:
        // The user level wins over the corporate one: the flag stops the
        // corporate list from overwriting the value.
        *field = LoginDecimalU32(value);
        rst->corpCfg.voiceDamageDetectSimThresholdSet = 1;
        break;
    }
    // Logged after the switch, so the line shows the value now in the field.
    if (row.log != nullptr) {
        LOG_INFO(row.log, *field);
    }
}

// Exact, case-sensitive search; null means the parameter is not one this reader handles.
const UserParamRow *FindUserParam(const char *key)
{
    for (const UserParamRow &row : kUserParams) {
        if (std::strcmp(row.key, key) == 0) {
            return &row;
        }
    }
    return nullptr;
}

// ---- rooms and access numbers ----------------------------------------------

// Passwords and addresses of a room are not logged.
const JsonFieldRow kVmrRows[] = {
    JSON_ROW(nullptr, "id", Text, VMR, id, None, nullptr),
    JSON_ROW(nullptr, "vmrConfId", Text, VMR, vmrConfId, None, nullptr),
    JSON_ROW(nullptr, "vmrName", Text, VMR, vmrName, None, nullptr),
    JSON_ROW(nullptr, "guestpwd", Text, VMR, guestpwd, None, nullptr),
    JSON_ROW(nullptr, "guestUrl", Text, VMR, guestUrl, None, nullptr),
    JSON_ROW(nullptr, "hostpwd", Text, VMR, hostpwd, None, nullptr),
    JSON_ROW(nullptr, "hostUrl", Text, VMR, hostUrl, None, nullptr),
    JSON_ROW(nullptr, "startConfWithoutHost", Bool, VMR, startConfWithoutHost, Plain,
             "without_host_enable = "),
    JSON_ROW(nullptr, "gustFirstNotice", Bool, VMR, gustFirstNotice, Plain, "guest_first_notice = "),
    JSON_ROW(nullptr, "status", UInt32, VMR, status, Plain, "vmr_status = "),
    JSON_ROW(nullptr, "vmrMode", UInt32, VMR, vmrMode, Plain, "vmr_mode = "),
};
// Rows without a label (the id, name, passwords and addresses) stay out of the value line; only
// the flags, status and mode are printed.
const JsonFieldTable kVmrFields(kVmrRows);

const JsonFieldRow kAccessNumberRows[] = {
    JSON_ROW(nullptr, "id", Text, ACN, id, None, nullptr),
    JSON_ROW(nullptr, "accessNumber", Text, ACN, accessNumber, None, nullptr),
    JSON_ROW(nullptr, "confIdPrefix", Text, ACN, confIdPrefix, None, nullptr),
    JSON_ROW(nullptr, "authType", UInt32, ACN, authType, Plain, "auth_type = "),
    JSON_ROW(nullptr, "useWildCard", Bool, ACN, useWildCard, Plain, "use_wild_card = "),
};
// The number itself and its prefix are read but not labelled, so only the type and the wildcard
// flag reach the log.
const JsonFieldTable kAccessNumberFields(kAccessNumberRows);

// Reads an array into a fresh adapter list, one entry per element; an
// earlier list of the record is released first (its secrets already wiped
// by the caller).
template <typename T, typename ReadFn>
void ReadList(JsonView array, T **list, uint32_t *count, const char *countLog, ReadFn read)
{
    // A missing member is no reason to lose data: the earlier list and its count both stay.
    if (!array.isArray()) {
        return;
    }
    // Only the block is released here. Anything secret in it has to be wiped before the call,
    // while the old count is still known.
    if (*list != nullptr) {
        KESO_MemFreeSetNull(list);
    }
    *count = array.size();
    LOG_INFO(countLog, static_cast<int>(*count));
    // An empty array ends here with count 0 and no new block.
    if (*count == 0) {
        return;
    }
    *list = LoginAllocList<T>(*count);
    // The count falls back to 0, so nobody walks a null list with the size of the array.
    if (*list == nullptr) {
        LOG_ERR("KESO_MemMallocSetNull error");
        *count = 0;
        return;
    }
    T *entries = *list;
    JsonForEachElement(array, *count, [&](JsonView element, uint32_t i) { read(element, &entries[i]); });
}

} // namespace

// Sets the defaults first and then lets the "paramList" override them: basicCallAbility starts at
// 1 and drops to 0 only if the list holds it with a text other than "true". A value that is not an
// object changes nothing, not even the defaults.
void JsonParseUSGUserCfgInfo(JsonView value, LOGIN_S_AUTH_RESULT *rst)
{
    if (!value.isObject()) {
        return;
    }
    rst->basicCallAbility = 1;
    rst->imDisable = 0;
    rst->enableEnvCheck = 0;
    const JsonView list = JsonMember(value, "paramList");
    if (list.isArray()) {
        // Elements are applied in order, so for a repeated key the later one overwrites the
        // earlier.
        for (JsonView element : list.elements()) {
            const JsonView key = JsonMember(element, "paramKey");
            const JsonView text = JsonMember(element, "paramValue");
            // Both texts go to strcmp below, so an element lacking either one, or holding a
            // number, is skipped.
            if (!key.isString() || !text.isString()) {
                continue;
            }
            const UserParamRow *row = FindUserParam(key.asCString());
            if (row != nullptr) {
                ApplyUserParam(*row, text.asCString(), rst);
            }
        }
    }
    LOG_INFO("basicCallAbility = %d, imDisable=%d", static_cast<int>(rst->basicCallAbility),
             static_cast<int>(rst->imDisable));
}

// Reads one room. A null room is a parameter error, while a value that is not an object gives 0
// and leaves the entry as allocated. Failed copies are logged and do not change the result.
uint32_t JsonParseUSGVmrCfgInfo(JsonView value, LOGIN_S_VMR_CFG_INFO *room)
{
    if (room == nullptr) {
        return LOGIN_E_ERR_PARAM_INVALID;
    }
    if (!value.isObject()) {
        return 0;
    }
    LoginValueLine line;
    uint32_t errors = JsonReadFields(value, room, kVmrFields, &line);
    LOG_INFO("%s", line.c_str());
    LoginLogCopyErrors(errors);
    return 0;
}

// Follows the same contract as the room reader, with its own field table.
uint32_t JsonParseUSGAccessNumberCfgInfo(JsonView value, LOGIN_S_ACCESS_NUMBER_CFG_INFO *number)
{
    if (number == nullptr) {
        return LOGIN_E_ERR_PARAM_INVALID;
    }
    if (!value.isObject()) {
        return 0;
    }
    LoginValueLine line;
    uint32_t errors = JsonReadFields(value, number, kAccessNumberFields, &line);
    LOG_INFO("%s", line.c_str());
    LoginLogCopyErrors(errors);
    return 0;
}

// Clears the guest and host passwords of a list; it neither frees the list nor changes the count.
// `count` must not exceed the rooms allocated.
void LoginWipeVmrPasswords(LOGIN_S_VMR_CFG_INFO *rooms, uint32_t count)
{
    if (rooms == nullptr) {
        return;
    }
    for (uint32_t i = 0; i < count; ++i) {
        // Reading an untouched page of a zero-filled block costs no memory;
        // only rooms that hold a password are written.
        if (rooms[i].guestpwd[0] != '\0') {
            // The whole field is cleared, not just the text up to its terminator, so remains of a
            // longer earlier password go too.
            KESO_SecureZero(rooms[i].guestpwd, sizeof(rooms[i].guestpwd));
        }
        if (rooms[i].hostpwd[0] != '\0') {
            KESO_SecureZero(rooms[i].hostpwd, sizeof(rooms[i].hostpwd));
        }
    }
}

// Replaces the room list, wiping the old passwords before the block is released.
void JsonParseVMRCfgList(JsonView value, LOGIN_S_AUTH_RESULT *rst)
{
    // Wiped only when ReadList is about to release the list. It must run first, because ReadList
    // overwrites num_of_vmr, which is the count needed here.
    if (value.isArray()) {
        LoginWipeVmrPasswords(rst->vmrCfgList, rst->num_of_vmr);
    }
    ReadList(value, &rst->vmrCfgList, &rst->num_of_vmr, "num_of_vmr = %d",
             [](JsonView v, LOGIN_S_VMR_CFG_INFO *room) { JsonParseUSGVmrCfgInfo(v, room); });
}

void JsonParseAccessNumber(JsonView value, LOGIN_S_AUTH_RESULT *rst)
{
    // No wipe is needed beforehand: an access number entry has no password among the members read
    // here.
    ReadList(value, &rst->accessNumberCfgList, &rst->num_of_access_number, "num_of_access_number = %d",
             [](JsonView v, LOGIN_S_ACCESS_NUMBER_CFG_INFO *n) { JsonParseUSGAccessNumberCfgInfo(v, n); });
}

// Keeps only whether there are webinar rooms, not the rooms themselves. An empty array clears the
// flag; a missing one leaves it.
void JsonParseWebinarVmrList(JsonView value, LOGIN_S_AUTH_RESULT *rst)
{
    if (!value.isArray()) {
        return;
    }
    LOG_INFO("num_of_webinar = %d", static_cast<int>(value.size()));
    rst->hasWebinarVmr = value.size() > 0 ? 1 : 0;
}

// Looks for `key` in a parameter list and stores its text in qaxVqeParam as a heap copy that the
// record owns.
void JsonParseUserServiceParamList(JsonView list, const char *key, LOGIN_S_AUTH_RESULT *rst)
{
    if (!list.isArray() || key == nullptr) {
        return;
    }
    for (JsonView element : list.elements()) {
        const JsonView k = JsonMember(element, "paramKey");
        const JsonView v = JsonMember(element, "paramValue");
        if (!k.isString() || std::strcmp(k.asCString(), key) != 0 || !v.isString()) {
            continue;
        }
        size_t n = std::strlen(v.asCString());
        if (n == 0) {
            // An empty text does not replace a value found earlier.
            continue;
        }
        // One byte more than the text and zero-filled, so the copy below ends with a terminator.
        // The block is released with std::free, so it has to come from the same allocator family.
        char *copy = static_cast<char *>(std::calloc(n + 1, 1));
        if (copy == nullptr) {
            LOG_ERR("alloc memory error.");
            return;
        }
        // The new copy is complete before the old one is freed, so a failed allocation leaves the
        // earlier value in place.
        std::memcpy(copy, v.asCString(), n);
        std::free(rst->qaxVqeParam); // the last matching element wins
        rst->qaxVqeParam = copy;
        LOG_ERR("param size: %u", static_cast<unsigned>(n));
    }
}

// The user's own setting comes first and the corporate one is only a fallback, under a different
// key for each level.
void JsonParseUserServiceDataUserQAXConfig(JsonView root, LOGIN_S_AUTH_RESULT *rst)
{
    LOG_INFO("parse qax vqe param");
    if (!root.isObject()) {
        return;
    }
    const JsonView userCfg = JsonMember(root, "userCfg");
    if (userCfg.isObject()) {
        JsonParseUserServiceParamList(JsonMember(userCfg, "paramList"), "userQAXConfig", rst);
    }
    // The test looks at the field itself, so a text the record already held before the call also
    // ends the search here.
    if (rst->qaxVqeParam != nullptr) {
        LOG_INFO("qax vqe param from userCfg");
        return;
    }
    const JsonView corpCfg = JsonMember(root, "corpCfg");
    if (corpCfg.isObject()) {
        LOG_INFO("qax vqe param from corpCfg");
        JsonParseUserServiceParamList(JsonMember(corpCfg, "paramList"), "corpQAXConfig", rst);
    }
}
