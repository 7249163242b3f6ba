/** @file
 * zel_login/lifecycle.h - start, stop and event callbacks.
 *
 * Order: zel_login_init first, then register the callback(s). A callback
 * registered before init is dropped by init.
 *
 * Threads: init, uninit and the two registrations may be called from any
 * number of threads at once; they behave as if called one after another.
 * Callbacks run on the module's notify thread. From inside a callback every
 * call works as from any other thread, except zel_login_uninit, which is
 * refused with LOGIN_E_ERR_IN_CALLBACK and changes nothing (it would have to
 * end the very thread it runs on). While another thread's uninit is ending
 * the notify thread, an init or a registration from a callback returns 0 at
 * once, as if it had come just before that uninit, so that neither waits for
 * the other.
 *
 * A process may end without zel_login_uninit: the module's threads do not
 * hold up its exit.
 */
#ifndef ZEL_LOGIN_LIFECYCLE_H
#define ZEL_LOGIN_LIFECYCLE_H

#include "zel_login/codes.h"
#include "zel_login/common.h"

ZEL_LOGIN_BEGIN_DECL

/**
 * Starts the module: the worker queue, the transfer library, the timers and
 * the network tools.
 * cert_path   CA file for TLS verification (up to 511 characters).
 * verify_mode non-zero: verify the server's certificate.
 * device_id   sent as "X-Device-ID" (up to 127 characters).
 * Returns 0, LOGIN_E_ERR_PARAM_INVALID for a null text,
 * LOGIN_E_ERR_TIMER_FAILED (the module runs without its timers),
 * LOGIN_E_ERR_MALLOC_FAILED when the worker thread cannot be made, or the
 * transfer library's code. A second init while the module runs returns 0 and
 * changes nothing. Runs on the calling thread.
 */
ZEL_LOGIN_API uint32_t zel_login_init(const char *cert_path, int32_t verify_mode, const char *device_id);

/**
 * Stops the module: interrupts the sign-ins in flight (as
 * zel_login_cancel_signin does), posts LOGIN_E_EVT_END to the callbacks
 * (waiting up to 2 s for the events before it to be handed out), then ends
 * both queues and the timers. No callback runs for an event after
 * LOGIN_E_EVT_END: what a request still produces during the stop is
 * released, not delivered. Returns 0, LOGIN_E_ERR_NOT_RUNNING when the module does not
 * run, or LOGIN_E_ERR_IN_CALLBACK when called from a callback (refused;
 * call it from another thread).
 */
ZEL_LOGIN_API uint32_t zel_login_uninit(void);

/**
 * Registers the event callback (replacing an earlier one) and starts the
 * notify thread when it does not run. Returns 0, LOGIN_E_ERR_PARAM_INVALID
 * for NULL, or LOGIN_E_ERR_MALLOC_FAILED when the thread cannot be made
 * (LOGIN_E_ERR_NOT_RUNNING for any other failure of the notify queue).
 */
ZEL_LOGIN_API uint32_t zel_login_register_process_notifiy(LoginNotifyCallback callback);

/**
 * Registers the extended callback, called after the plain one with the same
 * arguments for every event. Same results as the plain registration.
 */
ZEL_LOGIN_API uint32_t zel_login_register_process_notifiy_ex(LoginNotifyCallback callback);

ZEL_LOGIN_END_DECL

#endif /* ZEL_LOGIN_LIFECYCLE_H */
