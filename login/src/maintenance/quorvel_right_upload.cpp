// quorvel_right_upload.cpp - the upload addresses (requests 12, 31, 49: one
// blocking exchange) and the configuration file (request 13: an address
// query, then the file, both asynchronous).
#include <cstring>
#include <map>
#include <mutex>
#include <string>

#include <json/json.h>

#include "commlib.h"
#include "core/login_log.h"
#include "core/login_msg.h"
#include "core/login_settings.h"
#include "core/login_text.h"
#include "maintenance/quorvel_right_maintenance.h"
#include "maintenance/quorvel_right_maintenance_int.h"
#include "readers/login_xml_maintenance.h"
#include "zel_cfg.h"
#include "zel_login/codes.h"
#include "zel_login/maintenance.h"

namespace
{

// One path serves all three upload requests; what differs between them is the host and the netType
// and fileName in the body.
constexpr const char *kUploadPath = "/v1/usg/tms/softterm/logfile/new-yrnpath";
// Only DownloadYRNConfig applies these two limits. The address query before it keeps whatever
// LoginAsynRequest put in the request.
constexpr uint32_t kConfigFileTcpTimeoutS = 20;
constexpr uint32_t kConfigFileRequestTimeoutS = 60;
// Used when the terminal has no configured class. 8 lies outside the inner classes 0, 1, 9 and 10,
// so such a terminal keeps the net type its caller asked for.
constexpr uint32_t kDefaultNetClass = 8;

// ---- the upload-path exchange ----------------------------------------------------

struct UploadTarget {
    // Host alone: the port is taken from the session's valid server whichever host is named here.
    std::string host;
    uint32_t netType;
    // Joined to fileName with one "/", so "feedback" and "a.zip" are sent as "feedback/a.zip".
    std::string folder;
    std::string fileName;
};

// Outcome of the exchange: the result and whether it was the reader's.
struct UploadOutcome {
    uint32_t result = 0;
    uint32_t status = 0;
    // Set when the exchange worked but the reader refused the answer. That failure is already
    // logged and tracked in UploadPathExchange, so callers skip their own error log; they still
    // post the event.
    bool readerFailed = false;
};

// Blocks the calling thread until the server has answered. It posts no event itself: callers do
// that from the returned outcome. The record behind `result` is handed to the reader only after a
// successful exchange, so on a failed one it still holds what the caller put there.
UploadOutcome UploadPathExchange(const UploadTarget &target, LOGIN_S_UPLOAD_INFO_RESULT *result)
{
    const std::string url = LoginHttpsUrl(target.host, g_stQuorvelCtrl.stValidServer.ulPort, kUploadPath);
    Json::Value body;
    // Sent as a JSON string, not a number: 1 becomes "1".
    body["netType"] = std::to_string(target.netType);
    body["termType"] = g_stQuorvelCtrl.acSoftwareType;
    body["fileName"] = target.folder + "/" + target.fileName;
    const std::string text = MaintenanceCompactJson(body);
    LOG_INFO("url: %s, body: %s", url.c_str(), text.c_str());

    LoginHeaders<2> headers;
    headers.Add("X-Auth-Token", g_stQuorvelCtrl.acAccessToken);
    headers.Add("Content-Type", LOGIN_JSON_CONTENT_TYPE);
    LoginRequest request = MaintenanceRequest(url, ZEL_HTTP_METHOD_POST, headers);
    // The request holds a pointer to this local, so it must stay in scope until
    // LoginExchangeResult has returned.
    const tagHTTP_HEADER_EX jwt{"X-JWT-Authorization", g_stQuorvelCtrl.jwt.get()};
    // Without a held JWT the extra header is left out altogether rather than sent with a null
    // value.
    if (jwt.value != nullptr) {
        request.headers_ex = &jwt;
        request.header_ex_count = 1;
    }
    request.SetBody(text);

    UploadOutcome outcome;
    LoginAnswer answer;
    outcome.result = LoginExchangeResult(request, &answer);
    outcome.status = answer.status();
    // readerFailed is still false here, which tells the caller to log the result together with the
    // HTTP status.
    if (outcome.result != 0) {
        return outcome;
    }
    // From here the result is the reader's, while status keeps the HTTP status of the exchange.
    outcome.result = JsonParseUploadInfoRes(answer.body(), result);
    LOG_INFO("JsonParseUploadInfoRes ulRet:%u", outcome.result);
    if (outcome.result != 0) {
        outcome.readerFailed = true;
        LoginTrackParseFailure(url.c_str(), answer);
    }
    return outcome;
}

// Requests 31 and 49: every outcome posts the whole result record.
uint32_t RequestYrnUploadInfoCommon(const LOGIN_S_YRN_UPLOAD_PARAM &context,
                                    LOGIN_S_UPLOAD_INFO_RESULT *result, uint32_t event)
{
    // On a local deployment, classes 0, 1, 9 and 10 force net type 1 over the caller's value. With
    // class 9 and a requested type of 3, a local deployment sends 1 and another one sends 3; with
    // class 8, 3 is sent in both cases.
    const int32_t netClass = ZelGetGlobalInt32CfgWithDefVal(CFG_TERMINAL_NET_CLASS, kDefaultNetClass);
    const bool innerClass = netClass == 0 || netClass == 1 || netClass == 9 || netClass == 10;
    const uint32_t netType = innerClass && LoginIsLocalDeployment() ? 1u : context.net_type;
    const UploadOutcome outcome =
        UploadPathExchange({g_stQuorvelCtrl.stValidServer.acServer, netType, LoginFieldText(context.folder),
                            LoginFieldText(context.file_name)},
                           result);
    // A reader failure falls through both branches without a log line, because UploadPathExchange
    // has already written one.
    if (outcome.result != 0 && !outcome.readerFailed) {
        LOG_ERR("failed lRet:%u, enResponse:%u", outcome.result, outcome.status);
    } else if (outcome.result == 0) {
        LOG_INFO("RequestYrnUploadInfoCommon done.");
    }
    // The record goes out on failure too, so the echo fields that RequestUploadKeyLogUrl fills in
    // beforehand reach the receiver even if the exchange never got an answer.
    MsgNotify(event, outcome.result, 0, result, sizeof(*result));
    return outcome.result;
}

// ---- the configuration file --------------------------------------------------------

// What the file download needs of the session, copied when request 13
// starts: the transfer thread reads no session value.
struct ConfigFileRoute {
    // Redirects the file transfer only when it is 1 and yrnProxy is not empty; see
    // DownloadYRNConfig.
    uint32_t signalProxy = 0;
    std::string yrnProxy;
};

// Routes by the user word of their address query.
std::mutex g_routesMutex;
// An entry lives from KeepRoute until the address answer takes it, or until a refused start takes
// it back. The requesting thread and the transfer thread both use the map, so access goes through
// g_routesMutex.
std::map<uint32_t, ConfigFileRoute> g_routes;
// Incremented before use and under the same lock, so the first word handed out is 1.
uint32_t g_nextRoute = 0;

// Stores a copy of the route and returns the word that travels with the request as its user word.
uint32_t KeepRoute(const ConfigFileRoute &route)
{
    std::lock_guard<std::mutex> lock(g_routesMutex);
    const uint32_t word = ++g_nextRoute;
    g_routes[word] = route;
    return word;
}

// Removes the entry as it returns it, so a word works once. An unknown word gives a default route,
// signalProxy 0 and no proxy address, which means a direct download.
ConfigFileRoute TakeRoute(uint32_t word)
{
    std::lock_guard<std::mutex> lock(g_routesMutex);
    ConfigFileRoute route;
    auto it = g_routes.find(word);
    if (it != g_routes.end()) {
        // Copied out before the erase, which invalidates the iterator.
        route = it->second;
        g_routes.erase(it);
    }
    return route;
}

// Second and last step of request 13, on the transfer thread. Once the answer is taken, exactly
// one of three events follows: empty answer, text too large, or the file text itself.
uint32_t GetYRNConfigFileRspNotify(ZEL_HTTP_HANDLE handle, uint32_t result, const HTTP_RESPONSE_S *response,
                                   uint32_t)
{
    if (g_bQuorvelDeInited.load()) {
        return 0;
    }
    AsynText text;
    // On false the handler leaves at once: it posts nothing more and does not reach
    // AsynAnswerDone, which belongs to the path where the answer was taken.
    if (!AsynAnswerTake(handle, result, response, LOGIN_E_EVT_DOWNLOAD_YRN_CONFIG_RESULT,
                        LOGIN_E_ERR_EMPTY_RESPONSE, &text)) {
        return 0;
    }
    // The length excludes the terminating null, which the event body has to carry, hence the + 1
    // below. A text of LOGIN_MSG_MAX_BODY - 1 bytes still fits; one byte more is refused, not cut.
    const size_t size = text.size();
    if (size == 0) {
        MsgNotify(LOGIN_E_EVT_DOWNLOAD_YRN_CONFIG_RESULT, LOGIN_E_ERR_EMPTY_RESPONSE, 0, nullptr, 0);
    } else if (size + 1 > LOGIN_MSG_MAX_BODY) {
        LOG_ERR("config file too large: %zu", size);
        MsgNotify(LOGIN_E_EVT_DOWNLOAD_YRN_CONFIG_RESULT, LOGIN_E_ERR_MSG_TOO_LARGE, 0, nullptr, 0);
    } else {
        MsgNotify(LOGIN_E_EVT_DOWNLOAD_YRN_CONFIG_RESULT, 0, 0, text.get(), static_cast<uint32_t>(size + 1));
    }
    // Comes after MsgNotify, once the text is no longer needed.
    AsynAnswerDone(handle);
    return 0;
}

// Starts the file transfer; the file itself arrives in GetYRNConfigFileRspNotify. An empty address
// returns 1 without an event, a case the address handler rules out beforehand by posting a parse
// failure.
uint32_t DownloadYRNConfig(const std::string &address, const ConfigFileRoute &route)
{
    if (address.empty()) {
        LOG_ERR("invalid url");
        return 1;
    }
    // Both conditions are needed, since there is nothing to rewrite the address to without a
    // proxy. With signalProxy 1 and an empty yrnProxy the address is used as received.
    const bool viaProxy = route.signalProxy == 1 && !route.yrnProxy.empty();
    const std::string url = viaProxy ? StringHelper::ReplaceDomain(address, route.yrnProxy) : address;
    LoginRequest request = LoginAsynRequest(url, GetYRNConfigFileRspNotify, "GetYRNConfigFileRspNotify");
    // Follows viaProxy rather than route.signalProxy, so the flag is set only when the domain was
    // replaced as well.
    request.signal_proxy = viaProxy ? 1 : 0;
    request.tcp_timeout = kConfigFileTcpTimeoutS;
    request.request_timeout = kConfigFileRequestTimeoutS;
    LoginAnswer answer;
    const uint32_t sent = LoginExchange(request, &answer);
    if (sent != 0) {
        LOG_ERR("DownloadYRNConfig failed ulRet:%u, requestid:%s", sent, answer.request_id());
        // A refused start is reported as the download event, not the address event, because the
        // address query itself had succeeded.
        MsgNotify(LOGIN_E_EVT_DOWNLOAD_YRN_CONFIG_RESULT, sent, 0, nullptr, 0);
    }
    return sent;
}

// First answer of request 13. On success it posts no address event: the receiver hears of the
// outcome through the download event instead.
uint32_t GetYRNConfigAddrRspNotify(ZEL_HTTP_HANDLE handle, uint32_t result, const HTTP_RESPONSE_S *response,
                                   uint32_t userWord)
{
    // Taken before the stop check, so the entry leaves the map on each way out of this handler.
    const ConfigFileRoute route = TakeRoute(userWord);
    if (g_bQuorvelDeInited.load()) {
        return 0;
    }
    constexpr uint32_t event = LOGIN_E_EVT_REQUEST_YRN_CONGIG_INFO_RESULT;
    AsynText text;
    if (!AsynAnswerTake(handle, result, response, event, LOGIN_E_ERR_EMPTY_RESPONSE, &text)) {
        return 0;
    }
    std::string address;
    // A missing text leaves `read` at 0, so the branches below must test the text before they look
    // at `read`.
    const uint32_t read = text.get() != nullptr ? JsonParseYRNConfigInfo(text.get(), &address) : 0;
    LOG_INFO("YRN config response url: %s", LogStream::FilterWord(address, LOG_REG_URL).c_str());
    if (text.get() == nullptr) {
        // A well-formed answer that names no address counts as a parse failure too, even though
        // the reader returned 0.
        MsgNotify(event, LOGIN_E_ERR_EMPTY_RESPONSE, 0, nullptr, 0);
    } else if (read != 0 || address.empty()) {
        LOG_ERR("JsonParseYRNConfigInfo failed:%u", read);
        MsgNotify(event, LOGIN_E_ERR_JSON_PARSE_FAILED, 0, nullptr, 0);
    } else {
        (void)DownloadYRNConfig(address, route);
    }
    AsynAnswerDone(handle);
    return 0;
}

} // namespace

