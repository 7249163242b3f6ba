// The request sender against real HTTPS servers on loopback: address
// fallback with the heartbeat (timer and transfer threads), the remembered
// address, interruption from another thread, time-outs, 429, local-deployment
// 503, the transfer alert, the domain second chance, the common headers on
// the wire and secrets in the log. Also run under ThreadSanitizer.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <future>
#include <memory>
#include <mutex>
#include <string>
#include <strings.h>
#include <vector>

#include "commlib.h"
#include "core/login_settings.h"
#include "http/login_common.h"
#include "module_fixture.h"
#include "sim_server.h"
#include "test_env.h"
#include "track.h"
#include "zel_cfg.h"
#include "zel_http.h"
#include "zel_login/codes.h"

namespace
{

using namespace std::chrono_literals;
using zeltest::CountPath;

constexpr const char *kDomain = "usg.test.invalid";

zelsim::Reply Status(int status)
{
    zelsim::Reply reply;
    reply.status = status;
    reply.body = "{}";
    return reply;
}

void SetTimeouts(uint32_t tcp, uint32_t request)
{
    LoginSettingsUpdate([=](LoginSettings &s) {
        s.init.tcpCreate_time_out = tcp;
        s.init.request_time_out = request;
    });
}

struct Answer {
    uint32_t ret = 0;
    uint32_t status = 0;
    char *body = nullptr;
    char request_id[LOGIN_REQUEST_ID_SIZE] = {};
    char host[256] = {};
    char local[64] = {};
    tagHTTP_HEADER *headers = nullptr;
    uint32_t header_count = 0;

    Answer() = default;
    Answer(const Answer &) = delete;
    Answer &operator=(const Answer &) = delete;
    Answer(Answer &&other) noexcept { *this = std::move(other); }
    Answer &operator=(Answer &&other) noexcept
    {
        std::swap(ret, other.ret);
        std::swap(status, other.status);
        std::swap(body, other.body);
        std::memcpy(request_id, other.request_id, sizeof(request_id));
        std::memcpy(host, other.host, sizeof(host));
        std::memcpy(local, other.local, sizeof(local));
        std::swap(headers, other.headers);
        std::swap(header_count, other.header_count);
        return *this;
    }
    ~Answer()
    {
        LoginFreeHttpBody(&body);
        zel_http_free(headers);
    }
};

// The sign-in send (interruptible, host used and local address out).
// The port the sender hands to the heartbeat: the one in every test URL.
uint32_t g_port = 0;

Answer SignInSend(const std::string &url, const tagHTTP_HEADER *headers = nullptr, uint32_t count = 0)
{
    Answer a;
    a.ret = HTTP_SynSendGetHostIpEx(url.c_str(), "{}", 2, ZEL_HTTP_METHOD_POST, headers, count, nullptr, 0,
                                    &a.body, &a.status, a.request_id, a.host, sizeof(a.host), a.local,
                                    sizeof(a.local), 1, g_port, 0, &a.headers, &a.header_count);
    return a;
}

Answer PlainSend(const std::string &url, const tagHTTP_HEADER *headers = nullptr, uint32_t count = 0)
{
    Answer a;
    a.ret = HTTP_SynSendGetHostIp(url.c_str(), nullptr, 0, ZEL_HTTP_METHOD_GET, headers, count, nullptr, 0,
                                  &a.body, &a.status, a.request_id, a.host, sizeof(a.host), a.local,
                                  sizeof(a.local), 1, g_port, 0);
    return a;
}

// The sender alone, without the module: servers on several loopback
// addresses share one port, and the sender trusts all their CAs.
class LoginCommonSender : public zeltest::ModuleTest
{
  protected:
    void SetUp() override
    {
        ModuleTest::SetUp();
        ASSERT_EQ(zel_http_init(), 0u);
        DnsClearCache();
        SetUseHostNameFlag(1);
        SetUserServerDomianUrl("");
        SetTimeouts(5, 20);
        LoginSettingsUpdate([](LoginSettings &s) {
            std::memset(&s.header, 0, sizeof(s.header));
            std::memset(&s.proxy, 0, sizeof(s.proxy));
        });
    }
    void TearDown() override
    {
        StopSendHeartBeatTimer();
        (void)SetGuaranteedIpAddressesList("");
        SetUseHostNameFlag(1);
        ModuleTest::TearDown();
    }
    zelsim::Server &Add(const std::string &address)
    {
        zelsim::Server &server = StartServer(address, port_);
        port_ = server.port();
        return server;
    }
    std::string Url(const std::string &host, const std::string &path) const
    {
        return "https://" + host + ":" + std::to_string(port_) + path;
    }
    // Trust the servers, verify peer (host names per send).
    void Trust()
    {
        g_port = static_cast<uint32_t>(port_);
        LoginSettingsSetInitTls(CaBundle().c_str(), 1);
    }

