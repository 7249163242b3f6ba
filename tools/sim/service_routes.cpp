// service_routes.cpp - the route table of the simulated service.
#include "service_routes.h"

#include "service_files.h"
#include "service_routes_network.h"
#include "service_routes_pairing.h"

#include <json/json.h>
#include <openssl/evp.h>

#include <algorithm>
#include <cctype>
#include <iterator>
#include <vector>

#include <strings.h>

namespace zelsim
{

// Picks an answer for each request and names the route that gave it. Respond asks the scenario
// first, then the account routes, then the table below; only paths outside the table go on to the
// maintenance, network, pairing and guest handlers, and what is left gets a 404. Table rows are
// answered by kind, with sign-ins, service data, logout and nonces all working on the shared
// users_. A scenario may replace the whole answer or only shape its delivery. Answered then logs
// the result under the route name that Respond left in the reply.
enum class Kind { SignIn, ServiceData, Logout, Nonce, Fixed };

// The kind decides which later fields are read: sign_in for sign-ins, body for fixed answers.
// Other rows leave them empty or null, so a row given a new kind must also get the matching field.
struct Service::Route {
    const char *method; // "" any
    const char *path;
    const char *name; // written to the request log
    Kind kind;
    SignIn sign_in;   // Kind::SignIn
    const char *body; // Kind::Fixed: the 200 answer
};

namespace
{

using From = Service::From;

// Every exchange the module makes with the gateway so far. The sign-in rows
// follow the authorization URLs of the authentication types: the types that
// share a URL share a row.
// clang-format off
const Service::Route kRoutes[] = {
    // type 0: account and password in "Authorization: Basic"
    {"POST", "/v1/usg/acs/login/sc",              "sign-in", Kind::SignIn, {From::Basic, "", nullptr}, nullptr},
    // types 1, 2, 4: a ticket or token in X-Auth-Token, the account in the body
    {"POST", "/v1/usg/acs/login/proxy",           "sign-in", Kind::SignIn, {From::Header, "X-Auth-Token", "account"}, nullptr},
    // types 3, 21
    {"POST", "/v2/usg/acs/auth/appauth",          "sign-in", Kind::SignIn, {From::Body, "nonce", "userId"}, nullptr},
    // types 5, 9, 18 (POST) and 11, 14 (PUT)
    {"",     "/v1/usg/acs/auth/proxy",            "sign-in", Kind::SignIn, {From::Body, "credential", "account"}, nullptr},
    // types 6, 10 (PUT), 7 (GET); 15 on v2
    {"",     "/v1/usg/acs/token",                 "sign-in", Kind::SignIn, {From::Header, "X-Auth-Token", nullptr}, nullptr},
    {"",     "/v2/usg/acs/token",                 "sign-in", Kind::SignIn, {From::Header, "X-Auth-Token", nullptr}, nullptr},
    // type 8
    {"POST", "/v1/usg/acs/auth/verify-code-auth", "sign-in", Kind::SignIn, {From::Body, "code", "user"}, nullptr},
    // types 12 (PUT), 16, 17 (POST)
    {"",     "/v1/usg/acs/binding-user-info",     "sign-in", Kind::SignIn, {From::Body, "bindToken", nullptr}, nullptr},
    // types 13, 20 read a skip-nonce; POST to the same URL asks for a nonce
    {"GET",  "/v1/usg/acs/auth/skipnonce",        "sign-in", Kind::SignIn, {From::Query, "skipNonce", nullptr}, nullptr},
    {"POST", "/v1/usg/acs/auth/skipnonce",        "nonce", Kind::Nonce, {}, nullptr},
    // type 19
    {"POST", "/v1/usg/acs/auth/sign-proxy-auth",  "sign-in", Kind::SignIn, {From::Body, "third_user_info_key", nullptr}, nullptr},
    {"GET",  "/v1/usg/acs/ap/userservicedata",    "service-data", Kind::ServiceData, {}, nullptr},
    {"POST", "/v1/usg/acs/logout/sc",             "logout", Kind::Logout, {}, nullptr},
    // address heartbeat, global fault detection and the signal-proxy probes
    {"",     "/v1/usg/acs/heartbeat",             "heartbeat", Kind::Fixed, {}, "{\"active\":false}"},
    {"",     "/v1/mmc/control/reliability/probing", "proxy-probe", Kind::Fixed, {}, "{}"},
    {"POST", "/v1/mms/mcs/takeover/probe",        "takeover-probe", Kind::Fixed, {}, "{\"local_takeover\":false}"},
};
// clang-format on

const Service::Route *FindRoute(const LoggedRequest &request)
{
    // The path must match exactly and the first matching row wins. One path may have several rows
    // told apart by method: GET on the skipnonce path signs in, POST asks for a nonce, and PUT
    // matches neither and gives null.
    for (const auto &route : kRoutes) {
        if (request.path == route.path && (route.method[0] == '\0' || request.method == route.method)) {
            return &route;
        }
    }
    return nullptr;
}

std::string Trim(const std::string &text)
{
    size_t b = 0, e = text.size();
    // A text of blanks only moves b up to e, so the second loop does not run and the result is
    // empty.
    while (b < e && std::isspace(static_cast<unsigned char>(text[b]))) {
        ++b;
    }
    while (e > b && std::isspace(static_cast<unsigned char>(text[e - 1]))) {
        --e;
    }
    return text.substr(b, e - b);
}

// " Basic <base64 of account:password>" -> account and password.
bool ReadBasic(const std::string &value, std::string *account, std::string *password)
{
    std::string text = Trim(value);
    const std::string prefix = "Basic ";
    // The scheme is compared case-sensitively, so "basic " is refused.
    if (text.compare(0, prefix.size(), prefix) != 0) {
        return false;
    }
    std::string coded = Trim(text.substr(prefix.size()));
    // Base64 comes in groups of four characters; any other length is refused before decoding.
    if (coded.empty() || coded.size() % 4 != 0) {
        return false;
    }
    // Each group of 4 characters decodes to 3 bytes, so 8 characters get a buffer of 7, one to
    // spare.
    std::vector<unsigned char> plain(coded.size() / 4 * 3 + 1);
    int n = EVP_DecodeBlock(plain.data(), reinterpret_cast<const unsigned char *>(coded.data()),
                            static_cast<int>(coded.size()));
    if (n < 0) {
        return false;
    }
    for (size_t i = coded.size(); i > 0 && coded[i - 1] == '='; --i) {
        --n; // EVP_DecodeBlock counts the padding as zero bytes
    }
    std::string decoded(reinterpret_cast<char *>(plain.data()), static_cast<size_t>(n));
    // Splits at the first colon, so a password may contain colons but an account may not: "a:b:c"
    // gives account "a" and password "b:c".
    size_t colon = decoded.find(':');
    if (colon == std::string::npos) {
        return false;
    }
    *account = decoded.substr(0, colon);
    *password = decoded.substr(colon + 1);
    return true;
}

std::string QueryValue(const std::string &query, const std::string &name)
{
    size_t start = 0;
    while (start < query.size()) {
        size_t end = query.find('&', start);
        if (end == std::string::npos) {
            end = query.size();
        }
        std::string pair = query.substr(start, end - start);
        // Comparing with the "=" included stops a longer name from matching: "skipNonceX=1" is no
        // match for "skipNonce". The first match wins and its value is returned as sent, without
        // percent-decoding.
        if (pair.compare(0, name.size() + 1, name + "=") == 0) {
            return pair.substr(name.size() + 1);
        }
        start = end + 1;
    }
    return std::string();
}

std::string BodyMember(const LoggedRequest &request, const char *name)
{
    Json::Value body;
    std::string error;
    // A null name is what table rows without an account member pass; it must be caught before it
    // is used as a key below.
    if (name == nullptr || !ParseJsonObject(request.body, &body, &error)) {
        return std::string();
    }
    const Json::Value &v = body[name];
    // A missing member and one that is not a string both read as empty, so callers cannot tell
    // them apart.
    return v.isString() ? v.asString() : std::string();
}

std::string Secret(const LoggedRequest &request, const Service::SignIn &rule)
{
    switch (rule.from) {
    case From::Header:
        return request.Header(rule.secret);
    case From::Body:
        return BodyMember(request, rule.secret);
    case From::Query:
        return QueryValue(request.query, rule.secret);
    // Basic carries an account and a password together, so SignInReply reads it itself and never
    // gets here with it.
    case From::Basic:
        break;
    }
    return std::string();
}

// The route's own answer as a scenario shapes it: a cut or a stall only
// where the client asked for the whole body, so that its resume gets the
// rest.
void Shape(const Reply &shape, bool ranged, Reply *reply)
{
    // Delay, rate and the range setting apply to resumed requests too; only the cut and the stall
    // depend on ranged.
    reply->delay_ms = shape.delay_ms;
    reply->rate_kbps = shape.rate_kbps;
    reply->ignore_range = shape.ignore_range;
    if (!ranged) {
        // A negative cut_after in the scenario means none is set, and the reply keeps its own.
        // stall_after has no such test and is always overwritten.
        reply->cut_after = shape.cut_after >= 0 ? shape.cut_after : reply->cut_after;
        reply->stall_after = shape.stall_after;
    }
}

} // namespace

bool Service::Respond(const LoggedRequest &asked, Reply *reply)
{
    Reply fixed;
    bool shape_only = false;
    // Looked up by the request as asked. When found, shape_only tells whether fixed is a complete
    // answer or just delivery settings for the route's own.
    const bool found = scenario_.Find(asked.method, asked.path, &fixed, &shape_only);
    // A server that ignores Range: the routes never see it.
    LoggedRequest unranged;
    if (found && shape_only && fixed.ignore_range) {
        // The headers are changed on a copy because the caller's request is const. strcasecmp is
        // used since header names are case-insensitive in HTTP.
        unranged = asked;
        auto &headers = unranged.headers;
        headers.erase(std::remove_if(headers.begin(), headers.end(),
                                     [](const auto &h) { return strcasecmp(h.first.c_str(), "Range") == 0; }),
                      headers.end());
    }
    // The copy has a method only if it was filled above, so an empty one means the original is
    // used and no copying was needed.
    const LoggedRequest &request = unranged.method.empty() ? asked : unranged;
    const Route *route = FindRoute(request);
    std::string name = route != nullptr ? route->name : "unknown";
    // A complete scenario answer ends here, before any handler runs, so it opens or closes no
    // session. The name of the route it stands in for is still logged.
    if (found && !shape_only) {
        *reply = fixed;
        reply->route = name + " (scenario)";
        return true;
    }
    // The order matters: account routes are tried even for a path in the table and so take
    // precedence over it, while the other three are tried only when the table has no row.
    // Evaluation stops at the first handler that returns true.
    if (account_.Respond(request, users_, reply) ||
        (route == nullptr &&
         (maintenance_.Respond(request, users_, reply) || NetworkRoute(users_, request, reply) ||
          PairingRoute(users_, request, reply)))) {
        // These handlers put their own route name in the reply; it is kept here because the name
        // is written back at the end.
        name = reply->route;
    } else if (route == nullptr && guest_.Respond(request, users_, answers_.service_data(), reply)) {
        name = "guest";
    } else if (route == nullptr) {
        *reply = Answers::Error(kNoSuchResource);
    } else if (route->kind == Kind::SignIn) {
        *reply = SignInReply(request, route->sign_in);
    } else if (route->kind == Kind::ServiceData) {
        *reply = ServiceData(request);
    } else if (route->kind == Kind::Logout) {
        *reply = Logout(request);
    } else if (route->kind == Kind::Nonce) {
        *reply = Nonce(request);
    } else {
        *reply = Answers::Ok(route->body);
    }
    if (found) {
        // Must follow the handlers, which fill in the whole reply. The header is read from
        // request, not asked: when the scenario ignores Range the header is already gone, so the
        // cut and the stall hit resumed requests as well.
        Shape(fixed, !request.Header("Range").empty(), reply);
        name += " (scenario shape)";
    }
    // Set last because the assignments from Answers above replace the whole reply, its route
    // included.
    reply->route = name;
    return true;
}

void Service::Answered(const LoggedRequest &request, const Reply &reply)
{
    // A stalled reply is logged with status 0 in place of its own status.
    log_.Write(request, reply.stall ? 0 : reply.status, reply.route);
}

Reply Service::SignInReply(const LoggedRequest &request, const SignIn &rule)
{
    User user;
    bool known;
    if (rule.from == From::Basic) {
        std::string account, password;
        known = ReadBasic(request.Header("Authorization"), &account, &password) &&
                users_.ByPassword(account, password, &user);
    } else {
        known = users_.BySecret(Secret(request, rule), &user);
        // An account named beside the secret must be the secret's owner.
        std::string named = BodyMember(request, rule.account);
        // If the body names "bob" but the secret belongs to "alice", the sign-in fails with the
        // same 401 as an unknown secret.
        known = known && (named.empty() || named == user.account);
    }
    if (!known) {
        return Answers::Error(kWrongCredentials);
    }
    // Reached only by a known user, so a refused sign-in never calls Open.
    return answers_.Token(user, users_.Open(user));
}

Reply Service::ServiceData(const LoggedRequest &request)
{
    Session session;
    // The session serves only as proof that the token is valid; the data returned is the same for
    // every user.
    if (!users_.BySession(request.Header("X-Auth-Token"), &session)) {
        return Answers::Error(kTokenInvalid);
    }
    return Answers::Ok(answers_.service_data());
}

Reply Service::Logout(const LoggedRequest &request)
{
    // Close does both the check and the ending of the session, so no separate lookup comes first.
    if (!users_.Close(request.Header("X-Auth-Token"))) {
        return Answers::Error(kTokenInvalid);
    }
    return Answers::Ok("{}");
}

Reply Service::Nonce(const LoggedRequest &request)
{
    std::string nonce = users_.NewNonce(request.Header("X-Auth-Token"));
    // An empty nonce is how NewNonce reports a refused token.
    if (nonce.empty()) {
        return Answers::Error(kTokenInvalid);
    }
    Json::Value body;
    body["nonce"] = nonce;
    return Answers::Ok(CompactJson(body));
}

} // namespace zelsim
