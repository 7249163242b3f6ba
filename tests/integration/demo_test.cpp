// The newcomer's path end to end: the service simulator program and the
// command-line client as separate processes, exactly as `./run demo` runs
// them. Checks the client's event lines and exit codes, and what the
// simulator logged.
#include "test_env.h"

#include <gtest/gtest.h>
#include <json/json.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

// Child spawns a program with pipes on its stdin and stdout and offers reads and waits with a time
// limit. The Demo fixture keeps one simulator running per test and takes the address, port and CA
// file for its clients from the simulator's ready line. Client() runs the command line once and
// returns its exit code, both output streams and the parsed event lines, which tests compare with
// the simulator's request log in a temporary directory. A test that needs other simulator options
// calls TearDown and then StartSimulator, and must build its addresses after that, because the
// restart replaces them.
extern char **environ;

// The tools' CMake gives this test the programs' paths; a build without the
// tools (ZEL_BUILD_TOOLS=OFF) has nothing to run.
#if !defined(ZEL_CLI_EXE) || !defined(ZEL_SIM_EXE) || !defined(ZEL_DEMO_USERS)
TEST(Demo, NeedsTheTools)
{
    GTEST_SKIP() << "built without the simulator and the command-line client";
}
#else

namespace
{

using Clock = std::chrono::steady_clock;

// A child process with its stdin and stdout on pipes. The destructor kills
// and reaps a child that is still running.
class Child
{
  public:
    // `stderr_fd` >= 0: the child's stderr (a terminal, for instance).
    Child(const std::vector<std::string> &args, const std::vector<std::string> &extra_env, int stderr_fd = -1)
    {
        int in[2], out[2];
        // O_CLOEXEC keeps these ends out of every other program the test spawns; the copies dup2
        // makes at 0 and 1 do not carry the flag and survive the exec. Without it a later child
        // could hold an earlier child's stdin open, and that child would never see the end of its
        // input.
        if (pipe2(in, O_CLOEXEC) != 0 || pipe2(out, O_CLOEXEC) != 0) {
            return;
        }
        // A child that exits before reading its input must not take the
        // test down with SIGPIPE; the child itself gets the default back.
        signal(SIGPIPE, SIG_IGN);
        posix_spawnattr_t attr;
        posix_spawnattr_init(&attr);
        sigset_t defaults;
        sigemptyset(&defaults);
        sigaddset(&defaults, SIGPIPE);
        posix_spawnattr_setsigdefault(&attr, &defaults);
        // The signal set above has no effect without this flag. An ignored signal stays ignored
        // across exec, so the child would otherwise inherit SIG_IGN for SIGPIPE.
        posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGDEF);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, in[0], 0);
        posix_spawn_file_actions_adddup2(&actions, out[1], 1);
        if (stderr_fd >= 0) {
            posix_spawn_file_actions_adddup2(&actions, stderr_fd, 2);
        }
        // The pointers borrow from `args`, which has to stay unchanged until posix_spawn has
        // returned.
        std::vector<char *> argv;
        for (const std::string &a : args) {
            argv.push_back(const_cast<char *>(a.c_str()));
        }
        argv.push_back(nullptr);
        // Duplicates are not removed, so a name in `extra_env` should be one that the test's own
        // environment does not set.
        std::vector<std::string> env_text(extra_env);
        for (char **e = environ; *e != nullptr; ++e) {
            env_text.emplace_back(*e);
        }
        std::vector<char *> envp;
        // The pointers are taken in a second pass, once env_text has stopped growing. A
        // reallocation during the first loop would move the strings and leave earlier pointers
        // dangling.
        for (std::string &e : env_text) {
            envp.push_back(e.data());
        }
        envp.push_back(nullptr);
        // posix_spawn does no PATH search, so args[0] must be a path. On failure the content of
        // pid_ is unspecified, so it is set back to -1, which started() and the destructor rely
        // on.
        if (posix_spawn(&pid_, args[0].c_str(), &actions, &attr, argv.data(), envp.data()) != 0) {
            pid_ = -1;
        }
        posix_spawn_file_actions_destroy(&actions);
        posix_spawnattr_destroy(&attr);
        // The parent must drop the child's ends. With out[1] still open here, reading stdout would
        // not reach end of file after the child exits.
        close(in[0]);
        close(out[1]);
        stdin_ = in[1];
        stdout_ = out[0];
    }
    ~Child()
    {
        CloseInput();
        if (stdout_ >= 0) {
            close(stdout_);
        }
        // exited_ is set only when Wait has reaped the child. After that the pid may belong to
        // another process, so it must not be signalled.
        if (pid_ > 0 && !exited_) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
    }
    bool started() const { return pid_ > 0; }
    pid_t pid() const { return pid_; }

    // The inputs used here are a few short lines, far below a pipe's capacity, so one write takes
    // them whole. If the child has already left, the write fails with EPIPE and the test judges by
    // exit code and output instead.
    void Write(const std::string &text)
    {
        ssize_t n = write(stdin_, text.data(), text.size());
        (void)n;
    }
    // Gives the child end of file on stdin. Resetting the descriptor to -1 makes a second call
    // harmless, which matters because the destructor calls this again.
    void CloseInput()
    {
        if (stdin_ >= 0) {
            close(stdin_);
            stdin_ = -1;
        }
    }
    // Reads stdout until a newline (a line) or EOF (all), bounded.
    bool ReadLine(std::string *line, std::chrono::milliseconds limit) { return Read(line, limit, true); }
    bool ReadAll(std::string *text, std::chrono::milliseconds limit) { return Read(text, limit, false); }

    // Waits (bounded) for the exit; the exit code, or -1 for a signal or
    // no exit in time. The child's pidfd becomes readable when it exits.
    int Wait(std::chrono::milliseconds limit)
    {
        // waitpid has no time limit, so the wait is done by poll on a pidfd. A child that exited
        // earlier but was not reaped still has its pid, so its exit is reported too.
        const int pidfd = static_cast<int>(syscall(SYS_pidfd_open, pid_, 0));
        if (pidfd < 0) {
            return -1;
        }
        const auto deadline = Clock::now() + limit;
        pollfd p{pidfd, POLLIN, 0};
        int ready = 0;
        do {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
            // A deadline already passed gives a negative rest, and poll takes a negative timeout
            // as no limit. Clamping to 0 makes it a single check, and an interrupted poll
            // continues with what is left of the limit.
            ready = poll(&p, 1, static_cast<int>(std::max<long long>(left.count(), 0)));
        } while (ready < 0 && errno == EINTR);
        close(pidfd);
        int status = 0;
        // After a timeout the child is left unreaped and exited_ stays false, so the destructor
        // still kills it.
        if (ready > 0 && waitpid(pid_, &status, 0) == pid_) {
            exited_ = true;
            // Death by a signal gives -1, so a test that expects 130 proves that the program
            // caught the interrupt and exited by itself.
            return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        }
        return -1;
    }

  private:
    // Shared loop of ReadLine and ReadAll. Bytes gather in buffer_, which outlives the call, so
    // whatever follows a returned line is kept for the next read.
    bool Read(std::string *text, std::chrono::milliseconds limit, bool one_line)
    {
        auto deadline = Clock::now() + limit;
        text->clear();
        for (;;) {
            // The buffer is looked at before polling, because one read may bring several lines:
            // after "tcp a\nready b\n" the first call returns "tcp a" and the second finds "ready
            // b" without touching the pipe.
            if (one_line && !buffer_.empty() && buffer_.find('\n') != std::string::npos) {
                size_t nl = buffer_.find('\n');
                *text = buffer_.substr(0, nl);
                buffer_.erase(0, nl + 1);
                return true;
            }
            auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
            // On timeout the bytes read so far stay in buffer_ and `text` stays empty, so a failed
            // ReadAll shows no partial output.
            if (left <= 0) {
                return false;
            }
            pollfd p{stdout_, POLLIN, 0};
            // A timeout and an interrupted poll are both sent round the loop, where the deadline
            // check decides whether to go on.
            if (poll(&p, 1, static_cast<int>(left)) <= 0) {
                continue;
            }
            char chunk[4096];
            ssize_t n = read(stdout_, chunk, sizeof(chunk));
            // End of file is success for ReadAll and failure for ReadLine, which still hands over
            // the unfinished line for the message. A read error is treated like end of file.
            if (n <= 0) {
                *text = buffer_;
                buffer_.clear();
                return !one_line;
            }
            buffer_.append(chunk, static_cast<size_t>(n));
        }
    }

    pid_t pid_ = -1;
    int stdin_ = -1;
    int stdout_ = -1;
    bool exited_ = false;
    std::string buffer_;
};

