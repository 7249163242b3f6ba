/*
 * zel_http.h - the HTTP transfer library: blocking, interruptible and
 * asynchronous HTTPS sends, file download, URL parsing, and the protected
 * (encrypted) form in which proxy and TLS settings are kept.
 *
 * Threads. Every call is safe from any thread. A blocking send runs on the
 * caller's own thread and returns when its transfer has ended. Asynchronous
 * sends and downloads run on the library's one transfer thread ("zel_http"):
 * they return at once, and the transfer thread calls their completion and
 * progress callbacks, one at a time. A callback must not block for long: it
 * holds up every other asynchronous transfer. A blocking send made from
 * inside a callback runs there and then, on the transfer thread.
 *
 * Connections. All transfers, on every thread, share one connection cache,
 * one TLS session cache and one DNS cache, so a second request to a host
 * reuses the open connection of the first.
 *
 * Answers. Every exchange but a file download asks for every content
 * encoding the library can decode (Accept-Encoding from libcurl: gzip,
 * deflate, br, zstd as built; a caller's own Accept-Encoding header is sent
 * in its place) and hands over the decoded body. A decoded body may hold at
 * most ZEL_HTTP_ANSWER_CAP bytes: the transfer stops as soon as an answer
 * passes it and ends with ZEL_HTTP_E_TOO_LARGE, without a body. Downloads
 * are written to their file as they travel and are not capped.
 *
 * Client keys. A key password is always handed to OpenSSL (empty when none
 * is given), so no TLS path ever prompts on a terminal: an encrypted key
 * without its password fails at once with ZEL_HTTP_E_CLIENT_CERT.
 *
 * Secrets. Proxy credentials, the client-key password and request bodies are
 * never written to the library's log. The library keeps its own copies of a
 * TLS or proxy block only for the duration of one transfer and wipes them
 * before it frees them.
 *
 * Transfer results (u32; 0 = an HTTP answer arrived, whatever its status).
 * The table below is the only place where libcurl's codes become results;
 * the module maps each result further to its own result codes. Numbers are
 * append-only and never reused.
 *
 *   result     name                      meaning (CURLcode behind it)
 *   0          ZEL_HTTP_OK               answer received (CURLE_OK)
 *   1          ZEL_HTTP_E_FAILED         any failure no other row names,
 *                                        e.g. a compressed answer that does
 *                                        not decode (BAD_CONTENT_ENCODING)
 *   3          ZEL_HTTP_E_PARAM          bad argument, malformed URL, unknown
 *                                        scheme, unknown or spent handle
 *                                        (URL_MALFORMAT, UNSUPPORTED_PROTOCOL,
 *                                        BAD_FUNCTION_ARGUMENT, NOT_BUILT_IN,
 *                                        UNKNOWN_OPTION)
 *   7          ZEL_HTTP_E_NOMEM          out of memory, library not started
 *                                        (OUT_OF_MEMORY, FAILED_INIT)
 *   26         ZEL_HTTP_E_RESOLVE        host name not resolved
 *                                        (COULDNT_RESOLVE_HOST)
 *   32         ZEL_HTTP_E_PARTIAL        connection closed before the whole
 *                                        body arrived (PARTIAL_FILE)
 *   105        ZEL_HTTP_E_CONNECT        TCP connect refused or failed
 *                                        (COULDNT_CONNECT)
 *   106        ZEL_HTTP_E_SEND           sending failed (SEND_ERROR)
 *   107        ZEL_HTTP_E_RECV           receiving failed, nothing or garbage
 *                                        received (RECV_ERROR, GOT_NOTHING,
 *                                        WEIRD_SERVER_REPLY, HTTP2,
 *                                        HTTP2_STREAM)
 *   128        ZEL_HTTP_E_TIMEOUT        TCP-connect or request time limit
 *                                        reached (OPERATION_TIMEDOUT)
 *   135        ZEL_HTTP_E_TLS_CONNECT    TLS handshake failed
 *                                        (SSL_CONNECT_ERROR)
 *   143        ZEL_HTTP_E_TLS_SETUP      local TLS setup unusable: cipher
 *                                        list, engine (SSL_CIPHER,
 *                                        SSL_ENGINE_NOTFOUND/SETFAILED/
 *                                        INITFAILED, USE_SSL_FAILED)
 *   156        ZEL_HTTP_E_TLS_STREAM     TLS layer failed after the handshake
 *                                        (SSL_SHUTDOWN_FAILED)
 *   160        ZEL_HTTP_E_PROXY          proxy not resolved, refused the
 *                                        tunnel or the credentials
 *                                        (COULDNT_RESOLVE_PROXY, PROXY; and
 *                                        any failure after the proxy
 *                                        answered CONNECT with a status
 *                                        other than 2xx, e.g. 407, whatever
 *                                        libcurl reports for it)
 *   300        ZEL_HTTP_E_CERT_UNTRUSTED peer certificate chain not trusted
 *                                        (PEER_FAILED_VERIFICATION with a
 *                                        chain error, SSL_ISSUER_ERROR,
 *                                        SSL_INVALIDCERTSTATUS)
 *   301        ZEL_HTTP_E_CA_FILE        CA file missing or unreadable
 *                                        (SSL_CACERT_BADFILE)
 *   302        ZEL_HTTP_E_CLIENT_CERT    client certificate, key or key
 *                                        password unusable (SSL_CERTPROBLEM)
 *   303        ZEL_HTTP_E_CRL_FILE       CRL file unusable (SSL_CRL_BADFILE)
 *   304        ZEL_HTTP_E_CERT_HOST      trusted certificate that does not
 *                                        name the host: a possible
 *                                        interception, the module raises an
 *                                        alert (PEER_FAILED_VERIFICATION with
 *                                        a good chain)
 *   305        ZEL_HTTP_E_PINNED_KEY     pinned public key mismatch
 *                                        (SSL_PINNEDPUBKEYNOTMATCH)
 *   306        ZEL_HTTP_E_FILE           local file of a download could not
 *                                        be opened or written (WRITE_ERROR,
 *                                        READ_ERROR, FILE_COULDNT_READ_FILE)
 *   307        ZEL_HTTP_E_TOO_LARGE      the decoded answer passed
 *                                        ZEL_HTTP_ANSWER_CAP (WRITE_ERROR
 *                                        from the cap)
 *   503        ZEL_HTTP_E_UNAVAILABLE    never produced by the library; the
 *                                        module turns a 503 status into it in
 *                                        local deployment
 *   412100051  ZEL_HTTP_E_INTERRUPTED    the handle was released while its
 *                                        transfer ran (ABORTED_BY_CALLBACK
 *                                        after a release)
 *
 * Retry set (zel_http_need_retry): 26, 105, 106, 107, 128, 135 and 503 -
 * failures that another address of the same host may not have. Certificate,
 * proxy, parameter and local-file failures, answers past the cap,
 * interruptions and partial bodies are not retried.
 */
