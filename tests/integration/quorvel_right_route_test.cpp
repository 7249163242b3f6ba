// A gateway whose certificate names only its host, reached by a name that
// does not resolve: the guaranteed list's first address is closed, the
// second answers. The session keeps the name as its server and the address
// as its route, so every later request still passes the certificate check.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <string>
#include <thread>

#include "http/login_common.h"
#include "module_fixture.h"
#include "quorvel_right_signin.h"
#include "sim_server.h"
#include "zel_login/zel_login.h"

namespace
{

using zeltest::Json;
using zeltest::RecordedEvent;

constexpr const char *kName = "route.test.invalid";
constexpr const char *kClosedAddress = "127.0.0.9"; // nothing listens there
constexpr const char *kLogoutPath = "/v1/usg/acs/logout/sc";
constexpr const char *kHeartbeatPath = "/v1/usg/acs/heartbeat";

class RouteTest : public zeltest::ModuleTest
{
  protected:
    // A gateway on 127.0.0.1 whose certificate names `certified` only.
    void StartGateway(const std::string &certified)
    {
        zelsim::Options options;
        options.names = {certified};
        gateway_ = &StartServer(options);
        zeltest::ServeSignIn(*gateway_);
        gateway_->SetCase("POST", kLogoutPath, Json(200, "{}"));
        gateway_->SetCase("", kHeartbeatPath, Json(200, "{}"));
        ASSERT_FALSE(HasFailure());
        StartModule();
        const std::string list = std::string(kName) + "=" + kClosedAddress + ",127.0.0.1";
        ASSERT_EQ(zel_login_set_guaranteed_ip_addresses(list.c_str()), 0u);
    }

    RecordedEvent SignIn()
    {
        LOGIN_S_AUTH_PARAM p{};
        p.auth_type = 0;
        p.port = static_cast<uint32_t>(gateway_->port());
        std::strcpy(p.server_url, kName);
        std::strcpy(p.account, "alice");
        std::strcpy(p.password, "pw");
        p.access_type = 2;
        EXPECT_EQ(zel_login_authorize_and_get_userdata(&p), 0u);
        RecordedEvent event;
        EXPECT_TRUE(Events().WaitFor(LOGIN_E_EVT_USG_AUTHORIZE_USERDATA_RESULT, &event));
        return event;
    }

    zelsim::Server *gateway_ = nullptr;
};

TEST_F(RouteTest, AfterAFallbackEveryRequestKeepsTheNameAndReachesTheAddress)
{
    StartGateway(kName);
    const RecordedEvent event = SignIn();
    ASSERT_EQ(event.param1, 0u);
    const auto &rst = event.As<LOGIN_S_AUTH_RESULT>();
    EXPECT_STREQ(rst.accessToken, "AT-0123456789-secret");
    EXPECT_STREQ(rst.finalLoginAddr, "127.0.0.1") << "the address used is still reported";

    EXPECT_EQ(zel_login_logout(5), 0u);
    RecordedEvent logout;
    ASSERT_TRUE(Events().WaitFor(LOGIN_E_EVT_LOGOUT_RESULT, &logout));
    EXPECT_EQ(logout.param1, 0u);

    EXPECT_EQ(zeltest::CountPath(*gateway_, zeltest::kUserDataPath), 1u);
    EXPECT_EQ(zeltest::CountPath(*gateway_, kLogoutPath), 1u);
    const std::string host = std::string(kName) + ":" + std::to_string(gateway_->port());
    for (const zelsim::LoggedRequest &request : gateway_->Requests()) {
        EXPECT_EQ(request.Header("Host"), host) << request.path;
        EXPECT_EQ(request.local_addr, "127.0.0.1") << request.path;
    }
}

// The heartbeat beside a send to the name probes each address under the
// name, and a probe's answer still marks its own address.
TEST_F(RouteTest, HeartbeatProbesAddressesUnderTheName)
{
    StartGateway(kName);
    DNS_IP_LIST_S list{};
    list.count = 2;
    std::strcpy(list.addrs[0], kClosedAddress);
    std::strcpy(list.addrs[1], "127.0.0.1");
    RunOnWorker([&] {
        LoginHealthInsert(list);
        StartSendHeartBeatTimer(kName, list, static_cast<uint16_t>(gateway_->port()), 0);
    });
    ASSERT_TRUE(gateway_->WaitForRequests(1, 10000));
    EXPECT_EQ(gateway_->Requests()[0].path, kHeartbeatPath);
    EXPECT_EQ(gateway_->Requests()[0].Header("Host"),
              std::string(kName) + ":" + std::to_string(gateway_->port()));
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (LoginHealthIsDead(kClosedAddress) == 0 && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_EQ(LoginHealthIsDead(kClosedAddress), 1u);
    EXPECT_EQ(LoginHealthIsDead("127.0.0.1"), 0u);
    RunOnWorker([] { StopSendHeartBeatTimer(); });
}

TEST_F(RouteTest, ACertificateForAnotherNameStillFails)
{
    StartGateway("other.test.invalid");
    const RecordedEvent event = SignIn();
    EXPECT_NE(event.param1, 0u);
    EXPECT_EQ(zeltest::CountPath(*gateway_, zeltest::kUserDataPath), 0u);
    EXPECT_TRUE(gateway_->Requests().empty());
}

} // namespace
