// service_files.cpp - file and JSON helpers of the service simulator.
#include "service_files.h"

#include <openssl/rand.h>

#include <fstream>
#include <memory>
#include <sstream>
#include <vector>

namespace zelsim
{

// File, JSON and random-text helpers that report failure by a false result and a reason in *error.
// LoadJsonFile chains ReadTextFile and ParseJsonObject and stops at the first failure. CompactJson
// turns a value back into text, and RandomHex signals a failed generator by an empty string.
bool ReadTextFile(const std::string &path, std::string *out, std::string *error)
{
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        *error = "cannot read " + path;
        return false;
    }
    std::ostringstream text;
    text << in.rdbuf();
    *out = text.str();
    return true;
}

bool ParseJsonObject(const std::string &text, Json::Value *out, std::string *error)
{
    Json::CharReaderBuilder builder;
    std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
    std::string why;
    if (!reader->parse(text.data(), text.data() + text.size(), out, &why)) {
        *error = "not JSON: " + why;
        return false;
    }
    // Valid JSON such as [1] is refused here, so callers may index *out by member name; by now
    // *out already holds the parsed value.
    if (!out->isObject()) {
        *error = "the JSON root is not an object";
        return false;
    }
    return true;
}

bool LoadJsonFile(const std::string &path, Json::Value *out, std::string *error)
{
    std::string text;
    if (!ReadTextFile(path, &text, error)) {
        return false;
    }
    // Only the parse reason needs the path added, as ReadTextFile has already put it in its own.
    if (!ParseJsonObject(text, out, error)) {
        *error = path + ": " + *error;
        return false;
    }
    return true;
}

std::string CompactJson(const Json::Value &value)
{
    Json::StreamWriterBuilder builder;
    // An empty indentation makes jsoncpp leave out line breaks, which one-line users such as the
    // request log depend on.
    builder["indentation"] = "";
    return Json::writeString(builder, value);
}

std::string DirName(const std::string &path)
{
    size_t slash = path.find_last_of('/');
    if (slash == std::string::npos) {
        return ".";
    }
    // "/a" gives "/" rather than an empty text, and "data/a" gives "data".
    return slash == 0 ? "/" : path.substr(0, slash);
}

std::string RandomHex(size_t n)
{
    std::vector<unsigned char> bytes(n);
    if (RAND_bytes(bytes.data(), static_cast<int>(n)) != 1) {
        return std::string();
    }
    static const char kDigits[] = "0123456789abcdef";
    std::string hex;
    hex.reserve(n * 2);
    for (unsigned char b : bytes) {
        // High half first: the byte 0xa7 becomes "a7".
        hex.push_back(kDigits[b >> 4]);
        hex.push_back(kDigits[b & 15]);
    }
    return hex;
}

} // namespace zelsim
