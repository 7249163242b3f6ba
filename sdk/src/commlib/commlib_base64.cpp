// Base64 on OpenSSL's block coder. EVP_DecodeBlock counts the padding as
// data and accepts surrounding blanks, so the input is checked here first
// and the padding bytes taken off the length.
#include "commlib_int.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>

#include <climits>
#include <cstring>
#include <vector>

namespace
{

constexpr uint32_t kOk = 0;
constexpr uint32_t kFailed = 1;

bool IsBase64Char(unsigned char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' || c == '/';
}

// Standard alphabet; '=' only as one or two trailing pads; a text without
// its padding is accepted (the pads are implied). Returns the padded length
// and the number of pads, or false for an invalid text.
bool CheckBase64(const char *in, uint32_t len, uint32_t *padded, uint32_t *pads)
{
    uint32_t data = len;
    while (data > 0 && in[data - 1] == '=' && len - data < 2) {
        --data;
    }
    for (uint32_t i = 0; i < data; ++i) {
        if (!IsBase64Char(static_cast<unsigned char>(in[i]))) {
            return false;
        }
    }
    if (data % 4 == 1 || (len != data && len % 4 != 0)) {
        return false; // one dangling character, or pads that do not close a block
    }
    *padded = (data + 3) / 4 * 4;
    *pads = *padded - data;
    return true;
}

} // namespace

extern "C" uint32_t PLX_BASE64Encode(const uint8_t *in, uint32_t in_len, char *out, uint32_t out_size,
                                     uint32_t *out_len)
{
    if (out_len != nullptr) {
        *out_len = 0;
    }
    if (out == nullptr || out_len == nullptr || (in == nullptr && in_len > 0)) {
        return kFailed;
    }
    uint64_t need = (static_cast<uint64_t>(in_len) + 2) / 3 * 4;
    if (need + 1 > out_size || need > INT_MAX) {
        return kFailed;
    }
    if (in_len == 0) {
        out[0] = '\0';
        return kOk;
    }
    int n = EVP_EncodeBlock(reinterpret_cast<unsigned char *>(out), in, static_cast<int>(in_len));
    if (n < 0) {
        out[0] = '\0';
        return kFailed;
    }
    *out_len = static_cast<uint32_t>(n);
    return kOk;
}

// The decoded bytes may be a secret (keys carried in links): the scratch
// block is wiped. When room is left, a terminating zero follows the bytes
// (not counted in *out_len).
extern "C" uint32_t PLX_BASE64Decode(const char *in, uint32_t in_len, uint8_t *out, uint32_t out_size,
                                     uint32_t *out_len)
{
    if (out_len != nullptr) {
        *out_len = 0;
    }
    if (out == nullptr || out_len == nullptr || (in == nullptr && in_len > 0) || in_len > INT_MAX - 4) {
        return kFailed;
    }
    uint32_t padded = 0, pads = 0;
    if (!CheckBase64(in, in_len, &padded, &pads)) {
        return kFailed;
    }
    if (padded == 0) {
        if (out_size > 0) {
            out[0] = 0;
        }
        return kOk;
    }
    uint32_t result = padded / 4 * 3 - pads;
    if (result > out_size) {
        return kFailed;
    }
    std::vector<unsigned char> text(in, in + in_len);
    text.resize(padded, '=');
    std::vector<unsigned char> block(size_t{padded} / 4 * 3);
    int n = EVP_DecodeBlock(block.data(), text.data(), static_cast<int>(padded));
    uint32_t status = kFailed;
    if (n >= 0 && static_cast<uint32_t>(n) == block.size()) {
        std::memcpy(out, block.data(), result);
        if (result < out_size) {
            out[result] = 0;
        }
        *out_len = result;
        status = kOk;
    }
    OPENSSL_cleanse(block.data(), block.size());
    OPENSSL_cleanse(text.data(), text.size());
    return status;
}
