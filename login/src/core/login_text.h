// login_text.h - bounded copies into the fixed-width text fields of the
// module's records. A text is copied whole with its terminator or, when it
// does not fit, the field is left empty: never a cut password, token or
// address.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

// 0 on success, else non-zero (the field is then empty).
uint32_t LoginCopyText(char *dest, size_t width, const char *src);

// As LoginCopyText into a char array; a failure is logged at level 0
// ("secure func return err:%u") and reported as false, so callers that go on
// regardless need no code of their own.
bool LoginCopyTextLogged(char *dest, size_t width, const char *src);

template <size_t N> bool LoginCopyTextLogged(char (&dest)[N], const char *src)
{
    return LoginCopyTextLogged(dest, N, src);
}

// Copies the text of a fixed field of `src_width` bytes into a field of
// `dest_width` bytes, terminator included. The source is read only within
// its width, so an unterminated caller field is never overrun. A text that
// does not fit (or has no terminator within its field) leaves `dest` empty
// and returns false: a cut password or address is worse than none.
// For a caller's zero-terminated argument pass `src_width` = `dest_width`:
// only the bytes that could fit are read.
bool LoginCopyField(char *dest, size_t dest_width, const char *src, size_t src_width);

// The text of a fixed field, never read past its width (terminated or not).
template <size_t N> std::string LoginFieldText(const char (&field)[N])
{
    return std::string(field, strnlen(field, N));
}
