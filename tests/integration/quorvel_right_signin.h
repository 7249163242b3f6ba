// Sign-in through the public interface against loopback HTTPS gateways of
// the simulator: the answers a gateway serves, and a fixture with the
// gateway and the servers a sign-in may move on to.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

#include "module_fixture.h"
#include "signin/quorvel_right.h"
#include "sim_server.h"
#include "zel_cfg.h"
#include "zel_login/zel_login.h"

namespace zeltest
{

// Paths of the gateway.
constexpr const char *kUserDataPath = "/v1/usg/acs/ap/userservicedata";
constexpr const char *kTokenAnswer =
    "{\"accessToken\":\"AT-0123456789-secret\",\"refreshToken\":\"RT-0123456789-secret\","
    "\"jwtToken\":\"JWT-0123456789-secret\",\"validPeriod\":3600,"
    "\"user\":{\"userId\":\"user-0001\",\"name\":\"Alice\"}}";
constexpr const char *kUserDataAnswer = "{\"serviceTp\":{},\"corpCfg\":{},\"userCfg\":{}}";

inline zelsim::Reply Json(int status, const std::string &body)
{
    return zelsim::Reply(status, body);
}

// A gateway error body with a service error number ("USG.<n>").
inline zelsim::Reply ServiceError(int status, uint32_t number, const std::string &data = "")
{
    std::string body =
        "{\"error_code\":\"USG." + std::to_string(number) + "\",\"error_msg\":\"x\",\"request_id\":\"r1\"";
    if (!data.empty()) {
        body += ",\"data\":" + data;
    }
    return Json(status, body + "}");
}

// Every authorization path of the gateway, one answer for all.
inline void ServeAllTokenPaths(zelsim::Server &server, const zelsim::Reply &reply)
{
    for (const char *path : {"/v1/usg/acs/login/sc", "/v1/usg/acs/login/proxy", "/v2/usg/acs/auth/appauth",
                             "/v1/usg/acs/auth/proxy", "/v1/usg/acs/token", "/v2/usg/acs/token",
                             "/v1/usg/acs/auth/verify-code-auth", "/v1/usg/acs/binding-user-info",
                             "/v1/usg/acs/auth/skipnonce", "/v1/usg/acs/auth/sign-proxy-auth"}) {
        server.SetCase("", path, reply);
    }
}

inline void ServeSignIn(zelsim::Server &server)
{
    ServeAllTokenPaths(server, Json(200, kTokenAnswer));
    server.SetCase("GET", kUserDataPath, Json(200, kUserDataAnswer));
}

class SignInTest : public ModuleTest
{
  protected:
    // Servers on 127.0.0.1 (gateway), .2 (other site), .3 (signal proxy)
    // and ::1 (an IPv6 gateway), all on the gateway's port; a proxy address
    // carries no port of its own to the module.
    void SetUp() override
    {
        ModuleTest::SetUp();
        gateway_ = &StartServer("127.0.0.1");
        site_ = &StartServer("127.0.0.2", gateway_->port());
        proxy_ = &StartServer("127.0.0.3", gateway_->port());
        v6_ = &StartServer("::1", gateway_->port());
        ASSERT_FALSE(HasFailure());
        StartModule();
    }

    std::unique_ptr<LOGIN_S_AUTH_PARAM> Param(uint32_t type)
    {
        auto p = std::make_unique<LOGIN_S_AUTH_PARAM>();
        std::memset(p.get(), 0, sizeof(*p));
        p->auth_type = type;
        p->port = static_cast<uint32_t>(gateway_->port());
        std::strcpy(p->server_url, "127.0.0.1");
        std::strcpy(p->user_agent, "agent/1.0");
        std::strcpy(p->device_id, "device-42");
        p->access_type = 2;
        return p;
    }

    // Signs in and waits for the result event (the n-th of this test).
    RecordedEvent SignIn(const LOGIN_S_AUTH_PARAM &param)
    {
        ++signIns_;
        EXPECT_EQ(zel_login_authorize_and_get_userdata(&param), 0u);
        RecordedEvent event;
        EXPECT_TRUE(Events().WaitFor(LOGIN_E_EVT_USG_AUTHORIZE_USERDATA_RESULT, &event, signIns_));
        return event;
    }

    zelsim::Server *gateway_ = nullptr;
    zelsim::Server *site_ = nullptr;
    zelsim::Server *proxy_ = nullptr;
    zelsim::Server *v6_ = nullptr;
    size_t signIns_ = 0;
};

} // namespace zeltest