// A null body is refused by the return value alone, without an event. Of the upload requests, this
// is the one whose host can come from the local take-over setting.
uint32_t RequestUploadInfo(void *body)
{
    const auto *p = static_cast<const LOGIN_S_UPLOAD_INFO_PARAM *>(body);
    if (p == nullptr) {
        LOG_ERR("body is null ");
        return LOGIN_E_ERR_PARAM_INVALID;
    }
    LOG_INFO("is_logined:%u, server:%s port:%u", p->is_logined, LoginFieldText(p->server_addr).c_str(),
             p->server_port);
    std::string host = g_stQuorvelCtrl.stValidServer.acServer;
    if (ZelGetGlobalInt32CfgWithDefVal(CFG_LOCAL_TAKEOVER_MODE, 0) != 0) {
        // Zeroed, and with its last byte kept back from the read, so the text stays terminated
        // even when the setting fills the buffer.
        char takeover[CFG_LOCAL_TAKEOVER_SERVER_SIZE] = {0};
        ZelGetGlobalCfg(CFG_LOCAL_TAKEOVER_SERVER, takeover, sizeof(takeover) - 1);
        // A site that supports take-over names no server until one is set:
        // until then the session's server answers, not an empty host.
        if (takeover[0] != '\0') {
            host = takeover;
        }
    }
    LOGIN_S_UPLOAD_INFO_RESULT result{};
    // The file type is sent as the net type directly; the override for inner classes in
    // RequestYrnUploadInfoCommon does not apply here.
    const UploadOutcome outcome =
        UploadPathExchange({host, p->file_type, "feedback", LoginFieldText(p->file_name)}, &result);
    if (outcome.result != 0) {
        if (!outcome.readerFailed) {
            LOG_ERR("RequestUploadInfo failed lRet:%u, enResponse:%u", outcome.result, outcome.status);
        }
        // Unlike the common path of the other two upload requests, a failure here carries no
        // record.
        MsgNotify(LOGIN_E_EVT_REQUEST_UPLOAD_INFO_RESULT, outcome.result, 0, nullptr, 0);
        return outcome.result;
    }
    MsgNotify(LOGIN_E_EVT_REQUEST_UPLOAD_INFO_RESULT, 0, 0, &result, sizeof(result));
    return 0;
}

