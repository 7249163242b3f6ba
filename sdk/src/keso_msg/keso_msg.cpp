// The queue service: a registry of named queues and the C interface.
//
// The registry maps names to queues under one mutex, held only for a lookup,
// an insert or an erase: never while a buffer is copied, a thread is started
// or joined, or a queue's own lock is taken. A caller leaves the registry lock
// with its own shared_ptr to the queue, so a concurrent destroy cannot free
// the queue under it; a send that loses that race gets STOPPING or NOT_FOUND.
#include "keso_msg.h"

#include "keso_msg_queue.h"

#include <atomic>
#include <chrono>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <new>
#include <shared_mutex>
#include <string>
#include <string_view>

namespace
{

using keso_msg::Node;
using keso_msg::Queue;

constexpr size_t kMaxNameLength = 63;

// Lookups (every send, every status query) take the lock shared; only
// publishing and removing a queue take it exclusively.
struct Registry {
    std::shared_mutex mutex;
    std::map<std::string, std::shared_ptr<Queue>, std::less<>> queues;
};

// Never destroyed: queues still alive at exit keep their threads, and a late
// call from another static destructor still finds a valid registry.
Registry &TheRegistry()
{
    static Registry *registry = new Registry;
    return *registry;
}

std::atomic<uint32_t> g_seqId{0};

bool ValidName(const char *name)
{
    return name != nullptr && name[0] != '\0' && std::strlen(name) <= kMaxNameLength;
}

std::shared_ptr<Queue> Find(std::string_view name)
{
    Registry &r = TheRegistry();
    std::shared_lock<std::shared_mutex> lock(r.mutex);
    auto it = r.queues.find(name);
    return it == r.queues.end() ? nullptr : it->second;
}

constexpr uint32_t kMaxParts = 8;

// Hands a new copy to the receiver's queue; the copy is wiped and freed when
// the queue does not take it.
uint32_t Enqueue(const char *receiver, Node *node)
{
    if (node == nullptr) {
        return KESO_MSG_ERR_NO_MEMORY;
    }
    std::shared_ptr<Queue> queue = Find(receiver);
    uint32_t ret = queue == nullptr ? static_cast<uint32_t>(KESO_MSG_ERR_NOT_FOUND) : queue->Push(node);
    if (ret != KESO_MSG_OK) {
        keso_msg::DiscardNode(node);
    }
    return ret;
}

bool Exists(const char *name)
{
    return Find(name) != nullptr;
}

// Publishes a started queue: OK, EXISTS when another init of the name won,
// NO_MEMORY.
uint32_t Publish(const char *name, const std::shared_ptr<Queue> &queue)
{
    Registry &r = TheRegistry();
    std::lock_guard<std::shared_mutex> lock(r.mutex);
    try {
        return r.queues.emplace(name, queue).second ? KESO_MSG_OK : KESO_MSG_ERR_EXISTS;
    } catch (const std::bad_alloc &) {
        return KESO_MSG_ERR_NO_MEMORY;
    }
}

// Looks the queue up and claims it for this destroyer.
uint32_t Claim(const char *name, std::shared_ptr<Queue> *out)
{
    Registry &r = TheRegistry();
    std::lock_guard<std::shared_mutex> lock(r.mutex);
    auto it = r.queues.find(std::string_view(name));
    if (it == r.queues.end()) {
        return KESO_MSG_ERR_NOT_FOUND;
    }
    if (!it->second->BeginStopping()) {
        return KESO_MSG_ERR_STOPPING;
    }
    *out = it->second;
    return KESO_MSG_OK;
}

void Unpublish(const char *name, const std::shared_ptr<Queue> &queue)
{
    Registry &r = TheRegistry();
    std::lock_guard<std::shared_mutex> lock(r.mutex);
    auto it = r.queues.find(std::string_view(name));
    if (it != r.queues.end() && it->second == queue) {
        r.queues.erase(it);
    }
}

uint32_t StartQueue(const char *name)
{
    std::shared_ptr<Queue> queue;
    try {
        queue = std::make_shared<Queue>(name);
    } catch (const std::bad_alloc &) {
        return KESO_MSG_ERR_NO_MEMORY;
    }
    uint32_t ret = queue->Start(queue); // returns once the thread runs
    if (ret != KESO_MSG_OK) {
        return ret;
    }
    ret = Publish(name, queue);
    if (ret != KESO_MSG_OK) {
        queue->Stop(); // never published: no sender can have reached it
    }
    return ret;
}

} // namespace