#ifndef ZEL_HTTP_H
#define ZEL_HTTP_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* ---- protected settings --------------------------------------------------- */

/* Plain proxy record handed to the protection call (fixed layout, 772 bytes). */
typedef struct {
    char server_uri[256];
    uint32_t server_port;
    char user_name[256];
    char password[256];
} HTTP_PROXY_PARAM_S;

/* Plain TLS block handed to the protection call (fixed layout, 1804 bytes:
 * the application's 1800-byte TLS record and 4 zero bytes). */
typedef struct {
    char ca_cert_path[512];
    char client_cert_path[512];
    char client_key_path[512];
    char client_privkey_pwd[256];
    uint32_t verify_mode;        /* non-zero: verify the peer's certificate */
    uint32_t verify_server_mode; /* non-zero: verify the host name */
    uint32_t spare;              /* 0 */
} HTTP_TLS_PARAM_S;

/* A setting in protected form: AES-256-GCM under a key made at process
 * start. length 0 means "not set". Never holds the plain text. */
typedef struct {
    uint32_t length;
    uint8_t bytes[2044];
} HTTP_PROTECTED_PARAM_S;

/* Each returns 0 or ZEL_HTTP_E_PARAM (null pointer; a protected record of
 * the wrong length or kind, or that fails its authentication tag: the plain
 * record is then zero-filled). decrypt fills the whole plain record; the
 * caller wipes it after one send. A record that is not set (length 0)
 * decrypts, with result 0, to the defaults: a zero-filled proxy record (no
 * proxy), and a TLS block with verify_mode 1 and verify_server_mode 1 and
 * no paths (verification on, system CA store). encrypt returns
 * ZEL_HTTP_E_FAILED when the random source fails. */
