/*
 * track.h - the tracking and DNS library.
 *
 * Tracking: each call writes one line to the log of module "track" (file
 * "track.txt" after Track_SetLog) through the common library's DoLog, whose
 * sensitive-word filter applies to every line. Answer bodies reach the log
 * only through LogStream::FilterWord with the token regulation (8).
 *
 * DNS: an address cache over getaddrinfo with a short lifetime per entry,
 * fed also by the guaranteed address lists. Every call is safe from any
 * thread (one mutex guards the cache; it is never held across getaddrinfo).
 */
#ifndef TRACK_H
#define TRACK_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* ---- tracking ------------------------------------------------------------- */

/* Log of module "track": file "track.txt" in `dir`, size limit in KB,
 * level 0..3. 0, or 1 for a null or empty directory. */
uint32_t Track_SetLog(uint32_t level, uint32_t size_kb, const char *dir);

/* Counts one occurrence of dot `dot` (8: an event delivered by the module). */
void Track_MsgDotCount(uint32_t dot);
/* How often `dot` was counted since process start. */
uint64_t Track_GetMsgDotCount(uint32_t dot);

/* One trace line "[api:<type>] <formatted text>". `reserved` is 0. The
 * caller masks tokens in the arguments first (the line is logged as given,
 * apart from the sensitive-word filter). */
void Track_AddTraceApiLog(uint32_t type, uint32_t reserved, const char *fmt, ...)
#if defined(__GNUC__)
    __attribute__((format(printf, 3, 4)))
#endif
    ;

/* A failed exchange: URL, request id, transfer or module result, HTTP
 * status and the answer body (null allowed; masked with regulation 8). */
void track_http_error(const char *url, const char *request_id, uint32_t result, uint32_t status,
                      const char *body);

/* The service's clock from a sign-in answer, as the service sent it. */
void Track_RecordUtcTimeByLogin(int64_t utc_time);
/* The STUN address text from a sign-in answer ("tokenIp"); flag 0. */
void Track_SetStunInfo(const char *stun_ip, uint32_t flag);
/* An anonymous conference sign-in attempt and its result code. */
void Track_AnonymousAuth(const char *server, const char *conf_id, uint32_t result);

/* ---- DNS --------------------------------------------------------------------- */

#define DNS_MAX_ADDRS 16
#define DNS_ADDR_LEN 64

/* An ordered address list: IPv4 dotted or IPv6 literals without brackets. */
typedef struct {
    uint32_t count;
    char addrs[DNS_MAX_ADDRS][DNS_ADDR_LEN];
} DNS_IP_LIST_S;

/* Addresses of `host` (a host name, or an IP literal, which comes back as
 * the only entry). Order: the address last confirmed by DnsAdjustIpList
 * first, then the resolver's order (the system's preference, so the first
 * entry is the one a plain connect would use), then the guaranteed addresses
 * of the host and the global ones that are not already in the list. An
 * answer is cached for 60 s; a miss resolves on the caller's thread.
 * Returns 0 with count >= 1; 1 for a null or empty argument (list
 * untouched); 2 when no address is known (count 0). */
uint32_t DnsGetIpFromBuffer(const char *host, DNS_IP_LIST_S *list);

/* `address` of `host` just worked: it becomes the first entry of the
 * host's answers from now on (also after the cache entry expires). */
void DnsAdjustIpList(const char *host, const char *address);

/* Drops every cached answer and confirmed address (tests, network change);
 * the guaranteed lists stay. */
void DnsClearCache(void);

/* Guaranteed addresses by host, text form:
 *     "host=addr[,addr...][;host=addr[,addr...]...]"
 * e.g. "usg.example.test=192.0.2.1,2001:db8::1;api.example.test=[2001:db8::2]"
 * Blanks around names and addresses are ignored; IPv6 literals may be in
 * brackets. An entry whose host is empty or whose address is not an IP
 * literal is skipped with a log line. Each call replaces the previous list;
 * an empty text clears it. The text is copied. 0, 1 for null, 2 when the
 * text held entries but none was usable. */
uint32_t SetGuaranteedIpAddressesList(const char *text);

/* Global guaranteed addresses: up to two IPv4 addresses, appended to the
 * answer for every host name (the service's addresses of last resort).
 * Fixed layout, 8 bytes, no pointers, so it can be copied through a queue. */
typedef struct {
    uint8_t ipv4[2][4]; /* network byte order; 0.0.0.0 = entry unused */
} DNS_GLOBAL_GUARANTEED_S;

/* `record` points to a DNS_GLOBAL_GUARANTEED_S; it is copied. Replaces the
 * previous global list. 0, or 1 for null. */
uint32_t SetGlobalGuaranteedIpAddressesList(const void *record);

/* Rewrites the host of `uri` (a URL or "host[:port]" text, in place, at most
 * `size` bytes with terminator) to the service's domain strategy
 * `strategy`: a host name ending in ".com" gets the strategy as its last
 * label ("cn": "conf.example.com" -> "conf.example.cn"). An empty strategy,
 * "com", an IP literal or a host without ".com" leave the text unchanged.
 * 0 (changed or not), 1 for a null argument or a result that does not fit
 * (text unchanged). */
uint32_t GetRightServerDomain(char *uri, uint32_t size, const char *strategy);

/* An ordered list of address and port pairs. */
typedef struct {
    uint32_t count;
    struct {
        char addr[DNS_ADDR_LEN]; /* IP literal without brackets */
        uint32_t port;
    } entries[DNS_MAX_ADDRS];
} DNS_ADDR_PORT_LIST_S;

/* Addresses of the take-over server text `server`: one or more entries
 * "host[:port]" or "[v6]:port" separated by ";" or ","; a host name is
 * resolved as by DnsGetIpFromBuffer, a literal is taken as is; port 443
 * when none is given. Entries keep the text's order, duplicates are dropped.
 * 0 with count >= 1; 1 for null; 2 when nothing was resolvable. */
uint32_t GetLocalRegionAddrListByServer(const char *server, DNS_ADDR_PORT_LIST_S *list);

#ifdef __cplusplus
}
static_assert(sizeof(DNS_GLOBAL_GUARANTEED_S) == 8, "global guaranteed record is 8 bytes");
#endif

#endif /* TRACK_H */
