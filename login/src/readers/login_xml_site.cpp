// login_xml_site.cpp - service sites, their service and media access nodes,
// the detection-URI group and the detection-token refresh answer.
#include <algorithm>
#include <cinttypes>
#include <cstring>
#include <string>

#include "commlib.h"
#include "core/login_log.h"
#include "readers/login_xml.h"
#include "zel_cfg.h"
#include "zel_login/codes.h"

namespace
{

using SAN = LOGIN_S_SERVICE_ACCESS_NODE;
using MAN = LOGIN_S_MEDIA_ACCESS_NODE;

// Plain texts of a service access node, before the IPv6 members.
const JsonFieldRow kServiceFrontRows[] = {
    JSON_ROW(nullptr, "globalConfUri", Text, SAN, globalConfUri, Plain, "globalConfUri = "),
    JSON_ROW(nullptr, "confType", Text, SAN, confType, Plain, "confType = "),
    JSON_ROW(nullptr, "oneboxAddressUri", Text, SAN, oneboxAddressUri, Plain, "oneboxAddressUri = "),
    JSON_ROW(nullptr, "pushGwUri", Text, SAN, pushGwUri, Plain, "pushGwUri = "),
    JSON_ROW(nullptr, "httpProxyUri", Text, SAN, httpProxyUri, Plain, "httpProxyUri = "),
};
// JsonParseUSGServiceAccessNode reads this table first and passes its value line, so these
// labelled texts open the node's log line.
const JsonFieldTable kServiceFrontFields(kServiceFrontRows);

// The IPv6 members, read only with IPv6 on and then bracketed.
const JsonFieldRow kServiceIpv6Rows[] = {
    JSON_ROW(nullptr, "httpProxyUriIpv6", Text, SAN, httpProxyUriIpv6, None, nullptr),
    JSON_ROW(nullptr, "backHttpProxyUriIpv6", Text, SAN, backHttpProxyUriIpv6, None, nullptr),
    JSON_ROW(nullptr, "guaranteeHttpProxyIpv6", Text, SAN, guaranteeHttpProxyIpv6, None, nullptr),
};
// ReadIpv6Members passes no value line for this table, so these addresses stay out of the node's
// log line.
const JsonFieldTable kServiceIpv6Fields(kServiceIpv6Rows);

// Read after the IPv6 step. The domain, the latency and the region name carry no label here
// because LogServiceNode adds them to the line at the end.
const JsonFieldRow kServiceBackRows[] = {
    JSON_ROW(nullptr, "backHttpProxyUri", Text, SAN, backHttpProxyUri, Plain, "backHttpProxyUri = "),
    JSON_ROW(nullptr, "guaranteeHttpProxyIpv4", Text, SAN, guaranteeHttpProxyIpv4, Plain,
             "guaranteeHttpProxyIpv4 = "),
    JSON_ROW(nullptr, "httpProxyDomain", Text, SAN, httpProxyDomain, None, nullptr),
    JSON_ROW(nullptr, "rtcUri", Text, SAN, rtcUri, Plain, "rtcUri = "),
    JSON_ROW(nullptr, "privateLineLatency", Int32, SAN, privateLineLatency, None, nullptr),
    JSON_ROW(nullptr, "detectionAuthTokenValidPeriod", Int32, SAN, detectionAuthTokenValidPeriod, None,
             nullptr),
    JSON_ROW(nullptr, "regionName", Text, SAN, regionName, None, nullptr),
};

// Texts whose failed copies the node reader logs apart from its own sum.
const JsonFieldRow kServiceTextRows[] = {
    JSON_ROW(nullptr, "detectionUri", Text, SAN, detectionUri, None, nullptr),
    JSON_ROW(nullptr, "detectionAuthToken", Text, SAN, detectionAuthToken, None, nullptr),
    JSON_ROW(nullptr, "detectionAuthPara", Text, SAN, detectionAuthPara, None, nullptr),
    JSON_ROW(nullptr, "globalProxyAddrs", Text, SAN, globalProxyAddrs, None, nullptr),
    JSON_ROW(nullptr, "regionProxyAddrs", Text, SAN, regionProxyAddrs, None, nullptr),
    JSON_ROW(nullptr, "httpProxyAddrs", Text, SAN, httpProxyAddrs, None, nullptr),
    JSON_ROW(nullptr, "yrnProxyAddrs", Text, SAN, yrnProxyAddrs, None, nullptr),
    JSON_ROW(nullptr, "websocketUri", Text, SAN, websocketUri, None, nullptr),
    JSON_ROW(nullptr, "websocketProxyAddrs", Text, SAN, websocketProxyAddrs, None, nullptr),
};
// The global, region and websocket proxy lists arrive here as the service sent them. The node
// reader adds default ports to them afterwards, so this table has to be read before that step.
const JsonFieldTable kServiceTextFields(kServiceTextRows);

// "latency" has no row: JsonParseOptDetectUri reads it by hand, because it is cut down to 16 bits.
const JsonFieldRow kDetectUriRows[] = {
    JSON_ROW(nullptr, "name", Text, LOGIN_S_DETECT_URI, name, None, nullptr),
    JSON_ROW(nullptr, "uri", Text, LOGIN_S_DETECT_URI, uri, None, nullptr),
    JSON_ROW(nullptr, "uriIpv6", Text, LOGIN_S_DETECT_URI, uriIpv6, None, nullptr),
};
const JsonFieldTable kDetectUriFields(kDetectUriRows);
const JsonFieldTable kServiceBackFields(kServiceBackRows);

const JsonFieldRow kMediaRows[] = {
    JSON_ROW(nullptr, "sbcName", Text, MAN, sbcName, Plain, "sbcName = "),
    JSON_ROW(nullptr, "sbcId", Text, MAN, sbcId, Plain, "sbcId = "),
    JSON_ROW(nullptr, "sipUri", Text, MAN, sipUri, Plain, "sipUri = "),
    JSON_ROW(nullptr, "svnUri", Text, MAN, svnUri, Plain, "svnUri = "),
    JSON_ROW(nullptr, "siptlsIsActive", Bool, MAN, siptlsIsActive, Plain, "siptlsIsActive = "),
    JSON_ROW(nullptr, "sipTlsUri", Text, MAN, sipTlsUri, Plain, "sipTlsUri = "),
    JSON_ROW(nullptr, "srtpIsActive", Bool, MAN, srtpIsActive, Plain, "srtpIsActive = "),
    JSON_ROW(nullptr, "msUri", Text, MAN, msUri, Plain, "msUri = "),
    JSON_ROW(nullptr, "sbcType", Text, MAN, sbcType, Plain, "sbcType = "),
};
// A media node is flat, so this one table covers it, and each row is labelled for the value line.
const JsonFieldTable kMediaFields(kMediaRows);

// Only the site's own plain members are rows. The nested "accessStrategy" object, with its nodes
// and names, goes through ParseAccessStrategy.
const JsonFieldRow kSiteRows[] = {
    JSON_ROW(nullptr, "siteId", Text, LOGIN_S_SITE_INFO, siteId, Plain, "siteId = "),
    JSON_ROW(nullptr, "siteName", Text, LOGIN_S_SITE_INFO, siteName, Plain, "siteName = "),
    JSON_ROW(nullptr, "priority", UInt32, LOGIN_S_SITE_INFO, priority, Plain, "priority = "),
};
const JsonFieldTable kSiteFields(kSiteRows);

// Bracketing happens in the field itself; the copy into the field already
// bounded the text, so only the longer bracketed form can fail.
uint32_t BracketInPlace(char *field, size_t width)
{
    // An address the service did not send stays empty and counts as no error.
    if (field[0] == '\0') {
        return 0;
    }
    // The bracketed text is a string of its own, so copying it back does not read from the field
    // being written.
    std::string bracketed = StringHelper::Ipv6AddrCheckAndAddBrackets(field);
    return LoginCopyText(field, width, bracketed.c_str());
}

// Gives the number of failures from the reads and the three bracket steps, for the caller's sum.
// The order matters: read, register the proxy word, then bracket, since bracketing overwrites the
// field.
uint32_t ReadIpv6Members(JsonView value, SAN *node)
{
    uint32_t errors = JsonReadFields(value, node, kServiceIpv6Fields, nullptr);
    // Registered in the form the service sent, before the brackets.
    LoginAddSensitiveWord(node->httpProxyUriIpv6, LOG_REG_PROXY);
    errors += BracketInPlace(node->httpProxyUriIpv6, sizeof(node->httpProxyUriIpv6));
    errors += BracketInPlace(node->backHttpProxyUriIpv6, sizeof(node->backHttpProxyUriIpv6));
    errors += BracketInPlace(node->guaranteeHttpProxyIpv6, sizeof(node->guaranteeHttpProxyIpv6));
    return errors;
}

// Appends the bracketed "websocketUriIpv6" to websocketUri, ";"-separated.
uint32_t AppendWebsocketIpv6(JsonView value, SAN *node)
{
    // This member has no field of its own in the node. It is merged into websocketUri, which is
    // why it is not a row of the IPv6 table.
    const JsonView member = JsonMember(value, "websocketUriIpv6");
    if (!member.isString()) {
        return 0;
    }
    // Zero-filled, so the text is a valid empty string even if the copy writes nothing.
    char ipv6[256] = {0};
    uint32_t errors = JsonCopyString(member, ipv6, sizeof(ipv6));
    std::string bracketed = StringHelper::Ipv6AddrCheckAndAddBrackets(ipv6);
    // Nothing to append, so websocketUri stays as it is; a failed copy is still reported through
    // the count.
    if (bracketed.empty()) {
        return errors;
    }
    // For example, "a.example:443" joined with "[2001:db8::1]" becomes
    // "a.example:443;[2001:db8::1]". With an empty websocketUri the result is the IPv6 address
    // alone, without a leading ";".
    std::string joined = node->websocketUri;
    if (!joined.empty()) {
        joined += ';';
    }
    joined += bracketed;
    // Equality is already too long, because the terminator needs a byte: a field of W bytes holds
    // W - 1 characters.
    if (joined.size() >= sizeof(node->websocketUri)) {
        return errors + 1; // keep the IPv4 address rather than lose both
    }
    return errors + LoginCopyText(node->websocketUri, sizeof(node->websocketUri), joined.c_str());
}

// Rewrites a ";"-separated list in its own field. Added ports make the list longer, so this copy
// can fail although the first one fitted; its result goes into the caller's error sum.
uint32_t ApplyDefaultPort(char *field, size_t width, uint32_t port)
{
    std::string withPorts = LoginAddDefaultPorts(field, port);
    return LoginCopyText(field, width, withPorts.c_str());
}

// Runs after the ports are added and the IPv6 websocket address is joined, so the line shows the
// values the node ends up with. `hasDomain` tells a domain that was not sent ("NONE.") from one
// sent as an empty text.
void LogServiceNode(const SAN &node, LoginValueLine *line, bool hasDomain)
{
    line->Text("httpProxyDomain = ", hasDomain ? node.httpProxyDomain : "NONE.");
    line->Text("globalProxyAddrs = ", node.globalProxyAddrs);
    line->Text("regionProxyAddrs = ", node.regionProxyAddrs);
    line->Text("httpProxyAddrs = ", node.httpProxyAddrs);
    line->Text("yrnProxyAddrs = ", node.yrnProxyAddrs);
    line->Text("regionName = ", node.regionName);
    line->Text("websocketUri = ", node.websocketUri);
    line->Text("websocketProxyAddrs = ", node.websocketProxyAddrs);
    line->Number("privateLineLatency = ", node.privateLineLatency);
}

void ParseRelationNames(JsonView names, LOGIN_S_SITE_INFO *site, uint32_t *errors)
{
    // Without an array both the names and relationStrategyNum keep their earlier values.
    if (!names.isArray()) {
        return;
    }
    // Names beyond the record's capacity are dropped without an error.
    const uint32_t n = std::min<uint32_t>(names.size(), LOGIN_MAX_RELATION_STRATEGY);
    JsonForEachElement(names, n, [&](JsonView name, uint32_t i) {
        *errors += JsonCopyString(name, site->relationAccessStrategyNameList[i],
                                  sizeof(site->relationAccessStrategyNameList[i]));
    });
    // Counts the elements visited, including one whose copy failed, so name i stays at index i of
    // the service's array.
    site->relationStrategyNum = n;
}

// Fills the part of the site that comes from the nested "accessStrategy". Failed copies of its own
// texts are added to `errors`, while the service and media nodes log theirs themselves.
void ParseAccessStrategy(JsonView strategy, LOGIN_S_SITE_INFO *site, LoginValueLine *line, uint32_t *errors)
{
    // A site without a strategy keeps its nodes, its names and their counts untouched.
    if (!strategy.isObject()) {
        return;
    }
    *errors += JsonCopyString(JsonMember(strategy, "accessStrategyName"), site->accessStrategyName,
                              sizeof(site->accessStrategyName));
    // The result can be ignored: with a non-null node this reader gives 0, and a missing
    // "service_access_node" leaves the node as it was.
    JsonParseUSGServiceAccessNode(JsonMember(strategy, "service_access_node"), &site->serviceAccessNode);
    const JsonView media = JsonMember(strategy, "media_access_node");
    if (media.isArray()) {
        // The bound keeps the index below inside mediaAccessNode; further nodes are not read.
        const uint32_t n = std::min<uint32_t>(media.size(), LOGIN_MAX_MEDIA_NODE_NUM);
        // An element that is not an object leaves its slot unwritten but still counts in
        // num_of_media_node, so slots follow the array's order.
        JsonForEachElement(media, n, [site](JsonView node, uint32_t i) {
            JsonParseUSGMediaAccessNode(node, &site->mediaAccessNode[i]);
        });
        site->num_of_media_node = n;
        line->Number("num_of_media_node = ", n);
    }
    *errors += JsonCopyString(JsonMember(strategy, "nearbyMediaNodeName"), site->nearbyMediaNodeName,
                              sizeof(site->nearbyMediaNodeName));
    ParseRelationNames(JsonMember(strategy, "relationAccessStrategyNameList"), site, errors);
}

} // namespace

