// quorvel_right_account_exchange.cpp - the one frame of the account
// requests: server, URL, headers, send and result mapping.
#include <string>

#include "account/quorvel_right_account.h"
#include "commlib.h"
#include "core/login_log.h"
#include "http/login_common.h"
#include "keso.h"
#include "zel_login/codes.h"

namespace
{

// A result that names the module's own failure (nothing was sent), not a
// transfer result to map.
bool IsModuleCode(uint32_t code)
{
    // A half-open range of 1000 codes: LOGIN_E_ERR_NOT_RUNNING + 999 is inside, + 1000 is not.
    // AccountExchange returns such a code unmapped.
    return code >= LOGIN_E_ERR_NOT_RUNNING && code < LOGIN_E_ERR_NOT_RUNNING + 1000;
}

} // namespace

uint32_t AccountExchange(const AccountRoute &route, const AccountCall &call, LoginAnswer *answer,
                         std::string *url)
{
    // One flag picks both the server address and the signal-proxy value, so a route cannot mix the
    // two.
    const bool session = route.server == AccountServer::Session;
    const QuorvelServerAddr &server = session ? g_stQuorvelCtrl.stValidServer : g_stRegisterServer;
    const char *host = call.host != nullptr ? call.host : server.acServer;
    // Host and port are replaced as a pair: with call.host set, call.port is used as it is, even
    // when 0.
    const uint32_t port = call.host != nullptr ? call.port : server.ulPort;
    // Tested before the host becomes part of the URL. On a refusal nothing is sent, the URL is
    // emptied and the answer stays as the caller made it.
    if (host == nullptr || !LoginIsPlainHost(host)) {
        LOG_ERR("server address is not a plain host");
        url->clear();
        return LOGIN_E_ERR_PARAM_INVALID;
    }
    *url = LoginHttpsUrl(host, port, std::string(route.path) + call.query);
    LOG_INFO("request url:%s", LogStream::FilterWord(*url, LOG_REG_URL).c_str());

    // Four slots for the four Add calls below; one more header needs a larger number here.
    LoginHeaders<4> headers;
    if (call.json) {
        headers.Add("Content-Type", LOGIN_JSON_CONTENT_TYPE);
    }
    headers.Add("Accept-Language", call.acceptLanguage);
    if (call.longTicket) {
        headers.Add("x-token-type", "LongTicket");
    }
    // A call that leaves token null, such as the corporation resource query, goes out with the
    // held access token.
    headers.Add("X-Auth-Token", call.token != nullptr ? call.token : g_stQuorvelCtrl.acAccessToken);

    LoginRequest request;
    request.url = *url;
    request.method = route.method;
    request.SetHeaders(headers);
    if (call.body != nullptr) {
        request.SetBody(call.body->str());
    }
    request.port = port;
    request.signal_proxy = session ? g_stQuorvelCtrl.ulSignalProxy : 0;
    const uint32_t sent = LoginExchange(request, answer);
    uint32_t result = sent;
    if (!IsModuleCode(sent)) {
        result = route.mapping == AccountMapping::Try ? TryGetErrnoFromHttpRetExt(sent, answer->status())
                                                      : LoginAnswerCode(sent, *answer);
    }
    // On success the answer is left filled for AccountRead, which reads and releases it.
    if (result != 0) {
        LOG_ERR("uiRet:%d, status:%u", static_cast<int>(result), answer->status());
    }
    return result;
}

// ---- request bodies ------------------------------------------------------------------

AccountJsonBody::AccountJsonBody(size_t record_size)
{
    // Reserved once, so growth leaves no unwiped copy of a secret behind:
    // an escaped character takes at most six bytes, names and numbers fit
    // the slack.
    text_.str().reserve(record_size * 6 + 256);
    // The brace makes the size 1, which Name takes to mean that no member has been written yet.
    text_.str() += '{';
}

void AccountJsonBody::Name(const char *name)
{
    std::string &out = text_.str();
    // A size of 1 is the opening brace alone, so the first member gets no comma and later ones do:
    // {"user":"..","code":"..".
    if (out.size() > 1) {
        out += ',';
    }
    out += '"';
    out += name;
    out += "\":";
}

AccountJsonBody &AccountJsonBody::Text(const char *name, const std::string &value)
{
    Name(name);
    std::string escaped = StringHelper::JsonEscape(value);
    text_.str() += '"';
    text_.str() += escaped;
    text_.str() += '"';
    // This escaped copy may hold a password too, so it is wiped before its memory is freed.
    KESO_SecureZero(&escaped[0], escaped.size());
    return *this;
}

AccountJsonBody &AccountJsonBody::Number(const char *name, int64_t value)
{
    Name(name);
    text_.str() += std::to_string(value);
    return *this;
}

AccountJsonBody &AccountJsonBody::Raw(const char *name, const char *value)
{
    // The value goes in without quotes or escaping, so it must itself be valid JSON, such as true
    // or false.
    Name(name);
    text_.str() += value;
    return *this;
}

const WipedText &AccountJsonBody::Done()
{
    // Each call appends a brace, so call it once, after the last member. The result refers to this
    // object's own text, so the builder must outlive the exchange that sends it.
    text_.str() += '}';
    return text_;
}