// Recasts its parameter as a YRN upload so that it can share RequestYrnUploadInfoCommon, and fills
// the echo part of the result before the exchange starts.
uint32_t RequestUploadKeyLogUrl(void *body)
{
    const auto *p = static_cast<const LOGIN_S_KEYLOG_URL_PARAM *>(body);
    if (p == nullptr) {
        LOG_ERR("body is null ");
        return LOGIN_E_ERR_PARAM_INVALID;
    }
    LOG_INFO("IN");
    LOGIN_S_YRN_UPLOAD_PARAM context{};
    // Only the low byte becomes the net type: a func_type of 0x102 gives 2. The result record
    // below takes the unmasked value.
    context.net_type = static_cast<uint8_t>(p->func_type & 0xffu);
    (void)LoginCopyTextLogged(context.folder, "sdk_abstract_log");
    (void)LoginCopyTextLogged(context.file_name, LoginFieldText(p->file_name).c_str());
    LOGIN_S_UPLOAD_INFO_RESULT result{};
    result.func_type = p->func_type;
    result.echo_value = p->echo_value;
    (void)LoginCopyTextLogged(result.echo_text, LoginFieldText(p->echo_text).c_str());
    (void)LoginCopyTextLogged(result.file_name, LoginFieldText(p->file_name).c_str());
    return RequestYrnUploadInfoCommon(context, &result, LOGIN_E_EVT_REQUEST_UPLOAD_KEYLOG_URL_RESULT);
}

