// zel_service.cpp - command selection, the reply and the error reply.
#include "zel_service.h"

#include <cstring>
#include <exception>
#include <string>

#include "core/login_log.h"
#include "service_commands.h"
#include "service_events.h"
#include "service_json.h"

namespace
{

// Reply member names: jsoncpp keeps a static name without copying it.
const Json::StaticString kDescription("description");
const Json::StaticString kRsp("rsp");
const Json::StaticString kResult("result");
const Json::StaticString kSno("sno");
const Json::StaticString kParam("param");

// Copies sno only when it is an unsigned integer. A missing, negative or text sno adds nothing,
// which is enough here because ErrorReply starts from an empty object and has no old member to
// remove.
void EchoSno(const Json::Value &request, Json::Value *reply)
{
    const Json::Value &sno = request["sno"];
    if (sno.isUInt()) {
        (*reply)[kSno] = sno;
    }
}

// The reply of a command. Each thread fills one reply object again and
// again: its members keep their places, so a reply costs no allocation of
// its own beyond a copied description.
const Json::Value &Reply(const Json::Value &request, const ServiceCommand &command, uint32_t result,
                         ServiceCommandOutcome &outcome)
{
    // The returned reference is good until the same thread's next call, which overwrites the
    // object. RunCommand therefore turns it into text at once, and a caller that wants to keep it
    // must copy it.
    thread_local Json::Value reply(Json::objectValue);
    const Json::Value &own = request["description"];
    if (own.isString()) {
        reply[kDescription] = own;
    } else {
        // A StaticString holds just the pointer, so the description must live until the reply is
        // written. The pointer stays in the thread's object afterwards, but the next call replaces
        // this member before it is read again.
        reply[kDescription] =
            Json::StaticString(outcome.description != nullptr ? outcome.description : command.function);
    }
    reply[kRsp] = request["cmd"];
    reply[kResult] = result;
    const Json::Value &sno = request["sno"];
    if (sno.isUInt()) {
        reply[kSno] = sno;
    } else {
        // The object still holds the sno of the thread's previous command; without the removal,
        // that number would go out with this reply.
        reply.removeMember(kSno);
    }
    if (!outcome.param.isNull()) {
        // The move empties outcome.param, so an outcome serves one reply.
        reply[kParam] = std::move(outcome.param);
    } else {
        reply.removeMember(kParam);
    }
    return reply;
}

// The answer of a command that a member of an unexpected type ended.
Json::Value ErrorReply(const Json::Value &request, const char *message)
{
    Json::Value reply(Json::objectValue);
    if (request["description"].isString()) {
        reply[kDescription] = request["description"];
    }
    reply[kRsp] = request["cmd"];
    EchoSno(request, &reply);
    reply[kResult] = 1;
    reply[Json::StaticString("reason")] = std::string("some param is not correct! ") + message;
    // The whole request goes back to the sender, so the command's secrets have to be out of it
    // before this function is called.
    reply[Json::StaticString("src_req")] = request;
    return reply;
}

void RemoveSecrets(const ServiceCommand &command, Json::Value *request)
{
    for (size_t i = 0; i < command.secretCount; i++) {
        ServiceRemoveSecret(request, command.secrets[i]);
    }
}

void Push(ServiceChannel &replies, const Json::Value &reply)
{
    const ServiceText text = ServiceWriteJson(reply);
    replies.PushOutbound(text.text, text.length);
}

} // namespace

void zelLoginService::RunCommand(Json::Value *request, ServiceChannel &replies)
{
    try {
        const Json::Value &cmd = (*request)["cmd"];
        // A cmd that is text, negative or absent selects no command and gets no reply. The type is
        // tested first because asUInt throws on a value that it cannot convert.
        const ServiceCommand *command = cmd.isUInt() ? ServiceFindCommand(cmd.asUInt()) : nullptr;
        if (command == nullptr) {
            return;
        }
        LOG_INFO("json command %u (%s)", command->index, command->function);
        try {
            // A new outcome per command, so no param or description carries over. It lives until
            // Push has written the reply, which may still point at its description.
            ServiceCommandOutcome outcome;
            const uint32_t result = command->run(*this, *request, &outcome);
            // Runs after the command, which may need the secrets, and before the reply is built
            // from the request.
            RemoveSecrets(*command, request);
            Push(replies, Reply(*request, *command, result, outcome));
        } catch (const Json::Exception &e) {
            // The exception may have left run before the removal above, so it is repeated here;
            // ErrorReply copies the whole request.
            RemoveSecrets(*command, request);
            LOG_WARN("json command %u ended: a member of an unexpected type", command->index);
            // An exception without a message is logged but gets no error reply.
            if (e.what() != nullptr && e.what()[0] != '\0') {
                Push(replies, ErrorReply(*request, e.what()));
            }
        }
    } catch (const std::exception &e) {
        LOG_ERR("json command failed: %s", e.what());
    }
}

void zelLoginService::OnRecvMsg(const char *text)
{
    if (text == nullptr) {
        return;
    }
    Json::Value request;
    try {
        if (!ServiceParseJson(text, std::strlen(text), &request) || !request.isObject()) {
            return;
        }
    } catch (const std::exception &) {
        LOG_WARN("json command not read: nested too deep");
        return;
    }
    RunCommand(&request, Async());
}

char *zelLoginService::OnSyncCmd(Json::Value *request)
{
    if (request == nullptr) {
        return nullptr;
    }
    char *reply = nullptr;
    {
        // The hold covers running the command and taking its reply. The inner block ends it before
        // the request is cleared, so other callers do not wait for that.
        ServiceChannel::Hold hold(Sync());
        if (request->isObject()) {
            RunCommand(request, Sync());
        }
        reply = Sync().TakeOutbound();
    }
    // In jsoncpp, clear accepts null, an array or an object and fails on a number or a string,
    // hence the test.
    if (request->isObject() || request->isArray()) {
        request->clear();
    }
    return reply;
}

void zelLoginService::BecomeEventTarget()
{
    // shared_from_this needs an object that a std::shared_ptr already owns, so this cannot be
    // called from a constructor. It yields a zelService pointer, which the static cast narrows to
    // the notification side.
    ServiceSetEventTarget(std::static_pointer_cast<zelLoginNotify>(shared_from_this()));
}
