/*
 * keso.h - operating-system adapter: memory, text, time, timers, threads,
 * mutexes, random numbers and address helpers.
 *
 * Threads: every call is safe from any thread. Timer expiry functions run on
 * the adapter's single timer thread, one at a time; an expiry function must
 * not block for long, it delays every other timer.
 */
#ifndef KESO_H
#define KESO_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* ---- memory ------------------------------------------------------------ */

/* Zero-filled allocation; `flag` is ignored (kept for callers that pass 0). */
void *KESO_MemMallocS(size_t size, uint32_t flag, uint32_t line, const char *file);
void KESO_MemFreeD(void *block, uint32_t line, const char *file);
/* Frees *block (when not null) and sets *block to null. */
void KESO_MemFreeSetNullD(void **block, uint32_t line, const char *file);

#define KESO_MemMallocSetNull(size) KESO_MemMallocS((size), 0, __LINE__, __FILE__)
#define KESO_MemFree(p) KESO_MemFreeD((p), __LINE__, __FILE__)
#define KESO_MemFreeSetNull(pp) KESO_MemFreeSetNullD((void **)(pp), __LINE__, __FILE__)

/* Fills `size` bytes with zero in a way the compiler cannot drop. */
void KESO_SecureZero(void *block, size_t size);

/* ---- text -------------------------------------------------------------- */

/* Duplicates `text` with the adapter allocator; null for a null text. */
char *KESO_StrDup(const char *text);
/* Decimal conversion; text that is not a number gives 0. */
int32_t KESO_StrToInt(const char *text);
/* strtoul with "0x" hexadecimal and leading-zero octal accepted (base 0).
 * The value is clamped to UINT32_MAX so it always fits a u32 field. */
uint32_t KESO_Strtoul(const char *text, char **end, int base);
/* 1 when `host` is a domain name, 0 for an IPv4 or IPv6 literal or empty. */
uint32_t KESO_IsDomain(const char *host);
/* IPv4 dotted text to an address in network order; 0xFFFFFFFF when invalid. */
uint32_t KESO_InetAddr(const char *text);

/* ---- errors, time, random ---------------------------------------------- */

int32_t KESO_GetLastErr(void);
/* Text of a system error; the returned pointer is valid on the calling thread
 * until its next call. */
const char *KESO_StrError(int32_t err);
void KESO_SleepMs(uint32_t ms);
/* Milliseconds of a monotonic clock (system run time). */
uint64_t KESO_GetTickMs(void);
/* A random 32-bit value from OpenSSL's generator. */
uint32_t KESO_Random(void);
/* Fills `out` with `size` random bytes; 0 on success. */
uint32_t KESO_RandomBytes(void *out, size_t size);

/* ---- files ------------------------------------------------------------- */

/* 0 when `path` exists; its size in *size when size is not null. */
uint32_t KESO_FileStat(const char *path, uint64_t *size);

/* ---- relative timers --------------------------------------------------- */

typedef struct KesoTimer *KESO_TIMER_HANDLE;
typedef void (*KESO_TIMER_FN)(KESO_TIMER_HANDLE timer);

enum {
    KESO_TIMER_MODE_PERIODIC = 0, /* fires every period until stopped */
    KESO_TIMER_MODE_ONESHOT = 1   /* fires once per start */
};

/* Creates a stopped timer; null on failure. `name` is copied for logs. */
KESO_TIMER_HANDLE KESO_CreateRelTimerM(KESO_TIMER_FN expiry, uint32_t mode, const char *name);
/* (Re)starts the timer with a period of `ms`; `flag` is unused (0).
 * 0 on success. */
uint32_t KESO_StartRelTimer(KESO_TIMER_HANDLE timer, uint32_t ms, uint32_t flag);
/* Stops the timer. When called from another thread than the timer thread,
 * it returns only after a running expiry of this timer has ended. */
uint32_t KESO_StopRelTimer_Safe(KESO_TIMER_HANDLE timer);
/* Stops and frees the timer; null is ignored. */
uint32_t KESO_FreeRelTimer(KESO_TIMER_HANDLE timer);

/* ---- threads and mutexes ----------------------------------------------- */

typedef struct KesoThread *KESO_THREAD_HANDLE;
typedef void *(*KESO_THREAD_FN)(void *arg);

uint32_t KESO_PthreadCreate(KESO_THREAD_HANDLE *out, const void *attr, KESO_THREAD_FN fn, void *arg);
uint32_t KESO_PthreadJoin(KESO_THREAD_HANDLE thread, void **result);
/* Names the calling thread (at most 15 characters are kept). */
void KESO_PthreadSetName(const char *name);

typedef struct KesoMutex *KESO_MUTEX_HANDLE;

uint32_t KESO_MutexInitRecursive(KESO_MUTEX_HANDLE *out);
uint32_t KESO_MutexLock(KESO_MUTEX_HANDLE mutex);
uint32_t KESO_MutexUnLock(KESO_MUTEX_HANDLE mutex);
uint32_t KESO_MutexDestroy(KESO_MUTEX_HANDLE mutex);

#ifdef __cplusplus
}
#endif

#endif /* KESO_H */