// Parses one JSON value per line. It serves both the client's stdout and the simulator's request
// log.
std::vector<Json::Value> JsonLines(const std::string &text)
{
    std::vector<Json::Value> lines;
    std::istringstream in(text);
    std::string line;
    Json::CharReaderBuilder builder;
    std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
    while (std::getline(in, line)) {
        Json::Value v;
        // A line that is not JSON, a blank one included, fails the test but does not stop it; the
        // value is appended anyway, so positions still match the lines.
        EXPECT_TRUE(reader->parse(line.data(), line.data() + line.size(), &v, nullptr)) << line;
        lines.push_back(v);
    }
    return lines;
}

// Returns the first event of that name, or null. The pointer goes into `lines` and is valid only
// as long as that vector lives unchanged.
const Json::Value *FindEvent(const std::vector<Json::Value> &lines, const char *name)
{
    for (const Json::Value &v : lines) {
        if (v["event"].asString() == name) {
            return &v;
        }
    }
    return nullptr;
}

// What one client run produced.
struct ClientRun {
    // Stays -1 if the client could not be started, the same value Wait gives for a signal or a
    // timeout, so it matches no exit code that a test expects.
    int exit_code = -1;
    std::string out;
    std::string err;
    std::vector<Json::Value> lines;
};

// Each test gets its own simulator, directory and request log, so what one test registers or sends
// cannot be seen by another.
class Demo : public ::testing::Test
{
  protected:
    void SetUp() override { StartSimulator({}); }

    // Starts a simulator with the common options plus `extra` and waits until it reports that it
    // is ready. A failed ASSERT leaves only this function: the test that called it goes on, with
    // the failure recorded and possibly the previous address.
    void StartSimulator(const std::vector<std::string> &extra)
    {
        std::vector<std::string> args = {ZEL_SIM_EXE,
                                         "--users",
                                         ZEL_DEMO_USERS,
                                         "--ca-dir",
                                         dir_.path(),
                                         "--log",
                                         dir_.file("requests.jsonl"),
                                         "--time-limit",
                                         "300"};
        args.insert(args.end(), extra.begin(), extra.end());
        // The new Child is built before the assignment destroys the old one. Without TearDown
        // first, two simulators would run side by side and be given the same log file.
        sim_ = std::make_unique<Child>(args, std::vector<std::string>());
        ASSERT_TRUE(sim_->started());
        std::string ready;
        do { // "tcp ..." lines name the --tcp-listen listeners first
            ASSERT_TRUE(sim_->ReadLine(&ready, std::chrono::seconds(10))) << "no ready line";
        } while (ready.compare(0, 4, "tcp ") == 0);
        std::istringstream words(ready);
        std::string word;
        words >> word;
        ASSERT_EQ(word, "ready") << ready;
        while (words >> word) {
            size_t eq = word.find('=');
            std::string key = word.substr(0, eq), value = word.substr(eq + 1);
            (key == "address" ? address_ : key == "port" ? port_ : ca_) = value;
        }
        ASSERT_FALSE(port_.empty());
        // 27 is the length of the PEM opening line. Checking it here makes an unreadable or empty
        // CA file fail at the start and not later as a puzzling TLS error in a client run.
        ASSERT_EQ(zeltest::ReadFile(ca_).compare(0, 27, "-----BEGIN CERTIFICATE-----"), 0) << ca_;
    }

    void TearDown() override
    {
        if (sim_ && sim_->started()) {
            // Every test thereby also checks that the simulator exits with 0 on SIGTERM. The same
            // function is called in mid-test to stop the simulator before a restart.
            kill(sim_->pid(), SIGTERM);
            EXPECT_EQ(sim_->Wait(std::chrono::seconds(10)), 0) << "the simulator did not stop cleanly";
        }
    }

    // Runs the client; its stderr goes to a file of its own (ClientRun::err).
    ClientRun Client(std::vector<std::string> args, const std::string &input,
                     const std::vector<std::string> &env = {})
    {
        // The name is the same for each run in a test, so the shell's redirection overwrites the
        // previous text; ClientRun::err keeps the copy that belongs to its run.
        const std::string err_file = dir_.file("client-stderr.txt");
        // The shell takes the word after the script as $0 and the rest as "$@", so the client's
        // path and arguments pass through quoted and "two words" stays one argument. exec replaces
        // the shell, so the pid, the signals and the exit code are the client's own.
        std::vector<std::string> full = {"/bin/sh", "-c", "exec \"$0\" \"$@\" 2>\"$ZEL_TEST_STDERR\"",
                                         ZEL_CLI_EXE};
        full.insert(full.end(), args.begin(), args.end());
        std::vector<std::string> full_env = env;
        full_env.push_back("ZEL_TEST_STDERR=" + err_file);
        Child cli(full, full_env);
        ClientRun run;
        if (!cli.started()) {
            ADD_FAILURE() << "the client did not start";
            return run;
        }
        // All input is written and closed before any output is read. That works because the input
        // is short, and the close ends any read up to end of file in the client.
        cli.Write(input);
        cli.CloseInput();
        // Output is drained before the exit is awaited. A client that writes more than the pipe
        // holds would otherwise block, never exit and run into the limit of Wait.
        EXPECT_TRUE(cli.ReadAll(&run.out, std::chrono::seconds(60)));
        run.exit_code = cli.Wait(std::chrono::seconds(10));
        run.lines = JsonLines(run.out);
        run.err = zeltest::ReadFile(err_file);
        return run;
    }

    // Reads the address, port and CA at the moment of the call, so a list made before a simulator
    // restart would point at the old one.
    std::vector<std::string> Server(const std::string &account, const char *timeout_s = "10") const
    {
        return {"--server", address_,    "--port",  port_,       "--ca",
                ca_,        "--timeout", timeout_s, "--account", account};
    }

    // Restarts the simulator with a scenario that stalls the sign-in.
    void StallSignIn()
    {
        TearDown();
        // The temporary stream is destroyed at the end of the statement, which flushes and closes
        // the file before the simulator started next reads it. Other tests write their input files
        // the same way.
        std::ofstream(dir_.file("stall.json"))
            << R"({"cases":[{"path":"/v1/usg/acs/login/sc","method":"POST","stall":true}]})";
        StartSimulator({"--scenario", dir_.file("stall.json")});
    }

    // Declared before sim_ and therefore destroyed after it, so the directory with the CA, the log
    // and the scenarios outlives the simulator using it.
    zeltest::TempDir dir_;
    std::unique_ptr<Child> sim_;
    std::string address_, port_, ca_;
};

