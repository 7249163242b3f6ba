/*
 * Drives the module through its C entry points, with simulator servers beside it. StartServer
 * appends each server's CA to one bundle file, and StartModule hands that file to zel_login_init.
 * RunOnWorker gets onto the module's own thread by overriding a request handler, posting a ticket
 * and waiting for it in g_worksDone. TearDown undoes this in a fixed order, because overrides, log
 * and configuration outlive a fixture object.
 */
#include "module_fixture.h"

#include <cstring>
#include <fstream>
#include <memory>

#include "commlib.h"
#include "core/login_catalog.h"
#include "core/login_main.h"
#include "core/login_msg.h"
#include "zel_cfg.h"
#include "zel_http.h"
#include "zel_login/zel_login.h"

namespace zeltest
{
namespace
{

constexpr uint32_t kWorkerRequest = LOGIN_E_CHANGE_SITE_REQUEST;

// The work of RunOnWorker: written before the post, read on the worker. The
// ticket in the body tells the post of RunOnWorker from any other request 37.
const std::function<void()> *g_work = nullptr;
// Raised before each post, so the first work has ticket 1; a request without a body reads as
// ticket 0 and does not match it.
uint32_t g_ticket = 0;
Watched<uint32_t> g_worksDone;

uint32_t RunWork(void *body)
{
    uint32_t ticket = 0;
    if (body != nullptr) {
        std::memcpy(&ticket, body, sizeof(ticket));
    }
    // Another request returns 0 and runs nothing. The ticket is stored after the work returns, so
    // a waiter that sees it knows the work is finished.
    if (ticket == g_ticket) {
        (*g_work)();
        g_worksDone.store(ticket);
    }
    return 0;
}

void RestoreEveryHandler()
{
// Both kinds of list entry come down to the same call: a null override.
#define RESTORE(request, handler) LoginSetHandlerOverrideForTest(request, nullptr);
#define RESTORE_PENDING(request) LoginSetHandlerOverrideForTest(request, nullptr);
    LOGIN_REQUEST_LIST(RESTORE, RESTORE_PENDING)
#undef RESTORE_PENDING
#undef RESTORE
}

} // namespace

void ModuleTest::SetUp()
{
    ZelClearGlobalCfg();
    Events().Clear();
}

void ModuleTest::TearDown()
{
    // A request may still be waiting on a stalled answer, so stalls go first. The servers stay up
    // until the module and the transfer library have stopped.
    for (auto &server : servers_) {
        server->ReleaseStalls();
    }
    zel_login_uninit(); // LOGIN_E_ERR_NOT_RUNNING when the test stopped it
    // The module leaves the transfer library running for the process.
    zel_http_uninit();
    RestoreEveryHandler();
    servers_.clear();
    zel_commlib_log_stop();
    LogStream::ClearSensitiveWords();
    ZelClearGlobalCfg();
    Events().Clear();
}

zelsim::Server &ModuleTest::StartServer(const std::string &bind, int port,
                                        zelsim::Server::Responder responder)
{
    zelsim::Options options;
    options.bind = bind;
    options.port = port;
    zelsim::Server &server = StartServer(options);
    if (responder) {
        server.SetResponder(std::move(responder));
    }
    return server;
}

zelsim::Server &ModuleTest::StartServer(const zelsim::Options &options)
{
    const std::string &bind = options.bind;
    // Held by pointer, so references returned earlier stay valid when the vector grows.
    servers_.push_back(std::make_unique<zelsim::Server>(options));
    zelsim::Server &server = *servers_.back();
    EXPECT_TRUE(server.Start()) << bind << ": " << server.error();
    std::ofstream(bundle_, std::ios::app) << ReadFile(server.ca_file());
    return server;
}

void ModuleTest::StartModule()
{
    // The bundle is first written by StartServer, so without a server there is no file to name. A
    // failed ASSERT leaves this method, not the test that called it.
    ASSERT_EQ(zel_login_init(servers_.empty() ? "" : bundle_.c_str(), 1, "test-device"), 0u);
    ASSERT_EQ(zel_login_set_log_params(3, 4096, 1, dir_.path().c_str()), 0u);
    ASSERT_EQ(zel_login_register_process_notifiy(EventRecorder::Plain), 0u);
    ASSERT_EQ(zel_login_register_process_notifiy_ex(EventRecorder::Extended), 0u);
}

void ModuleTest::RunOnWorker(const std::function<void()> &fn)
{
    // Only the address is kept: fn has to live until the wait below ends.
    g_work = &fn;
    const uint32_t ticket = ++g_ticket;
    LoginSetHandlerOverrideForTest(kWorkerRequest, RunWork);
    ASSERT_EQ(MsgAsynSend(kWorkerRequest, 0, 0, 0, &ticket, sizeof(ticket)), 0u);
    ASSERT_TRUE(g_worksDone.Wait([ticket](uint32_t done) { return done == ticket; }))
        << "the worker did not run the work";
}

std::string ModuleTest::LogText() const
{
    // Each line is one write(2): the file holds every line logged so far,
    // and the log goes on after the read.
    return ReadFile(dir_.file("native_sdk.txt"));
}

size_t CountPath(const zelsim::Server &server, const std::string &path)
{
    size_t n = 0;
    for (const zelsim::LoggedRequest &r : server.Requests()) {
        n += r.path == path ? 1 : 0;
    }
    return n;
}

Json::Value ParseBody(const std::string &text)
{
    Json::Value root;
    Json::CharReaderBuilder builder;
    std::string error;
    std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
    EXPECT_TRUE(reader->parse(text.data(), text.data() + text.size(), &root, &error)) << text;
    return root;
}

} // namespace zeltest
