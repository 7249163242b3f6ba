// cli_cmd_user_info.cpp - user-info: signs in, then asks the address book
// for a user's information: the signed-in user's own by default.
#include "cli_account_input.h"
#include "cli_commands.h"
#include "cli_run.h"

#include <zel_login/zel_login.h>

#include <openssl/crypto.h>

#include <string>
#include <vector>

namespace zelcli
{
namespace
{

// Looks up one user in the address book within a signed-in run. The option callbacks write into a
// UserInfoInputs, and RunUserInfo then builds a query with a single entry from those inputs and
// the session. The session is read after Begin, because both the default user id and the access
// token come from it. Finish receives the query's return value with the event id that carries the
// answer, and yields the exit code.
const Command kUserInfoCmd = {"user-info",
                              "sign in, then show the account's user information",
                              kCommonGroup | kServerGroup | kSignInGroup,
                              true,
                              nullptr,
                              "Without --id the signed-in user's own id is asked for. The simulator\n"
                              "answers with the account, name, e-mail and phone of a known user (sign in as\n"
                              "alice / wonderland-42 or bob / builder-17) and a bare name for other ids.\n"};

struct UserInfoInputs {
    std::string id;
    std::string id_type = "userId";
};

// The callbacks keep the pointer `in`, so the inputs must outlive every use of the options.
std::vector<OwnOption> UserInfoOptions(UserInfoInputs *in)
{
    return {
        {"id", "ID", "the user asked for (default: the signed-in user)",
         [in](const std::string &v, std::string *why) { return ParseText(v, 255, &in->id, why); }},
        {"id-type", "TYPE", "what --id names (default userId)",
         [in](const std::string &v, std::string *why) { return ParseText(v, 31, &in->id_type, why); }},
    };
}

} // namespace

int RunUserInfo(int argc, char **argv, int first)
{
    // Declared before `run`, so it is destroyed after it and the callbacks' pointer stays valid
    // throughout.
    UserInfoInputs in;
    Run run(kUserInfoCmd, UserInfoOptions(&in));
    const int rc = run.Begin(argc, argv, first);
    // Zero or more is a final exit code; a negative value means carry on.
    if (rc >= 0) {
        return rc;
    }
    // One user per query: the event shows the first entry of its body.
    LOGIN_S_USER_QUERY_ITEM user{};
    Put(user.id, in.id.empty() ? std::string(run.session().user_id()) : in.id);
    if (user.id[0] == '\0') {
        return run.Fail(kExitUsage, "the sign-in named no user id: give --id");
    }
    LOGIN_S_QUERY_USER_INFO_PARAM query{};
    Put(query.token, run.session().access_token());
    Put(query.idType, in.id_type);
    query.user_count = 1;
    query.user_list = &user;
    const uint32_t posted = zel_login_query_user_info(&query);
    // Wipes this copy of the access token before Finish; OPENSSL_cleanse is not optimised away as
    // a plain memset could be.
    OPENSSL_cleanse(query.token, sizeof(query.token));
    return run.Finish(posted, LOGIN_E_EVT_QUERY_USER_INFO_RESULT, "user information query");
}

} // namespace zelcli
