// The user-service-data answer from hostile bytes, then the release of the
// record. The first byte chooses whether the device supports IPv6, so the
// terminal configuration can switch the IPv6 readers of the sites on.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "commlib.h"
#include "readers/login_xml.h"
#include "zel_cfg.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size == 0) {
        return 0;
    }
    ZelSetGlobalInt32Cfg(CFG_LOCAL_IPV6_SUPPORT, data[0] & 1);
    ZelSetGlobalInt32Cfg(CFG_IPV6_ENABLE, (data[0] >> 1) & 1);
    const std::string body(reinterpret_cast<const char *>(data + 1), size - 1);
    auto record = std::make_unique<LOGIN_S_AUTH_RESULT>();
    JsonParseUSGUserServiceData(body.c_str(), record.get());
    FreeAuthUserData(record.get());
    LogStream::ClearSensitiveWords();
    return 0;
}
