// login_log.h - the module's log macros: every line goes to the common
// library's DoLog under the module name "native_sdk", with the function,
// the source file and the line of the caller.
#pragma once

#include "commlib.h"

#define LOGIN_MODULE_NAME "native_sdk"

#if defined(__FILE_NAME__)
#define LOGIN_SOURCE_FILE __FILE_NAME__
#else
#define LOGIN_SOURCE_FILE __FILE__
#endif

#define LOGIN_LOG(level, ...)                                                                                \
    DoLog(LOGIN_MODULE_NAME, (level), 0, __FUNCTION__, LOGIN_SOURCE_FILE, __LINE__, __VA_ARGS__)

#define LOG_ERR(...) LOGIN_LOG(LOG_LEVEL_ERROR, __VA_ARGS__)
#define LOG_WARN(...) LOGIN_LOG(LOG_LEVEL_WARN, __VA_ARGS__)
#define LOG_INFO(...) LOGIN_LOG(LOG_LEVEL_INFO, __VA_ARGS__)
#define LOG_DEBUG(...) LOGIN_LOG(LOG_LEVEL_DEBUG, __VA_ARGS__)
