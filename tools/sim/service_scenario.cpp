// service_scenario.cpp - scenario cases as data.
#include "service_scenario.h"

#include "service_files.h"

#include <json/json.h>

namespace zelsim
{
namespace
{

// The members a scenario file may have: a misspelt one would otherwise be
// ignored and the case served differently from what its author meant.
const char *const kTopKeys[] = {"cases"};
// A field newly read by ReadCase must be listed here too, or Load rejects every file that uses it.
const char *const kCaseKeys[] = {"path",         "method",    "status",      "body",  "body_file",
                                 "content_type", "headers",   "delay_ms",    "stall", "cut_after",
                                 "stall_after",  "rate_kbps", "ignore_range"};

// N is deduced from the array, so the lists can grow without a separate count. Stops at the first
// unknown name; the caller puts the file path in front of the message.
template <size_t N>
bool OnlyKnownKeys(const Json::Value &object, const char *const (&known)[N], std::string *error)
{
    for (const std::string &name : object.getMemberNames()) {
        bool found = false;
        for (const char *key : known) {
            found = found || name == key;
        }
        if (!found) {
            *error = "unknown member \"" + name + "\"";
            return false;
        }
    }
    return true;
}

// Fills a fresh Reply from one case. A missing member reads as null, and one of the wrong type is
// skipped in the same way, so the Reply keeps its default: a "status" of "503" in quotes has no
// effect.
bool ReadCase(const Json::Value &entry, const std::string &dir, Reply *reply, std::string *error)
{
    if (entry["status"].isInt()) {
        reply->status = entry["status"].asInt();
    }
    if (entry["body"].isString()) {
        // A string is sent exactly as written, while an object or array is serialised, which lets
        // a scenario hold a JSON answer without escaping it.
        reply->body = entry["body"].asString();
    } else if (entry["body"].isObject() || entry["body"].isArray()) {
        reply->body = CompactJson(entry["body"]);
    }
    if (entry["body_file"].isString()) {
        std::string file = entry["body_file"].asString();
        // Checked before file[0] is used; an empty name would otherwise resolve to the directory
        // itself.
        if (file.empty()) {
            *error = "empty \"body_file\"";
            return false;
        }
        if (!ReadTextFile(file[0] == '/' ? file : dir + "/" + file, &reply->body, error)) {
            return false;
        }
    }
    if (entry["content_type"].isString()) {
        reply->content_type = entry["content_type"].asString();
    }
    const Json::Value &headers = entry["headers"];
    if (headers.isObject()) {
        // Names in a JSON object are unique, so a scenario cannot send the same header twice.
        for (const std::string &name : headers.getMemberNames()) {
            reply->headers.emplace_back(name, headers[name].asString());
        }
    }
    if (entry["delay_ms"].isInt()) {
        reply->delay_ms = entry["delay_ms"].asInt();
    }
    reply->stall = entry["stall"].isBool() && entry["stall"].asBool();
    // Read as 64 bits so that an offset beyond 2 GB fits. Zero is a real value here, a cut before
    // the first byte, and a negative one means no cut.
    if (entry["cut_after"].isInt64()) {
        reply->cut_after = entry["cut_after"].asInt64();
    }
    if (entry["stall_after"].isInt64()) {
        reply->stall_after = entry["stall_after"].asInt64();
    }
    if (entry["rate_kbps"].isInt()) {
        reply->rate_kbps = entry["rate_kbps"].asInt();
    }
    reply->ignore_range = entry["ignore_range"].isBool() && entry["ignore_range"].asBool();
    return true;
}

} // namespace

// Each case is added as soon as it has been read. When a later one is faulty, Load returns false
// with the earlier cases already in place.
bool Scenario::Load(const std::string &path, std::string *error)
{
    Json::Value root;
    if (!LoadJsonFile(path, &root, error)) {
        return false;
    }
    if (root.isObject() && !OnlyKnownKeys(root, kTopKeys, error)) {
        *error = path + ": " + *error;
        return false;
    }
    const Json::Value &list = root["cases"];
    if (!list.isArray()) {
        *error = path + ": \"cases\" must be an array";
        return false;
    }
    std::string dir = DirName(path);
    for (const Json::Value &entry : list) {
        if (!entry.isObject() || !entry["path"].isString()) {
            *error = path + ": every case needs a \"path\"";
            return false;
        }
        Reply reply;
        if (!OnlyKnownKeys(entry, kCaseKeys, error) || !ReadCase(entry, dir, &reply, error)) {
            *error = path + ": " + *error;
            return false;
        }
        // Detects a transfer setting that has an effect: zero delay or rate does not count,
        // whereas zero for the two offsets does.
        bool shapes = reply.delay_ms > 0 || reply.cut_after >= 0 || reply.stall_after >= 0 ||
                      reply.rate_kbps > 0 || reply.ignore_range;
        // A case with just "delay_ms": 2000 shapes the route's own answer; adding "status": 503
        // makes it a full answer that is also delayed. A case with only a path is a full answer
        // too, made of the Reply's defaults. Presence alone decides for these three members, even
        // if their type was ignored.
        bool shape_only = !entry.isMember("status") && !entry.isMember("body") &&
                          !entry.isMember("body_file") && !reply.stall && shapes;
        Add(entry["method"].isString() ? entry["method"].asString() : std::string(), entry["path"].asString(),
            reply, shape_only);
    }
    return true;
}

void Scenario::Add(const std::string &method, const std::string &path, const Reply &reply, bool shape_only)
{
    cases_.push_back({method, path, reply, shape_only});
}

bool Scenario::Find(const std::string &method, const std::string &path, Reply *out, bool *shape_only) const
{
    // Searched from the end so that the latest addition wins. An empty method matches any, so a
    // later case without a method also overrides an earlier one that names the method exactly.
    // `out` is left alone when nothing matches.
    for (auto it = cases_.rbegin(); it != cases_.rend(); ++it) {
        if (it->path == path && (it->method.empty() || it->method == method)) {
            *out = it->reply;
            *shape_only = it->shape_only;
            return true;
        }
    }
    return false;
}

} // namespace zelsim
