// quorvel_right_auth_url.cpp - the texts of the sign-in's server addresses.
#include "signin/quorvel_right_auth_url.h"

#include <cstring>

#include "core/login_log.h"
#include "zel_login/codes.h"

uint32_t CheckUrlFormat(char *serverUrl, size_t width)
{
    std::string text(serverUrl, strnlen(serverUrl, width));
    const size_t scheme = text.find("://");
    if (scheme != std::string::npos) {
        LOG_INFO("Authorize server erase https: %s", text.c_str());
        text.erase(0, scheme + 3);
        std::memset(serverUrl, 0, width);
        std::memcpy(serverUrl, text.data(), text.size() + 1); // the erase shortened it: it fits
    }
    return text.empty() ? LOGIN_E_ERR_PARAM_INVALID : 0;
}

std::string CheckUrlFormatWithoutPort(const char *address)
{
    std::string text(address, strnlen(address, 256));
    if (!text.empty() && text[0] == '[') {
        const size_t close = text.find(']');
        return close == std::string::npos ? text : text.substr(0, close + 1); // "[addr]:port" keeps "[addr]"
    }
    const size_t colon = text.find(':');
    if (colon != std::string::npos && text.find(':', colon + 1) != std::string::npos) {
        return text; // a bare IPv6 literal has no port to cut
    }
    return text.substr(0, colon);
}
