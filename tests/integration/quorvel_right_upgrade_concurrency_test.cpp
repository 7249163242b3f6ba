// The download state under interleaving: starts, cancels from another
// thread, watchdog expiries, progress and final answers racing each other.
// Whatever wins, every start ends with exactly one result and the slot is
// free again afterwards.
#include "module_fixture.h"

#include <string>
#include <thread>

#include "maintenance/quorvel_right_maintenance.h"
#include "zel_login/zel_login.h"

namespace zeltest
{
namespace
{

class UpgradeConcurrencyTest : public ModuleTest
{
  protected:
    void TearDown() override
    {
        QuorvelSetDownloadWatchdogMs(0);
        ModuleTest::TearDown();
    }
};

TEST_F(UpgradeConcurrencyTest, EveryStartEndsWithOneResult)
{
    zelsim::Server &server = StartServer();
    server.SetCase("GET", "/upgrade/p.bin", zelsim::Reply(200, std::string(400000, 'p')));
    StartModule();
    LOGIN_S_DOWNLOAD_PARAM p{};
    std::snprintf(p.version_path, sizeof(p.version_path), "%s", server.Url("/upgrade/p.bin").c_str());
    std::snprintf(p.file_path, sizeof(p.file_path), "%s", dir_.path().c_str());
    p.keep_download = 1;

    // Watchdog periods from "expires at once" to "never within the test".
    const uint32_t watchdogs[] = {1, 2, 5, 20000};
    constexpr size_t kRounds = 40;
    for (size_t round = 0; round < kRounds; ++round) {
        QuorvelSetDownloadWatchdogMs(watchdogs[round % 4]);
        ASSERT_EQ(zel_login_download_upgrade_file(&p), 0u) << round;
        std::thread canceller;
        if (round % 3 != 0) {
            canceller = std::thread([] { zel_login_cancel_download_upgrade(); });
        }
        ASSERT_TRUE(Events().WaitFor(LOGIN_E_EVT_DOWNLOAD_UPGRADE_RESULT, nullptr, round + 1)) << round;
        if (canceller.joinable()) {
            canceller.join();
        }
        WaitForWorker();
        EXPECT_EQ(Events().Count(LOGIN_E_EVT_DOWNLOAD_UPGRADE_RESULT), round + 1) << round;
    }
    // The last transfer's callbacks are over once its result came; the slot
    // is free.
    EXPECT_EQ(QuorvelClaimDownload(), 0u);
    QuorvelUnclaimDownload();
}

} // namespace
} // namespace zeltest
