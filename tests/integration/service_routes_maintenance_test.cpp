// The simulated service's maintenance exchanges, driven by the module: a
// sign-in, the version answer whose package address points back at the
// simulator, that package served from a directory with ranges, and the
// configuration-file chain.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "maintenance/quorvel_right_maintenance.h"
#include "module_fixture.h"
#include "service_routes.h"
#include "test_env.h"
#include "zel_login/zel_login.h"

namespace zeltest
{
namespace
{

// 1 MiB of bytes that differ from their neighbours.
std::string Package()
{
    std::string text(1 << 20, '\0');
    for (size_t i = 0; i < text.size(); ++i) {
        text[i] = static_cast<char>((i * 131) ^ (i >> 8));
    }
    return text;
}

class ServiceMaintenanceTest : public ModuleTest
{
  protected:
    void SetUp() override
    {
        ModuleTest::SetUp();
        service_.users().Add({"alice", "password-1", "token-1", "Alice", "u-1", "", "", ""});
        std::string error;
        ASSERT_TRUE(service_.answers().Load(ZEL_SIM_DATA_DIR, "127.0.0.1", &error)) << error;
        std::ofstream(dir_.file("client-2.1.0.deb"), std::ios::binary) << Package();
        service_.maintenance().SetFilesDir(dir_.path());
        // One of the fixture's servers (stopped by it), with the service's
        // routes set before it starts.
        servers_.push_back(std::make_unique<zelsim::Server>());
        zelsim::Server &server = *servers_.back();
        server.SetResponder(
            [this](const zelsim::LoggedRequest &r, zelsim::Reply *out) { return service_.Respond(r, out); });
        ASSERT_TRUE(server.Start()) << server.error();
        std::ofstream(CaBundle(), std::ios::app) << ReadFile(server.ca_file());
        server_ = &server;
        StartModule();
    }

    RecordedEvent Wait(uint32_t id)
    {
        RecordedEvent event;
        EXPECT_TRUE(Events().WaitFor(id, &event)) << std::hex << id;
        return event;
    }

    // Downloads the package into a directory of its own; its local path.
    std::string Download(uint32_t keep)
    {
        LOGIN_S_DOWNLOAD_PARAM download{};
        std::snprintf(download.version_path, sizeof(download.version_path), "%s",
                      server_->Url("/upgrade/client-2.1.0.deb").c_str());
        const std::string target = dir_.file("into");
        std::filesystem::create_directories(target);
        std::snprintf(download.file_path, sizeof(download.file_path), "%s", target.c_str());
        download.keep_download = keep;
        EXPECT_EQ(zel_login_download_upgrade_file(&download), 0u);
        EXPECT_EQ(Wait(LOGIN_E_EVT_DOWNLOAD_UPGRADE_RESULT).param1, 0u);
        return target + "/client-2.1.0.deb";
    }

