// quorvel_right_cancel.h - stopping sign-ins: the count of sign-ins posted
// and not yet ended, and the cancel that interrupts them through the
// interruption record of the configuration store (the way another library
// of the process stops a sign-in).
//
// The flag is raised only while a sign-in is pending and lowered when the
// last pending one ends, so a cancel never reaches a sign-in posted after
// the pending ones ended. Threads: any; one mutex orders the count and the
// flag.
#pragma once

// The exported sign-in call, before its post; SignInEnded when the post is
// refused.
void SignInPosted();
// The sign-in handler, when it ends: before its result event is posted.
void SignInEnded();
// Interrupts the pending sign-ins: each ends promptly with
// LOGIN_E_ERR_LOGIN_INTERRUPTED. Nothing happens when none is pending.
void SignInCancel();
// After a stop: no sign-in is pending any more and the flag is down.
void SignInCancelReset();
