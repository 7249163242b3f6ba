// One named queue: a FIFO of copied messages and the one thread that delivers
// them.
//
// Ownership: producers (any thread) own a node until Push accepts it; then
// the queue owns it. The queue's thread takes the whole FIFO at once and owns
// that batch while it delivers it; it alone frees delivered nodes. The
// registry (keso_msg.cpp) and the running thread each hold a shared_ptr, so a
// queue outlives a destroy that races a send or a delivery.
//
// Locking: `mutex_` guards head_, tail_, handler_, sleeping_ and accepted_;
// exit_ is written under it by Stop() (BeginStopping sets it earlier without
// the lock; Stop's locked store and notify make sure the thread cannot miss
// it). It is never held while a handler runs or a buffer is copied.
// exit_, status_ and pending_ are atomics so the delivery loop and the status
// query read them without the lock. The registry lock and a queue's lock are
// never held together. Three condition variables, so that no wake-up meant
// for one kind of waiter is taken by another: cv_ wakes the thread, status_cv_
// the callers waiting for it to run, delivered_cv_ the callers waiting for
// what they saw queued to be delivered.
#pragma once

#include "keso_msg.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

namespace keso_msg
{

// A message copy: this node, a few bytes of skew, then the message, placed
// so that its payload (after the service's message header) starts on a
// 16-byte boundary.
struct alignas(16) Node {
    Node *next;
    uint32_t seq;
    uint32_t length;
};
static_assert(sizeof(Node) % 16 == 0, "the node ends on a 16-byte boundary");
constexpr size_t kDataSkew = (16 - KESO_MSG_HEADER_SIZE % 16) % 16;

inline uint8_t *NodeData(Node *node)
{
    return reinterpret_cast<uint8_t *>(node + 1) + kDataSkew;
}

// One allocation and one copy; null when out of memory.
Node *NewNode(const void *buffer, uint32_t length, uint32_t seq);
// The same for a message in parts of `length` bytes in all (null part data:
// zeros).
Node *NewNodeParts(const KESO_MSG_PART_S *parts, uint32_t count, uint32_t length, uint32_t seq);
void FreeNode(Node *node);
// Wipes, then frees, a node that no handler saw (it may hold a secret that the
// handler would have wiped).
void DiscardNode(Node *node);

class Queue
{
  public:
    explicit Queue(std::string name) : name_(std::move(name)) {}
    ~Queue();
    Queue(const Queue &) = delete;
    Queue &operator=(const Queue &) = delete;

    // Starts the thread and returns once it runs (status RUNNING).
    uint32_t Start(const std::shared_ptr<Queue> &self);
    // Takes ownership of `node` on success; STOPPING or FULL otherwise.
    uint32_t Push(Node *node);
    void SetHandler(KESO_MSG_HANDLER handler);
    // Claims the queue for one destroyer (status STOPPING, sends refused,
    // delivery ends after the current message): false when already stopping.
    bool BeginStopping();
    // Tells the thread to end after the message being delivered, then joins
    // it, or detaches it when called from that thread.
    void Stop();
    uint32_t Status() const { return status_.load(std::memory_order_acquire); }
    // OK once the thread runs, STOPPING, or TIMEOUT.
    uint32_t WaitRunning(std::chrono::milliseconds timeout);
    // OK once every message accepted before the call is done (delivered or
    // discarded), TIMEOUT, or OWN_THREAD.
    uint32_t WaitDelivered(std::chrono::milliseconds timeout);
    // True on this queue's thread.
    bool OnOwnThread() const;

  private:
    void Run();
    Node *TakeBatch(KESO_MSG_HANDLER *handler);
    void Deliver(Node *batch, KESO_MSG_HANDLER handler);
    void DiscardQueued();
    // Counts one accepted message as done and wakes WaitDelivered callers.
    void MessageDone();

    const std::string name_;
    std::mutex mutex_;
    std::condition_variable cv_;           // thread: work or exit
    std::condition_variable status_cv_;    // Start, WaitRunning: status changed
    std::condition_variable delivered_cv_; // WaitDelivered: a message is done
    Node *head_ = nullptr;
    Node **tail_ = &head_;
    KESO_MSG_HANDLER handler_ = nullptr;
    bool sleeping_ = false; // the thread waits on cv_ and nobody woke it yet
    std::atomic<bool> exit_{false};
    std::atomic<uint32_t> status_{KESO_MSG_STARTING};
    std::atomic<uint64_t> pending_{0}; // bytes accepted and not yet delivered
    uint64_t accepted_ = 0;            // messages taken by Push, ever
    std::atomic<uint64_t> done_{0};    // of those, delivered or discarded
    std::atomic<uint32_t> delivery_waiters_{0};
    std::thread thread_; // set by Start, joined or detached by Stop
};

} // namespace keso_msg
