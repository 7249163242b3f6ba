// login_main_settings.cpp - the settings request handlers and the device
// information query. All run on the "Login" thread, so the settings record
// is only written here and by the synchronous init calls; every write goes
// through LoginSettingsUpdate because heartbeat sends read it on the timer
// thread.
//
// Secrets: the proxy and TLS records are kept only in the transfer
// library's protected form. The plain records built here are wiped before
// their memory goes, whatever the outcome.
#include "api/login_main_settings.h"

#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "commlib.h"
#include "core/login_log.h"
#include "core/login_msg.h"
#include "core/login_settings.h"
#include "core/login_text.h"
#include "http/login_common.h"
#include "keso.h"
#include "netif.h"
#include "track.h"
#include "zel_http.h"
#include "zel_login/account.h"
#include "zel_login/settings.h"

namespace
{

// The handlers receive an untyped body, read it as the record their request stands for and store a
// checked or protected form of it in the shared settings. Proxy and TLS data pass through a
// short-lived plain record that is encrypted, wiped and only then stored. The guaranteed addresses
// go to the tracking library instead. The device query answers with an event whose heap arrays are
// owned by the event and freed by the release function at the end.
constexpr uint32_t kHandlerFailed = 1;
// Used for the adapter texts and as the read limit on the smart-room body, which is posted as a
// block of 32 bytes; a larger value here would read past it.
constexpr size_t kMacTextSize = 32;

// Fills `out` from `in`; false when a text did not fit (its field stays empty).
bool FillPlainProxy(const HttpProxyParam &in, HTTP_PROXY_PARAM_S *out)
{
    // Clears the whole record, so a field whose text did not fit is empty and not leftover stack
    // data.
    std::memset(out, 0, sizeof(*out));
    bool ok = LoginCopyField(out->user_name, sizeof(out->user_name), in.user_name, sizeof(in.user_name));
    // The copy stands to the left of ok, so it runs even after an earlier field failed. Written
    // the other way round, an overlong user_name would also leave password and server_uri empty.
    ok = LoginCopyField(out->password, sizeof(out->password), in.password, sizeof(in.password)) && ok;
    ok = LoginCopyField(out->server_uri, sizeof(out->server_uri), in.server_uri, sizeof(in.server_uri)) && ok;
    out->server_port = in.server_port;
    return ok;
}

// The three steps both proxy requests share: plain record, protection into
// the settings member, wipe.
uint32_t StoreProxy(const HttpProxyParam &in, HTTP_PROTECTED_PARAM_S LoginSettings::*member)
{
    HTTP_PROXY_PARAM_S plain;
    const bool copied = FillPlainProxy(in, &plain);
    HTTP_PROTECTED_PARAM_S protectedRecord;
    std::memset(&protectedRecord, 0, sizeof(protectedRecord));
    // Encryption fills a local record, so the shared settings are not touched until the result is
    // known.
    const uint32_t ret = zel_http_encrypt_proxy_param(&plain, &protectedRecord);
    // Wiped before either result is looked at, so no return below can leave the password on the
    // stack.
    KESO_SecureZero(&plain, sizeof(plain));
    // A text that did not fit is reported, and the record goes on with that field empty.
    if (!copied) {
        LOG_ERR("secure func return err:%u", kHandlerFailed);
    }
    // On failure the proxy set earlier stays in force.
    if (ret != 0) {
        LOG_ERR("zel_http_encrypt_proxy_param return err:%u", ret);
        return LoginTransResultToErrno(ret);
    }
    // The member pointer picks the target, so the same code serves the proxy and the inner proxy.
    // Only a finished record is assigned.
    LoginSettingsUpdate([&](LoginSettings &settings) { settings.*member = protectedRecord; });
    return 0;
}

// The plain TLS block lives in the adapter's heap only for the protection
// call and is wiped before it is freed.
struct WipedTlsBlock {
    // unique_ptr does not call its deleter for a null pointer, so the block needs no test. The
    // wipe has to come before the free, after which the memory is no longer ours to write.
    void operator()(HTTP_TLS_PARAM_S *block) const
    {
        KESO_SecureZero(block, sizeof(*block));
        KESO_MemFreeD(block, __LINE__, LOGIN_SOURCE_FILE);
    }
};
using TlsBlock = std::unique_ptr<HTTP_TLS_PARAM_S, WipedTlsBlock>;

// Tries all four texts even if one fails, as the proxy version does, and takes over both verify
// modes regardless. The result only tells whether every text fitted.
bool FillPlainTls(const TlsParam &in, HTTP_TLS_PARAM_S *out)
{
    bool ok = LoginCopyField(out->ca_cert_path, sizeof(out->ca_cert_path), in.ca_cert_path,
                             sizeof(in.ca_cert_path));
    ok = LoginCopyField(out->client_cert_path, sizeof(out->client_cert_path), in.client_cert_path,
                        sizeof(in.client_cert_path)) &&
         ok;
    ok = LoginCopyField(out->client_key_path, sizeof(out->client_key_path), in.client_key_path,
                        sizeof(in.client_key_path)) &&
         ok;
    ok = LoginCopyField(out->client_privkey_pwd, sizeof(out->client_privkey_pwd), in.client_privkey_pwd,
                        sizeof(in.client_privkey_pwd)) &&
         ok;
    out->verify_mode = in.verify_mode;
    out->verify_server_mode = in.verify_server_mode;
    return ok;
}

// ---- client capabilities ----------------------------------------------------

struct CapabilityName {
    const char *name;
    // A member pointer lets one loop read any flag from any record.
    uint32_t ClientCapability::*flag;
};

// The one argument gives both the printed text and the member, so a name in the log cannot drift
// from the flag it reports.
#define CAPABILITY(name)                                                                                     \
    {                                                                                                        \
#name, &ClientCapability::name                                                                       \
    }
// The order of the rows is the order in the log line.
const CapabilityName kCapabilityNames[] = {
    CAPABILITY(isSupportCohosts),
    CAPABILITY(isSupportInviteSharing),
    CAPABILITY(isSupportSwitchGuestAudience),
    CAPABILITY(isSupportWaitingRoom),
    CAPABILITY(isSupportInviteTurnOnMicrophone),
    CAPABILITY(isSupportInviteOpenCamera),
    CAPABILITY(isSupportPrivateChat),
    CAPABILITY(isSupportClientLocalRecording),
    CAPABILITY(isSupportChairmanCloseCamera),
    CAPABILITY(isSupportGuestWaiting),
    CAPABILITY(isSupportRequestAnnotation),
    CAPABILITY(isSupportBreakoutConf),
    CAPABILITY(isSupportIvrPlay),
    CAPABILITY(isSupportWaitingRoomChat),
    CAPABILITY(isSupportRequestCloudRecord),
    CAPABILITY(isSupportRequestLocalRecordAbility),
    CAPABILITY(isSupportCustomErrorCode),
    CAPABILITY(isSupportVoiceCtrlParticipantView),
    CAPABILITY(isSupportEnableWaterMarkInConf),
    CAPABILITY(isSupportEnableForbidScreenShotInConf),
    CAPABILITY(isSupportParticipantCarouselByServer),
};
#undef CAPABILITY
// The division assumes a record made of uint32_t flags alone: 21 rows match a size of 84 bytes. A
// new flag without a row stops the build. Only the number is compared, so a row listed twice in
// place of another would pass.
static_assert(sizeof(kCapabilityNames) / sizeof(kCapabilityNames[0]) ==
                  sizeof(ClientCapability) / sizeof(uint32_t),
              "every capability flag has a name");

// "isSupportCohosts:1, isSupportInviteSharing:0, ..." in the record's order.
std::string DescribeCapabilities(const ClientCapability &capability)
{
    std::string line;
    for (const auto &row : kCapabilityNames) {
        if (!line.empty()) {
            line += ", ";
        }
        line += row.name;
        line += ':';
        // The dot binds tighter than .*, so this reads the flag that row.flag points to.
        line += std::to_string(capability.*row.flag);
    }
    return line;
}

// ---- device information -----------------------------------------------------

using MacText = std::array<char, kMacTextSize>;

// Called back for a hardware address found by the listing; context is the vector that
// ListHardwareAddresses passed in, and the cast below depends on that.
void AddHardwareAddress(const uint8_t a[NETIF_HWADDR_LEN], void *context)
{
    // Zero-filled, so the bytes after the text are zeros when the full 32 bytes are copied later.
    MacText text{};
    // The text takes 17 characters and a terminator, 18 bytes of the 32. Each octet prints as two
    // digits, so 0x0A becomes "0A" and the length does not vary.
    static_assert(kMacTextSize >= sizeof("00-00-00-00-00-00"), "six octets always fit");
    (void)std::snprintf(text.data(), text.size(), "%.2X-%.2X-%.2X-%.2X-%.2X-%.2X", a[0], a[1], a[2], a[3],
                        a[4], a[5]);
    static_cast<std::vector<MacText> *>(context)->push_back(text);
}

// The hardware addresses of the machine's adapters, in the system's order.
// False when the adapter list cannot be read.
bool ListHardwareAddresses(std::vector<MacText> *out)
{
    if (NETIF_ListHardwareAddrs(AddHardwareAddress, out) != NETIF_OK) {
        LOG_ERR("getifaddrs failed, errno:%d", KESO_GetLastErr());
        return false;
    }
    return true;
}

// Moves the texts into adapter-heap blocks that travel with the event. On
// an allocation failure everything made so far is released and the result
// stays empty (count 0).
void FillDeviceInfo(const std::vector<MacText> &macs, DeviceInfoResult *result)
{
    // With no adapters nothing is allocated, and the result keeps its null pointer and count 0.
    if (macs.empty()) {
        return;
    }
    auto **array =
        static_cast<char **>(KESO_MemMallocS(macs.size() * sizeof(char *), 0, __LINE__, LOGIN_SOURCE_FILE));
    if (array == nullptr) {
        LOG_ERR("malloc failed");
        return;
    }
    // Attached before it is filled, so the release call in the loop can find and free the array.
    result->mac = array;
    for (const MacText &text : macs) {
        auto *entry = static_cast<char *>(KESO_MemMallocS(kMacTextSize, 0, __LINE__, LOGIN_SOURCE_FILE));
        if (entry == nullptr) {
            LOG_ERR("malloc failed");
            // Frees what the count covers. With three adapters and a failure on the third, the
            // count is 2: two texts and the array are freed and the result is zeroed.
            LoginReleaseDeviceInfoResult(result);
            return;
        }
        std::memcpy(entry, text.data(), kMacTextSize);
        // The count rises only once the slot is filled, so the first mac_count entries are valid
        // at every step. Slots beyond it are uninitialised and must not be freed.
        array[result->mac_count++] = entry;
    }
}

} // namespace

