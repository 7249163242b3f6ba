// login_common_exchange.cpp - the one exchange: the request record becomes a
// send record, one of the two sender cores runs, and the outcome moves into
// the answer, which owns it from then on.
#include "http/login_common_exchange.h"

#include <cstring>

#include "commlib.h"
#include "core/login_log.h"
#include "core/login_text.h"
#include "http/login_common_int.h"
#include "track.h"
#include "zel_login/codes.h"

namespace
{

// Copies only the URL and `connect_to`. Body, headers and the other pointers are borrowed from the
// request, so the request must stay alive while the send uses the record.
void FillRecord(const LoginRequest &request, tagHTTP_REQUEST *record)
{
    std::memset(record, 0, sizeof(*record));
    // The copy includes the terminator and has no bound of its own: it relies on LoginExchange
    // having refused a URL of LOGIN_URL_SIZE characters or more.
    std::memcpy(record->url, request.url.c_str(), request.url.size() + 1);
    record->method = request.method;
    record->body = request.body;
    record->body_len = request.body_len;
    record->headers = request.headers;
    record->header_count = request.header_count;
    record->headers_ex = request.headers_ex;
    record->header_ex_count = request.header_ex_count;
    record->pass_through = request.pass_through;
    record->track = request.track;
    record->tcp_timeout = request.tcp_timeout;
    record->request_timeout = request.request_timeout;
    record->callback = request.callback;
    record->user_word = request.user_word;
    (void)LoginCopyTextLogged(record->connect_to, sizeof(record->connect_to), request.connect_to.c_str());
}

// Cuts a text that is too long instead of failing: 70 characters into a 64-byte field leave the
// first 63 and a zero byte. `src` must not be null.
template <size_t N> void CopyField(char (&dest)[N], const char *src)
{
    std::memset(dest, 0, N);
    std::memcpy(dest, src, strnlen(src, N - 1));
}

} // namespace

LoginAnswer &LoginAnswer::operator=(LoginAnswer &&other) noexcept
{
    // Without this test a self-move would free the body and headers in Release before taking them
    // over.
    if (this != &other) {
        Release();
        body_ = other.body_;
        body_len_ = other.body_len_;
        headers_ = other.headers_;
        header_count_ = other.header_count_;
        status_ = other.status_;
        std::memcpy(request_id_, other.request_id_, sizeof(request_id_));
        host_used_ = std::move(other.host_used_);
        std::memcpy(local_ip_, other.local_ip_, sizeof(local_ip_));
        std::memcpy(primary_ip_, other.primary_ip_, sizeof(primary_ip_));
        // The pointers are cleared before `other.Release()`, which would otherwise wipe and free
        // the memory this answer has just taken.
        other.body_ = nullptr;
        other.headers_ = nullptr;
        other.Release();
    }
    return *this;
}

// Afterwards body() is null while the status stays, so map the result with LoginAnswerCode before
// taking the body. A second call returns null.
char *LoginAnswer::TakeBody()
{
    char *body = body_;
    body_ = nullptr;
    body_len_ = 0;
    return body;
}

tagHTTP_HEADER *LoginAnswer::TakeHeaders(uint32_t *count)
{
    tagHTTP_HEADER *headers = headers_;
    *count = header_count_;
    headers_ = nullptr;
    header_count_ = 0;
    return headers;
}

// Reads the stored headers, so call it before TakeHeaders. A 503 answer gives 0 even if it carries
// the header.
uint32_t LoginAnswer::RetryAfter() const
{
    uint32_t seconds = 0;
    if (status_ == LOGIN_HTTP_STATUS_TOO_MANY) {
        GetRetryTimeFromHeader(headers_, header_count_, &seconds);
    }
    return seconds;
}