// Rebuilds the list with the default port applied to each address. Empty items are dropped, so
// "a;;b" gives two addresses with one ";" between them. A null or empty list gives an empty
// string.
std::string LoginAddDefaultPorts(const char *list, uint32_t port)
{
    std::string result;
    if (list == nullptr || list[0] == '\0') {
        return result;
    }
    for (const std::string &item : StringHelper::Split(list, ";")) {
        // Empty items do not reach the helper, and an address it turns into an empty text is left
        // out as well.
        std::string address = item.empty() ? std::string() : StringHelper::AddDefaultPort(item, port);
        if (!address.empty()) {
            result += address;
            result += ';';
        }
    }
    // Each address brought its own ";", so the last one is surplus. The test is needed because
    // pop_back on an empty string is undefined.
    if (!result.empty()) {
        result.pop_back();
    }
    return result;
}

// Fills a service node in stages: front texts, IPv6 members, back members, long texts, then ports
// and the joined websocket address. A missing node gives 0 and changes nothing, and failed copies
// are only logged, so a result of 0 does not prove that each text was stored.
uint32_t JsonParseUSGServiceAccessNode(JsonView value, LOGIN_S_SERVICE_ACCESS_NODE *node)
{
    if (node == nullptr) {
        return LOGIN_E_ERR_PARAM_INVALID;
    }
    if (!value.isObject()) {
        return 0;
    }
    LoginValueLine line;
    uint32_t errors = JsonReadFields(value, node, kServiceFrontFields, &line);
    // The proxy address is already in the value line at this point; it is registered before that
    // line is written out below.
    LoginAddSensitiveWord(node->httpProxyUri, LOG_REG_PROXY);

    // IPv6 counts as off when the setting is absent. The value is read once, so the two IPv6 steps
    // below agree with each other.
    int32_t ipv6Enable = ZelGetGlobalInt32CfgWithDefVal(CFG_IPV6_ENABLE, 0);
    line.Number("ipv6Enable = ", ipv6Enable);
    if (ipv6Enable != 0) {
        errors += ReadIpv6Members(value, node);
    }
    errors += JsonReadFields(value, node, kServiceBackFields, &line);

    // Must come before the port and websocket steps, which rework the fields filled here. No value
    // line is passed, since LogServiceNode prints the finished lists later.
    LoginLogCopyErrors(JsonReadFields(value, node, kServiceTextFields, nullptr));
    JsonParseOptDetectUri(JsonMember(value, "mmrDetectionGroup"), node->mmrDetectionGroup,
                          LOGIN_MAX_DETECT_URI_NUM);

    // The region list defaults to port 8443, the global and websocket lists to 443. httpProxyAddrs
    // and yrnProxyAddrs keep the form they were sent in.
    errors += ApplyDefaultPort(node->globalProxyAddrs, sizeof(node->globalProxyAddrs), 443);
    errors += ApplyDefaultPort(node->regionProxyAddrs, sizeof(node->regionProxyAddrs), 8443);
    errors += ApplyDefaultPort(node->websocketProxyAddrs, sizeof(node->websocketProxyAddrs), 443);
    // Placed after the text table because the IPv6 address is appended to the websocketUri read
    // there.
    if (ipv6Enable != 0) {
        errors += AppendWebsocketIpv6(value, node);
    }

    LogServiceNode(*node, &line, JsonMember(value, "httpProxyDomain").isString());
    LOG_INFO("%s", line.c_str());
    LoginLogCopyErrors(errors);
    return 0;
}

