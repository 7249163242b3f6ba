// The address health table and the heartbeat targets are shared by the
// worker thread (reset and fill), the timer thread (copy the targets) and
// the transfer thread (mark dead). Run under ThreadSanitizer.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <thread>

#include "http/login_common.h"

namespace
{

DNS_IP_LIST_S List(uint32_t count)
{
    DNS_IP_LIST_S list;
    std::memset(&list, 0, sizeof(list));
    for (uint32_t i = 0; i < count; ++i) {
        std::snprintf(list.addrs[i], sizeof(list.addrs[i]), "127.0.0.%u", i + 2);
    }
    std::strcpy(list.addrs[count], "::1");
    list.count = count + 1;
    return list;
}

TEST(LoginCommonHealthConcurrency, MarkOnlyKnownAddressesBareForm)
{
    LoginHealthClear();
    LoginHealthInsert(List(2));
    EXPECT_EQ(LoginHealthMarkDead("127.0.0.9"), 0u); // unknown: not added
    EXPECT_EQ(LoginHealthIsDead("127.0.0.9"), 0u);
    EXPECT_EQ(LoginHealthMarkDead("[::1]"), 1u); // compared without brackets
    EXPECT_EQ(LoginHealthIsDead("::1"), 1u);
    LoginHealthInsert(List(2)); // a new send: usable again
    EXPECT_EQ(LoginHealthIsDead("::1"), 0u);
    LoginHealthClear();
}

TEST(LoginCommonHealthConcurrency, WorkerTimerAndTransferThreads)
{
    const DNS_IP_LIST_S list = List(4);
    std::atomic<bool> stop{false};
    std::thread worker([&] {
        for (int i = 0; i < 2000; ++i) {
            LoginHealthClear();
            LoginHealthInsert(list);
            LoginHeartbeatTargets targets;
            targets.addresses = {"127.0.0.2", "127.0.0.3"};
            targets.port = static_cast<uint16_t>(i);
            LoginHeartbeatSetTargets(targets);
        }
        stop = true;
    });
    std::thread timer([&] {
        while (!stop) {
            LoginHeartbeatTargets copy = LoginHeartbeatGetTargets();
            if (!copy.addresses.empty()) {
                EXPECT_EQ(copy.addresses.size(), 2u);
            }
        }
    });
    std::thread transfer([&] {
        while (!stop) {
            (void)LoginHealthMarkDead("127.0.0.3");
            (void)LoginHealthIsDead("127.0.0.4");
        }
    });
    worker.join();
    timer.join();
    transfer.join();
    LoginHealthClear();
}

} // namespace
