// login_common_int.h - helpers shared only by the login_common*.cpp files.
#pragma once

#include "core/login_text.h"

#include <cstdint>
#include <cstdlib>
#include <new>
#include <string>

#include "keso.h"
#include "zel_http.h"

// A zero-filled heap block for one send's secrets (TLS block, proxy record).
// It is wiped before it is freed, however the send ends.
template <typename T> class SecretBlock
{
  public:
    SecretBlock() : block_(static_cast<T *>(std::calloc(1, sizeof(T)))) {}
    ~SecretBlock()
    {
        if (block_ != nullptr) {
            KESO_SecureZero(block_, sizeof(T));
            std::free(block_);
        }
    }
    SecretBlock(const SecretBlock &) = delete;
    SecretBlock &operator=(const SecretBlock &) = delete;
    bool valid() const { return block_ != nullptr; }
    T *get() const { return block_; }

  private:
    T *block_;
};

// Fills one header entry with name and value (both bounded).
void LoginFillHeader(tagHTTP_HEADER *entry, const char *name, const char *value);

// Zero-fills `local` and copies the caller's inputs into it: URL, method,
// body and length, both header arrays, the pass-through word, the time-outs
// and the track flag. The outputs, the TLS and proxy pointers and the
// connect-to override start empty.
void LoginCopyRequestInputs(const tagHTTP_REQUEST &caller, tagHTTP_REQUEST *local);

// Frees what an attempt left in the record (body, response headers) and
// clears its outputs before the next attempt on the same record.
void LoginResetAnswer(tagHTTP_REQUEST *record);

// The user-server domain when `address` (an IP literal, any brackets) is
// the address that the address walk last found for that domain; empty
// otherwise. Worker thread only.
std::string LoginDomainForSecondChance(const std::string &address);

// Bare and bracketed forms of an IP literal; host names are unchanged.
std::string LoginBareHost(const std::string &host);
std::string LoginUrlHost(const std::string &host);
// Case-insensitive host equality on bare forms.
bool LoginSameHost(const std::string &a, const std::string &b);

// Reads and writes the CFG_LOGIN_INTERRUPT record.
uint32_t LoginInterruptFlag();
// Registers `handle` in the first free slot; false when signing in is to
// stop (the flag is set before or right after the registration).
bool LoginInterruptRegister(ZEL_HTTP_HANDLE handle);
void LoginInterruptClearSlots();
