// login_common_result.cpp - from a transfer result and an HTTP status to the
// module's result codes. The request families differ only in which statuses
// they count as failures, so each mapper is a few lines over two tables.
//
// Threads: pure functions, except the transfer alert, which the store hands
// to its owner on the calling thread; safe from any thread.
#include <cinttypes>
#include <cstring>
#include <string>
#include <strings.h>

#include "commlib.h"
#include "core/login_log.h"
#include "http/login_common.h"
#include "keso.h"
#include "readers/login_xml.h"
#include "zel_cfg.h"
#include "zel_login/codes.h"

namespace
{

struct CodeRow {
    uint32_t from;
    uint32_t to;
};

// Transfer results of the transfer library that the module tells apart; a
// result not listed is a plain HTTP failure.
constexpr CodeRow kTransferRows[] = {
    {0, 0},
    {3, LOGIN_E_ERR_PARAM_INVALID},
    {7, LOGIN_E_ERR_MALLOC_FAILED},
    {26, LOGIN_E_ERR_HTTP_RESULT_26},
    {105, LOGIN_E_ERR_HTTP_RESULT_105},
    {106, LOGIN_E_ERR_HTTP_RESULT_106},
    {107, LOGIN_E_ERR_HTTP_RESULT_107},
    {128, LOGIN_E_ERR_TIMEOUT},
    {135, LOGIN_E_ERR_HTTP_RESULT_135},
    {156, LOGIN_E_ERR_HTTP_RESULT_135},
    {143, LOGIN_E_ERR_HTTP_RESULT_143},
    {160, LOGIN_E_ERR_HTTP_RESULT_160},
    {300, LOGIN_E_ERR_HTTP_RESULT_300},
    {301, LOGIN_E_ERR_HTTP_RESULT_301},
    {302, LOGIN_E_ERR_HTTP_RESULT_302},
    {303, LOGIN_E_ERR_HTTP_RESULT_303},
    {304, LOGIN_E_ERR_HTTP_RESULT_304},
    {305, LOGIN_E_ERR_HTTP_RESULT_305},
    {306, LOGIN_E_ERR_HTTP_RESULT_306},
    {307, LOGIN_E_ERR_MSG_TOO_LARGE}, // the answer passed the transfer's size cap
};

// HTTP statuses with a code of their own; any other status is a failure.
constexpr CodeRow kStatusRows[] = {
    {200, 0},
    {302, LOGIN_E_ERR_REDIRECT},
    {401, LOGIN_E_ERR_UNAUTHORIZED},
    {403, LOGIN_E_ERR_UNAUTHORIZED},
    {412, LOGIN_E_ERR_PRECONDITION_FAILED},
    {423, LOGIN_E_ERR_LOCKED},
    {429, LOGIN_E_ERR_TOO_MANY_REQUESTS},
};

template <size_t N> uint32_t Lookup(const CodeRow (&rows)[N], uint32_t from, uint32_t fallback)
{
    for (const CodeRow &row : rows) {
        if (row.from == from) {
            return row.to;
        }
    }
    return fallback;
}

// The module's result codes (LOGIN_E_ERR_*, 412100001 and up).
bool IsModuleCode(uint32_t result)
{
    return result >= LOGIN_E_ERR_NOT_RUNNING && result < LOGIN_E_ERR_NOT_RUNNING + 1000;
}

bool IsServerErrorStatus(uint32_t status)
{
    return status >= 500 && status <= 503;
}

} // namespace

uint32_t LoginTransResultToErrno(uint32_t result)
{
    // A send that never started (refused URL, failed allocation) returns the
    // module's own code: it stays what it is, not a failed transfer.
    if (IsModuleCode(result)) {
        return result;
    }
    return Lookup(kTransferRows, result, LOGIN_E_ERR_HTTP_FAILED);
}

uint32_t LoginStatusToErrno(uint32_t status)
{
    return Lookup(kStatusRows, status, LOGIN_E_ERR_HTTP_FAILED);
}

void LoginRaiseTransferAlert(const char *url, uint32_t result)
{
    if (result != LOGIN_HTTP_RESULT_ALERT) {
        return;
    }
    ZEL_CFG_TRANSFER_ALERT_S alert;
    std::memset(&alert, 0, sizeof(alert));
    if (url != nullptr) {
        // At most 511 characters: a longer URL is cut, the alert still goes.
        std::memcpy(alert.url, url, strnlen(url, sizeof(alert.url) - 1));
    }
    alert.result = result;
    LOG_WARN("transfer alert, result:%" PRIu32, result);
    ZelRunGlobalCfgCallback(CFG_TRANSFER_ALERT, &alert, sizeof(alert));
}

