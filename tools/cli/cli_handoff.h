// cli_handoff.h - what one step of a dialogue hands the next: a one-time
// random, a slider or code-check token, a credential, a JWT. The event lines
// show these hidden, so the formatter of their event keeps the text here
// while the body is valid. It runs on the notify thread before the event is
// queued for the main thread: once a step has seen its event, what the
// event handed on is here, with no further wait.
//
// Kept texts are wiped when taken, when the same event hands on another and
// at exit.
#pragma once

#include "cli_fields.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace zelcli
{

// A secret of any length, wiped when it goes; movable, not copyable.
class HandedText
{
  public:
    HandedText() = default;
    HandedText(const char *text, size_t size);
    ~HandedText() { Wipe(); }
    HandedText(HandedText &&other) noexcept;
    HandedText &operator=(HandedText &&other) noexcept;
    HandedText(const HandedText &) = delete;
    HandedText &operator=(const HandedText &) = delete;

    const char *c_str() const { return bytes_.empty() ? "" : bytes_.data(); }
    size_t size() const { return bytes_.empty() ? 0 : bytes_.size() - 1; }
    bool empty() const { return size() == 0; }

  private:
    void Wipe();
    std::vector<char> bytes_; // the text and its NUL, in one block
};

// Keeps the text of `field` (at most `width` bytes, ending at a NUL) as
// what `event` hands on; formatters call it.
void HandOn(uint32_t event, const char *field, size_t width);
template <size_t N> void HandOn(uint32_t event, const char (&field)[N])
{
    HandOn(event, field, N);
}

// Moves what the last `event` handed on into `out`; false, and `out`
// empty, when that event handed nothing on.
bool TakeHandedOn(uint32_t event, HandedText *out);

// As above, straight into a record's field; false, and the field empty,
// when nothing was handed on or it does not fit.
template <size_t N> bool TakeHandedOn(uint32_t event, char (&field)[N])
{
    HandedText text;
    field[0] = '\0';
    return TakeHandedOn(event, &text) && Put(field, text);
}

} // namespace zelcli
