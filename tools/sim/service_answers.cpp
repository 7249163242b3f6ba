// service_answers.cpp - token, service-data and error answers.
#include "service_answers.h"

#include "service_files.h"

#include <json/json.h>

namespace zelsim
{

// Builds the JSON answers of the simulator from two fixtures that Load reads once. Load must
// succeed before Token or service_data() is used, because both work from the compact texts it
// stores. Token parses its stored text afresh for each answer, so one user's values never leak
// into another's. Error and Ok are static and need no fixture.
const ServiceError kWrongCredentials = {401, "USG.10401", "account or password is incorrect"};
const ServiceError kTokenInvalid = {401, "USG.10402", "the token is invalid or has expired"};
const ServiceError kNoSuchResource = {404, "USG.10404", "no such resource"};

bool Answers::Load(const std::string &dir, const std::string &self_host, std::string *error)
{
    Json::Value token;
    if (!LoadJsonFile(dir + "/auth_token.json", &token, error)) {
        return false;
    }
    token_template_ = CompactJson(token);
    std::string text;
    Json::Value data;
    if (!ReadTextFile(dir + "/service_data_large.json", &text, error) ||
        !ParseJsonObject(text, &data, error)) {
        *error = "service data fixture: " + *error;
        return false;
    }
    // A document without this list loops zero times, since jsoncpp yields null for an absent key.
    for (Json::Value &site : data["serviceTp"]["siteInfoList"]) {
        Json::Value &node = site["accessStrategy"]["service_access_node"];
        // A site without an access node gives null here and is left without an address.
        if (node.isObject()) {
            node["globalConfUri"] = self_host;
        }
    }
    service_data_ = CompactJson(data);
    return true;
}

Reply Answers::Token(const User &user, const Session &session) const
{
    Json::Value answer;
    std::string error;
    ParseJsonObject(token_template_, &answer, &error); // checked by Load
    answer["accessToken"] = session.access_token;
    answer["refreshToken"] = session.refresh_token;
    answer["jwtToken"] = session.jwt;
    answer["user"]["userId"] = user.user_id;
    // With no name set, the answer keeps whatever name the fixture carries.
    if (!user.name.empty()) {
        answer["user"]["name"] = user.name;
    }
    return Ok(CompactJson(answer));
}

Reply Answers::Error(const ServiceError &error)
{
    Json::Value body;
    body["error_code"] = error.code;
    body["error_msg"] = error.message;
    // Sixteen bytes give 32 hex digits.
    body["request_id"] = RandomHex(16);
    Reply reply = Ok(CompactJson(body));
    reply.status = error.status;
    return reply;
}

Reply Answers::Ok(const std::string &body)
{
    Reply reply;
    reply.status = 200;
    reply.body = body;
    return reply;
}

} // namespace zelsim
