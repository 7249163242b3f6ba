// Tracking calls: one line each in the "track" log, bodies masked, counters.
#include "track.h"

#include "commlib.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace
{

namespace fs = std::filesystem;

// Calls the tracking functions and checks what they leave behind: lines in a log file and numbers
// in counters. The log test depends on its order: choose the directory, make the calls, stop the
// log, then read the file. The counters may already hold counts from earlier calls, so the counter
// test compares against values taken at its start.
TEST(TrackCallsTest, ErrorsAndTracesAreLoggedWithTokensMasked)
{
    // The process id keeps parallel runs apart, and the removal clears what an earlier run with
    // the same id may have left.
    fs::path dir = fs::temp_directory_path() / ("track_log." + std::to_string(::getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
    ASSERT_EQ(Track_SetLog(3, 1024, dir.c_str()), 0u);

    // The same string is searched for in the finished log, so a single unmasked copy of it fails
    // the test.
    const char *token = "eyJhbGciOiJIUzI1NiJ9.c2VjcmV0LXBheWxvYWQ.sig-0123456789";
    std::string body = std::string("{\"accessToken\":\"") + token + "\",\"expireTime\":3600}";
    track_http_error("https://usg.example.test/v1/usg/acs/token", "0123456789abcdef0123456789abcdef",
                     412100008, 401, body.c_str());
    track_http_error(nullptr, nullptr, 7, 0, nullptr); // nothing to report but the numbers
    Track_AddTraceApiLog(6, 0, "url: %s, result: %d", "https://usg.example.test/x", 128);
    // The file is read once, without waiting, so the log has to be stopped first or lines still on
    // their way could be missed.
    zel_commlib_log_stop();

    std::ifstream in(dir / "track.txt");
    std::string log((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_NE(log.find("requestId: 0123456789abcdef0123456789abcdef, result: 412100008, status: 401"),
              std::string::npos)
        << log;
    EXPECT_NE(log.find("expireTime"), std::string::npos) << "the body is logged, masked";
    EXPECT_EQ(log.find(token), std::string::npos);
    EXPECT_NE(log.find("result: 7, status: 0"), std::string::npos);
    EXPECT_NE(log.find("[api:6] url: https://usg.example.test/x, result: 128"), std::string::npos);
    fs::remove_all(dir);
}

TEST(TrackCallsTest, DotsAreCountedPerDot)
{
    uint64_t before8 = Track_GetMsgDotCount(8);
    uint64_t before9 = Track_GetMsgDotCount(9);
    for (int i = 0; i < 3; ++i) {
        Track_MsgDotCount(8);
    }
    EXPECT_EQ(Track_GetMsgDotCount(8), before8 + 3);
    // Dot 9 was never counted here; a change would mean that the dots share a counter.
    EXPECT_EQ(Track_GetMsgDotCount(9), before9);
}

} // namespace
