// The configuration store: item id -> bytes, and item id -> owner callback.
//
// One mutex guards both maps. Callbacks are copied out and called with the
// mutex released, so an owner may read or write items from its callback.
// Items may hold tokens (CFG_ACCESS_TOKEN): their bytes are wiped whenever
// an item is replaced or the store is cleared.
#include "zel_cfg.h"

#include <openssl/crypto.h>

#include <cstring>
#include <mutex>
#include <unordered_map>
#include <vector>

namespace
{

// No item of the SDK comes near this; a larger size is a caller's fault.
constexpr uint32_t kMaxItemSize = 1024 * 1024;

struct Item {
    std::vector<uint8_t> bytes;
    Item() = default;
    Item(const Item &) = delete;
    Item &operator=(const Item &) = delete;
    ~Item() { Wipe(); }
    void Wipe()
    {
        if (!bytes.empty()) {
            OPENSSL_cleanse(bytes.data(), bytes.size());
        }
    }
};

struct Owner {
    ZEL_CFG_CALLBACK callback = nullptr;
    void *user = nullptr;
};

struct Store {
    std::mutex mu;
    std::unordered_map<uint32_t, Item> items;
    std::unordered_map<uint32_t, Owner> owners;
};

// Never destroyed: other libraries may read items from their exit handlers.
Store &TheStore()
{
    static Store *store = new Store();
    return *store;
}

} // namespace

extern "C" uint32_t ZelGetGlobalCfg(uint32_t id, void *buffer, uint32_t size)
{
    if (buffer == nullptr || size == 0) {
        return 0;
    }
    Store &store = TheStore();
    std::lock_guard<std::mutex> lock(store.mu);
    auto it = store.items.find(id);
    if (it == store.items.end()) {
        return 0;
    }
    const std::vector<uint8_t> &bytes = it->second.bytes;
    uint32_t n = bytes.size() < size ? static_cast<uint32_t>(bytes.size()) : size;
    if (n > 0) {
        std::memcpy(buffer, bytes.data(), n);
    }
    return n;
}

extern "C" uint32_t ZelSetGlobalCfg(uint32_t id, const void *buffer, uint32_t size)
{
    if ((buffer == nullptr && size > 0) || size > kMaxItemSize) {
        return 1;
    }
    const uint8_t *src = static_cast<const uint8_t *>(buffer);
    Store &store = TheStore();
    std::lock_guard<std::mutex> lock(store.mu);
    Item &item = store.items[id];
    item.Wipe();
    item.bytes.assign(src, src + size);
    return 0;
}

extern "C" int32_t ZelGetGlobalInt32CfgWithDefVal(uint32_t id, int32_t def)
{
    int32_t value = def;
    if (ZelGetGlobalCfg(id, &value, sizeof(value)) != sizeof(value)) {
        return def; // missing, or an item shorter than an int
    }
    return value;
}

extern "C" uint32_t ZelSetGlobalInt32Cfg(uint32_t id, int32_t value)
{
    return ZelSetGlobalCfg(id, &value, sizeof(value));
}

extern "C" uint32_t ZelRegisterGlobalCfgCallback(uint32_t id, ZEL_CFG_CALLBACK callback, void *user)
{
    Store &store = TheStore();
    std::lock_guard<std::mutex> lock(store.mu);
    if (callback == nullptr) {
        store.owners.erase(id);
    } else {
        store.owners[id] = Owner{callback, user};
    }
    return 0;
}

extern "C" uint32_t ZelRunGlobalCfgCallback(uint32_t id, const void *record, uint32_t size)
{
    Owner owner;
    {
        Store &store = TheStore();
        std::lock_guard<std::mutex> lock(store.mu);
        auto it = store.owners.find(id);
        if (it == store.owners.end()) {
            return 1; // no owner: the record is ignored
        }
        owner = it->second;
    }
    owner.callback(id, record, size, owner.user);
    return 0;
}

extern "C" void ZelClearGlobalCfg(void)
{
    Store &store = TheStore();
    std::lock_guard<std::mutex> lock(store.mu);
    store.items.clear(); // each item wipes its bytes
    store.owners.clear();
}
