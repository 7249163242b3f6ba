// service_routes_account.h - the account self-service of the simulated
// service: slider puzzles, registration codes, registration (a new user
// who can then sign in with type 0), password codes, reset and change, the
// member details, the users list of the address book, and a corporation
// with its invitation code, resources and 150 applicants.
//
// Verification codes: every code the routes send is `verify_code` (default
// "246810", zel-login-sim --verify-code). A second code for the same user
// within 60 s is refused with the left time in "data". Tokens handed out by
// the slider check, the code check and pre-verify are accepted once where
// they are presented next.
//
// Threads: Respond runs on the server's pool threads under one mutex.
#pragma once

#include "service_users.h"
#include "sim_server.h"

#include <chrono>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <vector>

namespace zelsim
{

class AccountService
{
  public:
    AccountService();

    void SetVerifyCode(const std::string &code);
    // Answers a request of one of the account routes; false for any other.
    // `users` is the service's directory (registration adds to it).
    bool Respond(const LoggedRequest &request, Users &users, Reply *reply);
    // Applicants still waiting for a decision.
    size_t Applicants() const;

  private:
    using Clock = std::chrono::steady_clock;
    using Handler = Reply (AccountService::*)(const LoggedRequest &, Users &);
    struct Route {
        const char *method;
        const char *path;
        Handler handler;
    };
    static const Route kRoutes[];

    Reply SliderSend(const LoggedRequest &request, Users &users);
    Reply SliderCheck(const LoggedRequest &request, Users &users);
    Reply RegisterCode(const LoggedRequest &request, Users &users);
    Reply PreVerify(const LoggedRequest &request, Users &users);
    Reply Register(const LoggedRequest &request, Users &users);
    Reply PasswordCode(const LoggedRequest &request, Users &users);
    Reply PasswordCheck(const LoggedRequest &request, Users &users);
    Reply PasswordReset(const LoggedRequest &request, Users &users);
    Reply PasswordChange(const LoggedRequest &request, Users &users);
    Reply MemberChange(const LoggedRequest &request, Users &users);
    Reply UsersList(const LoggedRequest &request, Users &users);
    Reply Corp(const LoggedRequest &request, Users &users);
    Reply InvitationCode(const LoggedRequest &request, Users &users);
    Reply CorpResource(const LoggedRequest &request, Users &users);
    Reply ApplicantList(const LoggedRequest &request, Users &users);
    Reply ApplicantDecide(const LoggedRequest &request, Users &users);
    Reply ApplicantDecideAll(const LoggedRequest &request, Users &users);

    // Seconds left before `user` may get another code on `channel`, 0 when
    // a code may be sent now (the send is then recorded).
    long SendCode(const std::string &channel, const std::string &user);
    std::string NewToken(const char *prefix);

    mutable std::mutex mu_;
    std::string verify_code_ = "246810";
    std::map<std::string, Clock::time_point> sent_; // channel + user -> last code
    std::set<std::string> slider_tokens_;
    std::map<std::string, std::string> reset_tokens_; // token -> account
    std::vector<std::string> applicants_;             // ids, in order
    unsigned serial_ = 0;
};

} // namespace zelsim
