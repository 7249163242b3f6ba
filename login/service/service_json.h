// service_json.h - the service's one way to read a command text and to
// write a reply or notification: jsoncpp's CharReaderBuilder and
// StreamWriterBuilder with their default settings (the styled form), the
// written text ending in a newline.
//
// Each thread keeps its own reader and writer (jsoncpp's are not shared
// between threads), so a command pays for neither builder.
#pragma once

#include <json/json.h>

#include <cstddef>

// Parses [text, text + length); false when it is not JSON. May throw what
// jsoncpp throws (nesting past its stack limit).
bool ServiceParseJson(const char *text, size_t length, Json::Value *root);

// A text written for a channel: a malloc'd block, zero-terminated.
struct ServiceText {
    char *text;    // null when memory ran out
    size_t length; // without the terminator
};

// The styled text of `value` plus "\n", written straight into the block a
// channel will hand to the host (no intermediate string).
ServiceText ServiceWriteJson(const Json::Value &value);
