// service_users.h - the simulated service's accounts and sessions.
//
// Users file (JSON):
//   {"users": [{"account": "alice", "password": "...", "token": "...",
//               "name": "Alice Example", "userId": "u-000042",
//               "contact": "...", "phone": "...", "email": "..."}]}
// "password" signs in with the account (type 0, Basic authorization);
// "token" is the one secret every other authentication type presents
// (X-Auth-Token, a credential, a code, a binding token, a skip-nonce).
// Sessions are opened by a good sign-in: they hand out fresh access and
// refresh tokens, which the token, service-data, nonce and logout routes
// accept until the session is closed. Nonces handed out are accepted once
// as a skip-nonce.
//
// Threads: every call is safe from the server's pool threads (one mutex).
#pragma once

#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace zelsim
{

struct User {
    std::string account;
    std::string password;
    std::string token;
    std::string name;
    std::string user_id;
    // Directory details (the users list of the account routes).
    std::string contact;
    std::string phone;
    std::string email;
};

struct Session {
    std::string account;
    std::string access_token;
    std::string refresh_token;
    std::string jwt;
};

class Users
{
  public:
    bool Load(const std::string &path, std::string *error);
    void Add(const User &user);
    size_t size() const;

    // The user whose account and password both match.
    bool ByPassword(const std::string &account, const std::string &password, User *out) const;
    // The user whose token, live session token (access or refresh) or
    // unused nonce is `secret`; a nonce is used up by the match.
    bool BySecret(const std::string &secret, User *out);
    // The session whose access token is `access`.
    bool BySession(const std::string &access, Session *out) const;

    // The user whose id or account is `id`.
    bool ById(const std::string &id, User *out) const;
    // The user whose contact, phone or e-mail is `contact`.
    bool ByContact(const std::string &contact, User *out) const;
    // Sets the password of `account`; false when there is no such user.
    bool SetPassword(const std::string &account, const std::string &password);

    Session Open(const User &user);
    bool Close(const std::string &access);
    // A nonce for the session of `access`; "" when there is none.
    std::string NewNonce(const std::string &access);

  private:
    bool FindAccount(const std::string &account, User *out) const;

    mutable std::mutex mu_;
    std::vector<User> users_;
    std::map<std::string, Session> sessions_;   // by access token
    std::map<std::string, std::string> nonces_; // nonce -> account
};

} // namespace zelsim
