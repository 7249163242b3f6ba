// service_users.cpp - accounts, sessions and nonces of the simulated service.
#include "service_users.h"

#include "service_files.h"

#include <json/json.h>

namespace zelsim
{
namespace
{

// Missing members and values that are not strings both give "", so a phone number written without
// quotes is read as empty.
std::string Member(const Json::Value &object, const char *name)
{
    const Json::Value &v = object[name];
    return v.isString() ? v.asString() : std::string();
}

} // namespace

// Users are added one by one, so those before a faulty entry remain after a failure. Duplicate
// accounts are not refused; lookups by account return the first.
bool Users::Load(const std::string &path, std::string *error)
{
    Json::Value root;
    if (!LoadJsonFile(path, &root, error)) {
        return false;
    }
    const Json::Value &list = root["users"];
    if (!list.isArray()) {
        *error = path + ": \"users\" must be an array";
        return false;
    }
    for (const Json::Value &entry : list) {
        // Filled by position, so this order must follow the fields of User; all are strings, and
        // the compiler would not notice a swap.
        User user{Member(entry, "account"), Member(entry, "password"), Member(entry, "token"),
                  Member(entry, "name"),    Member(entry, "userId"),   Member(entry, "contact"),
                  Member(entry, "phone"),   Member(entry, "email")};
        if (user.account.empty()) {
            *error = path + ": every user needs an \"account\"";
            return false;
        }
        // Gives each loaded user an id: "alice" without one becomes "u-alice".
        if (user.user_id.empty()) {
            user.user_id = "u-" + user.account;
        }
        Add(user);
    }
    return true;
}

void Users::Add(const User &user)
{
    std::lock_guard<std::mutex> lock(mu_);
    users_.push_back(user);
}

size_t Users::size() const
{
    std::lock_guard<std::mutex> lock(mu_);
    return users_.size();
}

bool Users::ById(const std::string &id, User *out) const
{
    std::lock_guard<std::mutex> lock(mu_);
    for (const User &u : users_) {
        if (!id.empty() && (u.user_id == id || u.account == id)) {
            *out = u;
            return true;
        }
    }
    return false;
}

bool Users::ByContact(const std::string &contact, User *out) const
{
    std::lock_guard<std::mutex> lock(mu_);
    for (const User &u : users_) {
        // Contact fields are often empty, so without the guard an empty search would match the
        // first user who lacks one.
        if (!contact.empty() && (u.contact == contact || u.phone == contact || u.email == contact)) {
            *out = u;
            return true;
        }
    }
    return false;
}

// Sessions already open are not touched. Setting an empty password turns off password sign-in for
// the account.
bool Users::SetPassword(const std::string &account, const std::string &password)
{
    std::lock_guard<std::mutex> lock(mu_);
    for (User &u : users_) {
        if (u.account == account) {
            u.password = password;
            return true;
        }
    }
    return false;
}

// The caller must already hold mu_. Locking here would deadlock, since ByPassword and BySecret
// call this under their own lock and std::mutex is not recursive.
bool Users::FindAccount(const std::string &account, User *out) const
{
    for (const User &u : users_) {
        if (u.account == account) {
            *out = u;
            return true;
        }
    }
    return false;
}

bool Users::ByPassword(const std::string &account, const std::string &password, User *out) const
{
    std::lock_guard<std::mutex> lock(mu_);
    User user;
    // An account without a password cannot sign in with one.
    if (!FindAccount(account, &user) || user.password.empty() || user.password != password) {
        return false;
    }
    *out = user;
    return true;
}

// Tries the users' fixed tokens, then open sessions, then nonces. Not const, because a matched
// nonce is removed.
bool Users::BySecret(const std::string &secret, User *out)
{
    if (secret.empty()) {
        return false;
    }
    std::lock_guard<std::mutex> lock(mu_);
    for (const User &u : users_) {
        if (!u.token.empty() && u.token == secret) {
            *out = u;
            return true;
        }
    }
    // A full scan is needed because the map is keyed by access token and the refresh token has to
    // match as well.
    for (const auto &entry : sessions_) {
        const Session &s = entry.second;
        if (s.access_token == secret || s.refresh_token == secret) {
            return FindAccount(s.account, out);
        }
    }
    auto nonce = nonces_.find(secret);
    if (nonce != nonces_.end()) {
        // Copied before the erase, which destroys the entry. Finding and erasing under one lock
        // means two requests with the same nonce cannot both succeed.
        std::string account = nonce->second;
        nonces_.erase(nonce);
        return FindAccount(account, out);
    }
    return false;
}

bool Users::BySession(const std::string &access, Session *out) const
{
    std::lock_guard<std::mutex> lock(mu_);
    auto it = sessions_.find(access);
    if (it == sessions_.end()) {
        return false;
    }
    *out = it->second;
    return true;
}

// Does not check that the user is in the list, and an account may have several sessions at once.
// The tokens are made before the lock is taken, which keeps it short.
Session Users::Open(const User &user)
{
    Session s{user.account, "AT-" + RandomHex(16), "RT-" + RandomHex(16), "eyJzaW0iOjF9." + RandomHex(24)};
    std::lock_guard<std::mutex> lock(mu_);
    sessions_[s.access_token] = s;
    return s;
}

// The refresh token ends with the session, as both live in the one entry. Nonces already handed
// out stay valid, because they refer to the account and not to the session.
bool Users::Close(const std::string &access)
{
    std::lock_guard<std::mutex> lock(mu_);
    return sessions_.erase(access) > 0;
}

std::string Users::NewNonce(const std::string &access)
{
    std::lock_guard<std::mutex> lock(mu_);
    auto it = sessions_.find(access);
    if (it == sessions_.end()) {
        return std::string();
    }
    std::string nonce = RandomHex(16);
    // Stores the account only, which is all BySecret needs to find the user later.
    nonces_[nonce] = it->second.account;
    return nonce;
}

} // namespace zelsim
