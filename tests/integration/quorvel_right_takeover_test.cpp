// Global fault detection and the local take-over probe cycle, against
// take-over servers of the simulator on loopback (real HTTPS).
#include "recovery/quorvel_right_takeover.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "core/login_main.h"
#include "core/login_msg.h"
#include "module_fixture.h"
#include "signin/quorvel_right.h"
#include "sim_server.h"
#include "test_env.h"
#include "zel_cfg.h"
#include "zel_login/zel_login.h"

namespace
{

using namespace std::chrono_literals;
using zeltest::RecordedEvent;

// delayMs holds the answer back on the server. The tests use it to fix the order in which the
// answers reach the module.
zelsim::Reply Answer(int status, const std::string &body, int delayMs = 0)
{
    zelsim::Reply reply;
    reply.status = status;
    reply.body = body;
    reply.delay_ms = delayMs;
    return reply;
}

// The value goes into the JSON unquoted, so the caller picks its type: true gives a boolean, 1 a
// number, and a value that brings its own quotes a string.
std::string ProbeAnswer(const char *value)
{
    return std::string("{\"local_takeover\":") + value + "}";
}

const char kProbePath[] = "/v1/mms/mcs/takeover/probe";
const char kDetectPath[] = "/v1/usg/acs/heartbeat";

// The answers the current cycle still waits for, as the worker left them
// after the last step it took (the cycle state lives on the worker).
zeltest::Watched<size_t> g_outstanding;

// The module's own handling of a probe answer, then the count it left.
uint32_t CountingProbeCheck(void *body)
{
    // The module's handler runs first, so the stored count already covers this answer. The lookup
    // has to give the module's own entry and not this override, or the call would recurse.
    const uint32_t ret = LoginFindHandler(LOGIN_E_EVT_GLOBAL_MCS_PROBE_CHECK)->handler(body);
    g_outstanding.store(TakeoverOutstandingProbes());
    return ret;
}

// Runs the module against four probe servers and mirrors the worker's outstanding count into
// g_outstanding. A test can then wait for the end of a cycle instead of sleeping.
class QuorvelRightTakeover : public zeltest::ModuleTest
{
  protected:
    void SetUp() override
    {
        ModuleTest::SetUp();
        // The fourth server shares the first one's address on another port.
        for (const char *address : {"127.0.0.2", "127.0.0.3", "127.0.0.4", "127.0.0.2"}) {
            StartServer(address);
        }
        // A failed check inside StartServer does not leave SetUp by itself. This stops here,
        // before the module starts without its servers.
        ASSERT_FALSE(HasFailure());
        ASSERT_NO_FATAL_FAILURE(StartModule());
        // Installed before any cycle starts, so that no probe answer goes by uncounted.
        LoginSetHandlerOverrideForTest(LOGIN_E_EVT_GLOBAL_MCS_PROBE_CHECK, CountingProbeCheck);
    }

