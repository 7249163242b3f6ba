// cli_events.h - an event of the module as the client shows it: one JSON
// line (event name, result with its name or service code, the record's
// main fields with secrets hidden) or a readable summary (--pretty).
//
// Capture runs on the module's notify thread while the body is valid; the
// captured copy is printed later on the main thread.
#pragma once

#include <json/json.h>

#include <cstdint>
#include <string>

namespace zelcli
{

struct Event {
    uint32_t id = 0;
    uint32_t result = 0; // param1
    uint32_t param2 = 0;
    Json::Value record;  // null when the event has no body the client reads
    std::string summary; // readable text, one or more lines
};

Event CaptureEvent(uint32_t id, uint32_t param1, uint32_t param2, const void *body);

std::string EventJsonLine(const Event &event);
std::string EventPretty(const Event &event);

// The result members of an event line: "result", and "result_name" or
// "service_code" with "service".
void AddResult(Json::Value *line, uint32_t result);

// "<hidden, n chars>" for a non-empty secret, "" for an empty one.
std::string Hidden(const char *secret);

// Hides, at any depth, the members whose names carry secrets (tokens,
// passwords, codes, credentials, nonces): for texts from outside the
// client, such as the JSON adapter's replies and events.
void HideSecretMembers(Json::Value *value);

} // namespace zelcli
