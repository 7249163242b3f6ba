// login_xml_corp.cpp - the corporate configuration: the typed switches of
// "corpCfg", its key/value parameter list, the parameters whose value is a
// JSON document, and the configuration-store items the list feeds.
//
// The parameter list is read twice for one answer (once directly, once from
// the switch reader); every step is written so that the second run gives the
// same record and store, replacing the heap lists of the first.
#include <cinttypes>
#include <cstring>
#include <string>
#include <string_view>
#include <unordered_map>

#include "core/login_log.h"
#include "keso.h"
#include "readers/login_xml.h"
#include "zel_cfg.h"
#include "zel_login/codes.h"

namespace
{

using C = LOGIN_S_CORP_CFG_INFO;

// ---- configuration-store items of the list -----------------------------

// Written together after the list, in this order, so that a key the list
// lacks writes its default.
struct StoreItem {
    // Position in kStoreItems ties an item to its slot; nothing in the item itself names the slot.
    uint32_t id;
    // Written to the store when a non-empty list has no element for the slot, so absence and an
    // explicit default look the same there.
    int32_t def;
};
// The slot values index both kStoreItems and the local store array of
// JsonParseUSGCorpCfgParamList, so a new slot goes before kSlotCount and needs its item at the
// same position in kStoreItems. A slot added without an item still compiles: the array then ends
// in a zeroed id and default.
enum StoreSlot : int8_t {
    kNoSlot = -1,
    kSlotPriority,
    kSlotInstantMeeting,
    kSlotLocalJoin,
    kSlotFallback,
    kSlotCollaborate,
    kSlotWgc,
    kSlotAec,
    kSlotWgcRemote,
    kSlotMrcDetect,
    kSlotMrcTimeout,
    kSlotGlobalWss,
    kSlotCount
};
// Matched to StoreSlot by position: kSlotAec is 6, and entry 6 is CFG_ENABLE_AEC with default 1.
// Swapping two lines here without swapping the enumerators sends values to the wrong store item.
const StoreItem kStoreItems[kSlotCount] = {
    {CFG_CORP_PRIORITY_LEVEL, 0},
    {CFG_ENABLE_NEW_INSTANT_MEETING, 0},
    {CFG_ENABLE_LOCAL_JOIN_CONF, 0},
    {CFG_ENABLE_FALLBACK_BY_POOR_NETWORK, 0},
    {CFG_SUPPORT_COLLABORATE_CAPABILITY, 0},
    {CFG_AUTO_CAP_USE_WGC, 0},
    {CFG_ENABLE_AEC, 1},
    {CFG_USE_WGC_IN_REMOTE_SESSION, 0},
    {CFG_ASYNC_DETECT_MRC_ADDRESS, 0},
    {CFG_MRC_CONNECT_TIMEOUT, 10},
    {CFG_DISABLE_GLOBAL_WSS, 0},
};

// ---- the parameter table -------------------------------------------------

enum class Conv : uint8_t {
    // Comparison is exact and case-sensitive, so "True" and "1" both give 0.
    EqTrue,      // 1 when the text is "true"
    // An empty or misspelt text counts as on: "False" gives 1, because it differs from "false".
    NotFalse,    // 0 only for the text "false"
    EqOne,       // 1 when the text is "1"
    SignedDec,   // leading decimal digits
    UnsignedDec, // leading decimal digits
    PncType,     // 1 for "HRTPV2" or "HRTP"
    // Unlike EqTrue, the text "false" cannot clear a field that is already 1.
    SetWhenTrue, // 1 when "true", any other text leaves the field
    // The user level is recognised by voiceDamageDetectSimThresholdSet; while that is non-zero the
    // list value is ignored.
    Threshold,   // unsigned, only while the user level gave none
    Text,        // the text into a char field
    // From here on the handlers get the JSON value itself instead of the text copied into the list
    // entry.
    AppConfCtrl, // JSON-valued parameters, each with its reader
    VideoQuality,
    MmrBandwidth,
    H265,
    CustomProperty,
};

// Zero cannot mark a missing field, since it is the valid offset of the first member.
constexpr size_t kNoField = SIZE_MAX;

// One row drives both the conversion and the destination. A row may have a field, a slot, both or,
// for the JSON-valued conversions, neither, as their readers pick the fields themselves.
struct ParamRow {
    const char *key;
    size_t offset; // field of LOGIN_S_CORP_CFG_INFO, or kNoField
    // Read for Conv::Text alone; the numeric conversions write four bytes whatever is given here,
    // so their field must be 32 bits wide.
    size_t width;  // bytes of the field (texts)
    Conv conv;
    StoreSlot slot;
};

// Expands to two initialisers, offset and width, so it fills two members of ParamRow. The null
// pointer is not dereferenced, because sizeof does not evaluate its operand.
#define FIELD(f) offsetof(C, f), sizeof(static_cast<C *>(nullptr)->f)
#define NO_FIELD kNoField, 0

// Adding a plain parameter takes just a row here, plus a line in kListDefaults if a list without
// the key must reset the field. Keys may differ from field names, as "DetectMaxBWE" and
// enableDetectMaxBWE do. supportCollaborateCapability is the one row that feeds both a field and a
// store slot.
const ParamRow kParamRows[] = {
    {"supportWaitingRoom", FIELD(supportWaitingRoom), Conv::EqTrue, kNoSlot},
    {"supportVad", FIELD(supportVad), Conv::NotFalse, kNoSlot},
    {"shareProgrameType", FIELD(shareProgrameType), Conv::EqOne, kNoSlot},
    {"DetectMaxBWE", FIELD(enableDetectMaxBWE), Conv::EqTrue, kNoSlot},
    {"DataConfPncTypeV2", FIELD(dataConfPncTypeV2), Conv::PncType, kNoSlot},
    {"maxBitrateValue", FIELD(maxBitrateValue), Conv::SignedDec, kNoSlot},
    {"barrageSwitch", FIELD(barrageSwitch), Conv::EqTrue, kNoSlot},
    {"videoQualityConfig", NO_FIELD, Conv::VideoQuality, kNoSlot},
    {"MMRVideoBandwidth", NO_FIELD, Conv::MmrBandwidth, kNoSlot},
    {"h265Config", NO_FIELD, Conv::H265, kNoSlot},
    {"corpVideoType", FIELD(corpVideoType), Conv::SignedDec, kNoSlot},
    {"allowGuestStartConf", FIELD(allowGuestStartConf), Conv::SetWhenTrue, kNoSlot},
    {"joinBeforeHostTime", FIELD(joinBeforeHostTime), Conv::SignedDec, kNoSlot},
    {"corpEnableGuide", FIELD(corpEnableGuide), Conv::EqTrue, kNoSlot},
    {"sdkCustomProperty", NO_FIELD, Conv::CustomProperty, kNoSlot},
    {"isDisplayShiMoDocument", FIELD(isDisplayShiMoDocument), Conv::EqTrue, kNoSlot},
    {"corpEnableRealTimeSubtitle", FIELD(corpEnableRealTimeSubtitle), Conv::EqTrue, kNoSlot},
    {"showAddressBookStructure", FIELD(showAddressBookStructure), Conv::EqTrue, kNoSlot},
    {"messageDisplayTime", FIELD(messageDisplayTime), Conv::UnsignedDec, kNoSlot},
    {"enableServerCodecInApp", FIELD(enableServerCodecInApp), Conv::EqTrue, kNoSlot},
    {"enableServerCodecInSmartRoom", FIELD(enableServerCodecInSmartRoom), Conv::EqTrue, kNoSlot},
    {"appConfCtrlPara", NO_FIELD, Conv::AppConfCtrl, kNoSlot},
    {"enableInvitePstnFailReport", FIELD(enableInvitePstnFailReport), Conv::NotFalse, kNoSlot},
    {"corpEnableDataconfRTN", FIELD(corpEnableDataconfRTN), Conv::EqTrue, kNoSlot},
    {"corpEnableForbidScreenShots", FIELD(corpEnableForbidScreenShots), Conv::EqTrue, kNoSlot},
    {"enableNewP2P", FIELD(enableNewP2P), Conv::EqTrue, kNoSlot},
    {"enableMultiSharingPermission", FIELD(enableMultiSharingPermission), Conv::EqTrue, kNoSlot},
    {"enableConfNss", FIELD(enableConfNss), Conv::EqTrue, kNoSlot},
    {"enableClientRecordInHdCloud", FIELD(enableClientRecordInHdCloud), Conv::EqTrue, kNoSlot},
    {"enableController", FIELD(enableController), Conv::EqTrue, kNoSlot},
    {"signalProxySwitch", FIELD(signalProxySwitch), Conv::EqTrue, kNoSlot},
    {"enableProjection", FIELD(enableProjection), Conv::EqTrue, kNoSlot},
    {"corpEnableSummary", FIELD(corpEnableSummary), Conv::EqTrue, kNoSlot},
    {"corpDisableConfSchedule", FIELD(corpDisableConfSchedule), Conv::EqTrue, kNoSlot},
    {"corpDisableAddressBook", FIELD(corpDisableAddressBook), Conv::EqTrue, kNoSlot},
    {"supportCollaborateCapability", FIELD(supportCollaborateCapability), Conv::EqTrue, kSlotCollaborate},
    {"corpEnableWatermark", FIELD(corpEnableWatermark), Conv::EqTrue, kNoSlot},
    {"forceWatermark", FIELD(forceWatermark), Conv::EqTrue, kNoSlot},
    {"corpEnableDataGuardAudio", FIELD(corpEnableDataGuardAudio), Conv::EqTrue, kNoSlot},
    {"corpEnableDataGuardVideo", FIELD(corpEnableDataGuardVideo), Conv::EqTrue, kNoSlot},
    {"managePortalAddr", FIELD(managePortalAddr), Conv::Text, kNoSlot},
    {"customDomainList", FIELD(customDomainList), Conv::Text, kNoSlot},
    {"allDotSwitch", FIELD(allDotSwitch), Conv::EqTrue, kNoSlot},
    {"qosDotCap", FIELD(qosDotCap), Conv::UnsignedDec, kNoSlot},
    {"qosDotFeq", FIELD(qosDotFeq), Conv::UnsignedDec, kNoSlot},
    {"mediaDotFeq", FIELD(mediaDotFeq), Conv::UnsignedDec, kNoSlot},
    {"meetingSDKDotSwitch", FIELD(meetingSDKDotSwitch), Conv::EqTrue, kNoSlot},
    {"dataDotFeq", FIELD(dataDotFeq), Conv::UnsignedDec, kNoSlot},
    {"enableSuperResolution", FIELD(enableSuperResolution), Conv::EqTrue, kNoSlot},
    {"corpEnableAiAssistant", FIELD(corpEnableAiAssistant), Conv::EqTrue, kNoSlot},
    {"enableJorvMeetingSpecialV2", FIELD(enableJorvMeetingSpecialV2), Conv::EqTrue, kNoSlot},
    {"corpDisableRoomsRecord", FIELD(corpDisableRoomsRecord), Conv::EqTrue, kNoSlot},
    {"enableEnvCheck", FIELD(enableEnvCheck), Conv::EqTrue, kNoSlot},
    {"voiceDamageDetectSimThreshold", FIELD(voiceDamageDetectSimThreshold), Conv::Threshold, kNoSlot},
    // Store-only parameters.
    {"corpPriorityLevel", NO_FIELD, Conv::SignedDec, kSlotPriority},
    {"enableNewInstantMeeting", NO_FIELD, Conv::EqTrue, kSlotInstantMeeting},
    {"enableLocalJoinConf", NO_FIELD, Conv::EqTrue, kSlotLocalJoin},
    {"enableFallBackByPoorNetWork", NO_FIELD, Conv::EqTrue, kSlotFallback},
    {"autoCapUseWgc", NO_FIELD, Conv::EqTrue, kSlotWgc},
    {"enableAec", NO_FIELD, Conv::EqTrue, kSlotAec},
    {"useWgcInRemoteSession", NO_FIELD, Conv::EqTrue, kSlotWgcRemote},
    {"AsynDetectMrcAddressV2", NO_FIELD, Conv::EqTrue, kSlotMrcDetect},
    {"mrcConnectTimeoutInterval", NO_FIELD, Conv::SignedDec, kSlotMrcTimeout},
    {"disableGlobalWss", NO_FIELD, Conv::EqTrue, kSlotGlobalWss},
};

// Fields written at the start of every non-empty list.
struct ListDefault {
    // Must name a 32-bit field, because SetField32 writes exactly four bytes at this offset.
    size_t offset;
    int32_t value;
};
#define LIST_DEFAULT(f, v)                                                                                   \
    {                                                                                                        \
        offsetof(C, f), v                                                                                    \
    }
// Applied before the elements are read, so that an element overrides its default and a key gone
// from a later answer falls back to it. Fields with a row but no line here, such as
// supportWaitingRoom or joinBeforeHostTime, keep their former value when the list lacks the key.
const ListDefault kListDefaults[] = {
    LIST_DEFAULT(supportVad, 1),
    LIST_DEFAULT(shareProgrameType, 0),
    LIST_DEFAULT(enableDetectMaxBWE, 0),
    LIST_DEFAULT(dataConfPncTypeV2, 0),
    LIST_DEFAULT(maxBitrateValue, 3072),
    LIST_DEFAULT(barrageSwitch, 0),
    LIST_DEFAULT(videoQuality, 1),
    LIST_DEFAULT(mmr720pH264, 4096),
    LIST_DEFAULT(mmr720pH265, 4096),
    LIST_DEFAULT(mmr1080pH264, 8192),
    LIST_DEFAULT(mmr1080pH265, 5120),
    LIST_DEFAULT(h265Enable, 0),
    LIST_DEFAULT(delayOfH265ToH264, 0),
    LIST_DEFAULT(corpVideoType, 0),
    LIST_DEFAULT(enableServerCodecInApp, 0),
    LIST_DEFAULT(enableServerCodecInSmartRoom, 0),
    LIST_DEFAULT(enableNewP2P, 0),
    LIST_DEFAULT(enableConfNss, 0),
    LIST_DEFAULT(enableController, 0),
    LIST_DEFAULT(signalProxySwitch, 0),
    LIST_DEFAULT(enableProjection, 0),
    LIST_DEFAULT(corpEnableSummary, 0),
    LIST_DEFAULT(corpDisableConfSchedule, 0),
    LIST_DEFAULT(corpDisableAddressBook, 0),
    LIST_DEFAULT(supportCollaborateCapability, 0),
    LIST_DEFAULT(allDotSwitch, 1),
    LIST_DEFAULT(qosDotCap, 2),
    LIST_DEFAULT(qosDotFeq, 5),
    LIST_DEFAULT(mediaDotFeq, 5),
    LIST_DEFAULT(meetingSDKDotSwitch, 1),
    LIST_DEFAULT(dataDotFeq, 5),
    LIST_DEFAULT(enableSuperResolution, 0),
    LIST_DEFAULT(corpEnableAiAssistant, 0),
    LIST_DEFAULT(corpDisableRoomsRecord, 0),
    LIST_DEFAULT(enableEnvCheck, 0),
};

// Every field the tables name is a 32-bit number; i32 and u32 fields may
// be written through either type.
void SetField32(C *corp, size_t offset, int32_t value)
{
    *reinterpret_cast<int32_t *>(reinterpret_cast<char *>(corp) + offset) = value;
}

// Supplies the present value to the conversions that may leave a field alone, SetWhenTrue and
// Threshold; ApplyParam then writes the same bits back.
int32_t GetField32(const C *corp, size_t offset)
{
    // Reading a u32 field as its signed counterpart is allowed by the aliasing rules; a field of
    // another type would not be.
    return *reinterpret_cast<const int32_t *>(reinterpret_cast<const char *>(corp) + offset);
}

// Gives the row for an exact key match or null. The key must not be null, as a string_view is
// built from it by looking for the terminating NUL.
const ParamRow *FindParamRow(const char *key)
{
    // Built on the first call and then shared; C++ makes this initialisation happen once even with
    // several threads. The views point at the string literals of kParamRows, which live as long as
    // the program.
    static const std::unordered_map<std::string_view, const ParamRow *> index = [] {
        std::unordered_map<std::string_view, const ParamRow *> m;
        for (const ParamRow &row : kParamRows) {
            // emplace keeps an existing entry, so if a key stood in two rows the first row would
            // win and the second would have no effect.
            m.emplace(row.key, &row);
        }
        return m;
    }();
    auto it = index.find(key);
    return it != index.end() ? it->second : nullptr;
}

// ---- JSON-valued parameters ------------------------------------------------

// The object a JSON-valued parameter carries: a text is parsed, an object
// used as it is. Null value when neither gives an object.
JsonView ParamObject(JsonView paramValue, JsonDocument *holder)
{
    // A view returned here belongs to the caller's own tree, and the holder stays unused.
    if (paramValue.isObject()) {
        return paramValue;
    }
    // The parsed tree lives in the holder, so the caller must keep the holder alive as long as it
    // uses the returned view. That is why each caller declares the holder in its own scope, ahead
    // of the view.
    if (paramValue.isString() && holder->Parse(paramValue.asCString())) {
        return holder->Root();
    }
    // Callers do not test for this; they go on to look up members in the null view and find
    // nothing to take.
    return JsonView();
}

// Reads one integer member inside [lo, hi]; true when taken.
bool TakeBandwidth(JsonView object, const char *name, int32_t lo, int32_t hi, int32_t *dest)
{
    const JsonView v = JsonMember(object, name);
    // Both limits are inclusive, and the type is tested before asInt is called. With the range
    // 1024 to 8192, 8192 is taken, while 8193 or the text "4096" leaves the destination as it was.
    if (!v.isInt() || v.asInt() < lo || v.asInt() > hi) {
        return false;
    }
    *dest = v.asInt();
    return true;
}

void ParseH265(JsonView paramValue, C *corp)
{
    JsonDocument holder;
    const JsonView obj = ParamObject(paramValue, &holder);
    // Both fields were reset by kListDefaults at the start of the same list, so nothing from an
    // earlier answer is left in them at this point.
    JsonParseInt(JsonMember(obj, "enable"), &corp->h265Enable);
    JsonParseInt(JsonMember(obj, "delayOfH265ToH264"), &corp->delayOfH265ToH264);
}

// Reads a boolean custom property and mirrors it into the store when the
// member is there.
void CustomBoolToStore(JsonView obj, const char *name, uint32_t *field, uint32_t cfgId)
{
    const JsonView v = JsonMember(obj, name);
    JsonParseBool(v, field);
    // An absent member leaves the store item untouched, unlike the slot items, which get a default
    // for each non-empty list. What is stored is the field after parsing, not the raw JSON value.
    if (!v.isNull()) {
        ZelSetGlobalInt32Cfg(cfgId, static_cast<int32_t>(*field));
    }
}

void ParseCustomProperty(JsonView paramValue, C *corp)
{
    // Set before the document is parsed, so a text that is not JSON also ends with the filter on.
    // The reset happens just when the list contains sdkCustomProperty, because kListDefaults has
    // no line for this field.
    corp->enableFilterMsKeyFrameReq = 1;
    JsonDocument holder;
    const JsonView obj = ParamObject(paramValue, &holder);
    JsonParseInt(JsonMember(obj, "IFrameSendFrequency"), &corp->IFrameSendFrequency);
    JsonParseInt(JsonMember(obj, "audioSamplingRateV2"), &corp->audioSamplingRateV2);
    // Goes to the store at once, without waiting for the end of the list as the slot values do.
    CustomBoolToStore(obj, "limitThreadSwitch", &corp->limitThreadSwitch, CFG_LIMIT_THREAD_SWITCH);
    JsonParseInt(JsonMember(obj, "EnableReportShareContent"), &corp->EnableReportShareContent);
    JsonParseBool(JsonMember(obj, "enableRequestAnnotation"), &corp->enableRequestAnnotation);
    JsonParseBool(JsonMember(obj, "enableFilterMsKeyFrameReq"), &corp->enableFilterMsKeyFrameReq);
    CustomBoolToStore(obj, "disableD3D9RenderMode", &corp->disableD3D9RenderMode,
                      CFG_DISABLE_D3D9_RENDER_MODE);
    CustomBoolToStore(obj, "disableIncreaseShareFrameRate", &corp->disableIncreaseShareFrameRate,
                      CFG_DISABLE_INCREASE_SHARE_FRAME_RATE);
}

// Applies the conversion of a text parameter; returns the stored value.
int32_t ConvertText(Conv conv, const char *text, int32_t current, const C *corp)
{
    // The text must be a valid C string. The result is a bare 32-bit value that the caller may put
    // into a field, a store slot or both.
    switch (conv) {
    case Conv::EqTrue:
        return std::strcmp(text, "true") == 0 ? 1 : 0;
    case Conv::NotFalse:
        return std::strcmp(text, "false") != 0 ? 1 : 0;
    case Conv::EqOne:
        return std::strcmp(text, "1") == 0 ? 1 : 0;
    case Conv::SignedDec:
        return LoginDecimalI32(text);
    case Conv::UnsignedDec:
        // The cast keeps the bit pattern: a result of 4000000000 passes through as -294967296 and
        // reads back as 4000000000 from a u32 field.
        return static_cast<int32_t>(LoginDecimalU32(text));
    case Conv::PncType:
        return std::strcmp(text, "HRTPV2") == 0 || std::strcmp(text, "HRTP") == 0 ? 1 : 0;
    case Conv::SetWhenTrue:
        // Returning the current value makes the caller's unconditional write harmless, so an
        // earlier 1 survives any other text.
        return std::strcmp(text, "true") == 0 ? 1 : current;
    case Conv::Threshold:
        // On this path current is the threshold the user level gave, and writing it back keeps it.
        return corp->voiceDamageDetectSimThresholdSet == 0 ? static_cast<int32_t>(LoginDecimalU32(text))
                                                           : current;
    // ApplyParam handles Text and the JSON-valued conversions in cases of their own, so they do
    // not arrive here.
    default:
        return current;
    }
}

// The handler of one list element whose key has a row.
void ApplyParam(const ParamRow &row, const LOGIN_S_CORP_PARAM &entry, JsonView paramValue, C *corp,
                int32_t *store, LoginValueLine *line)
{
    // Each conversion with a reader of its own gets a case; the rest share the default branch. The
    // results of the JSON readers are dropped, so one bad parameter does not stop the list.
    switch (row.conv) {
    case Conv::AppConfCtrl:
        // This reader accepts only a text; unlike the ones using ParamObject, it refuses a value
        // that is already an object.
        GetAppConfCtrlParam(paramValue, &corp->appConfCtrlPara);
        break;
    case Conv::VideoQuality:
        JsonParseUSGCorpCfgVideoQuality(paramValue, corp);
        break;
    case Conv::MmrBandwidth:
        JsonParseUSGCorpCfgMMRVideoBandwidth(paramValue, corp);
        break;
    case Conv::H265:
        ParseH265(paramValue, corp);
        break;
    case Conv::CustomProperty:
        ParseCustomProperty(paramValue, corp);
        break;
    case Conv::Text:
        // The width comes from the row, so the copy is bounded by the real size of the
        // destination. An over-long text is logged as a copy error and the list goes on.
        LoginLogCopyErrors(
            LoginCopyText(reinterpret_cast<char *>(corp) + row.offset, row.width, entry.paramValue));
        break;
    default: {
        // The test against kNoField has to come first, as SIZE_MAX used as an offset would address
        // memory outside the record. Store-only rows convert with 0 as their current value.
        int32_t current = row.offset != kNoField ? GetField32(corp, row.offset) : 0;
        int32_t value = ConvertText(row.conv, entry.paramValue, current, corp);
        if (row.offset != kNoField) {
            SetField32(corp, row.offset, value);
        }
        if (row.slot != kNoSlot) {
            // Collected here and written after the whole list, so for a repeated key the last
            // element decides: corpPriorityLevel "3" followed by "5" stores 5.
            store[row.slot] = value;
        }
        break;
    }
    }
    line->Raw(row.key);
    line->Raw(" = ");
    // The text as received is logged, not the converted value, so "True" shows here although an
    // EqTrue field became 0.
    line->Raw(entry.paramValue);
    line->Raw(", ");
}

void ReleaseParamList(C *corp)
{
    // paramNum is left as it was; the caller sets it for the new list straight after this call.
    if (corp->paramList != nullptr) {
        KESO_MemFreeSetNull(&corp->paramList);
    }
}

void ReleaseVideoBandwidth(C *corp)
{
    // videoBandwidthNum is not touched, so a caller has to set it together with the new list.
    if (corp->videoBandwidth != nullptr) {
        KESO_MemFreeSetNull(&corp->videoBandwidth);
    }
}

void ReleaseSensitiveWords(C *corp)
{
    if (corp->sensitiveWords == nullptr) {
        return;
    }
    // num_of_sensitive_word must still be the length of the old array here, so this runs before
    // the count is overwritten. The words go first, because their pointers are stored in the array
    // freed below.
    for (uint32_t i = 0; i < corp->num_of_sensitive_word; ++i) {
        KESO_MemFreeSetNull(&corp->sensitiveWords[i]);
    }
    KESO_MemFreeSetNull(&corp->sensitiveWords);
}

uint32_t ParseSensitiveWords(JsonView words, C *corp)
{
    // A missing or mistyped member keeps the earlier words and count, whereas an empty array gets
    // past this test and clears them.
    if (!words.isArray()) {
        return 0;
    }
    ReleaseSensitiveWords(corp); // a second reading must not leak the first
    corp->num_of_sensitive_word = words.size();
    if (corp->num_of_sensitive_word == 0) {
        return 0;
    }
    corp->sensitiveWords = LoginAllocList<char *>(corp->num_of_sensitive_word);
    if (corp->sensitiveWords == nullptr) {
        LOG_ERR("mem malloc failed");
        // Keeps the count in step with the null pointer, so no later loop over the words runs on a
        // list that does not exist.
        corp->num_of_sensitive_word = 0;
        return LOGIN_E_ERR_MALLOC_FAILED;
    }
    // Each word is stored at its own index in the JSON array. An element that is not a string
    // still takes up its position, so the count stays the array's size and not the number of words
    // copied.
    JsonForEachElement(words, corp->num_of_sensitive_word, [corp](JsonView word, uint32_t i) {
        if (word.isString()) {
            corp->sensitiveWords[i] = KESO_StrDup(word.asCString());
        }
    });
    return 0;
}

// The plain on/off members of the configuration object, read in one pass by
// JsonParseUSGCorpCfgInfo; members needing a range check or a default are left to ParseTypedTail.
const JsonFieldRow kSwitchRows[] = {
    JSON_ROW(nullptr, "enableConfCall", Bool, C, enableConfCall, Plain, "enableConfCall = "),
    JSON_ROW(nullptr, "enableRecordCapability", Bool, C, enableRecordCapability, Plain,
             "enableRecordCapability = "),
    JSON_ROW(nullptr, "enableLive", Bool, C, enableLive, Plain, "enableLive = "),
    JSON_ROW(nullptr, "enablePstn", Bool, C, enablePstn, Plain, "enablePstn = "),
    JSON_ROW(nullptr, "enableArCall", Bool, C, enableArCall, Plain, "enableArCall = "),
    JSON_ROW(nullptr, "enableCloudDisk", Bool, C, enableCloudDisk, Plain, "enableCloudDisk = "),
    JSON_ROW(nullptr, "enableUc", Bool, C, enableUc, Plain, "enableUc = "),
    JSON_ROW(nullptr, "enableAiMinutes", Bool, C, enableAiMinutes, Plain, "enableAiMinutes = "),
    JSON_ROW(nullptr, "enableSms", Bool, C, enableSms, Plain, "enableSms = "),
};
const JsonFieldTable kSwitchFields(kSwitchRows);

void ParseTypedTail(JsonView value, C *corp, LoginValueLine *line)
{
    const JsonView networkMode = JsonMember(value, "networkMode");
    // Reset first, so that a missing, mistyped or out-of-range value ends as 0 and not as the mode
    // of an earlier answer. Values 0 to 4 are taken; 5 or -1 gives 0.
    corp->networkMode = 0;
    if (networkMode.isInt() && networkMode.asInt() >= 0 && networkMode.asInt() <= 4) {
        corp->networkMode = networkMode.asInt();
    }
    const JsonView confMode = JsonMember(value, "confMode");
    // Two results are possible: the integer 5 stays 5, and anything else, such as 3 or a missing
    // member, becomes 1.
    corp->confMode = confMode.isInt() && confMode.asInt() == 5 ? 5 : 1;
    // The defaults are written before parsing, so they stand wherever the parser writes nothing,
    // and a second reading does not inherit the ports of the first. No range is checked here.
    corp->mediaPort1 = 10002;
    corp->mediaPort2 = 443;
    JsonParseInt(JsonMember(value, "mediaPort1"), &corp->mediaPort1);
    JsonParseInt(JsonMember(value, "mediaPort2"), &corp->mediaPort2);
    corp->enableShiMoDocsApplication = 0;
    JsonParseBool(JsonMember(value, "enableShiMoDocsApplication"), &corp->enableShiMoDocsApplication);
    corp->renderMode = 1;
    JsonParseInt(JsonMember(value, "renderMode"), &corp->renderMode);
    // Logged after all the reads, so the line shows the values in effect, defaults included.
    line->Number("networkMode = ", corp->networkMode);
    line->Number("confMode = ", corp->confMode);
    line->Number("mediaPort1 = ", corp->mediaPort1);
    line->Number("mediaPort2 = ", corp->mediaPort2);
    line->Number("enableShiMoDocsApplication = ", corp->enableShiMoDocsApplication);
    line->Number("renderMode = ", corp->renderMode);
}

} // namespace

