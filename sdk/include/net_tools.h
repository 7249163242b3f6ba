/*
 * net_tools.h - network tools: port and server-state detection, each on a
 * worker thread of the library's own.
 *
 * Threads. zel_server_state_detect only checks and copies its request and
 * hands it to the library's detection thread ("net_tools"), which runs the
 * probes of one request at the same time over non-blocking sockets and then
 * calls the request's completion callback on that thread. Requests are run
 * one after another in the order they were accepted; each is bounded by its
 * own time limit. A callback must not block for long: it delays the next
 * request.
 */
#ifndef NET_TOOLS_H
#define NET_TOOLS_H

#include <stdint.h>

#include "zel_http.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Results of the library's u32 functions. */
enum {
    NET_TOOLS_OK = 0,
    NET_TOOLS_E_PARAM = 1,   /* null or malformed request, bad target */
    NET_TOOLS_E_STOPPED = 2, /* the library is not started */
    NET_TOOLS_E_NOMEM = 3
};

/* Starts the library; counted, so init and uninit pair up. The first init
 * starts the detection thread. 0 on success. */
uint32_t zel_net_tools_init(void);
/* Ends the library once the last init is paired. The request in progress
 * finishes (it is bounded by its time limit) and calls back; requests not yet
 * started call back with every result not ok. After it returns no callback
 * runs. Must not be called from a completion callback.
 * A process may also exit without it: an exit hook then aborts the request
 * in progress, drops the others without calling back and ends the thread,
 * so the exit is not held up. */
void zel_net_tools_uninit(void);
/* 1 while the library is started. */
uint32_t zel_net_tools_is_running(void);

/* ---- server-state detection ------------------------------------------------ */

/* What a probe does, and so what "ok" means. */
enum {
    NET_PROBE_TCP = 1,  /* ok: the TCP connection was accepted */
    NET_PROBE_TLS = 2,  /* ok: the TLS handshake (and the checks the TLS
                           block asks for) succeeded */
    NET_PROBE_HTTPS = 3 /* ok: an HTTP status line arrived over TLS for the
                           target's path, in the accepted status class */
};

enum { NET_PROBE_METHOD_HEAD = 0, NET_PROBE_METHOD_GET = 1 };

#define NET_DETECT_HOST_LEN 256
#define NET_DETECT_PATH_LEN 256
#define NET_DETECT_SN_LEN 33
#define NET_DETECT_MAX_TARGETS 16

/* One server to probe (fixed layout). */
typedef struct {
    char host[NET_DETECT_HOST_LEN]; /* host name or IP literal, IPv6 with or
                                       without brackets; terminated */
    uint32_t port;                  /* low 16 bits are used; 0 is refused */
    uint32_t method;                /* NET_PROBE_METHOD_*; HTTPS probes */
    uint32_t reserved;              /* not read */
    char path[NET_DETECT_PATH_LEN]; /* request path, with or without the
                                       leading "/"; visible ASCII only */
    uint32_t kind;                  /* the caller's tag, handed back */
    uint32_t answer_limit_kb;       /* HTTPS: at most this many KB of the
                                       answer head are read; 0: 4 */
} NET_DETECT_TARGET_S;

/* Outcome of one target, in the order of the request's targets. */
typedef struct {
    uint32_t ok;         /* 1: the probe succeeded (see NET_PROBE_*) */
    uint32_t kind;       /* the target's kind */
    uint32_t status;     /* HTTPS: the HTTP status received, else 0 */
    uint32_t elapsed_ms; /* time the probe took */
    const char *host;    /* the target's host text */
    uint32_t port;
} NET_DETECT_RESULT_S;

/* Handed to the completion callback; library memory, valid only during the
 * callback (copy what you keep). */
typedef struct {
    char sn[NET_DETECT_SN_LEN]; /* the request's sequence text */
    uint32_t result_count;      /* entries of results */
    const NET_DETECT_RESULT_S *results;
    void *user; /* the request's user pointer */
} NET_DETECT_COMPLETION_S;

typedef void (*NET_DETECT_CB)(const NET_DETECT_COMPLETION_S *completion);

/* A detection request. Zero-fill, set, hand over; everything it points to
 * is copied before zel_server_state_detect returns. */
typedef struct {
    uint32_t probe_type;                /* NET_PROBE_* */
    uint32_t ok_status_class;           /* HTTPS: 0 any status counts, n:
                                           only n00..n99 (2: 2xx) */
    uint32_t timeout_ms;                /* limit of each probe (resolve,
                                           connect, handshake, answer);
                                           1..60000 */
    const NET_DETECT_TARGET_S *targets; /* 1..NET_DETECT_MAX_TARGETS */
    uint32_t target_count;
    NET_DETECT_CB callback;     /* required */
    char sn[NET_DETECT_SN_LEN]; /* handed back in the completion */
    HTTP_TLS_PARAM_S tls;       /* used when use_tls_param is 1:
                                   CA file (empty: system store),
                                   peer verification, client
                                   certificate and key. With the
                                   peer verified, a target given by
                                   name must be named by its
                                   certificate; a target given as an
                                   address literal only when
                                   verify_server_mode is set. The
                                   library wipes its copy after the
                                   request */
    uint32_t use_tls_param;     /* 0: verify against the system
                                   store, peer and host name */
    void *user;                 /* handed back in the completion */
} NET_SERVER_STATE_DETECT_S;

/* Starts one detection and returns at once. 0: the callback runs exactly
 * once, on the detection thread. Otherwise (NET_TOOLS_E_PARAM,
 * NET_TOOLS_E_STOPPED, NET_TOOLS_E_NOMEM) no callback runs. */
uint32_t zel_server_state_detect(const NET_SERVER_STATE_DETECT_S *request);

#ifdef __cplusplus
}
#endif

#endif /* NET_TOOLS_H */
