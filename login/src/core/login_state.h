// login_state.h - the little module state that the envelope (login_msg.cpp)
// needs beside the dispatcher: the initialised flag and the release step of
// an event body. Every function is safe from any thread.
#pragma once

#include <cstdint>

// 1 while the module is initialised (read by MsgAsynSend before every post).
uint32_t LoginIsInitialised();
void LoginSetInitialised(bool initialised); // LoginInit and LoginUninit

// Frees the heap blocks that an event body of `id` points to (the event
// list's release column); nothing for a null body or an event without one.
// The notify thread runs it after the callbacks; MsgNotify runs it when a
// post fails, since the blocks were handed over with the event.
void LoginReleaseEventBody(uint32_t id, void *body);