uint32_t GetAppConfCtrlParam(JsonView paramValue, LOGIN_S_APP_CONF_CTRL_PARA *ctrl)
{
    // Refused before anything is changed: the record and the store stay as they were.
    if (!paramValue.isString()) {
        LOG_ERR("value not string");
        return 1;
    }
    // Cleared before parsing, so a text that is not JSON still switches this one field off. The
    // other members of the record have no reset here.
    ctrl->enableRequestAnnotation = 0;
    JsonDocument doc;
    if (!doc.Parse(paramValue.asCString())) {
        LOG_WARN("jsonStr not json. [%s]", paramValue.asCString());
        // Text that does not parse counts as handled, so the result is 0. The store item for the
        // annotator background is not written on this path.
        return 0;
    }
    const JsonView obj = doc.Root();
    LOG_INFO("appConfCtrlPara: %s", paramValue.asCString());
    // On unless the document says otherwise. The value is stored even when the member is missing,
    // so a setting from an earlier answer does not linger once a document has parsed.
    uint32_t background = 1;
    JsonParseBool(JsonMember(obj, "enableAnnotatorDynamicBackground"), &background);
    ZelSetGlobalInt32Cfg(CFG_ENABLE_ANNOTATOR_DYNAMIC_BACKGROUND, static_cast<int32_t>(background));
    JsonParseBool(JsonMember(obj, "enableRequestAnnotation"), &ctrl->enableRequestAnnotation);
    JsonParseString(JsonMember(obj, "mediaTransMode"), ctrl->mediaTransMode, sizeof(ctrl->mediaTransMode));
    JsonParseInt(JsonMember(obj, "tcp2udpVersionConfig"), &ctrl->tcp2udpVersionConfig);
    JsonParseInt(JsonMember(obj, "udpDetectInterval"), &ctrl->udpDetectInterval);
    return 0;
}

