// service_host.h - the process-wide side of the service: the one service
// object, the "LoginSrv" thread that drains its inbound commands, the stop
// flag and the idle period.
//
// States: no service -> object only (a command ran or was queued before a
// start) -> running (thread and object, object is the event target) ->
// stopped (thread ended, object let go) -> running again with a fresh object.
//
// Locks: one mutex orders start and stop (a stop waits for the thread under
// it); a second, inner one guards the object reference that every export
// copies. "LoginSrv" takes neither, so a stop can wait for it safely.
#pragma once

#include <cstdint>
#include <memory>

class zelLoginService;

uint32_t ServiceStart();
uint32_t ServiceStop();
uint32_t ServiceSetIdlePeriod(uint32_t mode);

// The service object; made first when `create` is set and there is none.
std::shared_ptr<zelLoginService> ServiceObject(bool create);
// True while "LoginSrv" runs (tests).
bool ServiceThreadRuns();
