// login_common_health.cpp - the address health table and the heartbeat
// target list, both under one mutex.
//
// Writers and readers: the "Login" thread clears and fills the table and
// sets the targets when a blocking send to a host name starts; the timer
// thread copies the targets; the transfer thread marks failed probes dead.
// The mutex is a leaf lock: it is held only for the lookup, update or copy
// in these functions, never across a send, a timer call or a log line.
#include <map>
#include <mutex>
#include <string>

#include "http/login_common.h"
#include "http/login_common_int.h"

namespace
{

constexpr uint32_t kIndexBits = 8; // of a probe's word
static_assert(DNS_MAX_ADDRS <= (1u << kIndexBits), "an address index fits its bits");

struct Health {
    std::mutex mutex;
    std::map<std::string, uint32_t> table; // bare address -> LOGIN_ADDR_*
    LoginHeartbeatTargets targets;
};

Health &Shared()
{
    static Health health;
    return health;
}

} // namespace

void LoginHealthClear()
{
    Health &h = Shared();
    std::lock_guard<std::mutex> lock(h.mutex);
    h.table.clear();
}

void LoginHealthInsert(const DNS_IP_LIST_S &list)
{
    Health &h = Shared();
    std::lock_guard<std::mutex> lock(h.mutex);
    for (uint32_t i = 0; i < list.count && i < DNS_MAX_ADDRS; ++i) {
        h.table[LoginBareHost(list.addrs[i])] = LOGIN_ADDR_USABLE;
    }
}

uint32_t LoginHealthIsDead(const std::string &address)
{
    const std::string bare = LoginBareHost(address);
    Health &h = Shared();
    std::lock_guard<std::mutex> lock(h.mutex);
    auto it = h.table.find(bare);
    return it != h.table.end() && it->second == LOGIN_ADDR_DEAD ? 1 : 0;
}

uint32_t LoginHealthMarkDead(const std::string &address)
{
    const std::string bare = LoginBareHost(address);
    Health &h = Shared();
    std::lock_guard<std::mutex> lock(h.mutex);
    auto it = h.table.find(bare);
    if (it == h.table.end()) {
        return 0;
    }
    it->second = LOGIN_ADDR_DEAD;
    return 1;
}

void LoginHeartbeatSetTargets(const LoginHeartbeatTargets &targets)
{
    Health &h = Shared();
    std::lock_guard<std::mutex> lock(h.mutex);
    const uint32_t generation = h.targets.generation + 1;
    h.targets = targets;
    h.targets.generation = generation;
}

LoginHeartbeatTargets LoginHeartbeatGetTargets()
{
    Health &h = Shared();
    std::lock_guard<std::mutex> lock(h.mutex);
    return h.targets;
}

uint32_t LoginHeartbeatProbeWord(const LoginHeartbeatTargets &targets, uint32_t index)
{
    return (targets.generation << kIndexBits) | index;
}

std::string LoginHeartbeatProbeAddress(uint32_t word)
{
    const uint32_t index = word & ((1u << kIndexBits) - 1);
    Health &h = Shared();
    std::lock_guard<std::mutex> lock(h.mutex);
    // The word keeps only the generation's low bits.
    if ((word >> kIndexBits) != ((h.targets.generation << kIndexBits) >> kIndexBits) ||
        index >= h.targets.addresses.size()) {
        return std::string();
    }
    return h.targets.addresses[index];
}