uint32_t JsonParseUSGCorpCfgMMRVideoBandwidth(JsonView paramValue, LOGIN_S_CORP_CFG_INFO *corp)
{
    // Declared at function level because the views for both resolutions point into its tree when
    // the parameter came as text.
    JsonDocument holder;
    const JsonView obj = ParamObject(paramValue, &holder);
    const JsonView p720 = JsonMember(obj, "720P");
    const JsonView p1080 = JsonMember(obj, "1080P");
    // Counts the accepted members to decide on the log line alone. During a list read,
    // {"720P":{"H264":2048}} sets mmr720pH264 to 2048, leaves the other three at their list
    // defaults 4096, 8192 and 5120, and ends with taken at 1.
    int taken = 0;
    taken += TakeBandwidth(p720, "H264", 1024, 8192, &corp->mmr720pH264) ? 1 : 0;
    taken += TakeBandwidth(p720, "H265", 1024, 8192, &corp->mmr720pH265) ? 1 : 0;
    taken += TakeBandwidth(p1080, "H264", 4096, 12288, &corp->mmr1080pH264) ? 1 : 0;
    taken += TakeBandwidth(p1080, "H265", 4096, 12288, &corp->mmr1080pH265) ? 1 : 0;
    // A partial document is logged but not undone: the members already taken stay, and the result
    // is still 0.
    if (taken < 4) {
        LOG_ERR("MMRVideoBandwidth param parse error.");
    }
    return 0;
}

