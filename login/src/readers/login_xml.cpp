// login_xml.cpp - the member rules every answer reader follows, the
// collected log line, and the functions that turn the service's error codes
// into result numbers.
#include "readers/login_xml.h"

#include <algorithm>
#include <cerrno>
#include <cinttypes>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <memory>
#include <new>

#include <json/reader.h>

#include "commlib.h"
#include "core/login_log.h"
#include "keso.h"
#include "zel_login/codes.h"

namespace
{

// The six characters C's isspace accepts in the default locale, tested directly so that neither
// the current locale nor a negative char value can affect number parsing.
bool IsSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

// Leading white space, digits; stops at the first non-digit; clamped to u32.
// Returns the number of digits read.
size_t ScanDecimalU32(const char *text, uint32_t *out)
{
    const char *p = text;
    while (IsSpace(*p)) {
        ++p;
    }
    // One plus sign is accepted, but a minus is not: "+7" reads as 7, while "-7" stops here with
    // zero digits and a value of 0.
    if (*p == '+') {
        ++p;
    }
    uint64_t value = 0;
    // Digits are counted apart from the value, since a value of 0 alone cannot tell "0" (one
    // digit) from "abc" (none). Clamped digits still count: "4294967296" gives UINT32_MAX and 10.
    size_t digits = 0;
    for (; *p >= '0' && *p <= '9'; ++p, ++digits) {
        value = value * 10 + static_cast<uint64_t>(*p - '0');
        if (value > UINT32_MAX) {
            value = UINT32_MAX + 1ULL; // keep it above the limit without overflow
        }
    }
    *out = value > UINT32_MAX ? UINT32_MAX : static_cast<uint32_t>(value);
    return digits;
}

// "MMC.<n>" at the start of `text`, like sscanf(text, "MMC.%u"): 1 when the
// number was read, 0 on a mismatch, -1 when the text ended first.
int ScanMmcNumber(const char *text, uint32_t *out)
{
    static const char kPrefix[] = "MMC.";
    size_t i = 0;
    for (; kPrefix[i] != '\0'; ++i) {
        // The end of the text is tested before the mismatch, so "MM" gives -1 and "MMX" gives 0.
        // It also keeps the loop from reading past the terminator.
        if (text[i] == '\0') {
            return -1;
        }
        if (text[i] != kPrefix[i]) {
            return 0;
        }
    }
    const char *p = text + i;
    while (IsSpace(*p)) {
        ++p;
    }
    // Only white space after the prefix counts as text that ended early, so "MMC.  " gives -1
    // while "MMC.x" reaches the scan and gives 0.
    if (*p == '\0') {
        return -1;
    }
    return ScanDecimalU32(p, out) > 0 ? 1 : 0;
}

} // namespace

// Null, text without digits and a real "0" all give 0, so a caller that must tell them apart has
// to check the text itself. Anything after the digits is ignored: "12ab" gives 12.
uint32_t LoginDecimalU32(const char *text)
{
    uint32_t value = 0;
    if (text != nullptr) {
        ScanDecimalU32(text, &value);
    }
    return value;
}

// The signed counterpart, with its own scan because ScanDecimalU32 takes no minus sign. Values
// outside the range are clamped to the nearest int32 limit, and null or text without digits gives
// 0.
int32_t LoginDecimalI32(const char *text)
{
    if (text == nullptr) {
        return 0;
    }
    const char *p = text;
    while (IsSpace(*p)) {
        ++p;
    }
    bool negative = *p == '-';
    if (*p == '-' || *p == '+') {
        ++p;
    }
    int64_t value = 0;
    for (; *p >= '0' && *p <= '9'; ++p) {
        value = value * 10 + (*p - '0');
        // The limit is one above INT32_MAX because that is the magnitude of INT32_MIN.
        // "-2147483649" is held at 2147483648 and negated to exactly INT32_MIN; the same digits
        // without the sign are cut to INT32_MAX in the return below.
        if (value > int64_t{INT32_MAX} + 1) {
            value = int64_t{INT32_MAX} + 1; // clamp, never overflow
        }
    }
    value = negative ? -value : value;
    return static_cast<int32_t>(value > INT32_MAX ? INT32_MAX : value);
}

