// sim_compress.h - answer compression of zel_sim on cpp-httplib's
// compressors (zlib for gzip, brotli for br).
#pragma once

#include <cstddef>
#include <string>

namespace zelsim
{

// The encoding to answer with for a request's Accept-Encoding text: "gzip"
// when offered (cheap to make, as a gateway's dynamic compression), else
// "br", else "" (send as is). An entry with q=0 is not offered.
std::string ChooseEncoding(const std::string &accept_encoding);

// `times` copies of `piece`, compressed with `encoding` ("gzip" or "br"),
// streamed so the decoded text is never held whole (a body that expands far
// past its wire size). False for an unknown encoding or a compressor error.
bool CompressRepeated(const std::string &encoding, const std::string &piece, size_t times, std::string *out);

inline bool Compress(const std::string &encoding, const std::string &body, std::string *out)
{
    return CompressRepeated(encoding, body, 1, out);
}

} // namespace zelsim