uint32_t JsonParseUSGCorpCfgVideoQuality(JsonView paramValue, LOGIN_S_CORP_CFG_INFO *corp)
{
    // Has to outlive the loop below, since the member values read there may belong to this tree.
    JsonDocument holder;
    const JsonView obj = ParamObject(paramValue, &holder);
    JsonParseInt(JsonMember(obj, "quality"), &corp->videoQuality);
    const JsonView bandwidth = JsonMember(obj, "bandwidth");
    // Without a bandwidth object the earlier list and its count both stay; the quality above has
    // been read by then.
    if (!bandwidth.isObject()) {
        return 0;
    }
    // Frees the old block before its pointer is replaced, as the parameter may be read more than
    // once for the same record.
    ReleaseVideoBandwidth(corp);
    const auto members = bandwidth.Members(); // jsoncpp's order: by name
    corp->videoBandwidthNum = static_cast<uint32_t>(members.size());
    LoginValueLine line;
    line.Number("video_quality_bandwidth_size = ", corp->videoBandwidthNum);
    // An empty object is a valid answer that leaves no list, so this returns before asking for a
    // block of zero entries.
    if (corp->videoBandwidthNum == 0) {
        LOG_INFO("%s", line.c_str());
        return 0;
    }
    corp->videoBandwidth = LoginAllocList<LOGIN_S_VIDEO_BANDWIDTH>(corp->videoBandwidthNum);
    if (corp->videoBandwidth == nullptr) {
        LOG_ERR("KESO_MemMallocSetNull error");
        // The old list is already gone, so the count must drop to 0 along with the pointer.
        corp->videoBandwidthNum = 0;
        return LOGIN_E_ERR_MALLOC_FAILED;
    }
    for (uint32_t k = 0; k < corp->videoBandwidthNum; ++k) {
        LOGIN_S_VIDEO_BANDWIDTH *entry = &corp->videoBandwidth[k];
        const std::string name(members[k].first); // the copy stops at a NUL in the name
        // A key that does not fit is logged and its entry kept, so entry k still corresponds to
        // member k.
        if (LoginCopyText(entry->bandwidthKey, sizeof(entry->bandwidthKey), name.c_str()) != 0) {
            LOG_ERR("secure func strcpy_s error");
        }
        const JsonView value = members[k].second;
        // A value that is not an integer becomes 0 instead of dropping the entry, which keeps
        // videoBandwidthNum right.
        entry->bandwidthValue = value.isInt() ? value.asInt() : 0;
        line.Text("bandwidthKey = ", entry->bandwidthKey);
        line.Number("bandwidthValue = ", entry->bandwidthValue);
    }
    LOG_INFO("%s", line.c_str());
    return 0;
}