// ---- member rules --------------------------------------------------------

bool JsonParseBody(const char *body, Json::Value *root)
{
    // Null must be caught before the call below, where body becomes a string_view, which measures
    // its length by reading the text.
    if (body == nullptr || root == nullptr) {
        return false;
    }
    return JsonReferenceParse(body, root) && root->isObject();
}

// A null name gives a null view, the same answer as a missing member, so callers need to test only
// the type of the result.
JsonView JsonMember(JsonView object, const char *name)
{
    return name != nullptr ? object.member(name) : JsonView();
}

// The reference points into object or to jsoncpp's shared null value, so it must not be used after
// object is changed or destroyed. The type test comes first because find() is meant only for
// objects and null.
const Json::Value &JsonMember(const Json::Value &object, const char *name)
{
    if (!object.isObject() || name == nullptr) {
        return Json::Value::nullSingleton();
    }
    const Json::Value *member = object.find(name, name + std::strlen(name));
    return member != nullptr ? *member : Json::Value::nullSingleton();
}

JsonView JsonPath(JsonView root, std::initializer_list<const char *> path)
{
    JsonView at = root;
    for (const char *name : path) {
        // A missing step gives a null view, and a member of a null view is null again, so a broken
        // path runs to its end without a special case. An empty path returns root itself.
        at = JsonMember(at, name);
    }
    return at;
}

// Returns 0, EINVAL or ERANGE. A value that is not a string is no error and leaves dest untouched,
// so a default already in the field survives; this test comes before the one on dest and width.
uint32_t JsonCopyString(JsonView value, char *dest, size_t width)
{
    if (!value.isString()) {
        return 0;
    }
    if (dest == nullptr || width == 0) {
        return EINVAL;
    }
    // The length is known, so the copy needs no scan for the terminator;
    // a NUL inside counts as not fitting.
    const std::string_view text = value.text();
    // Equality is refused too, since the terminator needs a byte: a width of 8 holds at most 7
    // characters.
    if (text.size() >= width) {
        dest[0] = '\0'; // never a cut text: the field is left empty
        return ERANGE;
    }
    // One pass copies and finds a NUL inside; what it copied before the
    // NUL is cleared again.
    if (auto *after = static_cast<char *>(memccpy(dest, text.data(), '\0', text.size()))) {
        // memccpy returns the position just after the copied NUL, so for the text "ab", NUL, "cd"
        // this clears 3 bytes and leaves dest as an empty string.
        std::memset(dest, 0, static_cast<size_t>(after - dest));
        return ERANGE;
    }
    dest[text.size()] = '\0';
    return 0;
}

uint32_t JsonParseString(JsonView value, char *dest, size_t width)
{
    uint32_t err = JsonCopyString(value, dest, width);
    if (err != 0) {
        LOG_ERR("secure func return err:%d", static_cast<int>(err));
    }
    return err;
}

// As with the number readers below, a value of another type leaves *dest as it was, so the caller
// must set a default beforehand.
void JsonParseBool(JsonView value, uint32_t *dest)
{
    if (value.isBool()) {
        *dest = value.asBool() ? 1u : 0u;
    }
}

// isInt()/isUInt()/isInt64() accept integers and whole reals in range.
void JsonParseInt(JsonView value, int32_t *dest)
{
    if (value.isInt()) {
        *dest = value.asInt();
    }
}

// A negative number fails the range test, so -1 leaves *dest alone rather than wrapping to a large
// value.
void JsonParseUInt(JsonView value, uint32_t *dest)
{
    if (value.isUInt()) {
        *dest = value.asUInt();
    }
}

void JsonParseInt64(JsonView value, int64_t *dest)
{
    if (value.isInt64()) {
        *dest = value.asInt64();
    }
}

// For a string, use the pointer only while the document behind the view lives. The text ends at
// its first NUL, so it can be shorter than text().
const char *JsonGetCString(JsonView value)
{
    return value.isString() ? value.asCString() : "";
}

// Only the value's own storage is zeroed, not copies made from it, so copy the text out first and
// wipe afterwards.
void JsonWipeString(JsonView value)
{
    value.Wipe();
}

