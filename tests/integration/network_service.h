// A module signed in to the simulated service (zelsim::Service) on
// 127.0.0.1, whose server is also the register server: the fixture of the
// network and pairing requests.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "module_fixture.h"
#include "service_routes.h"
#include "zel_login/zel_login.h"

namespace zeltest
{

constexpr const char *kServiceAccount = "alice";
constexpr const char *kServicePassword = "alice-password-secret";

class ServiceSessionTest : public ModuleTest
{
  protected:
    void SetUp() override
    {
        ModuleTest::SetUp();
        service_.users().Add(
            {kServiceAccount, kServicePassword, "alice-token-secret", "Alice", "u-1", "", "", ""});
        std::string error;
        ASSERT_TRUE(service_.answers().Load(ZEL_SIM_DATA_DIR, "127.0.0.1", &error)) << error;
        server_ = &StartServer("127.0.0.1", 0, [this](const zelsim::LoggedRequest &r, zelsim::Reply *out) {
            return service_.Respond(r, out);
        });
        StartModule();
        if (signed_in_) {
            SignIn();
        }
    }

    void SignIn()
    {
        LOGIN_S_AUTH_PARAM param;
        std::memset(&param, 0, sizeof(param));
        param.auth_type = 0;
        param.port = static_cast<uint32_t>(server_->port());
        std::strcpy(param.server_url, "127.0.0.1");
        std::strcpy(param.account, kServiceAccount);
        std::strcpy(param.password, kServicePassword);
        std::strcpy(param.user_agent, "agent/1.0");
        ASSERT_EQ(zel_login_authorize_and_get_userdata(&param), 0u);
        RecordedEvent event;
        ASSERT_TRUE(Events().WaitFor(LOGIN_E_EVT_USG_AUTHORIZE_USERDATA_RESULT, &event));
        ASSERT_EQ(event.param1, 0u);
        ASSERT_EQ(zel_login_register_set_server_info("127.0.0.1", static_cast<uint32_t>(server_->port())),
                  0u);
        WaitForWorker();
    }

    // The requests the server logged to `path`, last first.
    zelsim::LoggedRequest LastRequest(const std::string &path) const
    {
        const std::vector<zelsim::LoggedRequest> requests = server_->Requests();
        for (auto it = requests.rbegin(); it != requests.rend(); ++it) {
            if (it->path == path) {
                return *it;
            }
        }
        ADD_FAILURE() << "no request to " << path;
        return zelsim::LoggedRequest();
    }

    zelsim::Service service_;
    zelsim::Server *server_ = nullptr;
    bool signed_in_ = true; // a fixture that tests the unsigned state sets it false
};

} // namespace zeltest
