// Shared by the fuzz targets: a check that stops the run at the line that
// caught a broken promise, a check that a record's text field ends inside
// it, and an independent JSON reading to compare with.
#pragma once

#include <json/json.h>

#include <cstddef>
#include <cstdio>
#include <cstring>
#include <exception>
#include <memory>
#include <string>

namespace fuzzcheck
{

inline void RequireAt(bool ok, const char *file, int line)
{
    if (!ok) {
        std::fprintf(stderr, "check failed at %s:%d\n", file, line);
        __builtin_trap();
    }
}

// The field holds its terminator: no reader left a text running past it.
template <size_t N> bool Terminated(const char (&field)[N])
{
    return std::memchr(field, '\0', N) != nullptr;
}

// The text as a separate reader sees it: false when it is not JSON or nests
// too deep.
inline bool ReadJson(const std::string &text, Json::Value *root)
{
    Json::CharReaderBuilder builder;
    std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
    try {
        return reader->parse(text.data(), text.data() + text.size(), root, nullptr);
    } catch (const std::exception &) {
        return false;
    }
}

} // namespace fuzzcheck

#define Require(ok) fuzzcheck::RequireAt((ok), __FILE__, __LINE__)
using fuzzcheck::Terminated;
