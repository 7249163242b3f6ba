// service_routes_guest.cpp - the guest routes of the simulated service, one
// row per path: temporary users (anonymous auth, the site's XML exchange),
// the quick join, the anonymous dialogue, cascading join and scan-to-join.
#include "service_answers.h"
#include "service_files.h"
#include "service_guest.h"

#include <json/json.h>

#include <cctype>

namespace zelsim
{
namespace
{

// Answers the requests of people who join a conference without an account, along with the
// cascading and scan-to-join requests that need a session. Guest::Respond compares the path with
// each route in turn and builds a JSON or XML reply with the helpers above it. The anonymous flow
// hangs on a random value: the auth route checks the conference password and issues one, and the
// XML exchange or the client parameters route then trades it for the conference details. An SMS
// request for the random comes between the two, and the verification code is then compared as
// well.
constexpr const char *kBase = "/v1/mmc/management/conferences";

struct GuestCall {
    const LoggedRequest &request;
    Users &users;
    const std::string &service_data;
};

Reply MmcError(int status, const char *code, const char *message)
{
    Json::Value body;
    body["error_code"] = code;
    body["error_msg"] = message;
    Reply reply(status, CompactJson(body));
    return reply;
}

// Undoes percent and plus coding in one pass. "a%2Bb" becomes "a+b", as a decoded character is not
// looked at again, while "a+b" becomes "a b".
std::string Decode(const std::string &coded)
{
    std::string plain;
    for (size_t i = 0; i < coded.size(); ++i) {
        // An incomplete or non-hex escape such as "%4" or "%zz" is kept as it stands. The digit
        // tests also ensure that stoi has something to convert, as it would throw otherwise.
        if (coded[i] == '%' && i + 2 < coded.size() &&
            std::isxdigit(static_cast<unsigned char>(coded[i + 1])) &&
            std::isxdigit(static_cast<unsigned char>(coded[i + 2]))) {
            plain += static_cast<char>(std::stoi(coded.substr(i + 1, 2), nullptr, 16));
            // Skips the two digits; the loop's own step passes the '%'.
            i += 2;
        } else {
            plain += coded[i] == '+' ? ' ' : coded[i];
        }
    }
    return plain;
}

// A query or form value, decoded.
std::string Param(const std::string &text, const std::string &name)
{
    size_t start = 0;
    while (start <= text.size()) {
        size_t end = text.find('&', start);
        end = end == std::string::npos ? text.size() : end;
        const std::string pair = text.substr(start, end - start);
        if (pair.compare(0, name.size() + 1, name + "=") == 0) {
            // Decoding comes after the split at '&', so a coded "%26" inside a value does not end
            // it: "random=a%26b&registe=1" gives "a&b" for "random".
            return Decode(pair.substr(name.size() + 1));
        }
        start = end + 1;
    }
    return std::string();
}

Json::Value Body(const LoggedRequest &request)
{
    Json::Value body;
    std::string error;
    // The error text is dropped. Handlers read members with asString, which turns a missing (null)
    // member into an empty string, and refuse on that.
    ParseJsonObject(request.body, &body, &error);
    return body;
}

bool EndsWith(const std::string &text, const std::string &suffix)
{
    // The size test comes first because the subtraction would wrap round for a text shorter than
    // the suffix.
    return text.size() >= suffix.size() &&
           text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0;
}

std::string SelfUrl(const LoggedRequest &request)
{
    // Built from the Host header, so the client is sent back to the address it used to get here.
    return "https://" + request.Header("Host");
}

// Escapes one character at a time, so the '&' of an inserted "&lt;" is not escaped again: "a<b&c"
// becomes "a&lt;b&amp;c". Quotes are left alone, so use it for element text, not for attributes.
std::string XmlText(const std::string &text)
{
    std::string out;
    for (char c : text) {
        out += c == '<' ? "&lt;" : c == '>' ? "&gt;" : c == '&' ? "&amp;" : std::string(1, c);
    }
    return out;
}

std::string Element(const char *name, const std::string &value)
{
    return std::string("<") + name + ">" + XmlText(value) + "</" + name + ">";
}

// Writes the conference in one of two shapes whose element names differ: "accesscode", "confid"
// and "confpwd" inside ConfInfo, or "access_code", "conf_id" and "conf_pass" directly under the
// root. A `registe` request gets the nested shape whatever the conference says, plus the account
// when it has one.
std::string SiteXml(const Conference &c, bool registe)
{
    std::string xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?><ConfParam>" + Element("resultCode", "0") +
                      Element("resultDesc", "success");
    if (registe && !c.account.empty()) {
        xml += "<AccountInfo>" + Element("account", c.account) + Element("password", c.account_password) +
               Element("pwdType", "1") + "</AccountInfo>";
    }
    if (c.nested || registe) {
        xml += "<ConfInfo>" + Element("accesscode", c.access_code) + Element("confid", c.id) +
               Element("confpwd", c.password) + Element("mediatype", c.media_type) +
               Element("user_role", "0") + Element("conf_mode", c.conf_mode) + "</ConfInfo>";
    } else {
        xml += Element("access_code", c.access_code) + Element("conf_id", c.id) +
               Element("conf_pass", c.password) + Element("mediatype", c.media_type) +
               Element("conf_mode", c.conf_mode);
    }
    return xml + Element("regionName", "sim-region") + "</ConfParam>";
}

// The JSON form shared by the access and client parameters answers. It leaves out the conference
// password.
Json::Value ConfInfo(const Conference &c)
{
    Json::Value info;
    info["accessCode"] = c.access_code;
    info["confID"] = c.id;
    info["mediaType"] = c.media_type;
    info["confMode"] = c.conf_mode;
    info["confRole"] = "0";
    info["conferenceState"] = "Scheduled";
    return info;
}

} // namespace

// Goes by path alone; the method is not looked at. True means that `*reply` is filled, refusals
// included; false leaves it untouched for another handler.
bool Guest::Respond(const LoggedRequest &request, Users &users, const std::string &service_data, Reply *reply)
{
    const std::string base = kBase;
    const std::string &path = request.path;
    if (path == base + "/anonymous/auth" || path == base + "/anonymous/authConf") {
        const Conference *c = Find(Param(request.query, "conferenceID"));
        if (c == nullptr) {
            *reply = MmcError(404, "MMC.111070001", "no such conference");
        } else if (request.Header("X-Password") != c->password) {
            *reply = MmcError(403, "MMC.111070002", "wrong conference password");
        } else {
            Json::Value body;
            body["siteUrl"] = SelfUrl(request);
            // Issued only after the password matched, and bound to this conference, so the later
            // exchange needs neither its id nor its password.
            body["random"] = IssueRandom(c->id);
            *reply = Answers::Ok(CompactJson(body));
        }
        return true;
    }
    // Only the end of the path counts, so any site prefix in front of it works.
    if (EndsWith(path, "/getClientParam.action")) {
        // The random comes from the form body, but "registe" below comes from the query. A failure
        // here is status 200 with result code 7 in the XML, so clients must read the code and not
        // the status.
        const Conference *c = TakeRandom(Param(request.body, "random"));
        *reply = c == nullptr ? Reply(200, "<ConfParam><resultCode>7</resultCode>"
                                           "<resultDesc>random unknown or used</resultDesc></ConfParam>")
                              : Reply(200, SiteXml(*c, Param(request.query, "registe") == "1"));
        reply->content_type = "text/xml";
        return true;
    }
    if (path == base + "/access/auth") {
        const Json::Value body = Body(request);
        const Conference *c = Find(body["confId"].asString());
        // The null test must stay first, as the next one reads the conference's password. The
        // random only has to be present here; it is not taken.
        if (c == nullptr || body["password"].asString() != c->password || body["random"].asString().empty()) {
            *reply = MmcError(403, "MMC.111070002", "conference refused");
            return true;
        }
        User guest;
        // Guests of one conference share the account name, and Open gives the session whose tokens
        // go into the answer.
        guest.account = "guest-" + c->id;
        guest.name = "Guest";
        guest.user_id = guest.account;
        const Session session = users.Open(guest);
        Json::Value answer;
        std::string error;
        if (!ParseJsonObject(service_data, &answer, &error)) {
            // An empty object stands in for unreadable service data, so the member tests below
            // still work and the answer just lacks those settings.
            answer = Json::Value(Json::objectValue);
        }
        Json::Value kept(Json::objectValue);
        for (const char *name : {"termCfg", "serviceTp", "corpCfg"}) {
            if (answer.isMember(name)) {
                kept[name] = answer[name];
            }
        }
        kept["confInfo"] = ConfInfo(*c);
        kept["accountInfo"]["account"] = session.account;
        kept["accountInfo"]["accessToken"] = session.access_token;
        kept["accountInfo"]["refreshToken"] = session.refresh_token;
        kept["uuid"] = RandomHex(8);
        *reply = Answers::Ok(CompactJson(kept));
        return true;
    }
    if (path == base + "/anonymous/sms") {
        // The service tells a failed send by status 500 and its message.
        *reply = NoteSms(Body(request)["random"].asString())
                     ? Answers::Ok("{}")
                     : Reply(500, R"({"error_msg":"random unknown or used"})");
        return true;
    }
    if (path == base + "/slideverifycode/get") {
        // The caller must send its random in a header; a missing header reads as empty and gets
        // 400.
        if (request.Header("X-Random").empty()) {
            *reply = MmcError(400, "MMC.111070003", "no random");
            return true;
        }
        *reply = Answers::Ok(R"({"shadowImage":"iVBORw0KGgo=","cutImage":"iVBORw0K","pointY":42,)"
                             R"("token":")" +
                             RandomHex(8) + R"(","expire":"120"})");
        return true;
    }
    if (path == base + "/slideverifycode/check") {
        *reply = Answers::Ok(R"({"token":")" + RandomHex(8) + R"(","expire":"60"})");
        return true;
    }
    if (path == base + "/anonymous/clientParams") {
        const Json::Value body = Body(request);
        bool sms_sent = false;
        // The random is taken before the code is compared, and a wrong code does not put it back.
        const Conference *c = TakeRandom(body["random"].asString(), &sms_sent);
        if (c == nullptr) {
            *reply = MmcError(403, "MMC.111070004", "random unknown or used");
        } else if (sms_sent && body["verifyCode"].asString() != verify_code_) {
            *reply = MmcError(403, "MMC.111070005", "wrong verification code");
        } else {
            Json::Value answer;
            answer["confInfo"] = ConfInfo(*c);
            answer["accountInfo"]["account"] = "anonymous-" + RandomHex(4);
            // Echoes the client's uuid, or null if it sent none.
            answer["uuid"] = body["uuid"];
            *reply = Answers::Ok(CompactJson(answer));
        }
        return true;
    }
    if (path == "/v1/mmc/management/self-cascading-join" || path == "/v1/usg/acs/ap/joinconf") {
        Session session;
        // Both routes need an open session, so this is checked before either body is read.
        if (!users.BySession(request.Header("X-Auth-Token"), &session)) {
            *reply = Answers::Error(kTokenInvalid);
            return true;
        }
        if (path == "/v1/usg/acs/ap/joinconf") {
            const Json::Value body = Body(request);
            const Conference *c = Find(body["confId"].asString());
            // The pair code and the signature must be present, but their contents are not checked;
            // the conference password decides.
            const bool scanned =
                !body["pairCode"].asString().empty() && !body["signature"].asString().empty();
            *reply = c != nullptr && scanned && body["confPwd"].asString() == c->password
                         ? Answers::Ok("{}")
                         : MmcError(403, "MMC.111070002", "conference refused");
            return true;
        }
        const Json::Value body = Body(request);
        Json::Value answer;
        answer["conf_servicetp"] = true;
        answer["conf_company_id"] = "sim-company";
        answer["region_name"] = "sim-region";
        // The conference id and password are echoed from the request without a lookup, so any
        // conference can be cascaded.
        answer["conf_id"] = body["settled_conf_id"];
        answer["password"] = body["settled_conf_password"];
        *reply = Answers::Ok(CompactJson(answer));
        return true;
    }
    return false;
}

} // namespace zelsim