// Same contract as the service node: a null node is a parameter error, a value that is not an
// object gives 0 with the node untouched, and failed copies are logged without changing the
// result.
uint32_t JsonParseUSGMediaAccessNode(JsonView value, LOGIN_S_MEDIA_ACCESS_NODE *node)
{
    if (node == nullptr) {
        return LOGIN_E_ERR_PARAM_INVALID;
    }
    if (!value.isObject()) {
        return 0;
    }
    LoginValueLine line;
    uint32_t errors = JsonReadFields(value, node, kMediaFields, &line);
    LOG_INFO("%s", line.c_str());
    LoginLogCopyErrors(errors);
    return 0;
}

// Reads at most `capacity` entries. The number read is logged but not handed back, and entries
// past it keep what they held.
void JsonParseOptDetectUri(JsonView value, LOGIN_S_DETECT_URI *table, uint32_t capacity)
{
    if (!value.isArray() || table == nullptr) {
        return;
    }
    const uint32_t n = std::min<uint32_t>(value.size(), capacity);
    LOG_INFO("num:%d", static_cast<int>(n));
    JsonForEachElement(value, n, [table](JsonView item, uint32_t i) {
        LOGIN_S_DETECT_URI *entry = &table[i];
        LoginLogCopyErrors(JsonReadFields(item, entry, kDetectUriFields, nullptr));
        const JsonView latency = JsonMember(item, "latency");
        if (latency.isInt64()) {
            // Only the low 16 bits are kept: 70000 becomes 4464 and -1 becomes 65535. Casting to
            // unsigned first gives the mask a well-defined bit pattern for negative numbers.
            entry->latency = static_cast<uint16_t>(static_cast<uint64_t>(latency.asInt64()) & 0xFFFFu);
        } else if (latency.isUInt64()) {
            // Reached by numbers that fit only the unsigned 64-bit form; the same 16-bit cut
            // applies.
            entry->latency = static_cast<uint16_t>(latency.asUInt64() & 0xFFFFu);
        } else {
            // Without a usable number the latency is reset, so a reused table does not keep the
            // old one.
            entry->latency = 0;
        }
    });
}

