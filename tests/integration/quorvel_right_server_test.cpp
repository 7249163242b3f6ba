// The server address bookkeeping and the site fix-ups of the result record,
// with the module started (the template notify travels as an event).
#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "module_fixture.h"
#include "signin/quorvel_right.h"
#include "zel_login/zel_login.h"

namespace zeltest
{
namespace
{

// Checks the functions that record which server the session uses and those that patch the site
// list of a sign-in result. The tests call them directly on a started module, then read back
// either the record in rst_ or the globals g_stNativeServerIp, g_stRegisterServer and
// g_stQuorvelCtrl. Where a test needs sites, it sets num_of_site and fills only the fields that
// matter, mostly through Node(). The template test differs in that its outcome arrives as a
// recorded event, so it has to wait.
class ServerBookTest : public ModuleTest
{
  protected:
    void SetUp() override
    {
        ModuleTest::SetUp();
        StartModule();
        rst_ = std::make_unique<LOGIN_S_AUTH_RESULT>();
        // Fields a test leaves alone therefore read as empty strings and zero, which several cases
        // rely on to mean "not given".
        std::memset(rst_.get(), 0, sizeof(*rst_));
    }
    // Returns a reference into rst_, so writes land in the record itself; the index is not checked
    // against num_of_site.
    LOGIN_S_SERVICE_ACCESS_NODE &Node(uint32_t i) { return rst_->siteInfo[i].serviceAccessNode; }