uint32_t SetProxyServer(void *body)
{
    if (body == nullptr) {
        LOG_ERR("pstServer is null");
        return kHandlerFailed;
    }
    // The body carries no type or size, so the cast holds only if the request was posted with an
    // HttpProxyParam.
    return StoreProxy(*static_cast<const HttpProxyParam *>(body), &LoginSettings::proxy);
}

uint32_t SetInnerHttpProxyServer(void *body)
{
    if (body == nullptr) {
        LOG_ERR("pstServer is null");
        return kHandlerFailed;
    }
    // Goes the same way as the proxy above but into its own member, so setting one leaves the
    // other unchanged.
    return StoreProxy(*static_cast<const HttpProxyParam *>(body), &LoginSettings::inner_proxy);
}

uint32_t SetTlsParam(void *body)
{
    if (body == nullptr) {
        LOG_ERR("body is null ");
        return LOGIN_E_ERR_PARAM_INVALID;
    }
    // The block has an owner from the start, so any return below wipes and frees it.
    TlsBlock plain(static_cast<HTTP_TLS_PARAM_S *>(
        KESO_MemMallocS(sizeof(HTTP_TLS_PARAM_S), 0, __LINE__, LOGIN_SOURCE_FILE)));
    if (!plain) {
        LOG_ERR("malloc failed");
        return LOGIN_E_ERR_PARAM_INVALID;
    }
    if (!FillPlainTls(*static_cast<const TlsParam *>(body), plain.get())) {
        LOG_ERR("secure func return err:%u", kHandlerFailed);
    }
    // Has to run while the plain record still exists; after the protection step the modes can no
    // longer be read from it.
    LoginSettingsWarnIfUnverified(*plain);
    HTTP_PROTECTED_PARAM_S protectedRecord;
    std::memset(&protectedRecord, 0, sizeof(protectedRecord));
    const uint32_t ret = zel_http_encrypt_tls_param(plain.get(), &protectedRecord);
    // Wipes and frees the block right after its last use, before the result is examined, and does
    // not leave it until the function ends.
    plain.reset();
    // A failed encryption leaves the TLS settings already stored as they were.
    if (ret != 0) {
        LOG_ERR("encrypt tls param error");
        return LoginTransResultToErrno(ret);
    }
    LoginSettingsUpdate([&](LoginSettings &settings) { settings.tls = protectedRecord; });
    return 0;
}

