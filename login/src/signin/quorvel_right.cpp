// quorvel_right.cpp - start and stop of the request layer.
#include "signin/quorvel_right.h"

#include "http/login_common.h"
#include "recovery/quorvel_right_takeover.h"

#include "core/login_log.h"
#include "core/login_msg.h"
#include "core/login_text.h"
#include "zel_login/codes.h"

#include <new>

std::atomic<bool> g_bQuorvelDeInited{false};
QuorvelCtrl g_stQuorvelCtrl{};
QuorvelServerAddr g_stNativeServerIp{};

WipedText &WipedText::operator=(WipedText &&other) noexcept
{
    if (this != &other) {
        Wipe();
        text_.swap(other.text_);
    }
    return *this;
}

bool WipedText::Assign(const char *text)
{
    Wipe();
    if (text == nullptr) {
        return true;
    }
    try {
        text_.assign(text);
    } catch (const std::bad_alloc &) {
        return false;
    }
    return true;
}

void WipedText::Wipe()
{
    // Bytes past the current length may still hold an earlier, longer text.
    text_.resize(text_.capacity());
    if (!text_.empty()) {
        KESO_SecureZero(&text_[0], text_.size());
    }
    text_.clear();
}

std::string QuorvelSessionUrl(const char *path)
{
    const QuorvelServerAddr &server = g_stQuorvelCtrl.stValidServer;
    return LoginHttpsUrl(LoginFieldText(server.acServer), server.ulPort, path);
}

void QuorvelClearCtrl()
{
    KESO_SecureZero(g_stQuorvelCtrl.acAccessToken, sizeof(g_stQuorvelCtrl.acAccessToken));
    KESO_SecureZero(g_stQuorvelCtrl.acRefreshToken, sizeof(g_stQuorvelCtrl.acRefreshToken));
    KESO_SecureZero(g_stQuorvelCtrl.acUserId, sizeof(g_stQuorvelCtrl.acUserId));
    g_stQuorvelCtrl = QuorvelCtrl{};
}

namespace
{

KESO_TIMER_HANDLE g_downloadWatchdogTimer = nullptr;
KESO_TIMER_HANDLE g_globalDetectTimer = nullptr;

// Timer expiries run on the adapter's timer thread: they only post, so the
// work itself runs on the worker thread with the rest of the module state.
void DownloadWatchdogExpired(KESO_TIMER_HANDLE)
{
    MsgAsynSend(LOGIN_E_TIMER_DOWNLOAD_UPGRADE, 0, 0, 0, nullptr, 0);
}

void GlobalDetectExpired(KESO_TIMER_HANDLE)
{
    MsgAsynSend(LOGIN_E_TIMER_GLOBAL_FAULT_DETECT, 0, 0, 0, nullptr, 0);
}

void FreeTimer(KESO_TIMER_HANDLE *timer)
{
    if (*timer != nullptr) {
        KESO_StopRelTimer_Safe(*timer);
        KESO_FreeRelTimer(*timer);
        *timer = nullptr;
    }
}

} // namespace

uint32_t QuorvelRightInit()
{
    LOG_INFO("enter");
    // A new start after a stop must deliver answers again.
    g_bQuorvelDeInited.store(false, std::memory_order_release);
    if (g_downloadWatchdogTimer == nullptr) {
        g_downloadWatchdogTimer =
            KESO_CreateRelTimerM(DownloadWatchdogExpired, KESO_TIMER_MODE_ONESHOT, "DownloadUpgradeTimer");
        if (g_downloadWatchdogTimer == nullptr) {
            LOG_ERR("start download upgrade timer failed");
            return LOGIN_E_ERR_TIMER_FAILED;
        }
    }
    if (g_globalDetectTimer == nullptr) {
        g_globalDetectTimer =
            KESO_CreateRelTimerM(GlobalDetectExpired, KESO_TIMER_MODE_PERIODIC, "GlobalFaultDetectTimer");
        if (g_globalDetectTimer == nullptr) {
            LOG_ERR("start detect timer failed");
            return LOGIN_E_ERR_TIMER_FAILED;
        }
    }
    QuorvelClearCtrl();
    return 0;
}

void QuorvelRightDeInit()
{
    LOG_INFO("QuorvelRightDeInit!");
    FreeTimer(&g_downloadWatchdogTimer);
    FreeTimer(&g_globalDetectTimer);
    // The heartbeat's probes read the session's addresses; they end with it.
    StopSendHeartBeatTimer();
    // The cached answer holds tokens; it does not outlive the session state.
    FreeAuthTokenCache();
    // A verification-code request kept for a take-over resend holds the
    // user's texts; it goes with the session.
    TakeoverClearVerifyCodeRequest();
    QuorvelClearCtrl();
    g_bQuorvelDeInited.store(true, std::memory_order_release);
}

KESO_TIMER_HANDLE QuorvelDownloadWatchdogTimer()
{
    return g_downloadWatchdogTimer;
}

KESO_TIMER_HANDLE QuorvelGlobalDetectTimer()
{
    return g_globalDetectTimer;
}

uint32_t ChangeSiteRequest(void *)
{
    return 0;
}