uint32_t zel_http_encrypt_proxy_param(const HTTP_PROXY_PARAM_S *plain, HTTP_PROTECTED_PARAM_S *out);
uint32_t zel_http_decrypt_proxy_param(const HTTP_PROTECTED_PARAM_S *in, HTTP_PROXY_PARAM_S *plain);
uint32_t zel_http_encrypt_tls_param(const HTTP_TLS_PARAM_S *plain, HTTP_PROTECTED_PARAM_S *out);
uint32_t zel_http_decrypt_tls_param(const HTTP_PROTECTED_PARAM_S *in, HTTP_TLS_PARAM_S *plain);

/* ---- results ---------------------------------------------------------------- */

enum {
    ZEL_HTTP_OK = 0,
    ZEL_HTTP_E_FAILED = 1,
    ZEL_HTTP_E_PARAM = 3,
    ZEL_HTTP_E_NOMEM = 7,
    ZEL_HTTP_E_RESOLVE = 26,
    ZEL_HTTP_E_PARTIAL = 32,
    ZEL_HTTP_E_CONNECT = 105,
    ZEL_HTTP_E_SEND = 106,
    ZEL_HTTP_E_RECV = 107,
    ZEL_HTTP_E_TIMEOUT = 128,
    ZEL_HTTP_E_TLS_CONNECT = 135,
    ZEL_HTTP_E_TLS_SETUP = 143,
    ZEL_HTTP_E_TLS_STREAM = 156,
    ZEL_HTTP_E_PROXY = 160,
    ZEL_HTTP_E_CERT_UNTRUSTED = 300,
    ZEL_HTTP_E_CA_FILE = 301,
    ZEL_HTTP_E_CLIENT_CERT = 302,
    ZEL_HTTP_E_CRL_FILE = 303,
    ZEL_HTTP_E_CERT_HOST = 304,
    ZEL_HTTP_E_PINNED_KEY = 305,
    ZEL_HTTP_E_FILE = 306,
    ZEL_HTTP_E_TOO_LARGE = 307,
    ZEL_HTTP_E_UNAVAILABLE = 503
};
#define ZEL_HTTP_E_INTERRUPTED 412100051u

/* Decoded bytes one answer may hold (16 MiB: the largest service data seen
 * is a few hundred KB). */
#define ZEL_HTTP_ANSWER_CAP (16u << 20)

/* Non-zero when `result` is in the retry set above. */
uint32_t zel_http_need_retry(uint32_t result);

/* ---- start and log ---------------------------------------------------------- */

/* Starts the library once per process (later calls return 0): libcurl's
 * global state, the shared caches, the protection key (RAND_bytes) and the
 * transfer thread. 0 or ZEL_HTTP_E_NOMEM. */
uint32_t zel_http_init(void);
/* Stops the transfer thread: running asynchronous transfers end without
 * their callbacks. Blocking sends in flight end with ZEL_HTTP_E_INTERRUPTED.
 * zel_http_init may start the library again (tests). Called from inside a
 * callback it does nothing (the thread cannot stop itself). */
void zel_http_uninit(void);
/* The library's own log "zel_http.txt" in `dir` (module "zel_http"):
 * level 0 error .. 3 debug, size limit in KB. 0, or ZEL_HTTP_E_PARAM for a
 * null or empty directory. */
uint32_t zel_http_setlog(uint32_t level, uint32_t size_kb, const char *dir);

/* The versions of libcurl and of its TLS library in use at run time
 * ("libcurl/7.88.1 OpenSSL/3.0.15"): a static text, never NULL. */
const char *zel_http_library_versions(void);

/* Frees what the library handed to the caller: a blocking response body and
 * a response header array. Null is ignored. The caller wipes a body that may
 * hold a secret before freeing it. */
