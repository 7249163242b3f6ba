// cli_fields.h - bounded copies into the fixed text fields of the public
// records. A text goes in whole, with its terminator, or not at all: a
// request never carries a value cut short.
#pragma once

#include <cstddef>
#include <cstring>

namespace zelcli
{

// False, and the field untouched, when `size` bytes and a NUL do not fit.
template <size_t N> bool Put(char (&field)[N], const char *text, size_t size)
{
    if (size >= N) {
        return false;
    }
    std::memcpy(field, text, size);
    field[size] = '\0';
    return true;
}

template <size_t N> bool Put(char (&field)[N], const char *text)
{
    return Put(field, text, std::strlen(text));
}

// Any text with c_str() and size(): std::string, SecretText, HandedText.
template <size_t N, class Text> bool Put(char (&field)[N], const Text &text)
{
    return Put(field, text.c_str(), text.size());
}

} // namespace zelcli
