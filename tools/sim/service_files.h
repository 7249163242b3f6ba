// service_files.h - small file and JSON helpers shared by the service
// simulator's loaders (users, scenario, answers).
#pragma once

#include <json/json.h>

#include <string>

namespace zelsim
{

// Whole file as text; false (with a reason) when it cannot be read.
bool ReadTextFile(const std::string &path, std::string *out, std::string *error);

// Parses a JSON document whose root must be an object.
bool ParseJsonObject(const std::string &text, Json::Value *out, std::string *error);

// ReadTextFile + ParseJsonObject; the reason names the file.
bool LoadJsonFile(const std::string &path, Json::Value *out, std::string *error);

// Compact one-line JSON text.
std::string CompactJson(const Json::Value &value);

// Directory part of a path ("." when it has none).
std::string DirName(const std::string &path);

// `n` random bytes as lower-case hex (OpenSSL RAND).
std::string RandomHex(size_t n);

} // namespace zelsim
