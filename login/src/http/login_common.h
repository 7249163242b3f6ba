// login_common.h - the module's HTTP access layer: the request sender with
// the common headers, the address fallback of blocking sends, the local
// address toward a server, the mapping of transfer results and statuses to
// result codes, and the address heartbeat that pre-sorts fallback addresses.
//
// Threads. Blocking sends run on the "Login" worker thread; they alone touch
// the remembered address, the use-host-name flag and the user-server domain.
// Asynchronous sends start on the worker thread or, for the heartbeat, on the
// timer thread; their completions run on the transfer library's thread.
// Settings are read through LoginSettingsSnapshot (its own mutex).
//
// Locks. One mutex guards the address health table and the heartbeat target
// list (login_common_health.cpp). It is a leaf lock: it is held only for a
// lookup, an update or a copy, never across a send, a timer call or a log
// line, so it never nests with the settings mutex or the timer's own lock.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/login_settings.h"
#include "keso.h"
#include "track.h"
#include "zel_http.h"

// ---- request sender ---------------------------------------------------------

// Handle types of a blocking send: 0 plain, 1 interruptible (the handle is
// registered in CFG_LOGIN_INTERRUPT so another library can release it).
enum : uint32_t { LOGIN_HTTP_HANDLE_PLAIN = 0, LOGIN_HTTP_HANDLE_INTERRUPTIBLE = 1 };

// Raises the flag of CFG_LOGIN_INTERRUPT and releases the handles in its
// slots: every interruptible send in flight ends with
// LOGIN_E_ERR_LOGIN_INTERRUPTED and every later one is refused until
// LoginInterruptLower. Any thread.
void LoginInterruptRaise();
void LoginInterruptLower();

// Transfer result that raises the transfer alert (certificate does not name
// the host: a possible interception).
constexpr uint32_t LOGIN_HTTP_RESULT_ALERT = ZEL_HTTP_E_CERT_HOST;

// HTTP statuses the module tells apart outside the mapping tables.
enum : uint32_t {
    LOGIN_HTTP_STATUS_OK = 200,
    LOGIN_HTTP_STATUS_FOUND = 302,
    LOGIN_HTTP_STATUS_TOO_MANY = 429,
};

// Request-id buffers are char[33].
constexpr uint32_t LOGIN_REQUEST_ID_SIZE = 33;

// The blocking core of every send (LoginExchange calls it): copies the
// caller's inputs into a fresh record, applies the default time-outs,
// attaches a decrypted TLS block and proxy record for this one send, adds
// the common headers, runs the address fallback and the domain second
// chance, reports failures to the tracking library, and copies the outcome
// (body, status, request id, response headers, local address, host used)
// back into `record`. The body and the response headers are the transfer
// library's memory: free them with LoginFreeHttpBody and zel_http_free.
uint32_t CommonHttpSynSend(tagHTTP_REQUEST *record, uint32_t port, uint32_t signal_proxy,
                           uint32_t without_ca_verify, uint32_t handle_type);

// Starts an asynchronous send; the callback runs on the transfer thread.
// The transfer library copies the TLS and proxy blocks before it returns, so
// they are wiped here at once. `caller` names the sender in the log and
// selects the inner proxy for the configuration-file download.
uint32_t CommonHttpAsynSend(tagHTTP_REQUEST *record, ZEL_HTTP_HANDLE *handle, uint32_t signal_proxy,
                            const char *caller);

// Puts the four terminal headers, the caller's headers and "user-agent"
// (only when set and the caller gave none) into `storage` and points the
// record at it. `storage` must outlive the send.
uint32_t AddCommonHeader(tagHTTP_REQUEST *record, const UsgHttpHeader &values,
                         std::vector<tagHTTP_HEADER> *storage);

// One attempt: a plain or interruptible blocking send of `record` as it is.
uint32_t ZelHttpSynSendCommon(tagHTTP_REQUEST *record, uint32_t handle_type);

// Masks a proxy URL for a log line: of a text of 8 or more characters only
// the first and the last six stay, the rest becomes '*'. At most 256 bytes
// of the input are used; `out` is always terminated.
void ProxySensitiveConfig(const char *proxy_url, char *out, uint32_t out_size);

