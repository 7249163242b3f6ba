// The quick-join answer from hostile bytes, then the release its event gets:
// texts terminated, and every heap member of the service data freed (the
// sanitizer reports any leak or double free).
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>

#include "core/login_event_release.h"
#include "fuzz_check.h"
#include "readers/login_xml_guest.h"
#include "zel_cfg.h"
#include "zel_login/codes.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const std::string raw(reinterpret_cast<const char *>(data), size);
    auto result = std::make_unique<LOGIN_S_ANONYMOUS_JOIN_RESULT>();
    std::memset(result.get(), 0, sizeof(*result));
    (void)JsonParseAnonymousUserDataResult(raw.c_str(), result.get());
    const LOGIN_S_ANONYMOUS_CONF_INFO &info = result->conf_info;
    Require(Terminated(info.conf_id) && Terminated(info.conf_pwd) && Terminated(info.webinar_param) &&
            Terminated(info.access_token) && Terminated(info.refresh_token) && Terminated(info.uuid));
    Require(info.conf_mode == 0 || info.conf_mode == 1 || info.conf_mode == 5);
    GuestReleaseQuickJoinResult(result.get());
    static const uint8_t kZero[sizeof(LOGIN_S_ANONYMOUS_JOIN_RESULT)] = {0};
    Require(std::memcmp(result.get(), kZero, sizeof(*result)) == 0); // wiped whole
    ZelClearGlobalCfg();
    return 0;
}
