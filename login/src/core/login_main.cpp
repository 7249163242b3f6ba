// login_main.cpp - module start and stop, the request dispatch table, and
// the delivery of events to the application's callbacks.
//
// Threads and ownership:
//  - application threads: LoginInit/LoginUninit, the registrations, and the
//    exported functions that post through MsgAsynSend;
//  - "Login" thread: mainMsgProc and every request handler, one at a time;
//  - "UI_Login" thread: notifyMsgProc, the application's callbacks, and the
//    release of the blocks that event bodies point to.
// The initialised flag and the two callback slots are atomics because they
// are read on other threads than the ones that write them; the lifecycle
// lock (core/login_lifecycle.h) serialises start, stop and the registrations.
#include "core/login_main.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "core/login_catalog.h"
#include "core/login_lifecycle.h"
#include "core/login_log.h"
#include "core/login_main_handlers.h"
#include "core/login_msg.h"
#include "core/login_settings.h"
#include "keso.h"
#include "keso_msg.h"
#include "net_tools.h"
#include "track.h"
#include "zel_http.h"
#include "zel_login/codes.h"

namespace
{

constexpr uint32_t kQueueMemory = 0x80000;
constexpr uint32_t kQueueMaxMsgs = 128;
constexpr uint32_t kNoHandlerResult = 1;
constexpr uint32_t kUninitRequestId = 87; // has no row: logged as not found
constexpr uint32_t kDeliveredEventDot = 8;

std::atomic<uint32_t> g_initialised{0};
std::atomic<LoginNotifyCallback> g_notifyCallback{nullptr};
std::atomic<LoginNotifyCallback> g_notifyCallbackEx{nullptr};
// The module holds one use of the network tools between a start and a stop;
// under the lifecycle lock.
bool g_netToolsHeld = false;

// ---- the dispatch table -------------------------------------------------

// A request whose work is not part of this build: logged, nothing else.
template <uint32_t Id> uint32_t PendingHandler(void *)
{
    const LoginMsgHandlerEntry *row = LoginFindHandler(Id);
    LOG_WARN("request %s(%u) has no work in this build", row != nullptr ? row->name : "?", Id);
    return 0;
}

#define ROW(name, handler)                                                                                   \
    {                                                                                                        \
        name, handler, #name                                                                                 \
    }
#define PENDING(name)                                                                                        \
    {                                                                                                        \
        name, PendingHandler<name>, #name                                                                    \
    }

// Sorted by id; LoginFindHandler searches it by bisection.
const LoginMsgHandlerEntry kDispatchTable[] = {
    ROW(LOGIN_E_SET_PROXY, SetProxyServer),
    PENDING(LOGIN_E_CHANG_PWD),
    PENDING(LOGIN_E_GET_PROJECTION_CODE),
    ROW(LOGIN_E_GETNONCE, QuorvelRightGetNonce),
    ROW(LOGIN_E_GETNONCE_BY_TYPE, QuorvelRightGetNonceInfoByType),
    ROW(LOGIN_E_SET_TLS_PARAMS, SetTlsParam),
    PENDING(LOGIN_E_GET_TEMPUSER_CONFINFO),
    PENDING(LOGIN_E_GET_TEMPUSER_RANDOM),
    PENDING(LOGIN_E_QUERY_VERSION_INFO),
    PENDING(LOGIN_E_DOWNLOAD_UPGRADE_FILE),
    ROW(LOGIN_E_LOGOUT, QuorvelRightLogout),
    PENDING(LOGIN_E_REQUEST_UPLOAD_INFO),
    PENDING(LOGIN_E_REQUEST_YRN_CONFIG_INFO),
    ROW(LOGIN_E_GET_DEVICE_INFO, GetDeviceInfo),
    PENDING(LOGIN_E_CANCEL_DOWNLOAD_UPGRADE),
    ROW(LOGIN_E_AUTH_LOGIN_AND_GET_USER_DATA, USGRightAuthorizeAndGetUserData),
    ROW(LOGIN_E_REG_SET_SERVER_INFO, RegisterSetServerInfo),
    PENDING(LOGIN_E_REG_REQUEST_VERIFY_CODE),
    PENDING(LOGIN_E_REG_REQUEST_SLIDER),
    PENDING(LOGIN_E_REG_CHECK_SLIDER),
    PENDING(LOGIN_E_MEMBER_PRE_VERIFY),
    PENDING(LOGIN_E_USER_REGISTER),
    PENDING(LOGIN_E_RESET_PASS_WORD),
    PENDING(LOGIN_E_PWD_SEND_VERIFICATION_CODE),
    PENDING(LOGIN_E_CHECK_VERIFICATION_CODE),
    PENDING(LOGIN_E_REGISTER_CORP),
    PENDING(LOGIN_E_CANCLE_CORP),
    ROW(LOGIN_E_QUERY_USER_INFO, QueryUserInfoRelease),
    ROW(LOGIN_E_SET_USG_HTTP_HEAD, SetUsgHttpHeader),
    PENDING(LOGIN_E_REFRESH_DETECT_TOKEN),
    PENDING(LOGIN_E_REQUEST_UPLOAD_KEYLOG_URL),
    PENDING(LOGIN_E_GET_SERVICE_TEMPLATE),
    PENDING(LOGIN_E_GET_SSO_AUTHORIZE_URL),
    PENDING(LOGIN_E_QUERY_INVITATION_CODE),
    PENDING(LOGIN_E_QUERY_CORP_RESOURCE),
    ROW(LOGIN_E_CHANGE_SITE_REQUEST, ChangeSiteRequest),
    PENDING(LOGIN_E_QUERY_CORPAPPLICANT),
    PENDING(LOGIN_E_DEAL_CORPAPPLICANT),
    PENDING(LOGIN_E_DEAL_CORPAPPLICANT_ALL),
    PENDING(LOGIN_E_QUICK_GET_TEMPUSER_CONFINFO),
    ROW(LOGIN_E_SET_CLIENT_CAPABILITY, QuorvelSetClientCapability),
    PENDING(LOGIN_E_TIMER_DOWNLOAD_UPGRADE),
    PENDING(LOGIN_E_CHANGE_USER_INFO),
    ROW(LOGIN_E_CONFIG_SMART_ROOM_PARAM, QuorvelConfigSmartRoomParam),
    PENDING(LOGIN_E_REQUEST_AUDIO_FREQUENCY_UPLOAD_INFO),
    ROW(LOGIN_E_SET_GLOBAL_GUARANTEED_IP_ADDRESSES, SetGlobalGuaranteedIpAddresses),
    PENDING(LOGIN_E_QUERY_DEVICE_RESOURCE),
    PENDING(LOGIN_E_QUERY_REGION_INFO),
    PENDING(LOGIN_E_REPORT_SIP_REGISTER_STATUS),
    PENDING(LOGIN_E_QUERY_REGION_CONTROL_INFO),
    PENDING(LOGIN_E_SCAN_JOIN_CONF_INFO),
    PENDING(LOGIN_E_SUBMIT_NSS_SURVEY),
    PENDING(LOGIN_E_REQUEST_CONTROLLER_SLIDER),
    PENDING(LOGIN_E_CHECK_CONTROLLER_SLIDER),
    PENDING(LOGIN_E_REQUEST_CREDENTIAL),
    PENDING(LOGIN_E_REQUEST_OFFLINE_PAIR),
    PENDING(LOGIN_E_REPORT_LINK_INFO),
    PENDING(LOGIN_E_UNBIND_PAIR_LINK),
    PENDING(LOGIN_E_OFFLINE_PAIR_AUTH),
    PENDING(LOGIN_E_QUERY_NONCE_TICKET),
    PENDING(LOGIN_E_QUERY_SSO_SCHEMA_CONFIG),
    PENDING(LOGIN_E_UNBIND_THIRD_APP),
    PENDING(LOGIN_E_DEPRECATED_SDK_CHECK),
    PENDING(LOGIN_E_UPLOAD_AUDIT_FILE),
    PENDING(LOGIN_E_REPORT_AUDIT_TASK),
    PENDING(LOGIN_E_QUERY_AUDIT_TASK),
    PENDING(LOGIN_E_ANONYMOUSE_AUTH_CONF),
    PENDING(LOGIN_E_ANONYMOUSE_SEND_SMS),
    PENDING(LOGIN_E_ANONYMOUSE_GET_SLIDER),
    PENDING(LOGIN_E_ANONYMOUSE_CHCECK_SLIDER),
    PENDING(LOGIN_E_ANONYMOUSE_GET_CONF_INFO),
    PENDING(LOGIN_E_ANONYMOUSE_SET_SERVER_PARAM),
    PENDING(LOGIN_E_JOIN_CASCADING_CONF),
    PENDING(LOGIN_E_QUERY_CA_CERT_VERSION),
    PENDING(LOGIN_E_QUERY_REGION_CONTROL_INFO_EX),
    ROW(LOGIN_E_REG_SET_SINK_SERVER_INFO, RegisterSetSinkServerInfo),
    ROW(LOGIN_E_SWITCH_TO_SINK_MODE_NOTIFY, QuorvelSwitchToSinkModeNotifyFuncImpl),
    ROW(LOGIN_E_SET_INNER_HTP_PROXY, SetInnerHttpProxyServer),
    ROW(LOGIN_E_SET_GUARANTEED_IP_ADDRESSES, SetGuaranteedIpAddresses),
    ROW(LOGIN_E_TIMER_GLOBAL_FAULT_DETECT, QuorvelRightnGlobalFaultDetectFuncImpl),
    ROW(LOGIN_E_CONTROL_GLOBAL_FAULT_CHECK_TIMER, QuorvelControlGlobalFaultCheckTimer),
    ROW(LOGIN_E_EVT_GLOBAL_MCS_PROBE_CHECK, CheckProbeResult),
};

#undef PENDING
#undef ROW

// Test seam: one override slot per possible request id.
constexpr uint32_t kMaxRequestId = 128;
std::array<std::atomic<LoginMsgHandler>, kMaxRequestId> g_handlerOverrides{};

// ---- the event name table -------------------------------------------------

struct EventNameEntry {
    uint32_t id;
    const char *name; // null: logged as "LOGIN_E_EVT_END"
};

#define EVENT_ROW(name, logged) {name, (logged) ? #name : nullptr},
const EventNameEntry kEventNames[] = {LOGIN_EVENT_LIST(EVENT_ROW)};
#undef EVENT_ROW

// ---- release of the blocks an event body points to --------------------------

struct EventReleaseEntry {
    uint32_t id;
    void (*release)(void *body);
};

// Events whose bodies point to heap blocks. The notify thread runs the row
// after the callbacks; a failed post runs it in place of delivery, since the
// blocks were handed over with the event.
const EventReleaseEntry kEventReleases[] = {
    {LOGIN_E_EVT_GET_DEVICE_INFO_RESULT, LoginReleaseDeviceInfoResult},
    {LOGIN_E_EVT_USG_AUTHORIZE_USERDATA_RESULT, QuorvelReleaseAuthResultEvent},
    {LOGIN_E_EVT_GET_SERVICE_TEMPLATE_RESULT, QuorvelReleaseAuthResultEvent},
    {LOGIN_E_EVT_GET_SERVER_JSONDATA_RESULT, QuorvelReleaseServerJsonDataEvent},
    {0, nullptr}, // sentinel: the table may be otherwise empty
};

const EventReleaseEntry *FindRelease(uint32_t id)
{
    for (const auto &row : kEventReleases) {
        if (row.id == id && row.release != nullptr) {
            return &row;
        }
    }
    return nullptr;
}

// ---- queue helpers ----------------------------------------------------------

void loginWaitForMainThreadStart()
{
    const uint32_t count = LoginWaitForQueueThread(LOGIN_SERVER_PROCESS_MSG_NAME);
    if (count >= kLoginThreadWaitMaxSteps) {
        LOG_ERR("main msg thread init fail!");
    } else {
        LOG_INFO("wait main msg init finish count: %d", static_cast<int>(count));
    }
}

void loginWaitForNotifyThreadStart()
{
    const uint32_t count = LoginWaitForQueueThread(LOGIN_SERVER_NOTIFY_MSG_NAME);
    if (count >= kLoginThreadWaitMaxSteps) {
        LOG_ERR("notify msg thread create fail!");
    } else {
        LOG_INFO("wait notify msg thread created count: %d", static_cast<int>(count));
    }
}

// The body a handler or callback gets: the queue's copy in place when it is
// aligned for any record (the queue service aligns the payload after its
// 60-byte header), else an aligned copy kept per queue thread. Either way it
// is followed by the envelope's 4 spare zero bytes, which terminate text
// bodies, and every copy is wiped after use: bodies may carry passwords and
// tokens.
class DeliveredBody
{
  public:
    DeliveredBody(uint8_t *raw, uint32_t length) : raw_(raw), length_(length)
    {
        if (length_ == 0) {
            return;
        }
        if (reinterpret_cast<uintptr_t>(raw_) % alignof(std::max_align_t) == 0) {
            body_ = raw_;
            return;
        }
        const size_t needed = length_ + 4;
        std::vector<std::max_align_t> &buffer = ThreadBuffer();
        const size_t words = (needed + sizeof(std::max_align_t) - 1) / sizeof(std::max_align_t);
        if (buffer.size() < words) {
            try {
                buffer.resize(words);
            } catch (const std::bad_alloc &) {
                return;
            }
        }
        copied_ = true;
        body_ = buffer.data();
        std::memcpy(body_, raw_, needed);
    }
    ~DeliveredBody()
    {
        if (raw_ != nullptr) {
            KESO_SecureZero(raw_, length_);
        }
        if (copied_) {
            KESO_SecureZero(body_, length_ + 4);
            // A rare huge body does not stay pinned in every queue thread.
            std::vector<std::max_align_t> &buffer = ThreadBuffer();
            if (buffer.size() * sizeof(std::max_align_t) > kKeptDeliveryBuffer) {
                std::vector<std::max_align_t>().swap(buffer);
            }
        }
    }
    DeliveredBody(const DeliveredBody &) = delete;
    DeliveredBody &operator=(const DeliveredBody &) = delete;

