// cli_cmd_sso_url.cpp - sso-url: asks for the address of a corporation's
// single-sign-on page. The page is where a user signs in before there is a
// session, so no sign-in is needed; the request goes to the registration
// server, which is --server.
#include "cli_commands.h"
#include "cli_run.h"

#include <zel_login/zel_login.h>

#include <string>
#include <vector>

namespace zelcli
{
namespace
{

const Command kSsoUrlCmd = {"sso-url",
                            "ask for the address of a corporation's single-sign-on page",
                            kCommonGroup | kServerGroup,
                            false,
                            nullptr,
                            "No sign-in needed (the page is where users sign in). Any simulator answers,\n"
                            "for any --domain, with its own /sso/login.\n"};

// The longest a domain name can be.
constexpr size_t kDomainMax = 253;

} // namespace

int RunSsoUrl(int argc, char **argv, int first)
{
    std::string domain;
    const std::vector<OwnOption> own = {
        {"domain", "DOMAIN", "the corporation's sign-on domain (required)",
         [&domain](const std::string &v, std::string *why) {
             return ParseText(v, kDomainMax, &domain, why);
         }},
    };
    Run run(kSsoUrlCmd, own);
    int rc = run.Begin(argc, argv, first);
    if (rc >= 0) {
        return rc;
    }
    if (domain.empty()) {
        return run.Fail(kExitUsage, "needs --domain DOMAIN (see 'zel-login help sso-url')");
    }
    const SignInOptions &s = run.options().signin;
    // Posted first, so the worker has the server before the request runs.
    const uint32_t set = zel_login_register_set_server_info(s.server.c_str(), s.port);
    if (set != 0) {
        return run.Fail(kExitUsage,
                        std::string("the library refused the server: ") + zel_login_result_text(set));
    }
    return run.Finish(zel_login_get_sso_authorize_url(domain.c_str()), LOGIN_E_EVT_GET_SSO_AUTHORIZE_URL,
                      "sign-on address");
}

} // namespace zelcli
