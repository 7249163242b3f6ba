// cli_events.cpp - an event as the client shows it: the formatter of its
// family's table (cli_events_*.cpp) reads the body; every other event
// shows its name and codes.
#include "cli_events.h"

#include "cli_event_format.h"
#include "cli_names.h"

#include <zel_login/zel_login.h>

#include <algorithm>
#include <cstring>
#include <iterator>
#include <sstream>

namespace zelcli
{
namespace
{

// Turns a module event into an Event copy and prints that copy later. CaptureEvent finds the
// event's formatter row, lets it read the body into a JSON record, drops empty members and then
// builds the summary from what is left. EventJsonLine and EventPretty work from the copy alone, so
// they do not need the body. HideSecretMembers serves JSON that did not come through a formatter.
const Formatter *FindFormatter(uint32_t id)
{
    using Family = const FormatterTable &(*)();
    static const Family kFamilies[] = {SignInFormatters,      GuestFormatters,   AccountFormatters,
                                       MaintenanceFormatters, NetworkFormatters, PairingFormatters};
    // The first row with the id wins, so an id listed in two families would use the earlier
    // family's row.
    for (Family family : kFamilies) {
        for (const Formatter &f : family()) {
            if (f.id == id) {
                return &f;
            }
        }
    }
    return nullptr;
}

} // namespace

std::string GenericPretty(const Event &e)
{
    std::string name = EventName(e.id);
    return (name.empty() ? HexId(e.id) : name) + ": " + DescribeResult(e.result);
}

void HideSecretMembers(Json::Value *value)
{
    static const char *const kSecretNames[] = {
        "accessToken", "refreshToken", "jwtToken", "token", "password", "pwd", "paidPassword", "code",
        "authCode", "credential", "bindToken", "nonce", "skipNonce", "guestpwd", "hostpwd",
        "proxyAccessToken", "proxyRefreshToken", "detectionAuthToken",
        // members of the JSON commands and notifications
        "old_password", "new_password", "auth_token", "client_privkey_pwd", "conf_pwd", "tmpKey"};
    if (value->isArray()) {
        for (Json::Value &element : *value) {
            HideSecretMembers(&element);
        }
        return;
    }
    if (!value->isObject()) {
        return;
    }
    // getMemberNames returns a copy of the names, so replacing members inside the loop does not
    // disturb it.
    for (const std::string &name : value->getMemberNames()) {
        Json::Value &member = (*value)[name];
        bool secret = std::any_of(std::begin(kSecretNames), std::end(kSecretNames),
                                  [&](const char *s) { return name == s; });
        // Text keeps its length visible: a "token" of "abcd" becomes "<hidden, 4 chars>", and an
        // empty one becomes "".
        if (secret && member.isString()) {
            member = Hidden(member.asCString());
        } else if (secret && !member.isNull()) {
            // A secret that is a number, array or object is replaced whole, without looking
            // inside.
            member = "<hidden>";
        } else {
            HideSecretMembers(&member);
        }
    }
}

std::string Hidden(const char *secret)
{
    return HiddenField(secret, std::strlen(secret));
}

std::string HiddenField(const char *field, size_t width)
{
    size_t n = strnlen(field, width);
    return n == 0 ? std::string() : "<hidden, " + std::to_string(n) + " chars>";
}

void AddResult(Json::Value *line, uint32_t result)
{
    (*line)["result"] = result;
    ServiceCode service = SplitServiceCode(result);
    // Zero comes first, then a known result name; the service code is added only when no name
    // exists.
    if (result == 0) {
        (*line)["result_name"] = "success";
    } else if (ResultName(result)[0] != '\0') {
        (*line)["result_name"] = ResultName(result);
    } else if (service.origin != nullptr) {
        (*line)["service_code"] = service.code;
        (*line)["service"] = service.origin;
    }
}

Event CaptureEvent(uint32_t id, uint32_t param1, uint32_t param2, const void *body)
{
    Event event;
    event.id = id;
    event.result = param1;
    event.param2 = param2;
    const Formatter *f = FindFormatter(id);
    // Without a formatter, a record function or a body, the record stays null and EventJsonLine
    // leaves "record" out.
    if (f != nullptr && f->record != nullptr && body != nullptr) {
        event.record = f->record(body);
        // A failed sign-in fills few fields: show only those that are set.
        for (const std::string &name : event.record.getMemberNames()) {
            const Json::Value &v = event.record[name];
            // Only empty strings and arrays go; zeros and false stay. Formatters reading a dropped
            // member get a null value, which converts to "".
            if ((v.isString() && v.asString().empty()) || (v.isArray() && v.empty())) {
                event.record.removeMember(name);
            }
        }
    }
    // Must follow the record, which the pretty functions read. Every formatter row needs a pretty
    // function, since it is called without a null check.
    event.summary = f != nullptr ? f->pretty(event) : GenericPretty(event);
    return event;
}

std::string EventJsonLine(const Event &event)
{
    Json::Value line;
    std::string name = EventName(event.id);
    line["id"] = HexId(event.id);
    AddResult(&line, event.result);
    line["param2"] = event.param2;
    if (!event.record.isNull()) {
        line["record"] = event.record;
    }
    Json::StreamWriterBuilder builder;
    builder["indentation"] = "";
    // Members come out sorted; the event's name goes first for the reader.
    std::string rest = Json::writeString(builder, line);
    Json::Value first = name.empty() ? HexId(event.id) : name;
    // substr(1) drops the opening brace of `rest` so the event name can go in front. `line` has
    // members by now, so the comma is always followed by one.
    return "{\"event\":" + Json::writeString(builder, first) + "," + rest.substr(1);
}

std::string EventPretty(const Event &event)
{
    return event.summary;
}

} // namespace zelcli
