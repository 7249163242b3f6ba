// Shared by the integration tests of the detection and take-over requests:
// a way to run code on the "Login" worker thread (where the request layer's
// state lives), and a fixture with simulator servers on loopback addresses,
// one CA file that trusts them all, and the module started against it.
#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <functional>
#include <initializer_list>
#include <memory>
#include <vector>

#include "core/login_main.h"
#include "core/login_msg.h"
#include "module_fixture.h"
#include "sim_server.h"
#include "test_env.h"
#include "zel_http.h"
#include "zel_login/zel_login.h"

namespace zeltest
{

namespace detail
{
inline std::function<void()> *g_work = nullptr;
inline std::atomic<bool> g_workDone{false};

inline uint32_t RunWork(void *)
{
    (*g_work)();
    g_workDone.store(true);
    return 0;
}
} // namespace detail

// Runs `fn` on the "Login" worker thread and waits for it: request 37 does
// nothing of its own, so it is borrowed (LoopbackModuleTest::StopModule
// gives it back).
inline void RunOnWorker(std::function<void()> fn)
{
    detail::g_work = &fn;
    detail::g_workDone.store(false);
    LoginSetHandlerOverrideForTest(LOGIN_E_CHANGE_SITE_REQUEST, detail::RunWork);
    ASSERT_EQ(MsgAsynSend(LOGIN_E_CHANGE_SITE_REQUEST, 0, 0, 0, nullptr, 0), 0u);
    ASSERT_TRUE(WaitUntil([] { return detail::g_workDone.load(); }, std::chrono::seconds(20)));
}

class LoopbackModuleTest : public ::testing::Test
{
  protected:
    // One simulator server per address (an address may repeat: each server
    // gets a port of its own), and "ca.pem" in the test's directory.
    void StartServers(std::initializer_list<const char *> addresses)
    {
        for (const char *address : addresses) {
            zelsim::Options options;
            options.bind = address;
            servers_.emplace_back(new zelsim::Server(options));
            ASSERT_TRUE(servers_.back()->Start()) << servers_.back()->error();
        }
        std::ofstream bundle(dir_.file("ca.pem"));
        for (auto &server : servers_) {
            bundle << ReadFile(server->ca_file());
        }
    }
    // The module, trusting "ca.pem", with the recording plain callback.
    void StartModule()
    {
        ASSERT_EQ(zel_login_init(dir_.file("ca.pem").c_str(), 1, "test-device"), 0u);
        ASSERT_EQ(zel_login_register_process_notifiy(RecordPlainCallback), 0u);
    }
    void StopModule()
    {
        zel_login_uninit();
        // The module leaves the transfer library running for the process;
        // the test stops it so no transfer thread outlives the test.
        zel_http_uninit();
        LoginSetHandlerOverrideForTest(LOGIN_E_CHANGE_SITE_REQUEST, nullptr);
    }

    TempDir dir_;
    std::vector<std::unique_ptr<zelsim::Server>> servers_;
};

} // namespace zeltest
