// login_main_handlers.h - every function the dispatch table and the event
// release table of login_main.cpp name, gathered from their concerns.
#pragma once

#include "api/login_main_settings.h"
#include "recovery/quorvel_right_detect.h"
#include "recovery/quorvel_right_takeover.h"
#include "signin/quorvel_right.h"
