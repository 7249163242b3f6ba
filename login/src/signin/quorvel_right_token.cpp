// quorvel_right_token.cpp - the token cache: the raw text of the last
// authorization answer that parsed, so that a sign-in of type 22 can rebuild
// its result record without asking the service again.
//
// Threads: worker thread only (sign-in and logout). The text holds tokens:
// it lives in a WipedText.
#include "signin/quorvel_right.h"

#include "core/login_log.h"
#include "keso.h"
#include "readers/login_xml.h"
#include "zel_login/codes.h"

namespace
{

WipedText g_authTokenCache;

} // namespace

void FreeAuthTokenCache()
{
    g_authTokenCache.Wipe();
}

void SaveAuthTokenResult(const char *answer)
{
    if (answer == nullptr) {
        LOG_ERR("param is null");
        return;
    }
    if (!g_authTokenCache.Assign(answer)) {
        LOG_ERR("new error");
        return;
    }
    LOG_INFO("save auth token response success. len: %zu", g_authTokenCache.size());
}

uint32_t GetAuthTokenResultFromCache(LOGIN_S_AUTH_RESULT *rst)
{
    if (g_authTokenCache.empty()) {
        LOG_ERR("cache is null");
        return LOGIN_E_ERR_PARAM_INVALID;
    }
    LOG_INFO("get auth token response success.");
    return JsonParseUSGAuthResult(g_authTokenCache.c_str(), rst);
}