uint32_t JsonParseUSGCorpCfgParamList(JsonView value, LOGIN_S_CORP_CFG_INFO *corp)
{
    if (corp == nullptr) {
        return LOGIN_E_ERR_PARAM_INVALID;
    }
    // Unlike JsonParseUSGCorpCfgInfo, which accepts a missing object with 0, a direct call reports
    // it with 1.
    if (!value.isObject()) {
        LOG_ERR("jsonCorpCfgInfo not json object");
        return 1;
    }
    const JsonView list = JsonMember(value, "paramList");
    // Returns before the store is touched too, so the slot items also keep their earlier values.
    if (!list.isArray() || list.size() == 0) {
        return 0; // an empty list keeps every default and the earlier copy
    }
    // From here on the old copy is gone, so a failed allocation ends with no list and a count of
    // 0, while the typed fields and the store still hold the earlier answer.
    ReleaseParamList(corp);
    corp->paramNum = list.size();
    corp->paramList = LoginAllocList<LOGIN_S_CORP_PARAM>(corp->paramNum);
    if (corp->paramList == nullptr) {
        LOG_ERR("KESO_MemMallocSetNull error");
        corp->paramNum = 0;
        return LOGIN_E_ERR_MALLOC_FAILED;
    }
    // Must come after the allocation and before the elements. For maxBitrateValue the field
    // becomes 3072 here, and an element with the text "2048" then overwrites it with 2048.
    for (const ListDefault &d : kListDefaults) {
        SetField32(corp, d.offset, d.value);
    }
    // Local, so the configuration store does not see a half-read list; the values go out together
    // in the loop at the end.
    int32_t store[kSlotCount];
    for (int i = 0; i < kSlotCount; ++i) {
        store[i] = kStoreItems[i].def;
    }
    LoginValueLine line;
    JsonForEachElement(list, corp->paramNum, [&](JsonView element, uint32_t i) {
        // Every element gets the entry of its own index, whether or not its key is known, so the
        // copy mirrors the list as received.
        LOGIN_S_CORP_PARAM &entry = corp->paramList[i];
        JsonParseString(JsonMember(element, "paramKey"), entry.paramKey, sizeof(entry.paramKey));
        JsonParseString(JsonMember(element, "paramValue"), entry.paramValue, sizeof(entry.paramValue));
        const ParamRow *row = FindParamRow(entry.paramKey);
        // An unknown key changes no typed field and no slot, but it remains available in
        // paramList.
        if (row != nullptr) {
            // The JSON value is passed beside the copied entry because paramValue may be an
            // object, or a document longer than the entry's fixed text field.
            ApplyParam(*row, entry, JsonMember(element, "paramValue"), corp, store, &line);
        }
    });
    for (int i = 0; i < kSlotCount; ++i) {
        // All slots are written, touched or not: a list without mrcConnectTimeoutInterval stores
        // 10, and one without enableAec stores 1.
        ZelSetGlobalInt32Cfg(kStoreItems[i].id, store[i]);
    }
    LOG_INFO("%s", line.c_str());
    return 0;
}

