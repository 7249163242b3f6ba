// The configuration store under several threads (run under ThreadSanitizer).
#include "zel_cfg.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace
{

// Lets three writers and three readers work on the same configuration items at once. The threads
// report only through atomic counters, which the main thread checks after joining them all. The
// callback has to be registered before the writers start, or some of their runs would find no
// owner and the final count would fall short.
std::atomic<int> g_callbacks{0};

void CountCallback(uint32_t, const void *, uint32_t, void *)
{
    g_callbacks.fetch_add(1);
}

TEST(ZelCfgConcurrency, ReadersNeverSeeATornItem)
{
    ZelClearGlobalCfg();
    ZelRegisterGlobalCfgCallback(CFG_TRANSFER_ALERT, CountCallback, nullptr);
    constexpr int kRounds = 2000;
    // Writers store a text made of one repeated letter; a reader must always
    // see a text of one letter, never a mix of two writes.
    std::vector<std::thread> threads;
    std::atomic<int> torn{0};
    for (int w = 0; w < 3; ++w) {
        threads.emplace_back([w] {
            for (int i = 0; i < kRounds; ++i) {
                // Each writer has its own letter, and the length moves between 100 and 149, so
                // that stored values keep changing size.
                std::string text(100 + (i % 50), static_cast<char>('a' + w));
                ZelSetGlobalCfg(CFG_ACCESS_TOKEN, text.c_str(), static_cast<uint32_t>(text.size() + 1));
                ZelSetGlobalInt32Cfg(CFG_DEPLOY_MODE, i);
                ZelRunGlobalCfgCallback(CFG_TRANSFER_ALERT, text.data(), 4);
            }
        });
    }
    for (int r = 0; r < 3; ++r) {
        threads.emplace_back([&torn] {
            for (int i = 0; i < kRounds; ++i) {
                char buf[CFG_ACCESS_TOKEN_SIZE] = {};
                // A result of 0 means that no writer has stored a token yet, which is no error.
                if (ZelGetGlobalCfg(CFG_ACCESS_TOKEN, buf, sizeof(buf)) > 0) {
                    size_t len = std::strlen(buf);
                    // A length below 100 shows a cut text, and a byte that differs from the first
                    // shows a mix of two writers.
                    if (len < 100 || std::string(len, buf[0]) != buf) {
                        torn.fetch_add(1);
                    }
                }
                ZelGetGlobalInt32CfgWithDefVal(CFG_DEPLOY_MODE, -1);
            }
        });
    }
    for (auto &t : threads) {
        t.join();
    }
    EXPECT_EQ(torn.load(), 0);
    // Each of the 3 writers runs the callback 2000 times, so a lost call would leave the count
    // below 6000.
    EXPECT_EQ(g_callbacks.load(), 3 * kRounds);
    // Whichever writer finishes last, the last number it stores is 1999.
    EXPECT_EQ(ZelGetGlobalInt32CfgWithDefVal(CFG_DEPLOY_MODE, -1), kRounds - 1);
    ZelClearGlobalCfg();
}

} // namespace
