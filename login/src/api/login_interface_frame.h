// login_interface_frame.h - the frame every exported request function is
// written in: check, copy, post.
//
// Each function runs on the caller's thread, keeps no state and returns the
// result of its check or of the post; the outcome arrives later as the
// request's event. Argument checks come before the post, so an argument
// error is reported as such also before init. A refused call posts nothing.
//
// Bodies built here from texts refuse a text that does not fit its field
// (LOGIN_E_ERR_PARAM_INVALID) instead of posting an empty field: a request
// with a silently emptied password or address would fail later, far from
// the cause. Built bodies that hold a secret are wiped once posted.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "commlib.h"
#include "core/login_log.h"
#include "core/login_msg.h"
#include "core/login_text.h"
#include "zel_login/zel_login.h"

namespace login_api
{

// A log line under the exported function's own name.
#define IFACE_LOG(level, func, ...)                                                                          \
    DoLog(LOGIN_MODULE_NAME, (level), 0, (func), LOGIN_SOURCE_FILE, __LINE__, __VA_ARGS__)

// "%.*s" arguments for a fixed field of a caller's record: never read past
// the field, terminated or not.
#define FIELD(f) static_cast<int>(strnlen((f), sizeof(f))), (f)

inline constexpr const char kParamInvalid[] = "param is invalid";
// Texts of 1 to 511 characters (access tokens, corporation ids).
inline constexpr size_t kTokenTextSize = 512;
inline constexpr uint32_t kSecureCopyFailed = 1;

// The argument-check helper: logs why at level 0, returns the code.
inline uint32_t Refuse(const char *func, const char *why, uint32_t code = LOGIN_E_ERR_PARAM_INVALID)
{
    IFACE_LOG(LOG_LEVEL_ERROR, func, "%s", why);
    return code;
}

// A built body whose text did not fit.
inline uint32_t RefuseCopy(const char *func)
{
    IFACE_LOG(LOG_LEVEL_ERROR, func, "secure func return err:%u", kSecureCopyFailed);
    return LOGIN_E_ERR_PARAM_INVALID;
}

// The post helper. A length past the envelope's cap is refused by it.
inline uint32_t Post(uint32_t id, const void *body, size_t length)
{
    const auto clamped = static_cast<uint32_t>(std::min<size_t>(length, UINT32_MAX));
    return MsgAsynSend(id, 0, 0, 0, body, clamped);
}

template <typename T> uint32_t PostRecord(uint32_t id, const T *record)
{
    return Post(id, record, sizeof(T));
}

// The common frame: "in", a non-null record, the whole record.
template <typename T>
inline uint32_t PostChecked(const char *func, uint32_t id, const T *record, const char *why = kParamInvalid)
{
    IFACE_LOG(LOG_LEVEL_INFO, func, "in");
    if (record == nullptr) {
        return Refuse(func, why);
    }
    return PostRecord(id, record);
}

// No check of its own: a null record is refused by the envelope's copy
// (LOGIN_E_ERR_SECURE_FUNC_FAILED).
template <typename T> uint32_t PostUnchecked(const char *func, uint32_t id, const T *record)
{
    IFACE_LOG(LOG_LEVEL_INFO, func, "in");
    return PostRecord(id, record);
}

// A value body (a word or a byte).
template <typename T> uint32_t PostValue(const char *func, uint32_t id, T value)
{
    IFACE_LOG(LOG_LEVEL_INFO, func, "in");
    return Post(id, &value, sizeof(value));
}

enum class Terminator { kWith, kWithout };

// A text body; without its terminator the envelope's spare zero bytes end it.
inline uint32_t PostText(const char *func, uint32_t id, const char *text, Terminator terminator)
{
    IFACE_LOG(LOG_LEVEL_INFO, func, "in");
    if (text == nullptr) {
        return Refuse(func, kParamInvalid);
    }
    const size_t length = std::strlen(text);
    return Post(id, text, terminator == Terminator::kWith ? length + 1 : length);
}

// A text of 1 to 511 characters, posted with its terminator.
inline uint32_t PostTokenText(const char *func, uint32_t id, const char *text)
{
    IFACE_LOG(LOG_LEVEL_INFO, func, "in");
    const size_t length = text != nullptr ? strnlen(text, kTokenTextSize) : 0;
    if (length == 0 || length >= kTokenTextSize) {
        return Refuse(func, kParamInvalid);
    }
    return Post(id, text, length + 1);
}

// Requests 17 and 80 share their body.
inline uint32_t PostServerInfo(const char *func, uint32_t id, const char *server_addr, uint32_t port)
{
    IFACE_LOG(LOG_LEVEL_INFO, func, "in");
    if (server_addr == nullptr || port == 0) {
        return Refuse(func, kParamInvalid);
    }
    IFACE_LOG(LOG_LEVEL_INFO, func, "server_addr: %s, port: %u", server_addr, port);
    LOGIN_S_REGISTER_SERVER_PARAM body;
    std::memset(&body, 0, sizeof(body));
    body.server_port = port;
    if (!LoginCopyField(body.server_addr, sizeof(body.server_addr), server_addr, sizeof(body.server_addr))) {
        return RefuseCopy(func);
    }
    return PostRecord(id, &body);
}

// Requests 1 and 82: the address is logged only in its filtered form, the
// credentials never.
inline uint32_t PostProxy(const char *func, uint32_t id, const HttpProxyParam *param)
{
    IFACE_LOG(LOG_LEVEL_INFO, func, "in");
    if (param == nullptr) {
        return Refuse(func, kParamInvalid);
    }
    if (DoLogWouldWrite(LOGIN_MODULE_NAME, LOG_LEVEL_INFO) != 0) { // masking costs: only for a line written
        const std::string uri(param->server_uri, strnlen(param->server_uri, sizeof(param->server_uri)));
        IFACE_LOG(LOG_LEVEL_INFO, func, "proxy_uri:%s, proxy_port:%u",
                  LogStream::FilterWord(uri, LOG_REG_PROXY).c_str(), param->server_port);
    }
    return PostRecord(id, param);
}

} // namespace login_api
