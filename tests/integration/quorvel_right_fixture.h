// A sign-in fixture for the integration tests of the request layer: the
// module started against loopback HTTPS gateways of the simulator (one
// certificate bundle trusted for all), full copies of the event bodies the
// tests look at, and helpers that sign in through the public interface.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "core/login_settings.h"
#include "module_fixture.h"
#include "signin/quorvel_right.h"
#include "sim_server.h"
#include "zel_cfg.h"
#include "zel_http.h"
#include "zel_login/zel_login.h"

namespace zeltest
{

// A copy of one event: ids, params, the whole body.
struct CapturedEvent {
    uint32_t id = 0;
    uint32_t param1 = 0;
    uint32_t param2 = 0;
    std::vector<uint8_t> body;
    std::string jsonContent; // LOGIN_E_EVT_GET_SERVER_JSONDATA_RESULT only

    template <typename T> const T &As() const
    {
        EXPECT_GE(body.size(), sizeof(T));
        return *reinterpret_cast<const T *>(body.data());
    }
};

class EventCapture
{
  public:
    static EventCapture &Get()
    {
        static EventCapture capture;
        return capture;
    }
    void Clear()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        events_.clear();
    }
    std::vector<CapturedEvent> All(uint32_t id)
    {
        std::lock_guard<std::mutex> lock(mutex_);
        std::vector<CapturedEvent> out;
        for (const auto &e : events_) {
            if (e.id == id) {
                out.push_back(e);
            }
        }
        return out;
    }
    // Waits until `count` events with `id` arrived; returns the last one.
    bool WaitFor(uint32_t id, CapturedEvent *out, size_t count = 1)
    {
        const bool arrived = WaitUntil([&] { return All(id).size() >= count; }, std::chrono::seconds(20));
        if (arrived && out != nullptr) {
            *out = All(id)[count - 1];
        }
        return arrived;
    }
    static void Callback(uint32_t id, uint32_t p1, uint32_t p2, void *body)
    {
        CapturedEvent e;
        e.id = id;
        e.param1 = p1;
        e.param2 = p2;
        const size_t size = BodySize(id);
        if (body != nullptr && size != 0) {
            const auto *bytes = static_cast<const uint8_t *>(body);
            e.body.assign(bytes, bytes + size);
            if (id == LOGIN_E_EVT_GET_SERVER_JSONDATA_RESULT) {
                const auto *data = static_cast<const LOGIN_S_SERVER_JSON_DATA *>(body);
                e.jsonContent = data->jsonContent != nullptr ? data->jsonContent : "";
            }
        }
        std::lock_guard<std::mutex> lock(Get().mutex_);
        Get().events_.push_back(e);
    }

  private:
    static size_t BodySize(uint32_t id)
    {
        switch (id) {
        case LOGIN_E_EVT_USG_AUTHORIZE_USERDATA_RESULT:
            return sizeof(LOGIN_S_AUTH_RESULT);
        case LOGIN_E_EVT_USG_CHANGE_SITE_REQUEST_NOTIFY:
            return sizeof(LOGIN_S_SITE_CHANGE_INFO);
        case LOGIN_E_EVT_GET_NONCE_RESULT:
        case LOGIN_E_EVT_GET_NONCE_BY_TYPE_RESULT:
            return sizeof(LOGIN_S_NONCE_INFO);
        case LOGIN_E_EVT_GET_SERVER_JSONDATA_RESULT:
            return sizeof(LOGIN_S_SERVER_JSON_DATA);
        case LOGIN_E_EVT_USG_BINDACCOUNT_BY_WECHAT_RESULT:
            return sizeof(LOGIN_S_BIND_WECHAT_RESULT);
        default:
            return 0;
        }
    }

    std::mutex mutex_;
    std::vector<CapturedEvent> events_;
};