uint32_t SetUsgHttpHeader(void *body)
{
    if (body == nullptr) {
        LOG_ERR("failed,param is invalid");
        return kHandlerFailed;
    }
    const auto &in = *static_cast<const UsgHttpHeader *>(body);
    UsgHttpHeader copy;
    // The header is rebuilt field by field in a cleared record, so a text that does not fit
    // becomes an empty field.
    std::memset(&copy, 0, sizeof(copy));
    bool ok = LoginCopyField(copy.version, sizeof(copy.version), in.version, sizeof(in.version));
    ok = LoginCopyField(copy.app_id, sizeof(copy.app_id), in.app_id, sizeof(in.app_id)) && ok;
    ok = LoginCopyField(copy.os_name, sizeof(copy.os_name), in.os_name, sizeof(in.os_name)) && ok;
    ok = LoginCopyField(copy.device_model, sizeof(copy.device_model), in.device_model,
                        sizeof(in.device_model)) &&
         ok;
    ok = LoginCopyField(copy.user_agent, sizeof(copy.user_agent), in.user_agent, sizeof(in.user_agent)) && ok;
    // Prints from the copy, whose fields end in a terminator; the arrays in the body carry no such
    // promise, and %s would run on.
    LOG_INFO("app_id:%s,device_model:%s,os_name:%s,version:%s", copy.app_id, copy.device_model, copy.os_name,
             copy.version);
    if (!ok) {
        LOG_ERR("secure func return err:%u", kHandlerFailed);
    }
    // Stored even when a field did not fit; the other fields still take effect.
    LoginSettingsUpdate([&copy](LoginSettings &settings) { settings.header = copy; });
    return 0;
}