    bool ok() const { return length_ == 0 || body_ != nullptr; }
    void *get() const { return body_; }

  private:
    static constexpr size_t kKeptDeliveryBuffer = 64 * 1024;

    static std::vector<std::max_align_t> &ThreadBuffer()
    {
        thread_local std::vector<std::max_align_t> buffer;
        return buffer;
    }

    uint8_t *raw_;
    uint32_t length_;
    void *body_ = nullptr;
    bool copied_ = false;
};

// The envelope of a delivered message, or null when it is malformed.
const LoginMsgRecord *OpenEnvelope(const KESO_MSG_S *message, uint8_t **body)
{
    if (message->data == nullptr || message->length < LOGIN_MSG_OVERHEAD) {
        return nullptr;
    }
    auto *bytes = static_cast<uint8_t *>(message->data);
    LoginMsgRecord header;
    std::memcpy(&header, bytes, sizeof(header));
    if (header.bodyLen != message->length - LOGIN_MSG_OVERHEAD) {
        return nullptr;
    }
    *body = bytes + sizeof(LoginMsgRecord);
    return reinterpret_cast<const LoginMsgRecord *>(bytes);
}

void mainMsgProc(const KESO_MSG_S *message)
{
    if (KESO_MSG_GetStatus(LOGIN_SERVER_PROCESS_MSG_NAME) != KESO_MSG_RUNNING) {
        LOG_ERR("msg init is false ,so return");
        return;
    }
    uint8_t *raw = nullptr;
    const LoginMsgRecord *record = message != nullptr ? OpenEnvelope(message, &raw) : nullptr;
    if (record == nullptr) {
        LOG_ERR("input param invalid!");
        return;
    }
    LoginMsgRecord header;
    std::memcpy(&header, record, sizeof(header));
    const LoginMsgHandlerEntry *row = LoginFindHandler(header.msgId);
    if (row == nullptr) {
        LOG_ERR("not found uiMsgID. dispose seq: (%u), msg:%d", message->seq_id,
                static_cast<int>(header.msgId));
        KESO_SecureZero(raw, header.bodyLen);
        return;
    }
    LOG_INFO("seq: (%u), msgId:0x%08x %s [%u, %u, %u] size:%u", message->seq_id, header.msgId, row->name,
             header.param1, header.param2, header.param3, header.bodyLen);

    DeliveredBody body(raw, header.bodyLen);
    if (!body.ok()) {
        LOG_ERR("malloc failed %u", header.bodyLen);
        return;
    }
    LoginMsgHandler handler = row->handler;
    if (header.msgId < kMaxRequestId) {
        if (LoginMsgHandler over = g_handlerOverrides[header.msgId].load(std::memory_order_acquire)) {
            handler = over;
        }
    }
    const uint32_t ret = handler != nullptr ? handler(body.get()) : kNoHandlerResult;
    if (ret != 0) {
        LOG_ERR("dispose seq: (%u), msg:%d failed uiRet:0x%x", message->seq_id,
                static_cast<int>(header.msgId), ret);
    }
}

void CallCallbacks(uint32_t id, uint32_t p1, uint32_t p2, void *body)
{
    if (LoginNotifyCallback fn = g_notifyCallback.load(std::memory_order_acquire)) {
        fn(id, p1, p2, body);
    }
    if (LoginNotifyCallback fn = g_notifyCallbackEx.load(std::memory_order_acquire)) {
        fn(id, p1, p2, body);
    }
}

void deliverEvent(const KESO_MSG_S *message);

void notifyMsgProc(const KESO_MSG_S *message)
{
    deliverEvent(message);
}

void deliverEvent(const KESO_MSG_S *message)
{
    Track_MsgDotCount(kDeliveredEventDot);
    uint8_t *raw = nullptr;
    const LoginMsgRecord *record = message != nullptr ? OpenEnvelope(message, &raw) : nullptr;
    if (record == nullptr) {
        LOG_ERR("input notify msg is null");
        return;
    }
    LoginMsgRecord header;
    std::memcpy(&header, record, sizeof(header));
    LOG_INFO("seq: (%u), msgId:0x%08x %s [%u, %u, %u] size:%u", message->seq_id, header.msgId,
             LoginEventName(header.msgId), header.param1, header.param2, header.param3, header.bodyLen);

    DeliveredBody body(raw, header.bodyLen);
    if (!body.ok()) {
        // The callbacks cannot get the body; its blocks are still released.
        LOG_ERR("malloc failed %u", header.bodyLen);
        return;
    }
    CallCallbacks(header.msgId, header.param1, header.param2, body.get());
    if (header.bodyLen != 0) {
        if (const EventReleaseEntry *row = FindRelease(header.msgId)) {
            row->release(body.get());
        }
    }
}

} // namespace

