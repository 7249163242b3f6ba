// login_interface_names.cpp - the exported names and texts of requests,
// events and result codes (zel_login/names.h), from the catalogue's lists.
#include "core/login_catalog.h"
#include "zel_login/names.h"

namespace
{

// Codes the module passes through from the service carry their origin in
// their base: 200000000 + n from the gateway, 100000000 + n from the
// conference management. The module's own codes (412100001...) lie above
// both ranges.
constexpr uint32_t kConferenceBase = 100000000u;
constexpr uint32_t kGatewayBase = 200000000u;
constexpr uint32_t kServiceRangeWidth = 100000000u;

bool InRange(uint32_t code, uint32_t base)
{
    return code > base && code < base + kServiceRangeWidth;
}

const char *OrEmpty(const char *text)
{
    return text != nullptr ? text : "";
}

} // namespace

const char *zel_login_result_name(uint32_t code)
{
    return OrEmpty(LoginCatalogResultName(code));
}

const char *zel_login_result_text(uint32_t code)
{
    if (code == 0) {
        return "Success.";
    }
    if (const char *text = LoginCatalogResultText(code)) {
        return text;
    }
    if (InRange(code, kGatewayBase)) {
        return "The service's gateway refused the request: its error code is the result minus 200000000.";
    }
    if (InRange(code, kConferenceBase)) {
        return "The service's conference management refused the request: its error code is the result minus "
               "100000000.";
    }
    return "Unknown result: neither a code of the module nor one passed through from the service.";
}

const char *zel_login_event_name(uint32_t event_id)
{
    return OrEmpty(LoginCatalogEventName(event_id));
}

const char *zel_login_request_name(uint32_t request_id)
{
    return OrEmpty(LoginCatalogRequestName(request_id));
}
