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

/* Result codes of the adapter's u32 functions (0 is success). After
 * KESO_ERR_SYSTEM the cause is in KESO_GetLastErr(). */
enum {
    KESO_OK = 0,
    KESO_ERR_PARAM = 0x7B000001, /* null handle, bad mode, period 0 ... */
    KESO_ERR_NO_MEMORY = 0x7B000002,
    KESO_ERR_THREAD = 0x7B000003,  /* a thread could not be started */
    KESO_ERR_STOPPED = 0x7B000004, /* the timer thread ended (process exit) */
    KESO_ERR_SYSTEM = 0x7B000005   /* a system call failed; see errno */
};

/* ---- memory ------------------------------------------------------------ */

/* Zero-filled allocation; `flag` is ignored (kept for callers that pass 0).
 * A size of 0 gives a valid one-byte block, so null always means failure.
 * `line` and `file` name the caller for diagnostics. Blocks are released with
 * KESO_MemFreeD or KESO_MemFreeSetNullD (null is ignored); the content is not
 * wiped: a caller whose block held a secret calls KESO_SecureZero first. */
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
/* Decimal conversion like atoi: leading blanks and a sign are accepted, the
 * first non-digit ends the number, text that is not a number (or null) gives
 * 0; values beyond the i32 range are clamped to INT32_MIN / INT32_MAX. */
int32_t KESO_StrToInt(const char *text);
/* strtoul with "0x" hexadecimal and leading-zero octal accepted (base 0).
 * The value is clamped to UINT32_MAX so it always fits a u32 field. A null
 * text gives 0 (and *end = null). */
uint32_t KESO_Strtoul(const char *text, char **end, int base);
/* 1 when `host` is a domain name, 0 for an IPv4 or IPv6 literal (also in
 * brackets, "[::1]", and with a zone, "fe80::1%eth0"), an empty text or null. */
uint32_t KESO_IsDomain(const char *host);
/* IPv4 dotted text to an address in network order; 0xFFFFFFFF when invalid. */
uint32_t KESO_InetAddr(const char *text);

/* ---- errors, time, random ---------------------------------------------- */

/* errno of the calling thread. */
int32_t KESO_GetLastErr(void);
/* Text of a system error; the returned pointer is valid on the calling thread
 * until its next call. */
const char *KESO_StrError(int32_t err);
void KESO_SleepMs(uint32_t ms);
/* Milliseconds of a monotonic clock (system run time). */
uint64_t KESO_GetTickMs(void);
/* A random 32-bit value from OpenSSL's generator (the C++ library's
 * random device should OpenSSL ever fail). */
uint32_t KESO_Random(void);
/* Fills `out` with `size` random bytes from OpenSSL's generator; 0 on
 * success, KESO_ERR_PARAM for a null `out`, KESO_ERR_SYSTEM when the
 * generator fails. */
uint32_t KESO_RandomBytes(void *out, size_t size);

/* ---- files ------------------------------------------------------------- */

/* 0 when `path` exists; its size in *size when size is not null.
 * KESO_ERR_SYSTEM (errno kept) when it cannot be examined. */
uint32_t KESO_FileStat(const char *path, uint64_t *size);

/* ---- relative timers ---------------------------------------------------
 *
 * All timers share one timer thread, started by the first KESO_CreateRelTimerM
 * and ended at process exit (an atexit handler stops and joins it; timers
 * still allocated then are simply never fired again). Expiry functions run on
 * that thread, one at a time, with no adapter lock held: they may start, stop
 * and free their own or other timers and post messages.
 *
 * Modes: KESO_TIMER_MODE_PERIODIC fires every `ms` after the start until it is
 * stopped (a late expiry does not cause a burst: missed periods are skipped);
 * KESO_TIMER_MODE_ONESHOT fires once, `ms` after each start.
 *
 * A timer handle is used by one owner: freeing it while another thread still
 * starts or stops it is the owner's error.
 */

typedef struct KesoTimer *KESO_TIMER_HANDLE;
typedef void (*KESO_TIMER_FN)(KESO_TIMER_HANDLE timer);

enum {
    KESO_TIMER_MODE_PERIODIC = 0, /* fires every period until stopped */
    KESO_TIMER_MODE_ONESHOT = 1   /* fires once per start */
};

/* Creates a stopped timer; null for a null function, an unknown mode, or when
 * the timer thread cannot be started. `name` is copied for logs. */
KESO_TIMER_HANDLE KESO_CreateRelTimerM(KESO_TIMER_FN expiry, uint32_t mode, const char *name);
/* (Re)starts the timer with a period of `ms`; `flag` is unused (0). A running
 * timer is restarted: the new period replaces the old one and the next expiry
 * is `ms` from now. 0 on success; KESO_ERR_PARAM for a null timer or a
 * periodic timer with 0 ms (a one-shot with 0 ms fires at once). */
uint32_t KESO_StartRelTimer(KESO_TIMER_HANDLE timer, uint32_t ms, uint32_t flag);
/* Stops the timer; 0, or KESO_ERR_PARAM for null. When called from another
 * thread than the timer thread, it returns only after a running expiry of this
 * timer has ended, and the timer stays stopped even if that expiry restarted
 * it: once it returns, no expiry of this timer runs until the next start.
 * From an expiry function (own timer or another) it does not wait. */
uint32_t KESO_StopRelTimer_Safe(KESO_TIMER_HANDLE timer);
/* Stops and frees the timer; null is ignored. From another thread it waits for
 * a running expiry of the timer like KESO_StopRelTimer_Safe; from the timer's
 * own expiry function the timer is freed once that function returns. */
uint32_t KESO_FreeRelTimer(KESO_TIMER_HANDLE timer);

/* ---- threads and mutexes ----------------------------------------------- */

typedef struct KesoThread *KESO_THREAD_HANDLE;
typedef void *(*KESO_THREAD_FN)(void *arg);

/* Starts `fn(arg)` on a new joinable thread; `attr` is unused (null). 0 and
 * the handle in *out, or KESO_ERR_PARAM / KESO_ERR_THREAD (errno set). */
uint32_t KESO_PthreadCreate(KESO_THREAD_HANDLE *out, const void *attr, KESO_THREAD_FN fn, void *arg);
/* Waits for the thread, stores its result in *result (when not null) and
 * frees the handle. KESO_ERR_SYSTEM (handle kept) when the calling thread
 * joins itself. */
uint32_t KESO_PthreadJoin(KESO_THREAD_HANDLE thread, void **result);
/* Names the calling thread (at most 15 characters are kept). */
void KESO_PthreadSetName(const char *name);

/* Recursive mutexes: the owner may lock again and unlocks as often as it
 * locked. Unlock by a thread that does not hold it, and destroy of a held
 * mutex, fail with KESO_ERR_SYSTEM (the handle stays valid). */
typedef struct KesoMutex *KESO_MUTEX_HANDLE;

uint32_t KESO_MutexInitRecursive(KESO_MUTEX_HANDLE *out);
uint32_t KESO_MutexLock(KESO_MUTEX_HANDLE mutex);
uint32_t KESO_MutexUnLock(KESO_MUTEX_HANDLE mutex);
uint32_t KESO_MutexDestroy(KESO_MUTEX_HANDLE mutex);

#ifdef __cplusplus
}
#endif

#endif /* KESO_H */