    // One host:port entry. Several entries are joined with ";" to form the take-over server text.
    static std::string Entry(const char *host, const zelsim::Server &server)
    {
        return std::string(host) + ":" + std::to_string(server.port());
    }
    void SetTakeoverServer(const std::string &text)
    {
        // The length includes the terminating NUL.
        ZelSetGlobalCfg(CFG_LOCAL_TAKEOVER_SERVER, text.c_str(), static_cast<uint32_t>(text.size() + 1));
    }
    // All three servers, as the take-over server text.
    void UseAllServers()
    {
        SetTakeoverServer(Entry("127.0.0.2", *servers_[0]) + ";" + Entry("127.0.0.3", *servers_[1]) + ";" +
                          Entry("127.0.0.4", *servers_[2]));
    }
    // With verifyCode 0 the outcome is expected as a probe result event. With 1 the cycle belongs
    // to the verify-code request kept before, and its outcome goes to that request.
    void StartCycle(uint32_t verifyCode = 0)
    {
        TakeoverProbeInfo info;
        info.account = "alice@example.test";
        RunOnWorker([&] {
            SendMcsTakeoverProbeImpl(info, 0, verifyCode);
            // Stored in the same worker step that starts the cycle. Otherwise the 0 left by the
            // previous cycle could end WaitAllAnswered before the first answer of this one.
            g_outstanding.store(TakeoverOutstandingProbes());
        });
    }
    // Waits until the worker has taken every answer of the current cycle.
    static bool WaitAllAnswered()
    {
        return g_outstanding.Wait([](size_t left) { return left == 0; });
    }
};

// Checks that a yes wins wherever it stands in the list and whenever it arrives, and that a no is
// reported once all addresses have said no. In both cases there is a single result event.
TEST_F(QuorvelRightTakeover, CycleReportsTheFirstYesOnceWhateverTheOrder)
{
    struct Case {
        const char *name;
        const char *answers[3];
        // Milliseconds. With {0, 400, 400} the yes decides the cycle while two answers are still
        // open; with {0, 0, 400} the yes comes last.
        int delays[3];
        int statuses[3];
        const char *yesHost; // null: every address says no
    } cases[] = {
        {"no, no, yes", {"false", "false", "true"}, {0, 0, 400}, {200, 200, 200}, "127.0.0.4"},
        {"yes, no, no", {"true", "false", "false"}, {0, 400, 400}, {200, 200, 200}, "127.0.0.2"},
        {"no, no, no", {"false", "false", "false"}, {0, 0, 0}, {200, 200, 200}, nullptr},
        // Only the boolean true says yes; a failed probe says no.
        {"text, number, failure", {"\"true\"", "1", "true"}, {0, 0, 0}, {200, 200, 503}, nullptr},
    };
    for (const Case &c : cases) {
        // Events and request logs are cleared for each case, because the checks below count
        // exactly one result and one request per server.
        Events().Clear();
        for (int i = 0; i < 3; ++i) {
            zelsim::Reply reply = Answer(c.statuses[i], ProbeAnswer(c.answers[i]), c.delays[i]);
            servers_[i]->ClearLog();
            servers_[i]->SetCase("POST", kProbePath, reply);
        }
        UseAllServers();
        StartCycle();
        ASSERT_TRUE(Events().WaitFor(LOGIN_E_EVT_GLOBAL_MCS_PROBE_RESULT)) << c.name;
        // The result may come at the first yes, with other probes still open. Waiting for them
        // gives a wrong second result the chance to appear before the events are counted.
        ASSERT_TRUE(WaitAllAnswered()) << c.name;
        auto events = Events().Events(LOGIN_E_EVT_GLOBAL_MCS_PROBE_RESULT);
        ASSERT_EQ(events.size(), 1u) << c.name;
        if (c.yesHost != nullptr) {
            EXPECT_EQ(events[0].param1, 1u) << c.name;
            // The result names the bare host: the port of the configured entry is not part of it.
            EXPECT_EQ(events[0].text, c.yesHost) << c.name;
        } else {
            EXPECT_EQ(events[0].param1, 0u) << c.name;
            EXPECT_FALSE(events[0].hasBody) << c.name;
        }
        // All three servers are asked, also when an early yes has already decided the cycle.
        for (int i = 0; i < 3; ++i) {
            auto requests = servers_[i]->Requests();
            ASSERT_EQ(requests.size(), 1u) << c.name;
            EXPECT_EQ(requests[0].method, "POST");
            EXPECT_EQ(requests[0].body, "{\"login_account\":\"alice@example.test\"}");
            EXPECT_NE(requests[0].Header("content-type").find("application/json"), std::string::npos);
        }
    }
}

TEST_F(QuorvelRightTakeover, LateAnswerOfAnEarlierCycleDoesNotDecideTheCurrentOne)
{
    // Cycle 1 asks 127.0.0.2, whose "yes" comes late. Cycle 2 asks another
    // server on the same address (and 127.0.0.3); both say no.
    zelsim::Reply lateYes = Answer(200, ProbeAnswer("true"), 500);
    servers_[0]->SetCase("POST", kProbePath, lateYes);
    zelsim::Server &sameAddress = *servers_[3];
    // The old yes arrives after about 500 ms, while this probe stays open until about 1200 ms. If
    // answers were matched by address alone, the yes would be taken for this probe's answer and
    // the result would be 1.
    zelsim::Reply slowNo = Answer(200, ProbeAnswer("false"), 1200);
    sameAddress.SetCase("POST", kProbePath, slowNo);
    servers_[1]->SetCase("POST", kProbePath, Answer(200, ProbeAnswer("false")));

    SetTakeoverServer(Entry("127.0.0.2", *servers_[0]));
    StartCycle();
    // The first probe must have reached its server before the configuration changes, or there
    // would be no late answer to test.
    ASSERT_TRUE(servers_[0]->WaitForRequests(1, 5000));
    SetTakeoverServer(Entry("127.0.0.2", sameAddress) + ";" + Entry("127.0.0.3", *servers_[1]));
    StartCycle();
    ASSERT_TRUE(Events().WaitFor(LOGIN_E_EVT_GLOBAL_MCS_PROBE_RESULT));
    ASSERT_TRUE(WaitAllAnswered());
    auto events = Events().Events(LOGIN_E_EVT_GLOBAL_MCS_PROBE_RESULT);
    // The events were not cleared between the cycles, so this one result also shows that the
    // replaced cycle reports nothing.
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].param1, 0u);
    EXPECT_EQ(sameAddress.Requests().size(), 1u);
}

