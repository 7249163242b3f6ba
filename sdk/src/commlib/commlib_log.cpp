// DoLog and the per-module log configuration.
//
// Hot path: DoLog runs on every request, mostly for lines that are skipped.
// Module slots are append-only and never freed; a slot's name is written
// before the slot count is published (release), and its level is an atomic,
// so finding a module and testing a level takes no lock and formats
// nothing. Only a line that will be written takes locks: the slot's mutex
// to copy the file pointer, then the file's own mutex for the write.
#include "commlib_int.h"

#include <algorithm>
#include <atomic>
#include <climits>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <map>
#include <sys/syscall.h>
#include <unistd.h>

namespace commlib
{
namespace
{

constexpr size_t kMaxSlots = 64;
constexpr size_t kMaxModuleName = 63;
// A longer message is cut and marked, so one call can never write an
// unbounded line.
constexpr size_t kMaxMessage = size_t{64} * 1024;
constexpr int32_t kLevelOff = -1;

struct ModuleSlot {
    char name[kMaxModuleName + 1] = {};
    std::atomic<int32_t> level{kLevelOff};
    std::mutex mu; // guards file
    std::shared_ptr<LogFile> file;
    // The line hook, called under hook_mu so that a replaced hook is never
    // running once SetLogLineHook returns. Taken with no other lock held.
    std::mutex hook_mu;
    COMMLIB_LOG_HOOK hook = nullptr;
    void *hook_user = nullptr;
};

// Set while this thread runs a hook: its own lines skip the hook (taking
// hook_mu again would wait for itself).
thread_local bool t_inHook = false;

void CallHook(ModuleSlot &slot, uint32_t level, const std::string &text)
{
    if (t_inHook) {
        return;
    }
    std::lock_guard<std::mutex> lock(slot.hook_mu);
    if (slot.hook == nullptr) {
        return;
    }
    t_inHook = true;
    const std::string line(text, 0, text.size() - 1); // without the line end
    slot.hook(level, line.c_str(), slot.hook_user);
    t_inHook = false;
}

struct Registry {
    ModuleSlot slots[kMaxSlots];
    std::atomic<size_t> count{0};
    std::mutex mu; // guards adding slots, configuration changes and files
    std::map<std::string, std::weak_ptr<LogFile>> files; // by path
};

// Never destroyed: libraries that log from their own exit handlers must not
// meet a destroyed registry.
Registry &Reg()
{
    static Registry *reg = new Registry();
    return *reg;
}

ModuleSlot *FindSlot(Registry &reg, const char *module)
{
    size_t n = reg.count.load(std::memory_order_acquire);
    for (size_t i = 0; i < n; ++i) {
        if (std::strcmp(reg.slots[i].name, module) == 0) {
            return &reg.slots[i];
        }
    }
    return nullptr;
}

// Called with reg.mu held.
ModuleSlot *FindOrAddSlotLocked(Registry &reg, const char *module)
{
    if (ModuleSlot *slot = FindSlot(reg, module)) {
        return slot;
    }
    size_t n = reg.count.load(std::memory_order_relaxed);
    if (n == kMaxSlots) {
        return nullptr;
    }
    std::memcpy(reg.slots[n].name, module, std::strlen(module) + 1);
    reg.count.store(n + 1, std::memory_order_release);
    return &reg.slots[n];
}

// Called with reg.mu held: one LogFile per path, shared by the modules
// that name it, so their lines never interleave either.
std::shared_ptr<LogFile> FileForPathLocked(Registry &reg, const std::string &path, uint64_t limit)
{
    auto it = reg.files.find(path);
    if (it != reg.files.end()) {
        if (auto file = it->second.lock()) {
            file->SetLimit(limit);
            return file;
        }
    }
    auto file = LogFile::Open(path, limit);
    if (file) {
        reg.files[path] = file;
    }
    return file;
}

const char *LevelName(uint32_t level)
{
    static const char *const kNames[] = {"ERROR", "WARN", "INFO", "DEBUG"};
    return level < 4 ? kNames[level] : "TRACE";
}

long ThreadId()
{
    thread_local long tid = static_cast<long>(::syscall(SYS_gettid));
    return tid;
}

// "2026-12-22 16:58:01.123 [INFO] [tid] func(file:line) "
void AppendPrefix(std::string &out, uint32_t level, const char *func, const char *file, uint32_t line)
{
    struct timespec ts {
    };
    ::clock_gettime(CLOCK_REALTIME, &ts);
    struct tm tm {
    };
    ::localtime_r(&ts.tv_sec, &tm);
    char buf[96];
    size_t n = std::strftime(buf, sizeof(buf), "%Y-%m-%d %H:%M:%S", &tm);
    // The buffer holds the longest prefix these fields can produce.
    (void)std::snprintf(buf + n, sizeof(buf) - n, ".%03ld [%s] [%ld] ", ts.tv_nsec / 1000000L,
                        LevelName(level), ThreadId());
    out += buf;
    out += func ? func : "?";
    out += '(';
    out += file ? file : "?";
    (void)std::snprintf(buf, sizeof(buf), ":%u) ", line); // at most 14 bytes
    out += buf;
}

void AppendMessage(std::string &out, const char *fmt, va_list ap)
{
    char small[1024];
    va_list copy;
    va_copy(copy, ap);
    int n = std::vsnprintf(small, sizeof(small), fmt, copy);
    va_end(copy);
    if (n < 0) {
        out += "(bad log format)";
        return;
    }
    size_t need = static_cast<size_t>(n);
    if (need < sizeof(small)) {
        out.append(small, need);
        return;
    }
    size_t keep = std::min(need, kMaxMessage);
    size_t base = out.size();
    out.resize(base + keep + 1);
    // The same format already measured above; the cut to keep is marked below.
    (void)std::vsnprintf(&out[base], keep + 1, fmt, ap);
    out.resize(base + keep);
    if (keep < need) {
        out += "...(cut)";
    }
}

// One trailing line end of the message is dropped: the line gets its own.
void DropLineEnd(std::string &text, size_t from)
{
    if (text.size() > from && text.back() == '\n') {
        text.pop_back();
        if (text.size() > from && text.back() == '\r') {
            text.pop_back();
        }
    }
}

// Bytes of the control character at text[i]: C0 and DEL are one byte, a C1
// control arrives UTF-8 encoded as 0xC2 0x80..0x9F; 0 for anything else.
size_t ControlAt(const std::string &text, size_t i)
{
    const auto c = static_cast<unsigned char>(text[i]);
    if (c < 0x20 || c == 0x7F) {
        return 1;
    }
    if (c == 0xC2 && i + 1 < text.size()) {
        const auto next = static_cast<unsigned char>(text[i + 1]);
        return next >= 0x80 && next <= 0x9F ? 2 : 0;
    }
    return 0;
}

void AppendEscape(std::string &out, unsigned char c)
{
    static const char kHex[] = "0123456789abcdef";
    switch (c) {
    case '\n':
        out += "\\n";
        return;
    case '\r':
        out += "\\r";
        return;
    case '\t':
        out += "\\t";
        return;
    default:
        out += "\\x";
        out += kHex[c >> 4];
        out += kHex[c & 0xF];
    }
}

// Every control character from `from` on becomes a visible escape, so that
// no message (server texts included) can end a line early, start a forged
// one or drive a terminal. Nothing is copied while there is nothing to do.
void EscapeControlCharacters(std::string &text, size_t from)
{
    size_t i = from;
    while (i < text.size() && ControlAt(text, i) == 0) {
        ++i;
    }
    if (i == text.size()) {
        return;
    }
    std::string out;
    out.reserve(text.size() + 16);
    out.assign(text, 0, i);
    while (i < text.size()) {
        const size_t n = ControlAt(text, i);
        if (n == 0) {
            out += text[i++];
            continue;
        }
        for (size_t k = 0; k < n; ++k) {
            AppendEscape(out, static_cast<unsigned char>(text[i + k]));
        }
        i += n;
    }
    text.swap(out);
}

// Only the message is masked and escaped: the prefix is the log's own. It is
// masked first, so a registered word holding a control character still
// matches.
void WriteLine(ModuleSlot &slot, uint32_t level, const char *func, const char *file, uint32_t line,
               const char *fmt, va_list ap)
{
    std::string text;
    text.reserve(256);
    AppendPrefix(text, level, func, file, line);
    const size_t messageStart = text.size();
    AppendMessage(text, fmt, ap);
    DropLineEnd(text, messageStart);
    MaskSensitiveWords(text, messageStart);
    EscapeControlCharacters(text, messageStart);
    text += '\n';
    std::shared_ptr<LogFile> target;
    {
        std::lock_guard<std::mutex> lock(slot.mu);
        target = slot.file;
    }
    if (target) {
        target->Write(text.data(), text.size());
    }
    CallHook(slot, level, text);
}

} // namespace
} // namespace commlib

