// LogStream::FilterWord: masked copies of texts for log lines. Each
// regulation is one row of kRules (see the table in commlib.h). Every
// scanner walks its input once with bounds-checked indexes, whatever the
// input: these texts come from the network.
#include "commlib_int.h"

#include <openssl/crypto.h>

#include <cctype>
#include <cstring>
#include <vector>

namespace commlib
{
namespace
{

bool IsContinuation(unsigned char c)
{
    return (c & 0xC0) == 0x80;
}

// Identities and hardware addresses: the first two and last two characters
// (UTF-8 aware) stay, each character between becomes '*'. Texts of six
// characters or fewer are masked whole.
std::string MaskIdentity(const std::string &text)
{
    std::vector<size_t> starts;
    for (size_t i = 0; i < text.size(); ++i) {
        if (!IsContinuation(static_cast<unsigned char>(text[i]))) {
            starts.push_back(i);
        }
    }
    size_t count = starts.size();
    if (count <= 6) {
        return std::string(count, '*');
    }
    std::string out = text.substr(0, starts[2]);
    out.append(count - 4, '*');
    out += text.substr(starts[count - 2]);
    return out;
}

// ---- URLs --------------------------------------------------------------

bool IsUrlEnd(char c)
{
    return std::isspace(static_cast<unsigned char>(c)) || c == '"' || c == '\'';
}

// Masks each value of "k=v&k2=v2" in text[begin, end); a parameter without
// "=" is masked whole.
void AppendMaskedParams(std::string &out, const std::string &text, size_t begin, size_t end)
{
    size_t pos = begin;
    while (pos <= end) {
        size_t amp = text.find('&', pos);
        size_t stop = (amp == std::string::npos || amp > end) ? end : amp;
        size_t eq = text.find('=', pos);
        if (eq != std::string::npos && eq < stop) {
            out.append(text, pos, eq + 1 - pos);
            if (stop > eq + 1) {
                out += kMask;
            }
        } else if (stop > pos) {
            out += kMask;
        }
        if (stop == end) {
            break;
        }
        out += '&';
        pos = stop + 1;
    }
}

// The '@' that ends the user information of the authority starting at
// `authority` ("scheme://user:pass@host"), or npos.
size_t UserInfoAt(const std::string &text, size_t authority)
{
    size_t last_at = std::string::npos;
    for (size_t i = authority;
         i < text.size() && text[i] != '/' && text[i] != '?' && text[i] != '#' && !IsUrlEnd(text[i]); ++i) {
        if (text[i] == '@') {
            last_at = i;
        }
    }
    return last_at;
}

// Query and fragment values masked, user information masked; everything
// else (scheme, host, port, path) kept. Works on texts that hold several
// addresses among other words.
std::string MaskUrl(const std::string &text)
{
    std::string out;
    out.reserve(text.size());
    size_t i = 0;
    while (i < text.size()) {
        char c = text[i];
        if (c == ':' && text.compare(i, 3, "://") == 0) {
            out += "://";
            i += 3;
            size_t at = UserInfoAt(text, i);
            if (at != std::string::npos) {
                out += kMask;
                i = at; // the '@' is copied next
            }
            continue;
        }
        if (c == '?' || c == '#') {
            size_t end = i + 1;
            while (end < text.size() && !IsUrlEnd(text[end]) && text[end] != '#') {
                ++end;
            }
            out += c;
            AppendMaskedParams(out, text, i + 1, end);
            i = end;
            continue;
        }
        out += c;
        ++i;
    }
    return out;
}

// ---- Proxy addresses ---------------------------------------------------

// A piece of a proxy address (which may carry credentials), wiped when it
// goes.
struct ScratchCopy {
    std::string text;
    ~ScratchCopy()
    {
        if (!text.empty()) {
            OPENSSL_cleanse(&text[0], text.size());
        }
    }
};

bool AllDigits(const std::string &text, size_t begin, size_t end)
{
    if (begin >= end) {
        return false;
    }
    for (size_t i = begin; i < end; ++i) {
        if (!std::isdigit(static_cast<unsigned char>(text[i]))) {
            return false;
        }
    }
    return true;
}

// One address "[scheme://][user@]host[:port][/rest]": the scheme, the port
// and the rest (with its query masked) stay, the host and the user
// information are masked.
std::string MaskOneProxy(const std::string &item)
{
    size_t first = item.find_first_not_of(" \t");
    if (first == std::string::npos) {
        return item;
    }
    std::string out = item.substr(0, first);
    size_t pos = first;
    size_t scheme = item.find("://", pos);
    if (scheme != std::string::npos) {
        out.append(item, pos, scheme + 3 - pos);
        pos = scheme + 3;
    }
    size_t end = item.find_first_of("/?#", pos);
    if (end == std::string::npos) {
        end = item.size();
    }
    size_t at = item.rfind('@', end == 0 ? 0 : end - 1);
    if (at != std::string::npos && at >= pos) {
        out += kMask;
        out += '@';
        pos = at + 1;
    }
    size_t port_begin = std::string::npos;
    if (pos < end && item[pos] == '[') {
        size_t close = item.find(']', pos);
        if (close != std::string::npos && close < end && close + 1 < end && item[close + 1] == ':') {
            port_begin = close + 2;
        }
    } else {
        size_t colon = item.find(':', pos);
        if (colon != std::string::npos && colon < end && item.find(':', colon + 1) >= end) {
            port_begin = colon + 1; // exactly one ':' - a bare IPv6 address has more
        }
    }
    if (port_begin != std::string::npos && !AllDigits(item, port_begin, end)) {
        port_begin = std::string::npos;
    }
    if (end > pos) {
        out += kMask;
    }
    if (port_begin != std::string::npos) {
        out += ':';
        out.append(item, port_begin, end - port_begin);
    }
    ScratchCopy rest{item.substr(end)};
    out += MaskUrl(rest.text);
    return out;
}

// Lists ("a:443;b:8443" or with ",") are masked item by item.
std::string MaskProxy(const std::string &text)
{
    std::string out;
    size_t pos = 0;
    while (true) {
        size_t sep = text.find_first_of(";,", pos);
        ScratchCopy item{text.substr(pos, sep == std::string::npos ? std::string::npos : sep - pos)};
        out += MaskOneProxy(item.text);
        if (sep == std::string::npos) {
            return out;
        }
        out += text[sep];
        pos = sep + 1;
    }
}

// ---- Tokens --------------------------------------------------------------

bool EndsWith(const std::string &s, const char *suffix)
{
    size_t n = std::strlen(suffix);
    return s.size() >= n && s.compare(s.size() - n, n, suffix) == 0;
}

// Member, parameter and header names whose values are secrets. Compared
// lower-cased; any name ending in "token", "pwd" or "password" counts too.
const char *const kSecretNames[] = {
    "accesstoken",   "refreshtoken",
    "jwttoken",      "token",
    "tmptoken",      "ticket",
    "password",      "pwd",
    "newpwd",        "oldpwd",
    "sippwd",        "credential",
    "nonce",         "secret",
    "authorization", "code",
    "verifycode",    "third_user_info_key",
    "skipnonce",     "verificationcode",
    "invitecode",    "random",
    "x-random",      "signature",
};

bool IsSecretName(const std::string &name)
{
    std::string lower(name);
    for (char &c : lower) {
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    for (const char *secret : kSecretNames) {
        if (lower == secret) {
            return true;
        }
    }
    return EndsWith(lower, "token") || EndsWith(lower, "pwd") || EndsWith(lower, "password");
}

bool IsNameChar(char c)
{
    return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '-';
}

bool IsBlank(char c)
{
    return c == ' ' || c == '\t';
}

// A bare token, possibly after a scheme word ("Bearer x"): no structure
// (no braces, quotes, ':' or '&', '=' only as base64 padding at the end of
// a word) and at most two words.
bool IsBareToken(const std::string &text)
{
    int gaps = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (std::isspace(static_cast<unsigned char>(c)) && i > 0 &&
            !std::isspace(static_cast<unsigned char>(text[i - 1])) && ++gaps > 1) {
            return false;
        }
        if (std::strchr("{[\":&", c) != nullptr && c != '\0') {
            return false;
        }
        if (c == '=' && i + 1 < text.size() && text[i + 1] != '=' &&
            !std::isspace(static_cast<unsigned char>(text[i + 1]))) {
            return false;
        }
    }
    return true;
}

// A short prefix, a mask and the length: enough to tell two tokens apart in
// a log, never enough to use one.
std::string MaskBareToken(const std::string &text)
{
    size_t keep = text.size() >= 16 ? 4 : (text.size() >= 8 ? 2 : 0);
    return text.substr(0, keep) + kMask + "(len=" + std::to_string(text.size()) + ")";
}

struct Span {
    size_t begin;
    size_t end;
};

// A quote as it stands at `pos`: '"' or the same with escaping backslashes
// before it (a JSON document carried inside a JSON string). 0 when none.
size_t QuoteLength(const std::string &text, size_t pos)
{
    size_t q = pos;
    while (q < text.size() && text[q] == '\\') {
        ++q;
    }
    return (q < text.size() && text[q] == '"') ? q + 1 - pos : 0;
}

// The string value that starts with the quote text[pos, pos + quote).
Span QuotedValue(const std::string &text, size_t pos, size_t quote)
{
    size_t begin = pos + quote;
    if (quote == 1) {
        size_t i = begin;
        while (i < text.size() && text[i] != '"') {
            i += (text[i] == '\\') ? 2 : 1;
        }
        return {begin, i < text.size() ? i : text.size()};
    }
    size_t close = text.find(text.substr(pos, quote), begin);
    return {begin, close == std::string::npos ? text.size() : close};
}

// An object or array value, from its opening bracket to the matching
// closing one (or the end of a truncated text); strings are skipped whole so
// brackets inside them do not count. A secret member is hidden whole, with
// whatever it nests.
Span NestedValue(const std::string &text, size_t pos)
{
    size_t depth = 0;
    size_t i = pos;
    while (i < text.size()) {
        char c = text[i];
        if (c == '"') {
            i = QuotedValue(text, i, 1).end + 1;
            continue;
        }
        if (c == '{' || c == '[') {
            ++depth;
        } else if ((c == '}' || c == ']') && --depth == 0) {
            return {pos, i + 1};
        }
        ++i;
    }
    return {pos, text.size()};
}

// The value after a secret name ending at `pos`, or {0, 0} when no value
// follows (the name is just a word).
Span FindSecretValue(const std::string &text, size_t pos, size_t key_quote)
{
    const size_t n = text.size();
    if (key_quote > 0 && QuoteLength(text, pos) == key_quote) {
        pos += key_quote;
    } else {
        key_quote = 0; // a quote before the name only: a word inside a string
    }
    while (pos < n && IsBlank(text[pos])) {
        ++pos;
    }
    if (pos >= n || (text[pos] != ':' && text[pos] != '=')) {
        return {0, 0};
    }
    char sep = text[pos++];
    if (sep == ':' && key_quote == 0) {
        // A header line: the value runs to the end of the line.
        while (pos < n && IsBlank(text[pos])) {
            ++pos;
        }
        size_t eol = text.find_first_of("\r\n", pos);
        return {pos, eol == std::string::npos ? n : eol};
    }
    while (pos < n && std::isspace(static_cast<unsigned char>(text[pos])) && sep == ':') {
        ++pos;
    }
    if (size_t quote = QuoteLength(text, pos)) {
        return QuotedValue(text, pos, quote);
    }
    if (pos >= n || text.compare(pos, 4, "null") == 0) {
        return {0, 0};
    }
    if (text[pos] == '{' || text[pos] == '[') {
        return NestedValue(text, pos);
    }
    const char *stops = (sep == ':') ? ",}] \t\r\n\\" : "&;, \t\r\n\"'\\";
    size_t end = text.find_first_of(stops, pos);
    return {pos, end == std::string::npos ? n : end};
}

// JSON members, form fields, query parameters and header lines whose names
// are secret-like get their values masked; everything else stays.
std::string MaskSecretMembers(const std::string &text)
{
    std::string out;
    out.reserve(text.size());
    size_t i = 0;
    while (i < text.size()) {
        if (!IsNameChar(text[i]) || (i > 0 && IsNameChar(text[i - 1]))) {
            out += text[i++];
            continue;
        }
        size_t j = i;
        while (j < text.size() && IsNameChar(text[j])) {
            ++j;
        }
        out.append(text, i, j - i);
        if (IsSecretName(text.substr(i, j - i))) {
            size_t key_quote = 0;
            if (i > 0 && text[i - 1] == '"') {
                size_t q = i - 1;
                while (q > 0 && text[q - 1] == '\\') {
                    --q;
                }
                key_quote = i - q;
            }
            Span value = FindSecretValue(text, j, key_quote);
            if (value.end > value.begin) {
                out.append(text, j, value.begin - j);
                out += kMask;
                j = value.end;
            }
        }
        i = j;
    }
    return out;
}

std::string MaskToken(const std::string &text)
{
    if (text.empty()) {
        return text;
    }
    return IsBareToken(text) ? MaskBareToken(text) : MaskSecretMembers(text);
}

struct Rule {
    uint32_t regulation;
    std::string (*mask)(const std::string &);
};

const Rule kRules[] = {
    {LOG_REG_IDENTITY, MaskIdentity}, {LOG_REG_DEVICE, MaskIdentity}, {LOG_REG_PROXY, MaskProxy},
    {LOG_REG_TOKEN, MaskToken},       {LOG_REG_URL, MaskUrl},
};

} // namespace
} // namespace commlib

std::string LogStream::FilterWord(const std::string &text, uint32_t regulation)
{
    for (const commlib::Rule &rule : commlib::kRules) {
        if (rule.regulation == regulation) {
            return rule.mask(text);
        }
    }
    return commlib::MaskIdentity(text); // an unknown regulation still hides the text
}
