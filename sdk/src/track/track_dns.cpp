// track_dns.cpp - the address cache: getaddrinfo answers kept for a short
// time, the confirmed address of each host, and the guaranteed lists.
//
// One mutex guards the whole state; getaddrinfo runs without it, so a slow
// resolver never blocks another thread's lookup of a cached host.
#include "track_int.h"

#include <netdb.h>
#include <sys/socket.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <map>
#include <mutex>

namespace track
{
namespace
{

// Finds the addresses of a host and hands them to C callers in a fixed-size list. A literal
// address is returned directly; a name goes through Answer, which uses the cache or the resolver,
// and is then extended with the guaranteed addresses of that host and the global ones. An address
// confirmed through DnsAdjustIpList is moved to the front. Maps are keyed by HostKey and addresses
// are compared as text, so both must be in their normal form before they are stored.
constexpr uint64_t kAnswerTtlMs = uint64_t{60} * 1000;
constexpr uint64_t kFailureTtlMs = uint64_t{5} * 1000; // a failed lookup is retried soon

struct CacheEntry {
    std::vector<std::string> addrs; // resolver order
    // On the clock of NowMs; the default 0 counts as expired.
    uint64_t expires_ms = 0;
};

// Hold mu for any access to the other fields. It is not recursive, so a function that locks it,
// such as Answer, must not be called with it held.
struct DnsState {
    std::mutex mu;
    std::map<std::string, CacheEntry> cache;
    std::map<std::string, std::string> confirmed; // host -> address
    // Kept apart from the cache, so these lists do not expire and DnsClearCache leaves them alone.
    std::map<std::string, std::vector<std::string>> guaranteed;
    std::vector<std::string> global;
};

DnsState &S()
{
    static DnsState s;
    return s;
}

// The steady clock keeps expiry times valid when the system time is changed.
uint64_t NowMs()
{
    using namespace std::chrono;
    return static_cast<uint64_t>(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

// Keeps the first occurrence in its place, so the order of the list is its priority. Empty texts
// are ignored, which lets a failed CanonicalIp be passed straight in.
void AddUnique(const std::string &addr, std::vector<std::string> *list)
{
    if (!addr.empty() && std::find(list->begin(), list->end(), addr) == list->end()) {
        list->push_back(addr);
    }
}

std::vector<std::string> Resolve(const std::string &host)
{
    struct addrinfo hints {
    };
    hints.ai_family = AF_UNSPEC;
    // Without a socket type, getaddrinfo may return the same address once for each type.
    hints.ai_socktype = SOCK_STREAM;
    struct addrinfo *res = nullptr;
    std::vector<std::string> out;
    int rc = getaddrinfo(host.c_str(), nullptr, &hints, &res);
    if (rc != 0) {
        TRACK_LOG(LOG_LEVEL_WARN, "getaddrinfo(%s) failed: %s", host.c_str(), gai_strerror(rc));
        return out;
    }
    for (struct addrinfo *p = res; p != nullptr; p = p->ai_next) {
        char text[NI_MAXHOST] = {0};
        // NI_NUMERICHOST gives the address as digits and avoids a reverse lookup.
        if (getnameinfo(p->ai_addr, p->ai_addrlen, text, sizeof(text), nullptr, 0, NI_NUMERICHOST) == 0) {
            AddUnique(CanonicalIp(text), &out);
        }
    }
    freeaddrinfo(res);
    return out;
}

// The cached answer, resolving when it is missing or stale.
std::vector<std::string> Answer(const std::string &key)
{
    DnsState &s = S();
    {
        std::lock_guard<std::mutex> lock(s.mu);
        auto it = s.cache.find(key);
        if (it != s.cache.end() && it->second.expires_ms > NowMs()) {
            return it->second.addrs;
        }
    }
    // The lock is released here. Two threads that miss the same host may both resolve it, and the
    // one that finishes last sets the entry.
    std::vector<std::string> addrs = Resolve(key);
    std::lock_guard<std::mutex> lock(s.mu);
    CacheEntry &e = s.cache[key];
    e.addrs = addrs;
    // The time is read again after the lookup, so a slow resolver does not shorten the entry's
    // life. An empty answer is kept for 5000 ms, any other for 60000 ms.
    e.expires_ms = NowMs() + (addrs.empty() ? kFailureTtlMs : kAnswerTtlMs);
    return addrs;
}

void Fill(const std::vector<std::string> &addrs, DNS_IP_LIST_S *list)
{
    std::memset(list, 0, sizeof(*list));
    for (const std::string &a : addrs) {
        if (list->count == DNS_MAX_ADDRS) {
            break;
        }
        // The length must stay below DNS_ADDR_LEN to leave room for the terminator. A longer text
        // is skipped, not cut, and takes no slot.
        if (a.size() < DNS_ADDR_LEN) {
            std::memcpy(list->addrs[list->count], a.c_str(), a.size() + 1);
            ++list->count;
        }
    }
}

// "host=addr,addr" into `out`; false when the entry is unusable.
bool ParseEntry(const std::string &entry, std::map<std::string, std::vector<std::string>> *out)
{
    size_t eq = entry.find('=');
    if (eq == std::string::npos) {
        return false;
    }
    std::string host = HostKey(entry.substr(0, eq));
    if (host.empty()) {
        return false;
    }
    std::vector<std::string> addrs;
    for (const std::string &a : SplitTrim(entry.substr(eq + 1), ",")) {
        std::string ip = CanonicalIp(a);
        if (ip.empty()) {
            TRACK_LOG(LOG_LEVEL_WARN, "guaranteed address of %s is not an address, skipped", host.c_str());
            continue;
        }
        AddUnique(ip, &addrs);
    }
    // Checked before `out` is touched, so a host without a valid address gets no empty list there.
    if (addrs.empty()) {
        return false;
    }
    // Adds to what an earlier entry gave the same host: "h=A;h=B,A" ends as A, B.
    for (const std::string &a : addrs) {
        AddUnique(a, &(*out)[host]);
    }
    return true;
}

} // namespace
} // namespace track

// Returns 0 with at least one address, 1 for bad arguments, which leave the list untouched, and 2
// when nothing was found. A failed lookup can still succeed through the guaranteed addresses.
extern "C" uint32_t DnsGetIpFromBuffer(const char *host, DNS_IP_LIST_S *list)
{
    using namespace track;
    if (host == nullptr || host[0] == '\0' || list == nullptr) {
        return 1;
    }
    std::string literal = CanonicalIp(host);
    if (!literal.empty()) {
        Fill({literal}, list);
        return 0;
    }
    std::string key = HostKey(host);
    // Must come before the lock below, because Answer takes the same mutex. It returns a copy, so
    // the additions below do not enter the cache.
    std::vector<std::string> addrs = Answer(key);
    DnsState &s = S();
    {
        std::lock_guard<std::mutex> lock(s.mu);
        auto g = s.guaranteed.find(key);
        if (g != s.guaranteed.end()) {
            for (const std::string &a : g->second) {
                AddUnique(a, &addrs);
            }
        }
        for (const std::string &a : s.global) {
            AddUnique(a, &addrs);
        }
        auto c = s.confirmed.find(key);
        if (c != s.confirmed.end()) {
            auto pos = std::find(addrs.begin(), addrs.end(), c->second);
            // A confirmed address only changes the order; one that is no longer among the
            // candidates is not added.
            if (pos != addrs.end()) {
                // Moves one element forward and keeps the order of the rest: A, B, C with C
                // confirmed becomes C, A, B.
                std::rotate(addrs.begin(), pos, pos + 1);
            }
        }
    }
    // Fill stops at DNS_MAX_ADDRS, so the confirmed address has to be in front by now to survive
    // the cut.
    Fill(addrs, list);
    return list->count != 0 ? 0 : 2;
}

extern "C" void DnsAdjustIpList(const char *host, const char *address)
{
    using namespace track;
    if (host == nullptr || address == nullptr) {
        return;
    }
    std::string ip = CanonicalIp(address);
    if (ip.empty()) {
        return;
    }
    DnsState &s = S();
    std::lock_guard<std::mutex> lock(s.mu);
    s.confirmed[HostKey(host)] = ip;
}

extern "C" void DnsClearCache(void)
{
    track::DnsState &s = track::S();
    std::lock_guard<std::mutex> lock(s.mu);
    s.cache.clear();
    s.confirmed.clear();
}

extern "C" uint32_t SetGuaranteedIpAddressesList(const char *text)
{
    using namespace track;
    if (text == nullptr) {
        return 1;
    }
    std::map<std::string, std::vector<std::string>> parsed;
    std::vector<std::string> entries = SplitTrim(text, ";");
    size_t usable = 0;
    for (const std::string &entry : entries) {
        if (ParseEntry(entry, &parsed)) {
            ++usable;
        } else {
            TRACK_LOG(LOG_LEVEL_WARN, "guaranteed list entry skipped");
        }
    }
    {
        DnsState &s = S();
        std::lock_guard<std::mutex> lock(s.mu);
        // Replaces the whole map, so hosts absent from the new text lose their lists. The old map
        // is freed after the lock is released.
        s.guaranteed.swap(parsed);
    }
    TRACK_LOG(LOG_LEVEL_INFO, "guaranteed list: %zu of %zu entries usable", usable, entries.size());
    // An empty text is a valid way to clear the lists and gives 0. One usable entry of three also
    // gives 0, none of three gives 2.
    return entries.empty() || usable != 0 ? 0 : 2;
}

extern "C" uint32_t SetGlobalGuaranteedIpAddressesList(const void *record)
{
    using namespace track;
    if (record == nullptr) {
        return 1;
    }
    DNS_GLOBAL_GUARANTEED_S rec;
    // The copy avoids any demand on the alignment of `record`, which must hold at least
    // sizeof(rec) bytes.
    std::memcpy(&rec, record, sizeof(rec));
    std::vector<std::string> global;
    for (const auto &ip : rec.ipv4) {
        // An all-zero slot counts as unused.
        if (ip[0] == 0 && ip[1] == 0 && ip[2] == 0 && ip[3] == 0) {
            continue;
        }
        AddUnique(std::to_string(ip[0]) + "." + std::to_string(ip[1]) + "." + std::to_string(ip[2]) + "." +
                      std::to_string(ip[3]),
                  &global);
    }
    DnsState &s = S();
    std::lock_guard<std::mutex> lock(s.mu);
    s.global.swap(global);
    return 0;
}
