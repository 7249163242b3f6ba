// cli_handoff.cpp - the texts the dialogue steps hand on, one per event.
#include "cli_handoff.h"

#include <openssl/crypto.h>

#include <cstring>
#include <map>
#include <mutex>
#include <utility>

namespace zelcli
{

HandedText::HandedText(const char *text, size_t size)
{
    bytes_.reserve(size + 1); // one block: no unwiped copy is left behind by growth
    bytes_.assign(text, text + size);
    bytes_.push_back('\0');
}

HandedText::HandedText(HandedText &&other) noexcept : bytes_(std::move(other.bytes_)) {}

HandedText &HandedText::operator=(HandedText &&other) noexcept
{
    Wipe();
    bytes_ = std::move(other.bytes_);
    return *this;
}

void HandedText::Wipe()
{
    if (!bytes_.empty()) {
        OPENSSL_cleanse(bytes_.data(), bytes_.size());
    }
    bytes_.clear();
}

namespace
{

struct Kept {
    std::mutex mu;
    std::map<uint32_t, HandedText> texts; // by event id
};

Kept &TheKept()
{
    static Kept kept; // its texts are wiped by their destructors at exit
    return kept;
}

} // namespace

void HandOn(uint32_t event, const char *field, size_t width)
{
    HandedText text(field, field != nullptr ? strnlen(field, width) : 0);
    Kept &k = TheKept();
    std::lock_guard<std::mutex> lock(k.mu);
    k.texts[event] = std::move(text);
}

bool TakeHandedOn(uint32_t event, HandedText *out)
{
    Kept &k = TheKept();
    std::lock_guard<std::mutex> lock(k.mu);
    auto it = k.texts.find(event);
    *out = it != k.texts.end() ? std::move(it->second) : HandedText();
    if (it != k.texts.end()) {
        k.texts.erase(it);
    }
    return !out->empty();
}

} // namespace zelcli