void zel_http_free(void *block);

/* `size` - 1 random hexadecimal digits and a terminator into `out`
 * (RAND_bytes). 0, or ZEL_HTTP_E_PARAM for a null `out` or size < 2. */
uint32_t zel_websocket_gen_sequence(char *out, uint32_t size);

/* ---- headers and the send record ------------------------------------------ */

/* A header with bounded texts. An entry with an empty name is ignored. */
typedef struct tagHTTP_HEADER {
    char name[64];    /* terminated */
    char value[1024]; /* terminated */
} tagHTTP_HEADER;

/* A header whose value does not fit a fixed field. Both texts are the
 * caller's and must stay valid until the send call returns. */
typedef struct tagHTTP_HEADER_EX {
    const char *name;
    const char *value;
} tagHTTP_HEADER_EX;

/* Method codes. */
enum {
    ZEL_HTTP_METHOD_POST = 0, /* submit: with or without a body */
    ZEL_HTTP_METHOD_DELETE = 1,
    ZEL_HTTP_METHOD_PUT = 2, /* update */
    ZEL_HTTP_METHOD_GET = 3  /* read: no body */
};

/* A transfer, identified by a number that is never reused within a process
 * run (0 is never a handle). A handle is valid from its creation until its
 * blocking send returns, its asynchronous callback returns, or it is
 * released - whichever comes first. Calls with a handle that is no longer
 * valid do nothing and return ZEL_HTTP_E_PARAM. */
typedef uint32_t ZEL_HTTP_HANDLE;

/* Answer handed to an asynchronous callback. Library memory, valid only
 * while the callback runs (copy what you keep). */
typedef struct {
    uint32_t status;               /* HTTP status code */
    uint32_t user_word;            /* the record's user_word */
    char *body;                    /* terminated answer body, or null if none */
    uint32_t body_len;             /* bytes before the terminator */
    const tagHTTP_HEADER *headers; /* answer headers, in arrival order */
    uint32_t header_count;
    char local_ip[64];   /* local address of the connection */
    char primary_ip[64]; /* address connected to */
    char request_id[33]; /* the transfer's request id */
} HTTP_RESPONSE_S;

/* Completion of an asynchronous send or a download, on the transfer thread.
 * `response` is non-null whenever an HTTP status line arrived (also when the
 * transfer failed later, e.g. a download cut short), null otherwise.
 * The return value is ignored by the library. */
typedef uint32_t (*ZEL_HTTP_ASYN_CB)(ZEL_HTTP_HANDLE handle, uint32_t result, const HTTP_RESPONSE_S *response,
                                     uint32_t user_word);

/* The send record. Zero-fill it, set the inputs, send. Fields marked "out"
 * are written by the library; every pointer input is the caller's and is
 * read only during the call (asynchronous sends copy everything before
 * zel_http_asyn_send returns, so the caller may wipe its TLS and proxy
 * blocks at once). */