// Joins two argument lists with `b` last. The order counts where an option is given twice, since
// the tests rely on the later one winning.
std::vector<std::string> Cat(std::vector<std::string> a, const std::vector<std::string> &b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// A loopback TCP socket bound to a free port; listening or not (a port
// nothing listens on refuses connections while the socket holds it).
struct LoopbackPort {
    explicit LoopbackPort(bool listening)
    {
        fd = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof(a);
        // sin_port is still 0, so bind lets the kernel choose a free port and getsockname reads
        // back which one it was. If either call fails, `port` stays empty.
        if (bind(fd, reinterpret_cast<sockaddr *>(&a), len) == 0 &&
            getsockname(fd, reinterpret_cast<sockaddr *>(&a), &len) == 0) {
            port = std::to_string(ntohs(a.sin_port));
        }
        // With `listening` set, the socket is given up at once and only the number is kept.
        // Otherwise the descriptor stays bound until destruction, which keeps other processes off
        // the port while connections to it are refused.
        if (listening) { // only reserved: the simulator listens on it
            close(fd);
            fd = -1;
        }
    }
    // The struct owns its descriptor; a copy would close the same number twice.
    LoopbackPort(const LoopbackPort &) = delete;
    LoopbackPort &operator=(const LoopbackPort &) = delete;
    ~LoopbackPort()
    {
        if (fd >= 0) {
            close(fd);
        }
    }
    int fd = -1;
    std::string port;
};

// Runs a table of client calls against one simulator, then checks the audit upload in the request
// log and a resumed download. The simulator keeps its state between rows, so the order of the
// table is part of the test.
TEST_F(Demo, EverySubcommandAgainstTheSimulator)
{
    const std::string files = dir_.file("files"), into = dir_.file("into");
    ASSERT_EQ(mkdir(files.c_str(), 0700), 0);
    ASSERT_EQ(mkdir(into.c_str(), 0700), 0);
    // Byte i is (i * 7 + i / 251) modulo 256, so byte 251 is 1758 - 1536 = 222. The first term
    // alone repeats every 256 bytes; the second breaks that repetition, so a piece written 256
    // bytes off its place would show in the final comparison.
    std::string package(300000, '\0');
    for (size_t i = 0; i < package.size(); ++i) {
        package[i] = static_cast<char>(i * 7 + i / 251);
    }
    std::ofstream(files + "/client-2.1.0.deb", std::ios::binary) << package;
    const std::string image = dir_.file("logo.png"), no_extension = dir_.file("logo");
    std::ofstream(image, std::ios::binary) << "\x89PNG\r\n\x1a\n-audit-me";
    std::ofstream(no_extension, std::ios::binary) << "no type";
    // One port is freed for the simulator's extra TCP listener; the other stays bound without
    // listening, for the rows that expect a refused connection.
    LoopbackPort open_port(true), closed_port(false);
    TearDown();
    StartSimulator({"--files", files, "--tcp-listen", "127.0.0.1:" + open_port.port});
    // Built after the restart, since the port may have changed with it. The lists below depend on
    // the new values in the same way.
    const std::string url = "https://" + address_ + ":" + port_ + "/upgrade/";
    const std::vector<std::string> ca = {"--ca", ca_, "--timeout", "10"};
    const std::vector<std::string> at = {"--server", address_ + ":" + port_};
    const std::vector<std::string> alice = Cat(Server("alice"), {"--password-stdin"});

    struct Case {
        std::vector<std::string> args;
        std::vector<std::string> env;
        int exit_code;
        const char *says; // in stdout (an event line or the table), or in stderr on failure
        std::string input = "wonderland-42\n"; // stdin: alice's password for --password-stdin
    };
    // Rows build on earlier ones: carol must be registered before she signs in, bob's reset
    // password is the old one in the change that follows, and the applicant count comes after one
    // accept and one reject. Insert or move rows with that in mind.
    const Case cases[] = {
        // guest
        {Cat(Cat({"join", "--conf-id", "123456", "--conf-password-env", "ZEL_TEST_CONF"}, at), ca),
         {"ZEL_TEST_CONF=conf-pw-1"},
         0,
         R"("account":"guest_123456")"},
        {Cat(Cat({"join", "--conf-id", "123456", "--conf-password-env", "ZEL_TEST_CONF"}, at), ca),
         {"ZEL_TEST_CONF=wrong"},
         1,
         "wrong conference password"},
        {Cat(Cat({"join", "--quick", "--conf-id", "123456", "--conf-password-env", "ZEL_TEST_CONF"}, at), ca),
         {"ZEL_TEST_CONF=conf-pw-1"},
         0,
         R"("account":"guest-123456")"},
        {Cat(Cat({"join", "--quick", "--conf-id", "123456", "--conf-password-env", "ZEL_TEST_CONF"}, at), ca),
         {"ZEL_TEST_CONF=wrong"},
         1,
         "111070002"},
        // The code of the SMS step is the first line of stdin.
        {Cat(Cat({"join", "--anonymous", "--sms", "13800000000", "--slider-x", "120", "--conf-id", "123456",
                  "--conf-password-env", "ZEL_TEST_CONF"},
                 at),
             ca),
         {"ZEL_TEST_CONF=conf-pw-1"},
         0,
         R"("account":"anonymous-)",
         "246810\n"},
        {Cat(Cat({"join", "--anonymous", "--sms", "13800000000", "--slider-x", "120", "--conf-id", "123456",
                  "--conf-password-env", "ZEL_TEST_CONF"},
                 at),
             ca),
         {"ZEL_TEST_CONF=conf-pw-1"},
         1,
         "111070005",
         "135790\n"},
        {Cat({"scan-join", "PC-0001", "--signature", "sig-1", "--conf-id", "123456", "--conf-password-env",
              "ZEL_TEST_CONF"},
             alice),
         {"ZEL_TEST_CONF=conf-pw-1"},
         0,
         R"("event":"LOGIN_E_EVT_SCAN_PAIRCODE_FOR_JOIN_RESULT","id":"0x8F00005C","param2":0,"result":0)"},
        {Cat({"scan-join", "PC-0001", "--signature", "sig-1", "--conf-id", "123456", "--conf-password-env",
              "ZEL_TEST_CONF"},
             alice),
         {"ZEL_TEST_CONF=wrong"},
         1,
         "refused the scanned code"},

        // account
        {Cat(Cat({"register", "--contact", "+15550100", "--name", "carol", "--password-stdin"}, at), ca),
         {},
         0,
         R"("event":"LOGIN_E_EVT_USER_REGISTER_RESULT")",
         "Carol-pw-1\n246810\n"},
        {Cat({"signin"}, Cat(Server("carol"), {"--password-stdin"})),
         {},
         0,
         R"("name":"carol")",
         "Carol-pw-1\n"},
        {Cat(Cat({"register", "--contact", "+15550101", "--name", "dave", "--password-env", "ZEL_TEST_NEW",
                  "--code-env", "ZEL_TEST_CODE"},
                 at),
             ca),
         {"ZEL_TEST_NEW=Dave-pw-1", "ZEL_TEST_CODE=135790"},
         1,
         "the verification code check"},
        // bob's password is reset, then changed back with the reset one
        {Cat(Cat({"password", "reset", "--user", "bob", "--new-password-env", "ZEL_TEST_NEW"}, at), ca),
         {"ZEL_TEST_NEW=builder-18"},
         0,
         R"("event":"LOGIN_E_EVT_USG_RESET_PASS_WORD_RESULT")",
         "246810\n"},
        {Cat(Cat({"password", "reset", "--user", "nobody", "--new-password-env", "ZEL_TEST_NEW"}, at), ca),
         {"ZEL_TEST_NEW=x"},
         1,
         "the verification code request"},
        {Cat({"password", "change", "--old-password-env", "ZEL_TEST_OLD", "--new-password-env",
              "ZEL_TEST_NEW", "--password-stdin"},
             Server("bob")),
         {"ZEL_TEST_OLD=builder-18", "ZEL_TEST_NEW=builder-17"},
         0,
         R"("event":"LOGIN_E_EVT_PASSWORD_CHANGEED_RESULT")",
         "builder-18\n"},
        {Cat({"password", "change", "--old-password-env", "ZEL_TEST_OLD", "--new-password-env",
              "ZEL_TEST_NEW"},
             alice),
         {"ZEL_TEST_OLD=wrong", "ZEL_TEST_NEW=x"},
         1,
         "the password change"},
        {Cat({"user-info"}, alice), {}, 0, R"("account":"alice")"},
        {Cat({"user-info"}, alice), {}, 1, "sign-in", "wrong\n"},
        {Cat({"corp", "register", "--name", "Acme"}, alice), {}, 0, R"("value":"corp-Acme")"},
        {Cat({"corp", "register"}, alice), {}, 2, "register needs --name"},
        {Cat({"corp", "accept", "--applicant", "applicant-1"}, alice), {}, 0, R"(,"param2":1,"result":0,)"},
        {Cat({"corp", "accept"}, alice), {}, 2, "need either --applicant ID"},
        {Cat({"corp", "reject", "--applicant", "applicant-2"}, alice), {}, 0, R"(,"param2":0,"result":0,)"},
        // both decisions took
        {Cat({"corp", "applicants", "--limit", "2"}, alice), {}, 0, R"("count":148)"},
        {Cat({"corp", "cancel"}, alice), {}, 0, R"("event":"LOGIN_E_EVT_USG_CANCLE_CORP_RESULT")"},
        {Cat({"corp", "cancel"}, alice), {}, 1, "sign-in", "wrong\n"},

        // maintenance
        {Cat(Cat({"version-check"}, at), ca), {}, 0, R"("upgradingVersion":"2.1.0")"},
        {Cat({"version-check", "--server", "127.0.0.1:" + closed_port.port}, ca), {}, 3, "cannot reach"},
        {Cat({"download", url + "missing.deb", "--dir", into}, ca), {}, 1, "LOGIN_E_ERR_HTTP_FAILED"},
        {{"download", url + "client-2.1.0.deb"}, {}, 2, "needs --dir"},
        {Cat({"upload-info", "--file", "a.log"}, alice), {}, 0, R"("method":"PUT")"},
        {Cat({"upload-info", "--file", "a.log", "--kind", "fax"}, alice), {}, 2, "log, keylog or audio"},
        {Cat({"config-file"}, alice), {}, 0, R"("text":"{\"logLevel\":2)"},
        {Cat({"config-file"}, alice), {}, 1, "sign-in", "not-her-password\n"},
        {Cat({"audit", image}, alice), {}, 0, R"("fileId":"job-1","verdict":"ACCEPT")"},
        {Cat({"audit", no_extension}, alice), {}, 1, "LOGIN_E_ERR_PARAM_INVALID"},
        {Cat(Cat({"sso-url", "--domain", "corp.example"}, at), ca), {}, 0, R"("authorizeUrl":"https://)"},
        {Cat(Cat({"sso-url"}, at), ca), {}, 2, "needs --domain"},
        {Cat(Cat({"ca-version"}, at), ca), {}, 0, R"("currentVersion":"2")"},
        // The answer names where the next CA comes from: its sender is checked like any other.
        {Cat({"ca-version"}, at), {}, 3, "certificate is not trusted"},

        // network
        {{"firewall", "--probe", "127.0.0.1:" + open_port.port}, {}, 0, R"("reachable":1)"},
        {{"firewall", "--probe", "127.0.0.1:" + closed_port.port}, {}, 1, "not every probe got through"},
        {Cat(Cat({"region", "--conf-id", "123456", "--conf-password-env", "ZEL_TEST_CONF"}, alice), {}),
         {"ZEL_TEST_CONF=conf-pw-1"},
         0,
         R"("regionIp":"10.1.1.1")"},
        {Cat(Cat({"region", "--conf-id", "123456", "--conf-password-env", "ZEL_TEST_CONF"}, alice), {}),
         {"ZEL_TEST_CONF=wrong"},
         1,
         "region query"},

        // pairing
        {Cat({"projection-code"}, alice), {}, 0, R"("projectCode":"123456")"},
        {Cat({"projection-code"}, alice), {}, 1, "LOGIN_E_ERR_UNAUTHORIZED", "not-her-password\n"},
        {Cat({"pair", "--code-env", "ZEL_TEST_PAIR_CODE"}, alice),
         {"ZEL_TEST_PAIR_CODE=PC-7"},
         0,
         "LOGIN_E_EVT_REPORT_PAIR_LINK_INFO_RESULT"},
        {Cat({"pair", "--code-env", "ZEL_TEST_PAIR_CODE"}, alice),
         {"ZEL_TEST_PAIR_CODE=" + std::string(32, '7')},
         2,
         "the pairing code needs 1 to 31 characters"},
    };
    for (const Case &c : cases) {
        ClientRun run = Client(c.args, c.input, c.env);
        EXPECT_EQ(run.exit_code, c.exit_code) << c.args[0] << " " << c.args[1] << "\n" << run.out << run.err;
        // Success is looked up in stdout, where events and tables go, and failure in stderr. A
        // refusal that was reported only on stdout would therefore fail its row.
        const std::string &where = c.exit_code == 0 ? run.out : run.err;
        EXPECT_NE(where.find(c.says), std::string::npos) << c.args[0] << "\n" << run.out << run.err;
        // Checked for each row, failed runs included: neither the conference password nor the
        // verification code may appear on stdout.
        EXPECT_EQ(run.out.find("conf-pw-1"), std::string::npos);
        EXPECT_EQ(run.out.find("246810"), std::string::npos) << "a verification code is shown";
    }

    // The audit's image went to the store the job named, as the job said.
    bool uploaded = false;
    // The log holds the requests of all rows, so one matching line is enough. Content-Length 17 is
    // the image written above: 8 bytes of PNG signature and 9 of "-audit-me".
    for (const Json::Value &line : JsonLines(zeltest::ReadFile(dir_.file("requests.jsonl")))) {
        uploaded = uploaded || (line["method"] == "PUT" && line["path"] == "/store/upload" &&
                                line["headers"]["Content-Type"] == "image/png" &&
                                line["headers"]["Content-Length"] == "17");
    }
    EXPECT_TRUE(uploaded) << zeltest::ReadFile(dir_.file("requests.jsonl"));

    // A third of the file is there already: the rest is asked for as a range.
    std::ofstream(into + "/client-2.1.0.deb", std::ios::binary) << package.substr(0, 100000);
    // 100000 of the 300000 bytes are in place, so the request must carry "bytes=100000-".
    // Comparing the whole file afterwards shows that the rest was appended at the right place and
    // the first part kept.
    ClientRun run = Client(Cat({"download", url + "client-2.1.0.deb", "--dir", into}, ca), "");
    ASSERT_EQ(run.exit_code, 0) << run.out << run.err;
    EXPECT_EQ(zeltest::ReadFile(into + "/client-2.1.0.deb"), package);
    const Json::Value *progress = FindEvent(run.lines, "LOGIN_E_EVT_DOWNLOAD_PROGRESS");
    ASSERT_NE(progress, nullptr) << run.out;
    // The reported total is the size of the complete file, 300000, and not the 200000 bytes still
    // to be fetched.
    EXPECT_EQ((*progress)["record"]["total"].asUInt64(), package.size());
    // The file comparison alone would also pass if the client had fetched everything again, so the
    // Range header is looked for separately.
    bool ranged = false;
    for (const Json::Value &line : JsonLines(zeltest::ReadFile(dir_.file("requests.jsonl")))) {
        ranged = ranged || line["headers"]["Range"].asString() == "bytes=100000-";
    }
    EXPECT_TRUE(ranged) << "the resume did not ask for the rest only\n"
                        << zeltest::ReadFile(dir_.file("requests.jsonl"));
}

// Each pairing step sends what the step before was given (the simulator
// refuses anything else) and prints it by length only; the pairing code
// comes from the first line of a non-terminal stdin. --unbind removes the
// link again.
TEST_F(Demo, PairRunsItsStepsInOrderAndUnbinds)
{
    // The password comes from the environment here, because the first line of stdin has to be the
    // pairing code.
    ClientRun run = Client(Cat({"pair"}, Cat(Server("alice"), {"--password-env", "ZEL_TEST_PW"})), "PC-7\n",
                           {"ZEL_TEST_PW=wonderland-42"});
    ASSERT_EQ(run.exit_code, 0) << run.out << run.err;
    std::vector<std::string> steps;
    bool signed_in = false;
    // The flag is tested before it is updated, so the sign-in result itself is left out and only
    // the events after it are collected.
    for (const Json::Value &line : run.lines) {
        if (signed_in) {
            steps.push_back(line["event"].asString());
            EXPECT_EQ(line["result"].asUInt(), 0u) << line;
        }
        signed_in = signed_in || line["event"].asString() == "LOGIN_E_EVT_USG_AUTHORIZE_USERDATA_RESULT";
    }
    // The offline pairing event is expected twice, because two consecutive steps report under that
    // name. The comparison covers order and number, so an extra event fails as well.
    const std::vector<std::string> expected = {
        "LOGIN_E_EVT_REQUEST_CONTROLLER_SLIDER_RESULT", "LOGIN_E_EVT_CHECK_CONTROLLER_SLIDER_RESULT",
        "LOGIN_E_EVT_REQUEST_CREDENTIAL_RESULT",        "LOGIN_E_EVT_REQUEST_OFFLINE_PAIR_RESULT",
        "LOGIN_E_EVT_REQUEST_OFFLINE_PAIR_RESULT",      "LOGIN_E_EVT_REPORT_PAIR_LINK_INFO_RESULT"};
    EXPECT_EQ(steps, expected) << run.out;
    // FindEvent returns the first of the two pairing events; that is the one whose token is
    // checked.
    const Json::Value *paired = FindEvent(run.lines, "LOGIN_E_EVT_REQUEST_OFFLINE_PAIR_RESULT");
    ASSERT_NE(paired, nullptr);
    EXPECT_EQ((*paired)["record"]["jwtToken"].asString(), "<hidden, 611 chars>");
    for (const char *secret : {"PC-7", "slide-token-", "cred-", "pair-access-secret", "jjjjjjjj"}) {
        EXPECT_EQ(run.out.find(secret), std::string::npos) << secret;
    }

    // Now the password is taken from stdin: unbinding runs without a pairing code, so stdin is
    // free for it.
    ClientRun unbind =
        Client(Cat({"pair", "--unbind"}, Cat(Server("alice"), {"--password-stdin"})), "wonderland-42\n");
    EXPECT_EQ(unbind.exit_code, 0) << unbind.out << unbind.err;
    EXPECT_NE(FindEvent(unbind.lines, "LOGIN_E_EVT_UNBIND_PAIR_LINK_INFO_RESULT"), nullptr) << unbind.out;

    // What reached the service, step by step.
    std::vector<Json::Value> sent;
    for (const Json::Value &request : JsonLines(zeltest::ReadFile(dir_.file("requests.jsonl")))) {
        if (request["route"].asString() == "pairing") {
            sent.push_back(request);
        }
    }
    // Six requests come from the pairing steps and one from the unbind. The indexes below count
    // from 0 in that order, so sent[6] is the unbind; the size must be asserted before they are
    // used.
    ASSERT_EQ(sent.size(), 7u);
    // The code went to both steps; the simulator logs it hidden, as every secret.
    EXPECT_EQ(sent[2]["body"]["pair_code"].asString(), "<hidden, 4 chars>");
    // "PC-7" has 4 characters, so the logged length shows that the code arrived whole although its
    // text is hidden.
    EXPECT_EQ(sent[3]["body"]["verify_code"].asString(), "<hidden, 4 chars>");
    EXPECT_EQ(zeltest::ReadFile(dir_.file("requests.jsonl")).find("PC-7"), std::string::npos);
    EXPECT_EQ(sent[4]["path"].asString(), "/v1/usg/acs/auth/pairing-auth");
    // The same length as the jwtToken printed by the client, which ties this request to the token
    // handed out in the step before.
    EXPECT_EQ(sent[4]["headers"]["X-JWT-Authorization"].asString(), "<hidden, 611 chars>");
    EXPECT_EQ(sent[5]["body"]["link_bind_info"][0]["link_bind_user"].asString(), "alice");
    EXPECT_EQ(sent[6]["body"]["link_unbind_user"].asString(), "alice");
}

// The guest line of the walk-through, readable output and all.
TEST_F(Demo, GuestJoinsWithTheWalkThroughLine)
{
    // Child is used directly, since Client() parses each line of stdout as JSON and --pretty
    // prints text for people. Without the shell in between, stderr is simply the test's own.
    Child cli({ZEL_CLI_EXE, "join", "--server", address_ + ":" + port_, "--ca", ca_, "--conf-id", "123456",
               "--conf-password-env", "ZEL_DEMO_CONF", "--pretty"},
              {"ZEL_DEMO_CONF=conf-pw-1"});
    ASSERT_TRUE(cli.started());
    cli.CloseInput();
    std::string out;
    EXPECT_TRUE(cli.ReadAll(&out, std::chrono::seconds(30)));
    EXPECT_EQ(cli.Wait(std::chrono::seconds(10)), 0) << out;
    EXPECT_NE(out.find("Joined conference 123456 as guest guest_123456"), std::string::npos) << out;
    EXPECT_EQ(out.find("conf-pw-1"), std::string::npos) << out;
    // The password belonging to the guest account must stay hidden as well, not only the
    // conference password that was typed in.
    EXPECT_EQ(out.find("guest-pw-123456"), std::string::npos) << out;
}

// Failures inside the multi-step commands: a failed first exchange of the
// configuration file ends the run with its own event, refused (1) rather
// than timed out (4); an audit verdict other than ACCEPT is printed and
// refuses.
TEST_F(Demo, MaintenanceChainsEndOnTheirOwnFailures)
{
    TearDown();
    std::ofstream(dir_.file("maintenance_failures.json"))
        << R"({"cases":[{"path":"/v1/usg/tms/softterm/cfgfile/new-yrnpath","method":"GET","status":503,)"
        << R"("body":{"error_code":"USG.10503","error_msg":"down"}},)"
        << R"({"path":"/v1/usg/cas/image/list/job","method":"POST","status":200,)"
        << R"("body":[{"file_id":"job-1","audit_status":"REJECT","action":"DELETE"}]}]})";
    StartSimulator({"--scenario", dir_.file("maintenance_failures.json")});
    const std::vector<std::string> alice = Cat(Server("alice", "5"), {"--password-stdin"});

    // The scenario answers the first configuration request with status 503, so the sign-in works
    // and the failure falls into the command's own chain of requests.
    ClientRun config = Client(Cat({"config-file"}, alice), "wonderland-42\n");
    EXPECT_EQ(config.exit_code, 1) << config.out << config.err;
    EXPECT_NE(FindEvent(config.lines, "LOGIN_E_EVT_REQUEST_YRN_CONGIG_INFO_RESULT"), nullptr) << config.out;
    EXPECT_NE(config.err.find("configuration file"), std::string::npos) << config.err;

    const std::string image = dir_.file("logo.jpg");
    std::ofstream(image, std::ios::binary) << "\xff\xd8\xff-audit-me";
    ClientRun audit = Client(Cat({"audit", image}, alice), "wonderland-42\n");
    EXPECT_EQ(audit.exit_code, 1) << audit.out << audit.err;
    // The verdict has to be printed in full on stdout although the run ends with 1; only the
    // message about the refusal goes to stderr.
    EXPECT_NE(audit.out.find(R"({"action":"DELETE","fileId":"job-1","verdict":"REJECT"})"), std::string::npos)
        << audit.out;
    EXPECT_NE(audit.err.find("not accepted"), std::string::npos) << audit.err;
}

// Follows one session from sign-in to logout, first in the client's events and then in the order
// of the requests the simulator logged.
TEST_F(Demo, GoodPasswordSignsInAndOut)
{
    ClientRun run = Client(Cat({"logout"}, Cat(Server("alice"), {"--password-stdin"})), "wonderland-42\n");
    ASSERT_EQ(run.exit_code, 0) << run.out;
    const Json::Value *auth = FindEvent(run.lines, "LOGIN_E_EVT_USG_AUTHORIZE_USERDATA_RESULT");
    ASSERT_NE(auth, nullptr) << run.out;
    EXPECT_EQ((*auth)["result"].asUInt(), 0u);
    EXPECT_EQ((*auth)["result_name"].asString(), "success");
    EXPECT_EQ((*auth)["record"]["userId"].asString(), "u-000042");
    EXPECT_EQ((*auth)["record"]["name"].asString(), "Alice Example");
    EXPECT_EQ((*auth)["record"]["sites"].size(), 10u);
    // rfind with position 0 is a starts-with test. It requires the token to be hidden without
    // fixing its length.
    EXPECT_EQ((*auth)["record"]["accessToken"].asString().rfind("<hidden, ", 0), 0u);
    const Json::Value *out = FindEvent(run.lines, "LOGIN_E_EVT_LOGOUT_RESULT");
    ASSERT_NE(out, nullptr) << run.out;
    EXPECT_EQ((*out)["result"].asUInt(), 0u);

    // The simulator saw the whole exchange, and neither side wrote a secret.
    std::string log = zeltest::ReadFile(dir_.file("requests.jsonl"));
    // Only `logout` needs its own check against npos. That value is the largest size_t, so a
    // missing sign-in or data request already fails one of the two comparisons below, while a
    // missing logout would satisfy the second.
    size_t sign_in = log.find("\"path\":\"/v1/usg/acs/login/sc\"");
    size_t data = log.find("\"path\":\"/v1/usg/acs/ap/userservicedata\"");
    size_t logout = log.find("\"path\":\"/v1/usg/acs/logout/sc\"");
    ASSERT_NE(logout, std::string::npos) << log;
    EXPECT_LT(sign_in, data);
    EXPECT_LT(data, logout);
    // Each text is searched for in both the simulator's log and the client's output, so a leak on
    // either side fails the test.
    for (const char *secret : {"wonderland-42", "YWjiR6L5m64wZIFzjCVuFN28Ac", "AT-", "RT-"}) {
        EXPECT_EQ(log.find(secret), std::string::npos) << secret;
        EXPECT_EQ(run.out.find(secret), std::string::npos) << secret;
    }
}

// A refused password must come through with the service's own code, and the run must end there
// without later events.
TEST_F(Demo, WrongPasswordFailsWithTheServiceCode)
{
    ClientRun run = Client(Cat({"signin"}, Cat(Server("alice"), {"--password-env", "ZEL_TEST_PW"})), "",
                           {"ZEL_TEST_PW=not-the-password"});
    EXPECT_EQ(run.exit_code, 1) << run.out;
    const Json::Value *auth = FindEvent(run.lines, "LOGIN_E_EVT_USG_AUTHORIZE_USERDATA_RESULT");
    ASSERT_NE(auth, nullptr) << run.out;
    // The result equals the service code checked below plus 200000000: 10401 becomes 200010401.
    EXPECT_EQ((*auth)["result"].asUInt(), 200010401u);
    EXPECT_EQ((*auth)["service"].asString(), "gateway");
    EXPECT_EQ((*auth)["service_code"].asUInt(), 10401u);
    EXPECT_EQ((*auth)["record"]["authHttpStatus"].asUInt(), 401u);
    // The record of a refused sign-in must not contain a user id at all; an empty one would fail
    // too.
    EXPECT_FALSE((*auth)["record"].isMember("userId"));
    EXPECT_EQ(FindEvent(run.lines, "LOGIN_E_EVT_GET_SERVER_JSONDATA_RESULT"), nullptr);
}

// A slider handed out by another site: the registration goes on there, where
// the puzzle's token is known (the first site would refuse it).
TEST_F(Demo, RegistrationMovesToTheSliderSite)
{
    // The second site listens on 127.0.0.2 at the port the first will use.
    const std::string other_log = dir_.file("other.jsonl");
    // This simulator starts first and picks its port, because the site change names only a domain:
    // the client goes on with the port it has, so the fixture's simulator must be restarted on the
    // same number. The different loopback address lets both use it.
    Child other({ZEL_SIM_EXE, "--users", ZEL_DEMO_USERS, "--address", "127.0.0.2", "--ca-dir",
                 dir_.file("other"), "--log", other_log, "--time-limit", "300"},
                {});
    ASSERT_TRUE(other.started());
    std::string ready;
    ASSERT_TRUE(other.ReadLine(&ready, std::chrono::seconds(10))) << "no ready line";
    const size_t port_at = ready.find(" port="), ca_at = ready.find(" ca=");
    ASSERT_TRUE(port_at != std::string::npos && ca_at != std::string::npos) << ready;
    // Skips the 6 characters of " port=" and stops at the next blank: with port_at 10 and that
    // blank at 20, the number starts at 16 and is 20 - 10 - 6 = 4 characters long. The CA path is
    // the last word, so the line below simply takes the rest.
    const std::string other_port = ready.substr(port_at + 6, ready.find(' ', port_at + 1) - port_at - 6);
    const std::string other_ca = ready.substr(ca_at + 4);
    TearDown();
    std::ofstream(dir_.file("moved.json"))
        << R"({"cases":[{"path":"/v1/usg/acs/auth/slideverifycode/send","method":"POST","status":400,)"
        << R"("body":{"error_code":"USG.6010074","data":{"siteId":"s2","siteName":"Two","siteDomain":"127.0.0.2"}}}]})";
    StartSimulator({"--port", other_port, "--scenario", dir_.file("moved.json")});
    // Each simulator has its own CA directory, and the client talks to both in one run, so it
    // needs a file holding both certificates.
    const std::string both = dir_.file("both-ca.pem");
    std::ofstream(both) << zeltest::ReadFile(ca_) << zeltest::ReadFile(other_ca);

    ClientRun run = Client({"register", "--server", address_ + ":" + port_, "--ca", both, "--timeout", "10",
                            "--contact", "+15550102", "--name", "erin", "--password-stdin"},
                           "Erin-pw-1\n246810\n");
    EXPECT_EQ(run.exit_code, 0) << run.out << run.err;
    const Json::Value *change = FindEvent(run.lines, "LOGIN_E_EVT_USG_CHANGE_SITE_REQUEST_NOTIFY");
    ASSERT_NE(change, nullptr) << run.out;
    EXPECT_EQ((*change)["record"]["siteDomain"].asString(), "127.0.0.2");
    EXPECT_NE(zeltest::ReadFile(other_log).find(R"("path":"/v1/usg/dcs/member")"), std::string::npos)
        << "the registration itself went to the second site";
    // The fixture's TearDown knows only sim_, so this second simulator is stopped here. If an
    // ASSERT ends the test earlier, the destructor of Child kills it.
    kill(other.pid(), SIGTERM);
    EXPECT_EQ(other.Wait(std::chrono::seconds(10)), 0);
}

// Every authentication type reaches its route with the secret in the field
// the route reads: the client's type table and the simulator's route table
// agree. A wrong token is refused on the same route.
TEST_F(Demo, EveryAuthenticationTypeSignsInWithItsSecret)
{
    // One client run per type, all with the same account and secret. A missing sign-in event stops
    // the loop at that type; a wrong value is recorded and the next type still runs.
    for (int type = 1; type <= 21; ++type) {
        ClientRun run = Client(
            Cat({"signin", "--auth-type", std::to_string(type)}, Cat(Server("alice"), {"--password-stdin"})),
            "alice-sso-token-7f3c\n");
        const Json::Value *auth = FindEvent(run.lines, "LOGIN_E_EVT_USG_AUTHORIZE_USERDATA_RESULT");
        ASSERT_NE(auth, nullptr) << "type " << type << ": " << run.out;
        EXPECT_EQ(run.exit_code, 0) << "type " << type << ": " << run.out;
        EXPECT_EQ((*auth)["record"]["authType"].asInt(), type);
        EXPECT_EQ((*auth)["record"]["userId"].asString(), "u-000042") << "type " << type;
    }
    // One type stands for the refusal: the route is the one that has just accepted the right
    // token, so only the stale secret can make the difference.
    ClientRun bad =
        Client(Cat({"signin", "--auth-type", "10"}, Cat(Server("alice"), {"--password-stdin"})), "stale\n");
    EXPECT_EQ(bad.exit_code, 1) << bad.out;
    // The token travelled in headers, bodies and a query: none is logged.
    EXPECT_EQ(zeltest::ReadFile(dir_.file("requests.jsonl")).find("alice-sso-token-7f3c"), std::string::npos);
}

// What a failure tells the user: the exit code of its kind and a first line
// on stderr that names what happened and where. The sign-in is stalled, so
// only a failure before it (or the time limit) ends a case.
TEST_F(Demo, FailuresNameWhatHappenedAndWhere)
{
    StallSignIn();
    const std::string here = address_ + ":" + port_;
    const std::string missing_ca = dir_.file("missing-ca.pem");
    struct Case {
        std::vector<std::string> args;
        int exit_code;
        std::string first_line; // the start of stderr's first line
    };
    // Each row fails at a different point: a refused connection, a certificate that the system's
    // CA bundle does not vouch for, a CA file that does not exist, the stalled sign-in meeting a
    // limit of 1 second, and two option errors. The second row needs the system bundle to exist at
    // exactly this path.
    const Case cases[] = {
        {{"--server", "127.0.0.1:1"},
         3,
         "zel-login signin: cannot reach 127.0.0.1:1: The connection to the server was refused"},
        {{"--ca", "/etc/ssl/certs/ca-certificates.crt"},
         3,
         "zel-login signin: TLS with " + here +
             " failed (CA file /etc/ssl/certs/ca-certificates.crt): The server's certificate is not trusted"},
        {{"--ca", missing_ca},
         3,
         "zel-login signin: cannot use the CA file " + missing_ca + " for " + here +
             ": The CA file is missing"},
        {{"--timeout", "1"},
         4,
         "zel-login signin: no answer from " + here + " in time: The time limit ran out"},
        {{"--account="}, 2, "zel-login signin: bad value for --account"},
        {{"--frobnicate"}, 2, "zel-login signin: unknown option --frobnicate (see 'zel-login help signin')"},
    };
    for (const Case &c : cases) {
        // Later options win: each case overrides one of the defaults.
        ClientRun run = Client(Cat(Cat({"signin"}, Server("alice", "10")), Cat(c.args, {"--password-stdin"})),
                               "wonderland-42\n");
        EXPECT_EQ(run.exit_code, c.exit_code) << c.args[0] << "\n" << run.err;
        // Cuts stderr at the first line break and tests that this line starts with the expected
        // text, so details may follow it and further lines may come after.
        EXPECT_EQ(run.err.substr(0, run.err.find('\n')).rfind(c.first_line, 0), 0u) << run.err;
    }
}

// Reads `fd` until `what` arrives or `limit` passes; true when it arrived.
bool ReadUntil(int fd, const std::string &what, std::chrono::milliseconds limit, std::string *seen)
{
    const auto deadline = Clock::now() + limit;
    // `seen` is added to and never cleared, so a text split over two reads is still found and a
    // later call can search what an earlier one received.
    while (seen->find(what) == std::string::npos) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        pollfd p{fd, POLLIN, 0};
        if (left <= 0 || poll(&p, 1, static_cast<int>(left)) <= 0) {
            return false;
        }
        char chunk[512];
        const ssize_t n = read(fd, chunk, sizeof(chunk));
        // On Linux, reading the master side of a terminal fails once all slave ends are closed, so
        // a client that has exited ends the wait early.
        if (n <= 0) {
            return false;
        }
        seen->append(chunk, static_cast<size_t>(n));
    }
    return true;
}

// On a terminal the client says where it signs in; Ctrl-C during a stalled
// sign-in ends the run with 130.
TEST_F(Demo, CtrlCDuringAStalledSignInExits130)
{
    StallSignIn();
    int master = -1, slave = -1;
    ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
    std::vector<std::string> args =
        Cat({ZEL_CLI_EXE, "signin"}, Cat(Server("alice", "5"), {"--password-stdin"}));
    // Only stderr is the terminal; stdin and stdout remain pipes, so the password can still be
    // written from here.
    Child cli(args, {}, slave);
    // The test's own copy has to go: while it is open, the master would not report that the client
    // has closed the terminal.
    close(slave);
    ASSERT_TRUE(cli.started());
    cli.Write("wonderland-42\n");
    cli.CloseInput();
    // The line comes after the client blocked SIGINT for its watcher.
    std::string terminal;
    // Waiting for this line is what makes the signal below meaningful. Sent any earlier, SIGINT
    // could kill the client by its default action, and Wait would give -1 and not 130.
    ASSERT_TRUE(ReadUntil(master, "signing in to " + address_ + ":" + port_ + " ...",
                          std::chrono::seconds(20), &terminal))
        << terminal;
    kill(cli.pid(), SIGINT);
    EXPECT_EQ(cli.Wait(std::chrono::seconds(20)), 130);
    // The return value is not needed, because the next line judges the collected text. The exit
    // may be seen before the message has been read from the terminal, hence this further read.
    ReadUntil(master, "interrupted", std::chrono::seconds(5), &terminal);
    EXPECT_NE(terminal.find("zel-login signin: interrupted"), std::string::npos) << terminal;
    close(master);
}

// Each search resumes one character after the last match, so overlapping matches count too: "aa"
// occurs twice in "aaa".
size_t Count(const std::string &text, const std::string &what)
{
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) {
        ++n;
    }
    return n;
}

