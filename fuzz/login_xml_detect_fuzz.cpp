// The detection-token refresh answer from hostile bytes.
#include <cstddef>
#include <cstdint>
#include <string>

#include "readers/login_xml.h"

// Parses a zero-terminated copy of the input into a zeroed list and checks neither result nor
// fields.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const std::string body(reinterpret_cast<const char *>(data), size);
    LOGIN_S_DETECT_TOKEN_LIST list{};
    JsonParseUSGRefreshDetectTokenInfo(body.c_str(), &list);
    return 0;
}
