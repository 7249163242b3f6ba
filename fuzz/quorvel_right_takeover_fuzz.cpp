// The answers of the fault-detection heartbeat and of the take-over probe
// from hostile bytes, and the probe body built from the application's
// account texts.
//
// Beyond "no crash": a reader says yes only when its member of a JSON object
// is the boolean true (a yes switches the client to the take-over server),
// and the probe body is always JSON that carries the texts it was given.
#include <json/json.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "fuzz_check.h"
#include "readers/login_xml_short.h"
#include "recovery/quorvel_right_takeover.h"
#include "zel_login/codes.h"

namespace
{

using fuzzcheck::ReadJson;

using Reader = uint32_t (*)(const char *, uint32_t *);

void CheckReader(Reader read, const char *member, const std::string &body)
{
    uint32_t yes = 7;
    const uint32_t ret = read(body.c_str(), &yes);
    Json::Value root;
    const bool object = ReadJson(body, &root) && root.isObject();
    Require(ret == (object ? 0u : uint32_t{LOGIN_E_ERR_JSON_PARSE_FAILED}));
    const Json::Value *value = object ? root.find(member, member + std::strlen(member)) : nullptr;
    const bool expected = value != nullptr && value->isBool() && value->asBool();
    Require(yes == (expected ? 1u : 0u));
}

bool Ascii(const std::string &text)
{
    for (unsigned char c : text) {
        if (c >= 0x80) {
            return false;
        }
    }
    return true;
}

// Up to four texts separated by '\n': app id, corp id, account, other account.
TakeoverProbeInfo InfoFrom(const std::string &text)
{
    std::vector<std::string> fields(4);
    size_t at = 0;
    for (size_t i = 0; i < fields.size() && at <= text.size(); ++i) {
        size_t end = i + 1 < fields.size() ? text.find('\n', at) : std::string::npos;
        end = end == std::string::npos ? text.size() : end;
        fields[i] = text.substr(at, end - at);
        at = end + 1;
    }
    TakeoverProbeInfo info;
    info.appId = fields[0];
    info.corpId = fields[1];
    info.account = fields[2];
    info.altAccount = fields[3];
    return info;
}

// The body is JSON with the members the texts call for; texts of 7-bit
// characters come back unchanged (others may be replaced as invalid UTF-8).
void CheckProbeBody(const TakeoverProbeInfo &info)
{
    Json::Value root;
    Require(ReadJson(BuildTakeoverProbeBody(info), &root) && root.isObject());
    std::vector<std::pair<const char *, std::string>> expected;
    if (!info.appId.empty()) {
        expected = {{"app_id", info.appId}, {"corp_id", info.corpId}};
    } else {
        expected = {{"login_account", info.account.empty() ? info.altAccount : info.account}};
    }
    Require(root.size() == expected.size());
    for (const auto &member : expected) {
        const Json::Value &value = root[member.first];
        Require(value.isString());
        if (Ascii(member.second)) {
            Require(value.asString() == member.second);
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const std::string raw(reinterpret_cast<const char *>(data), size);
    const std::string body(raw.c_str()); // what a reader of a C text sees
    CheckReader(JsonParseGlobalDetectInfoRes, "active", body);
    CheckReader(JsonParseMcsProbeInfoRes, "local_takeover", body);
    CheckProbeBody(InfoFrom(raw));
    return 0;
}