uint32_t JsonParseUSGCorpCfgInfo(JsonView value, LOGIN_S_CORP_CFG_INFO *corp)
{
    if (corp == nullptr) {
        return LOGIN_E_ERR_PARAM_INVALID;
    }
    // An answer without this object is not an error, and the record keeps what it held.
    if (!value.isObject()) {
        return 0;
    }
    LoginValueLine line;
    JsonReadFields(value, corp, kSwitchFields, &line);
    JsonParseString(JsonMember(value, "corpName"), corp->corpName, sizeof(corp->corpName));
    // Registered ahead of the list reader and the closing log line, so the name is known to the
    // log before either of them writes.
    LoginAddSensitiveWord(corp->corpName, LOG_REG_IDENTITY);
    // The result is dropped on purpose of flow: a missing or failed list does not keep the members
    // below from being read.
    JsonParseUSGCorpCfgParamList(value, corp);
    JsonParseInt(JsonMember(value, "videoType"), &corp->videoType);
    JsonParseString(JsonMember(value, "pstnNumber"), corp->pstnNumber, sizeof(corp->pstnNumber));
    uint32_t ret = ParseSensitiveWords(JsonMember(value, "sensitiveWords"), corp);
    // Leaves before ParseTypedTail, so after a failed allocation the modes and ports keep their
    // earlier values and the collected line is not logged.
    if (ret != 0) {
        return ret;
    }
    line.Number("num_of_sensitive_word = ", corp->num_of_sensitive_word);
    line.Number("videoType = ", corp->videoType);
    // Adds its values to the same line, so it has to run before the line is logged.
    ParseTypedTail(value, corp, &line);
    LOG_INFO("%s", line.c_str());
    return 0;
}
