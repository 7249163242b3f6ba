// An encrypted client key without its password fails at once with the
// client-certificate result and never prompts for a pass phrase, on the
// caller's thread and on the transfer thread. The sends run in a child
// process whose controlling terminal, stdin and stderr are a pseudo-terminal,
// where OpenSSL's own prompt would appear and wait.
#include "sim_certs.h"
#include "sim_server.h"
#include "zel_http.h"

#include <gtest/gtest.h>

#include <poll.h>
#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

// The parent test prepares an HTTPS server, an encrypted client key and a newline-joined spec,
// then runs this same binary again on a new pseudo-terminal with only the child test selected. The
// environment variable carries the spec and also picks the role, so a test started in the wrong
// role skips itself. The child sends without the password, first blocking and then asynchronously,
// and finally with it. The parent gathers terminal output and the stdout report separately and
// judges the child by both and by its exit status.
extern char **environ;

namespace
{

namespace fs = std::filesystem;

// "url\nca\ncert\nkey\npassword" for the child; unset in the parent.
constexpr const char *kChildSpec = "ZEL_TLS_KEY_CHILD";
constexpr const char *kKeyPassword = "key-pass-9";
// Longer than either 10-second wait in the child, so a hang at a prompt is what runs into it.
constexpr auto kTimeLimit = std::chrono::seconds(15);

struct Spec {
    std::string url, ca, cert, key, password;
};

// Fields are told apart only by line position, so this order must match the string the parent
// joins. A missing line leaves its field empty.
Spec ReadSpec(const char *text)
{
    Spec s;
    std::istringstream in(text);
    std::getline(in, s.url);
    std::getline(in, s.ca);
    std::getline(in, s.cert);
    std::getline(in, s.key);
    std::getline(in, s.password);
    return s;
}

// r.tls points at the tls member of the same object and the destructor frees the answer, so a copy
// would share both. Keep each instance where it was built.
struct Request {
    tagHTTP_REQUEST r{};
    HTTP_TLS_PARAM_S tls{};

