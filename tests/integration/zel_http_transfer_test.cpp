// The transfer library against real HTTPS on loopback (zel_sim): blocking
// sends, TLS trust and host-name checks, the connect-to override, time-outs,
// connection reuse, downloads with resume and without the answer cap, proxy
// credentials.
#include "sim_server.h"
#include "zel_http.h"

#include "commlib.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

namespace
{

namespace fs = std::filesystem;

// Each test starts its own loopback server, registers replies by method and path, sends through
// the library and then compares the library's result with what the server logged. Send wraps one
// blocking request and its answer; Download turns the callback-driven file transfer into a
// blocking call by waiting on a DownloadWait. The library and its log are set up once for the
// whole suite, so a test that stops the log has to start it again. Directory names carry the
// process id, which keeps parallel runs apart.
fs::path TempDir(const char *name)
{
    fs::path dir = fs::temp_directory_path() / (std::string(name) + "." + std::to_string(::getpid()));
    fs::create_directories(dir);
    return dir;
}

// A file that cannot be opened reads as an empty string, so a check that some text is absent
// proves nothing unless another check shows the file has content.
std::string ReadFile(const fs::path &path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Text that does not fit is cut to size - 1 characters and still terminated, without any error.
// The size must be the real size of the field; for header slots the callers pass 64 for the name
// and 1024 for the value.
void Put(char *field, size_t size, const std::string &text)
{
    std::snprintf(field, size, "%s", text.c_str());
}

// A send record with its TLS block; owns and frees what the library hands out.
struct Send {
    tagHTTP_REQUEST r{};
    HTTP_TLS_PARAM_S tls{};

    Send(const std::string &url, uint32_t method, const std::string &ca)
    {
        Put(r.url, sizeof(r.url), url);
        r.method = method;
        Put(tls.ca_cert_path, sizeof(tls.ca_cert_path), ca);
        tls.verify_mode = 1;
        tls.verify_server_mode = 1;
        // Points into this same object, so a Send must not be copied: the copy would use the
        // other's TLS block and free the same answer again.
        r.tls = &tls;
        r.tcp_timeout = 5;
        r.request_timeout = 10;
    }
    ~Send()
    {
        zel_http_free(r.resp_body);
        zel_http_free(r.resp_headers);
    }
    uint32_t Run()
    {
        // The send fills these same two pointers, so an answer from an earlier run is released
        // first.
        zel_http_free(r.resp_body);
        zel_http_free(r.resp_headers);
        return zel_http_syn_send_ex(&r, 0);
    }
    std::string Body() const
    {
        // Built from the stored length, not from a terminator, so a body with zero bytes in it
        // comes back whole.
        return r.resp_body ? std::string(r.resp_body, r.resp_body_len) : std::string();
    }
    std::string Header(const char *name) const
    {
        for (uint32_t i = 0; i < r.resp_header_count; ++i) {
            // HTTP header names ignore case, so "x-trace" finds "X-Trace". The first match wins,
            // and an absent header looks the same as an empty one.
            if (strcasecmp(r.resp_headers[i].name, name) == 0) {
                return r.resp_headers[i].value;
            }
        }
        return std::string();
    }
};

class ZelHttpTransferTest : public ::testing::Test
{
  protected:
    // Runs once before the first test. Teardown goes in the other direction: the library is shut
    // down, the log is closed, and only then is the directory holding the log removed.
    static void SetUpTestSuite()
    {
        ASSERT_EQ(zel_http_init(), 0u);
        log_dir_ = TempDir("zel_http_log");
        ASSERT_EQ(zel_http_setlog(3, 4096, log_dir_.c_str()), 0u);
    }
    static void TearDownTestSuite()
    {
        zel_http_uninit();
        zel_commlib_log_stop();
        fs::remove_all(log_dir_);
    }

    // The fixture object is new for each test, so request logs and connection counts start at zero
    // and no reply carries over.
    void SetUp() override { ASSERT_TRUE(srv_.Start()) << srv_.error(); }

    zelsim::Server srv_;
    static fs::path log_dir_;
};

fs::path ZelHttpTransferTest::log_dir_;

TEST_F(ZelHttpTransferTest, BlockingSendsCarryMethodHeadersAndBody)
{
    zelsim::Reply info{200, "{\"version\":\"1.2\"}", {{"X-Trace", "abc"}, {"Retry-After", "7"}}};
    srv_.SetCase("GET", "/v1/info", info);
    srv_.SetCase("POST", "/v1/login", {201, "{\"ok\":true}"});
    srv_.SetCase("PUT", "/v1/user", {200, "put"});
    srv_.SetCase("DELETE", "/v1/user", {200, "deleted"});

    Send get(srv_.Url("/v1/info?lang=en"), ZEL_HTTP_METHOD_GET, srv_.ca_file());
    ASSERT_EQ(get.Run(), 0u);
    EXPECT_EQ(get.r.status, 200u);
    EXPECT_EQ(get.Body(), "{\"version\":\"1.2\"}");
    EXPECT_EQ(get.Header("x-trace"), "abc");
    EXPECT_EQ(get.Header("Retry-After"), "7");
    // Length 32 together with a run of 32 characters from the set means the id is lower-case hex
    // and nothing else.
    EXPECT_EQ(std::strlen(get.r.request_id), 32u);
    EXPECT_EQ(std::strspn(get.r.request_id, "0123456789abcdef"), 32u);
    EXPECT_STREQ(get.r.local_ip, "127.0.0.1");
    EXPECT_STREQ(get.r.primary_ip, "127.0.0.1");

    const std::string body = "{\"account\":\"alice\",\"pwd\":\"x\"}";
    // 3000 characters cannot fit the 1024-byte value of a fixed header slot, so this one travels
    // through headers_ex. That entry holds only a pointer, so the string must outlive the send.
    std::string long_value(3000, 'j');
    tagHTTP_HEADER headers[3] = {};
    Put(headers[0].name, 64, "Content-Type");
    Put(headers[0].value, 1024, "application/json");
    Put(headers[2].name, 64, "X-Device-ID"); // headers[1] has no name: ignored
    Put(headers[2].value, 1024, "dev-1");
    tagHTTP_HEADER_EX ex[1] = {{"X-Long", long_value.c_str()}};
    Send post(srv_.Url("/v1/login"), ZEL_HTTP_METHOD_POST, srv_.ca_file());
    post.r.body = body.c_str();
    post.r.body_len = static_cast<uint32_t>(body.size());
    post.r.headers = headers;
    // The count covers the nameless middle slot too. Finding X-Device-ID on the server shows that
    // an empty slot is passed over and does not end the list.
    post.r.header_count = 3;
    post.r.headers_ex = ex;
    post.r.header_ex_count = 1;
    ASSERT_EQ(post.Run(), 0u);
    EXPECT_EQ(post.r.status, 201u);
    EXPECT_STRNE(post.r.request_id, get.r.request_id);

    Send put(srv_.Url("/v1/user"), ZEL_HTTP_METHOD_PUT, srv_.ca_file());
    put.r.body = "{}";
    put.r.body_len = 2;
    ASSERT_EQ(put.Run(), 0u);
    EXPECT_EQ(put.Body(), "put");
    Send del(srv_.Url("/v1/user"), ZEL_HTTP_METHOD_DELETE, srv_.ca_file());
    ASSERT_EQ(del.Run(), 0u);
    EXPECT_EQ(del.Body(), "deleted");

    std::vector<zelsim::LoggedRequest> seen = srv_.Requests();
    // The sends block one after another, so the log order is the order of the calls and can be
    // checked by index.
    ASSERT_EQ(seen.size(), 4u);
    EXPECT_EQ(seen[0].method, "GET");
    EXPECT_EQ(seen[0].query, "lang=en");
    EXPECT_EQ(seen[1].method, "POST");
    EXPECT_EQ(seen[1].body, body);
    EXPECT_EQ(seen[1].Header("Content-Type"), "application/json");
    EXPECT_EQ(seen[1].Header("X-Device-ID"), "dev-1");
    EXPECT_EQ(seen[1].Header("X-Long"), long_value);
    EXPECT_EQ(seen[2].method, "PUT");
    EXPECT_EQ(seen[2].body, "{}");
    EXPECT_EQ(seen[3].method, "DELETE");
}

TEST_F(ZelHttpTransferTest, AnErrorStatusIsAnAnswerNotATransferFailure)
{
    srv_.SetCase("POST", "/v1/token", {401, "{\"error_code\":\"USG.000001\"}"});
    Send s(srv_.Url("/v1/token"), ZEL_HTTP_METHOD_POST, srv_.ca_file());
    // Zero from the library means only that an answer arrived. Callers must look at the status as
    // well to learn whether the server accepted the request.
    ASSERT_EQ(s.Run(), 0u);
    EXPECT_EQ(s.r.status, 401u);
    EXPECT_EQ(s.Body(), "{\"error_code\":\"USG.000001\"}");
}

TEST_F(ZelHttpTransferTest, ABodylessPostOrPutCarriesNoContentTypeUnlessTheCallerSetsOne)
{
    struct Row {
        uint32_t method;
        const char *body;
        const char *caller_type; // null: no Content-Type header from the caller
        const char *expected;    // what the server must see, "" for none
    };
    // libcurl by itself labels a POST as form data. The first two rows check that no such label
    // goes out without a body, the third that a caller's own type survives an empty body, and the
    // last is the ordinary case.
    const Row rows[] = {
        {ZEL_HTTP_METHOD_POST, nullptr, nullptr, ""},
        {ZEL_HTTP_METHOD_PUT, nullptr, nullptr, ""},
        {ZEL_HTTP_METHOD_POST, nullptr, "application/json", "application/json"},
        {ZEL_HTTP_METHOD_POST, "{}", "application/json", "application/json"},
    };
    srv_.SetDefault({200, "ok"});
    for (const Row &row : rows) {
        tagHTTP_HEADER h[1] = {};
        Send s(srv_.Url("/v1/usg/acs/logout"), row.method, srv_.ca_file());
        if (row.caller_type != nullptr) {
            Put(h[0].name, 64, "Content-Type");
            Put(h[0].value, 1024, row.caller_type);
            s.r.headers = h;
            s.r.header_count = 1;
        }
        if (row.body != nullptr) {
            s.r.body = row.body;
            s.r.body_len = static_cast<uint32_t>(std::strlen(row.body));
        }
        // Cleared for each row, so the single logged request below belongs to this row and not to
        // an earlier one.
        srv_.ClearLog();
        ASSERT_EQ(s.Run(), 0u);
        std::vector<zelsim::LoggedRequest> seen = srv_.Requests();
        ASSERT_EQ(seen.size(), 1u);
        EXPECT_EQ(seen[0].Header("Content-Type"), row.expected) << seen[0].method << " body " << !!row.body;
        if (row.body == nullptr) {
            EXPECT_EQ(seen[0].Header("Content-Length"), "0") << "the server still learns the body is empty";
        }
    }
}

TEST_F(ZelHttpTransferTest, HeaderTextThatWouldInjectAHeaderIsRefused)
{
    tagHTTP_HEADER h[1] = {};
    Put(h[0].name, 64, "X-Name");
    // The line break would end X-Name and start a second header. The parameter error, together
    // with the empty server log, shows the request is refused before anything is sent.
    Put(h[0].value, 1024, "v\r\nX-Injected: 1");
    Send s(srv_.Url("/v1/info"), ZEL_HTTP_METHOD_GET, srv_.ca_file());
    s.r.headers = h;
    s.r.header_count = 1;
    EXPECT_EQ(s.Run(), uint32_t{ZEL_HTTP_E_PARAM});
    EXPECT_TRUE(srv_.Requests().empty());
}

TEST_F(ZelHttpTransferTest, TrustsOnlyTheConfiguredCa)
{
    zelsim::Server other;
    ASSERT_TRUE(other.Start()) << other.error();
    srv_.SetCase("GET", "/ping", {200, "pong"});

    // The file is a valid CA but belongs to the other server, so it loads and the chain check is
    // what fails. An unreadable file gives a different result further down.
    Send wrong_ca(srv_.Url("/ping"), ZEL_HTTP_METHOD_GET, other.ca_file());
    EXPECT_EQ(wrong_ca.Run(), uint32_t{ZEL_HTTP_E_CERT_UNTRUSTED});

    // No TLS block at all: verification stays on against the system store,
    // which does not know the test CA.
    Send no_block(srv_.Url("/ping"), ZEL_HTTP_METHOD_GET, "");
    // The constructor always attaches the TLS block, so it has to be detached to test a request
    // without one.
    no_block.r.tls = nullptr;
    EXPECT_EQ(no_block.Run(), uint32_t{ZEL_HTTP_E_CERT_UNTRUSTED});

    Send missing_ca(srv_.Url("/ping"), ZEL_HTTP_METHOD_GET, "/nonexistent/ca.pem");
    EXPECT_EQ(missing_ca.Run(), uint32_t{ZEL_HTTP_E_CA_FILE});

    // Runs last against the same server and path, showing that the failures above came from the
    // trust settings and not from the server.
    Send right_ca(srv_.Url("/ping"), ZEL_HTTP_METHOD_GET, srv_.ca_file());
    EXPECT_EQ(right_ca.Run(), 0u);
    EXPECT_EQ(right_ca.Body(), "pong");
}

TEST_F(ZelHttpTransferTest, ConnectToKeepsTheHostNameCheckOnTheUrlHost)
{
    zelsim::Options at2;
    at2.bind = "127.0.0.2";
    zelsim::Server named(at2); // certificate names usg.test.invalid
    ASSERT_TRUE(named.Start()) << named.error();
    named.SetCase("GET", "/v1/usg/acs/heartbeat", {200, "alive"});

    Send ok(named.UrlFor("usg.test.invalid", "/v1/usg/acs/heartbeat"), ZEL_HTTP_METHOD_GET, named.ca_file());
    // Changes only where the socket connects. The certificate check and the Host header keep using
    // the name in the URL, as the Host and primary_ip checks below show.
    Put(ok.r.connect_to, sizeof(ok.r.connect_to), "127.0.0.2");
    ASSERT_EQ(ok.Run(), 0u);
    EXPECT_EQ(ok.Body(), "alive");
    EXPECT_STREQ(ok.r.primary_ip, "127.0.0.2");
    ASSERT_EQ(named.Requests().size(), 1u);
    EXPECT_EQ(named.Requests()[0].Header("Host"), "usg.test.invalid:" + std::to_string(named.port()));

    zelsim::Options at3;
    at3.bind = "127.0.0.3";
    // The certificate covers the address that is really connected to, but not the URL's name. If
    // the check used the connect_to address, this send would succeed; it must fail with the host
    // result.
    at3.names = {"other.test.invalid", "127.0.0.3"};
    zelsim::Server stranger(at3);
    ASSERT_TRUE(stranger.Start()) << stranger.error();
    Send bad(stranger.UrlFor("usg.test.invalid", "/v1/usg/acs/heartbeat"), ZEL_HTTP_METHOD_GET,
             stranger.ca_file());
    Put(bad.r.connect_to, sizeof(bad.r.connect_to), "127.0.0.3");
    EXPECT_EQ(bad.Run(), uint32_t{ZEL_HTTP_E_CERT_HOST});
    // The handshake is given up before any HTTP is written, so the server logs no request.
    EXPECT_TRUE(stranger.Requests().empty());
}

TEST_F(ZelHttpTransferTest, Ipv6LiteralsAndConnectToIpv6KeepTheChecks)
{
    zelsim::Options v6;
    v6.bind = "::1";
    zelsim::Server srv6(v6); // certificate names ::1 and usg.test.invalid
    ASSERT_TRUE(srv6.Start()) << srv6.error();
    srv6.SetCase("GET", "/v6", {200, "six"});

    Send literal(srv6.Url("/v6"), ZEL_HTTP_METHOD_GET, srv6.ca_file());
    ASSERT_EQ(literal.Run(), 0u) << literal.r.url;
    EXPECT_STREQ(literal.r.primary_ip, "::1");
    EXPECT_EQ(literal.Body(), "six");

    Send named(srv6.UrlFor("usg.test.invalid", "/v6"), ZEL_HTTP_METHOD_GET, srv6.ca_file());
    Put(named.r.connect_to, sizeof(named.r.connect_to), "::1"); // brackets are added
    ASSERT_EQ(named.Run(), 0u);
    EXPECT_STREQ(named.r.primary_ip, "::1");

    // The certificate names ::1, not 127.0.0.1's IPv6 twin.
    zelsim::Options v4only;
    v4only.bind = "::1";
    // The chain is trusted, because the send uses this server's own CA, and only the name is
    // wrong. That is why the expected result is the host error and not the untrusted one.
    v4only.names = {"127.0.0.1"};
    zelsim::Server wrong(v4only);
    ASSERT_TRUE(wrong.Start()) << wrong.error();
    Send mismatch(wrong.Url("/v6"), ZEL_HTTP_METHOD_GET, wrong.ca_file());
    EXPECT_EQ(mismatch.Run(), uint32_t{ZEL_HTTP_E_CERT_HOST});
}

TEST_F(ZelHttpTransferTest, ConnectFailuresAndTimeLimitsAreRetryableResults)
{
    // A port nobody listens on: bind a server, learn its port, stop it.
    int dead_port = 0;
    {
        zelsim::Server gone;
        ASSERT_TRUE(gone.Start());
        dead_port = gone.port();
    }
    Send refused("https://127.0.0.1:" + std::to_string(dead_port) + "/x", ZEL_HTTP_METHOD_GET,
                 srv_.ca_file());
    uint32_t ret = refused.Run();
    EXPECT_EQ(ret, uint32_t{ZEL_HTTP_E_CONNECT});
    EXPECT_NE(zel_http_need_retry(ret), 0u);

    zelsim::Reply slow{200, "late"};
    slow.delay_ms = 5000;
    srv_.SetCase("GET", "/slow", slow);
    Send timed(srv_.Url("/slow"), ZEL_HTTP_METHOD_GET, srv_.ca_file());
    // The reply is held for 5000 ms, so a 1-second limit expires first. With the constructor's 10
    // seconds the same send would succeed.
    timed.r.request_timeout = 1;
    ret = timed.Run();
    EXPECT_EQ(ret, uint32_t{ZEL_HTTP_E_TIMEOUT});
    EXPECT_NE(zel_http_need_retry(ret), 0u);
}

TEST_F(ZelHttpTransferTest, SharedCacheReusesOneConnectionForRepeatedSends)
{
    srv_.SetCase("GET", "/v1/usg/acs/heartbeat", {200, "ok"});
    for (int i = 0; i < 5; ++i) {
        // Each round builds a new Send, so nothing in the request object can carry the connection
        // over. One connection for five requests means the library keeps it between calls.
        Send s(srv_.Url("/v1/usg/acs/heartbeat"), ZEL_HTTP_METHOD_GET, srv_.ca_file());
        ASSERT_EQ(s.Run(), 0u) << i;
    }
    EXPECT_EQ(srv_.Requests().size(), 5u);
    EXPECT_EQ(srv_.ConnectionCount(), 1u);
}

TEST_F(ZelHttpTransferTest, ProxyCredentialsAreUsedButNeverLogged)
{
    // A plain-HTTP sim stands in for the proxy: it sees the absolute-form
    // request with the credentials curl sends to a proxy.
    zelsim::Options plain;
    plain.tls = false;
    zelsim::Server proxy(plain);
    ASSERT_TRUE(proxy.Start()) << proxy.error();
    // Credentials go out only when the proxy asks for them.
    proxy.SetDefault({407, "auth", {{"Proxy-Authenticate", "Basic realm=\"zel\""}}});

    const char *user = "proxy-user-7";
    const char *password = "Pr0xy-S3cret-Word";
    HTTP_PROXY_PARAM_S p{};
    Put(p.server_uri, sizeof(p.server_uri), "http://127.0.0.1");
    p.server_port = static_cast<uint32_t>(proxy.port());
    Put(p.user_name, sizeof(p.user_name), user);
    Put(p.password, sizeof(p.password), password);
    // The target is never contacted, since the proxy answers in its place. The plain http scheme
    // matters: an https URL would make curl open a CONNECT tunnel instead of sending the
    // absolute-form request.
    Send s("http://127.0.0.9:9/v1/usg/acs/token", ZEL_HTTP_METHOD_POST, "");
    s.r.proxy = &p;
    s.r.body = "{}";
    s.r.body_len = 2;
    ASSERT_EQ(s.Run(), 0u);
    EXPECT_EQ(s.r.status, 407u);
    // The first request goes out without credentials and gets 407; the second carries them and
    // gets 407 again, which is then handed back as an ordinary answer.
    ASSERT_EQ(proxy.Requests().size(), 2u);
    EXPECT_EQ(proxy.Requests()[0].Header("Proxy-Authorization"), "");
    std::string auth = proxy.Requests()[1].Header("Proxy-Authorization");
    ASSERT_EQ(auth.rfind("Basic ", 0), 0u) << auth;
    // Drops the six characters of "Basic " and keeps the base64 of user and password, which must
    // not show up in the log any more than the plain text may.
    std::string encoded = auth.substr(6);

    zel_commlib_log_stop(); // flush and close, then read it back
    std::string log = ReadFile(log_dir_ / "zel_http.txt");
    // Shows that the log was written and read back. Without it the three absence checks below
    // would also pass on an empty file.
    EXPECT_NE(log.find(s.r.request_id), std::string::npos) << "the send was logged";
    EXPECT_EQ(log.find(password), std::string::npos);
    EXPECT_EQ(log.find(encoded), std::string::npos);
    EXPECT_EQ(log.find(user), std::string::npos);
    // The suite starts the log only once, so it is opened again here for the tests that follow.
    ASSERT_EQ(zel_http_setlog(3, 4096, log_dir_.c_str()), 0u);
}

// ---- downloads -------------------------------------------------------------

struct DownloadWait {
    std::mutex mu;
    std::condition_variable cv;
    bool done = false;
    // Starts as a non-zero value, so a result that was never delivered cannot be taken for
    // success.
    uint32_t result = 0xFFFFFFFF;
    uint32_t status = 0;
    uint64_t total = 0, current = 0;
    int progress_calls = 0;
};

// The callbacks find their waiter through this pointer, so only one download may run at a time,
// and the waiter must live until its callback has finished.
DownloadWait *g_wait = nullptr;

uint32_t OnDone(ZEL_HTTP_HANDLE, uint32_t result, const HTTP_RESPONSE_S *rsp, uint32_t)
{
    std::lock_guard<std::mutex> lock(g_wait->mu);
    g_wait->result = result;
    // The response may be null, in which case the status is recorded as 0.
    g_wait->status = rsp != nullptr ? rsp->status : 0;
    g_wait->done = true;
    g_wait->cv.notify_all();
    return 0;
}

void OnProgress(ZEL_HTTP_HANDLE, uint64_t total, uint64_t current, uint32_t)
{
    std::lock_guard<std::mutex> lock(g_wait->mu);
    g_wait->total = total;
    g_wait->current = current;
    ++g_wait->progress_calls;
}

std::string Pattern(size_t n)
{
    std::string s(n, '\0');
    for (size_t i = 0; i < n; ++i) {
        // Neighbouring bytes step by 7 letters, and each block of 251 bytes shifts by one more.
        // Byte 0 is 'a', byte 1 is 'h', and byte 251 gives (1757 + 1) % 26 = 16, 'q'. The text
        // therefore repeats after 3263 bytes and not after 26, so bytes joined at a wrong offset
        // are likely to show.
        s[i] = static_cast<char>('a' + (i * 7 + i / 251) % 26);
    }
    return s;
}

uint32_t Download(const std::string &url, const std::string &ca, const fs::path &file, bool resume,
                  uint64_t offset, DownloadWait *w)
{
    // Set before the transfer starts, because a callback may run before zel_http_download_file has
    // returned.
    g_wait = w;
    HTTP_DOWNLOAD_S d{};
    Put(d.url, sizeof(d.url), url);
    Put(d.file_name, sizeof(d.file_name), file.string());
    d.resume = resume ? 1 : 0;
    d.start_offset = offset;
    d.on_done = OnDone;
    d.on_progress = OnProgress;
    Put(d.ca_cert_path, sizeof(d.ca_cert_path), ca);
    d.verify_mode = 1;
    ZEL_HTTP_HANDLE h = 0;
    uint32_t ret = zel_http_download_file(&d, &h);
    if (ret != 0) {
        return ret;
    }
    std::unique_lock<std::mutex> lock(w->mu);
    // The predicate is checked first, so a download that finished before the wait is still seen.
    // After 20 seconds the marker below is returned, which matches no result these tests expect.
    if (!w->cv.wait_for(lock, std::chrono::seconds(20), [&] { return w->done; })) {
        return 0xDEAD;
    }
    return w->result;
}

TEST_F(ZelHttpTransferTest, DownloadCutShortResumesFromTheBytesOnDisk)
{
    const std::string file = Pattern(300 * 1024);
    fs::path dir = TempDir("zel_http_dl");
    fs::path target = dir / "package.bin";
    // A file left by an earlier run would distort the size measured after the cut.
    fs::remove(target);

    zelsim::Reply cut{200, file};
    cut.content_type = "application/octet-stream";
    // The server stops after 102400 of 307200 bytes, so the transfer ends as partial though its
    // status line said 200.
    cut.cut_after = 100 * 1024;
    srv_.SetCase("GET", "/pkg/first", cut);
    DownloadWait first;
    EXPECT_EQ(Download(srv_.Url("/pkg/first"), srv_.ca_file(), target, false, 0, &first),
              uint32_t{ZEL_HTTP_E_PARTIAL});
    EXPECT_EQ(first.status, 200u) << "a cut transfer still reports its status";
    uint64_t on_disk = fs::file_size(target);
    ASSERT_GT(on_disk, 0u);
    // Fewer bytes than were sent may have reached the file, so the test takes the size on disk as
    // the resume point instead of assuming the cut position.
    ASSERT_LE(on_disk, 100u * 1024);
    EXPECT_TRUE(ReadFile(target) == file.substr(0, on_disk)) << "the bytes that arrived are kept";

    zelsim::Reply whole{200, file};
    whole.content_type = "application/octet-stream";
    srv_.SetCase("GET", "/pkg/rest", whole);
    DownloadWait rest;
    // With 102400 bytes on disk the request asks for "bytes=102400-", the server answers 206, and
    // the remaining 204800 bytes are appended to the same file.
    ASSERT_EQ(Download(srv_.Url("/pkg/rest"), srv_.ca_file(), target, true, on_disk, &rest), 0u);
    EXPECT_EQ(rest.status, 206u);
    EXPECT_EQ(srv_.Requests().back().Header("Range"), "bytes=" + std::to_string(on_disk) + "-");
    std::string got = ReadFile(target);
    EXPECT_EQ(got.size(), file.size());
    EXPECT_TRUE(got == file) << "resumed file differs from the original";
    EXPECT_GT(rest.progress_calls, 0);
    // Progress counts the whole file, including the part already on disk: 307200 here, not just
    // the resumed remainder.
    EXPECT_EQ(rest.total, file.size());
    EXPECT_EQ(rest.current, file.size());
    fs::remove_all(dir);
}

TEST_F(ZelHttpTransferTest, DownloadsAskForNoEncodingAndAreNotCapped)
{
    // One MiB over the cap, so a download held to it could not deliver the full size.
    const std::string file = Pattern(ZEL_HTTP_ANSWER_CAP + (1u << 20));
    fs::path dir = TempDir("zel_http_dl_big");
    fs::path target = dir / "upgrade.bin";
    srv_.SetCase("GET", "/pkg/big", {200, file});
    DownloadWait w;
    ASSERT_EQ(Download(srv_.Url("/pkg/big"), srv_.ca_file(), target, false, 0, &w), 0u);
    EXPECT_EQ(fs::file_size(target), file.size());
    ASSERT_EQ(srv_.Requests().size(), 1u);
    // Content coding would make the transferred bytes differ from the file's own, and byte offsets
    // for a resume would no longer match what is on disk.
    EXPECT_EQ(srv_.Requests()[0].Header("Accept-Encoding"), "");
    EXPECT_EQ(srv_.Requests()[0].answer_encoding, "");
    fs::remove_all(dir);
}

TEST_F(ZelHttpTransferTest, DownloadWithoutResumeRewritesTheFile)
{
    fs::path dir = TempDir("zel_http_dl2");
    fs::path target = dir / "cfg.bin";
    {
        std::ofstream old(target, std::ios::binary);
        // Longer than the five bytes of "fresh", so a file that was overwritten in place without
        // being truncated would keep a tail of Z and fail the comparison.
        old << std::string(5000, 'Z');
    }
    srv_.SetCase("GET", "/cfg", {200, "fresh"});
    srv_.SetCase("GET", "/missing", {404, "not here"});
    DownloadWait w;
    // The offset of 4000 is passed with resume off and must have no effect: no Range header goes
    // out and the file starts again from its first byte.
    ASSERT_EQ(Download(srv_.Url("/cfg"), srv_.ca_file(), target, false, 4000, &w), 0u);
    EXPECT_EQ(w.status, 200u);
    EXPECT_EQ(ReadFile(target), "fresh");
    EXPECT_TRUE(srv_.Requests().back().Header("Range").empty());

    // An error page is reported by its status and never written as the file.
    DownloadWait missing;
    // The result is 0 even for a 404, and the target still holds the previous download. A caller
    // must check the status before treating the file as new.
    ASSERT_EQ(Download(srv_.Url("/missing"), srv_.ca_file(), target, false, 0, &missing), 0u);
    EXPECT_EQ(missing.status, 404u);
    EXPECT_EQ(ReadFile(target), "fresh");
    fs::remove_all(dir);
}

} // namespace