// A timeout, or a server error with status 502 or 503, starts a cycle. Status 500 does not, and
// neither does a 503 that comes with another error code.
TEST_F(QuorvelRightTakeover, SignInFailureStartsACycleOnlyForATakeoverError)
{
    for (auto &server : servers_) {
        server->SetCase("POST", kProbePath, Answer(200, ProbeAnswer("false")));
    }
    UseAllServers();
    struct Case {
        uint32_t result;
        uint32_t status;
        bool probes;
    } cases[] = {
        {LOGIN_E_ERR_SERVER_ERROR, 500, false},  {LOGIN_E_ERR_SERVER_ERROR, 503, true},
        {LOGIN_E_ERR_SERVER_ERROR, 502, true},   {LOGIN_E_ERR_TIMEOUT, 0, true},
        {LOGIN_E_ERR_PARAM_INVALID, 503, false},
    };
    for (const Case &c : cases) {
        // A result left from the previous case would satisfy the wait below at once.
        Events().Clear();
        LOGIN_S_AUTH_PARAM param{};
        param.auth_type = 0;
        std::snprintf(param.account, sizeof(param.account), "bob");
        std::snprintf(param.server_url, sizeof(param.server_url), "gateway.test.invalid");
        param.port = 443;
        auto rst = std::make_unique<LOGIN_S_AUTH_RESULT>();
        rst->authHttpStatus = c.status;
        char outAddr[256] = {0};
        // Starts at 1 so that the expected 0 can come only from the call.
        uint32_t ret = 1;
        RunOnWorker([&] { ret = TryTakeoverProcess(c.result, &param, rst.get(), outAddr, sizeof(outAddr)); });
        EXPECT_EQ(ret, 0u);
        EXPECT_EQ(rst->localTakeoverTried, c.probes ? 1u : 0u) << c.result << "/" << c.status;
        if (c.probes) {
            std::string server = param.server_url;
            // The new server is picked at random from the list, so any of the three hosts is
            // right.
            EXPECT_TRUE(server == "127.0.0.2" || server == "127.0.0.3" || server == "127.0.0.4") << server;
            // Lets this cycle report before the next case clears the events; a later result would
            // be counted for the wrong case.
            ASSERT_TRUE(Events().WaitFor(LOGIN_E_EVT_GLOBAL_MCS_PROBE_RESULT));
        } else {
            EXPECT_STREQ(param.server_url, "gateway.test.invalid");
        }
    }
    // Outside cloud deployment, or in take-over mode, the sign-in keeps its
    // server.
    ZelSetGlobalInt32Cfg(CFG_DEPLOY_MODE, 1);
    LOGIN_S_AUTH_PARAM param{};
    std::snprintf(param.server_url, sizeof(param.server_url), "gateway.test.invalid");
    RunOnWorker([&] { EXPECT_EQ(UpdateAuthenticationAddr(&param), 1u); });
    EXPECT_STREQ(param.server_url, "gateway.test.invalid");
}

// Guards the upper bound of the random pick: a range that is one too short would never return the
// last entry.
TEST_F(QuorvelRightTakeover, RandomAddressCanBeTheLastOfTheList)
{
    SetTakeoverServer(Entry("127.0.0.2", *servers_[0]) + ";" + Entry("127.0.0.3", *servers_[1]));
    std::set<std::string> picked;
    RunOnWorker([&] {
        // If both entries are equally likely, 64 picks miss one of them with a probability of 2 *
        // 2^-64, so a missing entry means a wrong range and not bad luck.
        for (int i = 0; i < 64; ++i) {
            LOGIN_S_AUTH_PARAM param{};
            param.auth_type = 3;
            // Inside the lambda a failed ASSERT leaves only the lambda. The set then stays short
            // and the size check below fails too.
            ASSERT_EQ(UpdateAuthenticationAddr(&param), 0u);
            picked.insert(std::string(param.server_url) + ":" + std::to_string(param.port));
        }
    });
    EXPECT_EQ(picked.size(), 2u);
    EXPECT_EQ(picked.count(Entry("127.0.0.3", *servers_[1])), 1u);
}

