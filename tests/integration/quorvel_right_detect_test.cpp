// Signal-proxy detection: the proxies of a sign-in result are probed over
// real HTTPS (simulator servers on loopback) and the sites are rewritten to
// the ones that answered.
#include "recovery/quorvel_right_detect.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "module_fixture.h"
#include "signin/quorvel_right.h"
#include "sim_server.h"
#include "zel_cfg.h"
#include "zel_login/zel_login.h"

namespace
{

using namespace std::chrono_literals;

// Runs the detection on the module's worker against four loopback servers that answer with a fixed
// status or stall. The sites in rst_ are filled in first, then Detect rewrites them in place. The
// tests compare three things afterwards: the sites, the g_stQuorvelCtrl globals, and the request
// log of each server, which shows who was probed. Two tests go around that path: one hands
// completions to the notify function itself, the other checks the address splitting alone.
zelsim::Reply Answer(int status, bool stall = false)
{
    zelsim::Reply reply;
    reply.status = status;
    reply.body = "{}";
    reply.stall = stall;
    return reply;
}

const char kHeartbeat[] = "/v1/usg/acs/heartbeat";
const char kProbing[] = "/v1/mmc/control/reliability/probing";

// N is deduced from the field, so longer text is cut to N - 1 characters and still terminated. It
// takes real arrays only, not pointers.
template <size_t N> void Put(char (&field)[N], const std::string &text)
{
    std::snprintf(field, N, "%s", text.c_str());
}

// Indexes into servers_, in the order SetUp starts them. Proxy also derives the address from the
// value, so the enum and the address list must change together.
enum { kGlobal, kRegion, kWebsocket, kOther };

class QuorvelRightDetect : public zeltest::ModuleTest
{
  protected:
    void SetUp() override
    {
        ModuleTest::SetUp();
        for (const char *address : {"127.0.0.2", "127.0.0.3", "127.0.0.4", "127.0.0.5"}) {
            StartServer(address).SetDefault(Answer(200));
        }
        // A fatal failure inside a helper ends only that helper. This stops SetUp before the
        // module starts with a server absent.
        ASSERT_FALSE(HasFailure());
        ASSERT_NO_FATAL_FAILURE(StartModule());
        rst_ = std::make_unique<LOGIN_S_AUTH_RESULT>();
        // The fallback for the management address when the signal-proxy argument is 1 and no
        // management proxy is in use. The tests touch this module state on the worker.
        RunOnWorker([] {
            Put(g_stNativeServerIp.acServer, "native.test.invalid");
            g_stNativeServerIp.ulPort = 443;
        });
    }

    // The index plus 2 is the last part of the address: kRegion is 1 and gives 127.0.0.3. The port
    // is known only once the server runs, so call this after SetUp has started them.
    std::string Proxy(int which) const
    {
        return std::string("127.0.0.") + std::to_string(which + 2) + ":" +
               std::to_string(servers_[which]->port());
    }
    // One site whose proxies are the four servers' (the fourth as a second,
    // unused entry of the management list).
    void OneSite()
    {
        rst_->num_of_site = 1;
        LOGIN_S_SERVICE_ACCESS_NODE &node = rst_->siteInfo[0].serviceAccessNode;
        // Names under .invalid are reserved and do not resolve, so a direct address left in place
        // is easy to tell from a proxy that was written over it.
        Put(node.globalConfUri, "conf.test.invalid:443");
        Put(node.httpProxyUri, "ctrl.test.invalid:8443");
        Put(node.websocketUri, "wss.test.invalid:443");
        Put(node.globalProxyAddrs, Proxy(kGlobal) + ";" + Proxy(kOther));
        Put(node.regionProxyAddrs, Proxy(kRegion));
        Put(node.websocketProxyAddrs, Proxy(kWebsocket));
        Put(node.yrnProxyAddrs, "yrn.test.invalid:9000;yrn2.test.invalid:9000");
    }
    // The lambda holds references to the arguments and the callers read rst_ right afterwards, so
    // this relies on RunOnWorker returning only when the lambda has finished.
    void Detect(uint32_t accessType, uint32_t signalProxy)
    {
        RunOnWorker([&] { DetectSignalProxyAddress(accessType, rst_.get(), signalProxy); });
    }
    const LOGIN_S_SERVICE_ACCESS_NODE &Node(int site = 0) const
    {
        return rst_->siteInfo[site].serviceAccessNode;
    }
    // One "METHOD path" text per logged request; an empty list means that the server was not
    // probed since its log was last cleared.
    std::vector<std::string> Paths(int which) const
    {
        std::vector<std::string> paths;
        for (const auto &r : servers_[which]->Requests()) {
            paths.push_back(r.method + " " + r.path);
        }
        return paths;
    }

