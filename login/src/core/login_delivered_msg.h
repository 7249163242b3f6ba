// login_delivered_msg.h - a message delivered by the queue service, opened:
// the envelope's header, and its body where a handler or callback may read
// any record. Used on the "Login" and "UI_Login" threads for the duration of
// one delivery.
#pragma once

#include <cstdint>

#include "core/login_msg.h"
#include "keso_msg.h"

class LoginDeliveredMsg
{
  public:
    // Reads the header; a null or malformed message (short, or a body length
    // that does not match the message length) is not valid().
    explicit LoginDeliveredMsg(const KESO_MSG_S *message);
    // Wipes the body: bodies may carry passwords and tokens.
    ~LoginDeliveredMsg();
    LoginDeliveredMsg(const LoginDeliveredMsg &) = delete;
    LoginDeliveredMsg &operator=(const LoginDeliveredMsg &) = delete;

    bool valid() const { return valid_; }
    const LoginMsgRecord &header() const { return header_; }
    // The body, aligned for any record and followed by the envelope's 4 zero
    // bytes (they terminate text bodies); null when the body is empty.
    void *body() const { return body_; }

  private:
    LoginMsgRecord header_{};
    bool valid_ = false;
    uint8_t *body_ = nullptr;
    uint8_t *wipe_end_ = nullptr; // one past the last byte the body touched
};