// Blocking family, adapters over LoginExchange (login_common_exchange.h):
// URL, body and its length, method, headers and count, then the variant's
// arguments. Every one fills its out parameters also on
// failure; `*out_body` is the transfer library's memory (LoginFreeHttpBody).
uint32_t HTTP_SynSend(const char *url, const char *body, uint32_t body_len, uint32_t method,
                      const tagHTTP_HEADER *headers, uint32_t header_count, uint32_t pass_through,
                      char **out_body, uint32_t *out_status, char *out_request_id, uint32_t port,
                      uint32_t signal_proxy);
// `record` prepared by the caller (its time-outs and track flag stand); the
// status, request id, host used and addresses are written back into it.
uint32_t HTTP_SynSendEx(tagHTTP_REQUEST *record, char **out_body, uint32_t *out_status, char *out_request_id,
                        uint32_t port, uint32_t signal_proxy, uint32_t handle_type);
uint32_t HTTP_SynSendGetHostIp(const char *url, const char *body, uint32_t body_len, uint32_t method,
                               const tagHTTP_HEADER *headers, uint32_t header_count,
                               const tagHTTP_HEADER_EX *headers_ex, uint32_t header_ex_count, char **out_body,
                               uint32_t *out_status, char *out_request_id, char *host_out, uint32_t host_size,
                               char *local_out, uint32_t local_size, uint32_t track, uint32_t port,
                               uint32_t signal_proxy);
// The sign-in send: interruptible; afterwards the handle slots of
// CFG_LOGIN_INTERRUPT are cleared. `*out_headers` (optional) is freed by the
// caller with zel_http_free.
uint32_t HTTP_SynSendGetHostIpEx(const char *url, const char *body, uint32_t body_len, uint32_t method,
                                 const tagHTTP_HEADER *headers, uint32_t header_count,
                                 const tagHTTP_HEADER_EX *headers_ex, uint32_t header_ex_count,
                                 char **out_body, uint32_t *out_status, char *out_request_id, char *host_out,
                                 uint32_t host_size, char *local_out, uint32_t local_size, uint32_t track,
                                 uint32_t port, uint32_t signal_proxy, tagHTTP_HEADER **out_headers,
                                 uint32_t *out_header_count);
uint32_t HTTP_SynSendWithExHeader(const char *url, const char *body, uint32_t body_len, uint32_t method,
                                  const tagHTTP_HEADER *headers, uint32_t header_count,
                                  const tagHTTP_HEADER_EX *headers_ex, uint32_t header_ex_count,
                                  char **out_body, uint32_t *out_status, char *out_request_id, uint32_t port,
                                  uint32_t signal_proxy);
// As HTTP_SynSend with the peer verification off for this send only.
uint32_t HTTP_SynSendWithOutCaVerify(const char *url, const char *body, uint32_t body_len, uint32_t method,
                                     const tagHTTP_HEADER *headers, uint32_t header_count,
                                     uint32_t pass_through, char **out_body, uint32_t *out_status,
                                     char *out_request_id, uint32_t port, uint32_t signal_proxy);

// Asynchronous family: returns the result of starting the send; the outcome
// arrives in `callback` on the transfer thread. Time-outs of 0 select the
// init parameters'.
uint32_t HTTP_AsynSend(const char *url, const char *body, uint32_t body_len, uint32_t method,
                       const tagHTTP_HEADER *headers, uint32_t header_count, ZEL_HTTP_ASYN_CB callback,
                       const char *caller, uint32_t user_word, char *out_request_id, uint32_t tcp_timeout,
                       uint32_t request_timeout, uint32_t signal_proxy);
uint32_t HTTP_AsynSendWithExHeaders(const char *url, const char *body, uint32_t body_len, uint32_t method,
                                    const tagHTTP_HEADER *headers, uint32_t header_count,
                                    const tagHTTP_HEADER_EX *headers_ex, uint32_t header_ex_count,
                                    ZEL_HTTP_ASYN_CB callback, const char *caller, uint32_t user_word,
                                    char *out_request_id, uint32_t tcp_timeout, uint32_t request_timeout,
                                    uint32_t signal_proxy);

// An HTTP basic-authorization value for user and password: " Basic <b64>"
// with `prefix`, the bare encoding without. `*out` is allocated with
// KESO_MemMallocSetNull (free it with LoginFreeSecret); `*out_size` counts
// the terminator.
uint32_t HTTP_CreateAuthCode(const char *user, const char *password, char **out, uint32_t *out_size,
                             uint32_t prefix);

