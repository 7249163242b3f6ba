// Account self-service through the public interface against the
// simulator's account routes on loopback HTTPS: one service on 127.0.0.1
// (the registration server and the gateway) and one on 127.0.0.2 at the
// same port (another site, or the take-over address).
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <memory>
#include <string>

#include "module_fixture.h"
#include "service_routes.h"
#include "sim_server.h"
#include "test_env.h"
#include "zel_login/zel_login.h"

namespace zeltest
{

template <size_t N> void Put(char (&field)[N], const std::string &text)
{
    ASSERT_LT(text.size(), N);
    std::memset(field, 0, N);
    std::memcpy(field, text.data(), text.size());
}

inline std::string ScenarioFile(const char *name)
{
    return std::string(ZEL_SIM_DATA_DIR) + "/../scenarios/" + name;
}

class AccountTest : public ModuleTest
{
  protected:
    void SetUp() override
    {
        ModuleTest::SetUp();
        main_ = &Serve("127.0.0.1", 0, &services_[0]);
        other_ = &Serve("127.0.0.2", main_->port(), &services_[1]);
        ASSERT_FALSE(HasFailure());
        services_[0].users().Add(
            {"alice", "wonderland-42", "alice-token", "Alice", "u-alice", "", "+1555", ""});
        StartModule();
        ASSERT_EQ(zel_login_register_set_server_info("127.0.0.1", static_cast<uint32_t>(main_->port())), 0u);
        WaitForWorker();
    }

    // A server whose answers are `service`'s.
    zelsim::Server &Serve(const std::string &bind, int port, zelsim::Service *service)
    {
        std::string error;
        EXPECT_TRUE(service->answers().Load(ZEL_SIM_DATA_DIR, bind, &error)) << error;
        zelsim::Options options;
        options.bind = bind;
        options.port = port;
        servers_.push_back(std::make_unique<zelsim::Server>(options));
        zelsim::Server &server = *servers_.back();
        server.SetResponder([service](const zelsim::LoggedRequest &r, zelsim::Reply *out) {
            return service->Respond(r, out);
        });
        EXPECT_TRUE(server.Start()) << bind << ": " << server.error();
        std::ofstream(CaBundle(), std::ios::app) << ReadFile(server.ca_file());
        return server;
    }

    // Signs in with type 0 at the main server; the sign-in's result.
    uint32_t SignIn(const std::string &account, const std::string &password)
    {
        auto p = std::make_unique<LOGIN_S_AUTH_PARAM>();
        std::memset(p.get(), 0, sizeof(*p));
        p->auth_type = 0;
        p->port = static_cast<uint32_t>(main_->port());
        Put(p->server_url, "127.0.0.1");
        Put(p->user_agent, "agent/1.0");
        Put(p->account, account);
        Put(p->password, password);
        ++signIns_;
        EXPECT_EQ(zel_login_authorize_and_get_userdata(p.get()), 0u);
        RecordedEvent event;
        EXPECT_TRUE(Events().WaitFor(LOGIN_E_EVT_USG_AUTHORIZE_USERDATA_RESULT, &event, signIns_));
        if (event.param1 == 0) {
            accessToken_ = event.As<LOGIN_S_AUTH_RESULT>().accessToken;
        }
        return event.param1;
    }

    // Posts with `call` and waits for the nth `event`.
    template <typename Call> RecordedEvent Run(uint32_t event, Call &&call, size_t nth = 1)
    {
        EXPECT_EQ(call(), 0u);
        RecordedEvent out;
        EXPECT_TRUE(Events().WaitFor(event, &out, nth)) << std::hex << event;
        return out;
    }

    // The module's log holds none of `secrets`.
    void ExpectLogHides(std::initializer_list<std::string> secrets)
    {
        const std::string log = LogText();
        for (const std::string &secret : secrets) {
            EXPECT_EQ(log.find(secret), std::string::npos) << secret;
        }
    }

    zelsim::Service services_[2];
    zelsim::Server *main_ = nullptr;
    zelsim::Server *other_ = nullptr;
    size_t signIns_ = 0;
    std::string accessToken_; // of the last good sign-in
};

} // namespace zeltest
