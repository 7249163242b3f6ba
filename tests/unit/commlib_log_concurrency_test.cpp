// Logging from several threads while the configuration and the sensitive
// words change (run under ThreadSanitizer).
#include "commlib.h"
#include "test_env.h"

#include <gtest/gtest.h>

#include <atomic>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace
{

TEST(CommlibLogConcurrency, LinesStayWholeAcrossThreadsRotationAndReconfiguration)
{
    zeltest::TempDir dir;
    std::string path = dir.file("native_sdk.txt");
    ASSERT_EQ(UpdateLogConfig("conc_mod", path.c_str(), 64, LOG_LEVEL_INFO), 0u);
    constexpr int kThreads = 6;
    constexpr int kLines = 400;
    std::atomic<bool> stop{false};

    // Reconfigures the same file (new limits, new level) and registers
    // words while the writers run.
    std::thread changer([&] {
        for (int i = 0; !stop.load(); ++i) {
            UpdateLogConfig("conc_mod", path.c_str(), 64 + (i % 3), LOG_LEVEL_INFO + (i % 2));
            LogStream::AddSensitiveWord("secret-word-" + std::to_string(i % 50), LOG_REG_IDENTITY);
            std::this_thread::yield();
        }
    });
    std::vector<std::thread> writers;
    for (int t = 0; t < kThreads; ++t) {
        writers.emplace_back([t] {
            std::string payload(40 + t * 10, static_cast<char>('a' + t));
            for (int i = 0; i < kLines; ++i) {
                DoLog("conc_mod", LOG_LEVEL_INFO, 0, "W", "w.cpp", 1, "t%d i%d secret-word-7 %s END", t, i,
                      payload.c_str());
                DoLog("conc_mod", LOG_LEVEL_DEBUG, 0, "W", "w.cpp", 2, "debug t%d", t);
            }
        });
    }
    for (auto &w : writers) {
        w.join();
    }
    stop.store(true);
    changer.join();
    zel_commlib_log_stop();

    const std::regex whole(
        R"(^\S+ \S+ \[(INFO|DEBUG)\] \[\d+\] W\(w\.cpp:[12]\) (t\d i\d+ \S+ [a-z]+ END|debug t\d)$)");
    size_t info_lines = 0;
    for (const std::string &name : {path + ".1", path}) {
        std::istringstream in(zeltest::ReadFile(name));
        for (std::string line; std::getline(in, line);) {
            EXPECT_TRUE(std::regex_match(line, whole)) << line;
            info_lines += line.find("[INFO]") != std::string::npos;
        }
    }
    // Some lines went into generations that were rotated away; the two kept
    // hold whole lines only.
    EXPECT_GT(info_lines, 0u);
    LogStream::ClearSensitiveWords();
}

} // namespace
