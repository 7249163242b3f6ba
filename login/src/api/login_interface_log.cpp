// login_interface_log.cpp - the application's hook on the module's log
// (zel_login/settings.h): the common library hands it every line of the
// module, masked as in the file.
#include <type_traits>

#include "commlib.h"
#include "core/login_log.h"
#include "zel_login/settings.h"

// The public callback is the common library's hook type under its own name,
// so neither header includes the other.
static_assert(std::is_same<LoginLogCallback, COMMLIB_LOG_HOOK>::value, "one line-hook signature");

uint32_t zel_login_set_log_callback(LoginLogCallback fn, void *user_data)
{
    (void)SetLogLineHook(LOGIN_MODULE_NAME, fn, fn != nullptr ? user_data : nullptr);
    return 0;
}
