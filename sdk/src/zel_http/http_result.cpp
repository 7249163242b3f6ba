// http_result.cpp - the CURLcode -> transfer result table and the retry set.
// zel_http.h documents both; keep the three in step.
#include "http_int.h"

#include <openssl/x509_vfy.h>

#include <algorithm>
#include <iterator>

namespace zelhttp
{
namespace
{

// Turns the code of a finished libcurl transfer into the library's own result numbers and tells
// which of those numbers deserve another attempt. An abort and a failed peer verification are
// decided first, from the extra arguments; any other code is looked up in a constant table, and
// one without a row becomes ZEL_HTTP_E_FAILED. The retry question is asked separately and of the
// mapped result, not the CURLcode, so the row chosen for a code also settles whether it is
// retried.
struct CodeRow {
    CURLcode curl;
    uint32_t result;
};

// Codes not listed map to ZEL_HTTP_E_FAILED. PEER_FAILED_VERIFICATION and
// ABORTED_BY_CALLBACK need more than the code and are decided below.
constexpr CodeRow kCodeTable[] = {
    {CURLE_OK, ZEL_HTTP_OK},
    {CURLE_UNSUPPORTED_PROTOCOL, ZEL_HTTP_E_PARAM},
    {CURLE_URL_MALFORMAT, ZEL_HTTP_E_PARAM},
    {CURLE_NOT_BUILT_IN, ZEL_HTTP_E_PARAM},
    {CURLE_BAD_FUNCTION_ARGUMENT, ZEL_HTTP_E_PARAM},
    {CURLE_UNKNOWN_OPTION, ZEL_HTTP_E_PARAM},
    {CURLE_SETOPT_OPTION_SYNTAX, ZEL_HTTP_E_PARAM},
    {CURLE_FAILED_INIT, ZEL_HTTP_E_NOMEM},
    {CURLE_OUT_OF_MEMORY, ZEL_HTTP_E_NOMEM},
    {CURLE_COULDNT_RESOLVE_HOST, ZEL_HTTP_E_RESOLVE},
    {CURLE_PARTIAL_FILE, ZEL_HTTP_E_PARTIAL},
    {CURLE_COULDNT_CONNECT, ZEL_HTTP_E_CONNECT},
    {CURLE_SEND_ERROR, ZEL_HTTP_E_SEND},
    {CURLE_RECV_ERROR, ZEL_HTTP_E_RECV},
    {CURLE_GOT_NOTHING, ZEL_HTTP_E_RECV},
    {CURLE_WEIRD_SERVER_REPLY, ZEL_HTTP_E_RECV},
    {CURLE_HTTP2, ZEL_HTTP_E_RECV},
    {CURLE_HTTP2_STREAM, ZEL_HTTP_E_RECV},
    {CURLE_OPERATION_TIMEDOUT, ZEL_HTTP_E_TIMEOUT},
    {CURLE_SSL_CONNECT_ERROR, ZEL_HTTP_E_TLS_CONNECT},
    {CURLE_SSL_CIPHER, ZEL_HTTP_E_TLS_SETUP},
    {CURLE_SSL_ENGINE_NOTFOUND, ZEL_HTTP_E_TLS_SETUP},
    {CURLE_SSL_ENGINE_SETFAILED, ZEL_HTTP_E_TLS_SETUP},
    {CURLE_SSL_ENGINE_INITFAILED, ZEL_HTTP_E_TLS_SETUP},
    {CURLE_USE_SSL_FAILED, ZEL_HTTP_E_TLS_SETUP},
    {CURLE_SSL_SHUTDOWN_FAILED, ZEL_HTTP_E_TLS_STREAM},
    {CURLE_COULDNT_RESOLVE_PROXY, ZEL_HTTP_E_PROXY},
    {CURLE_PROXY, ZEL_HTTP_E_PROXY},
    {CURLE_SSL_ISSUER_ERROR, ZEL_HTTP_E_CERT_UNTRUSTED},
    {CURLE_SSL_INVALIDCERTSTATUS, ZEL_HTTP_E_CERT_UNTRUSTED},
    {CURLE_SSL_CACERT_BADFILE, ZEL_HTTP_E_CA_FILE},
    {CURLE_SSL_CERTPROBLEM, ZEL_HTTP_E_CLIENT_CERT},
    {CURLE_SSL_CLIENTCERT, ZEL_HTTP_E_CLIENT_CERT},
    {CURLE_SSL_CRL_BADFILE, ZEL_HTTP_E_CRL_FILE},
    {CURLE_SSL_PINNEDPUBKEYNOTMATCH, ZEL_HTTP_E_PINNED_KEY},
    {CURLE_WRITE_ERROR, ZEL_HTTP_E_FILE},
    {CURLE_READ_ERROR, ZEL_HTTP_E_FILE},
    {CURLE_FILE_COULDNT_READ_FILE, ZEL_HTTP_E_FILE},
};

// These are mapped results, so CURLcodes are retried in groups: CURLE_GOT_NOTHING and CURLE_HTTP2
// both become ZEL_HTTP_E_RECV and are retried, while CURLE_PARTIAL_FILE becomes ZEL_HTTP_E_PARTIAL
// and is not. ZEL_HTTP_E_UNAVAILABLE has no table row, so ResultFromCurl does not produce it.
constexpr uint32_t kRetrySet[] = {
    ZEL_HTTP_E_RESOLVE, ZEL_HTTP_E_CONNECT,     ZEL_HTTP_E_SEND,        ZEL_HTTP_E_RECV,
    ZEL_HTTP_E_TIMEOUT, ZEL_HTTP_E_TLS_CONNECT, ZEL_HTTP_E_UNAVAILABLE,
};

} // namespace

uint32_t ResultFromCurl(int curl_code, long verify_result, bool released)
{
    // This code and the next one have no table row; without their own branches both would end as
    // ZEL_HTTP_E_FAILED.
    if (curl_code == CURLE_ABORTED_BY_CALLBACK) {
        return released ? ZEL_HTTP_E_INTERRUPTED : uint32_t{ZEL_HTTP_E_FAILED};
    }
    if (curl_code == CURLE_PEER_FAILED_VERIFICATION) {
        // OpenSSL reports a host-name mismatch as its own verify error; a
        // chain that passed (X509_V_OK) can only have failed libcurl's own
        // host-name check.
        bool host_only = verify_result == X509_V_OK || verify_result == X509_V_ERR_HOSTNAME_MISMATCH ||
                         verify_result == X509_V_ERR_IP_ADDRESS_MISMATCH;
        return host_only ? ZEL_HTTP_E_CERT_HOST : ZEL_HTTP_E_CERT_UNTRUSTED;
    }
    // The search stops at the first match, so a second row for the same code would have no effect.
    auto row = std::find_if(std::begin(kCodeTable), std::end(kCodeTable),
                            [curl_code](const CodeRow &r) { return r.curl == curl_code; });
    // A code unknown to the table must come out as a failure, never as ZEL_HTTP_OK.
    return row == std::end(kCodeTable) ? uint32_t{ZEL_HTTP_E_FAILED} : row->result;
}

} // namespace zelhttp

extern "C" uint32_t zel_http_need_retry(uint32_t result)
{
    return std::find(std::begin(zelhttp::kRetrySet), std::end(zelhttp::kRetrySet), result) !=
                   std::end(zelhttp::kRetrySet)
               ? 1u
               : 0u;
}
