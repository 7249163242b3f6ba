// The upgrade download through the public interface against a loopback
// HTTPS server: whole and resumed files, the one automatic resume, the
// watchdog, cancel, and one result per download.
#include "quorvel_right_signin.h"

#include <fstream>
#include <mutex>
#include <random>
#include <sstream>
#include <vector>

#include "maintenance/quorvel_right_maintenance.h"

namespace zeltest
{
namespace
{

// Param passes only a directory, so the last segment of this path, client-2.1.deb, is the name
// LocalFile expects the module to give the downloaded file. Change both together.
constexpr const char *kPackagePath = "/upgrade/client-2.1.deb";
constexpr uint32_t kShortWatchdogMs = 400;

// The progress figures, copied during the callback.
std::mutex g_progressMutex;
// Guarded by g_progressMutex. It outlives each test, so SetUp empties it; otherwise the growth
// check would compare figures from two different downloads.
std::vector<LOGIN_S_DOWNLOAD_PROGRESS> g_progress;

// Takes the module's notifications for this fixture. Progress figures are copied aside, and every
// event is then passed on to EventRecorder::Plain, which is what lets Result and ExpectResults see
// the download results.
void Callback(uint32_t id, uint32_t p1, uint32_t p2, void *body)
{
    if (id == LOGIN_E_EVT_DOWNLOAD_PROGRESS && body != nullptr) {
        std::lock_guard<std::mutex> lock(g_progressMutex);
        g_progress.push_back(*static_cast<const LOGIN_S_DOWNLOAD_PROGRESS *>(body));
    }
    EventRecorder::Plain(id, p1, p2, body);
}

std::string Package(size_t size)
{
    // The fixed seed yields the same bytes for the same size on every run, so a failure repeats.
    // Varied bytes also make a shifted or doubled block show up in the comparison, which uniform
    // filler would hide.
    std::mt19937 random(7);
    std::string text(size, '\0');
    for (char &ch : text) {
        ch = static_cast<char>(random());
    }
    return text;
}

std::string FileText(const std::string &path)
{
    // A file that cannot be opened reads as an empty string, so a missing download fails the
    // comparison with the package instead of raising an error here.
    std::ifstream in(path, std::ios::binary);
    std::stringstream out;
    out << in.rdbuf();
    return out.str();
}

// Each test sets a reply on the loopback server, starts a download with Param, waits for the
// outcome with Result, and then compares the local file and the server's request log.
// ExpectResults comes last, to catch a second result for the same download.
class UpgradeTest : public ModuleTest
{
  protected:
    void SetUp() override
    {
        ModuleTest::SetUp();
        server_ = &StartServer();
        StartModule();
        ASSERT_EQ(zel_login_register_process_notifiy(Callback), 0u);
        std::lock_guard<std::mutex> lock(g_progressMutex);
        g_progress.clear();
    }
    void TearDown() override
    {
        // The watchdog time is set through a free function and not per download, so the 400 ms of
        // the stall test is taken back here before another test starts.
        QuorvelSetDownloadWatchdogMs(0);
        ModuleTest::TearDown();
    }

    // Builds a download request into the test's directory. The offset is what the caller claims is
    // already on disk; tests that resume must write a file of that same size first.
    LOGIN_S_DOWNLOAD_PARAM Param(uint32_t keep, uint32_t offset = 0) const
    {
        LOGIN_S_DOWNLOAD_PARAM p{};
        std::snprintf(p.version_path, sizeof(p.version_path), "%s", server_->Url(kPackagePath).c_str());
        std::snprintf(p.file_path, sizeof(p.file_path), "%s", dir_.path().c_str());
        p.keep_download = keep;
        p.local_file_size = offset;
        return p;
    }
    std::string LocalFile() const { return dir_.file("client-2.1.deb"); }

    // Waits for the nth download result, counted from 1 across the whole test, so a second
    // download in one test needs nth 2. On a timeout the failure is recorded and an empty event is
    // returned.
    RecordedEvent Result(size_t nth = 1)
    {
        RecordedEvent event;
        EXPECT_TRUE(Events().WaitFor(LOGIN_E_EVT_DOWNLOAD_UPGRADE_RESULT, &event, nth));
        return event;
    }
    // After the worker ran everything posted, no further result came.
    void ExpectResults(size_t n)
    {
        WaitForWorker();
        EXPECT_EQ(Events().Count(LOGIN_E_EVT_DOWNLOAD_UPGRADE_RESULT), n);
    }
    // One entry per logged request, so comparing with a one-element list checks both the Range
    // value and that no other request was made.
    std::vector<std::string> Ranges() const
    {
        std::vector<std::string> ranges;
        for (const auto &r : server_->Requests()) {
            ranges.push_back(r.Header("Range"));
        }
        return ranges;
    }

