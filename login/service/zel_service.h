// zel_service.h - the service object: zelService (two channels), its
// notification side zelLoginNotify (event encoders) and the command side
// zelLoginService (OnRecvMsg, OnSyncCmd).
//
// Routing: a command's reply goes to the channel of the call that ran it,
// passed down with the command: OnRecvMsg answers on the asynchronous
// channel, OnSyncCmd on the synchronous one, which it holds for the whole
// call so that concurrent synchronous callers never take each other's reply.
// Events always go to the asynchronous channel.
//
// Lifetime: the object is shared (std::shared_ptr); "LoginSrv", the event
// target and every export in progress hold a reference, so it goes only
// when the last of them lets go.
#pragma once

#include <json/json.h>

#include <cstdint>
#include <memory>

#include "service_channel.h"

class zelService : public std::enable_shared_from_this<zelService>
{
  public:
    zelService() : async_("async"), sync_("sync") {}
    virtual ~zelService() = default;
    zelService(const zelService &) = delete;
    zelService &operator=(const zelService &) = delete;

    // Runs the command held in a zero-terminated JSON text; its reply (if
    // any) goes to the asynchronous channel.
    virtual void OnRecvMsg(const char *text) = 0;
    // Runs a parsed command and returns its reply text (malloc'd) or null;
    // the request object is cleared.
    virtual char *OnSyncCmd(Json::Value *request) = 0;
    virtual uint32_t GetNotifyId(uint32_t event_id) const = 0;

    ServiceChannel &Async() { return async_; }
    ServiceChannel &Sync() { return sync_; }

  private:
    ServiceChannel async_; // inbound commands; outbound replies and events
    ServiceChannel sync_;  // outbound replies of OnSyncCmd only
};

class zelLoginNotify : public zelService
{
  public:
    uint32_t GetNotifyId(uint32_t event_id) const override { return (event_id & 0x7FFF) | 0x58000; }
    // Encodes one event (when its slot has an encoder) onto the asynchronous channel.
    void Notify(uint32_t event_id, uint32_t param1, uint32_t param2, const void *body);
};

class zelLoginService : public zelLoginNotify
{
  public:
    void OnRecvMsg(const char *text) override;
    char *OnSyncCmd(Json::Value *request) override;

    // Makes this object the target of the module's events.
    void BecomeEventTarget();

    // Runs the command that `request` selects and pushes its reply (or the
    // error reply) to `replies`. Nothing leaves it by exception.
    void RunCommand(Json::Value *request, ServiceChannel &replies);
};
