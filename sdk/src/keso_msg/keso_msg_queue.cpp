#include "keso_msg_queue.h"

#include "keso.h"

#include <cstdlib>
#include <cstring>
#include <new>
#include <system_error>

namespace keso_msg
{

namespace
{

// The queue whose thread this is (null on other threads). The running thread
// holds a reference to its queue, so the address is not reused while set.
thread_local const Queue *t_ownQueue = nullptr;

Node *AllocNode(uint32_t length, uint32_t seq)
{
    constexpr size_t kAlign = alignof(Node);
    size_t size = (sizeof(Node) + kDataSkew + length + kAlign - 1) & ~(kAlign - 1);
    void *block = std::aligned_alloc(kAlign, size);
    return block == nullptr ? nullptr : new (block) Node{nullptr, seq, length};
}

} // namespace

Node *NewNode(const void *buffer, uint32_t length, uint32_t seq)
{
    Node *node = AllocNode(length, seq);
    if (node != nullptr) {
        std::memcpy(NodeData(node), buffer, length);
    }
    return node;
}

Node *NewNodeParts(const KESO_MSG_PART_S *parts, uint32_t count, uint32_t length, uint32_t seq)
{
    Node *node = AllocNode(length, seq);
    if (node == nullptr) {
        return nullptr;
    }
    uint8_t *out = NodeData(node);
    for (uint32_t i = 0; i < count; ++i) {
        if (parts[i].data != nullptr) {
            std::memcpy(out, parts[i].data, parts[i].length);
        } else {
            std::memset(out, 0, parts[i].length);
        }
        out += parts[i].length;
    }
    return node;
}

void FreeNode(Node *node)
{
    std::free(node);
}

void DiscardNode(Node *node)
{
    KESO_SecureZero(NodeData(node), node->length);
    FreeNode(node);
}

Queue::~Queue()
{
    DiscardQueued();
}

uint32_t Queue::Start(const std::shared_ptr<Queue> &self)
{
    try {
        thread_ = std::thread([self] { self->Run(); });
    } catch (const std::system_error &) {
        return KESO_MSG_ERR_THREAD;
    }
    std::unique_lock<std::mutex> lock(mutex_);
    status_cv_.wait(lock, [this] { return Status() != KESO_MSG_STARTING; });
    return KESO_MSG_OK;
}

uint32_t Queue::WaitRunning(std::chrono::milliseconds timeout)
{
    std::unique_lock<std::mutex> lock(mutex_);
    if (!status_cv_.wait_for(lock, timeout, [this] { return Status() != KESO_MSG_STARTING; })) {
        return KESO_MSG_ERR_TIMEOUT;
    }
    return Status() == KESO_MSG_RUNNING ? KESO_MSG_OK : KESO_MSG_ERR_STOPPING;
}

// The waiter registers before it tests, MessageDone counts before it looks
// for waiters (both sequentially consistent): one of them sees the other, so
// no wake-up is lost, and the delivery loop takes the lock only when someone
// waits.
uint32_t Queue::WaitDelivered(std::chrono::milliseconds timeout)
{
    if (OnOwnThread()) {
        return KESO_MSG_ERR_OWN_THREAD;
    }
    std::unique_lock<std::mutex> lock(mutex_);
    const uint64_t target = accepted_;
    delivery_waiters_.fetch_add(1);
    const bool done = delivered_cv_.wait_for(
        lock, timeout, [&] { return done_.load() >= target || exit_.load(std::memory_order_acquire); });
    delivery_waiters_.fetch_sub(1);
    return done ? KESO_MSG_OK : KESO_MSG_ERR_TIMEOUT;
}

bool Queue::OnOwnThread() const
{
    return t_ownQueue == this;
}

void Queue::MessageDone()
{
    done_.fetch_add(1);
    if (delivery_waiters_.load() != 0) {
        // A waiter between its test and its wait holds the lock: taking it
        // once makes sure the waiter is asleep before the notify.
        std::unique_lock<std::mutex> lock(mutex_);
        lock.unlock();
        delivered_cv_.notify_all();
    }
}

uint32_t Queue::Push(Node *node)
{
    bool wake = false;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (exit_.load(std::memory_order_relaxed)) {
            return KESO_MSG_ERR_STOPPING;
        }
        // Only producers add, and only under the lock, so the check holds;
        // the thread's concurrent subtractions only make room.
        if (pending_.load(std::memory_order_relaxed) + node->length >
            static_cast<uint64_t>(KESO_MSG_MAX_PENDING_BYTES)) {
            return KESO_MSG_ERR_FULL;
        }
        pending_.fetch_add(node->length, std::memory_order_relaxed);
        ++accepted_;
        *tail_ = node;
        tail_ = &node->next;
        wake = sleeping_;
        sleeping_ = false; // one wake-up per sleep, not one per message
    }
    if (wake) {
        cv_.notify_one();
    }
    return KESO_MSG_OK;
}