// ---- public to the module ------------------------------------------------------

uint32_t LoginIsInitialised()
{
    return g_initialised.load(std::memory_order_acquire);
}

const LoginMsgHandlerEntry *LoginFindHandler(uint32_t id)
{
    const auto *end = std::end(kDispatchTable);
    const auto *it =
        std::lower_bound(std::begin(kDispatchTable), end, id,
                         [](const LoginMsgHandlerEntry &row, uint32_t key) { return row.id < key; });
    return (it != end && it->id == id) ? it : nullptr;
}

const char *LoginEventName(uint32_t id)
{
    for (const auto &row : kEventNames) {
        if (row.id == id) {
            return row.name != nullptr ? row.name : "LOGIN_E_EVT_END";
        }
    }
    return "LOGIN_E_EVT_END";
}

void LoginReleaseEventBody(uint32_t id, void *body)
{
    if (body == nullptr) {
        return;
    }
    if (const EventReleaseEntry *row = FindRelease(id)) {
        row->release(body);
    }
}

void LoginSetHandlerOverrideForTest(uint32_t id, LoginMsgHandler handler)
{
    if (id < kMaxRequestId) {
        g_handlerOverrides[id].store(handler, std::memory_order_release);
    }
}

// ---- start, stop and registration ---------------------------------------------
// Each runs under the lifecycle lock (core/login_lifecycle.h), so racing
// callers see the results of calls made one after another.

