// Allocator of the adapter: zero-filled blocks from the C heap, so blocks that
// cross the C interface can be released by either side's free.
#include "keso.h"

#include <openssl/crypto.h>

#include <cstdlib>

extern "C" {

void *KESO_MemMallocS(size_t size, uint32_t flag, uint32_t line, const char *file)
{
    (void)flag;
    (void)line;
    (void)file;
    // calloc(1, 0) may return null, which callers would read as a failure.
    return std::calloc(1, size == 0 ? 1 : size);
}

void KESO_MemFreeD(void *block, uint32_t line, const char *file)
{
    (void)line;
    (void)file;
    std::free(block);
}

void KESO_MemFreeSetNullD(void **block, uint32_t line, const char *file)
{
    if (block == nullptr) {
        return;
    }
    KESO_MemFreeD(*block, line, file);
    *block = nullptr;
}

void KESO_SecureZero(void *block, size_t size)
{
    if (block != nullptr && size != 0) {
        OPENSSL_cleanse(block, size);
    }
}

} // extern "C"
