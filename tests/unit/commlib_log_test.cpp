// The log sink: line format, levels, rotation, per-module files.
#include "commlib.h"
#include "test_env.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <iterator>
#include <regex>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace
{

std::vector<std::string> Lines(const std::string &text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        lines.push_back(line);
    }
    return lines;
}

bool Exists(const std::string &path)
{
    struct stat st {
    };
    return ::stat(path.c_str(), &st) == 0;
}

uint64_t SizeOf(const std::string &path)
{
    struct stat st {
    };
    return ::stat(path.c_str(), &st) == 0 ? static_cast<uint64_t>(st.st_size) : 0;
}

unsigned ModeOf(const std::string &path)
{
    struct stat st {
    };
    return ::stat(path.c_str(), &st) == 0 ? static_cast<unsigned>(st.st_mode & 0777) : 0;
}

class CommlibLog : public ::testing::Test
{
  protected:
    void TearDown() override
    {
        zel_commlib_log_stop();
        LogStream::ClearSensitiveWords();
    }
    zeltest::TempDir dir_;
};

TEST_F(CommlibLog, WritesOneFormattedLinePerCall)
{
    std::string path = dir_.file("native_sdk.txt");
    ASSERT_EQ(UpdateLogConfig("fmt_mod", path.c_str(), 1024, LOG_LEVEL_DEBUG), 0u);
    DoLog("fmt_mod", LOG_LEVEL_INFO, 0, "MyFunc", "my_file.cpp", 42, "value=%d name=%s", 7, "abc");
    DoLog("fmt_mod", LOG_LEVEL_ERROR, 0, "Other", "other.cpp", 9, "second");

    auto lines = Lines(zeltest::ReadFile(path));
    ASSERT_EQ(lines.size(), 2u);
    std::regex first(
        R"(^\d{4}-\d\d-\d\d \d\d:\d\d:\d\d\.\d{3} \[INFO\] \[\d+\] MyFunc\(my_file\.cpp:42\) value=7 name=abc$)");
    EXPECT_TRUE(std::regex_match(lines[0], first)) << lines[0];
    EXPECT_NE(lines[1].find("[ERROR]"), std::string::npos);
    EXPECT_NE(lines[1].find("Other(other.cpp:9) second"), std::string::npos);
}

TEST_F(CommlibLog, SkipsLevelsAboveTheModuleLevel)
{
    struct Case {
        uint32_t configured;
        std::vector<bool> written; // for ERROR, WARN, INFO, DEBUG
    };
    const Case cases[] = {
        {LOG_LEVEL_ERROR, {true, false, false, false}},
        {LOG_LEVEL_WARN, {true, true, false, false}},
        {LOG_LEVEL_INFO, {true, true, true, false}},
        {LOG_LEVEL_DEBUG, {true, true, true, true}},
    };
    for (const Case &c : cases) {
        std::string path = dir_.file("level" + std::to_string(c.configured) + ".txt");
        ASSERT_EQ(UpdateLogConfig("lvl_mod", path.c_str(), 1024, c.configured), 0u);
        for (uint32_t level = 0; level < 4; ++level) {
            DoLog("lvl_mod", level, 0, "f", "f.cpp", 1, "line-at-%u", level);
        }
        std::string text = zeltest::ReadFile(path);
        for (uint32_t level = 0; level < 4; ++level) {
            bool found = text.find("line-at-" + std::to_string(level)) != std::string::npos;
            EXPECT_EQ(found, c.written[level]) << "configured " << c.configured << " level " << level;
        }
    }
}

TEST_F(CommlibLog, UnconfiguredOrStoppedModuleWritesNothing)
{
    std::string path = dir_.file("a.txt");
    ASSERT_EQ(UpdateLogConfig("known_mod", path.c_str(), 1024, LOG_LEVEL_DEBUG), 0u);
    DoLog("unknown_mod", LOG_LEVEL_ERROR, 0, "f", "f.cpp", 1, "stray");
    DoLog("known_mod", LOG_LEVEL_ERROR, 0, "f", "f.cpp", 1, "before stop");
    zel_commlib_log_stop();
    DoLog("known_mod", LOG_LEVEL_ERROR, 0, "f", "f.cpp", 1, "after stop");

    std::string text = zeltest::ReadFile(path);
    EXPECT_EQ(text.find("stray"), std::string::npos);
    EXPECT_NE(text.find("before stop"), std::string::npos);
    EXPECT_EQ(text.find("after stop"), std::string::npos);
}