typedef struct tagHTTP_REQUEST {
    char url[2048];                /* "https://host[:port]/path?query" */
    uint32_t method;               /* ZEL_HTTP_METHOD_* */
    const char *body;              /* request body or null */
    uint32_t body_len;             /* bytes of body (no terminator) */
    const tagHTTP_HEADER *headers; /* caller's headers, or null */
    uint32_t header_count;
    const tagHTTP_HEADER_EX *headers_ex; /* long-valued headers, or null */
    uint32_t header_ex_count;
    uint32_t pass_through;           /* ignored; 0 */
    char request_id[33];             /* out: 32 hex digits, new per send */
    const HTTP_TLS_PARAM_S *tls;     /* decrypted TLS block, or null: peer
                                        and host verification on, system CA
                                        store. verify_mode 0 turns peer
                                        verification off, verify_server_mode
                                        0 the check that the certificate
                                        names the URL's host (a name against
                                        its DNS names, an address literal
                                        against its IP addresses); an empty
                                        ca_cert_path means the system store */
    uint32_t reserved;               /* 0 */
    const HTTP_PROXY_PARAM_S *proxy; /* decrypted proxy, or null / empty
                                        server_uri: direct connection (the
                                        environment's proxy is not used) */
    uint32_t tcp_timeout;            /* s, TCP connect limit; 0: 10 */
    uint32_t request_timeout;        /* s, whole-transfer limit; 0: 30 */
    char connect_to[64];             /* address literal (IPv4, IPv6 with or
                                        without brackets) to connect to in
                                        place of the URL's host; SNI, the
                                        Host header and the certificate's
                                        host-name check stay on the URL's
                                        host. Empty: connect to the host */
    char *resp_body;                 /* out (blocking): terminated answer
                                        body, library memory, freed by the
                                        caller with zel_http_free; null when
                                        no answer arrived */
    uint32_t resp_body_len;          /* out (blocking): bytes of resp_body */
    ZEL_HTTP_ASYN_CB callback;       /* in (asynchronous): completion */
    uint32_t status;                 /* out (blocking): HTTP status, 0 when
                                        no answer arrived */
    uint32_t user_word;              /* in (asynchronous): handed to the
                                        callback unchanged */
    tagHTTP_HEADER *resp_headers;    /* out (blocking): answer headers,
                                        freed by the caller with
                                        zel_http_free */
    uint32_t resp_header_count;      /* out (blocking) */
    char host_used[2048];            /* the module's own field; the library
                                        neither reads nor writes it */
    uint32_t track;                  /* the module's own field; ignored */
    char local_ip[64];               /* out (blocking): local address */
    char primary_ip[64];             /* out (blocking): address connected
                                        to (IPv6 without brackets) */
} tagHTTP_REQUEST;

/* ---- blocking sends ------------------------------------------------------------ */

/* Sends `record` and waits for the answer on the caller's thread.
 * `handle_type` is ignored (0). Returns the transfer result; on any result
 * the out fields hold what arrived (a failed transfer may still carry a
 * status and a body, which the caller frees). */
uint32_t zel_http_syn_send_ex(tagHTTP_REQUEST *record, uint32_t handle_type);

/* Creates a handle for one later blocking send, so that another thread can
 * cancel it. `record` may be null (it is only checked when given);
 * `handle_type` is ignored. 0, ZEL_HTTP_E_PARAM for a null `handle`,
 * ZEL_HTTP_E_NOMEM. The handle must be sent or released. */
uint32_t zel_http_create_handle(const tagHTTP_REQUEST *record, uint32_t handle_type, ZEL_HTTP_HANDLE *handle);
/* Sends `record` on `handle` like zel_http_syn_send_ex; the handle ends
 * when the call returns. A handle released before or during the send makes
 * it return ZEL_HTTP_E_INTERRUPTED, within a few milliseconds of the
 * release. */
uint32_t zel_http_syn_send_with_handle(ZEL_HTTP_HANDLE handle, tagHTTP_REQUEST *record);

/* Ends a handle of any kind, from any thread, also from inside its own
 * callback. A running transfer is aborted: a blocking send returns
 * ZEL_HTTP_E_INTERRUPTED; an asynchronous transfer or download never calls
 * its callbacks afterwards. When called from another thread while the
 * handle's callback runs, it waits for the callback to return, so after it
 * returns no callback of the handle runs (do not hold a lock that the
 * callback takes). 0, or ZEL_HTTP_E_PARAM for a handle that is no longer
 * valid. */
uint32_t zel_http_release_handle(ZEL_HTTP_HANDLE handle);

/* ---- asynchronous sends ------------------------------------------------------- */

/* Starts `record` on the transfer thread and returns at once; record->callback
 * is required. On 0 the handle is in *handle (may be null) and the request
 * id in record->request_id; the callback runs exactly once unless the handle
 * is released first. A non-zero result means no callback will run.
 * Everything the transfer needs (URL, body, headers, TLS and proxy blocks)
 * is copied before the call returns. */
uint32_t zel_http_asyn_send(tagHTTP_REQUEST *record, ZEL_HTTP_HANDLE *handle);

/* Request id and URL of a transfer (fixed layout, 545 bytes). */
typedef struct {
    char request_id[33]; /* offset 0, terminated */
    char url[512];       /* offset 33, terminated, cut to 511 characters */
} HTTP_TRACE_INFO_S;