// With an empty server text there is nobody to ask and no answer that could end the cycle, so the
// call itself has to report the kept error.
TEST_F(QuorvelRightTakeover, VerifyCodeCycleWithoutAnyProbeReportsTheKeptResultAtOnce)
{
    SetTakeoverServer("");
    const char request[] = "kept verify-code request";
    RunOnWorker([&] {
        // The kept size includes the terminating NUL. No resend function is needed, as this cycle
        // cannot get a yes.
        TakeoverKeepVerifyCodeRequest(request, sizeof(request), LOGIN_E_ERR_SERVER_ERROR, nullptr);
        TakeoverProbeInfo info;
        info.account = "carol";
        // 1 says that no probe was sent.
        EXPECT_EQ(SendMcsTakeoverProbeImpl(info, 0, 1), 1u);
    });
    ASSERT_TRUE(Events().WaitFor(LOGIN_E_EVT_REG_REQUEST_VERIFY_CODE_RESULT));
    EXPECT_EQ(Events().Events(LOGIN_E_EVT_REG_REQUEST_VERIFY_CODE_RESULT)[0].param1,
              LOGIN_E_ERR_SERVER_ERROR);
    EXPECT_EQ(Events().Events(LOGIN_E_EVT_GLOBAL_MCS_PROBE_RESULT).size(), 0u);
}

// A yes in a verify-code cycle moves the register server and sends the kept
// request again, once.
zeltest::Watched<std::vector<std::string>> g_resent;
// Stands in for the function that sends a kept request again, and records what it was given.
// Returns 0 for success.
uint32_t Resend(void *request, uint32_t size)
{
    g_resent.Change([&](std::vector<std::string> &sent) {
        // The size was kept with the terminating NUL, which is dropped here so that the text
        // compares equal to the original.
        sent.emplace_back(static_cast<const char *>(request), size - 1);
    });
    return 0;
}

TEST_F(QuorvelRightTakeover, VerifyCodeCycleYesResendsTheKeptRequestToTheTakeoverServer)
{
    servers_[0]->SetCase("POST", kProbePath, Answer(200, ProbeAnswer("true")));
    SetTakeoverServer(Entry("127.0.0.2", *servers_[0]));
    // The list is global and would keep entries when the test is repeated in the same process.
    g_resent.store({});
    const char request[] = "kept verify-code request";
    RunOnWorker([&] {
        LOGIN_S_REGISTER_SERVER_PARAM reg{};
        reg.server_port = 8443;
        std::snprintf(reg.server_addr, sizeof(reg.server_addr), "register.test.invalid");
        RegisterSetServerInfo(&reg);
        TakeoverKeepVerifyCodeRequest(request, sizeof(request), LOGIN_E_ERR_TIMEOUT, Resend);
    });
    StartCycle(1);
    ASSERT_TRUE(g_resent.Wait([](const std::vector<std::string> &sent) { return sent.size() == 1; }));
    std::string server;
    uint32_t port = 0;
    // The register server is changed on the worker, so it is read there as well and not from the
    // test thread.
    RunOnWorker([&] {
        server = g_stRegisterServer.acServer;
        port = g_stRegisterServer.ulPort;
    });
    EXPECT_EQ(server, "127.0.0.2");
    // Only the host moves. The port stays the 8443 of the register server and does not become the
    // port that was probed.
    EXPECT_EQ(port, 8443u);
    EXPECT_EQ(g_resent.load()[0], request);
    // The resent request will bring its own result, so neither the kept error nor a probe result
    // is reported.
    EXPECT_EQ(Events().Events(LOGIN_E_EVT_REG_REQUEST_VERIFY_CODE_RESULT).size(), 0u);
    EXPECT_EQ(Events().Events(LOGIN_E_EVT_GLOBAL_MCS_PROBE_RESULT).size(), 0u);
}

