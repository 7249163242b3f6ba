// The local file name of an upgrade download and the extension of an
// audited image from hostile URLs and paths: the input is "<url>\0<dir>".
// A name is terminated, fits 256 bytes, lies directly in the directory and
// is never "", ".", "..", nor holds a "/", a "\" or a control character.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "fuzz_check.h"
#include "maintenance/quorvel_right_maintenance.h"

namespace
{

void CheckFileName(const std::string &url, const std::string &dir)
{
    char out[256];
    std::memset(out, 'x', sizeof(out));
    if (GetWholeLocalFileName(url.c_str(), dir.c_str(), out, sizeof(out)) != 0) {
        Require(out[0] == '\0');
        return;
    }
    const size_t length = strnlen(out, sizeof(out));
    Require(length < sizeof(out));
    std::string prefix = dir;
    if (!prefix.empty() && prefix.back() != '/') {
        prefix += '/';
    }
    const std::string path(out, length);
    Require(path.compare(0, prefix.size(), prefix) == 0);
    const std::string name = path.substr(prefix.size());
    Require(!name.empty() && name != "." && name != "..");
    for (char ch : name) {
        Require(ch != '/' && ch != '\\' && static_cast<unsigned char>(ch) >= 0x20 && ch != 0x7f);
    }
}

void CheckExtension(const std::string &path)
{
    std::string extension;
    if (LoginAuditExtension(path.c_str(), 512, &extension)) {
        Require(extension.size() < 64);
        Require(extension.find('/') == std::string::npos && extension.find('.') == std::string::npos);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const std::string input(reinterpret_cast<const char *>(data), size);
    const size_t split = input.find('\0');
    const std::string url = input.substr(0, split);
    std::string dir = split == std::string::npos ? "/tmp" : input.substr(split + 1);
    dir = dir.substr(0, std::min<size_t>(strnlen(dir.c_str(), dir.size()), 255));
    CheckFileName(url, dir);
    CheckExtension(url);
    return 0;
}
