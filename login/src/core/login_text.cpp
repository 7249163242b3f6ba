// login_text.cpp - bounded copies into fixed-width text fields.
#include "core/login_text.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "core/login_log.h"

uint32_t LoginCopyText(char *dest, size_t width, const char *src)
{
    if (dest == nullptr || width == 0) {
        return EINVAL;
    }
    if (src == nullptr) {
        dest[0] = '\0';
        return EINVAL;
    }
    size_t len = strnlen(src, width);
    // strnlen stops at width, so a length equal to width means no terminator was seen: with width
    // 4, "abc" gives 3 and 4 bytes are moved, while "abcd" gives 4 and is refused.
    if (len >= width) {
        dest[0] = '\0'; // never a cut text: the field is left empty
        return ERANGE;
    }
    std::memmove(dest, src, len + 1);
    return 0;
}

bool LoginCopyTextLogged(char *dest, size_t width, const char *src)
{
    const uint32_t ret = LoginCopyText(dest, width, src != nullptr ? src : "");
    if (ret != 0) {
        LOG_ERR("secure func return err:%u", ret);
    }
    return ret == 0;
}

bool LoginCopyField(char *dest, size_t dest_width, const char *src, size_t src_width)
{
    if (dest == nullptr || dest_width == 0) {
        return false;
    }
    const size_t limit = std::min(dest_width, src_width);
    // A null source is given the length limit, so it takes the same failure branch as a text that
    // is too long. With a dest of 8 bytes and a source field of 4, limit is 4 and at most 3
    // characters pass.
    const size_t length = src != nullptr ? strnlen(src, limit) : limit;
    if (length >= limit) {
        dest[0] = '\0';
        return false;
    }
    std::memcpy(dest, src, length);
    dest[length] = '\0';
    return true;
}
