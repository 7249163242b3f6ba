// Stopping a sign-in that hangs: zel_login_cancel_signin from another
// thread, and zel_login_uninit, which must neither wait for the stalled
// exchange nor let an event reach a callback after LOGIN_E_EVT_END.
#include "quorvel_right_signin.h"

#include <chrono>
#include <future>

namespace zeltest
{
namespace
{

using Clock = std::chrono::steady_clock;

constexpr const char *kSignInPath = "/v1/usg/acs/login/sc";

class CancelTest : public SignInTest
{
  protected:
    // A sign-in whose authorization the gateway holds unanswered.
    void PostStalledSignIn()
    {
        zelsim::Reply stall;
        stall.stall = true;
        gateway_->SetCase("POST", kSignInPath, stall);
        auto param = Param(0);
        ASSERT_EQ(zel_login_authorize_and_get_userdata(param.get()), 0u);
        ASSERT_TRUE(gateway_->WaitForStalled(1, 10000)) << "the sign-in never reached the gateway";
    }
};

TEST_F(CancelTest, CancelEndsTheStalledSignInWithOneInterruptedResult)
{
    PostStalledSignIn();
    const auto cancelled = Clock::now();
    ASSERT_EQ(zel_login_cancel_signin(), 0u);
    RecordedEvent result;
    ASSERT_TRUE(Events().WaitFor(LOGIN_E_EVT_USG_AUTHORIZE_USERDATA_RESULT, &result));
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - cancelled).count();
    RecordProperty("cancel_to_result_ms", static_cast<int>(ms));
    EXPECT_EQ(result.param1, LOGIN_E_ERR_LOGIN_INTERRUPTED);

    // The flag is down again: the next sign-in goes through, and the
    // cancelled one produced no second result on the way.
    ServeSignIn(*gateway_);
    auto param = Param(0);
    ASSERT_EQ(zel_login_authorize_and_get_userdata(param.get()), 0u);
    ASSERT_TRUE(Events().WaitFor(LOGIN_E_EVT_USG_AUTHORIZE_USERDATA_RESULT, &result, 2));
    EXPECT_EQ(result.param1, 0u);
    EXPECT_EQ(Events().Count(LOGIN_E_EVT_USG_AUTHORIZE_USERDATA_RESULT), 2u);
}

TEST_F(CancelTest, CancelWithNothingPendingLeavesTheNextSignInAlone)
{
    ASSERT_EQ(zel_login_cancel_signin(), 0u);
    ServeSignIn(*gateway_);
    auto param = Param(0);
    ASSERT_EQ(zel_login_authorize_and_get_userdata(param.get()), 0u);
    RecordedEvent result;
    ASSERT_TRUE(Events().WaitFor(LOGIN_E_EVT_USG_AUTHORIZE_USERDATA_RESULT, &result));
    EXPECT_EQ(result.param1, 0u);
}

TEST_F(CancelTest, UninitDuringAStalledSignInDeliversNothingAfterTheEnd)
{
    PostStalledSignIn();
    // The stall never ends by itself: uninit returns only if it interrupts.
    std::future<uint32_t> stopped = std::async(std::launch::async, [] { return zel_login_uninit(); });
    ASSERT_EQ(stopped.wait_for(std::chrono::seconds(10)), std::future_status::ready) << "uninit hangs";
    EXPECT_EQ(stopped.get(), 0u);
    for (Callback which : {Callback::kPlain, Callback::kExtended}) {
        const std::vector<RecordedEvent> seen = Events().Events(which);
        ASSERT_FALSE(seen.empty());
        EXPECT_EQ(seen.back().id, LOGIN_E_EVT_END) << "an event came after the end";
        EXPECT_LE(Events().Count(LOGIN_E_EVT_USG_AUTHORIZE_USERDATA_RESULT, which), 1u);
    }
}

} // namespace
} // namespace zeltest
