// service_routes_network.h - the network routes of the simulated service:
// region queries over a small conference table, device resources,
// detection tokens, the SIP status report and the survey.
//
// Threads: called from Service::Respond on the server's pool threads; the
// tables are constant, the sessions are the users' (their own lock).
#pragma once

#include "service_users.h"
#include "sim_server.h"

namespace zelsim
{

// Fills `reply` and returns true when `request` is one of these routes.
bool NetworkRoute(Users &users, const LoggedRequest &request, Reply *reply);

} // namespace zelsim
