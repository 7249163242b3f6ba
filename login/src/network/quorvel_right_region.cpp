// quorvel_right_region.cpp - where a conference is served (requests 52, 54,
// 79) and the member's resources (51). The asynchronous answers of 52 and 51
// share one completion: every path after the stop check posts the event
// with its record, which is wiped afterwards.
#include "network/quorvel_right_network.h"

#include <cstring>
#include <string>

#include "commlib.h"
#include "core/login_log.h"
#include "core/login_msg.h"
#include "core/login_text.h"
#include "http/login_common.h"
#include "http/login_common_exchange.h"
#include "keso.h"
#include "readers/login_xml_network.h"
#include "signin/quorvel_right.h"
#include "track.h"
#include "zel_login/network.h"

namespace
{

// Both limits apply to request 52 only. The blocking region queries and the device resource query
// do not set them.
constexpr uint32_t kRegionTcpTimeoutS = 10;
constexpr uint32_t kRegionRequestTimeoutS = 30;

// "/conferences/<conf_id>/getRegionRandom", the id percent-encoded.
std::string RegionRandomPath(const char (&conf_id)[16])
{
    // The parameter is a reference to the whole char[16] field, so its size is still known to
    // LoginFieldText; a plain pointer would lose it.
    return "/conferences/" + StringHelper::UrlEncode(LoginFieldText(conf_id)) + "/getRegionRandom";
}

// ---- the asynchronous completions --------------------------------------------

// How an asynchronous answer becomes its event.
struct AnswerEvent {
    uint32_t event;
    // Number of bytes posted from the shared record, so it must be the size of the type that
    // `read` fills.
    size_t size;                                  // of the record
    // Gets the record untyped and casts it back; nothing but the constants below ties that cast to
    // `size`.
    uint32_t (*read)(const char *, void *record); // the answer reader
};

// Gives the region reader the signature AnswerEvent needs and fixes the form to the top-level one,
// the same as the plain region-control query uses.
uint32_t ReadRegion(const char *body, void *record)
{
    return JsonParseRegionInfoRes(body, static_cast<LOGIN_S_REGION_INFO *>(record), LOGIN_REGION_FORM_TOP);
}

uint32_t ReadDeviceResource(const char *body, void *record)
{
    return JsonParseDeviceResourceRes(body, static_cast<LOGIN_S_DEVICE_RESOURCE *>(record));
}

// Event, size and reader must all name the same record type. The compiler cannot check this,
// because the reader takes a void pointer.
const AnswerEvent kRegionAnswer = {LOGIN_E_EVT_QUERY_REGION_INFO_RESULT, sizeof(LOGIN_S_REGION_INFO),
                                   ReadRegion};
const AnswerEvent kDeviceResourceAnswer = {LOGIN_E_EVT_QUERY_DEVICE_RESOURCE_RESULT,
                                           sizeof(LOGIN_S_DEVICE_RESOURCE), ReadDeviceResource};

// Reads the answer into `record` and returns the event's result.
uint32_t ReadAnswer(const AnswerEvent &kind, ZEL_HTTP_HANDLE handle, uint32_t result,
                    const HTTP_RESPONSE_S &response, void *record)
{
    // Failures are tracked first, then mapped, and only a mapped code of 0 lets the body be read.
    // Tracking and mapping are separate decisions: a status other than 200 is tracked even if the
    // mapping lets it pass to the reader.
    LOG_INFO("[resp][handle:%u] status = %u.", handle, response.status);
    if (result != 0 || response.status != LOGIN_HTTP_STATUS_OK) {
        // Zeroed because the return value of the trace call is ignored: if it fills nothing in,
        // the tracked fields are still defined.
        HTTP_TRACE_INFO_S trace;
        std::memset(&trace, 0, sizeof(trace));
        (void)HTTPAPI_GetTraceInfo(handle, &trace);
        track_http_error(trace.url, trace.request_id, result, response.status, "");
    }
    const uint32_t code = HandleAndGetErrnoFromHttpRetExt(handle, result, response.status);
    if (code != 0) {
        return code;
    }
    // The text is this function's to free. It is gone before the record is posted, so the reader
    // has to copy whatever it keeps.
    char *text = HTTP_GetStringFromBody(response.body, response.body_len);
    if (text == nullptr) {
        return LOGIN_E_ERR_PARSE_FAILED;
    }
    const uint32_t read = kind.read(text, record);
    LoginFreeSecret(&text);
    return read;
}

// Common end of both asynchronous queries. It fills a zeroed record, posts it, wipes it and
// releases the handle, in that order; `kind` decides which record is meant.
uint32_t CompleteAnswer(const AnswerEvent &kind, ZEL_HTTP_HANDLE handle, uint32_t result,
                        const HTTP_RESPONSE_S *response)
{
    LOG_INFO("eHttpRet:%u", result);
    if (g_bQuorvelDeInited.load(std::memory_order_acquire)) {
        return 0;
    }
    // One answer fills one member, so both kinds share the storage and the zeroing and wiping
    // below cover either.
    union {
        LOGIN_S_REGION_INFO region;
        LOGIN_S_DEVICE_RESOURCE resource;
    } record;
    std::memset(&record, 0, sizeof(record));
    uint32_t code = result;
    if (response == nullptr) {
        // The transfer result as it stands: no answer to map.
        LOG_ERR("[resp][handle:%u]pstHttpRsp is null. enCode = %u.", handle, result);
    } else {
        code = ReadAnswer(kind, handle, result, *response, &record);
    }
    // The record is posted on failure too. The length is kind.size because the union is as large
    // as its bigger member and would overstate the smaller one.
    MsgNotify(kind.event, code, 0, &record, static_cast<uint32_t>(kind.size));
    // Wiped only after MsgNotify has been given the bytes. The handle is released last, since
    // ReadAnswer still needs it for the trace.
    KESO_SecureZero(&record, sizeof(record));
    (void)HTTPAPI_ReleaseHandle(handle);
    return code;
}

// Starts `request`; a refused start is posted with its result and no body.
uint32_t StartAsyn(const LoginRequest &request, uint32_t event)
{
    // Holds nothing of the server's reply, which goes to the request's handler. The event
    // therefore comes from here only if the start was refused.
    LoginAnswer answer;
    const uint32_t result = LoginExchange(request, &answer);
    if (result != 0) {
        LOG_ERR("HTTP_AsynSend failed uiRet:%u", result);
        MsgNotify(event, result, 0, nullptr, 0);
    }
    return result;
}

// ---- the region-control queries ----------------------------------------------

// What tells the two region-control forms apart.
struct RegionControlForm {
    // Identifies the form's event on every path, including the refusal of a null parameter.
    uint32_t event;
    // Builds the path below the session URL, with the conference id already in it.
    std::string (*path)(const LOGIN_S_REGION_CONTROL_PARAM &param);
    const char *token_header;
    const char *password_header;
    // Passed to the region reader, which has to be told which of the two answer layouts to expect.
    uint32_t reader_form;
};

// This form carries the conference id as a path segment; the other form carries it as a query
// parameter.
std::string PlainRegionPath(const LOGIN_S_REGION_CONTROL_PARAM &param)
{
    return RegionRandomPath(param.conf_id);
}

std::string OnlineRegionPath(const LOGIN_S_REGION_CONTROL_PARAM &param)
{
    return "/v2/mms/ncms/conferences/online/region?conf_id=" +
           StringHelper::UrlEncode(LoginFieldText(param.conf_id));
}

// The two rows differ in event, path, header names and answer layout. The steps in
// QueryRegionControl and QueryRegionSyn are the same for both.
const RegionControlForm kRegionControl = {LOGIN_E_EVT_QUERY_REGION_CONTROL_INFO_RESULT, PlainRegionPath,
                                          "Authorization", "password", LOGIN_REGION_FORM_TOP};
const RegionControlForm kRegionControlEx = {LOGIN_E_EVT_QUERY_REGION_CONTROL_INFO_EX_RESULT, OnlineRegionPath,
                                            "X-Auth-Token", "X-Password", LOGIN_REGION_FORM_DATA};

// QuorvelQueryRegionInfoSyn / QuorvelQueryRegionInfoSynEx: the blocking
// region exchange of one form.
uint32_t QueryRegionSyn(const RegionControlForm &form, const LOGIN_S_REGION_CONTROL_PARAM &param,
                        LOGIN_S_REGION_INFO *region)
{
    const std::string url = QuorvelSessionUrl(form.path(param).c_str());
    LOG_INFO("QuorvelQueryRegionInfoSyn, url[%s]", url.c_str());
    // Declared before the headers and the request, so it is destroyed after them: the headers are
    // given a pointer into this text.
    WipedText password(LoginFieldText(param.password));
    LoginHeaders<2> headers;
    headers.Add(form.token_header, g_stQuorvelCtrl.acAccessToken);
    headers.Add(form.password_header, password.c_str());
    LoginRequest request;
    request.url = url;
    request.method = ZEL_HTTP_METHOD_GET;
    request.SetHeaders(headers);
    request.port = g_stQuorvelCtrl.stValidServer.ulPort;
    request.signal_proxy = g_stQuorvelCtrl.ulSignalProxy;
    LoginAnswer answer;
    const uint32_t result = LoginExchangeResult(request, &answer);
    if (result != 0) {
        LOG_ERR("QuorvelQueryRegionInfoSyn failed lRet:%u, enResponse:%u", result, answer.status());
        return result;
    }
    const uint32_t read = JsonParseRegionInfoRes(answer.body(), region, form.reader_form);
    // Only an unreadable body is tracked; other reader errors are simply returned, to be posted by
    // QueryRegionControl.
    if (read == LOGIN_E_ERR_JSON_PARSE_FAILED) {
        LoginTrackParseFailure(url.c_str(), answer);
    }
    return read;
}

// The nonce, then the region; the event always carries the whole record.
uint32_t QueryRegionControl(const RegionControlForm &form, const void *body)
{
    const auto *param = static_cast<const LOGIN_S_REGION_CONTROL_PARAM *>(body);
    // The one path with no record to send: the event goes out with a null body.
    if (param == nullptr) {
        LOG_ERR("body is null ");
        MsgNotify(form.event, LOGIN_E_ERR_PARAM_INVALID, 0, nullptr, 0);
        return LOGIN_E_ERR_PARAM_INVALID;
    }
    LOGIN_S_REGION_CONTROL_INFO info;
    // Cleared in full because both parts are posted whatever happens: when the nonce fails, the
    // region half goes out as zeros.
    std::memset(&info, 0, sizeof(info));
    info.nonce.nonce_type = param->nonce_type;
    uint32_t result = GetNonceInfoByTypeHttp(param->nonce_type, &info.nonce);
    // The region is queried only once the nonce was obtained; otherwise the nonce's error becomes
    // the result of the whole request.
    if (result == 0) {
        result = QueryRegionSyn(form, *param, &info.region);
    }
    // The nonce type also travels as the third argument, where the other events posted here pass
    // 0.
    MsgNotify(form.event, result, param->nonce_type, &info, sizeof(info));
    // Clears the local nonce and region, after the event has been posted from them.
    KESO_SecureZero(&info, sizeof(info));
    return result;
}

} // namespace