uint32_t QuorvelSetClientCapability(void *body)
{
    if (body == nullptr) {
        LOG_ERR("body is null ");
        return LOGIN_E_ERR_PARAM_INVALID;
    }
    ClientCapability capability;
    // A byte copy puts no alignment demand on the body, but the body must hold a full
    // ClientCapability. The record has only flags, so there are no texts to bound.
    std::memcpy(&capability, body, sizeof(capability));
    LOG_INFO("%s", DescribeCapabilities(capability).c_str());
    LoginSettingsUpdate([&capability](LoginSettings &settings) { settings.capability = capability; });
    return 0;
}

uint32_t QuorvelConfigSmartRoomParam(void *body)
{
    if (body == nullptr) {
        LOG_ERR("body is null ");
        return LOGIN_E_ERR_PARAM_INVALID;
    }
    // Takes its size from the settings field, which lets the memcpy below copy the full field
    // without reading past this array.
    char address[sizeof(LoginSettings::room_mac)] = {};
    // Unlike the header texts, an address that does not fit ends the request here, and the one
    // stored earlier stays.
    if (!LoginCopyField(address, sizeof(address), static_cast<const char *>(body), kMacTextSize)) {
        LOG_ERR("secure func return err:%u", kHandlerFailed);
        return kHandlerFailed;
    }
    // Registered before it is stored: no later line can show it in clear.
    LogStream::AddSensitiveWord(address, LOG_REG_DEVICE);
    LoginSettingsUpdate([&address](LoginSettings &settings) {
        std::memcpy(settings.room_mac, address, sizeof(settings.room_mac));
    });
    return 0;
}

