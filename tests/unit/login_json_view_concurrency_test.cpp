// Threads reading answers at once: each keeps its own parsers, so every
// thread's records are those one thread alone reads.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "readers/login_json_view.h"
#include "readers/login_xml.h"
#include "test_env.h"

namespace
{

// A token answer of each thread's own, so that a parser shared across
// threads would mix their answers up.
std::string TokenAnswer(int thread)
{
    return R"({"accessToken":"token-of-thread-)" + std::to_string(thread) + R"(","validPeriod":)" +
           std::to_string(thread) + "}";
}

TEST(LoginJsonViewConcurrency, ThreadsReadTheirOwnAnswers)
{
    const std::string serviceData = zeltest::ReadFile(ZEL_SIM_DATA_DIR "/service_data_large.json");
    ASSERT_FALSE(serviceData.empty());
    JsonDocument alone;
    ASSERT_TRUE(alone.Parse(serviceData));
    const std::string expectedSites = JsonViewText(alone.Root().member("serviceTp"));

    constexpr int kThreads = 8;
    constexpr int kRounds = 20;
    std::vector<int> mismatches(kThreads, 0);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            for (int round = 0; round < kRounds; ++round) {
                JsonDocument data;
                JsonDocument token; // a second document open on the thread
                const std::string answer = TokenAnswer(t);
                if (!data.Parse(serviceData) || !token.Parse(answer)) {
                    ++mismatches[t];
                    continue;
                }
                char field[64] = {0};
                JsonCopyString(token.Root().member("accessToken"), field, sizeof(field));
                if (std::string(field) != "token-of-thread-" + std::to_string(t) ||
                    token.Root().member("validPeriod").asInt() != t ||
                    JsonViewText(data.Root().member("serviceTp")) != expectedSites) {
                    ++mismatches[t];
                }
            }
        });
    }
    for (std::thread &thread : threads) {
        thread.join();
    }
    for (int t = 0; t < kThreads; ++t) {
        EXPECT_EQ(mismatches[t], 0) << "thread " << t;
    }
}

} // namespace
