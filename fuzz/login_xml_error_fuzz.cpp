// The gateway error body and every error-code text reader from hostile bytes.
#include <cstddef>
#include <cstdint>
#include <string>

#include "readers/login_xml.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const std::string text(reinterpret_cast<const char *>(data), size);
    JsonParseUSGErrorCode(text.c_str());
    ParseQuorvelErrorCodeBase(text.c_str(), USG_ERRCODE_BASE);
    ParseQuorvelErrorCodeBase(text.c_str(), MMC_ERRCODE_BASE);
    LoginParseAnonymousErrorCode(text.c_str());
    ParseMmcErrorCode(text.c_str());
    return 0;
}