// Asynchronous counterpart of the plain region-control query, with the same path and header names
// but no nonce. A refused start is reported by StartAsyn, any other outcome by
// QueryRegionInfoNotify.
uint32_t QuorvelQueryRegionInfo(void *body)
{
    LOG_INFO("start query region info");
    const auto *param = static_cast<const LOGIN_S_REGION_INFO_PARAM *>(body);
    if (param == nullptr) {
        LOG_ERR("body is null ");
        MsgNotify(LOGIN_E_EVT_QUERY_REGION_INFO_RESULT, LOGIN_E_ERR_PARAM_INVALID, 0, nullptr, 0);
        return LOGIN_E_ERR_PARAM_INVALID;
    }
    // Has to outlive the headers, which are given a pointer into it; it is declared first and so
    // destroyed last.
    WipedText password(LoginFieldText(param->password));
    LoginHeaders<2> headers;
    headers.Add("Authorization", g_stQuorvelCtrl.acAccessToken);
    headers.Add("password", password.c_str());
    LoginRequest request = LoginAsynRequest(QuorvelSessionUrl(RegionRandomPath(param->conf_id).c_str()),
                                            QueryRegionInfoNotify, "QueryRegionInfoNotify");
    request.SetHeaders(headers);
    request.signal_proxy = g_stQuorvelCtrl.ulSignalProxy;
    request.tcp_timeout = kRegionTcpTimeoutS;
    request.request_timeout = kRegionRequestTimeoutS;
    return StartAsyn(request, LOGIN_E_EVT_QUERY_REGION_INFO_RESULT);
}