extern "C" {

uint32_t KESO_MSG_Init(const char *name, uint32_t memory, uint32_t max_msgs)
{
    if (!ValidName(name) || memory == 0 || max_msgs == 0) {
        return KESO_MSG_ERR_PARAM;
    }
    // Cheap refusal first; Publish settles a race between two inits.
    if (Exists(name)) {
        return KESO_MSG_ERR_EXISTS;
    }
    return StartQueue(name);
}

uint32_t KESO_MSG_RegisterMIDByName(const char *name, uint32_t mid, KESO_MSG_HANDLER handler)
{
    if (name == nullptr || mid != 0 || handler == nullptr) {
        return KESO_MSG_ERR_PARAM;
    }
    std::shared_ptr<Queue> queue = Find(name);
    if (queue == nullptr) {
        return KESO_MSG_ERR_NOT_FOUND;
    }
    if (queue->Status() != KESO_MSG_RUNNING) {
        return KESO_MSG_ERR_STOPPING;
    }
    queue->SetHandler(handler);
    return KESO_MSG_OK;
}

uint32_t KESO_MSG_GetStatus(const char *name)
{
    if (name == nullptr) {
        return KESO_MSG_NONE;
    }
    std::shared_ptr<Queue> queue = Find(name);
    return queue == nullptr ? static_cast<uint32_t>(KESO_MSG_NONE) : queue->Status();
}

uint32_t KESO_MSG_DestroyByName(const char *name)
{
    if (name == nullptr) {
        return KESO_MSG_ERR_PARAM;
    }
    std::shared_ptr<Queue> queue;
    uint32_t ret = Claim(name, &queue);
    if (ret != KESO_MSG_OK) {
        return ret;
    }
    queue->Stop();
    Unpublish(name, queue);
    return KESO_MSG_OK;
}

uint32_t KESO_MSG_WaitRunning(const char *name, uint32_t timeout_ms)
{
    std::shared_ptr<Queue> queue = name != nullptr ? Find(name) : nullptr;
    if (queue == nullptr) {
        return KESO_MSG_ERR_NOT_FOUND;
    }
    return queue->WaitRunning(std::chrono::milliseconds(timeout_ms));
}

uint32_t KESO_MSG_WaitDelivered(const char *name, uint32_t timeout_ms)
{
    std::shared_ptr<Queue> queue = name != nullptr ? Find(name) : nullptr;
    if (queue == nullptr) {
        return KESO_MSG_ERR_NOT_FOUND;
    }
    return queue->WaitDelivered(std::chrono::milliseconds(timeout_ms));
}

uint32_t KESO_MSG_IsQueueThread(const char *name)
{
    std::shared_ptr<Queue> queue = name != nullptr ? Find(name) : nullptr;
    return queue != nullptr && queue->OnOwnThread() ? 1 : 0;
}

uint32_t KESO_MSG_GenSeqId(void)
{
    return g_seqId.fetch_add(1, std::memory_order_relaxed) + 1;
}

uint32_t KESO_MSG_AsynSend(const void *buffer, uint32_t length, const char *sender, uint32_t sender_mid,
                           const char *receiver, uint32_t receiver_mid, uint32_t priority, uint32_t seq_id)
{
    (void)sender;
    (void)sender_mid;
    (void)priority;
    if (buffer == nullptr || receiver == nullptr || receiver_mid != 0) {
        return KESO_MSG_ERR_PARAM;
    }
    if (length > KESO_MSG_MAX_LENGTH) {
        return KESO_MSG_ERR_TOO_LARGE;
    }
    // Copy before any lock: a big buffer never stalls other senders.
    return Enqueue(receiver, keso_msg::NewNode(buffer, length, seq_id));
}

uint32_t KESO_MSG_AsynSendParts(const KESO_MSG_PART_S *parts, uint32_t count, const char *sender,
                                uint32_t sender_mid, const char *receiver, uint32_t receiver_mid,
                                uint32_t priority, uint32_t seq_id)
{
    (void)sender;
    (void)sender_mid;
    (void)priority;
    if (parts == nullptr || count == 0 || count > kMaxParts || receiver == nullptr || receiver_mid != 0) {
        return KESO_MSG_ERR_PARAM;
    }
    uint64_t length = 0;
    for (uint32_t i = 0; i < count; ++i) {
        length += parts[i].length;
    }
    if (length > static_cast<uint64_t>(KESO_MSG_MAX_LENGTH)) {
        return KESO_MSG_ERR_TOO_LARGE;
    }
    return Enqueue(receiver, keso_msg::NewNodeParts(parts, count, static_cast<uint32_t>(length), seq_id));
}

} // extern "C"
