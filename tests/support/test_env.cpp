/*
 * Gives tests a private directory, a polling wait with a time limit and whole-file reads.
 */
#include "test_env.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

namespace zeltest
{

TempDir::TempDir()
{
    std::string pattern = (std::filesystem::temp_directory_path() / "zel_test_XXXXXX").string();
    // mkdtemp writes the name it chose over the X's in this buffer, so pattern is the real path
    // afterwards.
    if (mkdtemp(pattern.data()) == nullptr) {
        throw std::runtime_error("mkdtemp failed");
    }
    path_ = pattern;
}

TempDir::~TempDir()
{
    // With an error code to fill, a failed removal is dropped instead of thrown out of the
    // destructor.
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
}

bool PollUntil(const std::function<bool()> &done, std::chrono::milliseconds timeout)
{
    const auto end = std::chrono::steady_clock::now() + timeout;
    while (!done()) {
        if (std::chrono::steady_clock::now() >= end) {
            // One last check, in case the condition came true during the final sleep.
            return done();
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

std::string ReadFile(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

std::string ReadFixture(const std::string &relative)
{
    return ReadFile(std::string(ZEL_FIXTURES_DIR) + "/" + relative);
}

} // namespace zeltest