// The body already has the form the common path takes, so it is passed on unchanged with a zeroed
// record. A null body returns an error without an event.
uint32_t RequestAudioFrequencyUploadInfo(void *body)
{
    LOG_INFO("loginRequestUploadAudioFrequencyUrl");
    const auto *p = static_cast<const LOGIN_S_YRN_UPLOAD_PARAM *>(body);
    if (p == nullptr) {
        LOG_ERR("body is null ");
        return LOGIN_E_ERR_PARAM_INVALID;
    }
    LOGIN_S_UPLOAD_INFO_RESULT result{};
    return RequestYrnUploadInfoCommon(*p, &result, LOGIN_E_EVT_REQUEST_YRN_URL_RESULT);
}

// Starts the address query. The body is only tested for null and its contents are not read. A
// refused start still returns 0, so the caller learns of it from the event alone.
uint32_t RequestYRNConfigInfo(void *body)
{
    if (body == nullptr) {
        LOG_ERR("body is null ");
        return LOGIN_E_ERR_PARAM_INVALID;
    }
    const std::string url = QuorvelSessionUrl("/v1/usg/tms/softterm/cfgfile/new-yrnpath") +
                            "?termType=" + StringHelper::UrlEncode(g_stQuorvelCtrl.acSoftwareType);
    const LoginSettings settings = LoginSettingsSnapshot();
    LoginHeaders<2> headers;
    headers.Add("X-Auth-Token", g_stQuorvelCtrl.acAccessToken);
    headers.Add("X-Device-ID", LoginFieldText(settings.init.device_id).c_str());
    const tagHTTP_HEADER_EX jwt{"X-JWT-Authorization", g_stQuorvelCtrl.jwt.get()};
    LOG_INFO("RequestYRNConfigInfoExc useSignalProxy:%u", g_stQuorvelCtrl.ulSignalProxy);

    // Session values are read here, on the requesting thread, and travel to the download as a
    // copy.
    ConfigFileRoute route;
    route.signalProxy = g_stQuorvelCtrl.ulSignalProxy;
    route.yrnProxy = g_stQuorvelCtrl.acYrnProxyAddr;
    LoginRequest request = LoginAsynRequest(url, GetYRNConfigAddrRspNotify, "GetYRNConfigAddrRspNotify");
    request.SetHeaders(headers);
    if (jwt.value != nullptr) {
        request.headers_ex = &jwt;
        request.header_ex_count = 1;
    }
    request.signal_proxy = g_stQuorvelCtrl.ulSignalProxy;
    // Must be stored before the send: the answer may run on the transfer thread before
    // LoginExchange returns, and would then find no route and lose the proxy choice.
    request.user_word = KeepRoute(route);
    LoginAnswer answer;
    const uint32_t sent = LoginExchange(request, &answer);
    // No answer handler will claim the route after a refused start, so it is taken back here;
    // otherwise the entry would stay in the map.
    if (sent != 0) {
        (void)TakeRoute(request.user_word);
        LOG_ERR("HTTP_AsynSend failed ret:%u", sent);
        MsgNotify(LOGIN_E_EVT_REQUEST_YRN_CONGIG_INFO_RESULT, sent, 0, nullptr, 0);
    }
    return 0;
}
