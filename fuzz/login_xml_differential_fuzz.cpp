// Every answer reader on hostile bytes, once through the fast parser and
// once through the reference reader alone: the records (their bytes, heap
// lists and texts), the configuration-store items, the sensitive words and
// the results must be the same.
//
// The first byte picks the reader family (its low two bits) and the
// device's IPv6 switches (the next two); the rest is the answer.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>
#include <string>

#include "commlib.h"
#include "fuzz_check.h"
#include "readers/login_json_view.h"
#include "readers/login_xml.h"
#include "readers/login_xml_short.h"
#include "zel_cfg.h"

namespace
{

// Runs the same body through ReadAll twice and compares the two Outcomes byte for byte. The
// configuration store and the sensitive words are shared by the whole process, so ReadAll resets
// both before each run. The chosen reader family then fills the results and the record, and the
// store is captured last. Heap addresses differ between runs, so records are flattened to their
// contents before they are compared.
struct Outcome {
    std::string results;
    std::string record;
    std::string store;
    std::string masked;
    bool operator==(const Outcome &o) const
    {
        return results == o.results && record == o.record && store == o.store && masked == o.masked;
    }
};

// Copies the object's raw bytes, so the value must hold no live pointer: its address would differ
// between the runs.
template <typename T> void AppendBytes(std::string *out, const T &value)
{
    out->append(reinterpret_cast<const char *>(&value), sizeof(value));
}

void AppendResult(Outcome *out, uint32_t result)
{
    AppendBytes(&out->results, result);
}

// The closing zero keeps neighbouring texts apart: "ab" then "c" differs from "a" then "bc". A
// null text is written as a marker, so it does not compare equal to an empty one.
void AppendText(std::string *out, const char *text)
{
    out->append(text != nullptr ? text : "<null>");
    out->push_back('\0');
}

// A null list adds nothing. The count is trusted, so the list must really hold that many elements.
template <typename T> void AppendList(std::string *out, const T *list, uint32_t count)
{
    if (list != nullptr) {
        out->append(reinterpret_cast<const char *>(list), sizeof(T) * count);
    }
}

// The record with each heap member replaced by what it points to.
void AppendAuthRecord(std::string *out, const LOGIN_S_AUTH_RESULT &rst)
{
    // The copy is shallow: its pointers are still those of rst. Only the copy's are nulled below,
    // so rst keeps its heap members for FreeAuthUserData to release.
    auto copy = std::make_unique<LOGIN_S_AUTH_RESULT>(rst);
    AppendList(out, rst.vmrCfgList, rst.num_of_vmr);
    AppendList(out, rst.accessNumberCfgList, rst.num_of_access_number);
    const LOGIN_S_CORP_CFG_INFO &corp = rst.corpCfg;
    AppendList(out, corp.paramList, corp.paramNum);
    AppendList(out, corp.videoBandwidth, corp.videoBandwidthNum);
    for (uint32_t i = 0; corp.sensitiveWords != nullptr && i < corp.num_of_sensitive_word; ++i) {
        AppendText(out, corp.sensitiveWords[i]);
    }
    AppendText(out, rst.qaxVqeParam);
    AppendText(out, rst.jwtToken);
    AppendText(out, rst.appCfg);
    copy->vmrCfgList = nullptr;
    copy->accessNumberCfgList = nullptr;
    copy->corpCfg.paramList = nullptr;
    copy->corpCfg.videoBandwidth = nullptr;
    copy->corpCfg.sensitiveWords = nullptr;
    copy->qaxVqeParam = nullptr;
    copy->jwtToken = nullptr;
    copy->appCfg = nullptr;
    // The counts are still in these bytes, so a difference in a list's length shows even where the
    // list itself was null.
    AppendBytes(out, *copy);
}

// Every item a reader may write.
const uint32_t kStoreIds[] = {
    CFG_DISABLE_D3D9_RENDER_MODE,
    CFG_DISABLE_INCREASE_SHARE_FRAME_RATE,
    CFG_LIMIT_THREAD_SWITCH,
    CFG_ENABLE_ANNOTATOR_DYNAMIC_BACKGROUND,
    CFG_SUPPORT_COLLABORATE_CAPABILITY,
    CFG_AUTO_CAP_USE_WGC,
    CFG_CORP_PRIORITY_LEVEL,
    CFG_USER_ID,
    CFG_ACCESS_TOKEN,
    CFG_IPV6_ENABLE,
    CFG_ENABLE_NEW_INSTANT_MEETING,
    CFG_ENABLE_FALLBACK_BY_POOR_NETWORK,
    CFG_ENABLE_LOCAL_JOIN_CONF,
    CFG_LOCAL_TAKEOVER_MODE,
    CFG_USE_WGC_IN_REMOTE_SESSION,
    CFG_ASYNC_DETECT_MRC_ADDRESS,
    CFG_MRC_CONNECT_TIMEOUT,
    CFG_DISABLE_GLOBAL_WSS,
    CFG_ENABLE_AEC,
};

std::string StoreSnapshot()
{
    std::string out;
    for (uint32_t id : kStoreIds) {
        char item[1024];
        // The fixed fill makes any byte that is counted but not written the same in both runs,
        // instead of leftover stack contents.
        std::memset(item, 0x5a, sizeof(item));
        const uint32_t n = ZelGetGlobalCfg(id, item, sizeof(item));
        // The length goes in before the bytes, so an item that grows cannot be mistaken for the
        // start of the next one. It must not exceed 1024, since the append reads that many bytes
        // from the buffer.
        AppendBytes(&out, n);
        out.append(item, n);
    }
    return out;
}

// The registered words show in what the log would mask of a text that
// holds every candidate word.
std::string Masked(const std::string &probe)
{
    std::string out;
    for (uint32_t regulation : {LOG_REG_IDENTITY, LOG_REG_PROXY, LOG_REG_TOKEN}) {
        out += LogStream::FilterWord(probe, regulation);
        out.push_back('\n');
    }
    return out;
}

std::string WordCandidates(const std::string &body, const LOGIN_S_AUTH_RESULT &rst)
{
    std::string probe = body;
    // The body holds texts in their JSON form, which can differ from the decoded value: "a\/b" is
    // read as a/b. The decoded texts are added so that a registered word can match.
    for (const char *text : {rst.impu, rst.impi, rst.corpCfg.rtcAppId, rst.corpCfg.corpName}) {
        probe += ' ';
        probe += text;
    }
    // The second bound stops the walk at LOGIN_MAX_SITE_NUM entries even when the record counts
    // more.
    for (uint32_t i = 0; i < rst.num_of_site && i < LOGIN_MAX_SITE_NUM; ++i) {
        probe += ' ';
        probe += rst.siteInfo[i].serviceAccessNode.httpProxyUri;
        probe += ' ';
        probe += rst.siteInfo[i].serviceAccessNode.httpProxyUriIpv6;
    }
    return probe;
}

void ReadAuthFamily(const std::string &body, bool serviceData, Outcome *out)
{
    auto rst = std::make_unique<LOGIN_S_AUTH_RESULT>();
    AppendResult(out, serviceData ? JsonParseUSGUserServiceData(body.c_str(), rst.get())
                                  : JsonParseUSGAuthResult(body.c_str(), rst.get()));
    // The record and its words must be captured before FreeAuthUserData, which releases the heap
    // members read here.
    AppendAuthRecord(&out->record, *rst);
    out->masked = Masked(WordCandidates(body, *rst));
    FreeAuthUserData(rst.get());
}

void ReadTokensAndCodes(const std::string &body, Outcome *out)
{
    auto list = std::make_unique<LOGIN_S_DETECT_TOKEN_LIST>();
    AppendResult(out, JsonParseUSGRefreshDetectTokenInfo(body.c_str(), list.get()));
    AppendBytes(&out->record, *list);
    AppendResult(out, JsonParseUSGErrorCode(body.c_str()));
}

void ReadSpecialAnswers(const std::string &body, Outcome *out)
{
    LOGIN_S_SITE_CHANGE_INFO site{};
    JsonParseErrnoData_GetSite(body.c_str(), &site);
    AppendBytes(&out->record, site);
    char text[256] = {0};
    JsonParseErrnoData_GetThirdUserInfoKey(body.c_str(), text, sizeof(text));
    AppendText(&out->record, text);
    // The buffer still holds the previous reader's text, so if this reader writes nothing, that
    // text is compared a second time.
    GetDirectHostFromBody(body.c_str(), text, sizeof(text));
    AppendText(&out->record, text);
    auto nonce = std::make_unique<LOGIN_S_NONCE_INFO>();
    AppendResult(out, JsonParseGetNonceResult(body.c_str(), nonce.get()));
    AppendBytes(&out->record, *nonce);
    // Starts away from zero, so a reader that writes 0 can be told from one that leaves the flag
    // alone. The second reader starts from the first one's value.
    uint32_t flag = 7;
    AppendResult(out, JsonParseGlobalDetectInfoRes(body.c_str(), &flag));
    AppendBytes(&out->record, flag);
    AppendResult(out, JsonParseMcsProbeInfoRes(body.c_str(), &flag));
    AppendBytes(&out->record, flag);
}

Outcome ReadAll(uint8_t selector, const std::string &body, bool referenceOnly)
{
    // The store is cleared before the switches are set, as clearing it afterwards would drop them.
    ZelClearGlobalCfg();
    LogStream::ClearSensitiveWords();
    // For example, selector 6 (binary 0110) turns local IPv6 support on, leaves CFG_IPV6_ENABLE at
    // 0, and picks case 2 below.
    ZelSetGlobalInt32Cfg(CFG_LOCAL_IPV6_SUPPORT, (selector >> 2) & 1);
    ZelSetGlobalInt32Cfg(CFG_IPV6_ENABLE, (selector >> 3) & 1);
    // Declared outside the branch so that the scope, once entered, lasts until the function
    // returns and covers all the readers below.
    std::optional<JsonReferenceScope> reference;
    if (referenceOnly) {
        reference.emplace();
    }
    Outcome out;
    switch (selector & 3) {
    case 0:
        ReadAuthFamily(body, false, &out);
        break;
    case 1:
        ReadAuthFamily(body, true, &out);
        break;
    case 2:
        ReadTokensAndCodes(body, &out);
        break;
    default:
        ReadSpecialAnswers(body, &out);
        break;
    }
    out.store = StoreSnapshot();
    return out;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size == 0) {
        return 0;
    }
    const std::string raw(reinterpret_cast<const char *>(data + 1), size - 1);
    // Cutting at the first zero gives the word probe the same text that the readers see.
    const std::string body(raw.c_str()); // the readers take a C text
    const Outcome fast = ReadAll(data[0], body, false);
    const Outcome reference = ReadAll(data[0], body, true);
    Require(fast == reference);
    ZelClearGlobalCfg();
    LogStream::ClearSensitiveWords();
    return 0;
}
