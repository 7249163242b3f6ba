// cli_cmd_region.cpp - region: signs in, then asks which region address
// serves a conference. The conference password is a secret: read from the
// environment or asked for on the terminal, never taken from the line.
#include "cli_commands.h"
#include "cli_conference.h"
#include "cli_fields.h"
#include "cli_run.h"
#include "cli_secret.h"

#include <zel_login/zel_login.h>

#include <openssl/crypto.h>

#include <cstring>
#include <string>

namespace zelcli
{
namespace
{

const Command kRegionCmd = {"region",
                            "sign in, then ask which region address serves a conference",
                            kCommonGroup | kServerGroup | kSignInGroup | kConferenceGroup,
                            true,
                            nullptr,
                            "The simulator knows conference 123456 (password conf-pw-1, region 10.1.1.1);\n"
                            "any other id or password is refused. Sign in as alice / wonderland-42.\n"};

} // namespace

int RunRegion(int argc, char **argv, int first)
{
    Run run(kRegionCmd);
    int rc = run.Begin(argc, argv, first);
    if (rc >= 0) {
        return rc;
    }
    const RequestOptions &r = run.options().request;
    LOGIN_S_REGION_INFO_PARAM request{};
    SecretText password;
    if ((rc = ReadConference(run, sizeof(request.conf_id), sizeof(request.password), &password)) != kExitOk) {
        return rc;
    }
    Put(request.conf_id, r.conf_id); // both checked to fit above
    Put(request.password, password);
    const uint32_t posted = zel_login_query_region_info(&request);
    OPENSSL_cleanse(request.password, sizeof(request.password));
    return run.Finish(posted, LOGIN_E_EVT_QUERY_REGION_INFO_RESULT, "region query");
}

} // namespace zelcli