void Queue::SetHandler(KESO_MSG_HANDLER handler)
{
    bool wake = false;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        handler_ = handler;
        wake = sleeping_ && head_ != nullptr;
        if (wake) {
            sleeping_ = false;
        }
    }
    if (wake) {
        cv_.notify_one();
    }
}

bool Queue::BeginStopping()
{
    uint32_t running = KESO_MSG_RUNNING;
    if (!status_.compare_exchange_strong(running, KESO_MSG_STOPPING)) {
        return false;
    }
    // From here on no send is taken and no further message is delivered. The
    // caller holds the registry lock, so mutex_ is not taken here; Stop()
    // repeats the store under mutex_ before it wakes the thread.
    exit_.store(true, std::memory_order_release);
    return true;
}

void Queue::Stop()
{
    {
        std::lock_guard<std::mutex> lock(mutex_);
        exit_.store(true, std::memory_order_release);
        sleeping_ = false;
    }
    cv_.notify_all();
    status_cv_.notify_all();
    delivered_cv_.notify_all();
    if (!thread_.joinable()) {
        return;
    }
    if (thread_.get_id() == std::this_thread::get_id()) {
        thread_.detach(); // destroyed from its own handler: it ends on return
    } else {
        thread_.join();
    }
}

void Queue::Run()
{
    KESO_PthreadSetName(name_.c_str());
    t_ownQueue = this;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        status_.store(KESO_MSG_RUNNING, std::memory_order_release);
    }
    status_cv_.notify_all();
    KESO_MSG_HANDLER handler = nullptr;
    while (Node *batch = TakeBatch(&handler)) {
        Deliver(batch, handler);
    }
    std::lock_guard<std::mutex> lock(mutex_);
    DiscardQueued();
}

// Waits until there is work and a handler, or exit; null on exit.
Node *Queue::TakeBatch(KESO_MSG_HANDLER *handler)
{
    std::unique_lock<std::mutex> lock(mutex_);
    while (!exit_.load(std::memory_order_relaxed) && (head_ == nullptr || handler_ == nullptr)) {
        sleeping_ = true;
        cv_.wait(lock);
    }
    sleeping_ = false;
    if (exit_.load(std::memory_order_relaxed)) {
        return nullptr;
    }
    Node *batch = head_;
    head_ = nullptr;
    tail_ = &head_;
    *handler = handler_;
    return batch;
}

// Delivers in order; once exit is set, the rest of the batch is discarded.
void Queue::Deliver(Node *batch, KESO_MSG_HANDLER handler)
{
    while (batch != nullptr) {
        Node *node = batch;
        batch = node->next;
        if (exit_.load(std::memory_order_acquire)) {
            pending_.fetch_sub(node->length, std::memory_order_relaxed);
            DiscardNode(node);
            MessageDone();
            continue;
        }
        KESO_MSG_S message{node->seq, node->length, NodeData(node)};
        handler(&message);
        pending_.fetch_sub(node->length, std::memory_order_relaxed);
        FreeNode(node);
        MessageDone();
    }
}

// Caller holds mutex_ (or is the destructor).
void Queue::DiscardQueued()
{
    while (head_ != nullptr) {
        Node *node = head_;
        head_ = node->next;
        pending_.fetch_sub(node->length, std::memory_order_relaxed);
        DiscardNode(node);
        done_.fetch_add(1); // exit_ is set: Stop has woken every waiter
    }
    tail_ = &head_;
}

} // namespace keso_msg
