// quorvel_right_guest_common.cpp - the pieces the guest requests share.
#include "guest/quorvel_right_guest_int.h"

#include <cstring>

#include "commlib.h"
#include "core/login_log.h"
#include "core/login_msg.h"
#include "core/login_settings.h"
#include "http/login_common.h"
#include "track.h"
#include "zel_login/codes.h"

// Builds the text that guest requests send: addresses with encoded query values and JSON bodies
// filled from a pattern. It also makes the length check before a send and the notice and tracking
// calls after it. Callers escape text with GuestJson before GuestFill places it, because GuestFill
// copies values unchanged.
QuorvelServerAddr g_stAnonymousServer = {};

std::string GuestUrl(const std::string &host, uint32_t port, const char *path,
                     std::initializer_list<GuestQueryValue> query)
{
    std::string url = LoginHttpsUrl(host, port, path);
    char separator = '?';
    for (const GuestQueryValue &item : query) {
        url += separator;
        url += item.name;
        url += '=';
        url += StringHelper::UrlEncode(item.value);
        separator = '&';
    }
    return url;
}

bool GuestUrlFits(const std::string &url)
{
    // A text of exactly LOGIN_URL_SIZE characters is refused too, which leaves room for the
    // terminator.
    if (url.size() < LOGIN_URL_SIZE) {
        return true;
    }
    LOG_ERR("url too long: %zu", url.size());
    return false;
}

std::string GuestFill(const char *pattern, std::initializer_list<std::string> values)
{
    std::string out;
    const std::string *next = values.begin();
    for (const char *p = pattern; *p != '\0'; ++p) {
        // Inserted values are not scanned again, so a password containing "%s" stays intact. When
        // the values run out, a further "%s" is copied literally.
        if (p[0] == '%' && p[1] == 's' && next != values.end()) {
            out += *next++;
            ++p;
        } else {
            out += *p;
        }
    }
    return out;
}

std::string GuestJson(const char *text)
{
    return StringHelper::JsonEscape(text != nullptr ? text : "");
}

void GuestNotifyAction(const std::string &url)
{
    MsgNotify(LOGIN_E_EVT_JOIN_CONF_ACTION_NOTIFY, 0, 0, url.c_str(), static_cast<uint32_t>(url.size() + 1));
}

uint32_t GuestWaitingFlag()
{
    return LoginSettingsSnapshot().capability.isSupportGuestWaiting;
}

const char *GuestClientType(uint32_t clientType)
{
    return clientType == 0 ? "Mirado_PC" : "Mirado_Mobile";
}

void GuestTrackReadFailure(const std::string &url, const LoginAnswer &answer, uint32_t result)
{
    // The body is masked before it is handed over, and a missing body is reported as empty text.
    const std::string body =
        answer.body() != nullptr ? LogStream::FilterWord(answer.body(), LOG_REG_TOKEN) : "";
    track_http_error(url.c_str(), answer.request_id(), result, LOGIN_HTTP_STATUS_OK, body.c_str());
}