uint32_t GetErrnoFromHttpRetExt(uint32_t result, uint32_t status)
{
    if (result != 0) {
        LOG_INFO("GetErrnoFromHttpRetExt uiHttpRet:%" PRIu32, result);
        return LoginTransResultToErrno(result);
    }
    if (status != LOGIN_HTTP_STATUS_OK) {
        LOG_INFO("GetErrnoFromHttpRetExt StatusCode:%" PRIu32, status);
    }
    return LoginStatusToErrno(status);
}

uint32_t HandleAndGetErrnoFromHttpRetExt(uint32_t handle, uint32_t result, uint32_t status)
{
    if (result == LOGIN_HTTP_RESULT_ALERT) {
        HTTP_TRACE_INFO_S trace;
        std::memset(&trace, 0, sizeof(trace));
        (void)HTTPAPI_GetTraceInfo(handle, &trace);
        LoginRaiseTransferAlert(trace.url, result);
    }
    return GetErrnoFromHttpRetExt(result, status);
}

uint32_t TryGetErrnoFromHttpRetExt(uint32_t result, uint32_t status)
{
    if (result != 0) {
        LOG_INFO("GetErrnoFromHttpRetExt uiHttpRet:%" PRIu32, result);
        return LoginTransResultToErrno(result);
    }
    if (status != LOGIN_HTTP_STATUS_OK) {
        LOG_INFO("GetErrnoFromHttpRetExt StatusCode:%" PRIu32, status);
    }
    if (status == LOGIN_HTTP_STATUS_TOO_MANY) {
        return LOGIN_E_ERR_TOO_MANY_REQUESTS;
    }
    // The body carries the service's own error; the caller reads it.
    return IsServerErrorStatus(status) ? LOGIN_E_ERR_SERVER_ERROR : 0;
}

uint32_t TryLoginGetErrnoExt(uint32_t result, uint32_t status)
{
    if (result != 0) {
        LOG_ERR("ConfctrlGetErrnoExt uiHttpRet:%" PRIu32, result);
        return LoginTransResultToErrno(result);
    }
    if (status != LOGIN_HTTP_STATUS_OK) {
        LOG_ERR("ConfctrlGetErrnoExt StatusCode:%" PRIu32, status);
    }
    return status == LOGIN_HTTP_STATUS_TOO_MANY ? LOGIN_E_ERR_TOO_MANY_REQUESTS : 0;
}

namespace
{

// The code of a non-200 answer that carries a body: the gateway's error body
// decides; without one, a 5xx from the list is a server error.
uint32_t CodeFromErrorBody(uint32_t result, uint32_t status, const char *body)
{
    LOG_ERR("secure func return ulRet:%" PRIu32 ", response:%d, body: %s", result, static_cast<int>(status),
            LogStream::FilterWord(body, LOG_REG_TOKEN).c_str());
    uint32_t code = JsonParseUSGErrorCode(body);
    if (code == LOGIN_E_ERR_JSON_PARSE_FAILED && IsServerErrorStatus(status)) {
        return LOGIN_E_ERR_SERVER_ERROR;
    }
    return code;
}

uint32_t MapReturnCode(uint32_t result, uint32_t status, const char *body)
{
    if (result != 0) {
        LOG_ERR("get return code ulRet:%" PRIu32, result);
        return LoginTransResultToErrno(result);
    }
    if (status == LOGIN_HTTP_STATUS_TOO_MANY) {
        LOG_ERR("get return code ulRet:%" PRIu32, status);
        return LOGIN_E_ERR_TOO_MANY_REQUESTS;
    }
    // An answer without a body is never a success, and the status table is
    // not applied here: only the gateway's error body names a failure.
    if (body == nullptr) {
        return LOGIN_E_ERR_PARAM_INVALID;
    }
    if (status == LOGIN_HTTP_STATUS_OK) {
        return 0;
    }
    return CodeFromErrorBody(result, status, body);
}

} // namespace

uint32_t LoginReturnCode(uint32_t result, uint32_t status, const char *body)
{
    LOG_ERR("ulRet:%" PRIu32 ", response:%" PRIu32, result, status);
    return MapReturnCode(result, status, body);
}

uint32_t GetReturnCode(uint32_t result, uint32_t status, char **body, uint32_t free_flag)
{
    uint32_t code = LoginReturnCode(result, status, body != nullptr ? *body : nullptr);
    if (free_flag != 0 && code != 0 && body != nullptr) {
        LoginFreeHttpBody(body);
    }
    return code;
}

uint32_t GetRetryTimeFromHeader(const tagHTTP_HEADER *headers, uint32_t count, uint32_t *seconds)
{
    if (headers == nullptr || count == 0 || seconds == nullptr) {
        return 0;
    }
    for (uint32_t i = 0; i < count; ++i) {
        if (strncasecmp(headers[i].name, "retry-after", sizeof(headers[i].name)) == 0) {
            int32_t value = KESO_StrToInt(headers[i].value);
            *seconds = static_cast<uint32_t>(value);
            LOG_WARN("AuthorizeHttp 429 ,trytime=%d", value);
            return 1;
        }
    }
    return 0;
}