// The inputs each authentication type needs are checked before anything is
// sent; --server takes the forms a user would type and nothing else.
TEST_F(Demo, InputsAreCheckedBeforeAnythingIsSent)
{
    struct Case {
        std::vector<std::string> args;
        int exit_code;
        const char *says; // on stderr
    };
    const Case cases[] = {
        {{"--auth-type", "0"}, 2, "authentication type 0 (account and password) needs --account"},
        {{"--auth-type", "3"},
         2,
         "authentication type 3 (application authentication: user id and nonce) needs"},
        {{"--server", "ftp://" + address_}, 2, "bad value for --server: only https:// is spoken"},
        {{"--server", address_ + "/v1"}, 2, "without a path"},
        {{"--server", address_ + ":0"}, 2, "the port must be a number from 1 to 65535"},
        {{"--server", "two words"}, 2, "not a host name or address"},
        {{"--server", "[::1"}, 2, "unclosed ["},
        {{"--server=https://" + address_ + ":" + port_ + "/", "--account", "alice"}, 0, ""},
        {{"--server", address_ + ":" + port_, "--account", "alice"}, 0, ""},
    };
    // All rows share one simulator and one log, so the number of sign-ins can be checked once
    // after the loop.
    for (const Case &c : cases) {
        // --port 1 is overridden by a --server that names the port.
        std::vector<std::string> args = {"signin", "--port", "1", "--ca", ca_, "--password-stdin"};
        ClientRun run = Client(Cat(args, c.args), "wonderland-42\n");
        EXPECT_EQ(run.exit_code, c.exit_code) << c.args.back() << "\n" << run.err;
        // The two good rows have an empty text, which find always locates at 0; for them only the
        // exit code and the count of sign-ins say anything.
        EXPECT_NE(run.err.find(c.says), std::string::npos) << run.err;
    }
    // The count proves that the bad rows were refused locally: had one of them reached the
    // service, the log would show more than 2 sign-ins.
    EXPECT_EQ(Count(zeltest::ReadFile(dir_.file("requests.jsonl")), "\"path\":\"/v1/usg/acs/login/sc\""), 2u)
        << "only the two good forms sent a sign-in";
}

