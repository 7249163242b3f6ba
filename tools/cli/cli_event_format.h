// cli_event_format.h - what a family's event formatters share: the row of
// a formatter table and the helpers that read a record's members. Each
// family (cli_events_<family>.cpp) has one table, one row per event whose
// body the client reads.
#pragma once

#include "cli_events.h"

#include <json/json.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace zelcli
{

struct Formatter {
    uint32_t id;
    Json::Value (*record)(const void *body); // nullptr: the body is not read
    std::string (*pretty)(const Event &event);
};
using FormatterTable = std::vector<Formatter>;

const FormatterTable &SignInFormatters();
const FormatterTable &GuestFormatters();
const FormatterTable &AccountFormatters();
const FormatterTable &MaintenanceFormatters();
const FormatterTable &NetworkFormatters();
const FormatterTable &PairingFormatters();

// A text member of a record: bounded by its array even when unterminated.
template <size_t N> std::string Text(const char (&field)[N])
{
    return std::string(field, strnlen(field, N));
}

// "<hidden, n chars>" for a secret member of `width` bytes, "" when empty.
std::string HiddenField(const char *field, size_t width);
#define HIDDEN(field) HiddenField(field, sizeof(field))

// "NAME: result text": the summary of an event without a pretty form.
std::string GenericPretty(const Event &e);

} // namespace zelcli
