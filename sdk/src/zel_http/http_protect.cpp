// http_protect.cpp - the protected form of the proxy and TLS settings:
// AES-256-GCM under a process key from RAND_bytes, made at first use.
//
// Layout of HTTP_PROTECTED_PARAM_S::bytes: IV (12) | cipher text | tag (16);
// `length` counts all three. The record kind is bound in as additional
// authenticated data, so a TLS record never decrypts as a proxy record.
#include "http_int.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

#include <cstring>
#include <memory>
#include <mutex>

namespace zelhttp
{
namespace
{

constexpr int kKeyLen = 32;
constexpr int kIvLen = 12;
constexpr int kTagLen = 16;

const char kProxyKind[] = "zel_http proxy v1";
const char kTlsKind[] = "zel_http tls v1";

// The key lives for the process; it is never written anywhere.
struct ProcessKey {
    unsigned char bytes[kKeyLen] = {0};
    bool ok = false;
    ~ProcessKey() { OPENSSL_cleanse(bytes, sizeof(bytes)); }
};

const ProcessKey &Key()
{
    static ProcessKey key;
    static std::once_flag once;
    std::call_once(once, [] { key.ok = RAND_bytes(key.bytes, kKeyLen) == 1; });
    return key;
}

// Fetched once: EVP_aes_256_gcm() in an init call makes OpenSSL look the
// cipher up in its providers, under a lock, on every send.
const EVP_CIPHER *Gcm()
{
    static const EVP_CIPHER *fetched = EVP_CIPHER_fetch(nullptr, "AES-256-GCM", nullptr);
    return fetched != nullptr ? fetched : EVP_aes_256_gcm();
}

struct CtxFree {
    void operator()(EVP_CIPHER_CTX *c) const { EVP_CIPHER_CTX_free(c); }
};
using Ctx = std::unique_ptr<EVP_CIPHER_CTX, CtxFree>;

// A decryption context per thread with the process key already set up, so
// that a send pays only for its IV (every send decrypts its TLS block). Its
// free wipes the key schedule.
EVP_CIPHER_CTX *OpenCtx()
{
    struct PerThread {
        Ctx ctx;
        PerThread() : ctx(EVP_CIPHER_CTX_new())
        {
            const ProcessKey &key = Key();
            if (ctx && (!key.ok || EVP_DecryptInit_ex(ctx.get(), Gcm(), nullptr, key.bytes, nullptr) != 1)) {
                ctx.reset();
            }
        }
    };
    thread_local PerThread open;
    return open.ctx.get();
}

uint32_t Seal(const void *plain, size_t len, const char *kind, HTTP_PROTECTED_PARAM_S *out)
{
    if (plain == nullptr || out == nullptr || kIvLen + len + kTagLen > sizeof(out->bytes)) {
        return ZEL_HTTP_E_PARAM;
    }
    const ProcessKey &key = Key();
    Ctx ctx(EVP_CIPHER_CTX_new());
    unsigned char *iv = out->bytes;
    unsigned char *body = out->bytes + kIvLen;
    int n = 0, tail = 0;
    bool ok = key.ok && ctx && RAND_bytes(iv, kIvLen) == 1 &&
              EVP_EncryptInit_ex(ctx.get(), Gcm(), nullptr, key.bytes, iv) == 1 &&
              EVP_EncryptUpdate(ctx.get(), nullptr, &n, reinterpret_cast<const unsigned char *>(kind),
                                static_cast<int>(std::strlen(kind))) == 1 &&
              EVP_EncryptUpdate(ctx.get(), body, &n, static_cast<const unsigned char *>(plain),
                                static_cast<int>(len)) == 1 &&
              EVP_EncryptFinal_ex(ctx.get(), body + n, &tail) == 1 &&
              EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_GET_TAG, kTagLen, body + len) == 1;
    if (!ok) {
        OPENSSL_cleanse(out, sizeof(*out));
        return ZEL_HTTP_E_FAILED;
    }
    out->length = static_cast<uint32_t>(kIvLen + len + kTagLen);
    return ZEL_HTTP_OK;
}

// The plain value of a setting that was never stored: no proxy, and for TLS
// verification on with the system store, so an unset setting never turns
// verification off.
uint32_t Unset(const char *kind, void *plain, size_t len)
{
    std::memset(plain, 0, len);
    if (kind == kTlsKind) {
        auto *tls = static_cast<HTTP_TLS_PARAM_S *>(plain);
        tls->verify_mode = 1;
        tls->verify_server_mode = 1;
    }
    return ZEL_HTTP_OK;
}

uint32_t Open(const HTTP_PROTECTED_PARAM_S *in, const char *kind, void *plain, size_t len)
{
    if (in == nullptr || plain == nullptr) {
        return ZEL_HTTP_E_PARAM;
    }
    if (in->length == 0) {
        return Unset(kind, plain, len);
    }
    if (in->length != kIvLen + len + kTagLen) {
        OPENSSL_cleanse(plain, len);
        return ZEL_HTTP_E_PARAM;
    }
    EVP_CIPHER_CTX *ctx = OpenCtx();
    const unsigned char *iv = in->bytes;
    const unsigned char *body = in->bytes + kIvLen;
    unsigned char tag[kTagLen];
    std::memcpy(tag, body + len, kTagLen);
    int n = 0, tail = 0;
    bool ok =
        ctx != nullptr && EVP_DecryptInit_ex(ctx, nullptr, nullptr, nullptr, iv) == 1 &&
        EVP_DecryptUpdate(ctx, nullptr, &n, reinterpret_cast<const unsigned char *>(kind),
                          static_cast<int>(std::strlen(kind))) == 1 &&
        EVP_DecryptUpdate(ctx, static_cast<unsigned char *>(plain), &n, body, static_cast<int>(len)) == 1 &&
        EVP_CIPHER_CTX_ctrl(ctx, EVP_CTRL_GCM_SET_TAG, kTagLen, tag) == 1 &&
        EVP_DecryptFinal_ex(ctx, static_cast<unsigned char *>(plain) + n, &tail) == 1;
    if (!ok) {
        // A forged or foreign record: leave nothing of it in the caller's block.
        OPENSSL_cleanse(plain, len);
        return ZEL_HTTP_E_PARAM;
    }
    return ZEL_HTTP_OK;
}

} // namespace
} // namespace zelhttp

extern "C" uint32_t zel_http_encrypt_proxy_param(const HTTP_PROXY_PARAM_S *plain, HTTP_PROTECTED_PARAM_S *out)
{
    return zelhttp::Seal(plain, sizeof(*plain), zelhttp::kProxyKind, out);
}

extern "C" uint32_t zel_http_decrypt_proxy_param(const HTTP_PROTECTED_PARAM_S *in, HTTP_PROXY_PARAM_S *plain)
{
    return zelhttp::Open(in, zelhttp::kProxyKind, plain, sizeof(*plain));
}

extern "C" uint32_t zel_http_encrypt_tls_param(const HTTP_TLS_PARAM_S *plain, HTTP_PROTECTED_PARAM_S *out)
{
    return zelhttp::Seal(plain, sizeof(*plain), zelhttp::kTlsKind, out);
}

extern "C" uint32_t zel_http_decrypt_tls_param(const HTTP_PROTECTED_PARAM_S *in, HTTP_TLS_PARAM_S *plain)
{
    return zelhttp::Open(in, zelhttp::kTlsKind, plain, sizeof(*plain));
}
