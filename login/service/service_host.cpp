// service_host.cpp - the service object, the "LoginSrv" thread, start and stop.
#include "service_host.h"

#include <atomic>
#include <mutex>

#include "core/login_log.h"
#include "keso.h"
#include "service_events.h"
#include "zel_service.h"

namespace
{

constexpr uint32_t kIdleMs = 5;
constexpr uint32_t kQuietIdleMs = 200;

std::mutex g_lifecycleMutex; // start and stop; outer lock
KESO_THREAD_HANDLE g_thread = nullptr;
std::atomic<uint32_t> g_stop{0};
std::atomic<uint32_t> g_idleMs{kIdleMs};

std::mutex g_objectMutex; // inner lock: only the reference below
std::shared_ptr<zelLoginService> g_object;

// "LoginSrv": drains the inbound commands of the object it was started
// with until the stop flag is set. Only a start clears the flag, so a stop
// that comes before this thread's first step still ends it.
void *LoginSrvMain(void *arg)
{
    KESO_PthreadSetName("LoginSrv");
    std::unique_ptr<std::shared_ptr<zelLoginService>> owned(
        static_cast<std::shared_ptr<zelLoginService> *>(arg));
    zelLoginService &service = **owned;
    while (g_stop.load(std::memory_order_acquire) == 0) {
        if (char *text = service.Async().TakeInbound()) {
            service.OnRecvMsg(text);
            ServiceFreeText(text);
        } else {
            KESO_SleepMs(g_idleMs.load(std::memory_order_relaxed));
        }
    }
    ServiceWithdrawEventTarget(&service);
    LOG_INFO("LoginSrv ends");
    return nullptr;
}

} // namespace

std::shared_ptr<zelLoginService> ServiceObject(bool create)
{
    std::lock_guard<std::mutex> lock(g_objectMutex);
    if (!g_object && create) {
        g_object = std::make_shared<zelLoginService>();
    }
    return g_object;
}

uint32_t ServiceStart()
{
    std::lock_guard<std::mutex> lock(g_lifecycleMutex);
    g_stop.store(0, std::memory_order_release);
    if (g_thread != nullptr) {
        return 0;
    }
    const bool fresh = !ServiceObject(false);
    std::shared_ptr<zelLoginService> object = ServiceObject(true);
    if (fresh) {
        object->BecomeEventTarget();
    }
    auto *arg = new std::shared_ptr<zelLoginService>(object);
    const uint32_t ret = KESO_PthreadCreate(&g_thread, nullptr, LoginSrvMain, arg);
    if (ret != 0) {
        LOG_ERR("KESO_PthreadCreate LoginSrv failed ret:0x%x", ret);
        g_thread = nullptr;
        delete arg;
    }
    return ret;
}

uint32_t ServiceStop()
{
    std::lock_guard<std::mutex> lock(g_lifecycleMutex);
    uint32_t ret = 0;
    if (g_thread != nullptr) {
        g_stop.store(1, std::memory_order_release);
        ret = KESO_PthreadJoin(g_thread, nullptr);
        g_thread = nullptr;
    }
    // Also an object that only ever ran commands on callers' threads: a stop
    // leaves no service behind.
    std::shared_ptr<zelLoginService> old;
    {
        std::lock_guard<std::mutex> object_lock(g_objectMutex);
        old = std::move(g_object);
    }
    ServiceWithdrawEventTarget(old.get());
    return ret;
}

uint32_t ServiceSetIdlePeriod(uint32_t mode)
{
    const uint32_t ms = (mode != 0) ? kQuietIdleMs : kIdleMs;
    g_idleMs.store(ms, std::memory_order_relaxed);
    return ms;
}

bool ServiceThreadRuns()
{
    std::lock_guard<std::mutex> lock(g_lifecycleMutex);
    return g_thread != nullptr;
}