TEST_F(CommlibLog, RotatesAtTheSizeLimitKeepingOneGeneration)
{
    std::string path = dir_.file("rot.txt");
    ASSERT_EQ(UpdateLogConfig("rot_mod", path.c_str(), 1, LOG_LEVEL_DEBUG), 0u);
    const std::string filler(100, 'x');
    const int kLines = 50; // ~7 KB through a 1 KB limit: several rotations
    for (int i = 0; i < kLines; ++i) {
        DoLog("rot_mod", LOG_LEVEL_INFO, 0, "f", "f.cpp", 1, "n%03d %s", i, filler.c_str());
    }
    ASSERT_TRUE(Exists(path + ".1"));
    EXPECT_FALSE(Exists(path + ".2"));
    EXPECT_LE(SizeOf(path), 1024u);
    EXPECT_LE(SizeOf(path + ".1"), 1024u);
    // Both generations are the owner's alone.
    EXPECT_EQ(ModeOf(path), 0600u);
    EXPECT_EQ(ModeOf(path + ".1"), 0600u);

    // The newest line is in the current file, the lines just before it in
    // ".1", and together they are consecutive: nothing lost at a rotation.
    auto current = Lines(zeltest::ReadFile(path));
    auto previous = Lines(zeltest::ReadFile(path + ".1"));
    ASSERT_FALSE(current.empty());
    ASSERT_FALSE(previous.empty());
    std::vector<std::string> all(previous);
    all.insert(all.end(), current.begin(), current.end());
    for (size_t i = 0; i < all.size(); ++i) {
        char want[8];
        std::snprintf(want, sizeof(want), "n%03zu", kLines - all.size() + i);
        EXPECT_NE(all[i].find(want), std::string::npos) << all[i];
    }
}

TEST_F(CommlibLog, RotationRecreatesARemovedDirectory)
{
    std::string sub = dir_.file("logs");
    std::string path = sub + "/rot.txt";
    ASSERT_EQ(UpdateLogConfig("gone_mod", path.c_str(), 1, LOG_LEVEL_DEBUG), 0u);
    DoLog("gone_mod", LOG_LEVEL_INFO, 0, "f", "f.cpp", 1, "first");
    std::filesystem::remove_all(sub);
    const std::string filler(300, 'z');
    for (int i = 0; i < 8; ++i) {
        DoLog("gone_mod", LOG_LEVEL_INFO, 0, "f", "f.cpp", 1, "again%d %s", i, filler.c_str());
    }
    EXPECT_NE(zeltest::ReadFile(path).find("again7"), std::string::npos);
}

TEST_F(CommlibLog, NonPositiveLimitMeansTheDefault)
{
    std::string path = dir_.file("def.txt");
    ASSERT_EQ(UpdateLogConfig("def_mod", path.c_str(), 0, LOG_LEVEL_DEBUG), 0u);
    const std::string filler(1000, 'y');
    for (int i = 0; i < 20; ++i) {
        DoLog("def_mod", LOG_LEVEL_INFO, 0, "f", "f.cpp", 1, "%s", filler.c_str());
    }
    EXPECT_FALSE(Exists(path + ".1"));
    EXPECT_GT(SizeOf(path), 20000u);
}

TEST_F(CommlibLog, ModulesWriteToTheirOwnFilesAndCanSwitch)
{
    std::string a = dir_.file("a.txt"), b = dir_.file("b.txt"), c = dir_.file("sub/c.txt");
    ASSERT_EQ(UpdateLogConfig("mod_a", a.c_str(), 1024, LOG_LEVEL_DEBUG), 0u);
    ASSERT_EQ(UpdateLogConfig("mod_b", b.c_str(), 1024, LOG_LEVEL_DEBUG), 0u);
    DoLog("mod_a", LOG_LEVEL_INFO, 0, "f", "f.cpp", 1, "from-a");
    DoLog("mod_b", LOG_LEVEL_INFO, 0, "f", "f.cpp", 1, "from-b");
    // A second configuration moves the module to a new file (its missing
    // directory is created).
    ASSERT_EQ(UpdateLogConfig("mod_a", c.c_str(), 1024, LOG_LEVEL_DEBUG), 0u);
    DoLog("mod_a", LOG_LEVEL_INFO, 0, "f", "f.cpp", 1, "a-moved");

    std::string ta = zeltest::ReadFile(a), tb = zeltest::ReadFile(b), tc = zeltest::ReadFile(c);
    EXPECT_NE(ta.find("from-a"), std::string::npos);
    EXPECT_EQ(ta.find("from-b"), std::string::npos);
    EXPECT_EQ(ta.find("a-moved"), std::string::npos);
    EXPECT_NE(tb.find("from-b"), std::string::npos);
    EXPECT_EQ(tb.find("from-a"), std::string::npos);
    EXPECT_NE(tc.find("a-moved"), std::string::npos);
}

