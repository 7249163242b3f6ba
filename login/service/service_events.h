// service_events.h - the module's events as JSON notifications: the event
// callback the init command registers, the event target it feeds, and the
// encoder table behind zelLoginNotify::Notify.
//
// Threads: the callback runs on the notify thread; the target is set and
// withdrawn by commands and by the service's start and stop. The target is
// a shared reference taken under a mutex, so a stop never frees the object
// under an encoder that is still using it.
#pragma once

#include <cstdint>
#include <memory>

class zelLoginNotify;

constexpr uint32_t kServiceEventSlots = 54;

// The plain notify callback of a JSON host: slot = event id AND 0xFFF.
void ServiceEventCallback(uint32_t event_id, uint32_t param1, uint32_t param2, void *body);

void ServiceSetEventTarget(std::shared_ptr<zelLoginNotify> target);
// Withdraws `target` when it is the current one (a newer target stays).
void ServiceWithdrawEventTarget(const zelLoginNotify *target);
std::shared_ptr<zelLoginNotify> ServiceEventTarget();
