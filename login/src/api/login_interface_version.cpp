// login_interface_version.cpp - the run-time version text
// (zel_login/version.h): this library's version, then the versions of the
// transfer library's libcurl and TLS library and of the JSON libraries (both
// linked in, so the versions built with are the versions in use).
#include "zel_login/version.h"

#include <json/version.h>
#include <simdjson.h>

#include <string>

#include "zel_http.h"

const char *zel_login_version(void)
{
    static const std::string text = std::string("zel_login/") + ZEL_LOGIN_VERSION_STRING + " " +
                                    zel_http_library_versions() + " jsoncpp/" + JSONCPP_VERSION_STRING +
                                    " simdjson/" + std::to_string(simdjson::SIMDJSON_VERSION_MAJOR) + "." +
                                    std::to_string(simdjson::SIMDJSON_VERSION_MINOR) + "." +
                                    std::to_string(simdjson::SIMDJSON_VERSION_REVISION);
    return text.c_str();
}