uint32_t LoginInit(const char *cert_path, int32_t verify_mode, const char *device_id)
{
    LOG_INFO("build data : %s, %s", __DATE__, __TIME__);
    LOG_INFO("build at version: %s", ZEL_LOGIN_BUILD_ID);
    LoginLifecycleLock lock;
    // A queue left over by an init whose later step failed is not a running
    // module: only a set flag makes the second init a no-op. A callback left
    // without the lock runs while an uninit ends the module: its init counts
    // as the second init just before that uninit.
    if (!lock.held() ||
        (KESO_MSG_GetStatus(LOGIN_SERVER_PROCESS_MSG_NAME) == KESO_MSG_RUNNING && LoginIsInitialised())) {
        LOG_INFO("main msg is already init");
        return 0;
    }
    g_notifyCallback.store(nullptr, std::memory_order_release);
    g_notifyCallbackEx.store(nullptr, std::memory_order_release);

    if (KESO_MSG_GetStatus(LOGIN_SERVER_PROCESS_MSG_NAME) != KESO_MSG_RUNNING) {
        uint32_t ret = KESO_MSG_Init(LOGIN_SERVER_PROCESS_MSG_NAME, kQueueMemory, kQueueMaxMsgs);
        if (ret != 0) {
            LOG_ERR("KESO_MSG_Init failed uiRet:0x%x", ret);
            return LoginQueueFailure(ret);
        }
        LOG_INFO("KESO_MSG_Init ok!");
        ret = KESO_MSG_RegisterMIDByName(LOGIN_SERVER_PROCESS_MSG_NAME, 0, mainMsgProc);
        if (ret != 0) {
            KESO_MSG_DestroyByName(LOGIN_SERVER_PROCESS_MSG_NAME);
            LOG_ERR("KESO_MSG_RegisterMIDByName err(process) uiRet:0x%x", ret);
            return LoginQueueFailure(ret);
        }
        LOG_INFO("process msg register ok!");
        loginWaitForMainThreadStart();
    }

    const uint32_t httpRet = zel_http_init();
    if (httpRet != 0) {
        LOG_INFO("HTTPS_Init failed uiRet:%d", static_cast<int>(httpRet));
        return httpRet;
    }
    const uint32_t serverRet = QuorvelRightInit();
    LOG_INFO("start server uiRet: 0x%x", serverRet);
    if (!g_netToolsHeld) {
        g_netToolsHeld = zel_net_tools_init() == NET_TOOLS_OK;
    }

    LoginSettingsSetInitTls(cert_path, verify_mode);
    g_initialised.store(1, std::memory_order_release);
    LoginSettingsSetDeviceId(device_id);
    return serverRet;
}

