// The sensitive-word list: words that no later log line of any module may
// carry in clear.
//
// The index buckets the words by their first two bytes (every word has at
// least three), so a line is scanned once whatever the number of words.
// Masking a line holds the list's shared lock for the scan; adding a word
// (rare) takes it exclusively and updates one bucket.
#include "commlib_int.h"

#include <algorithm>
#include <atomic>
#include <deque>
#include <shared_mutex>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace commlib
{

const char kMask[] = "******";

namespace
{

constexpr size_t kMinWordLength = 3;
constexpr size_t kMaxWords = 4096;

struct WordList {
    std::shared_mutex mu;
    std::deque<std::string> order; // oldest first
    std::unordered_set<std::string> present;
    // Words by their first two bytes, longest first within a bucket.
    std::unordered_map<uint16_t, std::vector<std::string>> buckets;
    std::vector<bool> has_bucket = std::vector<bool>(65536, false);
    std::atomic<bool> any{false};
};

WordList &Words()
{
    static WordList *list = new WordList(); // never destroyed, see the registry
    return *list;
}

uint16_t Key(const char *p)
{
    return static_cast<uint16_t>((static_cast<unsigned char>(p[0]) << 8) | static_cast<unsigned char>(p[1]));
}

// Called with list.mu held exclusively.
void InsertLocked(WordList &list, const std::string &word)
{
    uint16_t key = Key(word.data());
    auto &bucket = list.buckets[key];
    auto at = std::find_if(bucket.begin(), bucket.end(),
                           [&](const std::string &w) { return w.size() < word.size(); });
    bucket.insert(at, word);
    list.has_bucket[key] = true;
}

// Called with list.mu held exclusively.
void EraseLocked(WordList &list, const std::string &word)
{
    uint16_t key = Key(word.data());
    auto it = list.buckets.find(key);
    if (it == list.buckets.end()) {
        return;
    }
    auto &bucket = it->second;
    bucket.erase(std::remove(bucket.begin(), bucket.end(), word), bucket.end());
    if (bucket.empty()) {
        list.buckets.erase(it);
        list.has_bucket[key] = false;
    }
}

// Length of the longest registered word starting at line[pos], or 0.
// Called with list.mu held shared.
size_t LongestMatch(const WordList &list, const std::string &line, size_t pos)
{
    if (pos + 1 >= line.size()) {
        return 0;
    }
    uint16_t key = Key(line.data() + pos);
    if (!list.has_bucket[key]) {
        return 0;
    }
    for (const std::string &w : list.buckets.at(key)) {
        if (line.compare(pos, w.size(), w) == 0) {
            return w.size();
        }
    }
    return 0;
}

} // namespace

// Every byte covered by some occurrence of some word is hidden; a run of
// covered bytes (overlapping or adjacent occurrences) becomes one mask.
void MaskSensitiveWords(std::string &line, size_t from)
{
    WordList &list = Words();
    if (!list.any.load(std::memory_order_acquire)) {
        return;
    }
    std::shared_lock<std::shared_mutex> lock(list.mu);
    std::string out;
    size_t mask_end = 0; // covered bytes end here (exclusive)
    bool changed = false;
    for (size_t i = from; i < line.size(); ++i) {
        size_t len = LongestMatch(list, line, i);
        if (len > 0 && i + len > mask_end) {
            if (!changed) {
                out.reserve(line.size());
                out.assign(line, 0, i);
                changed = true;
            }
            if (i >= mask_end) {
                out += kMask;
            }
            mask_end = i + len;
        }
        if (changed && i >= mask_end) {
            out += line[i];
        }
    }
    if (changed) {
        line.swap(out);
    }
}

} // namespace commlib

namespace commlib
{
namespace
{

// Adds one word; true when the oldest word had to make room.
bool AddWord(WordList &list, const std::string &word)
{
    std::unique_lock<std::shared_mutex> lock(list.mu);
    if (word.size() < kMinWordLength || !list.present.insert(word).second) {
        return false;
    }
    list.order.push_back(word);
    InsertLocked(list, word);
    list.any.store(true, std::memory_order_release);
    if (list.order.size() <= kMaxWords) {
        return false;
    }
    EraseLocked(list, list.order.front());
    list.present.erase(list.order.front());
    list.order.pop_front();
    return true;
}

} // namespace
} // namespace commlib

// A proxy address is also registered by its host alone, since other lines
// name the proxy without its scheme or port.
void LogStream::AddSensitiveWord(const std::string &word, uint32_t regulation)
{
    commlib::WordList &list = commlib::Words();
    bool dropped = commlib::AddWord(list, word);
    if (regulation == LOG_REG_PROXY) {
        dropped = commlib::AddWord(list, commlib::HostOf(word)) || dropped;
    }
    if (dropped) {
        COMMLIB_LOG(LOG_LEVEL_WARN, "sensitive word list full (%zu), oldest word dropped",
                    commlib::kMaxWords);
    }
}

void LogStream::ClearSensitiveWords()
{
    commlib::WordList &list = commlib::Words();
    std::unique_lock<std::shared_mutex> lock(list.mu);
    list.any.store(false, std::memory_order_release);
    list.order.clear();
    list.present.clear();
    list.buckets.clear();
    list.has_bucket.assign(65536, false);
}
