/** @file
 * zel_login/service.h - the JSON service: a host drives the module with JSON
 * command texts and takes out JSON replies and notifications.
 *
 * Commands are objects {"cmd": n, "description": ..., "sno": ..., "param":
 * {...}}; every reply and notification is one JSON object in jsoncpp's
 * styled form followed by a newline. The host sends the init command (13)
 * before any other; from then on the service's event encoder holds the plain
 * callback slot of zel_login_register_process_notifiy, so a host that also
 * uses the C interface registers its own callback with
 * zel_login_register_process_notifiy_ex.
 *
 * Ownership: every text handed out by SendMsgExport or returned by
 * SyncCmdCall comes from malloc and passes to the host, which releases it
 * with free() (after wiping it: a notification may carry a nonce or a key).
 *
 * Threads: every function may be called from any thread.
 */
#ifndef ZEL_LOGIN_SERVICE_H
#define ZEL_LOGIN_SERVICE_H

#include <stdbool.h>

#include "zel_login/common.h"

#ifdef __cplusplus
namespace Json
{
class Value;
}
typedef Json::Value ZelServiceJson;
#else
/** C hosts only pass the pointer on; it is a Json::Value of jsoncpp. */
typedef struct ZelServiceJson ZelServiceJson;
#endif

ZEL_LOGIN_BEGIN_DECL

/** Starts the service thread "LoginSrv" (once). Returns 0 or the thread's
 *  start error. */
ZEL_LOGIN_API uint32_t ServiceStartup(void);

/** Stops "LoginSrv" and lets go of the service with the texts still
 *  queued. Returns 0 (also when nothing runs) or the join's result. */
ZEL_LOGIN_API uint32_t ServiceShutDown(void);

/** Idle period of "LoginSrv": 200 ms when `mode` is non-zero, else 5 ms.
 *  Returns the new period. */
ZEL_LOGIN_API uint32_t SetRunMode(uint32_t mode);

/** Queues a copy of a command text (`length` bytes, 1 to 104857599) for
 *  "LoginSrv" and wipes the host's buffer. A full queue (2048 texts) drops
 *  the command and logs it. */
ZEL_LOGIN_API void RecvMsgImport(char *text, uint32_t length);

/** Runs a zero-terminated command text at once on the calling thread; its
 *  reply goes to SendMsgExport like every other. */
ZEL_LOGIN_API void ProcessRecvMsg(const char *text);

/** Starts the service if needed, runs the command object on the calling
 *  thread and returns its reply (malloc'd; NULL when the command gives
 *  none). The request object is cleared. */
ZEL_LOGIN_API char *SyncCmdCall(ZelServiceJson *request);

/** Takes the oldest reply or notification: true and the text in *text,
 *  false when there is none (or `text` is NULL). */
ZEL_LOGIN_API bool SendMsgExport(char **text);

ZEL_LOGIN_END_DECL

#endif /* ZEL_LOGIN_SERVICE_H */