uint32_t LoginUninit()
{
    LOG_INFO("LoginUninit");
    // The notify thread cannot end itself from inside a callback: the events
    // behind the current one would be lost and the module left half stopped.
    if (LoginOnNotifyThread()) {
        LOG_ERR("LoginUninit called from a callback, refused");
        return LOGIN_E_ERR_IN_CALLBACK;
    }
    LoginLifecycleLock lock;
    // Only the use this module took is given back, so an uninit that finds
    // nothing running changes nothing.
    if (g_netToolsHeld) {
        zel_net_tools_uninit();
        g_netToolsHeld = false;
    }
    if (KESO_MSG_GetStatus(LOGIN_SERVER_PROCESS_MSG_NAME) != KESO_MSG_RUNNING) {
        LOG_ERR("KESO_MSG_GetStatus(LOGIN_SERVER_PROCESS_MSG_NAME) != KESO_MSG_RUNNING");
        return LOGIN_E_ERR_NOT_RUNNING;
    }
    lock.EndingNotifyThread();
    MsgAsynSend(kUninitRequestId, 0, 0, 0, nullptr, 0);
    if (MsgNotify(LOGIN_E_EVT_END, 0, 0, nullptr, 0) == 0) {
        // Destroying a queue discards what it still holds; give the notify
        // thread a bounded moment to hand out what was posted, END included.
        LoginWaitForEventsDelivered();
    }

    uint32_t ret = KESO_MSG_DestroyByName(LOGIN_SERVER_PROCESS_MSG_NAME);
    if (ret != 0) {
        LOG_ERR("KESO_MSG_DestroyByName LOGIN_SERVER_PROCESS_MSG_NAME fail:0x%x", ret);
        return LoginQueueFailure(ret);
    }
    LOG_INFO("KESO_MSG_DestroyByName LOGIN_SERVER_PROCESS_MSG_NAME OK");
    ret = KESO_MSG_DestroyByName(LOGIN_SERVER_NOTIFY_MSG_NAME);
    if (ret != 0 && ret != KESO_MSG_ERR_NOT_FOUND) {
        LOG_ERR("KESO_MSG_DestroyByName LOGIN_SERVER_NOTIFY_MSG_NAME fail:0x%x", ret);
        return LoginQueueFailure(ret);
    }
    LOG_INFO("KESO_MSG_DestroyByName LOGIN_SERVER_NOTIFY_MSG_NAME OK");
    QuorvelRightDeInit();
    g_initialised.store(0, std::memory_order_release);
    return 0;
}