void LoginAddSensitiveWord(const char *word, uint32_t regulation)
{
    if (word != nullptr && word[0] != '\0') {
        LogStream::AddSensitiveWord(word, regulation);
    }
}

void *LoginAllocZeroed(size_t size)
{
    return KESO_MemMallocSetNull(size);
}

// ---- table-driven member reading ------------------------------------------

namespace
{

// The offset counts bytes, hence the step through char *. Nothing checks T against the record: the
// row's kind must match the type of the field at that offset.
template <typename T> T *FieldAt(void *record, const JsonFieldRow &row)
{
    return reinterpret_cast<T *>(static_cast<char *>(record) + row.offset);
}

// Only Text rows can report an error. For the other kinds a missing or mistyped member keeps the
// field's present value and returns 0.
uint32_t ReadOneField(JsonView value, void *record, const JsonFieldRow &row)
{
    switch (row.kind) {
    case JsonFieldKind::Text:
        return JsonCopyString(value, FieldAt<char>(record, row), row.width);
    case JsonFieldKind::Bool:
        JsonParseBool(value, FieldAt<uint32_t>(record, row));
        break;
    case JsonFieldKind::Int32:
        JsonParseInt(value, FieldAt<int32_t>(record, row));
        break;
    case JsonFieldKind::UInt32:
        JsonParseUInt(value, FieldAt<uint32_t>(record, row));
        break;
    case JsonFieldKind::Int64:
        JsonParseInt64(value, FieldAt<int64_t>(record, row));
        break;
    }
    return 0;
}

// Logs what the record holds after the read, not what the answer held: a text that did not fit
// shows as empty, and an absent member shows the field's earlier value.
void LogOneField(void *record, const JsonFieldRow &row, LoginValueLine *line)
{
    if (line == nullptr || row.log == JsonFieldLog::None) {
        return;
    }
    if (row.kind == JsonFieldKind::Text) {
        const char *text = FieldAt<char>(record, row);
        if (row.log == JsonFieldLog::Masked) {
            line->Masked(row.label, text);
        } else if (row.log == JsonFieldLog::Length) {
            line->Length(row.label, text);
        } else {
            line->Text(row.label, text);
        }
        return;
    }
    switch (row.kind) {
    case JsonFieldKind::Int32:
        line->Number(row.label, *FieldAt<int32_t>(record, row));
        break;
    case JsonFieldKind::Int64:
        line->Number(row.label, *FieldAt<int64_t>(record, row));
        break;
    // Bool and UInt32 rows land here, as both are stored as uint32_t; Number takes an int64_t, so
    // the full unsigned range prints unchanged.
    default:
        line->Number(row.label, *FieldAt<uint32_t>(record, row));
        break;
    }
}

} // namespace

// Mixes the length with the first, middle and last bytes, so the cost does not grow with the name.
// For "id" the sum is 2*31 + 105*7 + 100*3 + 100 = 1197, before the modulo. The empty name returns
// early because it has no byte to read.
size_t JsonFieldTable::NameIndex::Hash(std::string_view name)
{
    if (name.empty()) {
        return 0;
    }
    const auto byte = [&name](size_t i) { return static_cast<size_t>(static_cast<unsigned char>(name[i])); };
    return (name.size() * 31 + byte(0) * 7 + byte(name.size() / 2) * 3 + byte(name.size() - 1)) % kBuckets;
}

void JsonFieldTable::NameIndex::Add(std::string_view name, int target)
{
    // Filling at most half the buckets guarantees that the probe loop below finds a free one and
    // ends.
    if (size_ + 1 > kBuckets / 2) {
        std::abort(); // a table beyond its index is a build mistake
    }
    size_t i = Hash(name);
    // Linear probing with wrap-around. Names are not compared, so two rows with the same name get
    // a bucket each and both targets are kept.
    while (buckets_[i].used) {
        i = (i + 1) % kBuckets;
    }
    buckets_[i] = Bucket{name, target, true};
    ++size_;
}

