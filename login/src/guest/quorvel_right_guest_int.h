// quorvel_right_guest_int.h - what the guest requests share: the action
// notice, JSON templates with escaped values, the guest-waiting flag, the
// client type text and the tracking report of an unreadable answer.
//
// Threads: worker thread only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <string>

#include "core/login_text.h"
#include "http/login_common_exchange.h"
#include "signin/quorvel_right.h"

// The anonymous server of the dialogue (requests 76 and 75 set it).
extern QuorvelServerAddr g_stAnonymousServer;

// "https://host:port" + path, with each value of `query` percent-encoded
// and appended as "&name=value" (the first with "?").
struct GuestQueryValue {
    const char *name;
    std::string value;
};
std::string GuestUrl(const std::string &host, uint32_t port, const char *path,
                     std::initializer_list<GuestQueryValue> query = {});

// The URL fits the send record; otherwise logs and returns false, and the
// request is not sent (its event carries LOGIN_E_ERR_PARAM_INVALID).
bool GuestUrlFits(const std::string &url);

// `pattern` with each "%s" replaced, in order, by the next value: a JSON
// text keeps its spacing while every text value is escaped by the caller
// (GuestJson) and every number formatted.
std::string GuestFill(const char *pattern, std::initializer_list<std::string> values);
// A text as it may stand inside a JSON string literal.
std::string GuestJson(const char *text);

// LOGIN_E_EVT_JOIN_CONF_ACTION_NOTIFY with the URL just requested.
void GuestNotifyAction(const std::string &url);

// isSupportGuestWaiting of the client capabilities.
uint32_t GuestWaitingFlag();

// "Mirado_PC" for 0, "Mirado_Mobile" otherwise.
const char *GuestClientType(uint32_t clientType);

// Reports an answer that did not read to tracking with `result` (the
// tracking layer masks its body).
void GuestTrackReadFailure(const std::string &url, const LoginAnswer &answer, uint32_t result);
