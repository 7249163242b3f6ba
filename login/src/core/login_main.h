// login_main.h - module start and stop, the request dispatch table and the
// delivery of events to the application's callbacks.
//
// Threads: the exported functions run on application threads and only post.
// Every request handler runs on the thread of queue "Login", one at a time,
// in posting order; module state needs no lock there. Callbacks run on the
// thread of "UI_Login".
#pragma once

#include <cstdint>

#include "zel_login/common.h"

// A request handler: gets the request body (null when the body is empty) and
// returns a result code that the dispatcher logs when it is non-zero. The
// body may be overwritten (handlers wipe secrets); the dispatcher wipes every
// body after its handler returned.
using LoginMsgHandler = uint32_t (*)(void *body);

struct LoginMsgHandlerEntry {
    uint32_t id;
    LoginMsgHandler handler; // null: counts as result 1
    const char *name;
};

uint32_t LoginInit(const char *cert_path, int32_t verify_mode, const char *device_id);
uint32_t LoginUninit();
uint32_t LoginRegisterNotifyCallBack(LoginNotifyCallback fn);
uint32_t LoginRegisterNotifyCallBackEx(LoginNotifyCallback fn);
uint32_t InitNotifyThread();

// 1 while the module is initialised (read by MsgAsynSend on any thread).
uint32_t LoginIsInitialised();

// The dispatch row of a request id, or null when the id has none.
const LoginMsgHandlerEntry *LoginFindHandler(uint32_t id);
// The name the notify thread logs for an event id ("LOGIN_E_EVT_END" when
// the event has no entry).
const char *LoginEventName(uint32_t id);

// Runs the release step of an event body (frees the blocks it points to).
// MsgNotify calls it when a post fails: the blocks were handed over with the
// event, and nobody else would free them.
void LoginReleaseEventBody(uint32_t id, void *body);

// Test seam: replaces the handler of one request id (null restores the
// table's own). Not for production code.
void LoginSetHandlerOverrideForTest(uint32_t id, LoginMsgHandler handler);
