// service_log.cpp - request log with secrets hidden.
#include "service_log.h"

#include "service_files.h"

#include <json/json.h>

#include <algorithm>
#include <cctype>
#include <chrono>

namespace zelsim
{
namespace
{

// Turns a request into one line of JSON with its listed secrets replaced, and appends it to the
// log file. MaskedJson does the replacing for headers, query and body, and both Masked and Write
// go through it, so the two show the same masked form. Write adds the time, the status, the route
// and the encoding details. Only the output stream is shared between threads, and mu_ guards the
// writing to it.
const char *const kSecretHeaders[] = {"authorization", "x-auth-token", "x-jwt-authorization",
                                      "x-password",    "x-random",     "x-verification-token"};
const char *const kSecretMembers[] = {"password",   "pwd",         "credential",       "code",
                                      "bindToken",  "nonce",       "skipNonce",        "third_user_info_key",
                                      "token",      "authCode",    "accessToken",      "refreshToken",
                                      "oldPwd",     "newPwd",      "verificationCode", "inviteCode",
                                      "slideToken", "random",      "signature",        "confPwd",
                                      "verifyCode", "verify_code", "pair_code"};

// The cast to unsigned char is needed because std::tolower is undefined for negative values, which
// a plain char may hold.
std::string Lower(std::string text)
{
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

// Compares exactly, case included. Header names are therefore lowered before the call and
// kSecretHeaders must stay in lower case, while body and query names must match kSecretMembers as
// spelled. N is deduced from the array, so a new entry needs no other change.
template <size_t N> bool Listed(const char *const (&list)[N], const std::string &name)
{
    return std::any_of(std::begin(list), std::end(list), [&](const char *entry) { return name == entry; });
}

// Hides the secret members at any depth.
void MaskMembers(Json::Value *value)
{
    if (value->isObject()) {
        // getMemberNames returns a separate list, so members can be replaced during the loop.
        for (const std::string &name : value->getMemberNames()) {
            Json::Value &member = (*value)[name];
            if (Listed(kSecretMembers, name) && member.isString()) {
                member = HiddenText(member.asString());
            } else if (Listed(kSecretMembers, name) && !member.isNull()) {
                // A secret that is a number, a boolean, an object or an array is replaced whole,
                // without a length. A null stays null, which shows that no value was sent.
                member = "<hidden>";
            } else {
                // Descends into members with ordinary names; plain values pass through unchanged.
                MaskMembers(&member);
            }
        }
    } else if (value->isArray()) {
        for (Json::Value &element : *value) {
            MaskMembers(&element);
        }
    }
}

Json::Value MaskedBody(const std::string &body)
{
    if (body.empty()) {
        return Json::Value("");
    }
    Json::Value parsed;
    std::string error;
    // A JSON array counts as unreadable here too, since the parser demands an object: the body
    // [1,2] is logged as "<5 bytes>".
    if (!ParseJsonObject(body, &parsed, &error)) {
        return Json::Value("<" + std::to_string(body.size()) + " bytes>");
    }
    MaskMembers(&parsed);
    return parsed;
}

// Hides the value of every skipNonce parameter of a raw query text.
std::string MaskedQuery(const std::string &query)
{
    std::string out;
    size_t start = 0;
    // The test is <= so that an empty last part is kept: "a=1&" comes out as "a=1&". The loop ends
    // because the last part sets start to size + 1.
    while (start <= query.size()) {
        size_t end = query.find('&', start);
        if (end == std::string::npos) {
            end = query.size();
        }
        std::string pair = query.substr(start, end - start);
        size_t eq = pair.find('=');
        // Every name in kSecretMembers counts here. "a=1&skipNonce=xyz" becomes
        // "a=1&skipNonce=<hidden, 3 chars>", and a part without "=" is copied as it is.
        if (eq != std::string::npos && Listed(kSecretMembers, pair.substr(0, eq))) {
            pair = pair.substr(0, eq + 1) + HiddenText(pair.substr(eq + 1));
        }
        out += (start == 0 ? "" : "&") + pair;
        start = end + 1;
    }
    return out;
}

Json::Value MaskedJson(const LoggedRequest &request)
{
    Json::Value entry;
    entry["method"] = request.method;
    entry["path"] = request.path;
    entry["query"] = MaskedQuery(request.query);
    Json::Value headers(Json::objectValue);
    for (const auto &h : request.headers) {
        // The name is logged in its original case. If a name occurs twice in the same spelling,
        // the last value replaces the earlier one.
        headers[h.first] = Listed(kSecretHeaders, Lower(h.first)) ? HiddenText(h.second) : h.second;
    }
    entry["headers"] = headers;
    entry["body"] = MaskedBody(request.body);
    entry["remote"] = request.remote_addr + ":" + std::to_string(request.remote_port);
    return entry;
}

} // namespace

std::string HiddenText(const std::string &secret)
{
    // An empty secret stays empty, so the log tells a missing value from a hidden one.
    return secret.empty() ? std::string() : "<hidden, " + std::to_string(secret.size()) + " chars>";
}

bool RequestLog::Open(const std::string &path, std::string *error)
{
    // Append mode keeps the lines of earlier runs.
    out_.open(path, std::ios::out | std::ios::app);
    if (!out_) {
        *error = "cannot write the request log " + path;
        return false;
    }
    return true;
}

std::string RequestLog::Masked(const LoggedRequest &request)
{
    return CompactJson(MaskedJson(request));
}

void RequestLog::Write(const LoggedRequest &request, int status, const std::string &route)
{
    // Without a successful Open, logging is simply off.
    if (!out_.is_open()) {
        return;
    }
    Json::Value entry = MaskedJson(request);
    // Taken when the line is built, not when the request arrived.
    entry["time_ms"] = static_cast<Json::Int64>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                                    std::chrono::system_clock::now().time_since_epoch())
                                                    .count());
    entry["status"] = status;
    entry["route"] = route;
    entry["encoding"] = request.answer_encoding.empty() ? "identity" : request.answer_encoding;
    entry["wire_bytes"] = static_cast<Json::UInt64>(request.answer_wire_bytes);
    std::string line = CompactJson(entry);
    // The line is built before the lock is taken, so threads wait only for the file. Lines may
    // therefore stand slightly out of time_ms order.
    std::lock_guard<std::mutex> lock(mu_);
    out_ << line << '\n';
    // Flushing each line lets a reader of the file see a request as soon as it is logged.
    out_.flush();
}

} // namespace zelsim
