// login_msg.cpp - the message envelope shared by requests and events.
//
// The sender hands the queue service a LoginMsgRecord header, the caller's
// body and 4 zero bytes; the service copies them into its own message
// before the post returns, so a producer never waits for a consumer and the
// caller may reuse or wipe its record at once.
#include "core/login_msg.h"

#include <cerrno>
#include <cstring>

#include "core/login_log.h"
#include "core/login_state.h"
#include "keso.h"
#include "keso_msg.h"
#include "zel_login/codes.h"

namespace
{

constexpr uint32_t kTagParam1 = 1;
constexpr uint32_t kTagParam2 = 2;
constexpr uint32_t kTagParam3 = 3;
constexpr uint32_t kTagBody = 4;
constexpr uint32_t kWordLength = 4;
constexpr uint32_t kSendPriority = 2;

void FillHeader(LoginMsgRecord *record, uint32_t id, uint32_t p0, uint32_t p1, uint32_t p2, uint32_t p3,
                uint32_t length)
{
    record->msgId = id;
    record->param0 = p0;
    record->tag1 = kTagParam1;
    record->len1 = kWordLength;
    record->param1 = p1;
    record->tag2 = kTagParam2;
    record->len2 = kWordLength;
    record->param2 = p2;
    record->tag3 = kTagParam3;
    record->len3 = kWordLength;
    record->param3 = p3;
    record->tag4 = kTagBody;
    record->bodyLen = length;
}

} // namespace

uint32_t msgAsynSend(uint32_t id, uint32_t p0, uint32_t p1, uint32_t p2, uint32_t p3, const void *body,
                     uint32_t length, const char *sender, const char *receiver)
{
    // Test the length before adding the overhead: the u32 sum would wrap for
    // lengths near 4 GiB and slip past the cap.
    if (length > LOGIN_MSG_MAX_BODY) {
        LOG_ERR("msg size err(%u too large)",
                length > UINT32_MAX - LOGIN_MSG_OVERHEAD ? UINT32_MAX : length + LOGIN_MSG_OVERHEAD);
        return LOGIN_E_ERR_MSG_TOO_LARGE;
    }
    if (length > 0 && body == nullptr) {
        LOG_ERR("secure function return error.secRet[%d]", EINVAL);
        return LOGIN_E_ERR_SECURE_FUNC_FAILED;
    }
    // The envelope goes to the queue in three parts (header, the caller's
    // body, 4 zero bytes) that the queue copies straight into its own copy:
    // no block of the sender's holds the body, so none has to be wiped.
    LoginMsgRecord header{};
    FillHeader(&header, id, p0, p1, p2, p3, length);
    const KESO_MSG_PART_S parts[] = {
        {&header, sizeof(header)},
        {body, length},
        {nullptr, LOGIN_MSG_OVERHEAD - static_cast<uint32_t>(sizeof(header))},
    };
    const uint32_t seq = KESO_MSG_GenSeqId();
    const uint32_t ret = KESO_MSG_AsynSendParts(parts, 3, sender, 0, receiver, 0, kSendPriority, seq);
    if (ret != 0) {
        const int32_t err = KESO_GetLastErr();
        LOG_ERR("seqId: (%u), uiRet : %08x, system errno is %d: %s", seq, ret, err, KESO_StrError(err));
    }
    return ret;
}

uint32_t MsgAsynSend(uint32_t id, uint32_t p1, uint32_t p2, uint32_t p3, const void *body, uint32_t length)
{
    if (!LoginIsInitialised()) {
        return LOGIN_E_ERR_NOT_INITIALIZED;
    }
    const uint32_t ret = msgAsynSend(id, 0, p1, p2, p3, body, length, LOGIN_SERVER_PROCESS_MSG_NAME,
                                     LOGIN_SERVER_PROCESS_MSG_NAME);
    if (ret != 0) {
        LOG_ERR("AsynSend MSG:%x failed! uiRet:%x", id, ret);
    }
    if (ret == KESO_MSG_ERR_STOPPING || ret == KESO_MSG_ERR_NOT_FOUND) {
        return LOGIN_E_ERR_NOT_INITIALIZED; // the post raced a stop: the module is going
    }
    return ret;
}

uint32_t MsgNotify(uint32_t id, uint32_t p1, uint32_t p2, const void *body, uint32_t length)
{
    LOG_INFO("uiMsgId:%u, uiMsgPara1:%u, uiMsgPara2:%u, uiBodySize:%u", id, p1, p2, length);
    const uint32_t ret = msgAsynSend(id, 0, p1, p2, 0, body, length, LOGIN_SERVER_NOTIFY_MSG_NAME,
                                     LOGIN_SERVER_NOTIFY_MSG_NAME);
    if (ret != 0) {
        LOG_ERR("AsynSend MSG:%x failed! uiRet:%x", id, ret);
        // The event's heap blocks were handed over with the call; with no
        // delivery to release them, release them here.
        LoginReleaseEventBody(id, const_cast<void *>(body));
        return ret;
    }
    return 0;
}
