// service_routes.h - the conferencing service as the simulator plays it:
// the authorization URL of every authentication type, the user service
// data, logout, nonce, heartbeat and global detection, the take-over probe
// and the signal-proxy probe, as one route table; the account self-service
// routes are AccountService's (service_routes_account.h). A scenario case for a
// path is served before the route. zel-login-sim is this service in a
// program; a test serves it in-process:
//
//   zelsim::Service service;
//   service.users().Add({"alice", "password", "token", "Alice", "u-1"});
//   service.answers().Load(ZEL_SIM_DATA_DIR, "127.0.0.1", &error);
//   zelsim::Server server;
//   server.SetResponder([&](const zelsim::LoggedRequest &r, zelsim::Reply *out) {
//       return service.Respond(r, out);
//   });
//   server.Start();  // then sign in against 127.0.0.1:server.port()
//
// Threads: Respond runs on the server's pool threads; the users keep their
// own lock, the scenario and the answers are read only after Start.
#pragma once

#include "service_answers.h"
#include "service_guest.h"
#include "service_log.h"
#include "service_routes_account.h"
#include "service_routes_maintenance.h"
#include "service_scenario.h"
#include "service_users.h"
#include "sim_server.h"

#include <string>

namespace zelsim
{

class Service
{
  public:
    Users &users() { return users_; }
    Scenario &scenario() { return scenario_; }
    RequestLog &log() { return log_; }
    Answers &answers() { return answers_; }
    AccountService &account() { return account_; }
    MaintenanceRoutes &maintenance() { return maintenance_; }
    Guest &guest() { return guest_; }

    // The responder handed to Server::SetResponder; always answers, and
    // names the route in reply->route.
    bool Respond(const LoggedRequest &request, Reply *reply);
    // The answer hook handed to Server::SetAnswerHook: one line of the
    // request log per answered request.
    void Answered(const LoggedRequest &request, const Reply &reply);

    // Where a route finds the secret that a sign-in presents.
    enum class From { Basic, Header, Body, Query };
    struct SignIn {
        From from;
        const char *secret;  // header, member or parameter name
        const char *account; // body member naming the account, or nullptr
    };
    struct Route;

  private:
    Reply SignInReply(const LoggedRequest &request, const SignIn &rule);
    Reply ServiceData(const LoggedRequest &request);
    Reply Logout(const LoggedRequest &request);
    Reply Nonce(const LoggedRequest &request);

    Users users_;
    Scenario scenario_;
    RequestLog log_;
    Answers answers_;
    AccountService account_;
    MaintenanceRoutes maintenance_;
    Guest guest_;
};

} // namespace zelsim
