// service_answers.h - the answers of the simulated service, built from its
// answer files (tools/sim/data/, which the module's reader tests read too:
// one fake service): the token answer "auth_token.json" and the user
// service data "service_data_large.json".
#pragma once

#include "service_users.h"
#include "sim_server.h"

#include <string>

namespace zelsim
{

// Error answers of the gateway: an HTTP status and the error body the
// module reads ("error_code", "error_msg", "request_id").
struct ServiceError {
    int status;
    const char *code;
    const char *message;
};

extern const ServiceError kWrongCredentials; // 401 USG.10401
extern const ServiceError kTokenInvalid;     // 401 USG.10402
extern const ServiceError kNoSuchResource;   // 404 USG.10404

class Answers
{
  public:
    // Reads both answer files from `dir`. Every site's conference-management
    // address ("globalConfUri") becomes `self_host`: the module sends its
    // later requests (logout, nonce) there, so they must reach this server.
    bool Load(const std::string &dir, const std::string &self_host, std::string *error);

    // The token answer for a new session of `user`: the fixture with the
    // session's tokens and the user's id and name.
    Reply Token(const User &user, const Session &session) const;
    const std::string &service_data() const { return service_data_; }

    static Reply Error(const ServiceError &error);
    static Reply Ok(const std::string &body);

  private:
    std::string token_template_; // compact text of the fixture, parsed per answer
    std::string service_data_;
};

} // namespace zelsim