uint32_t QueryRegionInfoNotify(ZEL_HTTP_HANDLE handle, uint32_t result, const HTTP_RESPONSE_S *response,
                               uint32_t)
{
    return CompleteAnswer(kRegionAnswer, handle, result, response);
}

// Nonce and region with the id in the path and the top-level answer layout; blocks until both
// exchanges are done.
uint32_t QuorvelQueryRegionControlInfo(void *body)
{
    return QueryRegionControl(kRegionControl, body);
}

// Same sequence with the online path, the "X-" header names and the data layout, reported under
// its own event.
uint32_t QuorvelQueryRegionControlInfoEx(void *body)
{
    return QueryRegionControl(kRegionControlEx, body);
}

// Takes no input, so there is nothing to refuse. It goes to the register server rather than the
// session's server, and sets neither the proxy flag nor the time limits.
uint32_t QuorvelQueryDeviceResource(void *)
{
    LoginHeaders<2> headers;
    headers.Add("Content-Type", LOGIN_JSON_CONTENT_TYPE);
    headers.Add("X-Auth-Token", g_stQuorvelCtrl.acAccessToken);
    LoginRequest request = LoginAsynRequest(
        LoginHttpsUrl(g_stRegisterServer.acServer, g_stRegisterServer.ulPort, "/v1/usg/dcs/member/resource"),
        QueryDeviceResourceNotify, "QueryDeviceResourceNotify");
    request.SetHeaders(headers);
    return StartAsyn(request, LOGIN_E_EVT_QUERY_DEVICE_RESOURCE_RESULT);
}

// Ends like the region answer; kDeviceResourceAnswer alone makes the shared completion read and
// post the resource record.
uint32_t QueryDeviceResourceNotify(ZEL_HTTP_HANDLE handle, uint32_t result, const HTTP_RESPONSE_S *response,
                                   uint32_t)
{
    return CompleteAnswer(kDeviceResourceAnswer, handle, result, response);
}
