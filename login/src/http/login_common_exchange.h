// login_common_exchange.h - one exchange with the service: a request record
// with named fields, one send, and an answer that owns what came back.
//
// A request handler reads: build the request -> LoginExchange -> map the
// result (LoginAnswerCode) -> read the answer -> notify. The answer is wiped
// and freed when it goes out of scope, on every path.
//
// Threads: blocking exchanges on the "Login" worker thread (see
// login_common.h); an asynchronous start from the worker or timer thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <utility>

#include "http/login_common.h"
#include "keso.h"
#include "zel_http.h"

// Result of a parse failure of a 200 answer, as reported to tracking.
constexpr uint32_t LOGIN_TRACK_PARSE_FAILED = 414100057;

// Room of a URL in the send record, terminator included.
constexpr size_t LOGIN_URL_SIZE = sizeof(tagHTTP_REQUEST::url);

// Content type of every JSON body the module sends.
constexpr const char *LOGIN_JSON_CONTENT_TYPE = "application/json;charset=UTF-8";

// Header entries of one send, wiped when they go (they carry tokens).
template <size_t N> class LoginHeaders
{
  public:
    LoginHeaders() { std::memset(entries_, 0, sizeof(entries_)); }
    LoginHeaders(const LoginHeaders &) = delete;
    LoginHeaders &operator=(const LoginHeaders &) = delete;
    ~LoginHeaders() { KESO_SecureZero(entries_, sizeof(entries_)); }
    // Adds the header only when `value` is not empty.
    void Add(const char *name, const char *value)
    {
        if (count_ < N && value != nullptr && value[0] != '\0' &&
            addHeader(&entries_[count_], name, value) == 1) {
            ++count_;
        }
    }
    // Adds the header also when `value` is empty: it is then sent with an
    // empty value ("Name;" to libcurl), for a peer that expects it present.
    void AddEvenEmpty(const char *name, const char *value)
    {
        if (count_ < N && value != nullptr && std::strlen(name) < sizeof(entries_[0].name) &&
            std::strlen(value) < sizeof(entries_[0].value)) {
            std::memcpy(entries_[count_].name, name, std::strlen(name) + 1);
            std::memcpy(entries_[count_].value, value, std::strlen(value) + 1);
            ++count_;
        }
    }
    const tagHTTP_HEADER *data() const { return entries_; }
    uint32_t count() const { return count_; }

  private:
    tagHTTP_HEADER entries_[N];
    uint32_t count_ = 0;
};

// What to send and how. The texts and arrays it points at must outlive the
// exchange (the blocking exchange returns after the answer; an asynchronous
// start copies them before it returns).
struct LoginRequest {
    std::string url; // refused when it does not fit LOGIN_URL_SIZE
    uint32_t method = ZEL_HTTP_METHOD_GET;
    const char *body = nullptr; // null: no body
    uint32_t body_len = 0;
    const tagHTTP_HEADER *headers = nullptr;
    uint32_t header_count = 0;
    const tagHTTP_HEADER_EX *headers_ex = nullptr; // long-valued headers
    uint32_t header_ex_count = 0;
    uint32_t pass_through = 0;
    uint32_t track = 1;        // 1: a failed exchange is reported to tracking
    uint32_t port = 0;         // the server's port, for the address fallback
    uint32_t signal_proxy = 0; // 1: the server is a signal proxy (no HTTP proxy)
    uint32_t handle_type = LOGIN_HTTP_HANDLE_PLAIN;
    uint32_t without_ca_verify = 0; // 1: no peer verification for this send
    uint32_t tcp_timeout = 0;       // s; 0: the init parameters'
    uint32_t request_timeout = 0;   // s; 0: the init parameters'
    // Set for an asynchronous exchange: the outcome arrives in `callback` on
    // the transfer thread, and the answer holds only the request id.
    ZEL_HTTP_ASYN_CB callback = nullptr;
    uint32_t user_word = 0;
    // Asynchronous only: the address to connect to for the URL's host (the
    // name stays in URL, SNI, Host header and certificate check). Empty: the
    // session's route, if it has one for the host (blocking sends take the
    // fallback's address instead).
    std::string connect_to;
    const char *caller = nullptr; // names the sender in the log