// Called by the registrations, under the lifecycle lock.
uint32_t InitNotifyThread()
{
    if (KESO_MSG_GetStatus(LOGIN_SERVER_NOTIFY_MSG_NAME) == KESO_MSG_RUNNING) {
        LOG_INFO("msg notify thread is already init");
        return 0;
    }
    uint32_t ret = KESO_MSG_Init(LOGIN_SERVER_NOTIFY_MSG_NAME, kQueueMemory, kQueueMaxMsgs);
    if (ret != 0) {
        LOG_ERR("init notify msg queue failed uiRet:0x%x", ret);
        return LoginQueueFailure(ret);
    }
    LOG_INFO("notify msg init ok");
    ret = KESO_MSG_RegisterMIDByName(LOGIN_SERVER_NOTIFY_MSG_NAME, 0, notifyMsgProc);
    if (ret != 0) {
        LOG_ERR("register app msg failed uiRet:0x%x", ret);
        KESO_MSG_DestroyByName(LOGIN_SERVER_NOTIFY_MSG_NAME);
        return LoginQueueFailure(ret);
    }
    LOG_INFO("notify msg registed ok");
    loginWaitForNotifyThreadStart();
    LOG_INFO("create msg notify thread success");
    return 0;
}

namespace
{

// A callback left without the lock runs on the notify thread while an
// uninit ends it: the slot is set (uninit keeps the slots) and there is no
// thread to start.
uint32_t RegisterInSlot(std::atomic<LoginNotifyCallback> &slot, LoginNotifyCallback fn)
{
    LoginLifecycleLock lock;
    slot.store(fn, std::memory_order_release);
    return lock.held() ? InitNotifyThread() : 0;
}

} // namespace

uint32_t LoginRegisterNotifyCallBack(LoginNotifyCallback fn)
{
    LOG_INFO("LoginRegisterNotifyCallBack");
    if (fn == nullptr) {
        return LOGIN_E_ERR_PARAM_INVALID;
    }
    return RegisterInSlot(g_notifyCallback, fn);
}

uint32_t LoginRegisterNotifyCallBackEx(LoginNotifyCallback fn)
{
    LOG_INFO("IN");
    return RegisterInSlot(g_notifyCallbackEx, fn);
}
