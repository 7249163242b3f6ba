// login_main_handlers.h - every request handler that the catalogue's request
// list (login_catalog.h) names for the dispatch table of login_main.cpp,
// gathered from their concerns. The event release steps are declared in
// core/login_event_release.h.
#pragma once

#include "account/quorvel_right_account.h"
#include "api/login_main_settings.h"
#include "guest/quorvel_right_guest.h"
#include "maintenance/quorvel_right_maintenance.h"
#include "network/quorvel_right_network.h"
#include "pairing/quorvel_right_pairing.h"
#include "recovery/quorvel_right_detect.h"
#include "recovery/quorvel_right_takeover.h"
#include "signin/quorvel_right.h"