// Reads the plain members, then the access strategy, sharing one value line and one error sum
// between them. A value that is not an object gives 0 and leaves the site as it was.
uint32_t JsonParseUSGSiteInfo(JsonView value, LOGIN_S_SITE_INFO *site)
{
    if (site == nullptr) {
        return LOGIN_E_ERR_PARAM_INVALID;
    }
    if (!value.isObject()) {
        return 0;
    }
    LoginValueLine line;
    uint32_t errors = JsonReadFields(value, site, kSiteFields, &line);
    ParseAccessStrategy(JsonMember(value, "accessStrategy"), site, &line, &errors);
    // Logged only now, because ParseAccessStrategy is what fills these two.
    line.Text("accessStrategyName = ", site->accessStrategyName);
    line.Number("relationStrategyNum = ", site->relationStrategyNum);
    LOG_INFO("%s", line.c_str());
    LoginLogCopyErrors(errors);
    return 0;
}

// Accepts two shapes: the array "siteInfoList", or the separate members "siteInfo1" to
// "siteInfo3". The array wins whenever it is present, even when empty; num_of_site is then 0 and
// the separate members are not looked at.
void JsonParseUSGSiteList(JsonView serviceTp, LOGIN_S_AUTH_RESULT *rst)
{
    const JsonView list = JsonMember(serviceTp, "siteInfoList");
    if (list.isArray()) {
        LOG_INFO("siteInfoList array size = %d", static_cast<int>(list.size()));
        const uint32_t n = std::min<uint32_t>(list.size(), LOGIN_MAX_SITE_NUM);
        JsonForEachElement(
            list, n, [rst](JsonView site, uint32_t i) { JsonParseUSGSiteInfo(site, &rst->siteInfo[i]); });
        rst->num_of_site = n;
        return;
    }
    // Sites are packed without gaps: with only "siteInfo1" and "siteInfo3" present, they land in
    // slots 0 and 1 and num_of_site is 2.
    uint32_t filled = 0;
    for (const char *name : {"siteInfo1", "siteInfo2", "siteInfo3"}) {
        const JsonView site = JsonMember(serviceTp, name);
        if (site.isObject()) {
            JsonParseUSGSiteInfo(site, &rst->siteInfo[filled++]);
        }
    }
    // Also written when nothing was found, so an earlier count is reset to 0.
    rst->num_of_site = filled;
}