// Paths of the gateway.
constexpr const char *kUserDataPath = "/v1/usg/acs/ap/userservicedata";
constexpr const char *kTokenAnswer =
    "{\"accessToken\":\"AT-0123456789-secret\",\"refreshToken\":\"RT-0123456789-secret\","
    "\"jwtToken\":\"JWT-0123456789-secret\",\"validPeriod\":3600,"
    "\"user\":{\"userId\":\"user-0001\",\"name\":\"Alice\"}}";
constexpr const char *kUserDataAnswer = "{\"serviceTp\":{},\"corpCfg\":{},\"userCfg\":{}}";

inline zelsim::Reply Json(int status, const std::string &body)
{
    zelsim::Reply reply;
    reply.status = status;
    reply.body = body;
    return reply;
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

inline size_t CountPath(const zelsim::Server &server, const std::string &path)
{
    size_t n = 0;
    for (const auto &r : server.Requests()) {
        n += r.path == path ? 1 : 0;
    }
    return n;
}

class SignInTest : public ModuleTest
{
  protected:
    // Servers on 127.0.0.1 (gateway), .2 (other site), .3 (signal proxy)
    // and ::1 (an IPv6 gateway), all on the gateway's port; a proxy address
    // carries no port of its own to the module.
    void SetUp() override
    {
        gateway_ = std::make_unique<zelsim::Server>();
        ASSERT_TRUE(gateway_->Start()) << gateway_->error();
        site_ = StartOn("127.0.0.2");
        proxy_ = StartOn("127.0.0.3");
        v6_ = StartOn("::1");
        ASSERT_TRUE(site_ && proxy_ && v6_);
        const std::string bundle = dir_.file("ca-bundle.pem");
        {
            std::ofstream out(bundle);
            for (auto *server : {gateway_.get(), site_.get(), proxy_.get(), v6_.get()}) {
                out << ReadFile(server->ca_file());
            }
        }
        ModuleTest::SetUp();
        LoginSettingsSetInitTls(bundle.c_str(), 1);
        EventCapture::Get().Clear();
        ASSERT_EQ(zel_login_register_process_notifiy_ex(EventCapture::Callback), 0u);
    }

    void TearDown() override
    {
        ModuleTest::TearDown();
        for (uint32_t id : {CFG_DEPLOY_MODE, CFG_LOCAL_TAKEOVER_MODE}) {
            ZelSetGlobalInt32Cfg(id, id == CFG_DEPLOY_MODE ? -1 : 0);
        }
        ZEL_CFG_LOGIN_INTERRUPT_S clear{};
        ZelSetGlobalCfg(CFG_LOGIN_INTERRUPT, &clear, sizeof(clear));
    }

    std::unique_ptr<zelsim::Server> StartOn(const char *bind)
    {
        zelsim::Options options;
        options.bind = bind;
        options.port = gateway_->port();
        auto server = std::make_unique<zelsim::Server>(options);
        EXPECT_TRUE(server->Start()) << server->error();
        return server;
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
    CapturedEvent SignIn(const LOGIN_S_AUTH_PARAM &param)
    {
        ++signIns_;
        EXPECT_EQ(zel_login_authorize_and_get_userdata(&param), 0u);
        CapturedEvent event;
        EXPECT_TRUE(EventCapture::Get().WaitFor(LOGIN_E_EVT_USG_AUTHORIZE_USERDATA_RESULT, &event, signIns_));
        return event;
    }

    std::unique_ptr<zelsim::Server> gateway_;
    std::unique_ptr<zelsim::Server> site_;
    std::unique_ptr<zelsim::Server> proxy_;
    std::unique_ptr<zelsim::Server> v6_;
    size_t signIns_ = 0;
};

// Stops the transfer library once all tests ran, so its thread is joined
// before the process exits.
class TransferLibraryEnvironment : public ::testing::Environment
{
  public:
    void TearDown() override { zel_http_uninit(); }
};
inline ::testing::Environment *const kTransferLibraryEnvironment =
    ::testing::AddGlobalTestEnvironment(new TransferLibraryEnvironment);

} // namespace zeltest
