// quorvel_right_anonymous.cpp - the anonymous dialogue (requests 71 to 76):
// five exchanges with the anonymous server over one frame and one row table,
// and the request that sets that server.
//
// Threads: worker thread only, like the anonymous server it keeps.
#include "guest/quorvel_right_guest.h"

#include <cstring>
#include <iterator>
#include <string>
#include <vector>

#include "commlib.h"
#include "core/login_log.h"
#include "core/login_msg.h"
#include "guest/quorvel_right_guest_int.h"
#include "http/login_common.h"
#include "http/login_common_exchange.h"
#include "keso.h"
#include "readers/login_xml_guest.h"
#include "signin/quorvel_right.h"
#include "zel_login/codes.h"
#include "zel_login/guest.h"

namespace
{

// The size of the send-SMS event's text.
constexpr size_t kSmsTextSize = 256;

// One exchange, built from its request record.
struct AnonymousRequest {
    // The builders that send a body overwrite this with POST; the others rely on the default.
    uint32_t method = ZEL_HTTP_METHOD_GET;
    std::string url;
    LoginHeaders<2> headers;
    WipedText body; // empty: no body
};

using BuildFn = void (*)(const void *param, AnonymousRequest *request);
using ReadFn = uint32_t (*)(const char *body, void *record);

// What one step of the dialogue does; the frame is AnonymousExchange.
struct AnonymousStep {
    const char *name; // names the step in its log lines
    uint32_t event;
    // Bytes of the caller's record that AnonymousExchange wipes once build has run; it must be the
    // size of the type that build casts to.
    size_t paramSize;
    // Size of the zeroed record that read fills and the event carries; it must cover the type that
    // read casts to, because read gets only a bare pointer.
    size_t resultSize;
    BuildFn build;
    ReadFn read;
    bool smsStatusRule; // send SMS: only a 500 answer is read, 200 is success as it stands
};

// Reads the stored server at the moment of the call, so a builder that changes the server has to
// do so before it asks for a URL.
std::string AnonymousUrl(const char *path, std::initializer_list<GuestQueryValue> query = {})
{
    return GuestUrl(g_stAnonymousServer.acServer, g_stAnonymousServer.ulPort, path, query);
}

void BuildAuthConf(const void *param, AnonymousRequest *r)
{
    const auto &p = *static_cast<const LOGIN_S_ANONYMOUS_AUTH_PARAM *>(param);
    // The conference id travels in the query but the password in a header, which keeps it out of
    // the URL that AnonymousExchange later passes to GuestNotifyAction.
    r->url = AnonymousUrl(
        "/v1/mmc/management/conferences/anonymous/authConf",
        {{"conferenceID", LoginFieldText(p.conf_id)}, {"guestWaiting", std::to_string(GuestWaitingFlag())}});
    r->headers.AddEvenEmpty("X-Password", LoginFieldText(p.conf_pwd).c_str()); // sent also when empty
}

void BuildSendSms(const void *param, AnonymousRequest *r)
{
    const auto &p = *static_cast<const LOGIN_S_ANONYMOUS_SMS_PARAM *>(param);
    r->method = ZEL_HTTP_METHOD_POST;
    r->url = AnonymousUrl("/v1/mmc/management/conferences/anonymous/sms");
    LOG_INFO("acURL = %s", r->url.c_str());
    r->headers.Add("content-type", "application/json");
    // The values fill the %s marks in order, so template and list must change together. Each text
    // passes through GuestJson because the template itself supplies only the surrounding quotes.
    r->body = WipedText(GuestFill(
        "{\"random\":\"%s\",\"smsNumber\":\"%s\",\"country\":\"%s\",\"sliderToken\":\"%s\"}",
        {GuestJson(LoginFieldText(p.random).c_str()), GuestJson(LoginFieldText(p.smsNumber).c_str()),
         GuestJson(LoginFieldText(p.country).c_str()), GuestJson(LoginFieldText(p.sliderToken).c_str())}));
}

void BuildGetSlider(const void *param, AnonymousRequest *r)
{
    const auto &p = *static_cast<const LOGIN_S_ANONYMOUS_SLIDER_PARAM *>(param);
    r->url = AnonymousUrl("/v1/mmc/management/conferences/slideverifycode/get",
                          {{"client", LoginFieldText(p.client)}});
    r->headers.Add("X-Random", LoginFieldText(p.random).c_str());
}

void BuildCheckSlider(const void *param, AnonymousRequest *r)
{
    const auto &p = *static_cast<const LOGIN_S_ANONYMOUS_CHECK_SLIDER_PARAM *>(param);
    r->method = ZEL_HTTP_METHOD_POST;
    r->url = AnonymousUrl("/v1/mmc/management/conferences/slideverifycode/check");
    r->headers.Add("content-type", "application/json");
    // pointX and slideTime stand without quotes in the template and so arrive as JSON numbers;
    // only the two texts need GuestJson.
    r->body =
        WipedText(GuestFill("{\"token\":\"%s\",\"pointX\":%s,\"slideTime\":%s,\"random\":\"%s\"}",
                            {GuestJson(LoginFieldText(p.token).c_str()), std::to_string(p.pointX),
                             std::to_string(p.slideTime), GuestJson(LoginFieldText(p.random).c_str())}));
}

void BuildGetConfInfo(const void *param, AnonymousRequest *r)
{
    const auto &p = *static_cast<const LOGIN_S_ANONYMOUS_CONF_INFO_PARAM *>(param);
    const uint32_t waiting = GuestWaitingFlag();
    LOG_INFO("autoRegMode = %d, isSupportGuestWaiting = %u, overSeasVerifyPolicy=%d", p.autoRegMode, waiting,
             p.overSeasVerifyPolicy);
    // This request names the anonymous server for itself and the later ones.
    (void)LoginCopyField(g_stAnonymousServer.acServer, sizeof(g_stAnonymousServer.acServer), p.server,
                         sizeof(p.server));
    // Server and port must both be stored before AnonymousUrl runs below, since it builds from the
    // stored pair, and AnonymousExchange reads the same port again for the request. The pair stays
    // stored whatever the outcome of this exchange, so later steps go to it as well.
    g_stAnonymousServer.ulPort = p.port;
    r->method = ZEL_HTTP_METHOD_POST;
    r->url = AnonymousUrl("/v1/mmc/management/conferences/anonymous/clientParams");
    LOG_INFO("acURL = %s", r->url.c_str());
    r->headers.Add("content-type", "application/json");
    r->headers.Add("x-token-type", "LongTicket");
    // The three numeric settings are written without quotes, while noneSipVerify is a fixed JSON
    // string "true" and not a JSON boolean. The guestWaiting value is the one logged above, read
    // once so that log and body agree.
    r->body = WipedText(GuestFill(
        "{\"random\":\"%s\",\"verifyCode\":\"%s\",\"uuid\":\"%s\",\"userAgent\":\"%s\",\"autoRegMode\":%s,"
        "\"guestWaiting\":%s,\"overSeasVerifyPolicy\":%s, \"noneSipVerify\":\"%s\"}",
        {GuestJson(LoginFieldText(p.random).c_str()), GuestJson(LoginFieldText(p.verifyCode).c_str()),
         GuestJson(LoginFieldText(p.uuid).c_str()), GuestJson(LoginFieldText(p.userAgent).c_str()),
         std::to_string(p.autoRegMode), std::to_string(waiting), std::to_string(p.overSeasVerifyPolicy),
         "true"}));
}

uint32_t ReadAuthConf(const char *body, void *record)
{
    // The cast holds only because kAuthConf pairs this reader with the size of the same struct;
    // the other readers depend on their own rows in the same way.
    return LoginJsonParseAnonymousAuthResult(body, static_cast<LOGIN_S_ANONYMOUS_AUTH_RESULT *>(record));
}
uint32_t ReadSendSms(const char *body, void *record)
{
    // Here the record is a plain character buffer. Its size comes from kSendSms.resultSize, which
    // is also kSmsTextSize, so the limit given to the reader matches what was allocated.
    return LoginJsonParseAnonymousSendSMSResult(body, static_cast<char *>(record), kSmsTextSize);
}
uint32_t ReadGetSlider(const char *body, void *record)
{
    return LoginJsonParseAnonymousGetSliderResult(body,
                                                  static_cast<LOGIN_S_ANONYMOUS_SLIDER_RESULT *>(record));
}
uint32_t ReadCheckSlider(const char *body, void *record)
{
    return LoginJsonParseAnonymousCheckSliderResult(
        body, static_cast<LOGIN_S_ANONYMOUS_CHECK_SLIDER_RESULT *>(record));
}
uint32_t ReadGetConfInfo(const char *body, void *record)
{
    return LoginJsonParseAnonymousGetConfInfoResult(body,
                                                    static_cast<LOGIN_S_ANONYMOUS_CONF_DETAIL *>(record));
}

// clang-format off
const AnonymousStep kAuthConf = {"AnonymouseAuthConf", LOGIN_E_EVT_ANONYMOUSE_AUTH_CONF_RESULT,
    sizeof(LOGIN_S_ANONYMOUS_AUTH_PARAM), sizeof(LOGIN_S_ANONYMOUS_AUTH_RESULT), BuildAuthConf, ReadAuthConf, false};
// The one row with smsStatusRule set: it changes both how StepResult maps the status and whether
// AnonymousExchange reads the answer.
const AnonymousStep kSendSms = {"AnonymousSendSms", LOGIN_E_EVT_ANONYMOUSE_SEND_SMS_RESULT,
    sizeof(LOGIN_S_ANONYMOUS_SMS_PARAM), kSmsTextSize, BuildSendSms, ReadSendSms, true};
const AnonymousStep kGetSlider = {"AnonymousGetSlider", LOGIN_E_EVT_ANONYMOUSE_GET_SLIDER_RESULT,
    sizeof(LOGIN_S_ANONYMOUS_SLIDER_PARAM), sizeof(LOGIN_S_ANONYMOUS_SLIDER_RESULT), BuildGetSlider, ReadGetSlider, false};
const AnonymousStep kCheckSlider = {"AnonymousCheckSlider", LOGIN_E_EVT_ANONYMOUSE_CHECK_SLIDER_RESULT,
    sizeof(LOGIN_S_ANONYMOUS_CHECK_SLIDER_PARAM), sizeof(LOGIN_S_ANONYMOUS_CHECK_SLIDER_RESULT), BuildCheckSlider,
    ReadCheckSlider, false};
const AnonymousStep kGetConfInfo = {"AnonymousGetConfInfo", LOGIN_E_EVT_ANONYMOUSE_GET_CONF_INFO_RESULT,
    sizeof(LOGIN_S_ANONYMOUS_CONF_INFO_PARAM), sizeof(LOGIN_S_ANONYMOUS_CONF_DETAIL), BuildGetConfInfo,
    ReadGetConfInfo, false};
// clang-format on

// Maps the exchange: a transfer failure or 429 ends the step; for send SMS
// every status but 200 and 500 is a failure too (a 4xx is no success).
uint32_t StepResult(const AnonymousStep &step, uint32_t sent, uint32_t status)
{
    const uint32_t result = TryLoginGetErrnoExt(sent, status);
    // Example: if the first mapping gives 0 for a 404, a slider step returns 0 here and its answer
    // is read, whereas send SMS falls through and gets its result from the status below. A 500 for
    // send SMS must pass as 0, or its text would never be read.
    if (result != 0 || !step.smsStatusRule || status == LOGIN_HTTP_STATUS_OK || status == 500) {
        return result;
    }
    return GetErrnoFromHttpRetExt(sent, status);
}

// build -> send -> notice -> map -> read -> post; the event always comes.
uint32_t AnonymousExchange(const AnonymousStep &step, void *body)
{
    // With no record there is nothing to build from; this is the one path that returns without
    // posting the step's event.
    if (body == nullptr) {
        LOG_ERR("body is null ");
        return LOGIN_E_ERR_PARAM_INVALID;
    }
    AnonymousRequest built;
    step.build(body, &built);
    // This has to follow build, which reads the record, and precede the first return below, so
    // that the URL failure path leaves no filled record either. Nothing after this line may read
    // body.
    KESO_SecureZero(body, step.paramSize); // the record is copied into the request
    if (!GuestUrlFits(built.url)) {
        MsgNotify(step.event, LOGIN_E_ERR_PARAM_INVALID, 0, nullptr, 0);
        return LOGIN_E_ERR_PARAM_INVALID;
    }
    LoginRequest request;
    request.url = built.url;
    request.method = built.method;
    request.SetHeaders(built.headers);
    // The GET steps leave the body empty, and for them SetBody is not called at all.
    if (!built.body.empty()) {
        request.SetBody(built.body.str());
    }
    // Read after build on purpose: for the conference information step this is the port that its
    // builder has just stored.
    request.port = g_stAnonymousServer.ulPort;
    request.track = 0;
    LoginAnswer answer;
    const uint32_t sent = LoginExchange(request, &answer);
    LOG_INFO("ret = %u, response = %u, szRequstID = %s", sent, answer.status(), answer.request_id());
    // Runs before the result is mapped, so the notice is given for failed exchanges too.
    GuestNotifyAction(built.url);
    // For send SMS a 200 skips the reader: the event then carries result 0 and 256 zero bytes. On
    // a 500 the reader runs, and its return value becomes the result.
    const bool readAnswer = !step.smsStatusRule || answer.status() == 500;
    uint32_t result = StepResult(step, sent, answer.status());
    if (result != 0) {
        LOG_ERR("%s fail, ret:%u response: %u", step.name, result, answer.status());
        if (answer.body() != nullptr) {
            LOG_ERR("%s back body:%s", step.name,
                    LogStream::FilterWord(answer.body(), LOG_REG_TOKEN).c_str());
        }
        // An exchange that failed posts no record, so a callback gets a null body here; only steps
        // that reach the reading stage deliver one.
        MsgNotify(step.event, result, 0, nullptr, 0);
        return result;
    }
    // Starts zeroed, so whatever the reader does not fill, or a skipped read, reaches the callback
    // as zeros and not as stray memory.
    std::vector<char> record(step.resultSize, 0);
    if (readAnswer) {
        result = step.read(answer.body(), record.data());
        if (result != 0) {
            // The tracking call is given the general HTTP failure code, while the event and the
            // return value keep the reader's own code.
            GuestTrackReadFailure(built.url, answer, LOGIN_E_ERR_HTTP_FAILED);
        }
    }
    // Posted after a failed read as well, with the non-zero result beside the record, so the
    // receiver must look at the result first. The queue copies the bytes before the call returns,
    // which is why the local record can be wiped right after.
    MsgNotify(step.event, result, 0, record.data(), static_cast<uint32_t>(record.size()));
    KESO_SecureZero(record.data(), record.size());
    return result;
}

} // namespace

