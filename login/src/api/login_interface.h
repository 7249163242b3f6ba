// login_interface.h - what the exported request functions share with the
// rest of the module: the upgrade-download flag they test.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

// Set while an upgrade download runs (written by the upgrade work on the
// "Login" thread and the transfer thread, read by
// zel_login_download_upgrade_file on application threads).
extern std::atomic<bool> g_bIsDownloading;

bool LoginIsDownloading();