    std::unique_ptr<LOGIN_S_AUTH_RESULT> rst_;
};

TEST_F(QuorvelRightDetect, RewritesTheSitesToTheProxiesThatAnswer)
{
    struct Case {
        const char *name;
        int websocketStatus;
        const char *websocketUri; // "" = cleared; null = the proxy
    } cases[] = {
        {"every proxy answers", 200, nullptr},
        // The management proxy is used, the websocket one is not: the
        // direct websocket address goes as well.
        {"websocket proxy refuses", 503, ""},
    };
    for (const Case &c : cases) {
        *rst_ = LOGIN_S_AUTH_RESULT{};
        // The path checks below compare whole lists. Without clearing, the second round would find
        // two requests at each probed server and fail.
        for (auto &server : servers_) {
            server->ClearLog();
        }
        servers_[kWebsocket]->SetDefault(Answer(c.websocketStatus));
        OneSite();
        Detect(1, 0);

        const LOGIN_S_SERVICE_ACCESS_NODE &node = Node();
        EXPECT_EQ(std::string(node.globalConfUri), Proxy(kGlobal)) << c.name;
        // Host only: the port is cut off here, whereas globalConfUri keeps it.
        EXPECT_STREQ(node.confMngAddr, "127.0.0.2") << c.name;
        EXPECT_EQ(node.confMngAddrFlag, 1u) << c.name;
        EXPECT_EQ(std::string(node.httpProxyUri), Proxy(kRegion)) << c.name;
        EXPECT_EQ(node.confCtrlProxyFlag, 1u) << c.name;
        EXPECT_EQ(std::string(node.websocketUri), c.websocketUri ? c.websocketUri : Proxy(kWebsocket))
            << c.name;
        EXPECT_EQ(rst_->signalProxyFlags[0], 1u) << c.name;
        EXPECT_EQ(rst_->signalProxyFlags[1], 1u) << c.name;
        // The flags run management, control, websocket. The 503 row clears only the last one, so a
        // refusing websocket proxy does not undo the other two.
        EXPECT_EQ(rst_->signalProxyFlags[2], c.websocketUri ? 0u : 1u) << c.name;
        EXPECT_STREQ(rst_->authFailAddr, "127.0.0.2") << c.name;

        std::string valid, yrn;
        uint32_t port = 0, signalProxy = 0;
        // Copies the globals on the worker, so that the comparisons below run on plain locals.
        RunOnWorker([&] {
            valid = g_stQuorvelCtrl.stValidServer.acServer;
            port = g_stQuorvelCtrl.stValidServer.ulPort;
            signalProxy = g_stQuorvelCtrl.ulSignalProxy;
            yrn = g_stQuorvelCtrl.acYrnProxyAddr;
        });
        EXPECT_EQ(valid, "127.0.0.2") << c.name;
        EXPECT_EQ(port, static_cast<uint32_t>(servers_[kGlobal]->port())) << c.name;
        // Expected to be 1 although Detect was given 0.
        EXPECT_EQ(signalProxy, 1u) << c.name;
        EXPECT_EQ(yrn, "yrn.test.invalid:9000") << c.name;

        // Exactly one request each, even when the websocket proxy answers 503: a refusal is not
        // retried. The control proxy is asked on a different path from the other two.
        EXPECT_EQ(Paths(kGlobal), std::vector<std::string>{std::string("GET ") + kHeartbeat}) << c.name;
        EXPECT_EQ(Paths(kRegion), std::vector<std::string>{std::string("GET ") + kProbing}) << c.name;
        EXPECT_EQ(Paths(kWebsocket), std::vector<std::string>{std::string("GET ") + kHeartbeat}) << c.name;
        EXPECT_TRUE(Paths(kOther).empty()) << c.name; // only the first entry is a candidate
    }
}

TEST_F(QuorvelRightDetect, LeavesTheSitesWhenNoProxyAnswersInTime)
{
    // The servers accept the request and hold it, so only the detection's own time limit can end
    // the wait.
    for (auto &server : servers_) {
        server->SetDefault(Answer(200, true));
    }
    OneSite();
    auto start = std::chrono::steady_clock::now();
    Detect(1, 1);
    auto took = std::chrono::steady_clock::now() - start;
    EXPECT_LT(took, 3s);
    // Shows that the probe did arrive; otherwise a connection that failed at once would pass the
    // time check as well.
    EXPECT_TRUE(servers_[kGlobal]->WaitForStalled(1, 1000));

    // With the signal-proxy flag the management address falls back to the
    // native server; everything else stays as the answer gave it.
    const LOGIN_S_SERVICE_ACCESS_NODE &node = Node();
    EXPECT_STREQ(node.globalConfUri, "native.test.invalid:443");
    EXPECT_STREQ(node.httpProxyUri, "ctrl.test.invalid:8443");
    EXPECT_STREQ(node.websocketUri, "wss.test.invalid:443");
    EXPECT_EQ(node.confCtrlProxyFlag, 0u);
    EXPECT_EQ(node.websocketProxyFlag, 0u);
    for (uint32_t flag : rst_->signalProxyFlags) {
        EXPECT_EQ(flag, 0u);
    }
    std::string valid;
    RunOnWorker([&] { valid = g_stQuorvelCtrl.stValidServer.acServer; });
    EXPECT_NE(valid, "127.0.0.2");
}

TEST_F(QuorvelRightDetect, ProbesOnlyWhatTheAccessTypeAndTheCloseWordsAllow)
{
    struct Case {
        const char *name;
        uint32_t accessType;
        uint32_t signalProxy;
        uint32_t closeCtrl, closeMng;
        bool globalProbed, regionProbed;
        const char *confUri;
    } cases[] = {
        {"outer network, signal proxy", 2, 1, 0, 0, false, false, "native.test.invalid:443"},
        {"outer network", 2, 0, 0, 0, false, false, "conf.test.invalid:443"},
        {"both closed", 1, 0, 1, 1, false, false, "conf.test.invalid:443"},
        {"control closed", 1, 0, 1, 0, true, false, nullptr},
        {"management closed, signal proxy", 1, 1, 0, 1, false, true, "native.test.invalid:443"},
    };
    for (const Case &c : cases) {
        *rst_ = LOGIN_S_AUTH_RESULT{};
        for (auto &server : servers_) {
            server->ClearLog();
        }
        // Control comes first, management second. The management word also governs the websocket
        // probe: with {1, 0} the global and websocket servers are asked and the region server is
        // not.
        uint32_t words[2] = {c.closeCtrl, c.closeMng};
        ZelSetGlobalCfg(CFG_SIGNAL_PROXY_CLOSE, words, sizeof(words));
        OneSite();
        Detect(c.accessType, c.signalProxy);

        EXPECT_EQ(!Paths(kGlobal).empty(), c.globalProbed) << c.name;
        EXPECT_EQ(!Paths(kWebsocket).empty(), c.globalProbed) << c.name;
        EXPECT_EQ(!Paths(kRegion).empty(), c.regionProbed) << c.name;
        // A null confUri stands for the management proxy. When it is not probed, the signal-proxy
        // argument decides: 1 gives the native server, 0 leaves the configured address.
        EXPECT_EQ(std::string(Node().globalConfUri), c.confUri ? c.confUri : Proxy(kGlobal)) << c.name;
        EXPECT_EQ(std::string(Node().httpProxyUri),
                  c.regionProbed ? Proxy(kRegion) : "ctrl.test.invalid:8443")
            << c.name;
        // A close word serves one sign-in.
        uint32_t after[2] = {7, 7};
        // The array starts at 7, so a read that wrote nothing could not pass for a cleared word.
        ZelGetGlobalCfg(CFG_SIGNAL_PROXY_CLOSE, after, sizeof(after));
        if (c.accessType == 1) {
            EXPECT_EQ(after[0], 0u) << c.name;
            EXPECT_EQ(after[1], 0u) << c.name;
        }
    }
}

TEST_F(QuorvelRightDetect, LocalDeploymentSwapsTheSitesWhenOnlyTheOtherRegionProxyAnswers)
{
    ZelSetGlobalInt32Cfg(CFG_DEPLOY_MODE, 1);
    // The chosen site's proxy refuses while the fourth server keeps the 200 from SetUp, which
    // leaves site-b as the one with a working control proxy.
    servers_[kRegion]->SetDefault(Answer(503));
    rst_->num_of_site = 2;
    Put(rst_->siteInfo[0].siteId, "site-a");
    rst_->siteInfo[0].priority = 1; // chosen
    Put(rst_->siteInfo[0].serviceAccessNode.regionProxyAddrs, Proxy(kRegion));
    Put(rst_->siteInfo[0].serviceAccessNode.httpProxyUri, "ctrl-a.test.invalid:8443");
    Put(rst_->siteInfo[1].siteId, "site-b");
    rst_->siteInfo[1].priority = 2;
    Put(rst_->siteInfo[1].serviceAccessNode.regionProxyAddrs, Proxy(kOther));
    Put(rst_->siteInfo[1].serviceAccessNode.httpProxyUri, "ctrl-b.test.invalid:8443");
    Detect(1, 0);

    EXPECT_EQ(Paths(kRegion), std::vector<std::string>{std::string("GET ") + kProbing});
    EXPECT_EQ(Paths(kOther), std::vector<std::string>{std::string("GET ") + kProbing});
    EXPECT_STREQ(rst_->siteInfo[0].siteId, "site-b");
    EXPECT_STREQ(rst_->siteInfo[1].siteId, "site-a");
    EXPECT_EQ(rst_->siteInfo[0].priority, 1u); // priorities keep their places
    EXPECT_EQ(rst_->siteInfo[1].priority, 2u);
    EXPECT_EQ(std::string(Node(0).httpProxyUri), Proxy(kOther));
    // Each site takes its own proxy along in the swap, and site-a is rewritten too although its
    // proxy refused.
    EXPECT_EQ(std::string(Node(1).httpProxyUri), Proxy(kRegion));
    EXPECT_EQ(rst_->signalProxyFlags[1], 1u);
    // Neither site lists a management proxy here, so only the control flag can be set.
    EXPECT_EQ(rst_->signalProxyFlags[0], 0u);
}

TEST_F(QuorvelRightDetect, CompletionOfAnEarlierDetectionIsIgnored)
{
    // Stalled servers keep the real probes from reporting success, so the flags checked below come
    // from the completions made by hand.
    for (auto &server : servers_) {
        server->SetDefault(Answer(200, true));
    }
    const std::vector<SignalProxyCandidate> candidates = {{Proxy(kRegion), SIGNAL_PROXY_KIND_REGION}};
    // Reports the global kind although the only candidate is a region one: globalOk can then come
    // from nowhere but this result.
    NET_DETECT_RESULT_S ok{1, SIGNAL_PROXY_KIND_GLOBAL, 200, 5, "127.0.0.2", 443};
    // Only the sequence text differs between the calls, so it alone decides whether a completion
    // counts.
    auto complete = [&](const std::string &sn) {
        NET_DETECT_COMPLETION_S completion{};
        std::snprintf(completion.sn, sizeof(completion.sn), "%s", sn.c_str());
        completion.result_count = 1;
        completion.results = &ok;
        QuorvelSignalProxyDetectNotify(&completion);
    };

    RunOnWorker([&] { ASSERT_EQ(QuorvelSignalProxyDetect(candidates), 0u); });
    const std::string first = GetSignalProxyDetectState().sn;
    ASSERT_EQ(first.size(), 8u);
    complete("stale");
    EXPECT_FALSE(GetSignalProxyDetectState().globalOk);
    EXPECT_FALSE(GetSignalProxyDetectState().done);

    // A new detection takes a new sequence text before it clears the flags:
    // the first one's completion no longer counts.
    RunOnWorker([&] { ASSERT_EQ(QuorvelSignalProxyDetect(candidates), 0u); });
    const std::string second = GetSignalProxyDetectState().sn;
    EXPECT_NE(second, first);
    // Arrives while the second detection is current, the case of a late answer: its text was valid
    // once but must change nothing now.
    complete(first);
    EXPECT_FALSE(GetSignalProxyDetectState().globalOk);
    EXPECT_FALSE(GetSignalProxyDetectState().done);

    complete(second);
    SignalProxyDetectState state = GetSignalProxyDetectState();
    EXPECT_TRUE(state.globalOk);
    EXPECT_TRUE(state.done);
    EXPECT_TRUE(state.result);
    EXPECT_FALSE(state.regionOk);
}

// A port that is missing, 0, above 65535 or not a number gives the default 443, and the host is
// kept. Several colons without brackets are all host: cutting "::1" at its last colon would give
// port 1.
TEST(QuorvelRightDetectAddress, SplitsHostAndPortKeepingIpv6Brackets)
{
    struct Case {
        const char *text;
        const char *host;
        uint32_t port;
    } cases[] = {
        {"proxy.test.invalid:8443", "proxy.test.invalid", 8443},
        {"proxy.test.invalid", "proxy.test.invalid", 443},
        {"127.0.0.2:0", "127.0.0.2", 443},
        {"127.0.0.2:70000", "127.0.0.2", 443},
        {"127.0.0.2:x", "127.0.0.2", 443},
        {"[::1]:8443", "[::1]", 8443},
        {"[::1]", "[::1]", 443},
        {"::1", "::1", 443},
    };
    for (const Case &c : cases) {
        std::string host;
        // No row expects 0, so a port left unwritten would show up as a failure.
        uint32_t port = 0;
        SplitHostPort(c.text, 443, &host, &port);
        EXPECT_EQ(host, c.host) << c.text;
        EXPECT_EQ(port, c.port) << c.text;
    }
}

} // namespace
