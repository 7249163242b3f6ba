// The sensitive-word list: words that no later log line of any module may
// carry in clear.
//
// Writers (AddSensitiveWord, rare) rebuild an immutable index and publish
// it under words_mu; each masked line takes one copy of the index pointer
// under that mutex and scans without a lock. The index buckets the words by
// their first two bytes (every word has at least three), so a line is
// scanned once whatever the number of words.
#include "commlib_int.h"

#include <algorithm>
#include <atomic>
#include <deque>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace commlib {

const char kMask[] = "******";

namespace {

constexpr size_t kMinWordLength = 3;
constexpr size_t kMaxWords = 4096;

struct WordIndex {
    // Words by their first two bytes, longest first within a bucket.
    std::unordered_map<uint16_t, std::vector<std::string>> buckets;
    std::vector<bool> has_bucket = std::vector<bool>(65536, false);
};

struct WordList {
    std::mutex mu;
    std::deque<std::string> order; // oldest first
    std::unordered_set<std::string> present;
    std::shared_ptr<const WordIndex> index;
    std::atomic<bool> any{false};
};

WordList &Words() {
    static WordList *list = new WordList(); // never destroyed, see the registry
    return *list;
}

uint16_t Key(const char *p) {
    return static_cast<uint16_t>((static_cast<unsigned char>(p[0]) << 8) | static_cast<unsigned char>(p[1]));
}

std::shared_ptr<const WordIndex> BuildIndex(const std::deque<std::string> &words) {
    auto index = std::make_shared<WordIndex>();
    for (const std::string &w : words) {
        uint16_t key = Key(w.data());
        index->buckets[key].push_back(w);
        index->has_bucket[key] = true;
    }
    for (auto &bucket : index->buckets) {
        std::sort(bucket.second.begin(), bucket.second.end(),
                  [](const std::string &a, const std::string &b) { return a.size() > b.size(); });
    }
    return index;
}

// Length of the longest registered word starting at line[pos], or 0.
size_t LongestMatch(const WordIndex &index, const std::string &line, size_t pos) {
    if (pos + 1 >= line.size()) {
        return 0;
    }
    uint16_t key = Key(line.data() + pos);
    if (!index.has_bucket[key]) {
        return 0;
    }
    const auto &bucket = index.buckets.at(key);
    for (const std::string &w : bucket) {
        if (line.compare(pos, w.size(), w) == 0) {
            return w.size();
        }
    }
    return 0;
}

} // namespace

// Every byte covered by some occurrence of some word is hidden; a run of
// covered bytes (overlapping or adjacent occurrences) becomes one mask.
void MaskSensitiveWords(std::string &line) {
    WordList &list = Words();
    if (!list.any.load(std::memory_order_acquire)) {
        return;
    }
    std::shared_ptr<const WordIndex> index;
    {
        std::lock_guard<std::mutex> lock(list.mu);
        index = list.index;
    }
    if (!index) {
        return;
    }
    std::string out;
    size_t mask_end = 0; // covered bytes end here (exclusive)
    bool changed = false;
    for (size_t i = 0; i < line.size(); ++i) {
        size_t len = LongestMatch(*index, line, i);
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

void LogStream::AddSensitiveWord(const std::string &word, uint32_t regulation) {
    (void)regulation; // every registered word is hidden whole
    if (word.size() < commlib::kMinWordLength) {
        return;
    }
    const std::string &key = word;
    commlib::WordList &list = commlib::Words();
    bool dropped = false;
    {
        std::lock_guard<std::mutex> lock(list.mu);
        if (!list.present.insert(key).second) {
            return;
        }
        list.order.push_back(key);
        if (list.order.size() > commlib::kMaxWords) {
            list.present.erase(list.order.front());
            list.order.pop_front();
            dropped = true;
        }
        list.index = commlib::BuildIndex(list.order);
        list.any.store(true, std::memory_order_release);
    }
    if (dropped) {
        COMMLIB_LOG(LOG_LEVEL_WARN, "sensitive word list full (%zu), oldest word dropped", commlib::kMaxWords);
    }
}

void LogStream::ClearSensitiveWords() {
    commlib::WordList &list = commlib::Words();
    std::lock_guard<std::mutex> lock(list.mu);
    list.any.store(false, std::memory_order_release);
    list.order.clear();
    list.present.clear();
    list.index.reset();
}
