// The exported log calls: where the module's log goes, and that a bad path
// leaves the previous log in place.
#include <gtest/gtest.h>

#include <string>

#include "commlib.h"
#include "core/login_log.h"
#include "test_env.h"
#include "zel_login/zel_login.h"

namespace
{

// Starts the module's log in a temporary directory, writes through the LOG_ macros and reads
// native_sdk.txt back to see which lines arrived. The log outlives any single call, so TearDown
// stops it after each test, while dir_ still exists.
class LoginLogCalls : public ::testing::Test
{
  protected:
    void TearDown() override { zel_commlib_log_stop(); }
    zeltest::TempDir dir_;
};

} // namespace

TEST_F(LoginLogCalls, LogStartWritesNativeSdkTxtInTheDirectory)
{
    ASSERT_EQ(zel_login_log_start(3, 4096, 4, dir_.path().c_str()), 0u);
    LOG_INFO("first line %d", 42);
    LOG_DEBUG("debug line");
    // Read while the log is still open, so a line must be visible in the file once its macro
    // returns.
    const std::string text = zeltest::ReadFile(dir_.file("native_sdk.txt"));
    EXPECT_NE(text.find("first line 42"), std::string::npos);
    EXPECT_NE(text.find("debug line"), std::string::npos);
}

TEST_F(LoginLogCalls, LevelsAboveTheSetLevelAreNotWritten)
{
    // Level 1 keeps LOG_WARN and drops LOG_INFO.
    ASSERT_EQ(zel_login_set_log_params(1, 4096, 1, dir_.path().c_str()), 0u);
    LOG_WARN("kept warning");
    LOG_INFO("dropped info");
    const std::string text = zeltest::ReadFile(dir_.file("native_sdk.txt"));
    EXPECT_NE(text.find("kept warning"), std::string::npos);
    EXPECT_EQ(text.find("dropped info"), std::string::npos);
}

TEST_F(LoginLogCalls, EmptyOrOverlongPathsAreRefusedAndKeepThePreviousLog)
{
    // A good start comes first; without it there would be no previous log to keep.
    ASSERT_EQ(zel_login_set_log_params(3, 4096, 1, dir_.path().c_str()), 0u);
    EXPECT_EQ(zel_login_log_start(3, 4096, 1, nullptr), 0xFFFFFFFFu);
    EXPECT_EQ(zel_login_log_start(3, 4096, 1, ""), 0xFFFFFFFFu);
    EXPECT_EQ(zel_login_set_log_params(3, 4096, 1, ""), 0xFFFFFFFFu);
    // 498 + "/native_sdk.txt" (15) + NUL needs 514 bytes: one past the name's room.
    const std::string tooLong = "/" + std::string(497, 'd');
    EXPECT_EQ(zel_login_set_log_params(3, 4096, 1, tooLong.c_str()), 0xFFFFFFFFu);
    // Written after four refusals, so it is lost if one of them closed the old file first.
    LOG_INFO("still in the old file");
    EXPECT_NE(zeltest::ReadFile(dir_.file("native_sdk.txt")).find("still in the old file"),
              std::string::npos);
}
