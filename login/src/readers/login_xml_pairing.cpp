// login_xml_pairing.cpp - the projection-code form answer and the JSON
// answers of controller pairing.
#include "readers/login_xml_pairing.h"

#include <cstring>
#include <string>

#include "commlib.h"
#include "core/login_log.h"
#include "keso.h"
#include "readers/login_xml.h"

namespace
{

// Gives 0 to 15 for a hexadecimal digit of either case. For other characters it gives -1, which
// PercentDecode takes as the mark of a malformed escape.
int HexValue(char c)
{
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    return -1;
}

// %XX sequences decoded; '+' stays (base64 uses it), a malformed escape
// stays as it is.
std::string PercentDecode(std::string_view value)
{
    std::string out;
    // Decoding cannot lengthen the text, so the input size is enough for the whole result.
    out.reserve(value.size());
    for (size_t i = 0; i < value.size(); ++i) {
        // The bound keeps both digits inside the view. "%2B" becomes 2 * 16 + 11 = 43, a '+'. "%2"
        // leaves high at -1 and "%1G" leaves low at -1, so their '%' is copied as it stands.
        int high = value[i] == '%' && i + 2 < value.size() ? HexValue(value[i + 1]) : -1;
        int low = high >= 0 ? HexValue(value[i + 2]) : -1;
        if (low >= 0) {
            out += static_cast<char>(high * 16 + low);
            // Skips the two digits while the loop's own increment passes the '%'. Decoded output
            // is not looked at again: "%2541" gives "%41", not "A".
            i += 2;
        } else {
            out += value[i];
        }
    }
    return out;
}

// The decoded value of the first field named `key`; false when none.
bool FormField(std::string_view text, std::string_view key, std::string *value)
{
    size_t at = 0;
    while (at <= text.size()) {
        // The text is split at '&' before anything is decoded, so a "%26" inside a value stays
        // part of that value.
        size_t end = text.find('&', at);
        std::string_view field =
            text.substr(at, end == std::string_view::npos ? std::string_view::npos : end - at);
        // The '=' directly after the key makes the match a whole one: "tmpKey" does not match
        // "tmpKey2=x". The size test comes first so that the index key.size() is in range.
        if (field.size() > key.size() && field.substr(0, key.size()) == key && field[key.size()] == '=') {
            *value = PercentDecode(field.substr(key.size() + 1));
            return true;
        }
        if (end == std::string_view::npos) {
            return false;
        }
        at = end + 1;
    }
    return false;
}

// A decimal u32, 0 for anything else.
uint32_t DecimalU32(const std::string &text)
{
    // Ten digits are the length of 4294967295, and the limit also keeps the 64-bit sum from
    // overflowing. Leading zeros count towards it: the eleven characters "00000000005" give 0.
    if (text.empty() || text.size() > 10) {
        return 0;
    }
    uint64_t value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') {
            return 0;
        }
        value = value * 10 + static_cast<uint64_t>(c - '0');
    }
    // Ten digits can still exceed 32 bits: "4294967297" gives 0 here, where a plain cast would
    // give 1.
    return value <= UINT32_MAX ? static_cast<uint32_t>(value) : 0;
}

// Copies all or nothing. A value of exactly `width` bytes is refused because the terminator needs
// a place. So is one with a zero byte inside, as "%00" decodes to, since it would read as a
// shorter text. After a refusal `dest` stays as it was.
void CopyWhole(const std::string &value, char *dest, size_t width)
{
    if (value.size() >= width || value.find('\0') != std::string::npos) {
        LOG_ERR("secure func return err:%u", 1u);
        return;
    }
    std::memcpy(dest, value.data(), value.size());
    dest[value.size()] = '\0';
}

// tmpKey: base64, at most 127 characters; its first 127 decoded bytes.
void DecodeTmpKey(std::string *encoded, ProjectionCodeResult *result)
{
    // An encoded text that fills the field or exceeds it is refused before decoding, and still
    // wiped, because the caller's string holds the key.
    if (encoded->size() >= sizeof(result->tmpKey)) {
        LOG_ERR("secure func return err:%u", 1u);
        KESO_SecureZero(&(*encoded)[0], encoded->size());
        return;
    }
    uint8_t decoded[sizeof(result->tmpKey)] = {0};
    uint32_t length = 0;
    // The record is written only after a successful decoding with at least one byte; otherwise
    // tmpKey keeps its earlier content.
    if (PLX_BASE64Decode(encoded->data(), static_cast<uint32_t>(encoded->size()), decoded, sizeof(decoded),
                         &length) == 0 &&
        length > 0) {
        const size_t kept = length < sizeof(result->tmpKey) - 1 ? length : sizeof(result->tmpKey) - 1;
        std::memcpy(result->tmpKey, decoded, kept);
        result->tmpKey[kept] = '\0';
    }
    // The decoded bytes and the encoded text both hold the key, so both are cleared whether or not
    // the decoding succeeded.
    KESO_SecureZero(decoded, sizeof(decoded));
    KESO_SecureZero(&(*encoded)[0], encoded->size());
}

// A heap copy of a string member's whole text; null (and *failed) when the
// allocation fails, null when the member is no string.
char *HeapText(JsonView value, bool *failed)
{
    if (!value.isString()) {
        return nullptr;
    }
    const std::string_view text = value.text();
    // The extra byte is already zero and serves as the terminator, so only the text itself has to
    // be copied.
    auto *copy = static_cast<char *>(LoginAllocZeroed(text.size() + 1));
    if (copy == nullptr) {
        *failed = true;
        return nullptr;
    }
    std::memcpy(copy, text.data(), text.size());
    return copy;
}

