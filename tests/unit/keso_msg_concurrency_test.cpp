/*
 * Producer threads and racing init/destroy calls put load on one named queue, to show that order,
 * counts and lifetime hold under contention. Producers post small tagged records; the handler on
 * the queue's thread compares each tag with the next index expected from that producer and keeps
 * the result in a tally reached through a global. The test thread waits on the tally's total,
 * destroys the queue, and then reads the per-producer figures. That order matters, because those
 * figures are plain integers without a lock.
 */
#include "keso_msg.h"

#include "test_env.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <thread>
#include <vector>

namespace
{

using namespace std::chrono_literals;
constexpr const char *kName = "KesoConcQueue";
constexpr int kProducers = 4;
constexpr uint32_t kPerProducer = 20000;

struct Tagged {
    uint32_t producer;
    uint32_t index;
};

// Written only on the queue's thread; read by the test once all arrived.
struct Tally {
    // A copy from a parenthesised vector gives kProducers zeros; braces around the same two values
    // would give the two elements 4 and 0.
    std::vector<uint32_t> next = std::vector<uint32_t>(kProducers, 0);
    std::atomic<uint32_t> outOfOrder{0};
    zeltest::Watched<uint32_t> total{0}; // the test waits on it
};
Tally *g_tally = nullptr;

// A mismatch leaves next unchanged. If index 5 of a producer were lost, next would stay at 5 and
// 6, 7 and the rest would all count as out of order; a duplicate counts once.
void TallyHandler(const KESO_MSG_S *message)
{
    const auto *tag = static_cast<const Tagged *>(message->data);
    // The tests run left to right: the length is checked before the tag is read, and the producer
    // before it indexes next.
    if (message->length != sizeof(Tagged) || tag->producer >= kProducers ||
        tag->index != g_tally->next[tag->producer]) {
        g_tally->outOfOrder.fetch_add(1);
    } else {
        ++g_tally->next[tag->producer];
    }
    // Raised last, and for bad messages too, so the waiting test is woken by arrivals even when
    // the order is wrong.
    g_tally->total.fetch_add(1);
}

uint32_t SendTag(uint32_t producer, uint32_t index)
{
    // The tag is a local that is gone once this returns, so the send has to copy it.
    Tagged tag{producer, index};
    return KESO_MSG_AsynSend(&tag, sizeof tag, "producer", 0, kName, 0, 2, KESO_MSG_GenSeqId());
}

TEST(KesoMsgConcurrency, EveryMessageOnceInPerProducerOrder)
{
    Tally tally;
    g_tally = &tally;
    ASSERT_EQ(KESO_MSG_Init(kName, 0x80000, 128), 0u);
    ASSERT_EQ(KESO_MSG_RegisterMIDByName(kName, 0, TallyHandler), 0u);

    std::atomic<uint32_t> failedSends{0};
    std::vector<std::thread> producers;
    for (uint32_t p = 0; p < kProducers; ++p) {
        producers.emplace_back([p, &failedSends] {
            for (uint32_t i = 0; i < kPerProducer; ++i) {
                if (SendTag(p, i) != 0) {
                    failedSends.fetch_add(1);
                }
            }
        });
    }
    for (std::thread &t : producers) {
        t.join();
    }
    EXPECT_EQ(failedSends.load(), 0u);
    ASSERT_TRUE(tally.total.WaitAtLeast(kProducers * kPerProducer, 30s));
    EXPECT_EQ(KESO_MSG_DestroyByName(kName), 0u); // joined: the tally is ours now
    // The wait above accepts a larger total; this equality, 4 * 20000 = 80000, also catches extra
    // deliveries.
    EXPECT_EQ(tally.total.load(), kProducers * kPerProducer);
    EXPECT_EQ(tally.outOfOrder.load(), 0u);
    for (uint32_t p = 0; p < kProducers; ++p) {
        EXPECT_EQ(tally.next[p], kPerProducer) << "producer " << p;
    }
}

// Producers keep sending while the queue is destroyed and created again: each
// send either succeeds or gets one of the refusals, nothing crashes or hangs,
// and the order per producer holds within each queue's life.
TEST(KesoMsgConcurrency, DestroyWhileProducersSend)
{
    Tally tally;
    g_tally = &tally;
    std::atomic<bool> done{false};
    std::atomic<uint32_t> unexpected{0};
    std::vector<std::thread> producers;
    for (uint32_t p = 0; p < kProducers; ++p) {
        producers.emplace_back([p, &done, &unexpected] {
            // The time limit ends the loop even if done is not set.
            const auto end = std::chrono::steady_clock::now() + 60s;
            for (uint32_t i = 0; !done.load() && std::chrono::steady_clock::now() < end; ++i) {
                uint32_t ret = SendTag(p, i);
                // Between a destroy and the next init the name is unknown, so these two refusals
                // are expected here; another nonzero code is not.
                if (ret != 0 && ret != KESO_MSG_ERR_NOT_FOUND && ret != KESO_MSG_ERR_STOPPING) {
                    unexpected.fetch_add(1);
                }
            }
        });
    }
    for (int round = 0; round < 20; ++round) {
        // The tally is reset after init and before a handler is registered. The previous destroy
        // has ended the old thread and the new queue has nothing to call yet, so nothing else
        // touches next.
        ASSERT_EQ(KESO_MSG_Init(kName, 0x80000, 128), 0u);
        // Per producer the indexes only grow; a new queue sees later ones.
        tally.next.assign(kProducers, 0);
        ASSERT_EQ(KESO_MSG_RegisterMIDByName(kName, 0,
                                             [](const KESO_MSG_S *message) {
                                                 const auto *tag = static_cast<const Tagged *>(message->data);
                                                 // Refused sends leave gaps, so just a step back is
                                                 // an error: 7 then 9 passes and sets next to 10,
                                                 // after which 8 would count.
                                                 if (tag->index < g_tally->next[tag->producer]) {
                                                     g_tally->outOfOrder.fetch_add(1);
                                                 }
                                                 g_tally->next[tag->producer] = tag->index + 1;
                                                 g_tally->total.fetch_add(1);
                                             }),
                  0u);
        // Waiting for more than 100 further deliveries, for example 601 when seen is 500, makes
        // the destroy hit a queue with live traffic.
        uint32_t seen = tally.total.load();
        ASSERT_TRUE(tally.total.Wait([&](uint32_t total) { return total > seen + 100 || done.load(); }, 10s));
        ASSERT_EQ(KESO_MSG_DestroyByName(kName), 0u);
    }
    done = true;
    for (std::thread &t : producers) {
        t.join();
    }
    EXPECT_EQ(unexpected.load(), 0u);
    EXPECT_EQ(tally.outOfOrder.load(), 0u);
    EXPECT_EQ(KESO_MSG_GetStatus(kName), static_cast<uint32_t>(KESO_MSG_NONE));
}

// Several threads race to create and destroy one name: exactly one init wins
// each time, and destroys never double-free.
TEST(KesoMsgConcurrency, RacingInitsAndDestroysOfOneName)
{
    for (int round = 0; round < 50; ++round) {
        std::atomic<int> created{0};
        std::atomic<int> destroyed{0};
        std::vector<std::thread> racers;
        for (int r = 0; r < 4; ++r) {
            racers.emplace_back([&] {
                if (KESO_MSG_Init(kName, 0x80000, 128) == 0) {
                    created.fetch_add(1);
                }
            });
        }
        for (std::thread &t : racers) {
            t.join();
        }
        // Drops the joined threads; joining them again in the second loop would throw.
        racers.clear();
        for (int r = 0; r < 4; ++r) {
            racers.emplace_back([&] {
                if (KESO_MSG_DestroyByName(kName) == 0) {
                    destroyed.fetch_add(1);
                }
            });
        }
        for (std::thread &t : racers) {
            t.join();
        }
        ASSERT_EQ(created.load(), 1) << "round " << round;
        ASSERT_EQ(destroyed.load(), 1) << "round " << round;
    }
}

} // namespace