    void SetBody(const std::string &text)
    {
        body = text.c_str();
        body_len = static_cast<uint32_t>(text.size());
    }
    template <size_t N> void SetHeaders(const LoginHeaders<N> &list)
    {
        headers = list.data();
        header_count = list.count();
    }
};

// What came back: the body and its length, the response headers, the HTTP
// status, the request id, the host or address with which the exchange ended
// and the local and remote addresses. Body and headers are the transfer
// library's memory; both are wiped and freed with the answer. Movable, not
// copyable.
class LoginAnswer
{
  public:
    LoginAnswer() = default;
    ~LoginAnswer() { Release(); }
    LoginAnswer(LoginAnswer &&other) noexcept { *this = std::move(other); }
    LoginAnswer &operator=(LoginAnswer &&other) noexcept;
    LoginAnswer(const LoginAnswer &) = delete;
    LoginAnswer &operator=(const LoginAnswer &) = delete;

    const char *body() const { return body_; }
    uint32_t body_len() const { return body_len_; }
    uint32_t status() const { return status_; }
    const char *request_id() const { return request_id_; }
    const char *host_used() const { return host_used_.c_str(); }
    const char *local_ip() const { return local_ip_; }
    const char *primary_ip() const { return primary_ip_; }
    const tagHTTP_HEADER *headers() const { return headers_; }
    uint32_t header_count() const { return header_count_; }

    // Hands the body over to a new owner (free it with LoginFreeHttpBody).
    char *TakeBody();
    // Hands the response headers over (free them with zel_http_free).
    tagHTTP_HEADER *TakeHeaders(uint32_t *count);
    // Seconds of the "retry-after" header of a 429 answer, else 0.
    uint32_t RetryAfter() const;
    // Wipes and frees body and headers and clears every field.
    void Release();

    // Takes the outcome of a blocking send out of `record` (its body and
    // headers become the answer's).
    void TakeFrom(tagHTTP_REQUEST *record);
    // The request id of an asynchronous start.
    void SetRequestId(const char *request_id);

  private:
    char *body_ = nullptr;
    uint32_t body_len_ = 0;
    tagHTTP_HEADER *headers_ = nullptr;
    uint32_t header_count_ = 0;
    uint32_t status_ = 0;
    char request_id_[LOGIN_REQUEST_ID_SIZE] = {0};
    std::string host_used_;
    char local_ip_[64] = {0};
    char primary_ip_[64] = {0};
};

// An asynchronous GET to `url` without tracking; its outcome arrives in
// `callback`, and `caller` names it in the log.
LoginRequest LoginAsynRequest(std::string url, ZEL_HTTP_ASYN_CB callback, const char *caller);

// Sends `request` and fills `answer`: the transfer result (ZEL_HTTP_E_*,
// also when the answer carries a failure status), or a module code
// (LOGIN_E_ERR_*) when nothing was sent: an over-long URL is refused with
// LOGIN_E_ERR_PARAM_INVALID, a failed allocation is LOGIN_E_ERR_MALLOC_FAILED.
// An interruptible exchange clears the interruption slots afterwards.
uint32_t LoginExchange(const LoginRequest &request, LoginAnswer *answer);

// LoginExchange, then LoginAnswerCode: the module's result of the exchange.
uint32_t LoginExchangeResult(const LoginRequest &request, LoginAnswer *answer);

// The module's result of an exchange (GetReturnCode): 0 for a 200 answer
// with a body, the code of the failure otherwise. The body stays with the
// answer.
uint32_t LoginAnswerCode(uint32_t sent, const LoginAnswer &answer);

// Reports a 200 answer that did not parse to tracking, with its body masked
// (LOG_REG_TOKEN).
void LoginTrackParseFailure(const char *url, const LoginAnswer &answer);
