/** @file
 * zel_login/common.h - what every header of the interface shares: the export
 * macro, the C linkage guards and the callback type.
 *
 * Calling rule. An asynchronous function returns at once. A non-zero result
 * means the request was refused (bad argument, not initialised, message
 * refused) and no event follows. A result of 0 means the request was posted;
 * its outcome arrives later as the request's event, whose param1 is the
 * operation's result code (0 = success).
 *
 * Threads. Events are delivered on the module's notify thread, one at a
 * time, in the order they were produced. A body pointer is valid only during
 * the callback; copy what you keep.
 */
#ifndef ZEL_LOGIN_COMMON_H
#define ZEL_LOGIN_COMMON_H

#include <stddef.h>
#include <stdint.h>

/** Marks a function the library exports. */
#if defined(__GNUC__)
#define ZEL_LOGIN_API __attribute__((visibility("default")))
#else
#define ZEL_LOGIN_API
#endif

/** Open and close the C linkage of the declarations, for C++ callers. */
#ifdef __cplusplus
#define ZEL_LOGIN_BEGIN_DECL extern "C" {
#define ZEL_LOGIN_END_DECL } /**< closes ZEL_LOGIN_BEGIN_DECL */
#else
#define ZEL_LOGIN_BEGIN_DECL
#define ZEL_LOGIN_END_DECL /**< closes ZEL_LOGIN_BEGIN_DECL */
#endif

ZEL_LOGIN_BEGIN_DECL

/**
 * The application's event callback: event id (LOGIN_E_EVT_*), param1 (the
 * operation's result code as a rule), param2 (an extra value some events
 * define, else 0) and the event's body record, or NULL when it has none.
 */
typedef void (*LoginNotifyCallback)(uint32_t event_id, uint32_t param1, uint32_t param2, void *body);

ZEL_LOGIN_END_DECL

#endif /* ZEL_LOGIN_COMMON_H */
