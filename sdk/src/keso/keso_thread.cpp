// Threads with names and recursive mutexes, on pthreads.
#include "keso.h"

#include <pthread.h>

#include <cerrno>
#include <cstring>
#include <new>

// KESO_PthreadCreate allocates the handle and a successful KESO_PthreadJoin frees it, so it must
// not be used after that join.
struct KesoThread {
    pthread_t id;
};

// Lives on the heap because a pthread mutex must keep its address once initialised; callers pass
// only the pointer.
struct KesoMutex {
    pthread_mutex_t mutex;
};

namespace
{

// Maps a pthread result (an errno value) to the adapter's codes.
uint32_t FromPthread(int rc)
{
    if (rc == 0) {
        return KESO_OK;
    }
    // pthread calls return their error instead of setting errno, so it is stored here for
    // KESO_GetLastErr to pick up.
    errno = rc;
    return KESO_ERR_SYSTEM;
}

} // namespace

extern "C" {

uint32_t KESO_PthreadCreate(KESO_THREAD_HANDLE *out, const void *attr, KESO_THREAD_FN fn, void *arg)
{
    (void)attr;
    if (out == nullptr || fn == nullptr) {
        return KESO_ERR_PARAM;
    }
    auto *thread = new (std::nothrow) KesoThread{};
    if (thread == nullptr) {
        return KESO_ERR_NO_MEMORY;
    }
    int rc = pthread_create(&thread->id, nullptr, fn, arg);
    if (rc != 0) {
        delete thread;
        errno = rc;
        return KESO_ERR_THREAD;
    }
    *out = thread;
    return KESO_OK;
}

uint32_t KESO_PthreadJoin(KESO_THREAD_HANDLE thread, void **result)
{
    if (thread == nullptr) {
        return KESO_ERR_PARAM;
    }
    void *value = nullptr;
    int rc = pthread_join(thread->id, &value);
    // On failure, such as EDEADLK when a thread joins itself, the handle is kept and still belongs
    // to the caller.
    if (rc != 0) {
        return FromPthread(rc);
    }
    if (result != nullptr) {
        *result = value;
    }
    delete thread;
    return KESO_OK;
}

void KESO_PthreadSetName(const char *name)
{
    if (name == nullptr) {
        return;
    }
    char cut[16]; // the kernel keeps 15 characters and the terminator
    // strncpy leaves a name of 15 or more characters unterminated, hence the next line. An uncut
    // longer name would make pthread_setname_np fail with ERANGE.
    std::strncpy(cut, name, sizeof cut - 1);
    cut[sizeof cut - 1] = '\0';
    pthread_setname_np(pthread_self(), cut);
}

uint32_t KESO_MutexInitRecursive(KESO_MUTEX_HANDLE *out)
{
    if (out == nullptr) {
        return KESO_ERR_PARAM;
    }
    auto *mutex = new (std::nothrow) KesoMutex{};
    if (mutex == nullptr) {
        return KESO_ERR_NO_MEMORY;
    }
    pthread_mutexattr_t attr;
    pthread_mutexattr_init(&attr);
    // The owner may lock again without deadlock, but must unlock as many times before another
    // thread gets in.
    pthread_mutexattr_settype(&attr, PTHREAD_MUTEX_RECURSIVE);
    int rc = pthread_mutex_init(&mutex->mutex, &attr);
    pthread_mutexattr_destroy(&attr);
    if (rc != 0) {
        delete mutex;
        return FromPthread(rc);
    }
    *out = mutex;
    return KESO_OK;
}

uint32_t KESO_MutexLock(KESO_MUTEX_HANDLE mutex)
{
    if (mutex == nullptr) {
        return KESO_ERR_PARAM;
    }
    return FromPthread(pthread_mutex_lock(&mutex->mutex));
}

uint32_t KESO_MutexUnLock(KESO_MUTEX_HANDLE mutex)
{
    if (mutex == nullptr) {
        return KESO_ERR_PARAM;
    }
    // A recursive pthread mutex refuses (EPERM) an unlock by a non-owner.
    return FromPthread(pthread_mutex_unlock(&mutex->mutex));
}

uint32_t KESO_MutexDestroy(KESO_MUTEX_HANDLE mutex)
{
    if (mutex == nullptr) {
        return KESO_ERR_PARAM;
    }
    uint32_t ret = FromPthread(pthread_mutex_destroy(&mutex->mutex));
    // A failed destroy, such as EBUSY on a locked mutex, leaves the handle allocated and with the
    // caller.
    if (ret == KESO_OK) {
        delete mutex;
    }
    return ret;
}

} // extern "C"
