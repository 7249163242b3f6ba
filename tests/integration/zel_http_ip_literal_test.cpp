// A server given as an IP address is checked against the certificate's IP
// addresses as a name is against its names; verify_server_mode 0 in the TLS
// record turns that check off, and a setting that turns any check off says
// so in the log.
#include "quorvel_right_signin.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace zeltest
{
namespace
{

class IpLiteralTest : public SignInTest
{
  protected:
    void SetUp() override
    {
        SignInTest::SetUp();
        zelsim::Options options;
        options.names = {"other.example"}; // trusted CA, another name, no address
        stranger_ = std::make_unique<zelsim::Server>(options);
        ASSERT_TRUE(stranger_->Start()) << stranger_->error();
        ServeSignIn(*stranger_);
    }

    void SetTls(uint32_t verify_mode, uint32_t verify_server_mode)
    {
        TlsParam tls{};
        std::strcpy(tls.ca_cert_path, stranger_->ca_file().c_str());
        tls.verify_mode = verify_mode;
        tls.verify_server_mode = verify_server_mode;
        ASSERT_EQ(zel_login_set_tls_param(&tls), 0u);
    }

    uint32_t SignInToStranger()
    {
        auto p = Param(0);
        p->port = static_cast<uint32_t>(stranger_->port());
        std::strcpy(p->account, "alice");
        std::strcpy(p->password, "pw");
        return SignIn(*p).param1;
    }

    std::unique_ptr<zelsim::Server> stranger_;
};

TEST_F(IpLiteralTest, ACertificateForAnotherNameIsRefusedUnlessTheHostCheckIsOff)
{
    SetTls(1, 1);
    EXPECT_EQ(SignInToStranger(), LOGIN_E_ERR_HTTP_RESULT_304);
    EXPECT_TRUE(stranger_->Requests().empty());

    SetTls(1, 0);
    EXPECT_EQ(SignInToStranger(), 0u);
    EXPECT_EQ(CountPath(*stranger_, kUserDataPath), 1u);

    const std::string log = LogText();
    EXPECT_NE(log.find("tls verification turned off: peer certificate verified, host name not checked"),
              std::string::npos);
}

TEST_F(IpLiteralTest, InitWithVerificationOnChecksTheAddressAndOffSaysSo)
{
    // Init's own record (CA path and mode) verifies the host too.
    LoginSettingsSetInitTls(stranger_->ca_file().c_str(), 1);
    EXPECT_EQ(SignInToStranger(), LOGIN_E_ERR_HTTP_RESULT_304);
    EXPECT_EQ(LogText().find("tls verification turned off"), std::string::npos);

    LoginSettingsSetInitTls("", 0);
    EXPECT_EQ(SignInToStranger(), 0u);
    EXPECT_NE(
        LogText().find("tls verification turned off: peer certificate not verified, host name not checked"),
        std::string::npos);
}

} // namespace
} // namespace zeltest
