/*
 * These tests pin down the contract of a single queue: its name, delivery order, copying,
 * refusals, size limits, destruction and waiting. A fixture creates the queue without a handler
 * before a test and destroys it afterwards. Messages posted before registration stay pending, and
 * several tests rely on that to build up a backlog. Handlers run on the queue's own thread and
 * find their state through globals; the test thread waits on counters they raise, then checks what
 * was recorded.
 */
#include "keso_msg.h"

#include "test_env.h"

#include <gtest/gtest.h>

#include <pthread.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace
{

using namespace std::chrono_literals;
// Upper limit for waits that are expected to succeed, so a lost message fails the test instead of
// hanging it.
constexpr auto kBound = 10s;
constexpr uint32_t kErrParam = KESO_MSG_ERR_PARAM;

// What the handler saw; the C handler reaches it through a global.
struct Received {
    // Guards the bodies, the sequence ids, the thread id and the thread name. The atomics and the
    // counter are used without it.
    std::mutex mutex;
    std::vector<std::string> bodies;
    std::vector<uint32_t> seqs;
    zeltest::Watched<int> count{0};
    std::atomic<bool> misaligned{false};
    std::atomic<bool> wrongThread{false};
    std::thread::id thread;
    std::string threadName;
};
Received *g_received = nullptr;

// Records a copy of the message and which thread delivered it, and raises the count as the last
// step. A test that has seen count n can therefore rely on n recorded bodies.
void RecordingHandler(const KESO_MSG_S *message)
{
    Received &r = *g_received;
    // The address that must be a multiple of 16 is not data itself but the one
    // KESO_MSG_HEADER_SIZE bytes further on.
    if ((reinterpret_cast<uintptr_t>(message->data) + KESO_MSG_HEADER_SIZE) % 16 != 0) {
        r.misaligned = true;
    }
    {
        std::lock_guard<std::mutex> lock(r.mutex);
        // A default thread id stands for no thread, so the first message stores the id and name
        // and later ones are compared with it.
        if (r.thread == std::thread::id()) {
            r.thread = std::this_thread::get_id();
            char name[32] = {};
            pthread_getname_np(pthread_self(), name, sizeof name);
            r.threadName = name;
        } else if (r.thread != std::this_thread::get_id()) {
            r.wrongThread = true;
        }
        // Built from pointer and length, so zero bytes inside a body are kept and a length of 0
        // gives an empty string.
        r.bodies.emplace_back(static_cast<const char *>(message->data), message->length);
        r.seqs.push_back(message->seq_id);
    }
    std::memset(message->data, 0xAA, message->length); // the handler may overwrite its copy
    r.count.fetch_add(1);
}

// Uses the queue's own name as sender as well as receiver, with mid 0 on both sides.
uint32_t Send(const char *queue, const void *data, uint32_t length, uint32_t seq = 0)
{
    return KESO_MSG_AsynSend(data, length, queue, 0, queue, 0, 2, seq);
}

// The length leaves out the terminating zero, so five characters arrive as five bytes.
uint32_t SendText(const char *queue, const std::string &text, uint32_t seq = 0)
{
    return Send(queue, text.data(), static_cast<uint32_t>(text.size()), seq);
}

class KesoMsgQueue : public ::testing::Test
{
  protected:
    static constexpr const char *kName = "KesoTestQueue";
    void SetUp() override
    {
        g_received = &received;
        ASSERT_EQ(KESO_MSG_Init(kName, 0x80000, 128), 0u);
    }
    // The result is ignored because some tests have already destroyed the queue. Running before
    // the fixture's members are destroyed, this ends the queue's thread while the record it writes
    // to still exists.
    void TearDown() override { KESO_MSG_DestroyByName(kName); }
    bool WaitCount(int n) { return received.count.WaitAtLeast(n, kBound); }
    Received received;
};

TEST_F(KesoMsgQueue, InitReturnsRunningAndNamesAreUnique)
{
    EXPECT_EQ(KESO_MSG_GetStatus(kName), static_cast<uint32_t>(KESO_MSG_RUNNING));
    EXPECT_EQ(KESO_MSG_Init(kName, 0x80000, 128), static_cast<uint32_t>(KESO_MSG_ERR_EXISTS));
    EXPECT_EQ(KESO_MSG_GetStatus("NoSuchQueue"), static_cast<uint32_t>(KESO_MSG_NONE));
    EXPECT_EQ(KESO_MSG_GetStatus(nullptr), static_cast<uint32_t>(KESO_MSG_NONE));
    EXPECT_EQ(KESO_MSG_DestroyByName("NoSuchQueue"), static_cast<uint32_t>(KESO_MSG_ERR_NOT_FOUND));

    // Each pair sets one of the two sizes to zero and keeps the other at a value that init
    // accepts.
    const uint32_t bad[][2] = {{0, 128}, {0x80000, 0}};
    for (const auto &sizes : bad) {
        EXPECT_EQ(KESO_MSG_Init("Other", sizes[0], sizes[1]), kErrParam);
    }
    EXPECT_EQ(KESO_MSG_Init(nullptr, 1, 1), kErrParam);
    EXPECT_EQ(KESO_MSG_Init("", 1, 1), kErrParam);
    // A name of 64 characters is refused. The temporary string lives until the call has returned.
    EXPECT_EQ(KESO_MSG_Init(std::string(64, 'q').c_str(), 1, 1), kErrParam);

    EXPECT_EQ(KESO_MSG_DestroyByName(kName), 0u);
    EXPECT_EQ(KESO_MSG_GetStatus(kName), static_cast<uint32_t>(KESO_MSG_NONE));
    EXPECT_EQ(KESO_MSG_Init(kName, 0x80000, 128), 0u); // the name is free again
}

TEST_F(KesoMsgQueue, DeliversInPostingOrderOnOneThread)
{
    ASSERT_EQ(KESO_MSG_RegisterMIDByName(kName, 0, RecordingHandler), 0u);
    constexpr int kCount = 5000;
    // The body starts with its index, so a swap or loss shows in the text as well as in the
    // sequence id. Lengths keep changing: i = 36 gives 2 + 36 = 38 bytes, i = 37 gives 2 + 0 = 2.
    for (int i = 0; i < kCount; ++i) {
        // Odd lengths, so a copy that does not keep the payload's 16-byte
        // alignment shows.
        ASSERT_EQ(SendText(kName, std::to_string(i) + std::string(i % 37, 'x'), 1000u + i), 0u);
    }
    ASSERT_TRUE(WaitCount(kCount));
    // Read without the lock: the handler has finished recording the last message and nothing more
    // is sent.
    ASSERT_EQ(received.bodies.size(), static_cast<size_t>(kCount));
    for (int i = 0; i < kCount; ++i) {
        ASSERT_EQ(received.bodies[i], std::to_string(i) + std::string(i % 37, 'x')) << i;
        ASSERT_EQ(received.seqs[i], 1000u + i) << i;
    }
    EXPECT_FALSE(received.misaligned.load());
    EXPECT_FALSE(received.wrongThread.load());
    EXPECT_NE(received.thread, std::this_thread::get_id());
    EXPECT_EQ(received.threadName, kName); // the thread is named after its queue
}

// Messages sent before a handler exists wait for it; each one is the copy
// taken at send time, not what the sender's buffer holds later.
TEST_F(KesoMsgQueue, CopiesOnSendAndHoldsMessagesUntilAHandlerExists)
{
    // One buffer is reused and overwritten with Z after each send, so a queue that kept the
    // pointer would deliver the wrong text.
    char buffer[64];
    for (int i = 0; i < 3; ++i) {
        std::snprintf(buffer, sizeof buffer, "message %d", i);
        ASSERT_EQ(Send(kName, buffer, static_cast<uint32_t>(std::strlen(buffer))), 0u);
        std::memset(buffer, 'Z', sizeof buffer);
    }
    ASSERT_EQ(Send(kName, buffer, 0), 0u); // an empty message is still a message
    EXPECT_EQ(received.count.load(), 0);

    ASSERT_EQ(KESO_MSG_RegisterMIDByName(kName, 0, RecordingHandler), 0u);
    // Three texts and the empty message make four.
    ASSERT_TRUE(WaitCount(4));
    std::lock_guard<std::mutex> lock(received.mutex);
    EXPECT_EQ(received.bodies, (std::vector<std::string>{"message 0", "message 1", "message 2", ""}));
}

TEST_F(KesoMsgQueue, RefusedSendsReturnAnError)
{
    const char byte = 'b';
    struct Case {
        const void *buffer;
        uint32_t length;
        const char *receiver;
        uint32_t receiverMid;
        uint32_t expected;
    };
    // Each row has one fault: an unknown receiver, a null buffer with a nonzero length, a null
    // receiver name, and a receiver mid other than 0.
    const Case cases[] = {
        {&byte, 1, "NoSuchQueue", 0, KESO_MSG_ERR_NOT_FOUND},
        {nullptr, 1, kName, 0, kErrParam},
        {&byte, 1, nullptr, 0, kErrParam},
        {&byte, 1, kName, 5, kErrParam},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(KESO_MSG_AsynSend(c.buffer, c.length, "s", 0, c.receiver, c.receiverMid, 2, 0), c.expected);
    }
    // One byte larger than the limit, so both sends below point at memory that exists for their
    // full length.
    std::vector<char> big(KESO_MSG_MAX_LENGTH + 1, 'x');
    EXPECT_EQ(Send(kName, big.data(), KESO_MSG_MAX_LENGTH), 0u); // the largest message fits
    EXPECT_EQ(Send(kName, big.data(), KESO_MSG_MAX_LENGTH + 1),
              static_cast<uint32_t>(KESO_MSG_ERR_TOO_LARGE));

    EXPECT_EQ(KESO_MSG_RegisterMIDByName(kName, 1, RecordingHandler), kErrParam);
    EXPECT_EQ(KESO_MSG_RegisterMIDByName(kName, 0, nullptr), kErrParam);
    EXPECT_EQ(KESO_MSG_RegisterMIDByName("NoSuchQueue", 0, RecordingHandler),
              static_cast<uint32_t>(KESO_MSG_ERR_NOT_FOUND));
}

TEST_F(KesoMsgQueue, PartsArriveAsOneMessageWithZeroParts)
{
    ASSERT_EQ(KESO_MSG_RegisterMIDByName(kName, 0, RecordingHandler), 0u);
    // A part with a null pointer stands for that many zero bytes, so the message is 5 + 3 + 4 = 12
    // bytes long. The expected string needs its explicit length, or it would end at the first
    // zero.
    const KESO_MSG_PART_S parts[] = {{"head|", 5}, {nullptr, 3}, {"body", 4}};
    ASSERT_EQ(KESO_MSG_AsynSendParts(parts, 3, "s", 0, kName, 0, 2, 7), 0u);
    ASSERT_TRUE(WaitCount(1));
    EXPECT_EQ(received.bodies[0], std::string("head|\0\0\0body", 12));

    std::vector<char> big(KESO_MSG_MAX_LENGTH, 'x');
    // Each part fits by itself; the sum is one byte over, which shows that the limit applies to
    // the whole message.
    const KESO_MSG_PART_S tooLong[] = {{big.data(), KESO_MSG_MAX_LENGTH}, {nullptr, 1}};
    EXPECT_EQ(KESO_MSG_AsynSendParts(tooLong, 2, "s", 0, kName, 0, 2, 0),
              static_cast<uint32_t>(KESO_MSG_ERR_TOO_LARGE));
    EXPECT_EQ(KESO_MSG_AsynSendParts(parts, 0, "s", 0, kName, 0, 2, 0), kErrParam);
    EXPECT_EQ(KESO_MSG_AsynSendParts(nullptr, 1, "s", 0, kName, 0, 2, 0), kErrParam);
    EXPECT_EQ(KESO_MSG_AsynSendParts(parts, 3, "s", 0, "NoSuchQueue", 0, 2, 0),
              static_cast<uint32_t>(KESO_MSG_ERR_NOT_FOUND));
}

// No handler yet, so nothing drains: the queue fills up to its byte cap.
TEST_F(KesoMsgQueue, RefusesSendsBeyondThePendingCap)
{
    std::vector<char> chunk(KESO_MSG_MAX_LENGTH, 'c');
    // Whole messages of the largest size that the cap holds. If it held four, four sends would
    // succeed and the fifth would be refused even at a length of 1.
    constexpr uint32_t kFits = KESO_MSG_MAX_PENDING_BYTES / KESO_MSG_MAX_LENGTH;
    for (uint32_t i = 0; i < kFits; ++i) {
        ASSERT_EQ(Send(kName, chunk.data(), KESO_MSG_MAX_LENGTH), 0u) << i;
    }
    EXPECT_EQ(Send(kName, chunk.data(), 1), static_cast<uint32_t>(KESO_MSG_ERR_FULL));

    // Once the handler drains the queue, sends are taken again.
    ASSERT_EQ(KESO_MSG_RegisterMIDByName(kName, 0, RecordingHandler), 0u);
    ASSERT_TRUE(WaitCount(static_cast<int>(kFits)));
    EXPECT_EQ(SendText(kName, "after"), 0u);
    EXPECT_TRUE(WaitCount(static_cast<int>(kFits) + 1));
}

zeltest::Watched<int> g_blockedEntered{0};
std::atomic<int> g_blockedDelivered{0};

// The first message holds the thread until its queue is being destroyed.
void BlockingHandler(const KESO_MSG_S *)
{
    // fetch_add returns the old value, so the first call alone sees 0 and waits. The destroy on
    // the test thread moves the status to stopping, which lets this call finish.
    if (g_blockedEntered.fetch_add(1) == 0) {
        // The queue's status announces no change: polled.
        zeltest::PollUntil([] { return KESO_MSG_GetStatus("KesoTestQueue") == KESO_MSG_STOPPING; }, kBound);
    }
    g_blockedDelivered.fetch_add(1);
}

TEST_F(KesoMsgQueue, DestroyFinishesTheCurrentMessageAndDiscardsTheRest)
{
    // The counters are globals and outlive a test, so they are reset before the handler can run.
    g_blockedEntered = 0;
    g_blockedDelivered = 0;
    ASSERT_EQ(KESO_MSG_RegisterMIDByName(kName, 0, BlockingHandler), 0u);
    for (int i = 0; i < 10; ++i) {
        ASSERT_EQ(SendText(kName, "pending " + std::to_string(i)), 0u);
    }
    // Without this wait the destroy could come before the first call, and the delivered count
    // would be 0 instead of 1.
    ASSERT_TRUE(g_blockedEntered.WaitAtLeast(1, kBound));
    EXPECT_EQ(KESO_MSG_DestroyByName(kName), 0u); // returns after the thread ended
    EXPECT_EQ(g_blockedDelivered.load(), 1);
    // None of the nine other messages even started.
    EXPECT_EQ(g_blockedEntered.load(), 1);
    EXPECT_EQ(KESO_MSG_GetStatus(kName), static_cast<uint32_t>(KESO_MSG_NONE));
    EXPECT_EQ(SendText(kName, "late"), static_cast<uint32_t>(KESO_MSG_ERR_NOT_FOUND));
}

// Starts at a nonzero value, so the 0 checked later must come from a destroy that succeeded.
std::atomic<uint32_t> g_selfDestroy{1};
std::atomic<int> g_selfDelivered{0};

// Calls destroy on the queue's own thread, where waiting for that thread to end would wait for
// itself.
void SelfDestroyingHandler(const KESO_MSG_S *)
{
    g_selfDelivered.fetch_add(1);
    g_selfDestroy = KESO_MSG_DestroyByName("KesoTestQueue");
}

TEST_F(KesoMsgQueue, HandlerMayDestroyItsOwnQueue)
{
    g_selfDelivered = 0;
    // All five messages are queued before the handler is registered, so four are still pending at
    // the first call. A delivered count of 1 shows that they were dropped.
    for (int i = 0; i < 5; ++i) {
        ASSERT_EQ(SendText(kName, "m"), 0u);
    }
    ASSERT_EQ(KESO_MSG_RegisterMIDByName(kName, 0, SelfDestroyingHandler), 0u);
    ASSERT_TRUE( // the queue's status announces no change: polled
        zeltest::PollUntil([] { return KESO_MSG_GetStatus("KesoTestQueue") == KESO_MSG_NONE; }, kBound));
    EXPECT_EQ(g_selfDestroy.load(), 0u);
    EXPECT_EQ(g_selfDelivered.load(), 1);
    EXPECT_EQ(KESO_MSG_Init(kName, 0x80000, 128), 0u); // the detached thread left the name free
}

// A handler held until the test lets it go; it also records what it sees of
// its own queue.
struct HeldHandler {
    // Guards released; the other fields are atomics or counters.
    std::mutex mutex;
    std::condition_variable cv;
    bool released = false;
    zeltest::Watched<int> entered;
    std::atomic<int> done{0};
    std::atomic<uint32_t> onOwnThread{0};
    std::atomic<uint32_t> ownWait{0};
};
HeldHandler *g_held = nullptr;

void HoldingHandler(const KESO_MSG_S *)
{
    HeldHandler &h = *g_held;
    h.onOwnThread = KESO_MSG_IsQueueThread("KesoTestQueue");
    // The message being handled is itself not yet delivered, so waiting here could not succeed.
    // The expected result is the own-thread error, not a timeout.
    h.ownWait = KESO_MSG_WaitDelivered("KesoTestQueue", 1000);
    h.entered.fetch_add(1);
    std::unique_lock<std::mutex> lock(h.mutex);
    // released stays true once set, so the second and third messages pass straight through.
    h.cv.wait(lock, [&] { return h.released; });
    h.done.fetch_add(1);
}

TEST_F(KesoMsgQueue, WaitDeliveredReturnsOnceEverythingSentBeforeIsHandled)
{
    HeldHandler held;
    g_held = &held;
    EXPECT_EQ(KESO_MSG_WaitRunning(kName, 1000), 0u);
    EXPECT_EQ(KESO_MSG_WaitRunning("NoSuchQueue", 1000), static_cast<uint32_t>(KESO_MSG_ERR_NOT_FOUND));
    EXPECT_EQ(KESO_MSG_WaitDelivered(kName, 1000), 0u) << "nothing sent yet";

    ASSERT_EQ(KESO_MSG_RegisterMIDByName(kName, 0, HoldingHandler), 0u);
    for (int i = 0; i < 3; ++i) {
        ASSERT_EQ(SendText(kName, "held"), 0u);
    }
    ASSERT_TRUE(held.entered.WaitAtLeast(1, kBound));
    // The first message is still held in its handler, so a short wait has to run out.
    EXPECT_EQ(KESO_MSG_WaitDelivered(kName, 20), static_cast<uint32_t>(KESO_MSG_ERR_TIMEOUT));
    EXPECT_EQ(KESO_MSG_IsQueueThread(kName), 0u);

    // Releases from a second thread while this one goes on to wait. Either order works, because
    // released is set under the mutex and checked before the handler sleeps.
    std::thread releaser([&] {
        std::lock_guard<std::mutex> lock(held.mutex);
        held.released = true;
        held.cv.notify_all();
    });
    EXPECT_EQ(KESO_MSG_WaitDelivered(kName, 10000), 0u);
    EXPECT_EQ(held.done.load(), 3) << "returned before the messages sent earlier were handled";
    releaser.join();
    EXPECT_EQ(held.onOwnThread.load(), 1u);
    EXPECT_EQ(held.ownWait.load(), static_cast<uint32_t>(KESO_MSG_ERR_OWN_THREAD));
}

TEST(KesoMsgSeq, SequenceIdsAdvance)
{
    uint32_t a = KESO_MSG_GenSeqId();
    uint32_t b = KESO_MSG_GenSeqId();
    // Holds as long as nothing else in the process draws an id between the two calls.
    EXPECT_EQ(b, a + 1);
}

} // namespace
