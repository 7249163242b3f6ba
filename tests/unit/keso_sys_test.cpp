/*
 * Checks the thin system layer: threads, a recursive mutex, file size, error text, random bytes
 * and the millisecond clock. Calls that return a status give 0 on success and separate bad
 * arguments from failures of the system itself. Where behaviour depends on the calling thread, a
 * second thread makes the call and is joined before its result is read, so the plain locals they
 * share need no lock.
 */
#include "keso.h"

#include "test_env.h"

#include <gtest/gtest.h>

#include <pthread.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <string>
#include <thread>

namespace
{

// Reads the name back from the system rather than trusting the setter, and returns its argument so
// that the join can be checked for passing the result on.
void *NameAndEcho(void *arg)
{
    KESO_PthreadSetName("KesoVeryLongThreadName");
    char name[32] = {};
    pthread_getname_np(pthread_self(), name, sizeof name);
    *static_cast<std::string *>(arg) = name;
    return arg;
}

TEST(KesoThread, CreateJoinReturnsResultAndNameIsCut)
{
    std::string seen;
    KESO_THREAD_HANDLE thread = nullptr;
    ASSERT_EQ(KESO_PthreadCreate(&thread, nullptr, NameAndEcho, &seen), 0u);
    void *result = nullptr;
    ASSERT_EQ(KESO_PthreadJoin(thread, &result), 0u);
    EXPECT_EQ(result, &seen);
    EXPECT_EQ(seen, "KesoVeryLongThr"); // 15 characters kept

    // Refused calls: no place for the handle, no function to run, no thread to join.
    EXPECT_EQ(KESO_PthreadCreate(nullptr, nullptr, NameAndEcho, &seen),
              static_cast<uint32_t>(KESO_ERR_PARAM));
    EXPECT_EQ(KESO_PthreadCreate(&thread, nullptr, nullptr, &seen), static_cast<uint32_t>(KESO_ERR_PARAM));
    EXPECT_EQ(KESO_PthreadJoin(nullptr, nullptr), static_cast<uint32_t>(KESO_ERR_PARAM));
}

TEST(KesoMutex, RecursiveLockAndOwnerOnlyUnlock)
{
    KESO_MUTEX_HANDLE mutex = nullptr;
    ASSERT_EQ(KESO_MutexInitRecursive(&mutex), 0u);
    ASSERT_EQ(KESO_MutexLock(mutex), 0u);
    ASSERT_EQ(KESO_MutexLock(mutex), 0u); // the owner may lock again

#ifndef __SANITIZE_THREAD__ // ThreadSanitizer stops at the deliberate misuse
    // Starts at the success value, so the check fails unless the unlock from the other thread is
    // really refused.
    uint32_t foreignUnlock = 0;
    std::thread other([&] { foreignUnlock = KESO_MutexUnLock(mutex); });
    other.join();
    EXPECT_EQ(foreignUnlock, static_cast<uint32_t>(KESO_ERR_SYSTEM));
#endif

    // Two locks need two unlocks; after the first one the mutex is still held.
    EXPECT_EQ(KESO_MutexUnLock(mutex), 0u);
    EXPECT_EQ(KESO_MutexUnLock(mutex), 0u);
    // Fully released: another thread can take it now.
    uint32_t otherLock = 1;
    std::thread taker([&] {
        otherLock = KESO_MutexLock(mutex);
        KESO_MutexUnLock(mutex);
    });
    taker.join();
    EXPECT_EQ(otherLock, 0u);
    EXPECT_EQ(KESO_MutexDestroy(mutex), 0u);
    EXPECT_EQ(KESO_MutexLock(nullptr), static_cast<uint32_t>(KESO_ERR_PARAM));
}

TEST(KesoSys, FileStatGivesSizeOrSystemError)
{
    zeltest::TempDir dir;
    const std::string path = dir.file("probe.bin");
    // The temporary stream is closed at the end of this statement, so all 1234 bytes are in the
    // file before its size is asked for.
    std::ofstream(path, std::ios::binary) << std::string(1234, 'x');
    uint64_t size = 0;
    EXPECT_EQ(KESO_FileStat(path.c_str(), &size), 0u);
    EXPECT_EQ(size, 1234u);
    // The size pointer is optional, which makes the call usable as a plain existence check.
    EXPECT_EQ(KESO_FileStat(path.c_str(), nullptr), 0u);

    EXPECT_EQ(KESO_FileStat(dir.file("missing").c_str(), &size), static_cast<uint32_t>(KESO_ERR_SYSTEM));
    // Read straight after the failed call, before something else can replace the error.
    EXPECT_EQ(KESO_GetLastErr(), ENOENT);
    EXPECT_STREQ(KESO_StrError(ENOENT), std::strerror(ENOENT));
    EXPECT_EQ(KESO_FileStat(nullptr, &size), static_cast<uint32_t>(KESO_ERR_PARAM));
}

TEST(KesoSys, StrErrorTextBelongsToTheCallingThread)
{
    const char *mine = KESO_StrError(EACCES);
    std::string theirs;
    // Copied into a string inside the thread, because the text belongs to that thread and must not
    // be used after it ends.
    std::thread other([&] { theirs = KESO_StrError(ENOENT); });
    other.join();
    EXPECT_STREQ(mine, std::strerror(EACCES)); // not overwritten by the other thread
    EXPECT_EQ(theirs, std::strerror(ENOENT));
    EXPECT_NE(std::string(KESO_StrError(123456)), "");
}

TEST(KesoSys, RandomBytesFillWholeBuffer)
{
    // 64 random bytes: the chance that any 8-byte word stays zero is ~2^-61.
    unsigned char bytes[64] = {};
    ASSERT_EQ(KESO_RandomBytes(bytes, sizeof bytes), 0u);
    // word is a byte offset: 0, 8, up to 56. A fill that stopped early would leave zero words at
    // the end.
    for (size_t word = 0; word < sizeof bytes; word += 8) {
        EXPECT_NE(std::string(reinterpret_cast<char *>(bytes + word), 8), std::string(8, '\0')) << word;
    }
    EXPECT_EQ(KESO_RandomBytes(nullptr, 4), static_cast<uint32_t>(KESO_ERR_PARAM));
    // Null is accepted when no bytes are asked for.
    EXPECT_EQ(KESO_RandomBytes(nullptr, 0), 0u);
    uint32_t a = KESO_Random(), b = KESO_Random(), c = KESO_Random();
    // Two equal values may occur by chance; three in a row would point to a constant.
    EXPECT_FALSE(a == b && b == c);
}

TEST(KesoSys, TickIsMonotonicAndCoversTheSleep)
{
    uint64_t before = KESO_GetTickMs();
    KESO_SleepMs(20);
    uint64_t after = KESO_GetTickMs();
    EXPECT_GE(after, before + 20); // sleeping never returns early
}

} // namespace
