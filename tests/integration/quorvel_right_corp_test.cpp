// User information and corporations against the simulator, as a
// signed-in user.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "quorvel_right_account.h"

namespace
{

using zeltest::Put;
using zeltest::RecordedEvent;

// Drives the account calls as alice and checks every answer three ways: the numbers in the event,
// the records copied with it, and the simulator's own state. Each call goes through Run together
// with the event that reports its result. Where one test raises the same event repeatedly, a
// running count goes along too, so that an earlier result is not taken for the new one. SetUp must
// sign in first, because the calls use the accessToken_ that follows from it.
class QuorvelRightCorp : public zeltest::AccountTest
{
  protected:
    void SetUp() override
    {
        AccountTest::SetUp();
        ASSERT_EQ(SignIn("alice", "wonderland-42"), 0u);
    }
    // Raised before each Run, so the four rounds pass 1, 2, 3 and 4.
    size_t queries_ = 0;
};

// Every count the call accepts gets its whole result, each entry answering
// its own id, in order: past the general message limit (330 and more) too.
TEST_F(QuorvelRightCorp, UserInfoDeliversEveryEntry)
{
    for (int count : {3, 329, 330, 1024}) {
        SCOPED_TRACE(count);
        std::vector<LOGIN_S_USER_QUERY_ITEM> items(static_cast<size_t>(count));
        for (int i = 0; i < count; ++i) {
            Put(items[static_cast<size_t>(i)].id, "id-" + std::to_string(i));
            items[static_cast<size_t>(i)].updateTime = i;
        }
        // Replaces "id-0" with an account the simulator knows; entry 0 must then come back with
        // account "alice", while the other ids are made up.
        items[0] = LOGIN_S_USER_QUERY_ITEM{};
        Put(items[0].id, "u-alice");
        LOGIN_S_QUERY_USER_INFO_PARAM param{};
        Put(param.token, accessToken_);
        // The "&" and "=" would start a second query parameter if sent raw. Encoded, they come
        // back as %26 and %3D in the type of the entry.
        Put(param.idType, "userId&x=1");
        param.user_count = count;
        param.user_list = items.data();
        const RecordedEvent event = Run(
            LOGIN_E_EVT_QUERY_USER_INFO_RESULT, [&] { return zel_login_query_user_info(&param); },
            ++queries_);
        ASSERT_EQ(event.param1, 0u);
        ASSERT_EQ(event.param2, static_cast<uint32_t>(count));
        // Guards the cast below: entries[count - 1] is inside the buffer only if the record holds
        // exactly count structures.
        ASSERT_EQ(event.record.size(), static_cast<size_t>(count) * sizeof(LOGIN_S_USER_INFO));
        const auto *entries = reinterpret_cast<const LOGIN_S_USER_INFO *>(event.record.data());
        EXPECT_STREQ(entries[0].account, "alice");
        EXPECT_STREQ(entries[count - 1].id, ("id-" + std::to_string(count - 1)).c_str());
        EXPECT_STREQ(entries[count - 1].type, "userId%26x%3D1") << "the query value travels encoded";
        // The item sent 1, so this value comes from the answer and is no echo. It also needs more
        // than 32 bits.
        EXPECT_EQ(entries[1].updateTime, 1700000000000ULL);
    }
}

// Found, looked up, its applicants decided one and all, cancelled.
TEST_F(QuorvelRightCorp, CorporationChain)
{
    LOGIN_S_REGISTER_CORP_PARAM corp{};
    Put(corp.token, accessToken_);
    Put(corp.name, "Acme \"Works\"");
    Put(corp.channelPartner, "p&q");
    const RecordedEvent founded =
        Run(LOGIN_E_EVT_USG_REGISTER_CORP_RESULT, [&] { return zel_login_register_corp(&corp); });
    ASSERT_EQ(founded.param1, 0u);
    EXPECT_STREQ(founded.As<LOGIN_S_REGISTER_CORP_RESULT>().value, "corp-Acme \"Works\"");

    const RecordedEvent code = Run(LOGIN_E_EVT_QUERY_INVITATION_CODE_RESULT,
                                   [&] { return zel_login_query_invitation_code("partner-1"); });
    ASSERT_EQ(code.param1, 0u);
    EXPECT_STREQ(code.As<LOGIN_S_INVITATION_CODE_INFO>().invitationLink,
                 "https://invite.example.test/partner-1");

    const RecordedEvent resource =
        Run(LOGIN_E_EVT_QUERY_CORP_RESOURCE_RESULT, [&] { return zel_login_query_corp_resource(); });
    ASSERT_EQ(resource.param1, 0u);
    const auto &res = resource.As<LOGIN_S_CORP_RESOURCE>();
    EXPECT_EQ(res.vmrPkgCount, 7u);
    EXPECT_EQ(res.messageDisplayTime, 15u);
    EXPECT_EQ(res.allowGuestStartConf, 1u);

    LOGIN_S_QUERY_CORP_APPLICANT_PARAM query{0, 500, 0};
    size_t lists = 0;
    // Captures query and lists by reference: the second call further down repeats the same query
    // but waits for result number 2.
    auto list = [&] {
        return Run(
            LOGIN_E_EVT_QUERY_CORPAPPLICANT_RESULT, [&] { return zel_login_query_corp_applicant(&query); },
            ++lists);
    };
    RecordedEvent first = list();
    ASSERT_EQ(first.param1, 0u);
    EXPECT_EQ(first.As<LOGIN_S_CORP_APPLICANT_LIST>().count, 150);
    // count is the total and entry_count what this answer carries: 100 of 150. Code walking the
    // entries must stop at entry_count.
    ASSERT_EQ(first.As<LOGIN_S_CORP_APPLICANT_LIST>().entry_count, 100u);
    ASSERT_EQ(first.entries.size(), 100 * sizeof(LOGIN_S_CORP_APPLICANT));
    const auto *entries = reinterpret_cast<const LOGIN_S_CORP_APPLICANT *>(first.entries.data());
    EXPECT_STREQ(entries[0].id, "applicant-1");

    size_t deals = 0;
    // Accepts applicant-1, then rejects applicant-2. Each decision takes one applicant off the
    // list, 150 to 148, but only the second may reach the reject path.
    for (uint32_t accept : {1u, 0u}) {
        LOGIN_S_DEAL_CORP_APPLICANT_PARAM deal{};
        deal.accept = accept;
        Put(deal.applicantId, accept ? "applicant-1" : "applicant-2");
        const RecordedEvent dealt = Run(
            LOGIN_E_EVT_DEAL_CORPAPPLICANT_RESULT, [&] { return zel_login_deal_corp_applicant(&deal); },
            ++deals);
        EXPECT_EQ(dealt.param1, 0u);
        EXPECT_EQ(dealt.param2, accept);
    }
    EXPECT_EQ(zeltest::CountPath(*main_, "/v1/usg/dcs/corp/applicant/reject"), 1u);
    EXPECT_EQ(services_[0].account().Applicants(), 148u);
    EXPECT_EQ(list().As<LOGIN_S_CORP_APPLICANT_LIST>().count, 148);

    // Works on the 148 applicants left by the single decisions, so it has to come after the checks
    // of that number.
    const RecordedEvent all =
        Run(LOGIN_E_EVT_DEAL_CORPAPPLICANT_ALL_RESULT, [&] { return zel_login_deal_corp_applicant_all(0); });
    EXPECT_EQ(all.param1, 0u);
    EXPECT_EQ(all.param2, 0u);
    EXPECT_EQ(services_[0].account().Applicants(), 0u);

    const RecordedEvent cancelled =
        Run(LOGIN_E_EVT_USG_CANCLE_CORP_RESULT, [&] { return zel_login_cancel_corp(accessToken_.c_str()); });
    EXPECT_EQ(cancelled.param1, 0u);
    EXPECT_EQ(cancelled.param2, 0u);
    EXPECT_FALSE(cancelled.hasBody);
}

} // namespace
