// sim_compress.cpp - see sim_compress.h.
#include "sim_compress.h"

#include <httplib.h>

#include <cctype>
#include <cstdlib>
#include <memory>

namespace zelsim
{
namespace
{

// Picks a response encoding from Accept-Encoding text and produces compressed bodies through
// cpp-httplib's compressors. ChooseEncoding lower-cases the text and asks Offers for gzip, then
// br; CompressRepeated feeds one compressor the same piece again and again and collects its output
// in the caller's string. An empty choice means no compression, and NewCompressor has no
// compressor for it, so CompressRepeated returns false.
std::string Lower(std::string text)
{
    for (char &c : text) {
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    return text;
}

std::string Trimmed(const std::string &text)
{
    size_t b = text.find_first_not_of(" \t");
    size_t e = text.find_last_not_of(" \t");
    // Blank text leaves both positions at npos, hence the test before the length is computed.
    return b == std::string::npos ? std::string() : text.substr(b, e - b + 1);
}

// Whether `name` is offered in the comma-separated list, and not with q=0.
bool Offers(const std::string &accept, const std::string &name)
{
    size_t pos = 0;
    for (;;) {
        size_t comma = accept.find(',', pos);
        std::string item = accept.substr(pos, comma == std::string::npos ? std::string::npos : comma - pos);
        size_t semi = item.find(';');
        // Without a semicolon semi is npos and substr takes the whole item.
        if (Trimmed(item.substr(0, semi)) == name) {
            size_t q = semi == std::string::npos ? std::string::npos : item.find("q=", semi);
            // "gzip;q=0" parses to 0.0 and is refused, "gzip;q=0.5" is accepted, and an entry
            // without q counts as offered.
            return q == std::string::npos || std::strtod(item.c_str() + q + 2, nullptr) > 0.0;
        }
        if (comma == std::string::npos) {
            return false;
        }
        pos = comma + 1;
    }
}

std::unique_ptr<httplib::detail::compressor> NewCompressor(const std::string &encoding)
{
    if (encoding == "gzip") {
        return std::make_unique<httplib::detail::gzip_compressor>();
    }
    if (encoding == "br") {
        return std::make_unique<httplib::detail::brotli_compressor>();
    }
    return nullptr;
}

} // namespace

std::string ChooseEncoding(const std::string &accept_encoding)
{
    const std::string accept = Lower(accept_encoding);
    for (const char *name : {"gzip", "br"}) {
        if (Offers(accept, name)) {
            return name;
        }
    }
    return std::string();
}

bool CompressRepeated(const std::string &encoding, const std::string &piece, size_t times, std::string *out)
{
    std::unique_ptr<httplib::detail::compressor> compressor = NewCompressor(encoding);
    if (!compressor || out == nullptr) {
        return false;
    }
    out->clear();
    auto sink = [out](const char *data, size_t len) {
        out->append(data, len);
        return true;
    };
    for (size_t i = 0; i < times; ++i) {
        // The flag marks the final piece and lets the compressor end its stream: three copies pass
        // false, false, true.
        if (!compressor->compress(piece.data(), piece.size(), i + 1 == times, sink)) {
            return false;
        }
    }
    // Zero copies skip the loop, so an empty final call ends the stream instead.
    return times != 0 || compressor->compress("", 0, true, sink);
}

} // namespace zelsim