    Request(const Spec &s, const std::string &password)
    {
        std::snprintf(r.url, sizeof(r.url), "%s", s.url.c_str());
        std::snprintf(tls.ca_cert_path, sizeof(tls.ca_cert_path), "%s", s.ca.c_str());
        std::snprintf(tls.client_cert_path, sizeof(tls.client_cert_path), "%s", s.cert.c_str());
        std::snprintf(tls.client_key_path, sizeof(tls.client_key_path), "%s", s.key.c_str());
        std::snprintf(tls.client_privkey_pwd, sizeof(tls.client_privkey_pwd), "%s", password.c_str());
        tls.verify_mode = 1;
        tls.verify_server_mode = 1;
        r.method = ZEL_HTTP_METHOD_GET;
        r.tls = &tls;
        r.request_timeout = 10;
    }
    ~Request()
    {
        zel_http_free(r.resp_body);
        zel_http_free(r.resp_headers);
    }
};

struct AsyncResult {
    std::mutex mu;
    std::condition_variable cv;
    bool done = false;
    uint32_t result = 0;
};
AsyncResult g_async;

// The result is stored before done, both under the lock, so a waiter that sees done also sees the
// result.
uint32_t OnAsyncDone(ZEL_HTTP_HANDLE, uint32_t result, const HTTP_RESPONSE_S *, uint32_t)
{
    std::lock_guard<std::mutex> lock(g_async.mu);
    g_async.result = result;
    g_async.done = true;
    g_async.cv.notify_all();
    return 0;
}

// The child's role; skipped unless the parent test started this process.
TEST(TlsKeyChild, SendsWithTheEncryptedKey)
{
    const char *text = std::getenv(kChildSpec);
    if (text == nullptr) {
        GTEST_SKIP()
            << "runs in the child of TlsKey.EncryptedKeyWithoutItsPasswordFailsAtOnceAndNeverPrompts";
    }
    const Spec spec = ReadSpec(text);
    ASSERT_EQ(zel_http_init(), 0u);

    Request blocking(spec, "");
    EXPECT_EQ(zel_http_syn_send_ex(&blocking.r, 0), uint32_t{ZEL_HTTP_E_CLIENT_CERT});

    Request async(spec, "");
    async.r.callback = OnAsyncDone;
    ASSERT_EQ(zel_http_asyn_send(&async.r, nullptr), 0u);
    {
        std::unique_lock<std::mutex> lock(g_async.mu);
        // The predicate is tested before sleeping, so a callback that has already run is not
        // missed.
        ASSERT_TRUE(g_async.cv.wait_for(lock, std::chrono::seconds(10), [] { return g_async.done; }));
        EXPECT_EQ(g_async.result, uint32_t{ZEL_HTTP_E_CLIENT_CERT});
    }

    // With its password the same key opens: the files are sound.
    Request right(spec, spec.password);
    EXPECT_EQ(zel_http_syn_send_ex(&right.r, 0), 0u);
    EXPECT_EQ(right.r.status, 200u);
    zel_http_uninit();
}

// Everything readable on `fd` now, appended to `out`; false at its end.
bool Drain(int fd, std::string *out)
{
    char buf[4096];
    // Takes at most 4096 bytes and blocks when nothing is waiting, so the polling loop calls it
    // only after POLLIN. Zero and errors both count as the end; on Linux a terminal master reports
    // an error, not zero, once its other side is closed.
    ssize_t n = read(fd, buf, sizeof(buf));
    if (n > 0) {
        out->append(buf, static_cast<size_t>(n));
    }
    return n > 0;
}

TEST(TlsKey, EncryptedKeyWithoutItsPasswordFailsAtOnceAndNeverPrompts)
{
    if (std::getenv(kChildSpec) != nullptr) {
        GTEST_SKIP() << "the parent role";
    }
    zelsim::Server server;
    server.SetCase("GET", "/ping", {200, "pong"});
    ASSERT_TRUE(server.Start()) << server.error();
    const fs::path dir = fs::temp_directory_path() / ("zel_tls_key." + std::to_string(getpid()));
    fs::create_directories(dir);
    zelsim::CertFiles client;
    ASSERT_TRUE(zelsim::MakeEncryptedClientKey(dir.string(), kKeyPassword, &client));

    // Everything the child needs is made before the fork.
    const std::string spec = std::string(kChildSpec) + "=" + server.Url("/ping") + "\n" + server.ca_file() +
                             "\n" + client.cert_file + "\n" + client.key_file + "\n" + kKeyPassword;
    // Holds borrowed pointers into environ and spec, which must stay alive until execve; the list
    // has to end with a null pointer.
    std::vector<char *> env;
    for (char **e = environ; *e != nullptr; ++e) {
        env.push_back(*e);
    }
    env.push_back(const_cast<char *>(spec.c_str()));
    env.push_back(nullptr);
    const std::string exe = fs::read_symlink("/proc/self/exe").string();
    std::string filter = "--gtest_filter=TlsKeyChild.*";
    char *argv[] = {const_cast<char *>(exe.c_str()), filter.data(), nullptr};
    int out[2];
    ASSERT_EQ(pipe(out), 0);

    int tty = -1;
    const auto start = std::chrono::steady_clock::now();
    // The child gets a new session with this terminal as its controlling one, so even a prompt
    // that opens /dev/tty directly lands in on_tty.
    const pid_t pid = forkpty(&tty, nullptr, nullptr, nullptr);
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        // stdin and stderr stay on the terminal; stdout carries the report.
        dup2(out[1], STDOUT_FILENO);
        execve(exe.c_str(), argv, env.data());
        // Reached only if execve fails. It leaves without running the parent's exit handlers in
        // the forked copy, and 127 then fails the exit status check.
        _exit(127);
    }
    // While the parent held this write end, the final drain of the pipe would never see its end.
    close(out[1]);

    std::string on_tty, report;
    int status = 0;
    bool exited = false;
    while (!exited && std::chrono::steady_clock::now() - start < kTimeLimit) {
        pollfd fds[2] = {{tty, POLLIN, 0}, {out[0], POLLIN, 0}};
        // The 100 ms limit lets the exit check and the deadline run while the child is silent.
        // Reading as it runs keeps a full pipe from blocking the child.
        if (poll(fds, 2, 100) > 0) {
            if (fds[0].revents & POLLIN) {
                Drain(tty, &on_tty);
            }
            if (fds[1].revents & POLLIN) {
                Drain(out[0], &report);
            }
        }
        exited = waitpid(pid, &status, WNOHANG) == pid;
    }
    if (!exited) {
        kill(pid, SIGKILL);
        waitpid(pid, &status, 0);
    }
    // Output written just before the exit can still be buffered, so both channels are read to
    // their end before they are judged.
    while (Drain(out[0], &report)) {
    }
    while (Drain(tty, &on_tty)) {
    }
    close(out[0]);
    close(tty);
    fs::remove_all(dir);

    ASSERT_TRUE(exited) << "the child was still running after the time limit; terminal: " << on_tty;
    EXPECT_TRUE(on_tty.empty()) << "written to the terminal: " << on_tty;
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << report;
    // A skipped test or a filter that matches nothing also exits with 0, so the report must show
    // one test passed and none skipped.
    EXPECT_NE(report.find("[  PASSED  ] 1 test"), std::string::npos) << report;
    EXPECT_EQ(report.find("SKIPPED"), std::string::npos) << report;
}

} // namespace
