// cli_secret.cpp - reading the secret from the environment, standard input
// or the terminal.
#include "cli_secret.h"

#include <openssl/crypto.h>

#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace zelcli
{
namespace
{

// Restores the terminal's echo however the prompt ends.
class EchoOff
{
  public:
    // ok_ turns true only when both the read and the change of the terminal settings succeeded, so
    // the destructor never writes back settings that were not saved. Callers must check ok()
    // before they prompt.
    explicit EchoOff(int fd) : fd_(fd)
    {
        ok_ = tcgetattr(fd_, &saved_) == 0;
        if (ok_) {
            // Work on a copy: saved_ has to stay as it was read, since the destructor puts it
            // back.
            termios quiet = saved_;
            quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
            // With ECHO off the user's Enter would not show either; ECHONL still echoes that
            // newline, so later output starts on a fresh line.
            quiet.c_lflag |= ECHONL;
            // TCSAFLUSH also discards input typed but not yet read, so keys pressed before the
            // prompt do not become part of the secret.
            ok_ = tcsetattr(fd_, TCSAFLUSH, &quiet) == 0;
        }
    }
    ~EchoOff()
    {
        if (ok_) {
            tcsetattr(fd_, TCSAFLUSH, &saved_);
        }
    }
    bool ok() const { return ok_; }

  private:
    int fd_;
    termios saved_{};
    bool ok_ = false;
};

class Fd
{
  public:
    explicit Fd(int fd) : fd_(fd) {}
    ~Fd()
    {
        if (fd_ >= 0) {
            close(fd_);
        }
    }
    int get() const { return fd_; }

  private:
    int fd_;
};

} // namespace

SecretText::~SecretText()
{
    Wipe();
}

size_t SecretText::size() const
{
    return std::strlen(text_);
}

void SecretText::Wipe()
{
    OPENSSL_cleanse(text_, sizeof(text_));
}

void SecretText::StripLineEnd()
{
    size_t n = size();
    // Takes off every trailing CR and LF, so "abc\r\n" becomes "abc"; other trailing blanks stay,
    // as they may belong to the secret.
    while (n > 0 && (text_[n - 1] == '\n' || text_[n - 1] == '\r')) {
        text_[--n] = '\0';
    }
}

bool SecretText::Take(const char *text, std::string *error)
{
    size_t n = std::strlen(text);
    // The terminating NUL needs a place too: 2047 characters fit, 2048 are refused and the buffer
    // stays as the caller wiped it.
    if (n >= kCapacity) {
        *error = "the secret is longer than " + std::to_string(kCapacity - 1) + " characters";
        return false;
    }
    std::memcpy(text_, text, n + 1);
    return true;
}

bool SecretText::FromEnvironment(const std::string &variable, std::string *error)
{
    Wipe();
    char *value = std::getenv(variable.c_str());
    if (value == nullptr) {
        *error = "the environment variable " + variable + " is not set";
        return false;
    }
    // The result is kept instead of returned at once, so that a value too long to take is also
    // cleared from the environment below.
    bool ok = Take(value, error);
    // The environment is readable by child processes and debuggers: clear it.
    OPENSSL_cleanse(value, std::strlen(value));
    unsetenv(variable.c_str());
    return ok;
}

bool SecretText::FromStream(std::FILE *in, std::string *error)
{
    Wipe();
    // Unbuffered, so no copy of the secret stays behind in the stream's
    // buffer (the stream has not been read before).
    if (std::setvbuf(in, nullptr, _IONBF, 0) != 0) {
        *error = "cannot read standard input unbuffered";
        return false;
    }
    // Null means end of input or a read error before any character. An empty line is no failure
    // here: it gives an empty secret and true.
    if (std::fgets(text_, sizeof(text_), in) == nullptr) {
        Wipe();
        *error = "no secret on standard input";
        return false;
    }
    // fgets stores at most 2047 characters. A full buffer that does not end in a newline may have
    // left part of the line unread, so it is refused rather than cut; 2046 characters and a
    // newline still pass.
    if (size() == kCapacity - 1 && text_[kCapacity - 2] != '\n') {
        Wipe();
        *error = "the secret on standard input is too long";
        return false;
    }
    StripLineEnd();
    return true;
}

bool SecretText::FromTerminal(const std::string &prompt, std::string *error)
{
    Wipe();
    // Opening the controlling terminal itself lets the prompt work while standard input or output
    // is redirected.
    Fd tty(open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC));
    if (tty.get() < 0) {
        *error = "no terminal to ask for the secret: use --password-stdin or --password-env VAR";
        return false;
    }
    // Declared after tty and so destroyed before it: the echo is restored while the descriptor is
    // still open, on every return below.
    EchoOff quiet(tty.get());
    if (!quiet.ok()) {
        *error = "cannot turn the terminal's echo off";
        return false;
    }
    if (write(tty.get(), prompt.data(), prompt.size()) < 0) {
        *error = "cannot write the prompt";
        return false;
    }
    size_t n = 0;
    char c = 0;
    // Stops one short of the capacity; Wipe left the buffer all zeros, so the text is terminated
    // without writing a NUL.
    while (n + 1 < kCapacity && read(tty.get(), &c, 1) == 1 && c != '\n') {
        text_[n++] = c;
    }
    OPENSSL_cleanse(&c, sizeof(c));
    StripLineEnd();
    return true;
}

bool ReadSecretFrom(const std::string &variable, const std::string &prompt, SecretText *secret,
                    std::string *error)
{
    return variable.empty() ? secret->FromTerminal(prompt, error) : secret->FromEnvironment(variable, error);
}

bool ReadCode(const std::string &variable, const std::string &prompt, SecretText *code, std::string *error)
{
    bool read = false;
    if (!variable.empty()) {
        read = code->FromEnvironment(variable, error);
    } else if (isatty(STDIN_FILENO) != 0) {
        read = code->FromTerminal(prompt, error);
    } else {
        read = code->FromStream(stdin, error);
        if (!read) {
            *error = "no code on standard input (or name a variable with --code-env VAR)";
        }
    }
    // Checked here for all three sources, because each reader may succeed with an empty text, for
    // example a set but empty variable.
    if (read && code->empty()) {
        *error = "the code is empty";
        return false;
    }
    return read;
}

} // namespace zelcli