// Reads the renewed detection tokens into the caller's list. On an error return the list has not
// been written.
uint32_t JsonParseUSGRefreshDetectTokenInfo(const char *body, LOGIN_S_DETECT_TOKEN_LIST *list)
{
    if (body == nullptr || list == nullptr) {
        return LOGIN_E_ERR_PARAM_INVALID;
    }
    JsonDocument doc;
    if (!doc.Parse(body)) {
        LOG_ERR("json parse failed, JsonBody: %s", LogStream::FilterWord(body, LOG_REG_TOKEN).c_str());
        return LOGIN_E_ERR_JSON_PARSE_FAILED;
    }
    const JsonView tokens = JsonMember(doc.Root(), "detectionTokenList");
    if (!tokens.isArray()) {
        // No list: the answer is a refusal (its "error_code"), never success.
        LOG_ERR("ERROR INFO : %s", LogStream::FilterWord(body, LOG_REG_TOKEN).c_str());
        // A refusal with a text code is translated onto USG_ERRCODE_BASE; without one the answer
        // counts as unreadable.
        const JsonView code = JsonMember(doc.Root(), "error_code");
        return code.isString() ? ParseQuorvelErrorCodeBase(code.asCString(), USG_ERRCODE_BASE)
                               : LOGIN_E_ERR_JSON_PARSE_FAILED;
    }
    // Surplus tokens are dropped. The stored count also bounds the loop, so the index stays inside
    // tokenInfo.
    list->tokenNum = std::min<uint32_t>(tokens.size(), LOGIN_MAX_DETECT_TOKEN_NUM);
    LOG_INFO("num of user = %d", static_cast<int>(list->tokenNum));
    JsonForEachElement(tokens, list->tokenNum, [list](JsonView item, uint32_t i) {
        LOGIN_S_DETECT_TOKEN_INFO *info = &list->tokenInfo[i];
        // The slot keeps its earlier content but is still covered by tokenNum.
        if (!item.isObject()) {
            return;
        }
        JsonParseString(JsonMember(item, "siteId"), info->siteId, sizeof(info->siteId));
        JsonParseString(JsonMember(item, "authToken"), info->authToken, sizeof(info->authToken));
        JsonParseString(JsonMember(item, "authPara"), info->authPara, sizeof(info->authPara));
        JsonParseInt(JsonMember(item, "validPeriod"), &info->validPeriod);
        // Wipes the token inside the parsed document. It has to follow the copy above, or the
        // caller would get a wiped text.
        JsonWipeString(JsonMember(item, "authToken"));
    });
    return 0;
}
