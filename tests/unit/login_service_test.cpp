// The seven exports with the real module behind them: the lifecycle of the
// service, the inbound copy, full rings, and the commands before and after
// init, with no password of a command in the log.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "commlib.h"
#include "service/service_host.h"
#include "service/service_json.h"
#include "service/zel_service.h"
#include "test_env.h"
#include "zel_login/service.h"
#include "zel_login/zel_login.h"

namespace
{

// The exports act on process-wide state and not on an object the fixture owns, so the fixture's
// main job is TearDown. Without it a running thread, an initialised module or an open log of one
// test would reach the next.
class ServiceExports : public ::testing::Test
{
  protected:
    // The service goes first, so no queued command can run into a module that is already
    // uninitialised. The log stops last, so the other two can still write to it. The calls also
    // run after tests that started nothing, and therefore their results are not checked.
    void TearDown() override
    {
        ServiceShutDown();
        zel_login_uninit();
        zel_commlib_log_stop();
    }

    // The text comes by value because the import wipes the buffer it is given; a writable copy is
    // needed, not a literal. The length leaves out the terminating zero.
    static void Import(std::string text) { RecvMsgImport(&text[0], static_cast<uint32_t>(text.size())); }

    // Drains the outbound side until the export returns false. A text that does not parse fails
    // the expectation but still adds an entry, so the size of the result stays the number of texts
    // received.
    static std::vector<Json::Value> Take()
    {
        std::vector<Json::Value> out;
        char *text = nullptr;
        while (SendMsgExport(&text)) {
            Json::Value v;
            EXPECT_TRUE(ServiceParseJson(text, std::strlen(text), &v)) << text;
            // Each text is a heap block that the caller now owns, and it must go back through
            // free, not delete.
            std::free(text);
            out.push_back(v);
        }
        return out;
    }

    // Takes until `count` texts arrived (bounded). A host polls
    // SendMsgExport: the service announces nothing.
    static std::vector<Json::Value> TakeAtLeast(size_t count)
    {
        // Kept outside the lambda because each poll drains what is there: texts of an earlier
        // round would otherwise be lost. The result can hold more than `count`, or fewer when the
        // wait runs out, so callers check the size.
        std::vector<Json::Value> out;
        zeltest::PollUntil([&] {
            for (Json::Value &v : Take()) {
                out.push_back(v);
            }
            return out.size() >= count;
        });
        return out;
    }

    // Parses the text into the value that SyncCmdCall takes and turns its reply back into a value.
    // The call empties the request, so a request cannot be sent twice. A null reply comes back as
    // a null value.
    static Json::Value Sync(const char *text)
    {
        Json::Value request;
        EXPECT_TRUE(ServiceParseJson(text, std::strlen(text), &request));
        char *reply = SyncCmdCall(&request);
        EXPECT_TRUE(request.empty()); // cleared by the call
        Json::Value v;
        if (reply != nullptr) {
            EXPECT_TRUE(ServiceParseJson(reply, std::strlen(reply), &v));
            std::free(reply);
        }
        return v;
    }

