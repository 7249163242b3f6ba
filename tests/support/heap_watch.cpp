// heap_watch.cpp - malloc and free of the test executable, forwarding to
// glibc's allocator and keeping the watch's table. Nothing in here may
// allocate while a hook runs: the state is fixed-size and static.
#include "heap_watch.h"

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)

namespace zeltest
{
namespace heap
{
// The sanitizer runtimes bring their own malloc and free, so no hooks are defined in this branch.
// Its empty lists mean that nothing was watched, and a test has to ask Available to tell that
// apart from a search without findings.
bool Available()
{
    return false;
}
void Watch(const std::vector<Secret> &) {}
void Stop() {}
std::vector<Finding> Released()
{
    return {};
}
std::vector<Finding> Live()
{
    return {};
}
std::string Describe(const std::vector<Finding> &)
{
    return std::string();
}
} // namespace heap
} // namespace zeltest

#else

#include <cstdlib>
#include <dlfcn.h>
#include <execinfo.h>
#include <link.h>
#include <malloc.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <map>

extern "C" {
// glibc's allocator under its internal names: a call to malloc or free from the hooks would land
// in the entry points below and recurse.
void *__libc_malloc(size_t size);
void *__libc_calloc(size_t count, size_t size);
void *__libc_memalign(size_t alignment, size_t size);
void __libc_free(void *block);
}

namespace zeltest
{
namespace heap
{
namespace
{

constexpr size_t kMaxSecrets = 8;
constexpr size_t kSecretSize = 128;
// Slot and the probe loops wrap with & (kTableSize - 1), which works only for a power of two:
// after row 1048575 comes 1048576 & 1048575 = 0.
constexpr size_t kTableSize = size_t{1} << 20; // open addressing, power of two
constexpr size_t kMaxRanges = 64;
constexpr size_t kMaxEntries = 8;
constexpr size_t kMaxFindings = 512;
constexpr int kFrames = 24;

enum class Where : uint8_t { kFreed, kLive, kStatic };

// A row of the table. A null address marks a row never used, kTombstone one that was given up;
// owner is whoever allocated the block, not whoever frees it.
struct Block {
    void *address;
    size_t size;
    Owner owner;
};

struct Range {
    uintptr_t begin;
    uintptr_t end;
    bool skipped; // a runtime or JSON library: its caller is the owner
    bool main;    // the executable
    bool json;    // jsoncpp, whose reader's own temporaries are its own
};

// Holds an index and two enums instead of strings, so that a hook can store it without allocating.
// ToFinding makes the readable form later.
struct Hit {
    uint8_t secret;
    Owner owner;
    Where where;
};

// The lock covers table and hits, which the hooks change. The secrets, ranges and entries are
// filled by Watch and only read afterwards. Static storage starts zeroed, so a malloc that runs
// before main finds watching false and goes straight to glibc.
struct State {
    std::atomic<bool> watching{false};
    std::atomic_flag lock = ATOMIC_FLAG_INIT;
    char secrets[kMaxSecrets][kSecretSize];
    const char *labels[kMaxSecrets];
    size_t secret_count;
    Range ranges[kMaxRanges];
    size_t range_count;
    Range entries[kMaxEntries]; // the code of malloc, free, ... below
    size_t entry_count;
    Block table[kTableSize];
    Hit hits[kMaxFindings];
    size_t hit_count;
};

State g_state;
// The initial-exec model places the flag in the thread's static TLS block. The dynamic models may
// allocate on a thread's first access, which would call malloc from inside malloc.
thread_local __attribute__((tls_model("initial-exec"))) bool t_inHook = false;

// No allocator returns address 1, since blocks are aligned, so the mark cannot be mistaken for a
// listed block.
void *const kTombstone = reinterpret_cast<void *>(uintptr_t{1});

class SpinLock
{
  public:
    // Not recursive: a thread that allocates while holding it would spin forever in its own hook.
    // Holders therefore either allocate nothing, hold a HookGuard taken first, or run while
    // watching is off.
    SpinLock()
    {
        while (g_state.lock.test_and_set(std::memory_order_acquire)) {
        }
    }
    ~SpinLock() { g_state.lock.clear(std::memory_order_release); }
    SpinLock(const SpinLock &) = delete;
    SpinLock &operator=(const SpinLock &) = delete;
};

class HookGuard
{
  public:
    // Only the outermost guard of a thread enters and clears the flag again. An inner one that
    // cleared it would reopen the hooks while the outer hook still works.
    HookGuard() : entered_(!t_inHook) { t_inHook = true; }
    ~HookGuard()
    {
        if (entered_) {
            t_inHook = false;
        }
    }
    bool entered() const { return entered_; }
    HookGuard(const HookGuard &) = delete;
    HookGuard &operator=(const HookGuard &) = delete;