// Shared by the next two tests, which merge stdout and stderr and therefore need only one text to
// look for.
struct UsageCase {
    std::vector<std::string> args;
    int exit_code;
    const char *says; // in stdout or stderr
};

// Argument handling needs no server. A password is never taken from the
// command line.
TEST(DemoClient, ArgumentHandling)
{
    const UsageCase cases[] = {
        {{}, 2, "usage: zel-login"},
        {{"frobnicate"}, 2, "unknown command"},
        {{"signin", "--password", "secret"}, 2, "unknown option --password"},
        {{"signin", "--port", "0"}, 2, "bad value for --port"},
        {{"signin", "--auth-type", "23"}, 2, "bad value for --auth-type"},
        {{"signin", "--timeout"}, 2, "needs a value"},
        {{"logout", "--nonce-type", "3"}, 2, "unknown option --nonce-type"},
        {{"signin", "--account", "a", "--password-env", "ZEL_TEST_SURELY_UNSET"}, 2, "is not set"},
        {{"signin", "--timeout=x"}, 2, "bad value for --timeout: x"},
        {{"signin", "--", "stray"}, 2, "unexpected argument stray"},
        {{"--version"}, 0, "zel_login/"},
        {{"help", "nonce"}, 0, "--nonce-type"},
        {{"help", "frobnicate"}, 2, "unknown command frobnicate"},
        {{"signin", "--help"}, 0, "--password-stdin"},
        {{"nonce", "--help"}, 0, "--nonce-type"},
        {{"json", "--help"}, 0, "JSON commands"},
    };
    for (const UsageCase &c : cases) {
        // "2>&1" sends stderr into the stdout pipe, so ReadAll receives both streams and a row
        // need not say which one carries its text.
        std::vector<std::string> args = {"/bin/sh", "-c", "exec \"$0\" \"$@\" 2>&1", ZEL_CLI_EXE};
        args.insert(args.end(), c.args.begin(), c.args.end());
        Child cli(args, {});
        ASSERT_TRUE(cli.started());
        cli.CloseInput();
        std::string out;
        EXPECT_TRUE(cli.ReadAll(&out, std::chrono::seconds(20)));
        std::string joined;
        // The message is built by a loop because the first row has no arguments, so c.args[0] must
        // not be used here as other tests do.
        for (const std::string &a : c.args) {
            joined += a + " ";
        }
        EXPECT_EQ(cli.Wait(std::chrono::seconds(10)), c.exit_code) << joined << "\n" << out;
        EXPECT_NE(out.find(c.says), std::string::npos) << joined << "\n" << out;
    }
}

