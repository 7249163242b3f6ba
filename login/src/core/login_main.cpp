// login_main.cpp - module start and stop, the request dispatch table, and
// the delivery of events to the application's callbacks.
//
// Threads and ownership:
//  - application threads: LoginInit/LoginUninit, the registrations, and the
//    exported functions that post through MsgAsynSend;
//  - "Login" thread: mainMsgProc and every request handler, one at a time;
//  - "UI_Login" thread: notifyMsgProc, the application's callbacks, and the
//    release of the blocks that event bodies point to.
// The two callback slots are atomics because they are read on other threads
// than the ones that write them; the lifecycle lock (core/login_lifecycle.h)
// serialises start, stop and the registrations. The initialised flag and the
// event release rows live in login_state.cpp, beside the envelope.
#include "core/login_main.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <iterator>

#include "core/login_catalog.h"
#include "core/login_delivered_msg.h"
#include "core/login_lifecycle.h"
#include "core/login_log.h"
#include "core/login_main_handlers.h"
#include "core/login_msg.h"
#include "core/login_settings.h"
#include "core/login_state.h"
#include "keso.h"
#include "keso_msg.h"
#include "net_tools.h"
#include "signin/quorvel_right_cancel.h"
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

std::atomic<LoginNotifyCallback> g_notifyCallback{nullptr};
std::atomic<LoginNotifyCallback> g_notifyCallbackEx{nullptr};
// Set once the notify thread has handed out LOGIN_E_EVT_END: what a handler
// still produces during the stop is released, never delivered. Written on
// the notify thread, cleared by the registration that starts the thread.
std::atomic<bool> g_endDelivered{false};
// The module holds one use of the network tools between a start and a stop;
// under the lifecycle lock.
bool g_netToolsHeld = false;

// ---- the dispatch table -------------------------------------------------

// A request whose work is not part of this build: logged, nothing else.
template <uint32_t Id> uint32_t PendingHandler(void *)
{
    LOG_WARN("request %s(%u) has no work in this build", LoginCatalogRequestName(Id), Id);
    return 0;
}

// One row per request of the catalogue, in its (ascending) order.
#define DISPATCH_ROW(name, handler) {name, handler, #name},
#define PENDING_ROW(name) {name, PendingHandler<name>, #name},
const LoginMsgHandlerEntry kDispatchTable[] = {LOGIN_REQUEST_LIST(DISPATCH_ROW, PENDING_ROW)};
#undef PENDING_ROW
#undef DISPATCH_ROW

// Test seam: one override slot per possible request id.
constexpr uint32_t kMaxRequestId = 128;
std::array<std::atomic<LoginMsgHandler>, kMaxRequestId> g_handlerOverrides{};

// ---- the event name table -------------------------------------------------

struct EventNameEntry {
    uint32_t id;
    const char *name; // null: logged as "LOGIN_E_EVT_END"
};

#define EVENT_NAME_ROW(name, logged, release) {name, (logged) ? #name : nullptr},
const EventNameEntry kEventNames[] = {LOGIN_EVENT_LIST(EVENT_NAME_ROW)};
#undef EVENT_NAME_ROW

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

void mainMsgProc(const KESO_MSG_S *message)
{
    if (KESO_MSG_GetStatus(LOGIN_SERVER_PROCESS_MSG_NAME) != KESO_MSG_RUNNING) {
        LOG_ERR("msg init is false ,so return");
        return;
    }
    LoginDeliveredMsg msg(message);
    if (!msg.valid()) {
        LOG_ERR("input param invalid!");
        return;
    }
    const LoginMsgRecord &header = msg.header();
    const LoginMsgHandlerEntry *row = LoginFindHandler(header.msgId);
    if (row == nullptr) {
        LOG_ERR("not found uiMsgID. dispose seq: (%u), msg:%d", message->seq_id,
                static_cast<int>(header.msgId));
        return;
    }
    LOG_INFO("seq: (%u), msgId:0x%08x %s [%u, %u, %u] size:%u", message->seq_id, header.msgId, row->name,
             header.param1, header.param2, header.param3, header.bodyLen);

    LoginMsgHandler handler = row->handler;
    if (header.msgId < kMaxRequestId) {
        if (LoginMsgHandler over = g_handlerOverrides[header.msgId].load(std::memory_order_acquire)) {
            handler = over;
        }
    }
    const uint32_t ret = handler != nullptr ? handler(msg.body()) : kNoHandlerResult;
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
    LoginDeliveredMsg msg(message);
    if (!msg.valid()) {
        LOG_ERR("input notify msg is null");
        return;
    }
    const LoginMsgRecord &header = msg.header();
    LOG_INFO("seq: (%u), msgId:0x%08x %s [%u, %u, %u] size:%u", message->seq_id, header.msgId,
             LoginEventName(header.msgId), header.param1, header.param2, header.param3, header.bodyLen);
    if (g_endDelivered.load()) {
        LOG_WARN("event 0x%08x after the end event: released, not delivered", header.msgId);
    } else {
        CallCallbacks(header.msgId, header.param1, header.param2, msg.body());
    }
    g_endDelivered.store(g_endDelivered.load() || header.msgId == LOGIN_E_EVT_END);
    LoginReleaseEventBody(header.msgId, msg.body());
}

} // namespace

// ---- public to the module ------------------------------------------------------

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
    const auto *end = std::end(kEventNames);
    const auto *it = std::lower_bound(std::begin(kEventNames), end, id,
                                      [](const EventNameEntry &row, uint32_t key) { return row.id < key; });
    return (it != end && it->id == id && it->name != nullptr) ? it->name : "LOGIN_E_EVT_END";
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
    LoginSetInitialised(true);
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
    // A sign-in in flight would hold the worker until its time-out: stop it.
    SignInCancel();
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
    SignInCancelReset();
    LoginSetInitialised(false);
    return 0;
}

// Called by the registrations, under the lifecycle lock.
uint32_t InitNotifyThread()
{
    if (KESO_MSG_GetStatus(LOGIN_SERVER_NOTIFY_MSG_NAME) == KESO_MSG_RUNNING) {
        LOG_INFO("msg notify thread is already init");
        return 0;
    }
    g_endDelivered.store(false);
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