TEST_F(QuorvelRightTakeover, DetectionReportsActiveOnlyForTheBooleanTrue)
{
    // Three passes, one server each; only the last answers with a boolean.
    const char *answers[] = {"{\"active\":\"true\"}", "{\"active\":1}", "{\"active\":true}"};
    const char *hosts[] = {"127.0.0.2", "127.0.0.3", "127.0.0.4"};
    for (int i = 0; i < 3; ++i) {
        servers_[i]->SetCase("GET", kDetectPath, Answer(200, answers[i]));
        // This text is a bare host. The port comes from the server address saved below, which is
        // why it is set anew for each pass.
        SetTakeoverServer(hosts[i]);
        uint32_t port = static_cast<uint32_t>(servers_[i]->port());
        RunOnWorker([&] { QuorvelSaveServerAddrInfo("gateway.test.invalid", port, 0); });
        // Posting the timer's message runs one detection pass at once, without waiting for the
        // period.
        ASSERT_EQ(MsgAsynSend(LOGIN_E_TIMER_GLOBAL_FAULT_DETECT, 0, 0, 0, nullptr, 0), 0u);
        // The pass must have used its server text and port before the next round replaces them.
        ASSERT_TRUE(servers_[i]->WaitForRequests(1, 10000)) << hosts[i];
        EXPECT_EQ(servers_[i]->Requests()[0].method, "GET");
    }
    ASSERT_TRUE(Events().WaitFor(LOGIN_E_EVT_GLOBAL_DETECT_RESULT));
    // A take-over server text that would carry its own port and path into
    // the URL is not sent at all.
    std::string injected =
        std::string("127.0.0.4:") + std::to_string(servers_[2]->port()) + kDetectPath + "?";
    // If this text were pasted into the URL, the trailing "?" would turn the port and path added
    // after it into a query, and the request would reach the heartbeat of the third server.
    SetTakeoverServer(injected);
    ASSERT_EQ(MsgAsynSend(LOGIN_E_TIMER_GLOBAL_FAULT_DETECT, 0, 0, 0, nullptr, 0), 0u);
    WaitForWorker(); // the pass has run
    // The third server already has one request from the loop, so a second one would be the request
    // that must not be sent.
    EXPECT_FALSE(servers_[2]->WaitForRequests(2, 1000));
    auto events = Events().Events(LOGIN_E_EVT_GLOBAL_DETECT_RESULT);
    // One event over all four passes: the text "true", the number 1 and the refused server text
    // add none.
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].param1, 1u);
    EXPECT_FALSE(events[0].hasBody);
}

// The period counts as milliseconds in 32 bits: 71582 * 60000 = 4294920000 still fits below
// 4294967296, while 71583 * 60000 = 4294980000 does not. Values outside 1 to 71582, and an unset
// value, give 5 minutes.
TEST_F(QuorvelRightTakeover, DetectionPeriodIsClampedToWhatATimerCanHold)
{
    struct Case {
        bool set;
        int32_t value;
        uint32_t minutes;
    } cases[] = {
        {false, 0, 5},  {true, 0, 5},         {true, -3, 5},    {true, 1, 1},
        {true, 30, 30}, {true, 71582, 71582}, {true, 71583, 5}, {true, INT32_MAX, 5},
    };
    for (const Case &c : cases) {
        // Removes the value of the previous case, so that the unset case really finds nothing.
        ZelClearGlobalCfg();
        if (c.set) {
            ZelSetGlobalInt32Cfg(CFG_GLOBAL_DETECT_PERIOD, c.value);
        }
        EXPECT_EQ(GlobalDetectPeriodMinutes(), c.minutes) << c.value;
    }
}

TEST_F(QuorvelRightTakeover, StopWithReasonTwoMakesTheTakeoverServerTheRegisterServer)
{
    SetTakeoverServer("127.0.0.3");
    RunOnWorker([&] {
        LOGIN_S_REGISTER_SERVER_PARAM reg{};
        reg.server_port = 9443;
        std::snprintf(reg.server_addr, sizeof(reg.server_addr), "register.test.invalid");
        RegisterSetServerInfo(&reg);
    });
    uint32_t type = 2;
    // The message is only queued here. The read below goes to the same worker and relies on being
    // run after it.
    ASSERT_EQ(MsgAsynSend(LOGIN_E_CONTROL_GLOBAL_FAULT_CHECK_TIMER, 0, 0, 0, &type, sizeof(type)), 0u);
    std::string server;
    uint32_t port = 0;
    RunOnWorker([&] {
        server = g_stRegisterServer.acServer;
        port = g_stRegisterServer.ulPort;
    });
    EXPECT_EQ(server, "127.0.0.3");
    EXPECT_EQ(port, 9443u);
    // A missing body is refused.
    uint32_t ret = 0;
    RunOnWorker([&] { ret = QuorvelControlGlobalFaultCheckTimer(nullptr); });
    EXPECT_EQ(ret, LOGIN_E_ERR_PARAM_INVALID);
}

} // namespace