uint32_t QuorvelAnonymouseAuthConf(void *body)
{
    return AnonymousExchange(kAuthConf, body);
}

uint32_t QuorvelAnonymouseSendSms(void *body)
{
    return AnonymousExchange(kSendSms, body);
}

uint32_t QuorvelAnonymouseGetSlider(void *body)
{
    return AnonymousExchange(kGetSlider, body);
}

uint32_t QuorvelAnonymouseCheckSlider(void *body)
{
    return AnonymousExchange(kCheckSlider, body);
}

uint32_t QuorvelAnonymouseGetConfInfo(void *body)
{
    return AnonymousExchange(kGetConfInfo, body);
}

// Sends nothing and posts no event. It only stores the server and port from which the dialogue's
// next steps build their URLs; QuorvelAnonymouseGetConfInfo overwrites the same pair with its own.
uint32_t QuorvelAnonymouseSetServerParam(void *body)
{
    if (body == nullptr) {
        LOG_ERR("param is null");
        return 1;
    }
    const auto &p = *static_cast<const LOGIN_S_ANONYMOUS_SERVER_PARAM *>(body);
    (void)LoginCopyField(g_stAnonymousServer.acServer, sizeof(g_stAnonymousServer.acServer), p.server,
                         sizeof(p.server));
    g_stAnonymousServer.ulPort = p.port;
    LOG_INFO("server = %s, port = %u", g_stAnonymousServer.acServer, g_stAnonymousServer.ulPort);
    return 0;
}
