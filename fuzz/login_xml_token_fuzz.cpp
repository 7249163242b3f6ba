// The nonce answer from hostile bytes. A nonce is a secret the application
// signs with: it is taken only from a string member "nonce" of a JSON
// object, whole (at most 511 bytes, no NUL inside) or not at all, never cut.
#include <json/json.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "fuzz_check.h"
#include "readers/login_xml_short.h"
#include "signin/quorvel_right.h"
#include "zel_login/codes.h"

namespace
{

// The nonce as a separate reader finds it, or false.
bool ExpectedNonce(const std::string &body, std::string *nonce)
{
    Json::Value root;
    if (!fuzzcheck::ReadJson(body, &root)) {
        return false;
    }
    if (!root.isObject() || !root.isMember("nonce") || !root["nonce"].isString()) {
        return false;
    }
    *nonce = root["nonce"].asString(); // all of it, an escaped NUL included
    return nonce->size() < 512 && nonce->find('\0') == std::string::npos;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const std::string raw(reinterpret_cast<const char *>(data), size);
    const std::string body(raw.c_str()); // what a reader of a C text sees
    LOGIN_S_NONCE_INFO info{};
    const uint32_t ret = JsonParseGetNonceResult(body.c_str(), &info);
    std::string expected;
    const bool found = ExpectedNonce(body, &expected);
    Require(ret == (found ? 0u : uint32_t{LOGIN_E_ERR_JSON_PARSE_FAILED}));
    const size_t len = strnlen(info.nonce, sizeof(info.nonce));
    Require(len < 512);
    Require(found ? std::string(info.nonce, len) == expected : len == 0);
    return 0;
}