  private:
    bool entered_;
};

bool ShouldSkip(const char *name)
{
    static const char *const kSkipped[] = {"libc.so",  "libstdc++", "libjsoncpp", "libsimdjson",
                                           "libgcc_s", "ld-linux",  "libm.so",    "linux-vdso"};
    for (const char *part : kSkipped) {
        // A substring match, so directory and version do not matter: "libc.so" is found in
        // "/lib/libc.so.6".
        if (std::strstr(name, part) != nullptr) {
            return true;
        }
    }
    return false;
}

int AddRanges(dl_phdr_info *info, size_t, void *)
{
    // The dynamic linker reports the executable with an empty name. The two tests below start with
    // !main, which also keeps a null name away from strstr.
    const bool main = info->dlpi_name == nullptr || info->dlpi_name[0] == '\0';
    const bool skipped = !main && ShouldSkip(info->dlpi_name);
    const bool json = !main && std::strstr(info->dlpi_name, "libjsoncpp") != nullptr;
    for (int i = 0; i < info->dlpi_phnum && g_state.range_count < kMaxRanges; ++i) {
        const ElfW(Phdr) &ph = info->dlpi_phdr[i];
        if (ph.p_type == PT_LOAD && (ph.p_flags & PF_X) != 0) {
            const uintptr_t begin = info->dlpi_addr + ph.p_vaddr;
            g_state.ranges[g_state.range_count++] = Range{begin, begin + ph.p_memsz, skipped, main, json};
        }
    }
    return 0;
}

bool InEntryPoint(uintptr_t pc)
{
    for (size_t i = 0; i < g_state.entry_count; ++i) {
        if (pc >= g_state.entries[i].begin && pc < g_state.entries[i].end) {
            return true;
        }
    }
    return false;
}

// jsoncpp's reader decodes every string into a temporary of its own before
// the value gets its copy.
bool InJsonReader(void *pc)
{
    Dl_info info;
    // dli_sname is the mangled name, in which the length precedes each part: the 9 counts the
    // letters of OurReader.
    return dladdr(pc, &info) != 0 && info.dli_sname != nullptr &&
           std::strstr(info.dli_sname, "Json9OurReader") != nullptr;
}

// The owner of the code that called the allocator: the frame after the
// allocator's entry point (malloc, free, ...) that was called.
__attribute__((noinline)) Owner CallerOwner()
{
    void *frames[kFrames];
    const int n = backtrace(frames, kFrames);
    // The innermost frames belong to the watch itself (CallerOwner, Allocated or Release, ...).
    // They are passed over until the entry point shows up; the search for an owner starts one
    // frame further out.
    int first = 0;
    while (first < n && !InEntryPoint(reinterpret_cast<uintptr_t>(frames[first]))) {
        ++first;
    }
    for (int i = first + 1; i < n; ++i) {
        const auto pc = reinterpret_cast<uintptr_t>(frames[i]);
        for (size_t r = 0; r < g_state.range_count; ++r) {
            const Range &range = g_state.ranges[r];
            if (pc >= range.begin && pc < range.end) {
                // Has to come before the skipped test: jsoncpp is a skipped library too, and its
                // reader's frame would otherwise be passed over and the temporary charged to the
                // caller.
                if (range.json && InJsonReader(frames[i])) {
                    return Owner::kLibrary; // a temporary of the parse, out of the caller's reach
                }
                if (range.skipped) {
                    // Leaves only the loop over the ranges; the next frame outwards is tried. A
                    // string that libstdc++ allocates for the executable is thus charged to the
                    // executable.
                    break;
                }
                return range.main ? Owner::kModule : Owner::kLibrary;
            }
        }
    }
    // Reached when no entry point is among the kFrames frames, or when each frame beyond it is
    // skipped or lies in no known range.
    return Owner::kModule;
}

size_t Slot(const void *address)
{
    auto key = reinterpret_cast<uintptr_t>(address);
    // Block addresses are aligned, so their low bits are zero, and the multiplication alone
    // carries nothing downwards. Folding in the higher bits first spreads the blocks over the
    // rows.
    key ^= key >> 17;
    key *= 0xed5ad4bbU;
    return static_cast<size_t>(key) & (kTableSize - 1);
}

// A block glibc freed itself (its own calls do not come here) may come back
// at the same address: the new block replaces the stale row.
void Insert(void *address, size_t size, Owner owner)
{
    SpinLock lock;
    Block *free_row = nullptr;
    for (size_t i = Slot(address), probes = 0; probes < kTableSize;
         i = (i + 1) & (kTableSize - 1), ++probes) {
        Block &b = g_state.table[i];
        if (b.address == address) {
            b = Block{address, size, owner};
            return;
        }
        // Remembered but not taken yet: the same address may still be listed further along the
        // chain, and a second row for it would go stale. The first tombstone is used once an empty
        // row proves the address absent.
        if (b.address == kTombstone && free_row == nullptr) {
            free_row = &b;
        }
        if (b.address == nullptr) {
            *(free_row != nullptr ? free_row : &b) = Block{address, size, owner};
            return;
        }
    }
}

// The size the block was asked with, 0 when it is not listed.
size_t Erase(void *address)
{
    SpinLock lock;
    for (size_t i = Slot(address), probes = 0; probes < kTableSize;
         i = (i + 1) & (kTableSize - 1), ++probes) {
        Block &b = g_state.table[i];
        if (b.address == nullptr) {
            return 0;
        }
        if (b.address == address) {
            // Not set to null: Insert and Erase stop at a null row and would miss blocks that were
            // pushed past this one by a collision.
            b.address = kTombstone;
            return b.size;
        }
    }
    return 0;
}

void Record(size_t secret, Owner owner, Where where)
{
    SpinLock lock;
    if (g_state.hit_count < kMaxFindings) {
        g_state.hits[g_state.hit_count++] = Hit{static_cast<uint8_t>(secret), owner, where};
    }
}

// Calls `found` for every watched text in [data, data + size).
template <typename F> void Search(const char *data, size_t size, F found)
{
    for (size_t s = 0; s < g_state.secret_count; ++s) {
        const char *secret = g_state.secrets[s];
        const size_t len = std::strlen(secret);
        const char *at = data;
        size_t left = size;
        while (left >= len) {
            const void *hit = memmem(at, left, secret, len);
            if (hit == nullptr) {
                break;
            }
            found(s);
            // Continues behind the match, so overlapping matches count once: "abab" is found once
            // in "ababab" and twice in "abababab". A watched text needs at least one byte, as an
            // empty one would never move the search on.
            const size_t skip = static_cast<size_t>(static_cast<const char *>(hit) - at) + len;
            at += skip;
            left -= skip;
        }
    }
}

// To find where a copy is made: the stack of the release, on stderr.
void PrintStack()
{
    void *frames[kFrames];
    // Writes straight to the descriptor; backtrace_symbols would allocate its result.
    backtrace_symbols_fd(frames, backtrace(frames, kFrames), STDERR_FILENO);
    if (write(STDERR_FILENO, "----\n", 5) < 0) {
        return;
    }
}

void *Allocated(void *block, size_t size)
{
    if (block != nullptr && g_state.watching.load(std::memory_order_relaxed)) {
        HookGuard guard;
        // False for memory that the watch itself asks for, for example while Live collects its
        // hits; such blocks are never listed.
        if (guard.entered()) {
            Insert(block, size, CallerOwner());
        }
    }
    return block;
}

void Release(void *block)
{
    if (block == nullptr) {
        return;
    }
    if (g_state.watching.load(std::memory_order_relaxed)) {
        HookGuard guard;
        if (guard.entered()) {
            // Only the bytes the block was asked with: the rest may be a
            // former tenant's, freed by glibc itself.
            size_t size = Erase(block);
            // Not listed, for example because the block was allocated before Watch; a block asked
            // with 0 bytes gives 0 as well. The whole usable size is searched then.
            if (size == 0) {
                size = malloc_usable_size(block);
            }
            bool hit = false;
            Search(static_cast<const char *>(block), size, [&](size_t s) {
                if (!hit) {
                    hit = true;
                }
                // The owner here is the code that frees the block, found through the frame of free
                // or realloc. Erase has already let go of the lock, which Record takes again.
                Record(s, CallerOwner(), Where::kFreed);
                if (std::getenv("ZEL_HEAP_TRACE") != nullptr) {
                    PrintStack();
                }
            });
            if (hit) {
                // Wiped so that the text is reported once: the next block at this address would
                // otherwise inherit it and show it again in Live or at its own release.
                std::memset(block, 0, size);
            }
        }
    }
    __libc_free(block);
}

Finding ToFinding(const Hit &hit)
{
    static const char *const kWhere[] = {"freed", "live block", "static data"};
    // Indexed by Where, so the order of the texts must follow the enum.
    return Finding{g_state.labels[hit.secret], hit.owner, kWhere[static_cast<int>(hit.where)]};
}

int ScanWritableData(dl_phdr_info *info, size_t, void *out)
{
    if (info->dlpi_name != nullptr && info->dlpi_name[0] != '\0') {
        return 0; // the executable only
    }
    auto *findings = static_cast<std::vector<Finding> *>(out);
    const auto self_begin = reinterpret_cast<uintptr_t>(&g_state);
    const auto self_end = self_begin + sizeof(g_state);
    for (int i = 0; i < info->dlpi_phnum; ++i) {
        const ElfW(Phdr) &ph = info->dlpi_phdr[i];
        if (ph.p_type != PT_LOAD || (ph.p_flags & PF_W) == 0) {
            continue;
        }
        const uintptr_t begin = info->dlpi_addr + ph.p_vaddr;
        const uintptr_t end = begin + ph.p_memsz;
        // The watch's own state holds the texts it looks for.
        const uintptr_t parts[2][2] = {{begin, std::min(end, self_begin)}, {std::max(begin, self_end), end}};
        for (const auto &part : parts) {
            // A segment that ends below g_state, say 0x1000 to 0x2000 with the state at 0x5000, is
            // whole in the first part, and the second comes out reversed and is dropped. A segment
            // around the state gives both parts.
            if (part[1] > part[0]) {
                Search(reinterpret_cast<const char *>(part[0]), part[1] - part[0], [&](size_t s) {
                    findings->push_back(
                        ToFinding(Hit{static_cast<uint8_t>(s), Owner::kModule, Where::kStatic}));
                });
            }
        }
    }
    return 0;
}

} // namespace

std::vector<void *> EntryPoints();

bool Available()
{
    return true;
}

void Watch(const std::vector<Secret> &secrets)
{
    void *probe[2];
    (void)backtrace(probe, 2); // loads the unwinder before any hook needs it
    SpinLock lock;
    g_state.secret_count = 0;
    for (const Secret &secret : secrets) {
        // Room for the closing zero is needed, so 127 characters is the longest text. A longer
        // one, or one after the eighth, is left out and not searched for.
        if (g_state.secret_count < kMaxSecrets && std::strlen(secret.text) < kSecretSize) {
            // Only the pointer is kept, unlike the text, so the label must live until the findings
            // have been made.
            g_state.labels[g_state.secret_count] = secret.label;
            std::strcpy(g_state.secrets[g_state.secret_count++], secret.text);
        }
    }
    g_state.range_count = 0;
    // Done anew on each Watch. A library loaded later has no range, and CallerOwner passes over
    // its frames.
    dl_iterate_phdr(AddRanges, nullptr);
    g_state.entry_count = 0;
    // EntryPoints returns a vector, allocated here with the lock held. Its hook stays out only
    // because watching is still off, so Stop must come before another Watch.
    for (void *fn : EntryPoints()) {
        Dl_info info;
        ElfW(Sym) *sym = nullptr;
        if (dladdr1(fn, &info, reinterpret_cast<void **>(&sym), RTLD_DL_SYMENT) != 0 && sym != nullptr &&
            g_state.entry_count < kMaxEntries) {
            const auto begin = reinterpret_cast<uintptr_t>(fn);
            // The symbol's size closes the range, so a return address anywhere inside the function
            // matches: for 0x1000 with size 0x40, 0x103f is inside and 0x1040 is not.
            g_state.entries[g_state.entry_count++] = Range{begin, begin + sym->st_size, false, true, false};
        }
    }
    g_state.hit_count = 0;
    std::memset(g_state.table, 0, sizeof(g_state.table));
    // Raised last, when the secrets, ranges and entries are filled and the table is empty.
    g_state.watching = true;
}

void Stop()
{
    // Recorded hits stay readable through Released until the next Watch resets them. Live has to
    // run before this: once the flag is down, Release takes no more rows out, and the table may
    // name blocks that are gone.
    g_state.watching = false;
}

std::vector<Finding> Released()
{
    std::vector<Hit> hits;
    {
        HookGuard guard;
        SpinLock lock;
        for (size_t i = 0; i < g_state.hit_count; ++i) {
            if (g_state.hits[i].where == Where::kFreed) {
                hits.push_back(g_state.hits[i]);
            }
        }
    }
    // Built after guard and lock are gone: making findings allocates, and with the watch on those
    // allocations pass through the hooks, which need the lock.
    std::vector<Finding> out;
    for (const Hit &hit : hits) {
        out.push_back(ToFinding(hit));
    }
    return out;
}

std::vector<Finding> Live()
{
    std::vector<Hit> hits;
    hits.reserve(kMaxFindings);
    {
        HookGuard guard; // the pushes below must not re-enter the table
        SpinLock lock;
        // Release must get through Erase before it hands a block to glibc, so with the lock held a
        // listed block cannot be freed by another thread during its search.
        for (const Block &b : g_state.table) {
            if (b.address == nullptr || b.address == kTombstone) {
                continue;
            }
            Search(static_cast<const char *>(b.address), b.size, [&](size_t s) {
                // The hits go to a local vector because Record would wait for the lock held here.
                // Stopping at the reserved capacity keeps the vector from growing in the middle of
                // the scan.
                if (hits.size() < hits.capacity()) {
                    hits.push_back(Hit{static_cast<uint8_t>(s), b.owner, Where::kLive});
                }
            });
        }
    }
    std::vector<Finding> out;
    for (const Hit &hit : hits) {
        out.push_back(ToFinding(hit));
    }
    dl_iterate_phdr(ScanWritableData, &out);
    return out;
}

std::string Describe(const std::vector<Finding> &findings)
{
    std::map<std::string, int> counts;
    for (const Finding &f : findings) {
        // Equal findings collapse into one row, sorted by text: three hits of a label "pw" in
        // blocks freed by the module print as "3 x pw (module, freed)".
        counts[f.secret + " (" + (f.owner == Owner::kModule ? "module" : "library") + ", " + f.where + ")"]++;
    }
    std::string text;
    for (const auto &row : counts) {
        text += std::to_string(row.second) + " x " + row.first + "\n";
    }
    return text;
}

} // namespace heap
} // namespace zeltest