JsonFieldTable::JsonFieldTable(const JsonFieldRow *rows, size_t count) : rows_(rows), count_(count)
{
    if (count > kMaxRows) {
        std::abort(); // a table beyond the reader's fixed slots is a build mistake
    }
    for (size_t i = 0; i < count; ++i) {
        if (rows[i].parent == nullptr) {
            top_.Add(rows[i].name, static_cast<int>(i));
            continue;
        }
        // Rows that share a parent share one index, so the parent's object is walked once in Read
        // however many rows it feeds.
        auto at = std::find(parents_.begin(), parents_.end(), std::string_view(rows[i].parent));
        if (at == parents_.end()) {
            if (parents_.size() == kMaxParents) {
                std::abort();
            }
            // Parents share the top-level index with plain rows and are told apart by sign: row
            // targets are 0 and up, the first parent is -1, the second -2. The target is computed
            // before the push_back, while size() still equals the new parent's position.
            top_.Add(rows[i].parent, -1 - static_cast<int>(parents_.size()));
            parents_.push_back(rows[i].parent);
            byParent_.emplace_back();
            at = parents_.end() - 1;
        }
        byParent_[static_cast<size_t>(at - parents_.begin())].Add(rows[i].name, static_cast<int>(i));
    }
}

namespace
{

// Views of a table's rows; only as many as the table has rows are set up,
// as most tables are small and their objects many.
template <size_t N> struct ViewSlots {
    explicit ViewSlots(size_t used)
    {
        for (size_t i = 0; i < used; ++i) {
            new (&items[i]) JsonView();
        }
    }
    JsonView &operator[](size_t i) { return items[i]; }
    // Members of a union are not constructed automatically, which is what lets the constructor set
    // up just the first `used` slots. Slots beyond that hold no valid view and must not be read.
    union {
        JsonView items[N];
    };
};

} // namespace

// Collects first and converts afterwards: one pass over the object fills the slots, one pass over
// each parent fills the nested ones, then the rows are read in table order. Field and log order
// therefore follow the table, not the answer. An argument that is not an object leaves the record
// untouched.
uint32_t JsonFieldTable::Read(JsonView object, void *record, LoginValueLine *line) const
{
    if (!object.isObject()) {
        return 0;
    }
    // A later repeat of a member replaces the earlier one in its slot.
    ViewSlots<kMaxRows> slots(count_);
    ViewSlots<kMaxParents> parents(parents_.size());
    object.ForEachMember([&](std::string_view name, JsonView value) {
        top_.ForEach(name, [&](int target) {
            if (target >= 0) {
                slots[target] = value;
            } else {
                // Undoes the encoding made in the constructor: target -2 gives index 1.
                parents[-1 - target] = value;
            }
        });
    });
    // Parents are walked only after the whole object has been seen, so when a parent appears twice
    // just the last one supplies members; the two are not merged. A parent that is absent or not
    // an object yields no members, and its rows keep null views.
    for (size_t p = 0; p < parents_.size(); ++p) {
        parents[p].ForEachMember([&](std::string_view name, JsonView value) {
            byParent_[p].ForEach(name, [&](int target) { slots[target] = value; });
        });
    }
    uint32_t errors = 0;
    for (size_t i = 0; i < count_; ++i) {
        // Adds up error codes rather than counting failures, so only zero or non-zero has a
        // meaning. A failed row does not stop the later ones.
        errors += ReadOneField(slots[i], record, rows_[i]);
        LogOneField(record, rows_[i], line);
    }
    return errors;
}

void LoginLogCopyErrors(uint32_t errors)
{
    if (errors != 0) {
        LOG_ERR("secure func return err:%" PRIu32, errors);
    }
}

// ---- collected log line ----------------------------------------------------

void LoginValueLine::Text(const char *label, const char *value)
{
    line_ += label;
    line_ += value != nullptr ? value : "";
    line_ += ", ";
}

void LoginValueLine::Number(const char *label, int64_t value)
{
    line_ += label;
    line_ += std::to_string(value);
    line_ += ", ";
}

// The token goes through the log filter before it joins the line, so the collected text never
// holds the raw argument.
void LoginValueLine::Masked(const char *label, const char *token)
{
    line_ += label;
    line_ += LogStream::FilterWord(token != nullptr ? token : "", LOG_REG_TOKEN);
    line_ += ", ";
}