/* Fills `info` for a valid handle: 0, else ZEL_HTTP_E_PARAM and `info`
 * zero-filled. */
uint32_t HTTPAPI_GetTraceInfo(ZEL_HTTP_HANDLE handle, HTTP_TRACE_INFO_S *info);
/* Same as zel_http_release_handle. */
uint32_t HTTPAPI_ReleaseHandle(ZEL_HTTP_HANDLE handle);

/* ---- file download -------------------------------------------------------------- */

/* Progress of a download on the transfer thread: `total` is the size of the
 * whole file (start offset + announced length; 0 while unknown), `current`
 * the bytes the file holds now (start offset + bytes received). Called when
 * the figures changed, at most every 100 ms, and always when the file is
 * complete. */
typedef void (*ZEL_HTTP_PROGRESS_CB)(ZEL_HTTP_HANDLE handle, uint64_t total, uint64_t current,
                                     uint32_t user_word);

typedef struct {
    char url[2048];                   /* file URL (GET) */
    char file_name[1024];             /* local file, created or opened as is */
    uint32_t resume;                  /* 1: keep the first start_offset bytes
                                         of the file and ask for the rest
                                         ("Range: bytes=<offset>-"); a server
                                         that answers 200 rewrites the file
                                         from byte 0. 0: the file is rewritten
                                         from byte 0, start_offset ignored */
    uint64_t start_offset;            /* bytes already in the file */
    ZEL_HTTP_ASYN_CB on_done;         /* required; response carries the status
                                         and no body */
    ZEL_HTTP_PROGRESS_CB on_progress; /* optional */
    uint32_t user_word;               /* handed to both callbacks */
    char ca_cert_path[512];           /* empty: system store */
    uint32_t verify_mode;             /* non-zero: verify the peer's
                                         certificate and the host name */
    uint32_t tcp_timeout;             /* s; 0: 10 */
    uint32_t total_timeout;           /* s, whole download; 0: 3600 */
    const HTTP_PROXY_PARAM_S *proxy;  /* as in tagHTTP_REQUEST; copied */
    char request_id[33];              /* out */
} HTTP_DOWNLOAD_S;

/* Starts a download on the transfer thread, like zel_http_asyn_send: 0 and
 * the handle in *handle (may be null), or a failure and no callback.
 * Released by zel_http_release_handle (the file keeps what arrived). */
uint32_t zel_http_download_file(HTTP_DOWNLOAD_S *record, ZEL_HTTP_HANDLE *handle);

/* ---- URL parsing ------------------------------------------------------------------ */

typedef struct {
    char scheme[16];      /* lower case, "https" */
    char host[256];       /* without brackets; IPv6 zone kept */
    uint32_t port;        /* explicit port, or the scheme's default */
    uint32_t port_given;  /* 1 when the URL names the port */
    uint32_t is_ipv6;     /* 1 for a bracketed IPv6 literal */
    char path[2048];      /* path with query, "/" when empty */
    uint32_t host_offset; /* where the host (with brackets) starts in the
                             URL text */
    uint32_t host_length; /* its length in the URL text; the text before is
                             the prefix and the text after is the rest, so
                             prefix + other host + rest is the same URL with
                             another host */
} HTTP_URL_PARTS_S;

/* Splits `url` with libcurl's URL parser. 0, or ZEL_HTTP_E_PARAM for a null
 * argument, a URL that does not parse, has no host or does not fit. */
uint32_t zel_http_parse_url(const char *url, HTTP_URL_PARTS_S *parts);

#ifdef __cplusplus
}
#endif

#ifdef __cplusplus
static_assert(sizeof(HTTP_PROXY_PARAM_S) == 772, "proxy record layout is fixed");
static_assert(sizeof(HTTP_TLS_PARAM_S) == 1804, "TLS block layout is fixed");
static_assert(sizeof(HTTP_TRACE_INFO_S) == 545, "trace info layout is fixed");
static_assert(offsetof(HTTP_TRACE_INFO_S, url) == 33, "trace info layout is fixed");
static_assert(sizeof(tagHTTP_HEADER) == 1088, "header entry layout is fixed");
#endif

#endif /* ZEL_HTTP_H */
