// cli_secret.h - the one secret a sign-in presents (password, token, code,
// credential), read without ever passing through the command line.
//
// Sources, in the order they are tried: --password-env VAR (the variable is
// wiped and removed once read), --password-stdin (the first line of
// standard input), else a prompt on the terminal with echo off.
// The text lives in a fixed buffer that is wiped when the object goes.
#pragma once

#include <cstddef>
#include <cstdio>
#include <string>

namespace zelcli
{

class SecretText
{
  public:
    SecretText() = default;
    ~SecretText();
    SecretText(const SecretText &) = delete;
    SecretText &operator=(const SecretText &) = delete;

    const char *c_str() const { return text_; }
    size_t size() const;
    bool empty() const { return text_[0] == '\0'; }

    // Each returns false with a reason; the buffer is then empty.
    bool FromEnvironment(const std::string &variable, std::string *error);
    bool FromStream(std::FILE *in, std::string *error);
    bool FromTerminal(const std::string &prompt, std::string *error);

    // Room for the widest secret field of the sign-in record (2047 + NUL).
    static constexpr size_t kCapacity = 2048;

  private:
    bool Take(const char *text, std::string *error);
    void Wipe();
    void StripLineEnd();

    char text_[kCapacity] = {};
};

// A secret other than the sign-in's (a conference password, a new
// password, a verification code): from environment variable `variable`
// when one is named, else asked for on the terminal with `prompt`.
bool ReadSecretFrom(const std::string &variable, const std::string &prompt, SecretText *secret,
                    std::string *error);

// A code the service sent or a device shows (verification, SMS, pairing):
// from environment variable `variable` when one is named, else asked for
// on the terminal with `prompt` when stdin is one, else the next line of
// stdin (the line after the password when that came from stdin too). An
// empty code is refused.
bool ReadCode(const std::string &variable, const std::string &prompt, SecretText *code, std::string *error);

} // namespace zelcli
