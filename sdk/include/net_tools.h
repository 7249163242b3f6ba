/*
 * net_tools.h - network tools: port and server-state detection, each on a
 * worker thread of the library's own (port detection: see below).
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

/* ---- port detection ------------------------------------------------------------ */
/*
 * Whether a TCP connection to a server's port gets through. Both calls
 * check and copy what they need and return at once; the probes run on the
 * detection thread, a TCP connect each (NET_PROBE_TCP), and every probe
 * waiting there runs side by side with the others, also with those of
 * later calls, each bounded by NET_PORT_DETECT_LIMIT_MS from its start.
 *
 * Firewall modes (NET_PORT_MODE_*): what one connect found.
 * `num` is the caller's tag and `type` (single port) or `kind` (any port)
 * its label of the probe: the library does a TCP connect for every value
 * and hands them back in the results.
 *
 * At uninit, probes that have not started call back with result
 * NET_TOOLS_E_STOPPED and mode NET_PORT_MODE_NO_ANSWER (nothing is
 * reachable); probes in progress finish within their limit. Every accepted
 * probe calls back; after uninit returns, none does.
 */
#define NET_PORT_DETECT_LIMIT_MS 2000

enum {
    NET_PORT_MODE_REACHABLE = 0, /* the connection was accepted */
    NET_PORT_MODE_REFUSED = 1,   /* the host answered with a refusal */
    NET_PORT_MODE_NO_ANSWER = 2, /* nothing came back within the limit, or
                                    the network is unreachable */
    NET_PORT_MODE_UNRESOLVED = 3 /* the server text gave no address */
};

enum { NET_PORT_TYPE_FIRST = 1, NET_PORT_TYPE_SECOND = 2 }; /* single-port types */

/* One outcome of a single-port probe (20 bytes; the firewall mode at 5). */
typedef struct {
    int32_t num;         /* at 0: the caller's num */
    uint8_t type;        /* at 4: the caller's type */
    uint8_t mode;        /* at 5: NET_PORT_MODE_* */
    uint16_t port;       /* at 6 */
    uint32_t elapsed_ms; /* at 8: time the probe took */
    uint8_t reserved[8]; /* at 12: 0 */
} NET_PORT_RESULT_S;

/* Handed to the single-port callback; library memory, valid only during the
 * callback. The outcomes run from `begin` to `end` (one for a probe that
 * ran; none when it could not start). */
typedef struct {
    uint32_t result; /* NET_TOOLS_OK, or NET_TOOLS_E_STOPPED at uninit */
    const NET_PORT_RESULT_S *begin;
    const NET_PORT_RESULT_S *end;
} NET_SINGLE_PORT_RESULT_S;

typedef void (*NET_SINGLE_PORT_CB)(const NET_SINGLE_PORT_RESULT_S *result);

/* Probes `server` (host name or address literal, terminated within
 * NET_DETECT_HOST_LEN; resolved on the detection thread) at `port`.
 * `type` is NET_PORT_TYPE_FIRST or _SECOND. 0: the callback runs exactly
 * once, on the detection thread. NET_TOOLS_E_PARAM (null, empty or
 * unterminated server, port 0, another type, no callback),
 * NET_TOOLS_E_STOPPED, NET_TOOLS_E_NOMEM: no callback. */
uint32_t zel_single_port_detect(int32_t num, const char *server, uint16_t port, uint32_t type,
                                NET_SINGLE_PORT_CB callback);

#define NET_ANY_PORT_MAX_GROUPS 7
#define NET_ANY_PORT_MAX_ENTRIES 4

/* The any-port request (fixed layout, little-endian, 3768 bytes). An
 * entry's address is the common library's 20-byte record (family u32, then
 * 16 address bytes); family 0 means "not resolved". Zero-fill, set, hand
 * over. */
typedef struct {
    uint8_t address[20]; /* at 0 */
    uint8_t zero1[108];
    uint16_t port; /* at 128; 0 is probed as not reachable */
    uint8_t kind;  /* at 130: the caller's label, handed back */
    uint8_t zero2;
} NET_ANY_PORT_ENTRY_S; /* 132 bytes */

typedef struct {
    uint32_t count; /* at 0: entries used, 0..4 */
    uint8_t zero[4];
    NET_ANY_PORT_ENTRY_S entries[NET_ANY_PORT_MAX_ENTRIES]; /* at 8 + 132 e */
} NET_ANY_PORT_GROUP_S;                                     /* 536 bytes */

typedef struct {
    uint32_t group_count; /* at 0: groups used, 1..7 */
    uint8_t zero[12];
    NET_ANY_PORT_GROUP_S groups[NET_ANY_PORT_MAX_GROUPS]; /* at 16 + 536 g */
} NET_ANY_PORT_REQUEST_S;                                 /* 3768 bytes */

/* Report kinds of the any-port callback, in the order they come: one kind 0
 * per entry as it finishes, one kind 1 per group once all its entries
 * finished (a group without entries at once), and kind 2 once, last. */
enum { NET_ANY_PORT_ENTRY = 0, NET_ANY_PORT_GROUP = 1, NET_ANY_PORT_DONE = 2 };

#define NET_ANY_PORT_MODE_UNUSED 0xFF /* modes[][] of an entry not used */

/* One any-port report (208 bytes); library memory, valid during the call. */
typedef struct {
    uint32_t result;    /* at 0: NET_TOOLS_OK, or NET_TOOLS_E_STOPPED */
    uint32_t kind;      /* at 4: NET_ANY_PORT_* */
    uint32_t value;     /* at 8: entry - its mode; group - mask of its reachable
                           entries (bit e); done - number of reachable entries */
    int32_t num;        /* at 12: the caller's num */
    uint32_t group;     /* at 16: entry and group reports */
    uint32_t entry;     /* at 20: entry reports */
    uint16_t port;      /* at 24: entry reports */
    uint8_t entry_kind; /* at 26: entry reports: the entry's kind */
    uint8_t reserved0;
    uint8_t modes[NET_ANY_PORT_MAX_GROUPS][NET_ANY_PORT_MAX_ENTRIES]; /* at 28:
                        done report: every entry's mode, or
                        NET_ANY_PORT_MODE_UNUSED */
    uint8_t reserved[152];                                            /* 0 */
} NET_ANY_PORT_REPORT_S;                                              /* 208 bytes */

typedef void (*NET_ANY_PORT_CB)(const NET_ANY_PORT_REPORT_S *report);

/* Probes every used entry of `request` (copied before the call returns).
 * 0: the callback runs on the detection thread with the reports above.
 * NET_TOOLS_E_PARAM (null, group_count 0 or above 7, a count above 4, no
 * callback), NET_TOOLS_E_STOPPED, NET_TOOLS_E_NOMEM: no callback. */
uint32_t zel_any_port_detect(int32_t num, const NET_ANY_PORT_REQUEST_S *request, NET_ANY_PORT_CB callback);

#ifdef __cplusplus
}
#endif

#endif /* NET_TOOLS_H */
