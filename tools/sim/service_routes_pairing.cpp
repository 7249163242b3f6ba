// service_routes_pairing.cpp - projection codes and controller pairing.
#include "service_routes_pairing.h"

#include "service_answers.h"
#include "service_files.h"

#include <json/json.h>
#include <openssl/evp.h>

#include <memory>
#include <string>
#include <vector>

namespace zelsim
{

// A const at namespace scope would be local to its source file; the extern declaration in the
// included header is what makes it visible to others.
const char *const kProjectionTmpKeyBase64 = "a2V5AHdpdGgr+/8=";

namespace
{

// Each picture is 100 * 1024 = 102400 filler bytes, so a slide answer carries a little over 200
// KB.
constexpr size_t kImageBytes = size_t{100} * 1024;
const ServiceError kNotVerified = {403, "USG.10403", "not verified"};

bool ParseObject(const std::string &text, Json::Value *root)
{
    Json::CharReaderBuilder builder;
    std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
    std::string error;
    // The reader also accepts documents that are not objects, such as an array. They are refused
    // here because the steps look up members by name.
    return reader->parse(text.data(), text.data() + text.size(), root, &error) && root->isObject();
}

std::string DecodeBase64(const std::string &coded)
{
    // Base64 comes in groups of four characters, so any other length is refused. Callers see
    // failure as an empty string.
    if (coded.empty() || coded.size() % 4 != 0) {
        return std::string();
    }
    std::vector<unsigned char> plain(coded.size() / 4 * 3 + 1);
    int n = EVP_DecodeBlock(plain.data(), reinterpret_cast<const unsigned char *>(coded.data()),
                            static_cast<int>(coded.size()));
    if (n < 0) {
        return std::string();
    }
    // EVP_DecodeBlock counts padding as decoded bytes, so one is taken off for each trailing '='.
    // "YWI=" decodes to 3 bytes, of which 2 ("ab") are kept.
    for (size_t i = coded.size(); i > 0 && coded[i - 1] == '='; --i) {
        --n;
    }
    return std::string(reinterpret_cast<char *>(plain.data()), static_cast<size_t>(n));
}

// The prefix alone is not enough; something must follow it. The pairing chain relies on this: a
// token or credential built from a missing value is just the bare prefix and is refused at the
// next step.
bool StartsWith(const std::string &text, const std::string &prefix)
{
    return text.compare(0, prefix.size(), prefix) == 0 && text.size() > prefix.size();
}

// "Basic <account:password>" of a user, or the base64 of a user's token or
// of a live session's access token.
bool ProjectionCaller(Users &users, const std::string &authorization)
{
    std::string value = authorization;
    while (!value.empty() && value.front() == ' ') {
        value.erase(0, 1);
    }
    User user;
    if (StartsWith(value, "Basic ")) {
        std::string plain = DecodeBase64(value.substr(6));
        // Splits at the first colon, so a password may itself hold colons: "alice:a:b" means
        // account "alice" and password "a:b". Text that could not be decoded is empty, has no
        // colon and is refused.
        size_t colon = plain.find(':');
        return colon != std::string::npos &&
               users.ByPassword(plain.substr(0, colon), plain.substr(colon + 1), &user);
    }
    const std::string token = DecodeBase64(value);
    Session session;
    // The session lookup comes first because it changes nothing, whereas BySecret uses up a nonce
    // that it matches.
    return !token.empty() && (users.BySession(token, &session) || users.BySecret(token, &user));
}

Reply Projection(Users &users, const LoggedRequest &request)
{
    if (!ProjectionCaller(users, request.Header("Authorization"))) {
        return Answers::Error(kTokenInvalid);
    }
    // The key goes into the form text without percent-encoding. It contains '+' and '=', so a
    // reader has to split each pair at its first '=' and keep the plus.
    Reply reply(200,
                std::string("projectionCode=123456&tmpKey=") + kProjectionTmpKeyBase64 + "&validTime=300");
    reply.content_type = "application/x-www-form-urlencoded";
    return reply;
}

Reply Slider(const Json::Value &)
{
    Json::Value body;
    body["verificationId"] = "verify-1";
    body["shadowImage"] = std::string(kImageBytes, 'S');
    body["cutImage"] = std::string(kImageBytes, 'C');
    body["pointY"] = 42;
    body["reacquireIntervalSecond"] = 60;
    return Answers::Ok(CompactJson(body));
}

Reply SliderVerify(const Json::Value &req)
{
    Json::Value body;
    // Carries the id forward into the token: "verify-1" becomes "slide-token-verify-1", which
    // PreOfflineBind accepts.
    body["token"] = "slide-token-" + req["verificationId"].asString();
    return Answers::Ok(CompactJson(body));
}

Reply PreOfflineBind(const LoggedRequest &request, const Json::Value &req)
{
    // Only the form of the token is checked, since no step stores what it handed out.
    if (!StartsWith(request.Header("X-Verification-Token"), "slide-token-")) {
        return Answers::Error(kNotVerified);
    }
    Json::Value body;
    // A pair code of "42" gives "cred-42", the form OfflineBind asks for.
    body["credential"] = "cred-" + req["pair_code"].asString();
    return Answers::Ok(CompactJson(body));
}

Reply OfflinePairAnswer(const std::string &jwt)
{
    Json::Value body;
    body["accessToken"] = "pair-access-secret";
    body["credential"] = "pair-credential-secret";
    body["jwtToken"] = jwt;
    return Answers::Ok(CompactJson(body));
}

Reply OfflineBind(const Json::Value &req)
{
    if (!StartsWith(req["credential"].asString(), "cred-")) {
        return Answers::Error(kNotVerified);
    }
    // The token is 4 + 600 + 7 = 611 characters long, so a client must cope with a long header
    // value when it sends it back to pairing-auth.
    return OfflinePairAnswer("jwt-" + std::string(600, 'j') + "-secret");
}

// Hands the presented token back unchanged as "jwtToken", so a client can repeat this call with
// the answer it got.
Reply PairingAuth(const LoggedRequest &request)
{
    const std::string jwt = request.Header("X-JWT-Authorization");
    if (jwt.empty()) {
        return Answers::Error(kNotVerified);
    }
    return OfflinePairAnswer(jwt);
}

Reply NonceTicket(const Json::Value &req)
{
    Json::Value body;
    body["nonce"] = "ticket-nonce-" + req["auth_code"].asString();
    body["code"] = "ticket-code";
    return Answers::Ok(CompactJson(body));
}

} // namespace

bool PairingRoute(Users &users, const LoggedRequest &request, Reply *reply)
{
    if (request.method != "POST") {
        return false;
    }
    // Handled before the prefix test because these paths lie outside "/v1/usg/". They check their
    // own authorization and never look at the body.
    if (request.path == "/eua/wireless-projection-code/refresh" ||
        request.path == "/eua/wireless-projection-code/rest/refresh") {
        *reply = Projection(users, request);
        reply->route = "projection-code";
        return true;
    }
    // Leaves early, so unrelated requests cost neither a JSON parse nor a session lookup.
    const std::string prefix = request.path.substr(0, 8);
    if (prefix != "/v1/usg/") {
        return false;
    }
    Json::Value req(Json::objectValue);
    // An empty body counts as an empty object, so steps that need no input can be called without
    // one.
    const bool parsed = request.body.empty() || ParseObject(request.body, &req);
    Session session;
    const bool live = users.BySession(request.Header("X-Auth-Token"), &session);
    // One row per path. The answer is a plain function pointer, so the lambdas may not capture
    // anything; they adapt functions that take fewer arguments, while PreOfflineBind already has
    // the right signature.
    struct Step {
        const char *path;
        bool needs_session;
        Reply (*answer)(const LoggedRequest &, const Json::Value &);
    };
    static const Step kSteps[] = {
        {"/v1/usg/vcs/verification/slide", true,
         [](const LoggedRequest &, const Json::Value &r) { return Slider(r); }},
        {"/v1/usg/vcs/verification/slide/verify", true,
         [](const LoggedRequest &, const Json::Value &r) { return SliderVerify(r); }},
        {"/v1/usg/acs/ap/pre/offline-bind", false, PreOfflineBind},
        {"/v1/usg/acs/ap/offline-bind", false,
         [](const LoggedRequest &, const Json::Value &r) { return OfflineBind(r); }},
        {"/v1/usg/acs/ap/link-report", true,
         [](const LoggedRequest &, const Json::Value &) { return Answers::Ok("{}"); }},
        {"/v1/usg/acs/ap/link-unbind", true,
         [](const LoggedRequest &, const Json::Value &) { return Answers::Ok("{}"); }},
        {"/v1/usg/acs/auth/pairing-auth", false,
         [](const LoggedRequest &r, const Json::Value &) { return PairingAuth(r); }},
        {"/v1/usg/acs/auth/create-nonce-ticket", true,
         [](const LoggedRequest &, const Json::Value &r) { return NonceTicket(r); }},
    };
    // Paths are compared whole, so the order of the rows does not matter and "slide" does not
    // swallow "slide/verify".
    for (const Step &step : kSteps) {
        if (request.path == step.path) {
            // An unreadable body is reported before a missing session, and the step itself runs
            // only when both checks pass.
            if (!parsed) {
                *reply = Answers::Error(kNoSuchResource);
            } else if (step.needs_session && !live) {
                *reply = Answers::Error(kTokenInvalid);
            } else {
                *reply = step.answer(request, req);
            }
            reply->route = "pairing";
            return true;
        }
    }
    return false;
}

} // namespace zelsim