// A terminated copy of an asynchronous response body (KESO allocator; free
// with LoginFreeSecret when it may hold a token, else KESO_MemFree). Null for
// a null pointer or a length of 0.
char *HTTP_GetStringFromBody(const char *body, uint32_t body_len);

// Starts the upgrade download with the caller's TLS block (required) and
// the stored proxy; the request id goes to `out_request_id` (char[33]).
uint32_t HTTP_Download(const char *url, const char *file_name, uint32_t resume, uint64_t start_offset,
                       ZEL_HTTP_ASYN_CB on_done, ZEL_HTTP_PROGRESS_CB on_progress, uint32_t user_word,
                       ZEL_HTTP_HANDLE *handle, char *out_request_id, const HTTP_TLS_PARAM_S *tls);

// Fills one header entry and returns 1; an empty or null value leaves the
// entry empty (ignored by the library) and returns 0.
uint32_t addHeader(tagHTTP_HEADER *entry, const char *name, const char *value);

// Wipes a body that came from the transfer library over its text length,
// frees it and sets the pointer to null. Null is ignored.
void LoginFreeHttpBody(char **body);
// Wipes a terminated text of the KESO allocator, frees it, sets it to null.
void LoginFreeSecret(char **text);

// The analysis log: one information line with a tag in front.
void IntelligentAnalyseDoStubToLog(const char *tag, const char *fmt, ...)
#if defined(__GNUC__)
    __attribute__((format(printf, 2, 3)))
#endif
    ;

// ---- address fallback -------------------------------------------------------

// Sends `record` to its host, then, if the failure is worth another try, to
// the addresses the DNS library knows for a host name, skipping the address
// the first attempt used and those the heartbeat marked dead. An address
// that answers is remembered for that host. Returns the result of the last
// attempt; the record holds its status, body, request id and host used.
uint32_t commonHttpSynEx(tagHTTP_REQUEST *record, uint32_t port, uint32_t signal_proxy, uint32_t handle_type);

// "https://" + LoginHostPort(host, port) + path.
std::string LoginHttpsUrl(const std::string &host, uint32_t port, const std::string &path);
// True for a host text that can stand in a URL as it is: a name, an IPv4
// literal or an IPv6 literal (with or without brackets). A host taken from
// an answer with a '/', '?' or '@' in it would change where a request goes.
bool LoginIsPlainHost(const std::string &host);
// host + ":" + port with an IPv6 literal host in brackets (given bare or
// bracketed), so that the text splits at its last colon and nowhere else;
// host names and IPv4 addresses are unchanged. Every "host:port" text the
// module writes goes through here.
std::string LoginHostPort(const std::string &host, uint32_t port);

// Splits a URL so that prefix + host + rest gives it back; `host` is bare
// (an IPv6 literal without brackets). 0, or the parse result.
uint32_t GetLoginHostName(const char *url, std::string *prefix, std::string *host, std::string *rest);

// The DNS library's addresses of `host`; 0 or its error code.
uint32_t GetLoginBufferIpList(const char *host, DNS_IP_LIST_S *list);

// True in local deployment (CFG_DEPLOY_MODE 1).
bool LoginIsLocalDeployment();
// The configured deployment mode (CFG_DEPLOY_MODE; -1 when never set).
int32_t LoginDeployMode();

// The user-server domain for the domain second chance of a blocking send;
// set by the server-address setting.
void SetUserServerDomianUrl(const char *domain);
// 1: send to the URL's own host; 0: a URL whose host is the one the
// remembered address was found for goes to that address. Set back to 1 at
// the end of a sign-in, by logout in local deployment and by the
// server-address setting. Worker thread only.
void SetUseHostNameFlag(uint32_t use_host_name);
uint32_t GetUseHostNameFlag();
// The address with which the last address walk succeeded, and its host.
std::string GetRememberedAddress();

// The server that later requests of the session are addressed to, after an
// exchange that ended with `used` (its host used): the host name when `used`
// is the address the fallback reached that name through, and that address
// then stays the name's route (connect-to) for the session; else `used`.
// The name keeps the URL, SNI, Host header and certificate check right for
// a certificate that names no address. Worker thread only.
std::string LoginServerOf(const std::string &used);
// Drops the session's route (a new sign-in finds its own).
void LoginForgetRoute();
// Gives an asynchronous send to the route's host the route's address, unless
// the record already has a connect-to address. Any thread.
void LoginApplyRoute(tagHTTP_REQUEST *record);

