// service_routes_account.cpp - the account self-service routes.
#include "service_routes_account.h"

#include "service_answers.h"
#include "service_files.h"

#include <json/json.h>

#include <cstdlib>
#include <sstream>
#include <utility>

namespace zelsim
{
namespace
{

// Answers the account self-service requests of the simulated service from a table of method, path
// and handler. Respond finds the row, takes the mutex and runs the handler, which checks the
// request and returns either a success body or a Refused one. The handlers share the send times,
// the slider and reset tokens, the applicant ids and the token serial, while people and sessions
// live in the Users directory passed in. Two flows need their calls in order: a slider check needs
// a token from a slider send, and a password reset needs one from a password check.
constexpr long kCodeSeconds = 60;
// More applicants than kMaxListed, so a client has to deal with a list longer than one page.
constexpr int kApplicantCount = 150;
constexpr unsigned kMaxListed = 100;

// A gateway error body, with a "data" object when given.
Reply Refused(int status, const char *code, const Json::Value &data = Json::Value())
{
    Json::Value body;
    body["error_code"] = code;
    body["error_msg"] = "refused";
    body["request_id"] = RandomHex(16);
    // Json::Value() is null, so the default argument leaves "data" out altogether instead of
    // sending a null member.
    if (!data.isNull()) {
        body["data"] = data;
    }
    // Answers::Ok builds the reply; the status is then replaced, so a refusal is otherwise formed
    // like a success.
    Reply reply = Answers::Ok(CompactJson(body));
    reply.status = status;
    return reply;
}

// The request body as JSON of any root type; null when it does not parse.
Json::Value Body(const LoggedRequest &request)
{
    Json::Value body;
    Json::CharReaderBuilder builder;
    std::string errors;
    std::istringstream in(request.body);
    // A failed parse returns a new null value rather than `body`, so callers never see a half-read
    // document.
    if (!Json::parseFromStream(builder, in, &body, &errors)) {
        return Json::Value();
    }
    return body;
}

// Reads a string member. A body that is not an object, a missing member and a member of another
// type all come back as an empty string, so callers need just one check.
std::string Text(const Json::Value &body, const char *name)
{
    // Indexing a const Json::Value with a missing name gives the shared null value and adds
    // nothing. The object test must come first, because jsoncpp rejects a name lookup on an array
    // or a string.
    const Json::Value &v = body.isObject() ? body[name] : Json::Value::nullSingleton();
    return v.isString() ? v.asString() : std::string();
}

// Finds the first "name=value" pair and returns its value as it stands, with no percent decoding.
// For "a=1&b=2" and "b" it skips "a=1", restarts after the '&' and returns "2". A missing name and
// an empty value look the same to the caller.
std::string QueryValue(const std::string &query, const std::string &name)
{
    size_t start = 0;
    while (start <= query.size()) {
        size_t end = query.find('&', start);
        if (end == std::string::npos) {
            end = query.size();
        }
        const std::string pair = query.substr(start, end - start);
        // Comparing the '=' as well keeps "limit" from matching "limits=5".
        if (pair.compare(0, name.size() + 1, name + "=") == 0) {
            return pair.substr(name.size() + 1);
        }
        start = end + 1;
    }
    return std::string();
}

// A small base64 picture: the client only passes it on.
std::string Picture(const char *seed)
{
    static const char kDigits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    for (int i = 0; i < 96; ++i) {
        // The seed needs at least four ASCII characters, since i % 4 indexes it. With "shad", i =
        // 0 gives 115 % 64 = 51, the digit 'z', and i = 1 gives (104 + 7) % 64 = 47, the digit
        // 'v'. The same seed gives the same picture on every call.
        out += kDigits[(seed[i % 4] + i * 7) % 64];
    }
    return out + "==";
}

Reply Ok(const Json::Value &body)
{
    return Answers::Ok(CompactJson(body));
}

Reply Empty()
{
    return Answers::Ok("{}");
}

// True when "X-Auth-Token" names a session in the directory. The session itself is dropped, so
// handlers learn that someone is signed in but not who.
bool SignedIn(const LoggedRequest &request, Users &users)
{
    zelsim::Session session;
    return users.BySession(request.Header("X-Auth-Token"), &session);
}

} // namespace

// clang-format off
const AccountService::Route AccountService::kRoutes[] = {
    {"POST", "/v1/usg/acs/auth/slideverifycode/send",  &AccountService::SliderSend},
    {"POST", "/v1/usg/acs/auth/slideverifycode/check", &AccountService::SliderCheck},
    {"POST", "/v1/usg/acs/user-verify-code/send",      &AccountService::RegisterCode},
    {"POST", "/v1/usg/dcs/member/pre-verify",          &AccountService::PreVerify},
    {"POST", "/v1/usg/dcs/member",                     &AccountService::Register},
    {"PUT",  "/v1/usg/dcs/member",                     &AccountService::MemberChange},
    {"POST", "/v1/usg/acs/verifycode/send",            &AccountService::PasswordCode},
    {"PUT",  "/v1/usg/acs/verifycode/check",           &AccountService::PasswordCheck},
    {"PUT",  "/v1/usg/acs/password/reset",             &AccountService::PasswordReset},
    {"PUT",  "/v1/usg/acs/password",                   &AccountService::PasswordChange},
    {"POST", "/v1/usg/abs/users/list",                 &AccountService::UsersList},
    {"POST", "/v1/usg/dcs/member/corp",                &AccountService::Corp},
    {"POST", "/v1/usg/dcs/member/invitation-code",     &AccountService::InvitationCode},
    {"GET",  "/v1/usg/dcs/corp/resource",              &AccountService::CorpResource},
    {"GET",  "/v1/usg/dcs/corp/applicant",             &AccountService::ApplicantList},
    {"POST", "/v1/usg/dcs/corp/applicant/accept",      &AccountService::ApplicantDecide},
    {"POST", "/v1/usg/dcs/corp/applicant/reject",      &AccountService::ApplicantDecide},
    {"POST", "/v1/usg/dcs/corp/applicant/accept-all",  &AccountService::ApplicantDecideAll},
    {"POST", "/v1/usg/dcs/corp/applicant/reject-all",  &AccountService::ApplicantDecideAll},
};
// clang-format on

AccountService::AccountService()
{
    // The ids run from "applicant-1" to "applicant-150" in list order, which is the order
    // ApplicantList pages through.
    for (int i = 1; i <= kApplicantCount; ++i) {
        applicants_.push_back("applicant-" + std::to_string(i));
    }
}

// Takes the mutex because a handler on another thread may be comparing the code at that moment.
void AccountService::SetVerifyCode(const std::string &code)
{
    std::lock_guard<std::mutex> lock(mu_);
    verify_code_ = code;
}

size_t AccountService::Applicants() const
{
    std::lock_guard<std::mutex> lock(mu_);
    return applicants_.size();
}

// Method and path must both match exactly; "/v1/usg/dcs/member" has a POST row and a PUT row with
// different handlers. When no row matches, `*reply` is left untouched.
bool AccountService::Respond(const LoggedRequest &request, Users &users, Reply *reply)
{
    for (const Route &route : kRoutes) {
        if (request.method == route.method && request.path == route.path) {
            // Held for the whole handler, so handlers use the members without locking. They must
            // not call SetVerifyCode or Applicants, which lock the same non-recursive mutex.
            std::lock_guard<std::mutex> lock(mu_);
            *reply = (this->*route.handler)(request, users);
            // Set after the handler has run, since assigning its reply replaces the whole object.
            reply->route = std::string("account ") + route.path;
            return true;
        }
    }
    return false;
}

// Call with mu_ held. Each channel and user pair has its own wait, so a registration code does not
// delay a password code for the same user.
long AccountService::SendCode(const std::string &channel, const std::string &user)
{
    const auto now = Clock::now();
    const std::string key = channel + "\n" + user;
    auto it = sent_.find(key);
    if (it != sent_.end()) {
        const long passed =
            static_cast<long>(std::chrono::duration_cast<std::chrono::seconds>(now - it->second).count());
        // Whole seconds are counted downwards: 59.9 s after a send, `passed` is 59 and the answer
        // is 1; from 60 s on a new code may go. The result is therefore 1 to 60 while waiting,
        // never 0.
        if (passed < kCodeSeconds) {
            return kCodeSeconds - passed;
        }
    }
    // Reached only when the send is allowed, so asking too early does not lengthen the wait.
    sent_[key] = now;
    return 0;
}

// The serial makes each token of this object distinct even if the random part repeats, and the
// prefix shows which step issued it, as in "slide-1-" plus random digits. Call with mu_ held,
// because serial_ is shared with InvitationCode.
std::string AccountService::NewToken(const char *prefix)
{
    return std::string(prefix) + "-" + std::to_string(++serial_) + "-" + RandomHex(12);
}

// ---- registration -------------------------------------------------------------------

Reply AccountService::SliderSend(const LoggedRequest &request, Users &)
{
    if (Text(Body(request), "user").empty()) {
        return Refused(400, "USG.6010001");
    }
    const std::string token = NewToken("slide");
    // Remembered so that SliderCheck can recognise it.
    slider_tokens_.insert(token);
    Json::Value body;
    body["shadowImage"] = Picture("shad");
    body["cutImage"] = Picture("cuts");
    body["token"] = token;
    body["pointY"] = 42;
    body["expire"] = 120;
    return Ok(body);
}

Reply AccountService::SliderCheck(const LoggedRequest &request, Users &)
{
    const Json::Value in = Body(request);
    // The erase both tests and uses up the token, so a second check with it is refused. A missing
    // token reads as an empty string, which NewToken never produces.
    if (slider_tokens_.erase(Text(in, "token")) == 0) {
        return Refused(400, "USG.6010002");
    }
    Json::Value body;
    body["expire"] = 300;
    body["token"] = NewToken("slidecheck");
    return Ok(body);
}

Reply AccountService::RegisterCode(const LoggedRequest &request, Users &)
{
    const std::string user = Text(Body(request), "user");
    if (user.empty()) {
        return Refused(400, "USG.6060001");
    }
    // Keyed by the text the client sent, as there may be no account yet.
    const long left = SendCode("register", user);
    if (left > 0) {
        Json::Value data;
        data["sendLeftTime"] = static_cast<Json::UInt>(left);
        return Refused(400, "USG.6060013", data);
    }
    Json::Value body;
    body["sendLeftTime"] = static_cast<Json::UInt>(kCodeSeconds);
    return Ok(body);
}

// Needs a contact and the current verification code; a missing contact and a wrong code get the
// same refusal.
Reply AccountService::PreVerify(const LoggedRequest &request, Users &)
{
    const Json::Value in = Body(request);
    if (Text(in, "contact").empty() || Text(in, "verificationCode") != verify_code_) {
        return Refused(400, "USG.6060002");
    }
    Json::Value body;
    body["resultCode"] = 0;
    body["token"] = NewToken("preverify");
    return Ok(body);
}

// Fills in the whole user first, then runs the checks, and adds it to the directory only when they
// pass. A refused registration leaves no user behind but still uses up a serial number.
Reply AccountService::Register(const LoggedRequest &request, Users &users)
{
    const Json::Value in = Body(request);
    User user;
    user.account = Text(in, "name");
    user.password = Text(in, "pwd");
    user.contact = Text(in, "contact");
    user.name = user.account;
    user.user_id = "u-" + RandomHex(8);
    user.token = NewToken("member");
    // The partner the member came through, kept as sent (decoded by the
    // server's query parser: "a&b" arrives whole only when encoded).
    user.email = QueryValue(request.query, "channelPartner");
    User existing;
    // An empty name, an empty password and a name already taken share one answer. Passing this
    // check also proves that `in` is an object, which the lookup by name below relies on.
    if (user.account.empty() || user.password.empty() || users.ById(user.account, &existing)) {
        return Refused(409, "USG.6020001");
    }
    // The member must be present as a JSON boolean; true and false are both accepted, but a string
    // such as "true" is refused.
    if (!in["isJoinUserExperImprovePlan"].isBool()) {
        return Refused(400, "USG.6020002");
    }
    users.Add(user);
    Json::Value body;
    body["token"] = user.token;
    return Ok(body);
}

// ---- passwords ------------------------------------------------------------------------

Reply AccountService::PasswordCode(const LoggedRequest &request, Users &users)
{
    const std::string name = Text(Body(request), "user");
    User user;
    // The user may type an account id or a contact; the id is tried first.
    if (!users.ById(name, &user) && !users.ByContact(name, &user)) {
        return Refused(404, "USG.6030001");
    }
    Json::Value details;
    details["bindPhone"] = user.phone.empty() ? "138****0000" : user.phone;
    details["bindEmail"] = user.email;
    // Keyed by the account found, not by the text typed, so switching between the account name and
    // the contact does not get round the 60 s wait. The details are filled in earlier because the
    // refusal carries them too.
    const long left = SendCode("password", user.account);
    if (left > 0) {
        details["sendLeftTime"] = static_cast<Json::UInt>(left);
        return Refused(400, "USG.6030004", details);
    }
    details["expire"] = static_cast<Json::UInt>(kCodeSeconds);
    return Ok(details);
}

Reply AccountService::PasswordCheck(const LoggedRequest &request, Users &users)
{
    const Json::Value in = Body(request);
    User user;
    // An unknown user and a wrong code get the same answer. The directory lookup runs first and
    // fills `user`, whose account is needed for the token.
    if ((!users.ById(Text(in, "user"), &user) && !users.ByContact(Text(in, "user"), &user)) ||
        Text(in, "code") != verify_code_) {
        return Refused(400, "USG.6030002");
    }
    const std::string token = NewToken("reset");
    // Ties the token to the account, so PasswordReset needs no user name in its request. An
    // account may hold several such tokens at once.
    reset_tokens_[token] = user.account;
    Json::Value body;
    body["expire"] = 300;
    body["token"] = token;
    return Ok(body);
}

Reply AccountService::PasswordReset(const LoggedRequest &request, Users &users)
{
    // Here the header carries the token from PasswordCheck, not a session token.
    auto it = reset_tokens_.find(request.Header("X-Auth-Token"));
    const std::string password = Text(Body(request), "newPwd");
    if (it == reset_tokens_.end() || password.empty()) {
        return Refused(401, "USG.10402");
    }
    // The password is set before the erase because `it->second` lives in the entry being erased. A
    // request refused for an empty password keeps its token, so the client can try again with it.
    users.SetPassword(it->second, password);
    reset_tokens_.erase(it);
    return Empty();
}

Reply AccountService::PasswordChange(const LoggedRequest &request, Users &users)
{
    if (!SignedIn(request, users)) {
        return Refused(401, "USG.10402");
    }
    const Json::Value in = Body(request);
    User user;
    // Besides the session, the old password must fit the account. The new one is stored under the
    // account name of the user found.
    if (!users.ByPassword(Text(in, "account"), Text(in, "oldPwd"), &user)) {
        return Refused(400, "USG.6030003");
    }
    users.SetPassword(user.account, Text(in, "newPwd"));
    return Empty();
}

Reply AccountService::MemberChange(const LoggedRequest &request, Users &users)
{
    const std::string token = request.Header("X-Auth-Token");
    User user;
    // Accepts either an open session or a token the directory knows as a user's secret; the secret
    // is looked up only when there is no session.
    if (!SignedIn(request, users) && !users.BySecret(token, &user)) {
        return Refused(401, "USG.10402");
    }
    const Json::Value in = Body(request);
    // One of the two members is enough. The values are not stored; the request is checked and
    // acknowledged.
    if (!in.isMember("propertyList") && !in.isMember("name")) {
        return Refused(400, "USG.6020003");
    }
    return Empty();
}

// ---- user information -------------------------------------------------------------------

Reply AccountService::UsersList(const LoggedRequest &request, Users &users)
{
    if (!SignedIn(request, users)) {
        return Refused(401, "USG.10402");
    }
    const Json::Value asked = Body(request);
    // The request is a bare array, such as [{"id":"alice"}], which is why Body accepts any root
    // type.
    if (!asked.isArray()) {
        return Refused(400, "USG.6040001");
    }
    Json::Value out(Json::arrayValue);
    // Gives one entry per item in the order asked, repeated ids included, so the client can match
    // answers by position.
    for (const Json::Value &item : asked) {
        const std::string id = Text(item, "id");
        Json::Value entry;
        entry["id"] = id;
        User user;
        if (users.ById(id, &user)) {
            entry["account"] = user.account;
            entry["name"] = user.name;
            entry["email"] = user.email;
            entry["phone"] = user.phone;
        } else {
            // An unknown id still gets an entry, with a name such as "user 42" but no account,
            // email or phone.
            entry["name"] = "user " + id;
        }
        entry["type"] = QueryValue(request.query, "idType");
        entry["updateTime"] = static_cast<Json::UInt64>(1700000000000ULL);
        out.append(entry);
    }
    return Ok(out);
}

// ---- corporations ---------------------------------------------------------------------------

Reply AccountService::Corp(const LoggedRequest &request, Users &users)
{
    if (!SignedIn(request, users)) {
        return Refused(401, "USG.10402");
    }
    if (request.body.empty()) {
        // No body cancels the corporation.
        Json::Value body;
        body["sendLeftTime"] = 0;
        return Ok(body);
    }
    // Only a body of zero length cancels; "{}" gets this far and is refused for its missing name.
    const Json::Value in = Body(request);
    if (Text(in, "name").empty()) {
        return Refused(400, "USG.6050001");
    }
    Json::Value body;
    body["value"] = "corp-" + Text(in, "name");
    return Ok(body);
}

Reply AccountService::InvitationCode(const LoggedRequest &request, Users &users)
{
    if (!SignedIn(request, users)) {
        return Refused(401, "USG.10402");
    }
    Json::Value body;
    // Draws on the same counter as NewToken, so codes go up but may skip numbers.
    body["invitationCode"] = "INV-" + std::to_string(++serial_);
    body["invitationLink"] = "https://invite.example.test/" + Text(Body(request), "channelPartner");
    body["expirationTime"] = static_cast<Json::Int64>(1900000000000LL);
    return Ok(body);
}

Reply AccountService::CorpResource(const LoggedRequest &request, Users &users)
{
    if (!SignedIn(request, users)) {
        return Refused(401, "USG.10402");
    }
    Json::Value body;
    Json::Value vmr(Json::arrayValue);
    // Two packages of 3 and 4 with one used in each, so a client that adds them up gets 7 in total
    // and 2 used.
    for (int count : {3, 4}) {
        Json::Value pkg;
        pkg["vmrPkgCount"] = count;
        pkg["vmrPkgUsedCount"] = 1;
        vmr.append(pkg);
    }
    body["vmr"] = vmr;
    Json::Value property(Json::arrayValue);
    // The values are all strings, even for flags and numbers. "15abc" starts with digits but is
    // not a plain number, so the client's parsing is put to use.
    for (const auto &kv :
         {std::make_pair("allowGuestStartConf", "true"), std::make_pair("joinBeforeHostTime", "10"),
          std::make_pair("messageDisplayTime", "15abc")}) {
        Json::Value p;
        p["propertyKey"] = kv.first;
        p["propertyValue"] = kv.second;
        property.append(p);
    }
    body["property"] = property;
    body["enableShiMoDocsApplication"] = true;
    return Ok(body);
}

Reply AccountService::ApplicantList(const LoggedRequest &request, Users &users)
{
    if (!SignedIn(request, users)) {
        return Refused(401, "USG.10402");
    }
    // strtol gives 0 for a missing or non-numeric value: the list then starts at the beginning,
    // and a limit of 0 means no cap.
    const long offset = std::strtol(QueryValue(request.query, "offset").c_str(), nullptr, 10);
    const long limit = std::strtol(QueryValue(request.query, "limit").c_str(), nullptr, 10);
    Json::Value body;
    // The number of applicants still waiting, not the size of this page.
    body["count"] = static_cast<Json::UInt>(applicants_.size());
    body["offset"] = static_cast<Json::Int>(offset);
    body["limit"] = static_cast<Json::Int>(limit);
    Json::Value data(Json::arrayValue);
    // A limit above the service's own page size gets every applicant: the
    // client keeps the first 100.
    for (size_t i = offset > 0 ? static_cast<size_t>(offset) : 0; i < applicants_.size(); ++i) {
        // With offset 100 and limit 20 the page holds indexes 100 to 119, that is "applicant-101"
        // to "applicant-120" while nobody has been decided. Testing for a positive limit first
        // keeps a negative one out of the unsigned cast.
        if (limit > 0 && limit <= static_cast<long>(kMaxListed) &&
            data.size() >= static_cast<unsigned>(limit)) {
            break;
        }
        Json::Value entry;
        entry["id"] = applicants_[i];
        // Name, contact and time come from the current position, not from the id: once
        // "applicant-1" is gone, "applicant-2" is listed as "Invitee 1".
        entry["inviteeName"] = "Invitee " + std::to_string(i + 1);
        entry["deptFullName"] = "Sales/East";
        entry["inviteeContact"] = "+100" + std::to_string(i);
        entry["applicationTime"] = static_cast<Json::Int64>(1700000000000LL + static_cast<long long>(i));
        entry["status"] = 0;
        data.append(entry);
    }
    body["data"] = data;
    return Ok(body);
}

// Serves both accept and reject, since either way the applicant just leaves the list.
Reply AccountService::ApplicantDecide(const LoggedRequest &request, Users &users)
{
    if (!SignedIn(request, users)) {
        return Refused(401, "USG.10402");
    }
    const Json::Value ids = Body(request);
    if (!ids.isArray()) {
        return Refused(400, "USG.6050002");
    }
    for (const Json::Value &id : ids) {
        for (auto it = applicants_.begin(); it != applicants_.end(); ++it) {
            // asString throws on arrays and objects, so the type is tested first. Ids that are
            // unknown, repeated or not strings are passed over without an error.
            if (id.isString() && *it == id.asString()) {
                applicants_.erase(it);
                // The erase invalidates `it`, so the loop has to end here.
                break;
            }
        }
    }
    return Empty();
}

// Serves accept-all and reject-all, and does not look at the body. Later listings are empty with a
// count of 0.
Reply AccountService::ApplicantDecideAll(const LoggedRequest &request, Users &users)
{
    if (!SignedIn(request, users)) {
        return Refused(401, "USG.10402");
    }
    applicants_.clear();
    return Empty();
}

} // namespace zelsim
