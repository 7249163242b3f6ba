// login_interface_firewall.h - the single-port callback of the firewall
// call; internal (the library exports only zel_login_*).
#pragma once

#include "net_tools.h"

// Posts LOGIN_E_EVT_FIREWALL_DETECT_RESULT (result, the first outcome's
// firewall mode; 0 when there is none). Runs on the network tools' thread.
void zel_single_port_detect_ret_notify(const NET_SINGLE_PORT_RESULT_S *result);

// Posts the event of an any-port report by its kind (0, 1, 2; other kinds
// nothing). Runs on the network tools' thread.
void zel_any_port_detect_ret_notify(const NET_ANY_PORT_REPORT_S *report);
