// Errors, time, random numbers and file status.
#include "keso.h"

#include <openssl/rand.h>
#include <sys/stat.h>

#include <cerrno>
#include <climits>
#include <cstring>
#include <ctime>
#include <random>

namespace
{

// One buffer per thread, so the pointer KESO_StrError returns needs no free and holds until the
// same thread's next call.
thread_local char t_errorText[256];

// strerror_r comes in two shapes: GNU returns the text, XSI fills the buffer.
[[maybe_unused]] const char *ErrorText(char *gnuResult, char *buffer)
{
    (void)buffer;
    return gnuResult;
}

// Overload resolution on the return type of strerror_r picks the matching variant at compile time,
// without a feature-macro check.
[[maybe_unused]] const char *ErrorText(int xsiResult, char *buffer)
{
    return xsiResult == 0 ? buffer : "Unknown error";
}

} // namespace

extern "C" {

int32_t KESO_GetLastErr(void)
{
    return errno;
}

const char *KESO_StrError(int32_t err)
{
    t_errorText[0] = '\0';
    const char *text = ErrorText(strerror_r(err, t_errorText, sizeof t_errorText), t_errorText);
    // The GNU variant may return a static string and leave the buffer untouched, so the text is
    // copied in, cut to 255 characters.
    if (text != t_errorText) {
        std::strncpy(t_errorText, text, sizeof t_errorText - 1);
        t_errorText[sizeof t_errorText - 1] = '\0';
    }
    return t_errorText;
}

void KESO_SleepMs(uint32_t ms)
{
    // Splitting keeps tv_nsec below one second, as nanosleep requires: 2500 ms becomes 2 s and
    // 500000000 ns.
    timespec left{static_cast<time_t>(ms / 1000), static_cast<long>(ms % 1000) * 1000000L};
    // An interrupting signal leaves the unslept time in left, so the retry sleeps only the
    // remainder.
    while (nanosleep(&left, &left) != 0 && errno == EINTR) {
    }
}

uint64_t KESO_GetTickMs(void)
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<uint64_t>(now.tv_sec) * 1000u + static_cast<uint64_t>(now.tv_nsec) / 1000000u;
}

uint32_t KESO_RandomBytes(void *out, size_t size)
{
    if (out == nullptr && size != 0) {
        return KESO_ERR_PARAM;
    }
    auto *bytes = static_cast<unsigned char *>(out);
    while (size != 0) {
        // RAND_bytes takes an int length, so larger requests are filled in chunks of at most
        // INT_MAX.
        int chunk = size > INT_MAX ? INT_MAX : static_cast<int>(size);
        if (RAND_bytes(bytes, chunk) != 1) {
            return KESO_ERR_SYSTEM;
        }
        bytes += chunk;
        size -= static_cast<size_t>(chunk);
    }
    return KESO_OK;
}

uint32_t KESO_Random(void)
{
    uint32_t value = 0;
    if (KESO_RandomBytes(&value, sizeof value) != KESO_OK) {
        std::random_device device;
        value = device();
    }
    return value;
}

uint32_t KESO_FileStat(const char *path, uint64_t *size)
{
    if (path == nullptr) {
        return KESO_ERR_PARAM;
    }
    struct stat info {
    };
    if (stat(path, &info) != 0) {
        return KESO_ERR_SYSTEM;
    }
    if (size != nullptr) {
        *size = static_cast<uint64_t>(info.st_size);
    }
    return KESO_OK;
}

} // extern "C"
