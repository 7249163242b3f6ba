// The application's log callback: the lines of a whole sign-in reach it as
// they reach the file, with no password or token in clear.
#include "quorvel_right_signin.h"

#include <mutex>
#include <vector>

namespace zeltest
{
namespace
{

// Gathers the module's log lines through its callback during one sign-in, then compares them with
// the log file. Take gets its collector back from the user pointer and appends under a mutex, and
// lines() copies the list under the same mutex, so the test can read while another thread logs.
// The collector is a local of the test, so the callback must be removed before it goes out of
// scope.
class LogLines
{
  public:
    static void Take(uint32_t level, const char *line, void *user)
    {
        auto *self = static_cast<LogLines *>(user);
        std::lock_guard<std::mutex> lock(self->mutex_);
        self->lines_.emplace_back(level, line);
    }
    std::vector<std::pair<uint32_t, std::string>> lines() const
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return lines_;
    }

  private:
    mutable std::mutex mutex_;
    std::vector<std::pair<uint32_t, std::string>> lines_;
};

class LogCallbackTest : public SignInTest
{
  protected:
    void TearDown() override
    {
        // A test body that returns early skips its own removal; this drops the pointer to its
        // collector before the base fixture is taken down.
        zel_login_set_log_callback(nullptr, nullptr);
        SignInTest::TearDown();
    }
};

TEST_F(LogCallbackTest, SignInLinesArriveMaskedAsInTheFile)
{
    LogLines got;
    ASSERT_EQ(zel_login_set_log_callback(&LogLines::Take, &got), 0u);
    ServeSignIn(*gateway_);
    auto p = Param(0);
    std::strcpy(p->account, "alice");
    std::strcpy(p->password, "pw-Secret-4242");
    EXPECT_EQ(SignIn(*p).param1, 0u);
    ASSERT_EQ(zel_login_set_log_callback(nullptr, nullptr), 0u);
    // Counted after the removal and before the logout, so a line the logout sends to the old
    // callback makes the counts differ.
    const size_t before = got.lines().size();
    ASSERT_EQ(zel_login_logout(1), 0u);
    ASSERT_TRUE(Events().WaitFor(LOGIN_E_EVT_LOGOUT_RESULT));
    EXPECT_EQ(got.lines().size(), before) << "lines after the callback was removed";

    const std::string file = LogText();
    bool saw_sign_in = false;
    for (const auto &[level, line] : got.lines()) {
        EXPECT_LE(level, 3u);
        EXPECT_NE(file.find(line), std::string::npos) << "not in the file: " << line;
        saw_sign_in = saw_sign_in || line.find("Start Authorize") != std::string::npos;
        for (const char *secret : {"pw-Secret-4242", "YWhyL8M8kWbrN8VsgpS0TDKiIPG", "AT-0123456789-secret",
                                   "RT-0123456789-secret", "JWT-0123456789-secret"}) {
            EXPECT_EQ(line.find(secret), std::string::npos) << line;
        }
    }
    EXPECT_TRUE(saw_sign_in) << got.lines().size() << " lines";
}

} // namespace
} // namespace zeltest
