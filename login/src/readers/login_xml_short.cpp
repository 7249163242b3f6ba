// login_xml_short.cpp - the short answers around the sign-in: special
// error answers, redirects, the nonce, take-over and detection.
#include "readers/login_xml_short.h"

#include "commlib.h"
#include "core/login_log.h"
#include "readers/login_xml.h"
#include "zel_login/codes.h"

namespace
{

// The nonce field holds 511 characters and the terminator; the record's
// field is wider than what the service may send.
constexpr size_t kNonceBound = 512;

// A text member of the answer's "data" object into a field.
void ReadDataText(const char *body, const char *name, char *dest, size_t width)
{
    JsonDocument doc;
    if (body == nullptr || !doc.Parse(body)) {
        return;
    }
    JsonParseString(JsonPath(doc.Root(), {"data", name}), dest, width);
}

// True when `body` parses and `member` is the JSON boolean true.
uint32_t ReadTrueMember(const char *body, const char *member, uint32_t *value)
{
    *value = 0;
    if (body == nullptr) {
        LOG_ERR("pcJsonBody pointer is empty!");
        return LOGIN_E_ERR_PARAM_INVALID;
    }
    JsonDocument doc;
    if (!doc.Parse(body)) {
        LOG_ERR("json parse failed, JsonBody: %s", LogStream::FilterWord(body, LOG_REG_TOKEN).c_str());
        return LOGIN_E_ERR_JSON_PARSE_FAILED;
    }
    JsonParseBool(JsonMember(doc.Root(), member), value);
    return 0;
}

} // namespace

uint32_t JsonParseErrnoData_GetSite(const char *body, LOGIN_S_SITE_CHANGE_INFO *site)
{
    JsonDocument doc;
    const JsonView data = body != nullptr && doc.Parse(body) ? JsonMember(doc.Root(), "data") : JsonView();
    if (!data.isObject()) {
        LOG_ERR("ERROR INFO : %s", body != nullptr ? LogStream::FilterWord(body, LOG_REG_TOKEN).c_str() : "");
        return LOGIN_E_ERR_JSON_PARSE_FAILED;
    }
    JsonParseString(JsonMember(data, "siteId"), site->siteId, sizeof(site->siteId));
    JsonParseString(JsonMember(data, "siteName"), site->siteName, sizeof(site->siteName));
    JsonParseString(JsonMember(data, "siteDomain"), site->siteDomain, sizeof(site->siteDomain));
    return 0;
}

void JsonParseErrnoData_GetThirdUserInfoKey(const char *body, char *key, size_t width)
{
    ReadDataText(body, "third_user_info_key", key, width);
}

void GetDirectHostFromBody(const char *body, char *host, size_t width)
{
    ReadDataText(body, "redirect_host", host, width);
}

uint32_t JsonParseGetNonceResult(const char *body, LOGIN_S_NONCE_INFO *nonce)
{
    JsonDocument doc;
    JsonView value;
    if (body != nullptr && doc.Parse(body)) {
        value = JsonMember(doc.Root(), "nonce");
    }
    if (!value.isString()) {
        LOG_ERR("json parse failed, JsonBody: %s",
                body != nullptr ? LogStream::FilterWord(body, LOG_REG_TOKEN).c_str() : "");
        return LOGIN_E_ERR_JSON_PARSE_FAILED;
    }
    const uint32_t copied = JsonCopyString(value, nonce->nonce, kNonceBound);
    JsonWipeString(value);
    return copied == 0 ? 0 : LOGIN_E_ERR_JSON_PARSE_FAILED;
}

uint32_t JsonParseGlobalDetectInfoRes(const char *body, uint32_t *active)
{
    return ReadTrueMember(body, "active", active);
}

uint32_t JsonParseMcsProbeInfoRes(const char *body, uint32_t *takeover)
{
    return ReadTrueMember(body, "local_takeover", takeover);
}
