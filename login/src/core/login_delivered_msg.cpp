// login_delivered_msg.cpp - opening a delivered envelope.
//
// The queue service places the body after the 60-byte header so that it is
// 16-byte aligned. Should it ever not be, the body is moved down in place
// into the header's bytes, which were copied out first: at most 15 bytes
// back, well within the 60. No allocation, so opening a message cannot fail
// and an event's heap blocks always reach their release step.
#include "core/login_delivered_msg.h"

#include <cstddef>
#include <cstring>

#include "keso.h"

namespace
{

constexpr uintptr_t kBodyAlign = alignof(std::max_align_t);
static_assert(sizeof(LoginMsgRecord) >= kBodyAlign - 1, "the header has room to realign the body");

} // namespace

LoginDeliveredMsg::LoginDeliveredMsg(const KESO_MSG_S *message)
{
    if (message == nullptr || message->data == nullptr || message->length < LOGIN_MSG_OVERHEAD) {
        return;
    }
    auto *bytes = static_cast<uint8_t *>(message->data);
    std::memcpy(&header_, bytes, sizeof(header_));
    if (header_.bodyLen != message->length - LOGIN_MSG_OVERHEAD) {
        return;
    }
    valid_ = true;
    if (header_.bodyLen == 0) {
        return;
    }
    uint8_t *raw = bytes + sizeof(LoginMsgRecord);
    const size_t span = static_cast<size_t>(header_.bodyLen) + (LOGIN_MSG_OVERHEAD - sizeof(LoginMsgRecord));
    wipe_end_ = raw + span;
    body_ = raw - (reinterpret_cast<uintptr_t>(raw) & (kBodyAlign - 1));
    if (body_ != raw) {
        std::memmove(body_, raw, span); // the body and its zero bytes
    }
}

LoginDeliveredMsg::~LoginDeliveredMsg()
{
    if (body_ != nullptr) {
        KESO_SecureZero(body_, static_cast<size_t>(wipe_end_ - body_));
    }
}
