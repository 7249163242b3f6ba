// FilterWord on arbitrary input, for each regulation; the masked text of a
// secret member must never hold the member's value in clear.
#include "commlib.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace
{

size_t Count(const std::string &text, const std::string &word)
{
    size_t n = 0;
    for (size_t pos = text.find(word); pos != std::string::npos; pos = text.find(word, pos + 1)) {
        ++n;
    }
    return n;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    std::string text(reinterpret_cast<const char *>(data), size);
    for (uint32_t regulation : {0u, 1u, 7u, 8u, 14u, 3u}) {
        std::string masked = LogStream::FilterWord(text, regulation);
        (void)masked;
    }
    // A token member placed after the input in a JSON body is masked,
    // whatever the input before it.
    const std::string token = "Zq7VfX3kPw";
    std::string note = StringHelper::JsonEscape(text);
    std::string body = "{\"note\":\"" + note + "\",\"accessToken\":\"" + token + "\"}";
    if (Count(LogStream::FilterWord(body, LOG_REG_TOKEN), token) > Count(note, token)) {
        __builtin_trap();
    }
    uint8_t decoded[256];
    uint32_t len = 0;
    PLX_BASE64Decode(text.data(), static_cast<uint32_t>(text.size()), decoded, sizeof(decoded), &len);
    return 0;
}