    zelsim::Service service_;
    zelsim::Server *server_ = nullptr;
};

TEST_F(ServiceMaintenanceTest, SignInThenConfigFileAndPackage)
{
    auto p = std::make_unique<LOGIN_S_AUTH_PARAM>();
    std::memset(p.get(), 0, sizeof(*p));
    p->port = static_cast<uint32_t>(server_->port());
    std::strcpy(p->server_url, "127.0.0.1");
    std::strcpy(p->account, "alice");
    std::strcpy(p->password, "password-1");
    ASSERT_EQ(zel_login_authorize_and_get_userdata(p.get()), 0u);
    ASSERT_EQ(Wait(LOGIN_E_EVT_USG_AUTHORIZE_USERDATA_RESULT).param1, 0u);

    LOGIN_S_YRN_CONFIG_PARAM config{};
    config.is_logined = 1;
    ASSERT_EQ(zel_login_get_yrn_config_info(&config), 0u);
    const RecordedEvent file = Wait(LOGIN_E_EVT_DOWNLOAD_YRN_CONFIG_RESULT);
    EXPECT_EQ(file.param1, 0u);
    EXPECT_EQ(file.text, R"({"logLevel":2,"upload":true})");

    EXPECT_EQ(ReadFile(Download(0)), Package());

    // A range at the end of the file cannot be served.
    zelsim::LoggedRequest past;
    past.method = "GET";
    past.path = "/upgrade/client-2.1.0.deb";
    past.headers = {{"Range", "bytes=1048576-"}};
    zelsim::Reply reply;
    ASSERT_TRUE(service_.Respond(past, &reply));
    EXPECT_EQ(reply.status, 416);
    past.path = "/upgrade/..";
    ASSERT_TRUE(service_.Respond(past, &reply));
    EXPECT_EQ(reply.status, 404);
}

// The download scenario files, as zel-login-sim loads them.
void LoadScenario(zelsim::Service &service, const char *name)
{
    std::string error;
    ASSERT_TRUE(service.scenario().Load(std::string(ZEL_SIM_SCENARIOS) + "/" + name, &error)) << error;
}

// A connection that drops mid-way is resumed once, from the bytes on disk.
TEST_F(ServiceMaintenanceTest, CutDownloadIsResumedFromTheBytesOnDisk)
{
    LoadScenario(service_, "cut_download.json");
    EXPECT_EQ(ReadFile(Download(1)), Package());
    std::vector<std::string> ranges;
    for (const auto &r : server_->Requests()) {
        ranges.push_back(r.Header("Range"));
    }
    ASSERT_EQ(ranges, (std::vector<std::string>{"", "bytes=300000-"}));
    WaitForWorker();
    EXPECT_EQ(Events().Count(LOGIN_E_EVT_DOWNLOAD_UPGRADE_RESULT), 1u);
}

// A transfer that falls silent on an open connection ends by the watchdog;
// a new start from the bytes on disk then completes the file.
TEST_F(ServiceMaintenanceTest, StalledDownloadEndsByTheWatchdogThenResumes)
{
    LoadScenario(service_, "stalled_download.json");
    QuorvelSetDownloadWatchdogMs(400);
    LOGIN_S_DOWNLOAD_PARAM download{};
    std::snprintf(download.version_path, sizeof(download.version_path), "%s",
                  server_->Url("/upgrade/client-2.1.0.deb").c_str());
    std::snprintf(download.file_path, sizeof(download.file_path), "%s", dir_.file("into").c_str());
    std::filesystem::create_directories(dir_.file("into"));
    download.keep_download = 1;
    ASSERT_EQ(zel_login_download_upgrade_file(&download), 0u);
    ASSERT_TRUE(server_->WaitForStalled(1, 5000));
    EXPECT_EQ(Wait(LOGIN_E_EVT_DOWNLOAD_UPGRADE_RESULT).param1, LOGIN_E_ERR_TIMEOUT);
    server_->ReleaseStalls();
    QuorvelSetDownloadWatchdogMs(0);

    const std::string local = dir_.file("into/client-2.1.0.deb");
    download.local_file_size = static_cast<uint32_t>(std::filesystem::file_size(local));
    EXPECT_EQ(download.local_file_size, 65536u);
    ASSERT_EQ(zel_login_download_upgrade_file(&download), 0u);
    RecordedEvent second;
    ASSERT_TRUE(Events().WaitFor(LOGIN_E_EVT_DOWNLOAD_UPGRADE_RESULT, &second, 2));
    EXPECT_EQ(second.param1, 0u);
    EXPECT_EQ(ReadFile(local), Package());
    EXPECT_EQ(server_->Requests().back().Header("Range"), "bytes=65536-");
}

// Scenario members shape the route's own answer; a misspelt one is refused.
TEST_F(ServiceMaintenanceTest, ScenarioShapesTheFileRoute)
{
    const std::string file = dir_.file("shape.json");
    std::ofstream(file) << R"({"cases": [{"path": "/upgrade/client-2.1.0.deb", "rate_kbps": 4096,)"
                        << R"( "ignore_range": true, "cut_after": 10}]})";
    std::string error;
    ASSERT_TRUE(service_.scenario().Load(file, &error)) << error;
    zelsim::LoggedRequest ranged;
    ranged.method = "GET";
    ranged.path = "/upgrade/client-2.1.0.deb";
    ranged.headers = {{"Range", "bytes=2000000-"}}; // past the end: 416 if it were honoured
    zelsim::Reply reply;
    ASSERT_TRUE(service_.Respond(ranged, &reply));
    EXPECT_EQ(reply.status, 200);
    EXPECT_TRUE(reply.ignore_range);
    EXPECT_EQ(reply.rate_kbps, 4096);
    EXPECT_EQ(reply.cut_after, 10) << "a server that ignores the range cuts every answer";
    EXPECT_FALSE(reply.body_file.empty());

    std::ofstream(file) << R"({"cases": [{"path": "/upgrade/x", "stall_afterr": 1}]})";
    EXPECT_FALSE(service_.scenario().Load(file, &error));
    EXPECT_NE(error.find("stall_afterr"), std::string::npos);
}

} // namespace
} // namespace zeltest
