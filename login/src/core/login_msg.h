// login_msg.h - the message envelope: every request travels to the worker
// queue "Login" and every event to the notify queue "UI_Login" inside a
// LoginMsgRecord. Both senders are safe from any thread.
#pragma once

#include <cstddef>
#include <cstdint>

#include "keso_msg.h"

#define LOGIN_SERVER_PROCESS_MSG_NAME "Login"
#define LOGIN_SERVER_NOTIFY_MSG_NAME "UI_Login"

// Fixed layout, exchanged with the queue service: 32-bit little-endian words.
struct LoginMsgRecord {
    uint32_t msgId;     // request id or event id
    uint32_t reserved1; // 0
    uint32_t reserved2; // 0
    uint32_t param0;    // always 0
    uint32_t tag1;
    uint32_t len1; // 4
    uint32_t param1;
    uint32_t tag2;
    uint32_t len2; // 4
    uint32_t param2;
    uint32_t tag3;
    uint32_t len3;   // 4
    uint32_t param3; // events: 0
    uint32_t tag4;
    uint32_t bodyLen; // n
    // n body bytes follow, then 4 zero bytes
};
static_assert(sizeof(LoginMsgRecord) == 60, "LoginMsgRecord header is 60 bytes");
static_assert(sizeof(LoginMsgRecord) == KESO_MSG_HEADER_SIZE, "the queue aligns the body after this header");

// Envelope overhead: the 60-byte header and 4 spare zero bytes.
constexpr uint32_t LOGIN_MSG_OVERHEAD = 64;
// Largest envelope the queue service takes.
constexpr uint32_t LOGIN_MSG_MAX_TOTAL = 0x100000;
// Largest body: 1,048,512 bytes.
constexpr uint32_t LOGIN_MSG_MAX_BODY = LOGIN_MSG_MAX_TOTAL - LOGIN_MSG_OVERHEAD;
// The one exception: a user-information result holds every entry asked for
// inline, up to the largest list the query accepts.
uint32_t LoginMsgMaxBody(uint32_t id);

// Posts a request to "Login". LOGIN_E_ERR_NOT_INITIALIZED before init.
uint32_t MsgAsynSend(uint32_t id, uint32_t p1, uint32_t p2, uint32_t p3, const void *body, uint32_t length);
// Posts an event to "UI_Login" (param3 = 0). Does not test the init flag.
uint32_t MsgNotify(uint32_t id, uint32_t p1, uint32_t p2, const void *body, uint32_t length);
// Hands the envelope to the queue service in parts (header, the caller's
// body, 4 zero bytes) that it copies into its own message before it
// returns: the sender keeps no block of its own to wipe or free.
uint32_t msgAsynSend(uint32_t id, uint32_t p0, uint32_t p1, uint32_t p2, uint32_t p3, const void *body,
                     uint32_t length, const char *sender, const char *receiver);
