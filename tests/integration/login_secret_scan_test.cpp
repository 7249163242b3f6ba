// No copy of a secret outlives its use in the module's memory: after a
// sign-in with a password (Basic authentication), the service data and a
// logout, and again after uninit, neither the password, its Basic form, the
// tokens nor the JWT is in a block the module freed or still holds, nor in
// its globals. Copies inside libcurl and OpenSSL are printed, not judged.
//
// The gateway runs in a child process, so that the only copies in this
// process are the ones the module (and the libraries under it) made.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <mutex>
#include <string>
#include <vector>

#include "heap_watch.h"
#include "quorvel_right_signin.h"
#include "sim_server.h"
#include "test_env.h"
#include "zel_login/zel_login.h"

namespace
{

namespace heap = zeltest::heap;

constexpr const char *kPassword = "Pw-7c1d-secret-password";
constexpr const char *kBasicForm =
    "YWxpY2U6UHctN2MxZC1zZWNyZXQtcGFzc3dvcmQ="; // base64 of "alice:" + password
constexpr const char *kLogoutPath = "/v1/usg/acs/logout/sc";

// Result events by id; the records are not copied, so the test holds no
// secret of its own.
struct Results {
    std::mutex mu;
    std::condition_variable cv;
    std::vector<std::pair<uint32_t, uint32_t>> seen; // id, param1

    static Results &Get()
    {
        static Results results;
        return results;
    }
    static void Callback(uint32_t id, uint32_t param1, uint32_t, void *)
    {
        Results &r = Get();
        {
            std::lock_guard<std::mutex> lock(r.mu);
            r.seen.emplace_back(id, param1);
        }
        r.cv.notify_all();
    }
    void Clear()
    {
        std::lock_guard<std::mutex> lock(mu);
        seen.clear();
    }
    bool WaitFor(uint32_t id, uint32_t *param1)
    {
        std::unique_lock<std::mutex> lock(mu);
        return cv.wait_for(lock, std::chrono::seconds(20), [&] {
            for (const auto &row : seen) {
                if (row.first == id) {
                    *param1 = row.second;
                    return true;
                }
            }
            return false;
        });
    }
};

// The gateway in a child process: it answers until the parent closes the
// pipe. Its port and CA file come back over another pipe.
class ChildGateway
{
  public:
    // Serves `token_answer` on every authorization path.
    bool Start(const std::string &token_answer)
    {
        int up[2];
        int down[2];
        if (pipe(up) != 0 || pipe(down) != 0) {
            return false;
        }
        pid_ = fork();
        if (pid_ == 0) {
            close(up[0]);
            close(down[1]);
            Serve(token_answer, up[1], down[0]);
            _exit(0);
        }
        close(up[1]);
        close(down[0]);
        stop_ = down[1];
        char text[1024] = {0};
        size_t got = 0;
        ssize_t n = 0;
        while (got < sizeof(text) - 1 && (n = read(up[0], text + got, sizeof(text) - 1 - got)) > 0) {
            got += static_cast<size_t>(n);
        }
        close(up[0]);
        const char *space = std::strchr(text, ' ');
        if (pid_ < 0 || space == nullptr) {
            return false;
        }
        port_ = std::atoi(text);
        ca_file_.assign(space + 1);
        return port_ > 0;
    }
    ~ChildGateway()
    {
        if (stop_ >= 0) {
            close(stop_);
        }
        if (pid_ > 0) {
            int status = 0;
            waitpid(pid_, &status, 0);
        }
    }
    int port() const { return port_; }
    const std::string &ca_file() const { return ca_file_; }

  private:
    static void Serve(const std::string &token_answer, int report, int stop)
    {
        zelsim::Server server;
        zeltest::ServeSignIn(server);
        zeltest::ServeAllTokenPaths(server, zeltest::Json(200, token_answer));
        server.SetCase("POST", kLogoutPath, zeltest::Json(200, "{}"));
        const std::string text =
            server.Start() ? std::to_string(server.port()) + " " + server.ca_file() : "0";
        if (write(report, text.data(), text.size()) < 0) {
            return;
        }
        close(report);
        char byte = 0;
        while (read(stop, &byte, 1) > 0) {
        }
    }

