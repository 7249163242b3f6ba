/*
 * zel_login/settings.h - process-wide settings: logs, time-outs, proxies, TLS, client headers, capabilities.
 */
#ifndef ZEL_LOGIN_SETTINGS_H
#define ZEL_LOGIN_SETTINGS_H

#include "zel_login/common.h"
#include "zel_login/codes.h"

ZEL_LOGIN_BEGIN_DECL

/* ---- logs ----------------------------------------------------------------- */

/**
 * Starts the logs: the module's "native_sdk.txt" in `log_path` (levels 0 error
 * to 3 debug; the file rotates when it would pass `max_size_kb`) and the
 * common and transfer libraries' own logs in the same directory.
 * Returns 0, or 0xFFFFFFFF when `log_path` is NULL or empty, or when it is too
 * long for a file name (the previous settings then stay).
 */
ZEL_LOGIN_API uint32_t zel_login_log_start(uint32_t log_level, int32_t max_size_kb, uint32_t file_count,
                                           const char *log_path);

/** Kept for callers; the logs end with the process. */
ZEL_LOGIN_API void zel_login_log_stop(void);

/**
 * Sets the module's log file (`log_path` + "/native_sdk.txt"), size limit and
 * level. `file_count` is not used. Returns 0, or 0xFFFFFFFF when the name does
 * not fit (the previous settings then stay).
 */
ZEL_LOGIN_API uint32_t zel_login_set_log_params(uint32_t log_level, int32_t max_size_kb, uint32_t file_count,
                                                const char *log_path);

ZEL_LOGIN_END_DECL

#endif /* ZEL_LOGIN_SETTINGS_H */