  private:
    int port_ = 0;
};

TEST_F(LoginCommonSender, WalkRemembersTheAddressAndTheNextSendGoesStraightToIt)
{
    zelsim::Server &s4 = Add("127.0.0.4");
    zelsim::Server &s5 = Add("127.0.0.5");
    Trust();
    s4.SetDefault(zelsim::Reply{});
    s5.SetDefault(zelsim::Reply{});
    // The name does not resolve; the DNS layer knows four addresses, of
    // which 127.0.0.2 and 127.0.0.3 have no server.
    ASSERT_EQ(SetGuaranteedIpAddressesList("usg.test.invalid=127.0.0.2,127.0.0.3,127.0.0.4,127.0.0.5"), 0u);

    Answer first = SignInSend(Url(kDomain, "/v1/usg/acs/auth"));
    ASSERT_EQ(first.ret, 0u);
    EXPECT_EQ(first.status, 200u);
    EXPECT_STREQ(first.host, "127.0.0.4");
    EXPECT_EQ(GetRememberedAddress(), "127.0.0.4");
    EXPECT_EQ(GetUseHostNameFlag(), 0u);
    ASSERT_EQ(CountPath(s4, "/v1/usg/acs/auth"), 1u);
    // Connected to the address, but TLS and Host stayed on the name.
    EXPECT_EQ(s4.Requests()[0].Header("Host").rfind(kDomain, 0), 0u);
    EXPECT_STREQ(first.local, "127.0.0.1");

    // The next send of the sign-in goes to the remembered address at once,
    // without walking: 127.0.0.5 never sees anything.
    Answer second = SignInSend(Url(kDomain, "/v1/usg/acs/ap/userservicedata"));
    ASSERT_EQ(second.ret, 0u);
    EXPECT_STREQ(second.host, "127.0.0.4");
    EXPECT_EQ(CountPath(s4, "/v1/usg/acs/ap/userservicedata"), 1u);
    EXPECT_EQ(CountPath(s5, "/v1/usg/acs/auth") + CountPath(s5, "/v1/usg/acs/ap/userservicedata"), 0u);

    // Another host name is not redirected to the address found for this one.
    Answer other = PlainSend(Url("localhost", "/v1/other"));
    EXPECT_EQ(other.ret, ZEL_HTTP_E_CONNECT); // nothing listens on 127.0.0.1
}

TEST_F(LoginCommonSender, WalkSkipsThePrimaryAddressAndThoseTheHeartbeatMarkedDead)
{
    zelsim::Server &s1 = Add("127.0.0.1");
    zelsim::Server &s3 = Add("127.0.0.3");
    zelsim::Server &s4 = Add("127.0.0.4");
    Trust();
    const std::string api = "/v1/usg/acs/auth";
    const std::string beat = "/v1/usg/acs/heartbeat";
    zelsim::Reply stall;
    stall.stall = true;
    s1.SetCase("", api, stall);               // the name's own address hangs
    s1.SetCase("GET", beat, zelsim::Reply{}); // but its heartbeat is fine
    s3.SetCase("", api, zelsim::Reply{});     // would answer the request ...
    s3.SetCase("GET", beat, Status(500));     // ... but its probe fails
    s4.SetCase("", api, zelsim::Reply{});
    s4.SetCase("GET", beat, Status(429)); // busy is still alive
    // "localhost" resolves to 127.0.0.1; 127.0.0.2 has no server.
    ASSERT_EQ(SetGuaranteedIpAddressesList("localhost=127.0.0.2,127.0.0.3,127.0.0.4"), 0u);

    // The name's attempt ends by its request time-out; the probes, sent two
    // seconds after the start, have long been answered by then.
    SetTimeouts(5, 8);
    auto pending = std::async(std::launch::async, [&] { return SignInSend(Url("localhost", api)); });
    ASSERT_TRUE(s1.WaitForStalled(1, 10000));
    // The health table announces no change: polled.
    ASSERT_TRUE(zeltest::PollUntil(
        [] { return LoginHealthIsDead("127.0.0.2") != 0 && LoginHealthIsDead("127.0.0.3") != 0; }, 6s));
    ASSERT_TRUE(s4.WaitForRequests(1, 1000)); // its probe was answered too
    EXPECT_EQ(LoginHealthIsDead("127.0.0.4"), 0u);
    EXPECT_EQ(LoginHealthIsDead("127.0.0.1"), 0u);

    ASSERT_EQ(pending.wait_for(15s), std::future_status::ready);
    Answer a = pending.get();
    ASSERT_EQ(a.ret, 0u);
    EXPECT_STREQ(a.host, "127.0.0.4");
    EXPECT_EQ(CountPath(s1, api), 1u); // the primary address is not tried again
    EXPECT_EQ(CountPath(s3, api), 0u); // the dead address is skipped
    EXPECT_EQ(CountPath(s4, api), 1u);
}

TEST_F(LoginCommonSender, IPv6AddressesAreBracketedInUrlsAndComparedBare)
{
    zelsim::Server &v6 = Add("::1");
    Trust();
    v6.SetCase("", "/v1/usg/acs/auth", zelsim::Reply{});
    v6.SetCase("GET", "/v1/usg/acs/heartbeat", Status(500));
    ASSERT_EQ(SetGuaranteedIpAddressesList("usg.test.invalid=[::1]"), 0u);

    Answer a = SignInSend(Url(kDomain, "/v1/usg/acs/auth"));
    ASSERT_EQ(a.ret, 0u);
    EXPECT_STREQ(a.host, "::1");
    EXPECT_EQ(GetRememberedAddress(), "::1");
    // The timer goes on after an address walk: its probe of "[::1]" reaches
    // the server, and the failed answer marks the bare address dead.
    ASSERT_TRUE(v6.WaitForRequests(2, 6000));
    ASSERT_TRUE(zeltest::PollUntil([] { return LoginHealthIsDead("::1") != 0; }, 2s)); // no notification
    EXPECT_EQ(CountPath(v6, "/v1/usg/acs/heartbeat"), 1u);
}

TEST_F(LoginCommonSender, InterruptReleasesTheSignInSend)
{
    zelsim::Server &s1 = Add("127.0.0.1");
    Trust();
    zelsim::Reply stall;
    stall.stall = true;
    s1.SetDefault(stall);
    const std::string url = Url("127.0.0.1", "/v1/usg/acs/auth");

    auto pending = std::async(std::launch::async, [&] { return SignInSend(url); });
    ZEL_CFG_LOGIN_INTERRUPT_S record{};
    // The configuration store announces no change of an item: polled.
    ASSERT_TRUE(zeltest::PollUntil(
        [&] {
            std::memset(&record, 0, sizeof(record));
            ZelGetGlobalCfg(CFG_LOGIN_INTERRUPT, &record, sizeof(record));
            return record.slots[0].in_use == 1;
        },
        10s));
    ASSERT_TRUE(s1.WaitForStalled(1, 10000));
    // Another library stops the sign-in: flag, then release what it finds.
    record.interrupt = 1;
    ZelSetGlobalCfg(CFG_LOGIN_INTERRUPT, &record, sizeof(record));
    EXPECT_EQ(zel_http_release_handle(record.slots[0].handle), 0u);

    ASSERT_EQ(pending.wait_for(5s), std::future_status::ready);
    Answer a = pending.get();
    EXPECT_EQ(a.ret, LOGIN_E_ERR_LOGIN_INTERRUPTED);
    EXPECT_EQ(GetReturnCode(a.ret, a.status, &a.body, 1), LOGIN_E_ERR_LOGIN_INTERRUPTED);
    std::memset(&record, 0, sizeof(record));
    ZelGetGlobalCfg(CFG_LOGIN_INTERRUPT, &record, sizeof(record));
    EXPECT_EQ(record.interrupt, 1u);
    for (const ZEL_CFG_INTERRUPT_SLOT_S &slot : record.slots) {
        EXPECT_EQ(slot.in_use, 0u); // the send cleared its slots
    }

    // With the flag already set, the next sign-in send never reaches the
    // server.
    s1.ClearLog();
    Answer b = SignInSend(url);
    EXPECT_EQ(b.ret, LOGIN_E_ERR_LOGIN_INTERRUPTED);
    EXPECT_TRUE(s1.Requests().empty());
}

TEST_F(LoginCommonSender, InitTimeoutsApplyToAStallingServer)
{
    zelsim::Server &s1 = Add("127.0.0.1");
    Trust();
    zelsim::Reply stall;
    stall.stall = true;
    s1.SetDefault(stall);
    SetTimeouts(1, 1);
    Answer a = PlainSend(Url("127.0.0.1", "/v1/usg/acs/nonce"));
    EXPECT_EQ(a.ret, ZEL_HTTP_E_TIMEOUT);
    EXPECT_EQ(GetReturnCode(a.ret, a.status, &a.body, 1), LOGIN_E_ERR_TIMEOUT);
    EXPECT_EQ(s1.Stalled(), 1u);
}

TEST_F(LoginCommonSender, TooManyRequestsCarriesRetryAfter)
{
    zelsim::Server &s1 = Add("127.0.0.1");
    Trust();
    zelsim::Reply busy = Status(429);
    busy.body = R"({"error_code":"USG.10429","error_msg":"slow down","request_id":"r"})";
    busy.headers = {{"Retry-After", "17"}};
    s1.SetDefault(busy);
    Answer a = SignInSend(Url("127.0.0.1", "/v1/usg/acs/auth"));
    ASSERT_EQ(a.ret, 0u);
    EXPECT_EQ(a.status, 429u);
    uint32_t seconds = 0;
    EXPECT_EQ(GetRetryTimeFromHeader(a.headers, a.header_count, &seconds), 1u);
    EXPECT_EQ(seconds, 17u);
    EXPECT_EQ(GetReturnCode(a.ret, a.status, &a.body, 1), LOGIN_E_ERR_TOO_MANY_REQUESTS);
    EXPECT_EQ(a.body, nullptr);
}

TEST_F(LoginCommonSender, ServiceUnavailableMovesOnOnlyInLocalDeployment)
{
    zelsim::Server &s2 = Add("127.0.0.2");
    zelsim::Server &s3 = Add("127.0.0.3");
    Trust();
    s2.SetDefault(Status(503));
    s3.SetDefault(Status(200));
    ASSERT_EQ(SetGuaranteedIpAddressesList("usg.test.invalid=127.0.0.2,127.0.0.3"), 0u);
    struct Row {
        int32_t deploy_mode;
        uint32_t want_status;
        const char *want_host;
    };
    const Row rows[] = {{-1, 503, "127.0.0.2"}, {1, 200, "127.0.0.3"}};
    for (const Row &row : rows) {
        ZelSetGlobalInt32Cfg(CFG_DEPLOY_MODE, row.deploy_mode);
        SetUseHostNameFlag(1);
        Answer a = PlainSend(Url(kDomain, "/v1/usg/acs/ap/userservicedata"));
        EXPECT_EQ(a.ret, 0u) << row.deploy_mode;
        EXPECT_EQ(a.status, row.want_status) << row.deploy_mode;
        EXPECT_STREQ(a.host, row.want_host) << row.deploy_mode;
    }
}

struct AlertSink {
    int calls = 0;
    ZEL_CFG_TRANSFER_ALERT_S last{};
};

void OnAlert(uint32_t, const void *record, uint32_t size, void *user)
{
    auto *sink = static_cast<AlertSink *>(user);
    ++sink->calls;
    std::memcpy(&sink->last, record, std::min<size_t>(size, sizeof(sink->last)));
}

TEST_F(LoginCommonSender, CertificateForAnotherNameRaisesTheTransferAlert)
{
    zelsim::Server &s2 = Add("127.0.0.2");
    Trust();
    s2.SetDefault(Status(200));
    // The address is reached, but its certificate does not name this host.
    ASSERT_EQ(SetGuaranteedIpAddressesList("evil.test.invalid=127.0.0.2"), 0u);
    AlertSink sink;
    ZelRegisterGlobalCfgCallback(CFG_TRANSFER_ALERT, OnAlert, &sink);
    const std::string url = Url("evil.test.invalid", "/v1/usg/acs/auth");
    Answer a = PlainSend(url);
    EXPECT_EQ(a.ret, LOGIN_HTTP_RESULT_ALERT);
    ASSERT_EQ(sink.calls, 1);
    EXPECT_EQ(sink.last.result, LOGIN_HTTP_RESULT_ALERT);
    EXPECT_EQ(std::string(sink.last.url), url);
    EXPECT_EQ(GetReturnCode(a.ret, a.status, &a.body, 1), LOGIN_E_ERR_HTTP_RESULT_304);
    EXPECT_TRUE(s2.Requests().empty()); // nothing was sent to it
}

TEST_F(LoginCommonSender, DomainSecondChanceOnlyForTheDomainsOwnAddress)
{
    zelsim::Server &s4 = Add("127.0.0.4");
    zelsim::Server &s5 = Add("127.0.0.5");
    Trust();
    zelsim::Reply stall;
    stall.stall = true;
    // Probes stay good throughout, so no walk here depends on their timing.
    s4.SetCase("GET", "/v1/usg/acs/heartbeat", zelsim::Reply{});
    s5.SetCase("GET", "/v1/usg/acs/heartbeat", zelsim::Reply{});
    s4.SetCase("", "/a", stall);
    s4.SetCase("", "/ok", zelsim::Reply{});
    s5.SetCase("", "/a", zelsim::Reply{});
    s5.SetCase("", "/b", stall);
    ASSERT_EQ(SetGuaranteedIpAddressesList("usg.test.invalid=127.0.0.2,127.0.0.3,127.0.0.4,127.0.0.5"), 0u);
    SetUserServerDomianUrl(kDomain);
    SetTimeouts(1, 1);

    // The walk finds 127.0.0.4 for the domain; the sign-in then ends.
    ASSERT_EQ(PlainSend(Url(kDomain, "/ok")).ret, 0u);
    SetUseHostNameFlag(1);

    // A time-out at an address that is not the domain's: no second chance.
    Answer other = PlainSend(Url("127.0.0.5", "/b"));
    EXPECT_EQ(other.ret, ZEL_HTTP_E_TIMEOUT);
    EXPECT_EQ(CountPath(s4, "/b"), 0u);

    // A time-out at the domain's address: once more by the domain name,
    // whose walk ends at 127.0.0.5.
    Answer own = PlainSend(Url("127.0.0.4", "/a"));
    EXPECT_EQ(own.ret, 0u);
    EXPECT_STREQ(own.host, "127.0.0.5");
    EXPECT_EQ(CountPath(s5, "/a"), 1u);

    // Never in local deployment.
    ZelSetGlobalInt32Cfg(CFG_DEPLOY_MODE, 1);
    SetUseHostNameFlag(1);
    Answer local = PlainSend(Url("127.0.0.5", "/b"));
    EXPECT_EQ(local.ret, ZEL_HTTP_E_TIMEOUT);
    EXPECT_EQ(CountPath(s5, "/b"), 2u); // this send's own attempt only
}

TEST_F(LoginCommonSender, CommonHeadersOnTheWire)
{
    zelsim::Server &s1 = Add("127.0.0.1");
    Trust();
    s1.SetDefault(zelsim::Reply{});
    const std::string url = Url("127.0.0.1", "/v1/usg/acs/nonce");
    tagHTTP_HEADER mine;
    ASSERT_EQ(addHeader(&mine, "User-Agent", "CallerAgent/2"), 1u);

    // Without client header values nothing is added.
    ASSERT_EQ(PlainSend(url).ret, 0u);
    LoginSettingsUpdate([](LoginSettings &s) {
        std::strcpy(s.header.version, "5.1.0");
        std::strcpy(s.header.app_id, "app-7");
        std::strcpy(s.header.os_name, "linux");
        std::strcpy(s.header.device_model, "room-x");
        std::strcpy(s.header.user_agent, "ModuleAgent/1");
    });
    ASSERT_EQ(PlainSend(url).ret, 0u);
    ASSERT_EQ(PlainSend(url, &mine, 1).ret, 0u);

    std::vector<zelsim::LoggedRequest> log = s1.Requests();
    ASSERT_EQ(log.size(), 3u);
    EXPECT_EQ(log[0].Header("x-request-terminal-version"), "");
    EXPECT_NE(log[0].Header("user-agent"), "ModuleAgent/1");
    EXPECT_EQ(log[1].Header("x-request-terminal-version"), "5.1.0");
    EXPECT_EQ(log[1].Header("x-request-terminal-appid"), "app-7");
    EXPECT_EQ(log[1].Header("x-request-terminal-platform"), "linux");
    EXPECT_EQ(log[1].Header("x-request-terminal-devicemodel"), "room-x");
    EXPECT_EQ(log[1].Header("user-agent"), "ModuleAgent/1");
    EXPECT_EQ(log[2].Header("x-request-terminal-version"), "5.1.0");
    EXPECT_EQ(log[2].Header("user-agent"), "CallerAgent/2");
    size_t agents = 0;
    for (const auto &h : log[2].headers) {
        agents += strcasecmp(h.first.c_str(), "user-agent") == 0 ? 1 : 0;
    }
    EXPECT_EQ(agents, 1u);
}

// Completions of the asynchronous sends below, on the transfer thread.
struct AsyncOutcome {
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<std::pair<uint32_t, uint32_t>> codes; // user word, mapped code
};
AsyncOutcome g_async;

uint32_t OnAsyncDone(ZEL_HTTP_HANDLE handle, uint32_t result, const HTTP_RESPONSE_S *response,
                     uint32_t user_word)
{
    uint32_t code =
        HandleAndGetErrnoFromHttpRetExt(handle, result, response != nullptr ? response->status : 0);
    std::lock_guard<std::mutex> lock(g_async.mutex);
    g_async.codes.emplace_back(user_word, code);
    g_async.changed.notify_all();
    return 0;
}

TEST_F(LoginCommonSender, AsynchronousSendsMapTheirOutcomeAndRaiseTheAlert)
{
    zelsim::Server &s1 = Add("127.0.0.1");
    zelsim::Server &s6 = Add("127.0.0.6"); // not named in its certificate
    s1.SetDefault(Status(423));
    s6.SetDefault(zelsim::Reply{});
    Trust();
    // The application asked for the host-name check on every send.
    HTTP_TLS_PARAM_S tls{};
    std::strcpy(tls.ca_cert_path, CaBundle().c_str());
    tls.verify_mode = 1;
    tls.verify_server_mode = 1;
    HTTP_PROTECTED_PARAM_S stored{};
    ASSERT_EQ(zel_http_encrypt_tls_param(&tls, &stored), 0u);
    LoginSettingsUpdate([&](LoginSettings &s) { s.tls = stored; });
    AlertSink sink;
    ZelRegisterGlobalCfgCallback(CFG_TRANSFER_ALERT, OnAlert, &sink);
    {
        std::lock_guard<std::mutex> lock(g_async.mutex);
        g_async.codes.clear();
    }

    char id1[LOGIN_REQUEST_ID_SIZE] = {};
    char id6[LOGIN_REQUEST_ID_SIZE] = {};
    const std::string locked = Url("127.0.0.1", "/v1/usg/acs/version");
    const std::string forged = Url("127.0.0.6", "/v1/usg/acs/version");
    ASSERT_EQ(HTTP_AsynSend(locked.c_str(), nullptr, 0, ZEL_HTTP_METHOD_GET, nullptr, 0, OnAsyncDone,
                            "QueryVersion", 1, id1, 7, 30, 0),
              0u);
    ASSERT_EQ(HTTP_AsynSend(forged.c_str(), nullptr, 0, ZEL_HTTP_METHOD_GET, nullptr, 0, OnAsyncDone,
                            "QueryVersion", 6, id6, 0, 0, 0),
              0u);
    EXPECT_EQ(std::strlen(id1), 32u);

    std::unique_lock<std::mutex> lock(g_async.mutex);
    ASSERT_TRUE(g_async.changed.wait_for(lock, 10s, [] { return g_async.codes.size() == 2; }));
    for (const auto &[word, code] : g_async.codes) {
        EXPECT_EQ(code, word == 1 ? LOGIN_E_ERR_LOCKED : LOGIN_E_ERR_HTTP_RESULT_304) << word;
    }
    EXPECT_EQ(sink.calls, 1);
    EXPECT_EQ(std::string(sink.last.url), forged);
    EXPECT_EQ(CountPath(s1, "/v1/usg/acs/version"), 1u);
    EXPECT_TRUE(s6.Requests().empty());
}

std::string ReadAllLogs(const std::string &dir)
{
    std::string all;
    for (const auto &entry : std::filesystem::directory_iterator(dir)) {
        all += zeltest::ReadFile(entry.path().string());
    }
    return all;
}

TEST_F(LoginCommonSender, SecretsNeverReachTheLog)
{
    zelsim::Server &s1 = Add("127.0.0.1");
    Trust();
    const std::string token = "eyTOKENz81NzQ0OTk3ZmFmZTk";
    zelsim::Reply answer = Status(401);
    answer.body = R"({"error_code":"USG.10401","error_msg":"expired","request_id":"r1","accessToken":")" +
                  token + R"(","refresh_token":")" + token + R"("})";
    s1.SetDefault(answer);
    zeltest::TempDir logs;
    ASSERT_EQ(UpdateLogConfig("native_sdk", (logs.path() + "/native_sdk.txt").c_str(), 4096, LOG_LEVEL_DEBUG),
              0u);
    ASSERT_EQ(Track_SetLog(LOG_LEVEL_DEBUG, 4096, logs.path().c_str()), 0u);

    // A send through a proxy that refuses: its password and user must not
    // show, and its address only masked.
    HTTP_PROXY_PARAM_S proxy{};
    std::strcpy(proxy.server_uri, "http://127.0.0.7:1");
    proxy.server_port = 1;
    std::strcpy(proxy.user_name, "proxyUserQ7");
    std::strcpy(proxy.password, "Pr0xyPassw0rd!");
    HTTP_PROTECTED_PARAM_S stored{};
    ASSERT_EQ(zel_http_encrypt_proxy_param(&proxy, &stored), 0u);
    LoginSettingsUpdate([&](LoginSettings &s) { s.proxy = stored; });
    Answer through_proxy = PlainSend(Url("127.0.0.1", "/v1/usg/acs/auth"));
    EXPECT_NE(through_proxy.ret, 0u);

    // A failed sign-in answer carries tokens: tracked and mapped.
    LoginSettingsUpdate([](LoginSettings &s) { std::memset(&s.proxy, 0, sizeof(s.proxy)); });
    Answer refused = SignInSend(Url("127.0.0.1", "/v1/usg/acs/auth"));
    ASSERT_EQ(refused.ret, 0u);
    EXPECT_EQ(GetReturnCode(refused.ret, refused.status, &refused.body, 1), 200010401u);
    zel_commlib_log_stop();

    const std::string all = ReadAllLogs(logs.path());
    ASSERT_NE(all.find("http request error"), std::string::npos); // the lines are there
    ASSERT_NE(all.find("secure func return ulRet"), std::string::npos);
    EXPECT_EQ(all.find("Pr0xyPassw0rd!"), std::string::npos);
    EXPECT_EQ(all.find("proxyUserQ7"), std::string::npos);
    EXPECT_EQ(all.find("127.0.0.7"), std::string::npos);
    EXPECT_EQ(all.find(token), std::string::npos);
}

} // namespace
