// quorvel_right_maintenance_int.h - what the maintenance requests share:
// the request shapes and the answer steps of the asynchronous queries.
#pragma once

#include <cstdint>
#include <string>

#include "http/login_common.h"
#include "http/login_common_exchange.h"
#include "signin/quorvel_right.h"
#include "zel_http.h"

// A blocking request to `url` with the valid server's port and signal-proxy
// flag (the maintenance requests to the register server go so, too).
template <size_t N>
LoginRequest MaintenanceRequest(std::string url, uint32_t method, const LoginHeaders<N> &headers)
{
    LoginRequest request;
    request.url = std::move(url);
    request.method = method;
    request.SetHeaders(headers);
    request.port = g_stQuorvelCtrl.stValidServer.ulPort;
    request.signal_proxy = g_stQuorvelCtrl.ulSignalProxy;
    return request;
}

// "https://<register server>:<its port>" + path.
std::string MaintenanceRegisterUrl(const char *path);

// A terminated copy of an asynchronous answer body, wiped and freed on
// scope exit.
class AsynText
{
  public:
    AsynText() = default;
    ~AsynText() { LoginFreeSecret(&text_); }
    AsynText(const AsynText &) = delete;
    AsynText &operator=(const AsynText &) = delete;
    void Take(const HTTP_RESPONSE_S &response)
    {
        text_ = HTTP_GetStringFromBody(response.body, response.body_len);
    }
    const char *get() const { return text_; }
    size_t size() const { return text_ != nullptr ? std::strlen(text_) : 0; }

  private:
    char *text_ = nullptr;
};

// The first steps of every asynchronous answer: the log lines, tracking of
// a failure, the mapping. True when the answer is to be read (its body is
// in `text`, perhaps null); false when `event` was posted with the failure
// (`noResponse` for an answer without status line). The handle is released
// by AsynAnswerDone.
bool AsynAnswerTake(ZEL_HTTP_HANDLE handle, uint32_t result, const HTTP_RESPONSE_S *response, uint32_t event,
                    uint32_t noResponse, AsynText *text);
inline void AsynAnswerDone(ZEL_HTTP_HANDLE handle)
{
    HTTPAPI_ReleaseHandle(handle);
}

// JSON text of `value` as the module writes request bodies: compact, or in
// the styled form.
namespace Json
{
class Value;
}
std::string MaintenanceCompactJson(const Json::Value &value);
std::string MaintenanceStyledJson(const Json::Value &value);