    zelsim::Server *server_ = nullptr;
};

TEST_F(UpgradeTest, WholeFileWithProgressAndOneResult)
{
    const std::string package = Package(3 << 20);
    server_->SetCase("GET", kPackagePath, zelsim::Reply(200, package));
    const LOGIN_S_DOWNLOAD_PARAM p = Param(0);
    ASSERT_EQ(zel_login_download_upgrade_file(&p), 0u);
    EXPECT_EQ(Result().param1, 0u);
    // Compared inside EXPECT_TRUE because EXPECT_EQ would print megabytes of binary data on a
    // mismatch.
    EXPECT_TRUE(FileText(LocalFile()) == package);
    ExpectResults(1);
    std::lock_guard<std::mutex> lock(g_progressMutex);
    ASSERT_FALSE(g_progress.empty());
    // Neighbouring figures may be equal but must not fall. The last one has to be the full 3 << 20
    // = 3145728 bytes.
    for (size_t i = 1; i < g_progress.size(); ++i) {
        EXPECT_GE(g_progress[i].cur_file_size, g_progress[i - 1].cur_file_size);
    }
    EXPECT_EQ(g_progress.back().cur_file_size, package.size());
}

TEST_F(UpgradeTest, PartialFileIsCompletedFromItsSize)
{
    const std::string package = Package(200000);
    // The temporary stream closes at the end of this statement, so the 1000 bytes are on disk
    // before the download starts. They are the package's own beginning, so appending bytes 1000 to
    // 199999 gives the exact file.
    std::ofstream(LocalFile(), std::ios::binary) << package.substr(0, 1000);
    server_->SetCase("GET", kPackagePath, zelsim::Reply(200, package));
    const LOGIN_S_DOWNLOAD_PARAM p = Param(1, 1000);
    ASSERT_EQ(zel_login_download_upgrade_file(&p), 0u);
    EXPECT_EQ(Result().param1, 0u);
    EXPECT_EQ(Ranges(), (std::vector<std::string>{"bytes=1000-"}));
    EXPECT_TRUE(FileText(LocalFile()) == package);
}

TEST_F(UpgradeTest, OnlyOneResumeAndNoneWithoutKeep)
{
    zelsim::Reply cut(200, Package(1 << 20));
    cut.cut_after = 300000;
    server_->SetCase("GET", kPackagePath, cut);
    struct Case {
        uint32_t keep;
        size_t requests;
    };
    // Results keep accumulating over both cases while ClearLog empties only the request log. The
    // first case therefore waits for result 1 and the second for result 2, but each counts its
    // requests from zero.
    size_t nth = 0;
    for (const Case c : {Case{1, 2}, Case{0, 1}}) {
        server_->ClearLog();
        const LOGIN_S_DOWNLOAD_PARAM p = Param(c.keep);
        ASSERT_EQ(zel_login_download_upgrade_file(&p), 0u);
        const RecordedEvent result = Result(++nth);
        EXPECT_NE(result.param1, 0u) << "keep " << c.keep;
        EXPECT_GE(result.param1, LOGIN_E_ERR_NOT_RUNNING) << "a module code";
        EXPECT_EQ(server_->Requests().size(), c.requests) << "keep " << c.keep;
        ExpectResults(nth);
    }
}

// A server that ignores Range answers 200 with the whole file: the bytes
// on disk are replaced, not appended to.
TEST_F(UpgradeTest, IgnoredRangeRewritesTheFile)
{
    const std::string package = Package(200000);
    // These bytes do not come from the package. Appending the full answer to them would leave
    // 201000 bytes, and keeping them as a prefix would spoil the first 1000.
    std::ofstream(LocalFile(), std::ios::binary) << std::string(1000, 'x');
    zelsim::Reply whole(200, package);
    whole.ignore_range = true;
    server_->SetCase("GET", kPackagePath, whole);
    const LOGIN_S_DOWNLOAD_PARAM p = Param(1, 1000);
    ASSERT_EQ(zel_login_download_upgrade_file(&p), 0u);
    EXPECT_EQ(Result().param1, 0u);
    EXPECT_EQ(Ranges(), (std::vector<std::string>{"bytes=1000-"}));
    EXPECT_TRUE(FileText(LocalFile()) == package);
    ExpectResults(1);
}

TEST_F(UpgradeTest, MissingPackageIsOneMappedFailure)
{
    std::ofstream(LocalFile(), std::ios::binary) << "kept";
    server_->SetCase("GET", kPackagePath, zelsim::Reply(404, "{}"));
    const LOGIN_S_DOWNLOAD_PARAM p = Param(1);
    ASSERT_EQ(zel_login_download_upgrade_file(&p), 0u);
    const RecordedEvent result = Result();
    EXPECT_EQ(result.param1, LOGIN_E_ERR_HTTP_FAILED);
    // The body of the 404 answer must not reach the local file, and the single logged request
    // shows that such a failure is not resumed even with keep_download set.
    EXPECT_EQ(FileText(LocalFile()), "kept");
    ExpectResults(1);
    EXPECT_EQ(server_->Requests().size(), 1u);
}

TEST_F(UpgradeTest, StalledTransferEndsByTheWatchdogAndANewStartWorks)
{
    QuorvelSetDownloadWatchdogMs(kShortWatchdogMs);
    zelsim::Reply stall;
    stall.stall = true;
    server_->SetCase("GET", kPackagePath, stall);
    const LOGIN_S_DOWNLOAD_PARAM p = Param(1);
    ASSERT_EQ(zel_login_download_upgrade_file(&p), 0u);
    ASSERT_TRUE(server_->WaitForStalled(1, 5000));
    // A refused start reports through its return value only. The final count of two results covers
    // the timeout and the later success, with none for this call.
    EXPECT_EQ(zel_login_download_upgrade_file(&p), LOGIN_E_ERR_DOWNLOAD_IN_PROGRESS);
    EXPECT_EQ(Result().param1, LOGIN_E_ERR_TIMEOUT);
    server_->ReleaseStalls();

    const std::string package = Package(100000);
    server_->SetCase("GET", kPackagePath, zelsim::Reply(200, package));
    ASSERT_EQ(zel_login_download_upgrade_file(&p), 0u);
    EXPECT_EQ(Result(2).param1, 0u);
    ExpectResults(2);
}

TEST_F(UpgradeTest, CancelEndsTheDownloadOnce)
{
    zelsim::Reply stall;
    stall.stall = true;
    server_->SetCase("GET", kPackagePath, stall);
    // Cancelling with no download under way succeeds and posts no result. The same holds for the
    // repeated cancel after the download has ended.
    EXPECT_EQ(zel_login_cancel_download_upgrade(), 0u);
    ExpectResults(0); // idle: nothing to cancel
    const LOGIN_S_DOWNLOAD_PARAM p = Param(1);
    ASSERT_EQ(zel_login_download_upgrade_file(&p), 0u);
    ASSERT_TRUE(server_->WaitForStalled(1, 5000));
    EXPECT_EQ(zel_login_cancel_download_upgrade(), 0u);
    EXPECT_EQ(Result().param1, LOGIN_E_ERR_DOWNLOAD_CANCELLED);
    server_->ReleaseStalls();
    EXPECT_EQ(zel_login_cancel_download_upgrade(), 0u);
    ExpectResults(1);
}

TEST_F(UpgradeTest, DirectoryTooLongIsRefusedAtTheStart)
{
    LOGIN_S_DOWNLOAD_PARAM p = Param(0);
    // Fills the field up to its last byte, which stays zero from Param and ends the string. This
    // is the longest directory the field can carry, with no room left for a file name.
    std::memset(p.file_path, 'd', sizeof(p.file_path) - 1);
    p.file_path[0] = '/';
    // The start itself returns 0; the refusal arrives as a result event, and no request reaches
    // the server.
    ASSERT_EQ(zel_login_download_upgrade_file(&p), 0u);
    EXPECT_EQ(Result().param1, LOGIN_E_ERR_PARAM_INVALID);
    EXPECT_TRUE(server_->Requests().empty());
    const LOGIN_S_DOWNLOAD_PARAM good = Param(0);
    server_->SetCase("GET", kPackagePath, zelsim::Reply(200, "pkg"));
    ASSERT_EQ(zel_login_download_upgrade_file(&good), 0u) << "the slot was given back";
    EXPECT_EQ(Result(2).param1, 0u);
}

} // namespace
} // namespace zeltest