    pid_t pid_ = -1;
    int stop_ = -1;
    int port_ = 0;
    std::string ca_file_;
};

std::vector<heap::Finding> OfModule(const std::vector<heap::Finding> &findings)
{
    std::vector<heap::Finding> out;
    for (const heap::Finding &f : findings) {
        if (f.owner == heap::Owner::kModule) {
            out.push_back(f);
        }
    }
    return out;
}

std::vector<heap::Finding> OfLibraries(const std::vector<heap::Finding> &findings)
{
    std::vector<heap::Finding> out;
    for (const heap::Finding &f : findings) {
        if (f.owner == heap::Owner::kLibrary) {
            out.push_back(f);
        }
    }
    return out;
}

void SignIn(int port)
{
    LOGIN_S_AUTH_PARAM p{};
    p.auth_type = 0;
    p.port = static_cast<uint32_t>(port);
    std::strcpy(p.server_url, "127.0.0.1");
    std::strcpy(p.account, "alice");
    std::strcpy(p.password, kPassword);
    p.access_type = 2;
    ASSERT_EQ(zel_login_authorize_and_get_userdata(&p), 0u);
    std::memset(&p, 0, sizeof(p)); // the caller's copy is the caller's to wipe
}

void SignInAndOut(const ChildGateway &gateway)
{
    zeltest::TempDir dir;
    heap::Watch({{"password", kPassword},
                 {"basic form", kBasicForm},
                 {"access token", "AT-0123456789-secret"},
                 {"refresh token", "RT-0123456789-secret"},
                 {"JWT", "JWT-0123456789-secret"}});
    Results::Get().Clear();

    ASSERT_EQ(zel_login_init(gateway.ca_file().c_str(), 1, "test-device"), 0u);
    ASSERT_EQ(zel_login_set_log_params(3, 4096, 1, dir.path().c_str()), 0u);
    ASSERT_EQ(zel_login_register_process_notifiy(Results::Callback), 0u);
    SignIn(gateway.port());
    uint32_t result = 1;
    ASSERT_TRUE(Results::Get().WaitFor(LOGIN_E_EVT_USG_AUTHORIZE_USERDATA_RESULT, &result));
    ASSERT_EQ(result, 0u);
    ASSERT_EQ(zel_login_logout(1), 0u);
    ASSERT_TRUE(Results::Get().WaitFor(LOGIN_E_EVT_LOGOUT_RESULT, &result));
    ASSERT_EQ(result, 0u);

    const std::vector<heap::Finding> freed = heap::Released();
    const std::vector<heap::Finding> live = heap::Live();
    EXPECT_TRUE(OfModule(freed).empty()) << "after logout, freed:\n" << heap::Describe(OfModule(freed));
    EXPECT_TRUE(OfModule(live).empty()) << "after logout, kept:\n" << heap::Describe(OfModule(live));

    ASSERT_EQ(zel_login_uninit(), 0u);
    const std::vector<heap::Finding> freed_at_end = heap::Released();
    const std::vector<heap::Finding> live_at_end = heap::Live();
    heap::Stop();
    EXPECT_TRUE(OfModule(freed_at_end).empty()) << "after uninit, freed:\n"
                                                << heap::Describe(OfModule(freed_at_end));
    EXPECT_TRUE(OfModule(live_at_end).empty()) << "after uninit, kept:\n"
                                               << heap::Describe(OfModule(live_at_end));
    std::cout << "copies inside the libraries, freed:\n"
              << heap::Describe(OfLibraries(freed_at_end)) << "kept:\n"
              << heap::Describe(OfLibraries(live_at_end));
}

// The same token answer read by the fast reader, and with a comment after
// it, which only the fallback reader (jsoncpp) takes.
struct Case {
    const char *name;
    std::string token_answer;
};

TEST(SecretScan, NoSecretOutlivesItsUseInTheModulesMemory)
{
    if (!heap::Available()) {
        GTEST_SKIP() << "the heap watch replaces malloc, which a sanitizer owns";
    }
    const Case cases[] = {{"fast reader", zeltest::kTokenAnswer},
                          {"fallback reader", std::string(zeltest::kTokenAnswer) + " // cached"}};
    // Every child is forked before the module starts a thread.
    ChildGateway gateways[2];
    for (size_t i = 0; i < 2; ++i) {
        ASSERT_TRUE(gateways[i].Start(cases[i].token_answer)) << cases[i].name;
    }
    for (size_t i = 0; i < 2; ++i) {
        SCOPED_TRACE(cases[i].name);
        SignInAndOut(gateways[i]);
    }
}

} // namespace
