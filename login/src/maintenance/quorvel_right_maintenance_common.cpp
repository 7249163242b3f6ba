// quorvel_right_maintenance_common.cpp - the steps the maintenance requests
// share: the register-server URL, the answer steps of the
// asynchronous queries, and the writers of request bodies.
#include "maintenance/quorvel_right_maintenance_int.h"

#include <json/json.h>

#include "core/login_log.h"
#include "core/login_msg.h"
#include "track.h"
#include "zel_login/codes.h"

namespace
{

std::string Write(const Json::Value &value, const char *indentation)
{
    Json::StreamWriterBuilder builder;
    builder["indentation"] = indentation;
    return Json::writeString(builder, value);
}

} // namespace

std::string MaintenanceRegisterUrl(const char *path)
{
    return LoginHttpsUrl(g_stRegisterServer.acServer, g_stRegisterServer.ulPort, path);
}

bool AsynAnswerTake(ZEL_HTTP_HANDLE handle, uint32_t result, const HTTP_RESPONSE_S *response, uint32_t event,
                    uint32_t noResponse, AsynText *text)
{
    LOG_INFO("eHttpRet:%u", result);
    if (response == nullptr) {
        // Kept: every failure before a status line reads as this code; the
        // transfer result beside it tells which one.
        IntelligentAnalyseDoStubToLog("resp", "[resp][handle:%u]pstHttpRsp is null. status = %u.", handle,
                                      result);
        HTTPAPI_ReleaseHandle(handle);
        MsgNotify(event, noResponse, 0, nullptr, 0);
        return false;
    }
    IntelligentAnalyseDoStubToLog("resp", "[resp][handle:%u] status = %u.", handle, response->status);
    if (result != 0 || response->status != LOGIN_HTTP_STATUS_OK) {
        HTTP_TRACE_INFO_S trace;
        std::memset(&trace, 0, sizeof(trace));
        HTTPAPI_GetTraceInfo(handle, &trace);
        track_http_error(trace.url, trace.request_id, result, response->status, "");
    }
    const uint32_t code = HandleAndGetErrnoFromHttpRetExt(handle, result, response->status);
    if (code != 0) {
        HTTPAPI_ReleaseHandle(handle);
        MsgNotify(event, code, 0, nullptr, 0);
        return false;
    }
    text->Take(*response);
    return true;
}

std::string MaintenanceCompactJson(const Json::Value &value)
{
    return Write(value, "");
}

std::string MaintenanceStyledJson(const Json::Value &value)
{
    return Write(value, "   ");
}
