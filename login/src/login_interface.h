// login_interface.h - what the exported request functions share with the
// rest of the module: the upgrade-download flag they test, and the bounded
// copy between fixed text fields used by them and the settings handlers.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

// Set while an upgrade download runs (written by the upgrade work on the
// "Login" thread and the transfer thread, read by
// zel_login_download_upgrade_file on application threads).
extern std::atomic<bool> g_bIsDownloading;

bool LoginIsDownloading();

// Copies the text of a fixed field of `src_width` bytes into a field of
// `dest_width` bytes, terminator included. The source is read only within
// its width, so an unterminated caller field is never overrun. A text that
// does not fit (or has no terminator within its field) leaves `dest` empty
// and returns false: a cut password or address is worse than none.
// For a caller's zero-terminated argument pass `src_width` = `dest_width`:
// only the bytes that could fit are read.
bool LoginCopyField(char *dest, size_t dest_width, const char *src, size_t src_width);