void LoginValueLine::Length(const char *label, const char *value)
{
    line_ += label;
    line_ += std::to_string(value != nullptr ? std::strlen(value) : 0);
    line_ += ", ";
}

// ---- error codes -----------------------------------------------------------

uint32_t JsonParseUSGErrorCode(const char *body)
{
    if (body == nullptr) {
        LOG_ERR("jsonErrorCode is empty");
        return LOGIN_E_ERR_PARAM_INVALID;
    }
    // The views and C strings below point into this document, so they must be used before it goes
    // out of scope at return.
    JsonDocument doc;
    if (!doc.Parse(body)) {
        LOG_ERR("json parse error!");
        return LOGIN_E_ERR_JSON_PARSE_FAILED;
    }
    const JsonView root = doc.Root();
    const JsonView code = JsonMember(root, "error_code");
    const JsonView msg = JsonMember(root, "error_msg");
    const JsonView requestId = JsonMember(root, "request_id");
    // All three members must be strings for the answer to count as an error report. A body without
    // them returns the same code as one that does not parse.
    if (!code.isString() || !msg.isString() || !requestId.isString()) {
        LOG_INFO("no error!");
        return LOGIN_E_ERR_JSON_PARSE_FAILED;
    }
    LOG_ERR("error_code = %s, error_msg = %s, request_id = %s", code.asCString(), msg.asCString(),
            requestId.asCString());
    return ParseQuorvelErrorCodeBase(code.asCString(), USG_ERRCODE_BASE);
}

uint32_t ParseQuorvelErrorCodeBase(const char *text, uint32_t base)
{
    if (text == nullptr) {
        return LOGIN_E_ERR_PARAM_INVALID;
    }
    // The number follows the first of these service prefixes, in this order.
    const char *kept = text;
    // The order of the list decides, not the position in the text: "MMC.5 USG.7" gives 7. With
    // neither prefix the scan starts at the beginning, so a bare "1234" is read too.
    for (const char *prefix : {"USG.", "MMC."}) {
        const char *found = std::strstr(text, prefix);
        if (found != nullptr) {
            kept = found + std::strlen(prefix);
            break;
        }
    }
    uint32_t number = 0;
    ScanDecimalU32(kept, &number);
    // Zero stands for both "no digits" and a literal 0, and neither is passed on as an error
    // number.
    if (number == 0) {
        LOG_ERR("except errcode str %s\n", text);
        return LOGIN_E_ERR_JSON_PARSE_FAILED;
    }
    if (number < base) {
        number += base; // below 2 * base, so no overflow for either base
    }
    LOG_INFO("USG global errorcode %" PRIu32 "\n", number);
    return number;
}

// Needs "MMC." at the very start and returns the number as read, without adding a base, unlike
// ParseMmcErrorCode. "MMC.12" gives 12.
uint32_t LoginParseAnonymousErrorCode(const char *text)
{
    if (text == nullptr) {
        return LOGIN_E_ERR_PARAM_INVALID;
    }
    LOG_INFO("pcErrorCode[%s]", text);
    uint32_t number = 0;
    int scanned = ScanMmcNumber(text, &number);
    if (scanned != 1) {
        LOG_ERR("sscanf_s error[%d]", scanned);
        return LOGIN_E_ERR_SECURE_FUNC_FAILED;
    }
    LOG_INFO("ulRet[%" PRIu32 "]", number);
    return number;
}

uint32_t ParseMmcErrorCode(const char *text)
{
    // Text without the prefix anywhere is an invalid parameter; text that has it later than the
    // start, or has no number after it, passes here and gets the other error from the scan below.
    if (text == nullptr || std::strstr(text, "MMC.") == nullptr) {
        return LOGIN_E_ERR_PARAM_INVALID;
    }
    uint32_t number = 0;
    if (ScanMmcNumber(text, &number) != 1) {
        return LOGIN_E_ERR_SECURE_FUNC_FAILED;
    }
    // Zero stays 0 instead of becoming the bare base. Numbers already at or above the base are
    // kept, so the base is not added twice.
    if (number != 0 && number < MMC_ERRCODE_BASE) {
        number += MMC_ERRCODE_BASE;
    }
    return number;
}
