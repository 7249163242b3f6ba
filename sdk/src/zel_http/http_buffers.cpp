// http_buffers.cpp - buffers that wipe what they held.
#include "http_int.h"

#include <openssl/crypto.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace zelhttp
{

SecretText &SecretText::operator=(const SecretText &o)
{
    if (this != &o) {
        Assign(o.data(), o.size());
    }
    return *this;
}

void SecretText::Assign(const char *data, size_t len)
{
    Wipe();
    if (data == nullptr || len == 0) {
        return;
    }
    bytes_.resize(len + 1);
    std::memcpy(bytes_.data(), data, len);
    bytes_[len] = '\0';
}

void SecretText::Wipe()
{
    if (!bytes_.empty()) {
        OPENSSL_cleanse(bytes_.data(), bytes_.size());
    }
    std::vector<char>().swap(bytes_);
}

// Only the bytes written (and the terminator) are wiped: the rest of a block
// never held anything of ours.
bool WipedBuffer::Reserve(size_t len)
{
    if (len + 1 <= cap_) {
        return true;
    }
    // Not realloc: it may move the block and leave the old bytes behind.
    auto *grown = static_cast<char *>(std::malloc(len + 1));
    if (grown == nullptr) {
        return false;
    }
    if (data_ != nullptr) {
        std::memcpy(grown, data_, len_ + 1);
        OPENSSL_cleanse(data_, len_ + 1);
        std::free(data_);
    } else {
        grown[0] = '\0';
    }
    data_ = grown;
    cap_ = len + 1;
    return true;
}

bool WipedBuffer::Append(const char *data, size_t len, size_t limit)
{
    if (len == 0) {
        return true;
    }
    if (len > limit || len_ > limit - len) {
        return false;
    }
    if (len_ + len + 1 > cap_) {
        size_t cap = cap_ == 0 ? 16384 : cap_;
        while (cap < len_ + len + 1) {
            cap *= 2;
        }
        if (!Reserve(std::min(cap - 1, limit))) {
            return false;
        }
    }
    std::memcpy(data_ + len_, data, len);
    len_ += len;
    data_[len_] = '\0';
    return true;
}

void WipedBuffer::Clear()
{
    if (data_ != nullptr) {
        OPENSSL_cleanse(data_, len_ + 1);
        std::free(data_);
    }
    data_ = nullptr;
    len_ = cap_ = 0;
}

char *WipedBuffer::Release(uint32_t *len)
{
    if (len_ == 0) {
        Clear(); // a block reserved for an answer that did not come
    }
    char *out = data_;
    if (len != nullptr) {
        *len = static_cast<uint32_t>(len_);
    }
    data_ = nullptr;
    len_ = cap_ = 0;
    return out;
}

} // namespace zelhttp

extern "C" void zel_http_free(void *block)
{
    std::free(block);
}