    std::unique_ptr<LOGIN_S_AUTH_RESULT> rst_;
};

// Later requests build "https://%s:%u/..." from the stored server and port,
// so only the host of the conference URI may be stored.
TEST_F(ServerBookTest, GlobalConfUriStoresOnlyItsHost)
{
    const struct {
        const char *uri;
        const char *host;
    } cases[] = {
        {"conf.example.test:8443", "conf.example.test"},
        {"https://conf.example.test:8443/path", "conf.example.test"},
        {"[2001:db8::1]:443", "[2001:db8::1]"},
        {"192.0.2.7", "192.0.2.7"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.uri);
        rst_->num_of_site = 2;
        std::strcpy(Node(0).globalConfUri, "0.0.0.0:443"); // placeholder: skipped
        std::strcpy(Node(1).globalConfUri, c.uri);
        EXPECT_EQ(UpdateGlobalConfUri(rst_.get(), 444), 1u);
        EXPECT_STREQ(g_stNativeServerIp.acServer, c.host);
        EXPECT_STREQ(g_stQuorvelCtrl.stValidServer.acServer, c.host);
        EXPECT_STREQ(g_stRegisterServer.acServer, c.host);
        // The port comes from the argument, not from the URI: the first case names 8443 and still
        // stores 444.
        EXPECT_EQ(g_stQuorvelCtrl.stValidServer.ulPort, 444u);
        EXPECT_EQ(g_stQuorvelCtrl.ulSignalProxy, 0u);
    }
    // Site 0 still holds the placeholder, so with site 1 empty no usable URI is left and the call
    // returns 0.
    std::strcpy(Node(1).globalConfUri, "");
    EXPECT_EQ(UpdateGlobalConfUri(rst_.get(), 444), 0u);
}

TEST_F(ServerBookTest, RegisterServerFillsValidServerOnlyBeforeSignIn)
{
    LOGIN_S_REGISTER_SERVER_PARAM reg{};
    reg.server_port = 8443;
    std::strcpy(reg.server_addr, "reg.example.test");
    EXPECT_EQ(RegisterSetServerInfo(&reg), 0u);
    EXPECT_STREQ(g_stQuorvelCtrl.stValidServer.acServer, "reg.example.test");

    // Saving a server address plays the part of the sign-in. From here on a registration changes
    // g_stRegisterServer alone, and the last argument, 1, shows up as ulSignalProxy.
    QuorvelSaveServerAddrInfo("gw.example.test", 443, 1);
    std::strcpy(reg.server_addr, "other.example.test");
    EXPECT_EQ(RegisterSetServerInfo(&reg), 0u);
    EXPECT_STREQ(g_stRegisterServer.acServer, "other.example.test");
    EXPECT_STREQ(g_stQuorvelCtrl.stValidServer.acServer, "gw.example.test");
    EXPECT_EQ(g_stQuorvelCtrl.ulSignalProxy, 1u);
    EXPECT_EQ(RegisterSetServerInfo(nullptr), LOGIN_E_ERR_PARAM_INVALID);
}

TEST_F(ServerBookTest, SiteInfoReplacesPlaceholders)
{
    rst_->num_of_site = 2;
    std::strcpy(Node(0).globalConfUri, "0.0.0.0:8080");
    std::strcpy(Node(1).globalConfUri, "conf.example.test:443");
    std::strcpy(Node(1).confMngAddr, "kept");
    SetSiteInfoToRsp(rst_.get(), "10.1.1.1", "gw.example.test");
    EXPECT_STREQ(Node(0).globalConfUri, "10.1.1.1:443");
    EXPECT_STREQ(Node(0).confMngAddr, "gw.example.test");
    EXPECT_STREQ(Node(1).globalConfUri, "conf.example.test:443");
    EXPECT_STREQ(Node(1).confMngAddr, "kept");
    EXPECT_STREQ(rst_->authFailAddr, "10.1.1.1");
}

TEST_F(ServerBookTest, ConfMngUsesProxyOrNativeServer)
{
    std::strcpy(g_stNativeServerIp.acServer, "native.test");
    g_stNativeServerIp.ulPort = 443;
    rst_->num_of_site = 2;
    // Only the first entry of this semicolon-separated list ends up in globalConfUri.
    std::strcpy(Node(0).globalProxyAddrs, "p1.test:443;p2.test:443");
    std::strcpy(Node(1).confMngAddr, "old");
    SetConfMngSiteInfoToRsp(rst_.get(), "proxy.test", 443, 256, 0);
    EXPECT_STREQ(Node(0).globalConfUri, "p1.test:443");
    EXPECT_EQ(Node(0).confMngAddrFlag, 1u);
    EXPECT_STREQ(Node(0).confMngAddr, "proxy.test");
    EXPECT_STREQ(Node(1).globalConfUri, "native.test:443"); // no proxy list
    // A site without a proxy list gets its URI from the native server's host and port, while its
    // flag and confMngAddr stay untouched.
    EXPECT_EQ(Node(1).confMngAddrFlag, 0u);
    EXPECT_STREQ(Node(1).confMngAddr, "old");
    EXPECT_STREQ(rst_->authFailAddr, "proxy.test");
}

TEST_F(ServerBookTest, RegionSwapKeepsPriorities)
{
    rst_->num_of_site = 2;
    std::strcpy(rst_->siteInfo[0].siteId, "A");
    std::strcpy(rst_->siteInfo[1].siteId, "B");
    rst_->siteInfo[0].priority = 1;
    rst_->siteInfo[1].priority = 2;
    UpdateRegionInfoByDetect(rst_.get(), 1);
    EXPECT_STREQ(rst_->siteInfo[0].siteId, "B");
    // Priorities belong to the position, not to the site: B arrives with 2 and takes over 1 at the
    // front.
    EXPECT_EQ(rst_->siteInfo[0].priority, 1u);
    EXPECT_EQ(rst_->siteInfo[1].priority, 2u);
    // With three sites the same call must change nothing; another swap would bring A back to the
    // front.
    rst_->num_of_site = 3;
    UpdateRegionInfoByDetect(rst_.get(), 1);
    EXPECT_STREQ(rst_->siteInfo[0].siteId, "B");
}

TEST_F(ServerBookTest, TemplateAddressesAreAnnounced)
{
    rst_->num_of_site = 2;
    std::strcpy(Node(0).httpProxyUri, "a:443");
    std::strcpy(Node(0).backHttpProxyUri, "b:443");
    std::strcpy(Node(0).guaranteeHttpProxyIpv6, "[::2]:443");
    UpdateLocalRegionAddrByTemplate(rst_.get());
    // The loop below would pass on an empty list, so the arrival of an event is asserted first.
    ASSERT_TRUE(Events().WaitFor(LOGIN_E_EVT_GLOBAL_TEMPLATE_ADDR_NOTIFY));
    for (const auto &e : Events().Events(LOGIN_E_EVT_GLOBAL_TEMPLATE_ADDR_NOTIFY)) {
        // Site 0 gives its three addresses joined by semicolons plus a closing one, and site 1
        // gives only the closing one.
        EXPECT_EQ(e.text, "a:443;b:443;[::2]:443;;"); // the empty site still adds ";"
    }
}

} // namespace
} // namespace zeltest