uint32_t SetGlobalGuaranteedIpAddresses(void *body)
{
    LOG_INFO("SetGlobalGuaranteedIpAddresses");
    if (body == nullptr) {
        LOG_ERR("body is null ");
        return LOGIN_E_ERR_PARAM_INVALID;
    }
    // The tracking library copies the record; its result is not ours to act on.
    (void)SetGlobalGuaranteedIpAddressesList(body);
    return 0;
}

// Hands the body on as a C string, so the request must be posted with its terminator, as
// zel_login_set_guaranteed_ip_addresses does.
uint32_t SetGuaranteedIpAddresses(void *body)
{
    LOG_INFO("SetGuaranteedIpAddresses");
    if (body == nullptr) {
        LOG_ERR("body is null ");
        return LOGIN_E_ERR_PARAM_INVALID;
    }
    (void)SetGuaranteedIpAddressesList(static_cast<const char *>(body));
    return 0;
}

uint32_t GetDeviceInfo(void *)
{
    DeviceInfoResult result;
    // The release function relies on null pointers and zero counts for whatever is not filled in.
    // This query fills only the mac part; cpu_id and guid stay null.
    std::memset(&result, 0, sizeof(result));
    std::vector<MacText> macs;
    // If the list cannot be read, any addresses gathered so far are dropped and the event still
    // goes out, with count 0, so the application gets an answer.
    if (ListHardwareAddresses(&macs)) {
        FillDeviceInfo(macs, &result);
    }
    // Logged before the event is handed over, since the arrays belong to the event afterwards.
    LOG_INFO("mac count:%u", result.mac_count);
    // On a refused post MsgNotify releases the arrays itself.
    MsgNotify(LOGIN_E_EVT_GET_DEVICE_INFO_RESULT, 0, 0, &result, sizeof(result));
    return 0;
}

// Frees what the record points to but not the record itself, so it serves a result on the stack as
// well as one inside an event body.
void LoginReleaseDeviceInfoResult(void *body)
{
    auto *result = static_cast<DeviceInfoResult *>(body);
    if (result == nullptr) {
        return;
    }
    if (result->mac != nullptr) {
        // Walks only the counted entries, then frees the array that held them; the other order
        // would lose the pointers.
        for (uint32_t i = 0; i < result->mac_count; ++i) {
            KESO_MemFreeD(result->mac[i], __LINE__, LOGIN_SOURCE_FILE);
        }
        KESO_MemFreeD(result->mac, __LINE__, LOGIN_SOURCE_FILE);
    }
    if (result->cpu_id != nullptr) {
        for (uint32_t i = 0; i < result->cpu_id_count; ++i) {
            KESO_MemFreeD(result->cpu_id[i], __LINE__, LOGIN_SOURCE_FILE);
        }
        KESO_MemFreeD(result->cpu_id, __LINE__, LOGIN_SOURCE_FILE);
    }
    KESO_MemFreeD(result->guid, __LINE__, LOGIN_SOURCE_FILE);
    // Clearing pointers and counts keeps a second call from freeing the same arrays again, and
    // lets FillDeviceInfo report an empty result after a failed allocation.
    std::memset(result, 0, sizeof(*result));
}