TEST_F(CommlibLog, CommlibStartWritesIntoTheGivenDirectory)
{
    ASSERT_EQ(zel_commlib_log_start(LOG_LEVEL_INFO, 2048, 4, (dir_.path() + "/").c_str()), 0u);
    DoLog("commlib", LOG_LEVEL_INFO, 0, "f", "f.cpp", 1, "own line");
    DoLog("commlib", LOG_LEVEL_DEBUG, 0, "f", "f.cpp", 1, "too verbose");
    std::string text = zeltest::ReadFile(dir_.file("commlib.txt"));
    EXPECT_NE(text.find("own line"), std::string::npos);
    EXPECT_EQ(text.find("too verbose"), std::string::npos);
}

TEST_F(CommlibLog, RefusesBadConfigurationAndKeepsThePreviousOne)
{
    std::string good = dir_.file("good.txt");
    ASSERT_EQ(UpdateLogConfig("bad_mod", good.c_str(), 1024, LOG_LEVEL_DEBUG), 0u);
    // A path below a regular file cannot be opened.
    std::string blocked = good + "/x.txt";
    EXPECT_NE(UpdateLogConfig("bad_mod", blocked.c_str(), 1024, LOG_LEVEL_DEBUG), 0u);
    EXPECT_NE(UpdateLogConfig("bad_mod", "", 1024, LOG_LEVEL_DEBUG), 0u);
    EXPECT_NE(UpdateLogConfig("bad_mod", nullptr, 1024, LOG_LEVEL_DEBUG), 0u);
    EXPECT_NE(UpdateLogConfig(nullptr, good.c_str(), 1024, LOG_LEVEL_DEBUG), 0u);
    EXPECT_NE(UpdateLogConfig("", good.c_str(), 1024, LOG_LEVEL_DEBUG), 0u);
    EXPECT_NE(zel_commlib_log_start(LOG_LEVEL_INFO, 2048, 4, ""), 0u);
    EXPECT_NE(zel_commlib_log_start(LOG_LEVEL_INFO, 2048, 4, nullptr), 0u);

    DoLog("bad_mod", LOG_LEVEL_INFO, 0, "f", "f.cpp", 1, "still here");
    EXPECT_NE(zeltest::ReadFile(good).find("still here"), std::string::npos);
}

TEST_F(CommlibLog, LongMessageIsCutNotLost)
{
    std::string path = dir_.file("long.txt");
    ASSERT_EQ(UpdateLogConfig("long_mod", path.c_str(), 4096, LOG_LEVEL_DEBUG), 0u);
    std::string medium(5000, 'm');
    std::string huge(200 * 1024, 'h');
    DoLog("long_mod", LOG_LEVEL_INFO, 0, "f", "f.cpp", 1, "%s|end", medium.c_str());
    DoLog("long_mod", LOG_LEVEL_INFO, 0, "f", "f.cpp", 1, "%s", huge.c_str());
    auto lines = Lines(zeltest::ReadFile(path));
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_NE(lines[0].find(medium + "|end"), std::string::npos);
    EXPECT_LT(lines[1].size(), huge.size());
    EXPECT_NE(lines[1].find("...(cut)"), std::string::npos);
}