// The local address (IPv4 dotted, or IPv6) of the interface that routes to
// `server` (an IP literal): 0, or LOGIN_E_ERR_NO_LOCAL_IP.
uint32_t GetBestLocalIp(const char *server, char *out, uint32_t size);
// "a.b.c.d" of an IPv4 address in network byte order.
uint32_t getIpString(uint32_t address, char *out, uint32_t size);

// ---- address health table and heartbeat targets (one mutex) ------------------

// Health states.
enum : uint32_t { LOGIN_ADDR_USABLE = 0, LOGIN_ADDR_DEAD = 1 };

void LoginHealthClear();
// Every address with state usable (an address already present goes back to
// usable).
void LoginHealthInsert(const DNS_IP_LIST_S &list);
// 1 only for an address in the table marked dead; the address is compared
// in bare form (no IPv6 brackets).
uint32_t LoginHealthIsDead(const std::string &address);
// Marks an address that is in the table dead; an unknown address is not
// added. Returns 1 when it changed an entry.
uint32_t LoginHealthMarkDead(const std::string &address);

struct LoginHeartbeatTargets {
    std::vector<std::string> addresses; // bare IP literals, in list order
    uint16_t port = 0;
    uint32_t signal_proxy = 0;
    // The host name the addresses are for: a probe's URL names it and the
    // probe connects to the address, so the certificate check stays on the
    // name. Empty: the probe's URL names the address.
    std::string host;
    uint32_t generation = 0; // set by LoginHeartbeatSetTargets
};
void LoginHeartbeatSetTargets(const LoginHeartbeatTargets &targets);
LoginHeartbeatTargets LoginHeartbeatGetTargets(); // a copy, under the lock
// A probe's user word: the targets' generation and its address's index, so
// that its answer finds the address even when the URL names the host.
uint32_t LoginHeartbeatProbeWord(const LoginHeartbeatTargets &targets, uint32_t index);
// The address a probe's word names; empty when the targets have changed.
std::string LoginHeartbeatProbeAddress(uint32_t word);

// ---- address heartbeat ------------------------------------------------------

// Stores the targets and (re)starts the 2-second heartbeat timer, created on
// first use and kept for the life of the process.
void StartSendHeartBeatTimer(const std::string &host, const DNS_IP_LIST_S &list, uint16_t port,
                             uint32_t signal_proxy);
void StopSendHeartBeatTimer();
// Timer expiry (timer thread): one probe per target address.
void QuorvelSendHeartBeatTimeout(KESO_TIMER_HANDLE timer);
// Probe completion (transfer thread): a failed probe marks its address dead.
uint32_t SendLoginHeartBeatResult(ZEL_HTTP_HANDLE handle, uint32_t result, const HTTP_RESPONSE_S *response,
                                  uint32_t user_word);

// ---- result mapping -----------------------------------------------------------

uint32_t LoginTransResultToErrno(uint32_t result);
uint32_t LoginStatusToErrno(uint32_t status);
// Raises the CFG_TRANSFER_ALERT record for result 304; other results do
// nothing.
void LoginRaiseTransferAlert(const char *url, uint32_t result);
uint32_t GetErrnoFromHttpRetExt(uint32_t result, uint32_t status);
uint32_t HandleAndGetErrnoFromHttpRetExt(ZEL_HTTP_HANDLE handle, uint32_t result, uint32_t status);
uint32_t TryGetErrnoFromHttpRetExt(uint32_t result, uint32_t status);
uint32_t TryLoginGetErrnoExt(uint32_t result, uint32_t status);
// Sign-in and most synchronous requests. With `free_flag` and a failure
// the body is wiped, freed and `*body` set to null.
uint32_t GetReturnCode(uint32_t result, uint32_t status, char **body, uint32_t free_flag);
// GetReturnCode without touching the body.
uint32_t LoginReturnCode(uint32_t result, uint32_t status, const char *body);
// 1 and the seconds of the first "retry-after" header (any case), else 0.
uint32_t GetRetryTimeFromHeader(const tagHTTP_HEADER *headers, uint32_t count, uint32_t *seconds);
