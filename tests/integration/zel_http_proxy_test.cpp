// Sign-ins through an HTTP proxy that tunnels with Basic authentication
// (zel_sim's ConnectProxy): a refusal of the credentials is the proxy result,
// ends the sign-in at once and is not tried again; the right credentials
// carry the sign-in through the tunnel; the proxy address is masked the same
// way in every log line.
#include "quorvel_right_signin.h"
#include "sim_proxy.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace zeltest
{
namespace
{

constexpr const char *kProxyUser = "proxy-user-7";
constexpr const char *kProxyPassword = "Pr0xy-S3cret-Word";

// The text after `key` up to the next ',' or line end in the first line
// that holds `key`.
std::string FieldOf(const std::string &log, const std::string &key)
{
    size_t at = log.find(key);
    if (at == std::string::npos) {
        return std::string();
    }
    at += key.size();
    size_t end = log.find_first_of(",\r\n", at);
    return log.substr(at, end - at);
}

class ProxyTest : public SignInTest
{
  protected:
    void SetUp() override
    {
        ASSERT_TRUE(proxy_.Start());
        SignInTest::SetUp();
        ServeSignIn(*gateway_);
    }

    void TearDown() override
    {
        HttpProxyParam none{};
        EXPECT_EQ(zel_login_set_proxy(&none), 0u);
        EXPECT_EQ(zel_login_set_guaranteed_ip_addresses(""), 0u);
        SignInTest::TearDown();
        proxy_.Stop();
    }

    void UseProxy(const char *password)
    {
        HttpProxyParam p{};
        p.server_port = static_cast<uint32_t>(proxy_.port());
        std::strcpy(p.server_uri, "http://127.0.0.1");
        std::strcpy(p.user_name, kProxyUser);
        std::strcpy(p.password, password);
        ASSERT_EQ(zel_login_set_proxy(&p), 0u);
    }

    std::unique_ptr<LOGIN_S_AUTH_PARAM> Account(const char *server)
    {
        auto p = Param(0);
        std::strcpy(p->server_url, server);
        std::strcpy(p->account, "alice");
        std::strcpy(p->password, "pw");
        return p;
    }

    size_t ConnectsWithCredentials() const
    {
        size_t n = 0;
        for (const zelsim::ConnectRecord &c : proxy_.Connects()) {
            n += c.authorization.empty() ? 0 : 1;
        }
        return n;
    }

    zelsim::ConnectProxy proxy_{{"127.0.0.1", kProxyUser, kProxyPassword}};
};

TEST_F(ProxyTest, RefusedCredentialsEndTheSignInWithTheProxyResultOnce)
{
    // A name with known addresses, so the heartbeat runs beside the send.
    ASSERT_EQ(zel_login_set_guaranteed_ip_addresses("usg.test.invalid=127.0.0.1"), 0u);
    UseProxy("wrong-password");
    const RecordedEvent event = SignIn(*Account("usg.test.invalid"));

    EXPECT_EQ(event.param1, LOGIN_E_ERR_HTTP_RESULT_160);
    EXPECT_EQ(Events().Count(LOGIN_E_EVT_USG_AUTHORIZE_USERDATA_RESULT), 1u);
    // libcurl's first CONNECT asks which scheme the proxy wants; the
    // credentials then go out once and are never tried again.
    EXPECT_EQ(ConnectsWithCredentials(), 1u);
    for (const zelsim::ConnectRecord &c : proxy_.Connects()) {
        EXPECT_FALSE(c.accepted);
    }
    EXPECT_TRUE(gateway_->Requests().empty());

    const std::string log = LogText();
    const size_t started = log.find("start send heart beat timer");
    ASSERT_NE(started, std::string::npos);
    EXPECT_NE(log.find("stop send heart beat timer", started), std::string::npos);
    // The attempt's error line masks the proxy as the settings line does.
    const std::string settings_form = FieldOf(log, "proxy_uri:");
    ASSERT_FALSE(settings_form.empty());
    EXPECT_EQ(FieldOf(log, "proxyUrl: "), settings_form);
    EXPECT_EQ(log.find("127.0.0.1:" + std::to_string(proxy_.port())), std::string::npos);
    EXPECT_EQ(log.find(kProxyPassword), std::string::npos);
}

TEST_F(ProxyTest, RightCredentialsCarryTheSignInThroughTheTunnel)
{
    UseProxy(kProxyPassword);
    const RecordedEvent event = SignIn(*Account("127.0.0.1"));

    EXPECT_EQ(event.param1, 0u);
    EXPECT_EQ(CountPath(*gateway_, kUserDataPath), 1u);
    const std::string target = "127.0.0.1:" + std::to_string(gateway_->port());
    size_t tunnels = 0;
    for (const zelsim::ConnectRecord &c : proxy_.Connects()) {
        EXPECT_EQ(c.target, target);
        tunnels += c.accepted ? 1 : 0;
    }
    EXPECT_GE(tunnels, 1u);
    EXPECT_LE(gateway_->ConnectionCount(), tunnels) << "every connection came through a tunnel";
}

} // namespace
} // namespace zeltest