// Parses `body` into `doc`: false (logged) for no answer or no object.
bool ParseAnswer(const char *body, JsonDocument *doc)
{
    if (body == nullptr) {
        LOG_ERR("param is null");
        return false;
    }
    if (!doc->Parse(body)) {
        LOG_ERR("parse error!");
        return false;
    }
    return true;
}

} // namespace

uint32_t parseProjectCode(std::string_view text, ProjectionCodeResult *result)
{
    if (result == nullptr) {
        return 0;
    }
    std::string value;
    if (FormField(text, "projectionCode", &value)) {
        CopyWhole(value, result->project_code, sizeof(result->project_code));
    }
    if (FormField(text, "tmpKey", &value)) {
        DecodeTmpKey(&value, result);
    }
    if (FormField(text, "validTime", &value)) {
        result->valid_time = DecimalU32(value);
    }
    return 0;
}

// The later members are read even when an image could not be allocated. On
// LOGIN_E_ERR_MALLOC_FAILED the record may therefore own the other image and still has to be
// released. HeapText sets `failed` but does not clear it, so one flag covers both calls.
uint32_t JsonParseRequestControllerSliderResult(const char *body, ControllerSliderResult *result)
{
    JsonDocument doc;
    if (result == nullptr || !ParseAnswer(body, &doc)) {
        return LOGIN_E_ERR_JSON_PARSE_FAILED;
    }
    const JsonView root = doc.Root();
    bool failed = false;
    result->shadowImage = HeapText(JsonMember(root, "shadowImage"), &failed);
    result->cutImage = HeapText(JsonMember(root, "cutImage"), &failed);
    if (failed) {
        LOG_ERR("alloc memory error.");
    }
    LOG_INFO("shadow_image len: %d",
             result->shadowImage != nullptr ? static_cast<int>(std::strlen(result->shadowImage)) : 0);
    LOG_INFO("cut_image len: %d",
             result->cutImage != nullptr ? static_cast<int>(std::strlen(result->cutImage)) : 0);
    JsonParseString(JsonMember(root, "verificationId"), result->verificationId,
                    sizeof(result->verificationId));
    JsonParseInt(JsonMember(root, "pointY"), &result->pointY);
    JsonParseInt(JsonMember(root, "reacquireIntervalSecond"), &result->reacquireIntervalSecond);
    return failed ? LOGIN_E_ERR_MALLOC_FAILED : 0;
}

uint32_t JsonParseCheckControllerSliderResult(const char *body, SliderCheckResult *result)
{
    JsonDocument doc;
    if (result == nullptr || !ParseAnswer(body, &doc)) {
        return LOGIN_E_ERR_JSON_PARSE_FAILED;
    }
    JsonParseString(JsonMember(doc.Root(), "token"), result->token, sizeof(result->token));
    // The copy above has to come first: the wipe clears the token in the parsed tree, which is
    // where the copy is taken from.
    JsonWipeString(JsonMember(doc.Root(), "token"));
    return 0;
}

uint32_t JsonParseRequestCredentialResult(const char *body, CredentialResult *result)
{
    JsonDocument doc;
    if (result == nullptr || !ParseAnswer(body, &doc)) {
        return LOGIN_E_ERR_JSON_PARSE_FAILED;
    }
    JsonParseString(JsonMember(doc.Root(), "credential"), result->credential, sizeof(result->credential));
    JsonWipeString(JsonMember(doc.Root(), "credential"));
    return 0;
}

uint32_t JsonParseRequestOfflinePairResult(const char *body, OfflinePairResult *result)
{
    JsonDocument doc;
    if (result == nullptr || !ParseAnswer(body, &doc)) {
        return LOGIN_E_ERR_JSON_PARSE_FAILED;
    }
    const JsonView root = doc.Root();
    JsonParseString(JsonMember(root, "accessToken"), result->accessToken, sizeof(result->accessToken));
    JsonParseString(JsonMember(root, "credential"), result->credential, sizeof(result->credential));
    const JsonView jwt = JsonMember(root, "jwtToken");
    bool failed = false;
    // A missing or empty token leaves jwtToken untouched, whereas the slider reader sets its image
    // pointers to null. The caller must therefore pass a record whose pointer already has a
    // defined value.
    if (jwt.isString() && !jwt.text().empty()) {
        result->jwtToken = HeapText(jwt, &failed);
        if (failed) {
            LOG_ERR("malloc failed");
        } else {
            // Only the filtered form of the token goes to the log; the raw text must not be passed
            // here.
            LOG_INFO("jwtToken:%s", LogStream::FilterWord(result->jwtToken, LOG_REG_TOKEN).c_str());
        }
    }
    // A failed allocation is reported only after this loop, so the three secrets are wiped from
    // the tree on that path too.
    for (const char *name : {"accessToken", "credential", "jwtToken"}) {
        JsonWipeString(JsonMember(root, name));
    }
    return failed ? LOGIN_E_ERR_MALLOC_FAILED : 0;
}

uint32_t JsonParseQueryNocneTicketResult(const char *body, NonceTicketResult *result)
{
    JsonDocument doc;
    if (result == nullptr || !ParseAnswer(body, &doc)) {
        return LOGIN_E_ERR_JSON_PARSE_FAILED;
    }
    const JsonView root = doc.Root();
    JsonParseString(JsonMember(root, "nonce"), result->nonce, sizeof(result->nonce));
    JsonParseString(JsonMember(root, "code"), result->code, sizeof(result->code));
    // Both members are in the record by now; wiping either before its copy would lose it.
    JsonWipeString(JsonMember(root, "nonce"));
    JsonWipeString(JsonMember(root, "code"));
    return 0;
}