    // Outlives TearDown, so the log that writes into this directory is stopped before the object
    // is destroyed.
    zeltest::TempDir dir_;
};

TEST_F(ServiceExports, NullEmptyAndIdleCallsAreHarmless)
{
    EXPECT_EQ(ServiceShutDown(), 0u); // nothing runs
    RecvMsgImport(nullptr, 10);
    // A writable array, since a non-empty import would overwrite the text with zeros.
    char empty[] = "{\"cmd\":16}";
    RecvMsgImport(empty, 0);
    EXPECT_STREQ(empty, "{\"cmd\":16}"); // ignored: not wiped either
    EXPECT_EQ(SyncCmdCall(nullptr), nullptr);
    EXPECT_FALSE(SendMsgExport(nullptr));
    ProcessRecvMsg(nullptr);
    char *text = nullptr;
    EXPECT_FALSE(SendMsgExport(&text));
    EXPECT_EQ(SetRunMode(1), 200u);
    EXPECT_EQ(SetRunMode(0), 5u);
}

TEST_F(ServiceExports, LoginSrvRunsQueuedCommandsAndStopLetsTheServiceGo)
{
    char command[] = "{\"cmd\":16,\"sno\":1}";
    RecvMsgImport(command, static_cast<uint32_t>(std::strlen(command)));
    // Compared by explicit length: a C string comparison would end at the first zero and miss text
    // left behind it. Here all 18 characters must have become zero.
    EXPECT_EQ(std::string(command, sizeof(command) - 1), std::string(sizeof(command) - 1, '\0'));
    // A weak pointer watches the object without keeping it alive; a shared one would make the
    // expiry check after the shutdown fail.
    std::weak_ptr<zelLoginService> first = ServiceObject(false);
    ASSERT_FALSE(first.expired()); // queued before any start: the object exists

    ASSERT_EQ(ServiceStartup(), 0u);
    EXPECT_EQ(ServiceStartup(), 0u); // the second start starts nothing
    EXPECT_TRUE(ServiceThreadRuns());
    std::vector<Json::Value> replies = TakeAtLeast(1);
    ASSERT_EQ(replies.size(), 1u);
    EXPECT_EQ(replies[0]["sno"], 1);

    ProcessRecvMsg("{\"cmd\":16,\"sno\":2}"); // on this thread, answered the same way
    // One drain without polling is enough, because the command ran on this thread and its answer
    // is queued when ProcessRecvMsg returns.
    replies = Take();
    ASSERT_EQ(replies.size(), 1u);
    EXPECT_EQ(replies[0]["sno"], 2);

    // The answer is left unread on purpose: the shutdown has to drop it, and neither the export
    // below nor the next service object may still deliver it.
    ProcessRecvMsg("{\"cmd\":16}");
    EXPECT_EQ(ServiceShutDown(), 0u);
    EXPECT_FALSE(ServiceThreadRuns());
    EXPECT_TRUE(first.expired()); // destroyed with what it still held
    char *text = nullptr;
    EXPECT_FALSE(SendMsgExport(&text));

    ASSERT_EQ(ServiceStartup(), 0u);
    // This shared pointer ends with the test body, before TearDown shuts the service down, so it
    // does not prolong the object's life.
    std::shared_ptr<zelLoginService> second = ServiceObject(false);
    ASSERT_TRUE(second);
    EXPECT_TRUE(Take().empty()); // a fresh object
}

TEST_F(ServiceExports, FullRingsDropTheLastTextAndLogIt)
{
    // Has to be set before the first import, or the message about the dropped text would miss the
    // file read below.
    ASSERT_EQ(zel_login_set_log_params(0, 4096, 1, dir_.path().c_str()), 0u);
    // All imports come before the start, so nothing empties the ring meanwhile. The numbers 0 to
    // 2048 make 2049 commands; 2048 fit, so the last one kept is 2047 and number 2048 is lost.
    for (int i = 0; i < 2049; i++) {
        Import("{\"cmd\":16,\"sno\":" + std::to_string(i) + "}");
    }
    ASSERT_EQ(ServiceStartup(), 0u);
    std::vector<Json::Value> replies = TakeAtLeast(2048);
    ASSERT_EQ(replies.size(), 2048u);
    EXPECT_EQ(replies.back()["sno"], 2047); // the 2049th was dropped
    EXPECT_NE(zeltest::ReadFile(dir_.file("native_sdk.txt")).find("inbound ring full"), std::string::npos);

    // Now the outbound side overflows: each command is answered on this thread and nobody takes
    // the answers until the loop is over.
    for (int i = 0; i < 2049; i++) {
        ProcessRecvMsg(("{\"cmd\":16,\"sno\":" + std::to_string(i) + "}").c_str());
    }
    replies = Take();
    ASSERT_EQ(replies.size(), 2048u);
    EXPECT_EQ(replies.back()["sno"], 2047);
    EXPECT_NE(zeltest::ReadFile(dir_.file("native_sdk.txt")).find("outbound ring full"), std::string::npos);
}

TEST_F(ServiceExports, CommandsBeforeAndAfterInitWithNoPasswordInTheLog)
{
    const std::string log_cmd =
        R"({"cmd":31,"param":{"log_level":3,"max_size_kb":4096,"file_count":1,"log_path":")" + dir_.path() +
        "\"}}";
    // Sent first, so that the log is already open when the first command with a password arrives.
    EXPECT_EQ(Sync(log_cmd.c_str())["result"], 0);
    const struct {
        const char *request;
        uint32_t result;
    } before[] = {
        {R"({"cmd":22,"param":{"proxy_param":{"server_uri":"p","password":"proxy-SECRET-1"}}})",
         LOGIN_E_ERR_NOT_INITIALIZED},
        {R"({"cmd":48})", LOGIN_E_ERR_NOT_INITIALIZED},
        {R"({"cmd":53})", LOGIN_E_ERR_NOT_INITIALIZED},
        {R"({"cmd":16})", 0},
    };
    // Commands 22, 48 and 53 need the module's init, while command 16 is answered with 0 without
    // it.
    for (const auto &c : before) {
        EXPECT_EQ(Sync(c.request)["result"].asUInt(), c.result) << c.request;
    }
    const Json::Value init = Sync(R"({"cmd":13,"param":{"device_id":"json-host","verify_mode":1}})");
    ASSERT_EQ(init["result"], 0);
    EXPECT_EQ(init["param"]["version"], "1.0.0");
    const struct {
        const char *request;
        uint32_t result;
    } after[] = {
        {R"({"cmd":22,"param":{"proxy_param":{"server_uri":"","password":"proxy-SECRET-2"}}})", 0},
        {R"({"cmd":4,"param":{"change_pwd_param":{"account":"a","old_password":"old-SECRET-3",)"
         R"("new_password":"new-SECRET-4","server":"127.0.0.1","port":"x"}}})",
         1},
        {R"({"cmd":32,"param":{"ca_cert_path":"","client_privkey_pwd":"key-SECRET-5","verify_mode":1}})", 0},
        {R"({"cmd":13})", 0}, // a second init changes nothing
        {R"({"cmd":53})", 0},
    };
    // The order of the rows counts: the second init comes before command 53, so the note awaited
    // below shows that the callback still works after it.
    for (const auto &c : after) {
        EXPECT_EQ(Sync(c.request)["result"].asUInt(), c.result) << c.request;
    }
    // The device list answers on the module's notify thread, through the
    // adapter's callback that stayed registered across the second init.
    std::vector<Json::Value> notes = TakeAtLeast(1);
    ASSERT_EQ(notes.size(), 1u);
    EXPECT_EQ(notes[0]["description"], "LOGIN_E_EVT_GET_DEVICE_INFO_RESULT");
    EXPECT_EQ(notes[0]["result"], 0);

    // The log is read only after the uninit, so lines written while the module closes are searched
    // as well.
    ASSERT_EQ(zel_login_uninit(), 0u);
    const std::string log = zeltest::ReadFile(dir_.file("native_sdk.txt"));
    // Proves that commands were logged at all; with an empty file the search for secrets would
    // pass without showing anything.
    EXPECT_NE(log.find("json command 22"), std::string::npos);
    // Only the numbered end of each password is searched, so a partly masked one is found too, and
    // the number tells which command leaked it.
    for (const char *secret : {"SECRET-1", "SECRET-2", "SECRET-3", "SECRET-4", "SECRET-5"}) {
        EXPECT_EQ(log.find(secret), std::string::npos) << secret;
    }
}

} // namespace