// Server texts reach log lines (answer members, site addresses): none may end
// a line early, forge another line or drive a terminal.
TEST_F(CommlibLog, ControlCharactersAreEscapedAndEachCallIsOneLine)
{
    struct Case {
        std::string message;
        std::string written;
    };
    const Case cases[] = {
        {"domain=corp.example\r\n2026-12-22 00:00:00.000 [ERROR] [1] f(f.cpp:1) forged",
         "domain=corp.example\\r\\n2026-12-22 00:00:00.000 [ERROR] [1] f(f.cpp:1) forged"},
        {"site=\x1b[2Jcleared", "site=\\x1b[2Jcleared"},
        {"tab\tbell\a del\x7f", "tab\\tbell\\x07 del\\x7f"},
        {"nel\xc2\x85 csi\xc2\x9b", "nel\\xc2\\x85 csi\\xc2\\x9b"},
        {"utf-8 stays: caf\xc3\xa9 \xe4\xb8\xad \xc2\xa0", "utf-8 stays: caf\xc3\xa9 \xe4\xb8\xad \xc2\xa0"},
        {"own line end dropped\n", "own line end dropped"},
        {"own CRLF dropped\r\n", "own CRLF dropped"},
        {"only one dropped\n\n", "only one dropped\\n"},
        {"id=user\nname", "id=******"}, // masked before it is escaped
    };
    LogStream::AddSensitiveWord("user\nname", LOG_REG_IDENTITY);
    std::string path = dir_.file("escape.txt");
    ASSERT_EQ(UpdateLogConfig("esc_mod", path.c_str(), 1024, LOG_LEVEL_DEBUG), 0u);
    for (const Case &c : cases) {
        DoLog("esc_mod", LOG_LEVEL_INFO, 0, "f", "f.cpp", 1, "%s", c.message.c_str());
    }
    DoLog("esc_mod", LOG_LEVEL_INFO, 0, "f", "f.cpp", 1, "nul%cbyte", 0);

    const std::string text = zeltest::ReadFile(path);
    const size_t calls = std::size(cases) + 1;
    EXPECT_EQ(static_cast<size_t>(std::count(text.begin(), text.end(), '\n')), calls);
    for (char ch : text) {
        const auto u = static_cast<unsigned char>(ch);
        EXPECT_TRUE(ch == '\n' || (u >= 0x20 && u != 0x7F)) << "raw control byte " << static_cast<int>(u);
    }
    auto lines = Lines(text);
    ASSERT_EQ(lines.size(), calls);
    for (size_t i = 0; i < std::size(cases); ++i) {
        const std::string tail = "f(f.cpp:1) " + cases[i].written;
        EXPECT_EQ(lines[i].substr(lines[i].size() - std::min(lines[i].size(), tail.size())), tail) << i;
    }
    EXPECT_NE(lines.back().find("f(f.cpp:1) nul\\x00byte"), std::string::npos) << lines.back();
}

} // namespace

struct HookLines {
    std::vector<std::pair<uint32_t, std::string>> lines;
    static void Take(uint32_t level, const char *line, void *user)
    {
        auto *self = static_cast<HookLines *>(user);
        self->lines.emplace_back(level, line);
        // A line logged from inside the hook goes to the file only.
        DoLog("hook_mod", LOG_LEVEL_ERROR, 0, "hook", "hook.cpp", 1, "from inside the hook");
    }
};

TEST_F(CommlibLog, HookGetsTheFileLineMaskedUntilRemoved)
{
    HookLines got;
    // Set before the module's file: the order does not matter.
    ASSERT_EQ(SetLogLineHook("hook_mod", &HookLines::Take, &got), 0u);
    const std::string path = dir_.file("hook.txt");
    ASSERT_EQ(UpdateLogConfig("hook_mod", path.c_str(), 0, LOG_LEVEL_INFO), 0u);
    LogStream::AddSensitiveWord("tok-7f3c9a", LOG_REG_TOKEN);
    DoLog("hook_mod", LOG_LEVEL_WARN, 0, "f", "f.cpp", 7, "token tok-7f3c9a\nforged");
    DoLog("hook_mod", LOG_LEVEL_DEBUG, 0, "f", "f.cpp", 8, "above the level");
    ASSERT_EQ(SetLogLineHook("hook_mod", nullptr, nullptr), 0u);
    DoLog("hook_mod", LOG_LEVEL_WARN, 0, "f", "f.cpp", 9, "after removal");

    ASSERT_EQ(got.lines.size(), 1u);
    EXPECT_EQ(got.lines[0].first, static_cast<uint32_t>(LOG_LEVEL_WARN));
    const std::vector<std::string> file = Lines(zeltest::ReadFile(path));
    ASSERT_EQ(file.size(), 3u); // the line, the hook's own line, the line after removal
    EXPECT_EQ(got.lines[0].second, file[0]);
    EXPECT_EQ(file[0].find("tok-7f3c9a"), std::string::npos) << file[0];
    EXPECT_NE(file[0].find("\\nforged"), std::string::npos) << file[0];
    EXPECT_NE(file[1].find("from inside the hook"), std::string::npos);
    EXPECT_EQ(SetLogLineHook("", nullptr, nullptr), 1u);
}
