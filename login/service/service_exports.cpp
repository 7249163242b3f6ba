// service_exports.cpp - the seven exported functions of the JSON service:
// thin wrappers over the host, the object and its channels.
#include "zel_login/service.h"

#include <cstdlib>
#include <cstring>

#include "core/login_log.h"
#include "keso.h"
#include "service_channel.h"
#include "service_host.h"
#include "zel_service.h"

extern "C" {

ZEL_LOGIN_API uint32_t ServiceStartup(void)
{
    return ServiceStart();
}

ZEL_LOGIN_API uint32_t ServiceShutDown(void)
{
    return ServiceStop();
}

// Returns the idle period now set, in milliseconds, not a status: mode 0 gives 5, any other value
// 200.
ZEL_LOGIN_API uint32_t SetRunMode(uint32_t mode)
{
    return ServiceSetIdlePeriod(mode);
}

ZEL_LOGIN_API void RecvMsgImport(char *text, uint32_t length)
{
    if (text == nullptr || length == 0 || length > kServiceMaxText) {
        return;
    }
    char *copy = static_cast<char *>(std::malloc(size_t{length} + 1));
    if (copy == nullptr) {
        LOG_ERR("copy of a %u-byte command failed: command dropped", length);
        return;
    }
    std::memcpy(copy, text, length);
    copy[length] = '\0';
    // The command may carry a password: the host's buffer keeps no copy.
    KESO_SecureZero(text, length);
    // Makes the object if there is none, so a command sent before a start waits in the queue until
    // LoginSrv takes it, runs it and frees the copy.
    ServiceObject(true)->Async().PushInbound(copy);
}

// Runs the command on the caller's thread, past the queue, so it needs no LoginSrv.
ZEL_LOGIN_API void ProcessRecvMsg(const char *text)
{
    if (text != nullptr) {
        ServiceObject(true)->OnRecvMsg(text);
    }
}

ZEL_LOGIN_API char *SyncCmdCall(ZelServiceJson *request)
{
    if (request == nullptr) {
        return nullptr;
    }
    // Returns at once when the thread already runs. The result can be ignored because the object
    // is made before the thread; it is missing below only if a stop came in between.
    ServiceStart();
    std::shared_ptr<zelLoginService> object = ServiceObject(false);
    return object ? object->OnSyncCmd(request) : nullptr;
}

ZEL_LOGIN_API bool SendMsgExport(char **text)
{
    if (text == nullptr) {
        return false;
    }
    // Polling never creates the service, and `*text` is written only when true is returned.
    std::shared_ptr<zelLoginService> object = ServiceObject(false);
    char *taken = object ? object->Async().TakeOutbound() : nullptr;
    if (taken == nullptr) {
        return false;
    }
    *text = taken;
    return true;
}

} // extern "C"
