// cli_cmd_scan_join.cpp - scan-join: signs in, then joins the conference of
// a scanned code: the code's pair code and signature go to the service
// with the conference id and password. The service answers only yes or no.
#include "cli_commands.h"
#include "cli_conference.h"
#include "cli_fields.h"
#include "cli_run.h"
#include "cli_secret.h"

#include <zel_login/zel_login.h>

#include <openssl/crypto.h>

#include <cstring>
#include <string>
#include <vector>

namespace zelcli
{
namespace
{

const Command kScanJoinCmd = {
    "scan-join",
    "sign in, then join the conference of a scanned code",
    kCommonGroup | kServerGroup | kSignInGroup | kConferenceGroup,
    true,
    "PAIR_CODE",
    "PAIR_CODE and --signature are what the scanned code carries. The conference\n"
    "password comes from --conf-password-env VAR, else a prompt on the terminal\n"
    "(an empty one sends none). The simulator joins alice / wonderland-42 to\n"
    "conference 123456 (password conf-pw-1) or 912345678 (guest-1234) for any pair\n"
    "code and signature; another conference or password is refused (HTTP 403).\n"};

} // namespace

int RunScanJoin(int argc, char **argv, int first)
{
    std::string signature;
    const std::vector<OwnOption> own = {
        {"signature", "TEXT", "the signature of the scanned code (required)",
         [&signature](const std::string &v, std::string *why) {
             return ParseText(v, sizeof(LOGIN_S_SCAN_JOIN_PARAM::signature) - 1, &signature, why);
         }},
    };
    Run run(kScanJoinCmd, own);
    int rc = run.Begin(argc, argv, first);
    if (rc >= 0) {
        return rc;
    }
    LOGIN_S_SCAN_JOIN_PARAM request{};
    const std::string &pair_code = run.operand();
    const RequestOptions &r = run.options().request;
    if (pair_code.size() >= sizeof(request.pair_code)) {
        return run.Fail(kExitUsage, "PAIR_CODE is longer than 31 characters");
    }
    if (signature.empty()) {
        return run.Fail(kExitUsage, "needs --signature, the signature of the scanned code");
    }
    SecretText password;
    if ((rc = ReadConference(run, sizeof(request.conf_id), sizeof(request.conf_pwd), &password)) != kExitOk) {
        return rc;
    }
    // The join goes to the registration server, which the sign-in does not set.
    const SignInOptions &s = run.options().signin;
    const uint32_t set = zel_login_register_set_server_info(s.server.c_str(), s.port);
    if (set != 0) {
        return run.Fail(kExitUsage,
                        std::string("the library refused the server: ") + zel_login_result_text(set));
    }
    Put(request.pair_code, pair_code); // each checked to fit above
    Put(request.signature, signature);
    Put(request.conf_id, r.conf_id);
    Put(request.conf_pwd, password);
    const uint32_t posted = zel_login_scan_join(&request);
    OPENSSL_cleanse(request.conf_pwd, sizeof(request.conf_pwd));
    rc = run.Finish(posted, LOGIN_E_EVT_SCAN_PAIRCODE_FOR_JOIN_RESULT, "scan-to-join");
    // The service answers with a status only; after a good sign-in a refusal
    // is about the code or the conference, not the account.
    if (rc == kExitRefused) {
        (void)run.Fail(rc, "the service refused the scanned code, the conference id or its password");
    }
    return rc;
}

} // namespace zelcli
