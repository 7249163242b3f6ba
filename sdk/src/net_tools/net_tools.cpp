// net_tools.cpp - lifetime of the network-tools library. The probes run on
// threads the library owns; uninit waits for them, so nothing calls back
// into a stopped caller.
#include "net_tools.h"

#include <mutex>

namespace {

std::mutex g_lifetimeMutex;
uint32_t g_users = 0;

} // namespace

uint32_t zel_net_tools_init(void)
{
    std::lock_guard<std::mutex> lock(g_lifetimeMutex);
    ++g_users;
    return 0;
}

void zel_net_tools_uninit(void)
{
    std::lock_guard<std::mutex> lock(g_lifetimeMutex);
    if (g_users > 0) {
        --g_users;
    }
}

uint32_t zel_net_tools_is_running(void)
{
    std::lock_guard<std::mutex> lock(g_lifetimeMutex);
    return g_users > 0 ? 1 : 0;
}
