// quorvel_right_tempuser.cpp - temporary users (requests 7 and 8): the
// anonymous authentication at the conference-management server gives a site
// and a one-time random (stage one, request 7 only); the random is then
// exchanged at that site for the conference parameters or a temporary
// account, answered in XML (stage two).
//
// Threads: worker thread only.
#include "guest/quorvel_right_guest.h"

#include <cstring>
#include <string>

#include "commlib.h"
#include "core/login_log.h"
#include "core/login_msg.h"
#include "guest/quorvel_right_guest_int.h"
#include "http/login_common.h"
#include "http/login_common_exchange.h"
#include "keso.h"
#include "readers/login_xml_guest.h"
#include "readers/quorvel_xml.h"
#include "signin/quorvel_right.h"
#include "track.h"
#include "zel_login/codes.h"
#include "zel_login/guest.h"

namespace
{

// A stage-one error that the tracking library is not told about.
constexpr uint32_t kUntrackedStageOneError = 111070009;
// The port the sender is given for a site; the URL's own port, when it has
// one, decides the connection.
constexpr uint32_t kSitePort = 443;

void PostTempuser(uint32_t result, const LOGIN_S_TEMPUSER_INFO *info)
{
    MsgNotify(LOGIN_E_EVT_GET_TEMPUSER_RESULT, result, 0, info, info != nullptr ? sizeof(*info) : 0);
}

// The site part of site_url: after its first "://", else all of it.
std::string SiteHostPart(const LOGIN_S_RANDOM_PARAM &random)
{
    const std::string site = LoginFieldText(random.site_url);
    const size_t scheme = site.find("://");
    return scheme == std::string::npos ? site : site.substr(scheme + 3);
}

// Reads the site's XML answer into `info` and posts the event: the result
// code first, then the conference parameters or the account.
uint32_t ReadSiteAnswer(const char *xml, uint32_t registe, LOGIN_S_TEMPUSER_INFO *info)
{
    uint32_t ret = XmlParseResultCodeAndDesc(xml, info);
    LOG_INFO("resultcode = %u, resultDesc = %s, ulRet = %u", info->result_code, info->result_desc, ret);
    if (ret != 0 || info->result_code != 0) {
        ret = ret != 0 ? ret : info->result_code;
        PostTempuser(ret, info);
        return ret;
    }
    if (registe == 0) {
        ret = XmlParseBigParamConfInfo(xml, info);
        if (ret != 0) {
            LOG_ERR("XmlParseBigParamConfInfo fail, ret:%u", ret);
        }
        PostTempuser(ret, info);
        return ret;
    }
    (void)XmlParseTempuserAccountInfo(xml, info);
    if (info->account[0] == '\0') {
        PostTempuser(0, nullptr); // the site gave no account
        return 0;
    }
    LOG_INFO("get temp account");
    (void)XmlParseTempuserConfInfo(xml, info);
    PostTempuser(0, info);
    return 0;
}

// Stage two on `random`; posts the result event.
uint32_t TempuserFromRandom(const LOGIN_S_RANDOM_PARAM &random)
{
    const std::string url = "https://" + SiteHostPart(random) + "/getClientParam.action?client=" +
                            StringHelper::UrlEncode(GuestClientType(random.client_type)) +
                            "&registe=" + std::to_string(random.registe);
    if (!GuestUrlFits(url)) {
        PostTempuser(LOGIN_E_ERR_PARAM_INVALID, nullptr);
        return LOGIN_E_ERR_PARAM_INVALID;
    }
    LoginHeaders<2> headers;
    headers.Add("Content-Type", "application/x-www-form-urlencoded; charset=UTF-8");
    headers.Add("X-Auth-Token", g_stQuorvelCtrl.acAccessToken);
    const WipedText form("random=" + StringHelper::UrlEncode(LoginFieldText(random.random)) +
                         "&idPrefix=" + StringHelper::UrlEncode(LoginFieldText(random.id_prefix)));
    LoginRequest request;
    request.url = url;
    request.method = ZEL_HTTP_METHOD_POST;
    request.SetHeaders(headers);
    request.SetBody(form.str());
    request.port = kSitePort;
    request.track = 0;
    LoginAnswer answer;
    const uint32_t sent = LoginExchange(request, &answer);
    LOG_INFO("ulRet = %u, enResponse = %u, szRequstID = %s", sent, answer.status(), answer.request_id());
    GuestNotifyAction(url);
    const uint32_t ret = TryGetErrnoFromHttpRetExt(sent, answer.status());
    if (ret != 0) {
        LOG_ERR("HTTP_SynSend failed ulRet:%u, enResponse:%u", ret, answer.status());
        PostTempuser(ret, nullptr);
        return ret;
    }
    LOGIN_S_TEMPUSER_INFO info{};
    const uint32_t result = ReadSiteAnswer(answer.body(), random.registe, &info);
    KESO_SecureZero(&info, sizeof(info));
    return result;
}

// Stage one: the site and the random for `param`, into `random`. Posts the
// result event itself when it fails.
uint32_t SiteRandomFromConfinfo(const LOGIN_S_CONFINFO_PARAM &param, LOGIN_S_RANDOM_PARAM *random)
{
    const std::string url = GuestUrl(LoginFieldText(param.server_url), param.server_port,
                                     "/v1/mmc/management/conferences/anonymous/auth",
                                     {{"conferenceID", LoginFieldText(param.conf_id)},
                                      {"guestWaiting", std::to_string(GuestWaitingFlag())}});
    if (!GuestUrlFits(url)) {
        PostTempuser(LOGIN_E_ERR_PARAM_INVALID, nullptr);
        return LOGIN_E_ERR_PARAM_INVALID;
    }
    LoginHeaders<1> headers;
    headers.Add("X-Password", LoginFieldText(param.conf_pwd).c_str()); // only when there is one
    LoginRequest request;
    request.url = url;
    request.SetHeaders(headers);
    request.port = param.server_port;
    request.track = 0;
    LoginAnswer answer;
    const uint32_t sent = LoginExchange(request, &answer);
    GuestNotifyAction(url);
    uint32_t ret = TryGetErrnoFromHttpRetExt(sent, answer.status());
    if (ret != 0) {
        LOG_ERR("HTTP_SynSend failed ulRet:%u", ret);
        PostTempuser(ret, nullptr);
        return ret;
    }
    ret = JsonParseCMSRandomResult(answer.body(), random);
    if (ret == 0 && (random->site_url[0] == '\0' || random->random[0] == '\0')) {
        LOG_ERR("no site or random in the answer");
        ret = LOGIN_E_ERR_JSON_PARSE_FAILED; // stage two would go to no site
    }
    if (ret == 0) {
        return 0;
    }
    if (ret != kUntrackedStageOneError) {
        track_http_error(url.c_str(), answer.request_id(), LOGIN_TRACK_PARSE_FAILED, LOGIN_HTTP_STATUS_OK,
                         "");
    }
    LOGIN_S_TEMPUSER_INFO info{};
    info.result_code = random->error_code;
    (void)LoginCopyField(info.result_desc, sizeof(info.result_desc), random->error_msg,
                         sizeof(random->error_msg));
    PostTempuser(ret, &info);
    return ret;
}

} // namespace

uint32_t GetTempuserFromConfinfo(void *body)
{
    if (body == nullptr) {
        LOG_ERR("body is null ");
        return LOGIN_E_ERR_PARAM_INVALID;
    }
    auto *param = static_cast<LOGIN_S_CONFINFO_PARAM *>(body);
    LOG_INFO("start get tempuser, server:%s", LoginFieldText(param->server_url).c_str());
    LOGIN_S_RANDOM_PARAM random{};
    uint32_t ret = SiteRandomFromConfinfo(*param, &random);
    if (ret == 0) {
        random.client_type = param->client_type;
        random.registe = param->registe;
        ret = TempuserFromRandom(random);
    }
    KESO_SecureZero(&random, sizeof(random));
    KESO_SecureZero(param, sizeof(*param));
    return ret;
}

uint32_t GetTempuserFromRandom(void *body)
{
    if (body == nullptr) {
        LOG_ERR("body is null ");
        return LOGIN_E_ERR_PARAM_INVALID;
    }
    auto *random = static_cast<LOGIN_S_RANDOM_PARAM *>(body);
    const uint32_t ret = TempuserFromRandom(*random);
    KESO_SecureZero(random, sizeof(*random));
    return ret;
}