// The simulator refuses a setup it cannot serve instead of starting with
// less than it was asked for.
TEST(DemoSimulator, RefusesBadSetup)
{
    zeltest::TempDir dir;
    std::ofstream(dir.file("broken.json")) << "{\"cases\": [";
    std::ofstream(dir.file("nameless.json")) << R"({"users":[{"password":"x"}]})";
    std::ofstream(dir.file("misspelt.json")) << R"({"cases":[{"path":"/v1/usg/acs/login/sc","stal":true}]})";
    const UsageCase cases[] = {
        {{"--port", "70000"}, 2, "bad option or value: --port"},
        {{"--time-limit", "0"}, 2, "bad option or value: --time-limit"},
        {{"--users", dir.file("missing.json")}, 1, "cannot read"},
        {{"--users", dir.file("nameless.json")}, 1, "needs an \"account\""},
        {{"--scenario", dir.file("broken.json")}, 1, "not JSON"},
        {{"--scenario", dir.file("misspelt.json")}, 1, "unknown member \"stal\""},
        {{"--address", "192.0.2.1"}, 1, "cannot listen on 192.0.2.1"},
        {{"--fixtures", dir.path()}, 1, "auth_token.json"},
        {{"--help"}, 0, "--scenario FILE"},
    };
    for (const UsageCase &c : cases) {
        std::vector<std::string> args = {"/bin/sh", "-c", "exec \"$0\" \"$@\" 2>&1", ZEL_SIM_EXE};
        args.insert(args.end(), c.args.begin(), c.args.end());
        Child sim(args, {});
        ASSERT_TRUE(sim.started());
        std::string out;
        // A simulator that accepted the bad setup would keep serving and its output would not end,
        // so this read would time out after 20 seconds and fail; the destructor then kills the
        // process.
        EXPECT_TRUE(sim.ReadAll(&out, std::chrono::seconds(20)));
        EXPECT_EQ(sim.Wait(std::chrono::seconds(10)), c.exit_code) << c.args[0] << "\n" << out;
        EXPECT_NE(out.find(c.says), std::string::npos) << c.args[0] << "\n" << out;
    }
}

