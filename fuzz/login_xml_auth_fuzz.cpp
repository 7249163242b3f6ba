// The token answer of a sign-in from hostile bytes, then the release of the
// record: no crash, no leak, no read past a field.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "commlib.h"
#include "readers/login_xml.h"
#include "zel_cfg.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const std::string body(reinterpret_cast<const char *>(data), size); // zero-terminated copy
    auto record = std::make_unique<LOGIN_S_AUTH_RESULT>();
    JsonParseUSGAuthResult(body.c_str(), record.get());
    FreeAuthUserData(record.get());
    LogStream::ClearSensitiveWords();
    return 0;
}
