// The service under several threads at once: synchronous callers get their
// own replies while "LoginSrv" answers queued commands, many host threads
// import at once, and start and stop loop while events flow.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "service/service_events.h"
#include "service/service_json.h"
#include "service_stub_calls.h"
#include "test_env.h"
#include "zel_login/service.h"
#include "zel_login/zel_login.h"

namespace
{

class ServiceConcurrency : public ::testing::Test
{
  protected:
    void SetUp() override { zeltest::StubCalls::Get().Install(); }
    void TearDown() override
    {
        // The service stops before the stubs go, so "LoginSrv" cannot still be running a command
        // when they are uninstalled. It also covers a test that left early through an ASSERT.
        ServiceShutDown();
        zeltest::StubCalls::Get().Uninstall();
    }

    // The text is passed as a pointer and a size, and the string dies when this returns. The
    // service must have taken its own copy by then, since the command is answered later on another
    // thread.
    static void Import(std::string text) { RecvMsgImport(&text[0], static_cast<uint32_t>(text.size())); }

    // Takes what is waiting into `out`; the count taken.
    static size_t Take(std::vector<Json::Value> *out)
    {
        // Loops until nothing is waiting, so it never blocks. An exported text belongs to the
        // caller and is released with std::free.
        size_t n = 0;
        char *text = nullptr;
        while (SendMsgExport(&text)) {
            Json::Value v;
            EXPECT_TRUE(ServiceParseJson(text, std::strlen(text), &v));
            std::free(text);
            out->push_back(v);
            n++;
        }
        return n;
    }
};

TEST_F(ServiceConcurrency, SyncCallersGetTheirOwnRepliesWhileLoginSrvAnswersQueuedOnes)
{
    ASSERT_EQ(ServiceStartup(), 0u);
    constexpr int kCalls = 300;
    std::atomic<int> wrong{0};
    // Both callers use the same serial numbers 0 to 299 and differ only in the description, so a
    // reply handed to the wrong caller is noticed. Mismatches go into an atomic counter that the
    // main thread checks after the joins.
    auto caller = [&](const std::string &who) {
        for (int i = 0; i < kCalls; i++) {
            Json::Value request;
            request["cmd"] = 16;
            request["sno"] = i;
            request["description"] = who;
            char *reply = SyncCmdCall(&request);
            Json::Value v;
            if (reply == nullptr || !ServiceParseJson(reply, std::strlen(reply), &v) ||
                v["description"] != who || v["sno"] != i) {
                wrong++;
            }
            std::free(reply);
        }
    };
    std::thread a(caller, "sync-a");
    std::thread b(caller, "sync-b");
    std::vector<Json::Value> async;
    for (int i = 0; i < kCalls; i++) {
        Import("{\"cmd\":16,\"description\":\"queued\",\"sno\":" + std::to_string(i) + "}");
        // Taking on every round keeps the outbound side short while imports go on.
        Take(&async);
    }
    a.join();
    b.join();
    // SendMsgExport is polled by every host: the service announces nothing.
    zeltest::PollUntil([&] {
        Take(&async);
        return async.size() >= kCalls;
    });
    EXPECT_EQ(wrong.load(), 0);
    ASSERT_EQ(async.size(), static_cast<size_t>(kCalls));
    for (const Json::Value &v : async) {
        EXPECT_EQ(v["description"], "queued"); // never a synchronous reply
    }
}

TEST_F(ServiceConcurrency, ManyImportingThreadsLoseNothing)
{
    ASSERT_EQ(ServiceStartup(), 0u);
    constexpr int kThreads = 4;
    constexpr int kEach = 400; // 1600 in all: below the ring's 2048
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; t++) {
        threads.emplace_back([t] {
            for (int i = 0; i < kEach; i++) {
                // Each request gets its own number: thread 0 uses 0 to 399 and thread 3 uses 1200
                // to 1599.
                Import("{\"cmd\":16,\"sno\":" + std::to_string(t * kEach + i) + "}");
            }
        });
    }
    // Replies are taken only after the imports have begun to finish, so the whole load may be
    // queued at once. That is why the total must stay below the ring's size.
    std::vector<Json::Value> replies;
    for (std::thread &t : threads) {
        t.join();
    }
    zeltest::PollUntil([&] {
        Take(&replies);
        return replies.size() >= kThreads * kEach;
    });
    // The count alone could hide one lost reply and one doubled reply; the set of distinct numbers
    // rules that out.
    std::set<uint32_t> seen;
    for (const Json::Value &v : replies) {
        seen.insert(v["sno"].asUInt());
    }
    EXPECT_EQ(replies.size(), static_cast<size_t>(kThreads * kEach));
    EXPECT_EQ(seen.size(), static_cast<size_t>(kThreads * kEach));
}

TEST_F(ServiceConcurrency, StartAndStopLoopWhileEventsFlow)
{
    std::atomic<bool> done{false};
    zeltest::Watched<size_t> delivered{0};
    std::thread events([&] {
        while (!done.load()) {
            // Called without regard to whether the service is up, so events hit the moments of
            // starting and stopping too.
            ServiceEventCallback(LOGIN_E_EVT_FIREWALL_DETECT_RESULT, 0, 2, nullptr);
        }
    });
    std::thread host([&] {
        std::vector<Json::Value> out;
        while (!done.load()) {
            if (size_t n = Take(&out)) {
                delivered.fetch_add(n);
            }
            out.clear();
            Import("{\"cmd\":16}");
        }
    });
    for (int i = 0; i < 40; i++) {
        ASSERT_EQ(ServiceStartup(), 0u);
        std::this_thread::yield();
        ASSERT_EQ(ServiceShutDown(), 0u);
    }
    // The loop may end without a single text having been taken, as each round is very short. This
    // last start leaves the service up, so the wait below can be met.
    ASSERT_EQ(ServiceStartup(), 0u);
    EXPECT_TRUE(delivered.WaitAtLeast(1));
    done = true;
    // Both threads end before TearDown shuts the service down and removes the stubs.
    events.join();
    host.join();
}

} // namespace