using commlib::Reg;

extern "C" int DoLogWouldWrite(const char *module, uint32_t level)
{
    if (module == nullptr || level > static_cast<uint32_t>(INT32_MAX)) {
        return 0;
    }
    const commlib::ModuleSlot *slot = commlib::FindSlot(Reg(), module);
    return slot != nullptr && static_cast<int32_t>(level) <= slot->level.load(std::memory_order_acquire) ? 1
                                                                                                         : 0;
}

extern "C" void DoLog(const char *module, uint32_t level, uint32_t reserved, const char *func,
                      const char *file, uint32_t line, const char *fmt, ...)
{
    if (module == nullptr || fmt == nullptr || level > static_cast<uint32_t>(INT32_MAX)) {
        return;
    }
    commlib::ModuleSlot *slot = commlib::FindSlot(Reg(), module);
    if (slot == nullptr || static_cast<int32_t>(level) > slot->level.load(std::memory_order_acquire)) {
        return;
    }
    va_list ap;
    va_start(ap, fmt);
    commlib::WriteLine(*slot, level, func, file, line, fmt, ap);
    va_end(ap);
}

extern "C" uint32_t UpdateLogConfig(const char *module, const char *file_name, int32_t max_size_kb,
                                    uint32_t level)
{
    if (module == nullptr || module[0] == '\0' || std::strlen(module) > commlib::kMaxModuleName ||
        file_name == nullptr || file_name[0] == '\0') {
        return 1;
    }
    uint64_t limit = max_size_kb > 0 ? static_cast<uint64_t>(max_size_kb) * 1024 : commlib::kDefaultLogLimit;
    int32_t stored = static_cast<int32_t>(std::min<uint32_t>(level, INT32_MAX));
    commlib::Registry &reg = Reg();
    std::lock_guard<std::mutex> lock(reg.mu);
    commlib::ModuleSlot *slot = commlib::FindOrAddSlotLocked(reg, module);
    if (slot == nullptr) {
        return 1;
    }
    auto file = commlib::FileForPathLocked(reg, file_name, limit);
    if (!file) {
        return 1; // the previous configuration stays
    }
    {
        std::lock_guard<std::mutex> slot_lock(slot->mu);
        slot->file = std::move(file);
    }
    slot->level.store(stored, std::memory_order_release);
    return 0;
}

