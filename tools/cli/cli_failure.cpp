// cli_failure.cpp - the kinds of failure and their messages. The codes and
// their texts come from the library's catalogue (zel_login/names.h); this
// table only sorts the codes that are not a refusal into their kind.
#include "cli_failure.h"

#include "cli_commands.h"
#include "cli_names.h"
#include "cli_server.h"

#include <zel_login/zel_login.h>

namespace zelcli
{
namespace
{

enum class Kind {
    Refused,   // the service answered no
    Reach,     // the server (or proxy) could not be reached or read
    Tls,       // the TLS check failed: the CA file matters
    CaFile,    // the CA file itself is unusable
    Proxy,     // the proxy failed
    NoAnswer,  // the time limit ran out
    Cancelled, // interrupted
};

struct KindRow {
    uint32_t code;
    Kind kind;
};

const KindRow kKinds[] = {
    {LOGIN_E_ERR_TIMEOUT, Kind::NoAnswer},      {LOGIN_E_ERR_LOGIN_INTERRUPTED, Kind::Cancelled},
    {LOGIN_E_ERR_HTTP_RESULT_26, Kind::Reach},  {LOGIN_E_ERR_HTTP_RESULT_105, Kind::Reach},
    {LOGIN_E_ERR_HTTP_RESULT_106, Kind::Reach}, {LOGIN_E_ERR_HTTP_RESULT_107, Kind::Reach},
    {LOGIN_E_ERR_NO_LOCAL_IP, Kind::Reach},     {LOGIN_E_ERR_HTTP_RESULT_160, Kind::Proxy},
    {LOGIN_E_ERR_HTTP_RESULT_135, Kind::Tls},   {LOGIN_E_ERR_HTTP_RESULT_143, Kind::Tls},
    {LOGIN_E_ERR_HTTP_RESULT_300, Kind::Tls},   {LOGIN_E_ERR_HTTP_RESULT_302, Kind::Tls},
    {LOGIN_E_ERR_HTTP_RESULT_303, Kind::Tls},   {LOGIN_E_ERR_HTTP_RESULT_304, Kind::Tls},
    {LOGIN_E_ERR_HTTP_RESULT_305, Kind::Tls},   {LOGIN_E_ERR_HTTP_RESULT_301, Kind::CaFile},
};

Kind KindOf(uint32_t result)
{
    for (const KindRow &row : kKinds) {
        if (row.code == result) {
            return row.kind;
        }
    }
    return Kind::Refused;
}

int ExitOf(Kind kind)
{
    switch (kind) {
    case Kind::Refused:
        return kExitRefused;
    case Kind::NoAnswer:
    case Kind::Cancelled:
        return kExitTimeout;
    default:
        return kExitNetwork;
    }
}

// "The connection ... (transfer result 105) [LOGIN_E_ERR_HTTP_RESULT_105, 412100024]",
// "service code 10401 from the gateway (200010401)" or "the service's own result 7, ...".
std::string CodeText(uint32_t result)
{
    const char *name = zel_login_result_name(result);
    const std::string code = std::to_string(result);
    ServiceCode service = SplitServiceCode(result);
    if (service.origin != nullptr) {
        return "service code " + std::to_string(service.code) + " from the " + service.origin + " (" + code +
               ")";
    }
    if (name[0] == '\0') {
        // Some services' own result numbers (a "returnCode") reach the
        // application unchanged: neither the module's codes nor split ones.
        return "the service's own result " + code + ", passed on as it came";
    }
    return std::string(zel_login_result_text(result)) + " [" + name + ", " + code + "]";
}

} // namespace

Failure DescribeFailure(uint32_t result, const char *operation, const Target &target)
{
    const Kind kind = KindOf(result);
    const std::string where = HostPort(target.host, target.port);
    const std::string op = operation;
    std::string what;
    switch (kind) {
    case Kind::Refused:
        what = "the " + op + " at " + where + " was refused";
        break;
    case Kind::Reach:
        what = "cannot reach " + where + (target.proxy.empty() ? "" : " through the proxy " + target.proxy);
        break;
    case Kind::Proxy:
        what = "the proxy " + (target.proxy.empty() ? std::string("of the environment") : target.proxy) +
               " failed on the way to " + where;
        break;
    case Kind::Tls:
        what = "TLS with " + where + " failed (CA file " + target.ca_file + ")";
        break;
    case Kind::CaFile:
        what = "cannot use the CA file " + target.ca_file + " for " + where;
        break;
    case Kind::NoAnswer:
        what = "no answer from " + where + " in time";
        break;
    case Kind::Cancelled:
        what = "the " + op + " at " + where + " was cancelled";
        break;
    }
    return {ExitOf(kind), what + ": " + CodeText(result)};
}

} // namespace zelcli
