// The transfer library's pure functions: the CURLcode table, the retry set,
// URL splitting, sequences, and the protected settings.
#include "zel_http.h"

#include "http_result.h" // the layer's inner header (tests/CMakeLists.txt)

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace
{

// CURLcode numbers are part of libcurl's ABI and never change.
struct CurlRow {
    // curl, verify and released are the inputs, result is the expected answer, and what only
    // labels a failing row.
    int curl;
    // The outcome of the certificate check, which makes a difference for code 60: 20 gives 300,
    // while 0 and 62 both give 304. The remaining rows leave it at 0.
    long verify;
    // Separates a deliberate stop from other aborts. With code 42, true gives
    // ZEL_HTTP_E_INTERRUPTED and false gives the general failure 1.
    bool released;
    uint32_t result;
    const char *what;
};

TEST(ZelHttpResultTest, MapsCurlCodesToTransferResults)
{
    // Several codes may share one result, as 8, 52 and 56 do with 107, so the CURLcode cannot be
    // recovered from a result. A code without an entry of its own, such as 33 or 99, becomes 1 and
    // never 0, so an unknown failure does not pass as success.
    const CurlRow rows[] = {
        {0, 0, false, 0, "CURLE_OK"},
        {1, 0, false, 3, "UNSUPPORTED_PROTOCOL"},
        {3, 0, false, 3, "URL_MALFORMAT"},
        {27, 0, false, 7, "OUT_OF_MEMORY"},
        {6, 0, false, 26, "COULDNT_RESOLVE_HOST"},
        {18, 0, false, 32, "PARTIAL_FILE"},
        {7, 0, false, 105, "COULDNT_CONNECT"},
        {55, 0, false, 106, "SEND_ERROR"},
        {56, 0, false, 107, "RECV_ERROR"},
        {52, 0, false, 107, "GOT_NOTHING"},
        {8, 0, false, 107, "WEIRD_SERVER_REPLY"},
        {28, 0, false, 128, "OPERATION_TIMEDOUT"},
        {35, 0, false, 135, "SSL_CONNECT_ERROR"},
        {59, 0, false, 143, "SSL_CIPHER"},
        {80, 0, false, 156, "SSL_SHUTDOWN_FAILED"},
        {5, 0, false, 160, "COULDNT_RESOLVE_PROXY"},
        {97, 0, false, 160, "PROXY"},
        {60, 20, false, 300, "PEER_FAILED_VERIFICATION, unknown issuer"},
        {77, 0, false, 301, "SSL_CACERT_BADFILE"},
        {58, 0, false, 302, "SSL_CERTPROBLEM"},
        {82, 0, false, 303, "SSL_CRL_BADFILE"},
        {60, 0, false, 304, "PEER_FAILED_VERIFICATION, good chain"},
        {60, 62, false, 304, "PEER_FAILED_VERIFICATION, host mismatch"},
        {90, 0, false, 305, "SSL_PINNEDPUBKEYNOTMATCH"},
        {23, 0, false, 306, "WRITE_ERROR"},
        {42, 0, true, ZEL_HTTP_E_INTERRUPTED, "ABORTED_BY_CALLBACK after release"},
        {42, 0, false, 1, "ABORTED_BY_CALLBACK otherwise"},
        {33, 0, false, 1, "RANGE_ERROR: unlisted"},
        {99, 0, false, 1, "UNRECOVERABLE_POLL: unlisted"},
    };
    for (const CurlRow &r : rows) {
        EXPECT_EQ(zelhttp::ResultFromCurl(r.curl, r.verify, r.released), r.result) << r.what;
    }
}

TEST(ZelHttpResultTest, RetrySetHoldsOnlyFailuresAnotherAddressMayNotHave)
{
    // In the table above, these are failures to resolve, connect, send, receive, finish in time or
    // set up TLS. 503 is not in that table, so the function must also handle results from
    // elsewhere.
    for (uint32_t r : {26u, 105u, 106u, 107u, 128u, 135u, 503u}) {
        EXPECT_NE(zel_http_need_retry(r), 0u) << r;
    }
    // Success needs no second attempt, and a malformed URL or lack of memory would not improve
    // with another address. Certificate failures such as 300 and 304 stay final as well, so a
    // refused server does not lead to a search for another one.
    for (uint32_t r : {0u, 1u, 3u, 7u, 32u, 143u, 156u, 160u, 300u, 304u, 306u, 412100051u}) {
        EXPECT_EQ(zel_http_need_retry(r), 0u) << r;
    }
}

struct UrlRow {
    const char *url;
    const char *scheme, *host;
    // port is the one to use: 443 for https and 80 for http if the URL names none. port_given
    // tells the cases apart, so "[2001:db8::1]:443" has 443 with port_given 1.
    uint32_t port, port_given, ipv6;
    // Includes the query, and is "/" if the URL ends after the host.
    const char *path;
    const char *prefix; // text before the host
};

TEST(ZelHttpUrlTest, SplitsUrlsAndLocatesTheHost)
{
    const UrlRow rows[] = {
        {"https://usg.example.test/v1/usg/acs/token?x=1", "https", "usg.example.test", 443, 0, 0,
         "/v1/usg/acs/token?x=1", "https://"},
        {"https://10.1.2.3:8443/a", "https", "10.1.2.3", 8443, 1, 0, "/a", "https://"},
        {"https://[2001:db8::1]:443/p", "https", "2001:db8::1", 443, 1, 1, "/p", "https://"},
        {"http://[::1]", "http", "::1", 80, 0, 1, "/", "http://"},
        {"HTTPS://user:pw@host.test:99/x", "https", "host.test", 99, 1, 0, "/x", "HTTPS://user:pw@"},
    };
    for (const UrlRow &r : rows) {
        HTTP_URL_PARTS_S p;
        // p is not initialised, so the test must stop here if the URL is refused, before any
        // member is read.
        ASSERT_EQ(zel_http_parse_url(r.url, &p), 0u) << r.url;
        EXPECT_STREQ(p.scheme, r.scheme) << r.url;
        EXPECT_STREQ(p.host, r.host) << r.url;
        EXPECT_EQ(p.port, r.port) << r.url;
        EXPECT_EQ(p.port_given, r.port_given) << r.url;
        EXPECT_EQ(p.is_ipv6, r.ipv6) << r.url;
        EXPECT_STREQ(p.path, r.path) << r.url;
        std::string url(r.url);
        EXPECT_EQ(url.substr(0, p.host_offset), r.prefix) << r.url;
        // Swapping the host keeps everything else.
        std::string swapped =
            url.substr(0, p.host_offset) + "192.0.2.7" + url.substr(p.host_offset + p.host_length);
        HTTP_URL_PARTS_S q;
        ASSERT_EQ(zel_http_parse_url(swapped.c_str(), &q), 0u) << swapped;
        EXPECT_STREQ(q.host, "192.0.2.7");
        EXPECT_EQ(q.port, p.port);
        EXPECT_STREQ(q.path, p.path);
    }
}

TEST(ZelHttpUrlTest, RefusesWhatIsNotAUrlWithAHost)
{
    HTTP_URL_PARTS_S p;
    // One or three slashes: libcurl reads a host there, but a "://" in the
    // query must not be taken for the start of another.
    for (const char *bad : {"", "no scheme here", "https://", "https://[::1/x", "https://a b/",
                            "https:/host.test/a?u=http://other.test/", "https:///host.test/a"}) {
        EXPECT_EQ(zel_http_parse_url(bad, &p), uint32_t{ZEL_HTTP_E_PARAM}) << bad;
    }
    EXPECT_EQ(zel_http_parse_url(nullptr, &p), uint32_t{ZEL_HTTP_E_PARAM});
    // The host has 305 characters. It is refused and not cut, since a shortened name would be a
    // different host.
    std::string longhost = "https://" + std::string(300, 'a') + ".test/";
    EXPECT_EQ(zel_http_parse_url(longhost.c_str(), &p), uint32_t{ZEL_HTTP_E_PARAM});
}

TEST(ZelHttpSequenceTest, FillsTheBufferWithFreshHexDigits)
{
    // Nine bytes hold eight digits and the terminator; the size passed in is that of the whole
    // buffer.
    char a[9], b[9];
    ASSERT_EQ(zel_websocket_gen_sequence(a, sizeof(a)), 0u);
    ASSERT_EQ(zel_websocket_gen_sequence(b, sizeof(b)), 0u);
    EXPECT_EQ(std::strlen(a), 8u);
    EXPECT_EQ(std::strspn(a, "0123456789abcdef"), 8u);
    // Eight hex digits allow 2^32 values, so two evenly random sequences are hardly ever equal by
    // chance.
    EXPECT_STRNE(a, b);
    // One byte has room for the terminator alone, so no digit would fit and the size is refused.
    EXPECT_EQ(zel_websocket_gen_sequence(a, 1), uint32_t{ZEL_HTTP_E_PARAM});
}

// ---- protected settings ----------------------------------------------------

bool Contains(const HTTP_PROTECTED_PARAM_S &p, const char *text)
{
    size_t n = std::strlen(text);
    // The whole array is searched and not only the first length bytes, so plain text left behind
    // the sealed part is found too. Adding n on the left avoids a subtraction that would wrap
    // around for a text longer than the array.
    for (size_t i = 0; i + n <= sizeof(p.bytes); ++i) {
        // Sealed bytes may contain zeros, at which a string search would end too early.
        if (std::memcmp(p.bytes + i, text, n) == 0) {
            return true;
        }
    }
    return false;
}

TEST(ZelHttpProtectTest, ProxyAndTlsRoundTripWithoutHoldingThePlainText)
{
    // Zeroed first, because the final memcmp covers the whole record, including the bytes after
    // each string's terminator.
    HTTP_PROXY_PARAM_S proxy{};
    std::strcpy(proxy.server_uri, "http://proxy.example.test");
    proxy.server_port = 3128;
    std::strcpy(proxy.user_name, "proxyuser");
    std::strcpy(proxy.password, "S3cret-Proxy-Pass");
    HTTP_PROTECTED_PARAM_S sealed{}, again{};
    ASSERT_EQ(zel_http_encrypt_proxy_param(&proxy, &sealed), 0u);
    // The same settings are sealed twice, so that the two results can be compared: equal bytes
    // would reveal that two records hold the same settings.
    ASSERT_EQ(zel_http_encrypt_proxy_param(&proxy, &again), 0u);
    EXPECT_FALSE(Contains(sealed, "S3cret-Proxy-Pass"));
    EXPECT_FALSE(Contains(sealed, "proxyuser"));
    EXPECT_NE(std::memcmp(sealed.bytes, again.bytes, sealed.length), 0) << "a fresh IV per record";
    HTTP_PROXY_PARAM_S out{};
    ASSERT_EQ(zel_http_decrypt_proxy_param(&sealed, &out), 0u);
    EXPECT_EQ(std::memcmp(&out, &proxy, sizeof(out)), 0);

    HTTP_TLS_PARAM_S tls{};
    std::strcpy(tls.ca_cert_path, "/etc/zel/ca.pem");
    std::strcpy(tls.client_privkey_pwd, "Key-Pass-123");
    tls.verify_mode = 1;
    // The TLS settings go into the record that held the proxy, so from here on sealed contains
    // only the new ones.
    ASSERT_EQ(zel_http_encrypt_tls_param(&tls, &sealed), 0u);
    EXPECT_FALSE(Contains(sealed, "Key-Pass-123"));
    HTTP_TLS_PARAM_S tls_out{};
    ASSERT_EQ(zel_http_decrypt_tls_param(&sealed, &tls_out), 0u);
    EXPECT_EQ(std::memcmp(&tls_out, &tls, sizeof(tls)), 0);
}

TEST(ZelHttpProtectTest, RefusesTamperedOrForeignRecordsAndLeavesNothingBehind)
{
    HTTP_PROXY_PARAM_S proxy{};
    std::strcpy(proxy.password, "pw-to-protect");
    HTTP_PROTECTED_PARAM_S sealed{};
    ASSERT_EQ(zel_http_encrypt_proxy_param(&proxy, &sealed), 0u);

    HTTP_PROTECTED_PARAM_S tampered = sealed;
    // A single flipped bit has to make the whole record fail; altered settings must never come
    // back as valid ones.
    tampered.bytes[20] ^= 1;
    HTTP_PROXY_PARAM_S out;
    // The fill makes sure that zeros found afterwards were written by the failed call and were not
    // there before.
    std::memset(&out, 0x5A, sizeof(out));
    EXPECT_EQ(zel_http_decrypt_proxy_param(&tampered, &out), uint32_t{ZEL_HTTP_E_PARAM});
    HTTP_PROXY_PARAM_S zero{};
    // A refusal clears the output completely, so a caller that overlooks the error code finds
    // neither old nor half-decrypted settings.
    EXPECT_EQ(std::memcmp(&out, &zero, sizeof(out)), 0);

    // A proxy record is not a TLS record, even if the length were made to fit.
    HTTP_TLS_PARAM_S tls{};
    EXPECT_EQ(zel_http_decrypt_tls_param(&sealed, &tls), uint32_t{ZEL_HTTP_E_PARAM});
}

TEST(ZelHttpProtectTest, UnsetSettingsDecryptToSafeDefaults)
{
    // A zeroed record stands for settings that were never made. Decrypting it succeeds, unlike a
    // damaged record, and gives defaults.
    HTTP_PROTECTED_PARAM_S unset{};
    HTTP_TLS_PARAM_S tls;
    std::memset(&tls, 0x5A, sizeof(tls));
    ASSERT_EQ(zel_http_decrypt_tls_param(&unset, &tls), 0u);
    // Both checks default to on. The value 1 has to be set on purpose, since simply clearing the
    // output would give 0 here.
    EXPECT_EQ(tls.verify_mode, 1u);
    EXPECT_EQ(tls.verify_server_mode, 1u);
    EXPECT_STREQ(tls.ca_cert_path, "");
    HTTP_PROXY_PARAM_S proxy;
    // Filled again so that the empty strings below must come from the call; for the proxy, the
    // default is no server and no password.
    std::memset(&proxy, 0x5A, sizeof(proxy));
    ASSERT_EQ(zel_http_decrypt_proxy_param(&unset, &proxy), 0u);
    EXPECT_STREQ(proxy.server_uri, "");
    EXPECT_STREQ(proxy.password, "");
}

} // namespace