// ---- the allocator's entry points -----------------------------------------------

// Each entry point keeps its own frame (no tail call), so that CallerOwner
// finds it on the stack.
#define HEAP_ENTRY __attribute__((noinline, optimize("no-optimize-sibling-calls")))

extern "C" {

HEAP_ENTRY void *malloc(size_t size)
{
    return zeltest::heap::Allocated(__libc_malloc(size), size);
}

HEAP_ENTRY void *calloc(size_t count, size_t size)
{
    // When count * size overflows, glibc's calloc returns null, and Allocated ignores a null block
    // together with its size.
    return zeltest::heap::Allocated(__libc_calloc(count, size), count * size);
}

HEAP_ENTRY void free(void *block)
{
    zeltest::heap::Release(block);
}

// Always a new block: a block realloc moves would leave its old bytes in
// freed memory, which is exactly what the watch must see.
HEAP_ENTRY void *realloc(void *block, size_t size)
{
    void *grown = size != 0 ? zeltest::heap::Allocated(__libc_malloc(size), size) : nullptr;
    // A failed allocation leaves the old block untouched, as realloc promises; size 0 frees it and
    // returns null.
    if (block != nullptr && (grown != nullptr || size == 0)) {
        if (grown != nullptr) {
            // The smaller of the two sizes bounds the copy: shrinking to 10 bytes copies 10, and
            // growing copies no more than the old block can hold.
            std::memcpy(grown, block, std::min(malloc_usable_size(block), size));
        }
        zeltest::heap::Release(block);
    }
    return grown;
}

HEAP_ENTRY void *memalign(size_t alignment, size_t size)
{
    return zeltest::heap::Allocated(__libc_memalign(alignment, size), size);
}

HEAP_ENTRY void *aligned_alloc(size_t alignment, size_t size)
{
    // Goes through memalign, which lists the block; calling Allocated here too would insert it
    // twice.
    return memalign(alignment, size);
}

HEAP_ENTRY int posix_memalign(void **out, size_t alignment, size_t size)
{
    void *block = memalign(alignment, size);
    if (block == nullptr) {
        // The error is the return value, and out is not written.
        return ENOMEM;
    }
    *out = block;
    return 0;
}

HEAP_ENTRY void *valloc(size_t size)
{
    return memalign(4096, size);
}

} // extern "C"

std::vector<void *> zeltest::heap::EntryPoints()
{
    // CallerOwner recognises only the functions listed here. The eight fill kMaxEntries exactly,
    // so a ninth also needs a larger kMaxEntries, or Watch drops it.
    return {reinterpret_cast<void *>(&malloc),         reinterpret_cast<void *>(&calloc),
            reinterpret_cast<void *>(&free),           reinterpret_cast<void *>(&realloc),
            reinterpret_cast<void *>(&memalign),       reinterpret_cast<void *>(&aligned_alloc),
            reinterpret_cast<void *>(&posix_memalign), reinterpret_cast<void *>(&valloc)};
}

#endif