void LoginAnswer::Release()
{
    LoginFreeHttpBody(&body_);
    body_len_ = 0;
    // Headers may carry cookies or tokens of the service.
    if (headers_ != nullptr) {
        // The wipe needs the old `header_count_` for its size, so the count is reset only after
        // it.
        KESO_SecureZero(headers_, sizeof(tagHTTP_HEADER) * header_count_);
        zel_http_free(headers_);
        headers_ = nullptr;
    }
    header_count_ = 0;
    status_ = 0;
    request_id_[0] = '\0';
    host_used_.clear();
    local_ip_[0] = '\0';
    primary_ip_[0] = '\0';
}

void LoginAnswer::TakeFrom(tagHTTP_REQUEST *record)
{
    Release();
    body_ = record->resp_body;
    body_len_ = record->resp_body_len;
    headers_ = record->resp_headers;
    header_count_ = record->resp_header_count;
    // From here the answer is the only owner; the record keeps no pointer that could be freed
    // twice.
    record->resp_body = nullptr;
    record->resp_headers = nullptr;
    record->resp_header_count = 0;
    status_ = record->status;
    SetRequestId(record->request_id);
    host_used_.assign(record->host_used, strnlen(record->host_used, sizeof(record->host_used)));
    CopyField(local_ip_, record->local_ip);
    CopyField(primary_ip_, record->primary_ip);
}

void LoginAnswer::SetRequestId(const char *request_id)
{
    CopyField(request_id_, request_id);
}

LoginRequest LoginAsynRequest(std::string url, ZEL_HTTP_ASYN_CB callback, const char *caller)
{
    LoginRequest request;
    request.url = std::move(url);
    request.method = ZEL_HTTP_METHOD_GET;
    // Overrides the default of 1.
    request.track = 0;
    request.callback = callback;
    request.caller = caller;
    return request;
}

uint32_t LoginExchange(const LoginRequest &request, LoginAnswer *answer)
{
    if (answer == nullptr) {
        return LOGIN_E_ERR_PARAM_INVALID;
    }
    // Done before the URL check, so a refused request cannot leave the previous answer's status or
    // body behind.
    answer->Release();
    if (request.url.size() >= LOGIN_URL_SIZE) {
        LOG_ERR("url too long: %zu", request.url.size());
        return LOGIN_E_ERR_PARAM_INVALID;
    }
    tagHTTP_REQUEST record;
    FillRecord(request, &record);
    // The callback alone selects the asynchronous path, where `port`, `handle_type` and
    // `without_ca_verify` are not passed on.
    if (request.callback != nullptr) {
        ZEL_HTTP_HANDLE handle = 0;
        const uint32_t ret = CommonHttpAsynSend(&record, &handle, request.signal_proxy, request.caller);
        answer->SetRequestId(record.request_id);
        return ret;
    }
    const uint32_t ret = CommonHttpSynSend(&record, request.port, request.signal_proxy,
                                           request.without_ca_verify, request.handle_type);
    // Runs whatever the send returned. A slot left in use would make a later LoginInterruptRaise
    // release a handle of a finished send.
    if (request.handle_type == LOGIN_HTTP_HANDLE_INTERRUPTIBLE) {
        LoginInterruptClearSlots();
    }
    answer->TakeFrom(&record);
    return ret;
}

uint32_t LoginAnswerCode(uint32_t sent, const LoginAnswer &answer)
{
    return LoginReturnCode(sent, answer.status(), answer.body());
}

uint32_t LoginExchangeResult(const LoginRequest &request, LoginAnswer *answer)
{
    // The second argument only binds a reference, so status and body are read after the exchange
    // has filled them.
    return LoginAnswerCode(LoginExchange(request, answer), *answer);
}

void LoginTrackParseFailure(const char *url, const LoginAnswer &answer)
{
    // Masked as for the trace log: an answer that did not parse may still
    // carry a token.
    const std::string body =
        answer.body() != nullptr ? LogStream::FilterWord(answer.body(), LOG_REG_TOKEN) : "";
    // The status is reported as a fixed 200, not read from the answer, so call this only for a 200
    // answer.
    track_http_error(url, answer.request_id(), LOGIN_TRACK_PARSE_FAILED, LOGIN_HTTP_STATUS_OK, body.c_str());
}