// Interrupts a resumed download whose answer never comes, and checks that the part already on disk
// is left as it was.
TEST_F(Demo, CtrlCCancelsAStalledDownloadAndKeepsItsBytes)
{
    const std::string files = dir_.file("files"), into = dir_.file("into");
    ASSERT_EQ(mkdir(files.c_str(), 0700), 0);
    ASSERT_EQ(mkdir(into.c_str(), 0700), 0);
    // The server's file has 5000 bytes and the local one the first 1000 of them, so the client
    // starts by resuming. Both have to be written before the restart, which stalls that path.
    std::ofstream(files + "/client.deb") << std::string(5000, 'x');
    std::ofstream(into + "/client.deb") << std::string(1000, 'x');
    std::ofstream(dir_.file("stall.json")) << R"({"cases":[{"path":"/upgrade/client.deb","stall":true}]})";
    TearDown();
    StartSimulator({"--files", files, "--scenario", dir_.file("stall.json")});
    int master = -1, slave = -1;
    ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
    Child cli({ZEL_CLI_EXE, "download", "https://" + address_ + ":" + port_ + "/upgrade/client.deb", "--dir",
               into, "--ca", ca_, "--timeout", "30"},
              {}, slave);
    close(slave);
    ASSERT_TRUE(cli.started());
    cli.CloseInput();
    // The line comes after the client blocked SIGINT for its watcher.
    std::string terminal;
    // The message shows that the client has accepted the partial file and is about to wait for the
    // rest, which is the moment the interrupt should hit.
    ASSERT_TRUE(ReadUntil(master, "resuming after 1000 B", std::chrono::seconds(20), &terminal)) << terminal;
    kill(cli.pid(), SIGINT);
    EXPECT_EQ(cli.Wait(std::chrono::seconds(20)), 130);
    ReadUntil(master, "interrupted", std::chrono::seconds(5), &terminal);
    EXPECT_NE(terminal.find("zel-login download: interrupted"), std::string::npos) << terminal;
    close(master);
    // Every byte is an 'x', so this is in effect a check of the length: still 1000, neither
    // emptied by the cancel nor extended by a failed answer.
    EXPECT_EQ(zeltest::ReadFile(into + "/client.deb"), std::string(1000, 'x'));
}

} // namespace

#endif
