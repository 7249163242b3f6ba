// cli_cmd_corp.cpp - corp: signs in, then manages the user's corporation:
// registers or cancels it, lists the users who applied to join, accepts or
// rejects them. The verb leads; each verb reads only its own options.
#include "cli_account_input.h"
#include "cli_commands.h"
#include "cli_run.h"

#include <zel_login/zel_login.h>

#include <openssl/crypto.h>

#include <algorithm>
#include <iterator>
#include <set>
#include <string>
#include <vector>

namespace zelcli
{
namespace
{

// Maps the first word after the command to a row of kVerbs, whose function sends the requests. The
// options are parsed twice: CheckInputs fills a throwaway CorpInputs to test them against the
// verb, then Begin fills the one that the verb reads. Both passes use the setters from
// CorpOptions, which store the values and note which options were given. The verb functions share
// the signed-in Run, and each waits for its result event through Finish.
const Command kCorpCmd = {"corp",
                          "sign in, then register or cancel a corporation, or decide on its applicants",
                          kCommonGroup | kServerGroup | kSignInGroup,
                          true,
                          "register|cancel|applicants|accept|reject",
                          "register --name NAME [--scale --address --trade --channel-partner]\n"
                          "cancel\n"
                          "applicants [--offset N] [--limit N] [--status N]   at most 100 are shown\n"
                          "accept|reject --applicant ID [--applicant ID ...] | --all\n"
                          "Sign in to the simulator as alice / wonderland-42: its corporation has 150\n"
                          "applicants, applicant-1 to applicant-150; a decision takes them off the list\n"
                          "until the simulator stops.\n"};

struct CorpInputs {
    std::string name, scale, address, trade, channel_partner; // register
    uint32_t offset = 0, limit = 100, status = 0;             // applicants
    std::vector<std::string> applicants;                      // accept, reject
    bool all = false;
    // Holds names without dashes, spelled as in CorpOptions and in Verb::reads; CheckInputs
    // compares these strings, so a new option needs the same spelling in all three places.
    std::set<std::string> given; // the options on the command line
};

// The setters keep the pointer, so the CorpInputs must outlive the returned options and any parse
// that uses them.
std::vector<OwnOption> CorpOptions(CorpInputs *in)
{
    // Each setter notes its option, so a verb can refuse the others' options.
    auto text = [in](const char *name, size_t width, std::string *field) {
        // Captures by value, since the parameters of the outer lambda are gone by the time the
        // setter runs.
        return [in, name, width, field](const std::string &v, std::string *why) {
            in->given.insert(name);
            return ParseText(v, width, field, why);
        };
    };
    // The callers' upper bound of 0x7FFFFFFF is the largest int32_t, so the casts in Applicants
    // cannot turn a value negative.
    auto number = [in](const char *name, uint32_t high, uint32_t *field) {
        return [in, name, high, field](const std::string &v, std::string *) {
            in->given.insert(name);
            return ParseNumber(v, 0, high, field);
        };
    };
    return {
        {"name", "NAME", "register: the corporation's name (required)", text("name", 127, &in->name)},
        {"scale", "TEXT", "register: its size", text("scale", 255, &in->scale)},
        {"address", "TEXT", "register: its address", text("address", 255, &in->address)},
        {"trade", "TEXT", "register: its trade", text("trade", 255, &in->trade)},
        {"channel-partner", "TEXT", "register: the partner it came through",
         text("channel-partner", 127, &in->channel_partner)},
        {"offset", "N", "applicants: the first one listed (default 0)",
         number("offset", 0x7FFFFFFF, &in->offset)},
        {"limit", "N", "applicants: how many are asked for (default 100)",
         number("limit", 0x7FFFFFFF, &in->limit)},
        {"status", "N", "applicants: the state asked for (default 0)",
         number("status", 0x7FFFFFFF, &in->status)},
        {"applicant", "ID", "accept, reject: an applicant (repeatable)",
         [in](const std::string &v, std::string *why) {
             in->given.insert("applicant");
             std::string id;
             if (!ParseText(v, 255, &id, why)) {
                 return false;
             }
             // Only an id that parsed is added. Order and repeats are kept, so an id given twice
             // is sent twice.
             in->applicants.push_back(id);
             return true;
         }},
        {"all", nullptr, "accept, reject: every applicant",
         [in](const std::string &, std::string *) {
             in->given.insert("all");
             // An assignment, not a comparison: it sets the flag and returns true to report
             // success.
             return in->all = true;
         }},
    };
}

int Register(Run &run, const CorpInputs &in)
{
    LOGIN_S_REGISTER_CORP_PARAM corp{};
    Put(corp.token, run.session().access_token());
    Put(corp.name, in.name);
    Put(corp.sacle, in.scale);
    Put(corp.address, in.address);
    Put(corp.trade, in.trade);
    Put(corp.channelPartner, in.channel_partner);
    // The result is kept so that the token copy can be wiped before Finish waits for the event.
    // OPENSSL_cleanse is used because a compiler may drop a plain memset on a local that is not
    // read again.
    const uint32_t posted = zel_login_register_corp(&corp);
    OPENSSL_cleanse(corp.token, sizeof(corp.token));
    return run.Finish(posted, LOGIN_E_EVT_USG_REGISTER_CORP_RESULT, "corporation registration");
}

int Cancel(Run &run, const CorpInputs &)
{
    return run.Finish(zel_login_cancel_corp(run.session().access_token()), LOGIN_E_EVT_USG_CANCLE_CORP_RESULT,
                      "corporation cancellation");
}

int Applicants(Run &run, const CorpInputs &in)
{
    LOGIN_S_QUERY_CORP_APPLICANT_PARAM query{};
    query.offset = static_cast<int32_t>(in.offset);
    query.limit = static_cast<int32_t>(in.limit);
    query.status = static_cast<int32_t>(in.status);
    return run.Finish(zel_login_query_corp_applicant(&query), LOGIN_E_EVT_QUERY_CORPAPPLICANT_RESULT,
                      "applicant list");
}

// With --all a single request covers everyone. Otherwise the ids go one at a time, each awaiting
// its result, and the first failure stops the loop: if the second of three fails, the first
// decision stands and the third is not sent.
int Decide(Run &run, const CorpInputs &in, bool accept)
{
    if (in.all) {
        return run.Finish(zel_login_deal_corp_applicant_all(accept ? 1 : 0),
                          LOGIN_E_EVT_DEAL_CORPAPPLICANT_ALL_RESULT, "decision on every applicant");
    }
    for (const std::string &id : in.applicants) {
        LOGIN_S_DEAL_CORP_APPLICANT_PARAM deal{};
        deal.accept = accept ? 1 : 0;
        Put(deal.applicantId, id);
        const int rc = run.Finish(zel_login_deal_corp_applicant(&deal), LOGIN_E_EVT_DEAL_CORPAPPLICANT_RESULT,
                                  "decision on an applicant");
        if (rc != kExitOk) {
            return rc;
        }
    }
    return kExitOk;
}

int Accept(Run &run, const CorpInputs &in)
{
    return Decide(run, in, true);
}

int Reject(Run &run, const CorpInputs &in)
{
    return Decide(run, in, false);
}

// What a verb needs that is missing, or "".
std::string NeedsName(const CorpInputs &in)
{
    return in.name.empty() ? "register needs --name" : "";
}

std::string NeedsApplicants(const CorpInputs &in)
{
    // The two sides are equal exactly when both forms or neither were given. With --all alone it
    // is true == false, with ids alone false == true, and both pass.
    return in.all == !in.applicants.empty()
               ? "accept and reject need either --applicant ID (one or more) or --all"
               : "";
}

struct Verb {
    const char *name;
    int (*run)(Run &, const CorpInputs &);
    std::set<std::string> reads;                  // its own options
    std::string (*missing)(const CorpInputs &in); // nullptr: needs none of them
};

// An empty set means that the verb refuses all of the command's own options, as cancel does. The
// common, server and sign-in options are not noted in "given" and so are not affected.
const Verb kVerbs[] = {
    {"register", Register, {"name", "scale", "address", "trade", "channel-partner"}, NeedsName},
    {"cancel", Cancel, {}, nullptr},
    {"applicants", Applicants, {"offset", "limit", "status"}, nullptr},
    {"accept", Accept, {"applicant", "all"}, NeedsApplicants},
    {"reject", Reject, {"applicant", "all"}, NeedsApplicants},
};

// The verb's inputs, checked before the sign-in: a first pass over the
// options (the run's own pass reports bad values and --help).
std::string CheckInputs(const Verb &verb, int argc, char **argv, int first)
{
    // A separate object, because the applicant setter appends: parsing twice into the same one
    // would list each id twice.
    CorpInputs probe;
    Options options;
    std::string error;
    // Starts one past the verb, so the verb itself is not taken for an operand.
    if (ParseOptions(argc, argv, first + 1, kCorpCmd.groups, CorpOptions(&probe), &options, &error) !=
        Parse::Ok) {
        // An empty string means no complaint here; Begin parses the same line again and reports
        // the problem.
        return "";
    }
    // The set is sorted, so the first misfit by name is reported: "cancel --name X --all"
    // complains about --all.
    for (const std::string &name : probe.given) {
        if (verb.reads.count(name) == 0) {
            return "--" + name + " is not an option of " + verb.name;
        }
    }
    return verb.missing != nullptr ? verb.missing(probe) : "";
}

} // namespace

int RunCorp(int argc, char **argv, int first)
{
    CorpInputs in;
    // The options point into "in", which is therefore declared first and destroyed last.
    Run run(kCorpCmd, CorpOptions(&in));
    // An absent word becomes "" and something like --help starts with a dash. Neither matches a
    // verb, and both pass the unknown-verb message below and go on to Begin.
    const std::string name = first < argc ? argv[first] : "";
    const Verb *verb =
        std::find_if(std::begin(kVerbs), std::end(kVerbs), [&](const Verb &v) { return name == v.name; });
    if (verb != std::end(kVerbs)) {
        const std::string why = CheckInputs(*verb, argc, argv, first);
        if (!why.empty()) {
            return run.Fail(kExitUsage, why + " (see 'zel-login help corp')");
        }
    } else if (!name.empty() && name[0] != '-') {
        return run.Fail(kExitUsage,
                        "unknown verb " + name + ": register, cancel, applicants, accept or reject");
    }
    const int rc = run.Begin(argc, argv, first);
    if (rc >= 0) {
        return rc;
    }
    return verb->run(run, in);
}

} // namespace zelcli
