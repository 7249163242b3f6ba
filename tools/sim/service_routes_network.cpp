// service_routes_network.cpp - the network routes of the simulated service.
#include "service_routes_network.h"

#include "service_answers.h"
#include "service_files.h"

#include <json/json.h>

#include <cctype>
#include <cstdlib>
#include <memory>
#include <string>

namespace zelsim
{

namespace
{

// The conferences the region routes know.
struct Conference {
    const char *id;
    const char *password;
    const char *region;
};

// The id is compared as plain text, so it must reach RegionAnswer already decoded. In the query
// form the second id arrives as "a%2Fb%3Fc", which QueryParam turns back into "a/b?c".
const Conference kConferences[] = {
    {"123456", "conf-pw-1", "10.1.1.1"},
    {"a/b?c", "p\"w&=", "10.2.2.2"}, // an id and password that need encoding
};

// The region answer's "returnCode" for an unknown conference or password.
constexpr int kRegionRefused = 7;

const char *kDeviceResource = R"({"conf_call":{"status":0,"expire_date":"2030-01-01"},)"
                              R"("special_vmr":{"id":"svmr-1","vmr_id":"901","expire_date":"2030-02-02",)"
                              R"("gust_pwd":"guest-secret","max_parties":25,"duration":120,"status":1},)"
                              R"("access_res":{"status":2,"expire_date":"2030-03-03"},)"
                              R"("res_expire_notify":1,"enableShareVmr":true,"conf_status":3})";

// "<prefix><middle><suffix>" -> middle; false when the path is not so.
bool PathBetween(const std::string &path, const std::string &prefix, const std::string &suffix,
                 std::string *middle)
{
    // The length check stops prefix and suffix from sharing characters and keeps the subtraction
    // below from wrapping. "/conferences/getRegionRandom" has 28 characters and matches both ends
    // through one shared slash, but the two ends need 13 + 16 = 29, so it is refused.
    if (path.size() < prefix.size() + suffix.size() || path.compare(0, prefix.size(), prefix) != 0 ||
        path.compare(path.size() - suffix.size(), suffix.size(), suffix) != 0) {
        return false;
    }
    *middle = path.substr(prefix.size(), path.size() - prefix.size() - suffix.size());
    // An empty middle is refused, so a route never runs with an empty id. Slashes inside the
    // middle are allowed.
    return !middle->empty();
}

// The percent-decoded value of `name` in a query text.
std::string QueryParam(const std::string &query, const std::string &name)
{
    size_t at = 0;
    // The bound is "<=" because a query ending in '&' leaves `at` equal to the size; substr then
    // gives an empty item, which matches nothing, and the loop ends.
    while (at <= query.size()) {
        size_t end = query.find('&', at);
        std::string item = query.substr(at, end == std::string::npos ? std::string::npos : end - at);
        // The '=' is part of the comparison, so "conf_id" does not match "conf_id2=5". The first
        // matching item wins.
        if (item.compare(0, name.size() + 1, name + "=") == 0) {
            std::string raw = item.substr(name.size() + 1), out;
            for (size_t i = 0; i < raw.size(); ++i) {
                // An escape is decoded only when two hex digits follow; otherwise the '%' is kept
                // as it stands, so "%4" stays "%4". A '+' also stays a plus.
                if (raw[i] == '%' && i + 2 < raw.size() &&
                    std::isxdigit(static_cast<unsigned char>(raw[i + 1])) &&
                    std::isxdigit(static_cast<unsigned char>(raw[i + 2]))) {
                    out += static_cast<char>(std::strtol(raw.substr(i + 1, 2).c_str(), nullptr, 16));
                    // Skips the two digits; the loop's own step skips the '%'.
                    i += 2;
                } else {
                    out += raw[i];
                }
            }
            return out;
        }
        if (end == std::string::npos) {
            break;
        }
        at = end + 1;
    }
    // A missing parameter and one with an empty value look the same to the caller.
    return std::string();
}

Reply RegionAnswer(const std::string &conf_id, const std::string &password, bool in_data)
{
    Json::Value body;
    for (const Conference &conf : kConferences) {
        if (conf_id == conf.id && password == conf.password) {
            body["returnCode"] = 0;
            // `at` refers either to the body itself or to a nested "data" object created here,
            // while "returnCode" stays at the top level in both forms. Conference 123456 gives
            // "region_ip" in the flat form and "data.regionIP" in the nested one, each with the
            // uuid "uuid-123456".
            Json::Value &at = in_data ? body["data"] : body;
            at[in_data ? "regionIP" : "region_ip"] = conf.region;
            at["uuid"] = std::string("uuid-") + conf.id;
            return Answers::Ok(CompactJson(body));
        }
    }
    // An unknown id and a wrong password end here alike. The refusal still goes out through
    // Answers::Ok, so a client must read "returnCode" to notice it.
    body["returnCode"] = kRegionRefused;
    return Answers::Ok(CompactJson(body));
}

// Tokens for the requested site ids, in request order.
Reply DetectionTokens(const std::string &request_body)
{
    Json::Value ids;
    std::string error;
    Json::CharReaderBuilder builder;
    std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
    if (!reader->parse(request_body.data(), request_body.data() + request_body.size(), &ids, &error) ||
        !ids.isArray()) {
        return Answers::Error(kNoSuchResource);
    }
    Json::Value body;
    Json::Value &list = body["detectionTokenList"];
    // Made an array up front, so that an empty request list is answered with [] and not with null.
    list = Json::Value(Json::arrayValue);
    for (Json::ArrayIndex i = 0; i < ids.size(); ++i) {
        Json::Value item;
        // The values depend only on the position in the request, which makes them predictable: the
        // third id gets "tok-2", "p2" and a validity of 102. An id sent twice gets two entries
        // with different tokens.
        item["siteId"] = ids[i].asString();
        item["authToken"] = "tok-" + std::to_string(i);
        item["authPara"] = "p" + std::to_string(i);
        item["validPeriod"] = 100 + static_cast<int>(i);
        list.append(item);
    }
    return Answers::Ok(CompactJson(body));
}

// Accepts only the access token of an open session; a user's fixed token or a refresh token does
// not count here.
bool LiveSession(Users &users, const std::string &token)
{
    Session session;
    return users.BySession(token, &session);
}

} // namespace

bool NetworkRoute(Users &users, const LoggedRequest &request, Reply *reply)
{
    std::string id;
    if (request.method == "GET" && PathBetween(request.path, "/conferences/", "/getRegionRandom", &id)) {
        *reply = LiveSession(users, request.Header("Authorization"))
                     ? RegionAnswer(id, request.Header("password"), false)
                     : Answers::Error(kTokenInvalid);
        // Set after the assignment, because assigning *reply replaces the whole object, the route
        // name included. Refused requests carry the name too.
        reply->route = "region";
        return true;
    }
    if (request.method == "GET" && request.path == "/v2/mms/ncms/conferences/online/region") {
        *reply = LiveSession(users, request.Header("X-Auth-Token"))
                     ? RegionAnswer(QueryParam(request.query, "conf_id"), request.Header("X-Password"), true)
                     : Answers::Error(kTokenInvalid);
        reply->route = "region-online";
        return true;
    }
    // Looked up once for all the routes below, which share this header. The first region route
    // reads its token from "Authorization" and so has to do its own lookup above.
    const bool session = LiveSession(users, request.Header("X-Auth-Token"));
    if (request.method == "GET" && request.path == "/v1/usg/dcs/member/resource") {
        *reply = session ? Answers::Ok(kDeviceResource) : Answers::Error(kTokenInvalid);
        reply->route = "device-resource";
        return true;
    }
    if (request.method == "POST" && request.path == "/v1/usg/acs/ap/detectiontoken") {
        *reply = session ? DetectionTokens(request.body) : Answers::Error(kTokenInvalid);
        reply->route = "detection-token";
        return true;
    }
    // With an empty suffix, PathBetween accepts whatever non-empty text follows the prefix. The id
    // only has to be present; the answer does not use it.
    if (request.method == "PUT" &&
        PathBetween(request.path, "/v1/cts/device/tms/smart-rooms/infos/", "", &id)) {
        *reply = session ? Answers::Ok("{}") : Answers::Error(kTokenInvalid);
        reply->route = "sip-status";
        return true;
    }
    if (request.method == "POST" && request.path == "/v1/usg/tms/softterm/moa-event-report") {
        *reply = session ? Answers::Ok("{}") : Answers::Error(kTokenInvalid);
        reply->route = "survey";
        return true;
    }
    return false;
}

} // namespace zelsim