extern "C" uint32_t SetLogLineHook(const char *module, COMMLIB_LOG_HOOK hook, void *user_data)
{
    if (module == nullptr || module[0] == '\0' || std::strlen(module) > commlib::kMaxModuleName) {
        return 1;
    }
    commlib::ModuleSlot *slot = nullptr;
    {
        commlib::Registry &reg = Reg();
        std::lock_guard<std::mutex> lock(reg.mu);
        slot = commlib::FindOrAddSlotLocked(reg, module);
    }
    if (slot == nullptr) {
        return 1;
    }
    std::lock_guard<std::mutex> lock(slot->hook_mu);
    slot->hook = hook;
    slot->hook_user = user_data;
    return 0;
}

extern "C" uint32_t zel_commlib_log_start(uint32_t level, uint32_t size_kb, uint32_t count, const char *dir)
{
    (void)count; // every module keeps one previous generation
    if (dir == nullptr || dir[0] == '\0') {
        return 1;
    }
    std::string path(dir);
    while (path.size() > 1 && path.back() == '/') {
        path.pop_back();
    }
    path += "/commlib.txt";
    int32_t kb = static_cast<int32_t>(std::min<uint32_t>(size_kb, INT32_MAX));
    return UpdateLogConfig(COMMLIB_MODULE_NAME, path.c_str(), kb, level);
}

extern "C" void zel_commlib_log_stop(void)
{
    commlib::Registry &reg = Reg();
    std::lock_guard<std::mutex> lock(reg.mu);
    size_t n = reg.count.load(std::memory_order_relaxed);
    for (size_t i = 0; i < n; ++i) {
        commlib::ModuleSlot &slot = reg.slots[i];
        slot.level.store(commlib::kLevelOff, std::memory_order_release);
        std::lock_guard<std::mutex> slot_lock(slot.mu);
        if (slot.file) {
            slot.file->Close();
            slot.file.reset();
        }
    }
    reg.files.clear();
}
