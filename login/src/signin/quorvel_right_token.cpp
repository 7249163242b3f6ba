// quorvel_right_token.cpp - the token cache: the raw text of the last
// authorization answer that parsed, so that a sign-in of type 22 can rebuild
// its result record without asking the service again.
//
// Threads: worker thread only (sign-in and logout). The text holds tokens:
// it is wiped before every release.
#include "signin/quorvel_right.h"

#include <cstdlib>
#include <cstring>
#include <new>

#include "core/login_log.h"
#include "keso.h"
#include "readers/login_xml.h"
#include "zel_login/codes.h"

namespace
{

char *g_pcAuthTokenCache = nullptr;

} // namespace

void FreeAuthTokenCache()
{
    if (g_pcAuthTokenCache != nullptr) {
        KESO_SecureZero(g_pcAuthTokenCache, std::strlen(g_pcAuthTokenCache));
        std::free(g_pcAuthTokenCache);
        g_pcAuthTokenCache = nullptr;
    }
}

void SaveAuthTokenResult(const char *answer)
{
    if (answer == nullptr) {
        LOG_ERR("param is null");
        return;
    }
    FreeAuthTokenCache();
    const size_t length = std::strlen(answer);
    auto *copy = static_cast<char *>(std::calloc(length + 1, 1));
    if (copy == nullptr) {
        LOG_ERR("new error");
        return;
    }
    std::memcpy(copy, answer, length);
    g_pcAuthTokenCache = copy;
    LOG_INFO("save auth token response success. len: %zu", length);
}

uint32_t GetAuthTokenResultFromCache(LOGIN_S_AUTH_RESULT *rst)
{
    if (g_pcAuthTokenCache == nullptr) {
        LOG_ERR("cache is null");
        return LOGIN_E_ERR_PARAM_INVALID;
    }
    LOG_INFO("get auth token response success.");
    return JsonParseUSGAuthResult(g_pcAuthTokenCache, rst);
}
