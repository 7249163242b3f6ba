/* The umbrella header must compile as strict C99 and its functions link. */
#include "zel_login/zel_login.h"

int main(void)
{
    /* Refused before init: proves the symbols resolve and behave. */
    LoginNotifyCallback cb = 0;
    return zel_login_register_process_notifiy(cb) == LOGIN_E_ERR_PARAM_INVALID ? 0 : 1;
}
