// The one fixture for tests that run the module, alone or against simulator
// servers on loopback (real HTTPS, one CA bundle that trusts them all).
//
//   class SignInTest : public zeltest::ModuleTest {};
//
//   TEST_F(SignInTest, SignsIn)
//   {
//       // Servers first: StartModule makes the module trust their CA.
//       zelsim::Server &gateway = StartServer();
//       gateway.SetCase("POST", "/v1/usg/acs/login/sc", zelsim::Reply(200, "{...}"));
//       StartModule(); // init, the log into dir_, both callbacks into Events()
//       ASSERT_EQ(zel_login_authorize_and_get_userdata(&param), 0u);
//       zeltest::RecordedEvent event;
//       ASSERT_TRUE(Events().WaitFor(LOGIN_E_EVT_USG_AUTHORIZE_USERDATA_RESULT, &event));
//       EXPECT_EQ(event.param1, 0u);
//   }
//
// A fixture that overrides SetUp calls ModuleTest::SetUp first. Every test
// begins and ends with an empty configuration store (every item back to its
// default) and an empty recorder. TearDown releases stalled answers, stops
// the module and the transfer library (no thread outlives the test), gives
// every request its own handler back, and stops the servers and the log.
#pragma once

#include <gtest/gtest.h>
#include <json/json.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "event_recorder.h"
#include "sim_server.h"
#include "test_env.h"

namespace zeltest
{

class ModuleTest : public ::testing::Test
{
  protected:
    void SetUp() override;
    void TearDown() override;

    // A simulator server on `bind` (127.0.0.x or ::1) and `port` (0: a free
    // one; servers on different addresses may share a port). Its CA joins
    // CaBundle(); start servers before the module.
    // `responder` (optional) answers before the server's cases.
    zelsim::Server &StartServer(const std::string &bind = "127.0.0.1", int port = 0,
                                zelsim::Server::Responder responder = nullptr);
    zelsim::Server &StartServer(const zelsim::Options &options);
    const std::string &CaBundle() const { return bundle_; }

    // zel_login_init trusting CaBundle() with peer verification, the log at
    // debug level into dir_, and both callbacks recording into Events().
    void StartModule();
    static EventRecorder &Events() { return EventRecorder::Get(); }

    // Runs `fn` on the "Login" worker thread, where the module's state lives,
    // and returns once it ran. Borrows request 37, whose own handler does
    // nothing.
    void RunOnWorker(const std::function<void()> &fn);
    // Returns once every request posted before it has been handled (the
    // worker queue is FIFO).
    void WaitForWorker()
    {
        RunOnWorker([] {});
    }

    // The module's log so far (the log goes on).
    std::string LogText() const;

    TempDir dir_;
    std::vector<std::unique_ptr<zelsim::Server>> servers_;

  private:
    std::string bundle_ = dir_.file("ca-bundle.pem");
};

// Requests to `path` that `server` logged.
size_t CountPath(const zelsim::Server &server, const std::string &path);

// A body the module sent, read as JSON; one that is not JSON fails the test.
Json::Value ParseBody(const std::string &text);

} // namespace zeltest
