// service_json.cpp - per-thread jsoncpp reader and writer of the service.
#include "service_json.h"

#include <cstdlib>
#include <cstring>
#include <memory>
#include <ostream>
#include <streambuf>

namespace
{

// The reader and writer of the calling thread.
struct ThreadJson {
    std::unique_ptr<Json::CharReader> reader{Json::CharReaderBuilder().newCharReader()};
    std::unique_ptr<Json::StreamWriter> writer{Json::StreamWriterBuilder().newStreamWriter()};
};

// Built on a thread's first call and destroyed when that thread ends, so no lock is needed.
ThreadJson &Local()
{
    thread_local ThreadJson local;
    return local;
}

// A stream buffer over one malloc'd block that grows as the writer fills it;
// the finished block passes to the caller.
class MallocTextBuffer : public std::streambuf
{
  public:
    // Frees a block left behind when a write threw before Finish; after Finish the pointer is null
    // and this does nothing.
    ~MallocTextBuffer() override { std::free(block_); }

    // The buffer is reused for each text of its thread, so a block from an unfinished write is
    // dropped first. If malloc fails, the put area is empty and the first write ends in Grow,
    // which refuses.
    void Start()
    {
        std::free(block_);
        capacity_ = kFirstCapacity;
        block_ = static_cast<char *>(std::malloc(capacity_));
        failed_ = block_ == nullptr;
        setp(block_, block_ + (block_ != nullptr ? capacity_ - 1 : 0)); // room for the terminator
    }

    // Ownership of the block passes to the caller, and clearing block_ keeps the next Start from
    // freeing it. After a failure the partial text is freed and null returned, never a cut text.
    ServiceText Finish()
    {
        ServiceText out{nullptr, 0};
        if (!failed_) {
            out.length = static_cast<size_t>(pptr() - pbase());
            block_[out.length] = '\0';
            out.text = block_;
        } else {
            std::free(block_);
        }
        block_ = nullptr;
        setp(nullptr, nullptr);
        return out;
    }

  protected:
    // Called when the put area is full and `ch` is not stored yet; eof carries no character, so
    // nothing is written.
    int_type overflow(int_type ch) override
    {
        if (traits_type::eq_int_type(ch, traits_type::eof())) {
            return traits_type::not_eof(ch);
        }
        if (!Grow(1)) {
            return traits_type::eof();
        }
        *pptr() = traits_type::to_char_type(ch);
        pbump(1);
        return ch;
    }

    std::streamsize xsputn(const char *s, std::streamsize n) override
    {
        const size_t count = static_cast<size_t>(n);
        // All or nothing: returning 0 makes the stream report failure, and failed_ makes Finish
        // discard what was written earlier.
        if (static_cast<size_t>(epptr() - pptr()) < count && !Grow(count)) {
            return 0;
        }
        std::memcpy(pptr(), s, count);
        pbump(static_cast<int>(n));
        return n;
    }

  private:
    static constexpr size_t kFirstCapacity = 512; // a reply fits at once

    bool Grow(size_t more)
    {
        if (failed_) {
            return false;
        }
        // Taken before realloc, since the block may move and setp puts the write position back to
        // the start.
        const size_t used = static_cast<size_t>(pptr() - pbase());
        size_t capacity = capacity_;
        // With capacity 512, 500 bytes used and 100 more wanted, 11 are free; one doubling to 1024
        // leaves 523.
        while (capacity - 1 - used < more) {
            capacity *= 2;
        }
        char *grown = static_cast<char *>(std::realloc(block_, capacity));
        if (grown == nullptr) {
            // A failed realloc leaves the old block valid and owned here, for Finish to free.
            failed_ = true;
            return false;
        }
        block_ = grown;
        capacity_ = capacity;
        setp(block_, block_ + capacity_ - 1);
        pbump(static_cast<int>(used));
        return true;
    }

    char *block_ = nullptr;
    size_t capacity_ = 0;
    bool failed_ = false;
};

} // namespace

bool ServiceParseJson(const char *text, size_t length, Json::Value *root)
{
    return Local().reader->parse(text, text + length, root, nullptr);
}

ServiceText ServiceWriteJson(const Json::Value &value)
{
    thread_local MallocTextBuffer buffer;
    thread_local std::ostream out(&buffer);
    buffer.Start();
    // The stream outlives each call; an error bit left by a failed write would otherwise silence
    // later texts of this thread.
    out.clear();
    Local().writer->write(value, &out);
    out << '\n';
    return buffer.Finish();
}
