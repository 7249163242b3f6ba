// login_json_view.cpp - the view over either parser's tree, the documents and
// the thread's parsers.
#include "readers/login_json_view.h"

#include <algorithm>
#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <exception>
#include <memory>

#include <json/reader.h>

#include "keso.h"

namespace dom = simdjson::dom;

// ---- the thread's parsers ----------------------------------------------------

// Real answers nest a few levels; a deeper text goes to the reference reader,
// whose own limit then decides.
constexpr size_t kFastDepth = 256;
// A parser keeps about 15 bytes per byte of its largest answer (the tape,
// the structural index, the strings and the copy); one that took an answer
// larger than a big service data gives them back instead of keeping them for
// the thread's next answer.
constexpr size_t kKeptBytes = size_t{256} << 10;

struct JsonFastParser {
    dom::parser parser;
    std::unique_ptr<char[]> padded; // the one copy of the text, with simdjson's padding
    size_t capacity = 0;
    bool inUse = false;
    bool ok = true;

    JsonFastParser()
    {
        // Only the depth is set here; the buffers grow with the first answer.
        if (parser.allocate(0, kFastDepth) != simdjson::SUCCESS) {
            ok = false;
        }
    }

    // The text copied into the padded buffer, which grows as needed.
    bool Load(std::string_view text)
    {
        const size_t need = text.size() + simdjson::SIMDJSON_PADDING;
        if (need > capacity) {
            Wipe(capacity);
            size_t grown = std::max(need, capacity * 2);
            padded.reset(new (std::nothrow) char[grown]);
            capacity = padded != nullptr ? grown : 0;
            if (padded == nullptr) {
                return false;
            }
        }
        std::memcpy(padded.get(), text.data(), text.size());
        std::memset(padded.get() + text.size(), 0, simdjson::SIMDJSON_PADDING);
        return true;
    }

    void Wipe(size_t bytes)
    {
        if (padded != nullptr && bytes > 0) {
            KESO_SecureZero(padded.get(), std::min(bytes, capacity));
        }
    }
};

namespace
{

thread_local std::vector<std::unique_ptr<JsonFastParser>> t_parsers;
thread_local bool t_referenceOnly = false;

JsonFastParser *AcquireParser()
{
    for (auto &parser : t_parsers) {
        if (!parser->inUse) {
            parser->inUse = true;
            return parser.get();
        }
    }
    auto parser = std::make_unique<JsonFastParser>();
    parser->inUse = true;
    t_parsers.push_back(std::move(parser));
    return t_parsers.back().get();
}

void ReleaseParser(JsonFastParser *parser, size_t copied)
{
    parser->Wipe(copied);
    parser->inUse = false;
    if (copied > kKeptBytes) {
        auto it =
            std::find_if(t_parsers.begin(), t_parsers.end(),
                         [parser](const std::unique_ptr<JsonFastParser> &p) { return p.get() == parser; });
        t_parsers.erase(it);
    }
}

// One reference reader per thread: a CharReader is not safe for concurrent
// use, and building one per answer costs more than small answers.
Json::CharReader &ReferenceReader()
{
    thread_local std::unique_ptr<Json::CharReader> reader(Json::CharReaderBuilder().newCharReader());
    // NOLINTNEXTLINE(clang-analyzer-cplusplus.NewDelete): freed only at thread exit, after every use
    return *reader;
}

} // namespace

bool JsonReferenceParse(std::string_view text, Json::Value *root)
{
    try {
        // Its stack limit throws rather than failing.
        if (ReferenceReader().parse(text.data(), text.data() + text.size(), root, nullptr)) {
            return true;
        }
    } catch (const std::exception &) {
    }
    *root = Json::Value();
    return false;
}

// ---- documents ---------------------------------------------------------------

JsonDocument::~JsonDocument()
{
    if (fast_ != nullptr) {
        ReleaseParser(fast_, copied_);
    }
}

bool JsonDocument::Parse(const char *body)
{
    return body != nullptr && Parse(std::string_view(body));
}

bool JsonDocument::Parse(std::string_view text)
{
    root_ = JsonView();
    reference_ = Json::Value();
    if (!t_referenceOnly) {
        if (fast_ == nullptr) {
            fast_ = AcquireParser();
        }
        fast_->Wipe(copied_);
        copied_ = text.size();
        dom::element root;
        if (fast_->ok && fast_->Load(text) &&
            fast_->parser.parse(reinterpret_cast<const uint8_t *>(fast_->padded.get()), text.size(), false)
                    .get(root) == simdjson::SUCCESS) {
            root_ = JsonView(root);
            return root_.isObject();
        }
    }
    if (!JsonReferenceParse(text, &reference_)) {
        return false;
    }
    root_ = JsonView(reference_);
    return root_.isObject();
}

JsonReferenceScope::JsonReferenceScope() : previous_(t_referenceOnly)
{
    t_referenceOnly = true;
}

JsonReferenceScope::~JsonReferenceScope()
{
    t_referenceOnly = previous_;
}

// ---- the view ----------------------------------------------------------------

JsonView::Type JsonView::RefType() const
{
    if (ref_ == nullptr) {
        return Type::Null;
    }
    switch (ref_->type()) {
    case Json::intValue:
        return Type::Signed;
    case Json::uintValue:
        return Type::Unsigned;
    case Json::realValue:
        return Type::Real;
    case Json::stringValue:
        return Type::String;
    case Json::booleanValue:
        return Type::Boolean;
    case Json::arrayValue:
        return Type::Array;
    case Json::objectValue:
        return Type::Object;
    case Json::nullValue:
        break;
    }
    return Type::Null;
}

// The fast tree's numbers answer jsoncpp's tests as jsoncpp's Value does for
// the same type and value: an integer by its range, a real when it is whole
// and inside the range (jsoncpp compares an int64 bound as a double, and its
// upper bounds for 64 bits are exclusive).
namespace
{

bool IsWhole(double d)
{
    double integral = 0;
    return std::modf(d, &integral) == 0.0;
}

} // namespace

bool JsonView::isInt() const
{
    if (!isFast_) {
        return ref_ != nullptr && ref_->isInt();
    }
    switch (fast_.type()) {
    case dom::element_type::INT64: {
        const int64_t v = int64_t(fast_);
        return v >= INT32_MIN && v <= INT32_MAX;
    }
    case dom::element_type::UINT64:
        return uint64_t(fast_) <= uint64_t{INT32_MAX};
    case dom::element_type::DOUBLE: {
        const double d = double(fast_);
        return d >= INT32_MIN && d <= INT32_MAX && IsWhole(d);
    }
    default:
        return false;
    }
}

bool JsonView::isUInt() const
{
    if (!isFast_) {
        return ref_ != nullptr && ref_->isUInt();
    }
    switch (fast_.type()) {
    case dom::element_type::INT64: {
        const int64_t v = int64_t(fast_);
        return v >= 0 && v <= int64_t{UINT32_MAX};
    }
    case dom::element_type::UINT64:
        return uint64_t(fast_) <= UINT32_MAX;
    case dom::element_type::DOUBLE: {
        const double d = double(fast_);
        return d >= 0 && d <= UINT32_MAX && IsWhole(d);
    }
    default:
        return false;
    }
}

bool JsonView::isInt64() const
{
    if (!isFast_) {
        return ref_ != nullptr && ref_->isInt64();
    }
    switch (fast_.type()) {
    case dom::element_type::INT64:
        return true;
    case dom::element_type::UINT64:
        return uint64_t(fast_) <= uint64_t{INT64_MAX};
    case dom::element_type::DOUBLE: {
        const double d = double(fast_);
        return d >= static_cast<double>(INT64_MIN) && d < static_cast<double>(INT64_MAX) && IsWhole(d);
    }
    default:
        return false;
    }
}

bool JsonView::isUInt64() const
{
    if (!isFast_) {
        return ref_ != nullptr && ref_->isUInt64();
    }
    switch (fast_.type()) {
    case dom::element_type::INT64:
        return int64_t(fast_) >= 0;
    case dom::element_type::UINT64:
        return true;
    case dom::element_type::DOUBLE: {
        const double d = double(fast_);
        return d >= 0 && d < 18446744073709551616.0 && IsWhole(d);
    }
    default:
        return false;
    }
}

// The conversions follow a passed test, so each is a plain cast of the
// value as jsoncpp's are.
template <typename T> T JsonView::Cast() const
{
    switch (fast_.type()) {
    case dom::element_type::INT64:
        return static_cast<T>(int64_t(fast_));
    case dom::element_type::UINT64:
        return static_cast<T>(uint64_t(fast_));
    case dom::element_type::DOUBLE:
        return static_cast<T>(double(fast_));
    default:
        return T{};
    }
}

int32_t JsonView::asInt() const
{
    return isFast_ ? Cast<int32_t>() : ref_->asInt();
}

uint32_t JsonView::asUInt() const
{
    return isFast_ ? Cast<uint32_t>() : ref_->asUInt();
}

int64_t JsonView::asInt64() const
{
    return isFast_ ? Cast<int64_t>() : ref_->asInt64();
}

uint64_t JsonView::asUInt64() const
{
    return isFast_ ? Cast<uint64_t>() : ref_->asUInt64();
}

double JsonView::asDouble() const
{
    return isFast_ ? Cast<double>() : ref_->asDouble();
}

bool JsonView::asBool() const
{
    if (isFast_) {
        return fast_.is_bool() && bool(fast_);
    }
    return ref_ != nullptr && ref_->isBool() && ref_->asBool();
}

std::string_view JsonView::text() const
{
    if (isFast_) {
        return fast_.is_string() ? std::string_view(fast_) : std::string_view();
    }
    const char *begin = nullptr;
    const char *end = nullptr;
    if (ref_ != nullptr && ref_->isString() && ref_->getString(&begin, &end)) {
        return std::string_view(begin, static_cast<size_t>(end - begin));
    }
    return std::string_view();
}

const char *JsonView::asCString() const
{
    if (isFast_) {
        return fast_.is_string() ? static_cast<const char *>(fast_) : "";
    }
    return ref_ != nullptr && ref_->isString() ? ref_->asCString() : "";
}

uint32_t JsonView::size() const
{
    switch (type()) {
    case Type::Array:
        return isFast_ ? static_cast<uint32_t>(dom::array(fast_).size()) : ref_->size();
    case Type::Object:
        return isFast_ ? static_cast<uint32_t>(Members().size()) : ref_->size();
    default:
        return 0;
    }
}

JsonView JsonView::member(std::string_view name) const
{
    if (!isFast_) {
        if (ref_ == nullptr || !ref_->isObject()) {
            return JsonView();
        }
        const Json::Value *found = ref_->find(name.data(), name.data() + name.size());
        return found != nullptr ? JsonView(*found) : JsonView();
    }
    if (!fast_.is_object()) {
        return JsonView();
    }
    // The whole object is walked: with a repeated name the last one counts.
    JsonView found;
    const dom::object object(fast_);
    for (auto it = object.begin(); it != object.end(); ++it) {
        if (it.key_equals(name)) {
            found = JsonView(it.value());
        }
    }
    return found;
}

std::vector<std::pair<std::string_view, JsonView>> JsonView::Members() const
{
    std::vector<std::pair<std::string_view, JsonView>> members;
    ForEachMember([&members](std::string_view name, JsonView value) { members.emplace_back(name, value); });
    if (!isFast_) {
        return members; // jsoncpp's tree is already sorted, one per name
    }
    std::stable_sort(members.begin(), members.end(),
                     [](const auto &a, const auto &b) { return a.first < b.first; });
    // Of a run of equal names the last in the text counts.
    std::vector<std::pair<std::string_view, JsonView>> distinct;
    distinct.reserve(members.size());
    for (auto &m : members) {
        if (!distinct.empty() && distinct.back().first == m.first) {
            distinct.back() = m;
        } else {
            distinct.push_back(m);
        }
    }
    return distinct;
}

void JsonView::Wipe() const
{
    std::string_view whole = text();
    if (!whole.empty()) {
        // The text lives in memory the parser owns; wiping it in place is
        // the only way to reach it before that memory is reused or freed.
        KESO_SecureZero(const_cast<char *>(whole.data()), whole.size());
    }
}

// ---- element iteration -------------------------------------------------------

JsonView::ElementIterator JsonView::ElementRange::begin() const
{
    ElementIterator it;
    it.isFast_ = array->isFast_;
    if (!array->isArray()) {
        return end();
    }
    if (array->isFast_) {
        it.fast_ = dom::array(array->fast_).begin();
    } else {
        it.ref_ = array->ref_->begin();
    }
    return it;
}

JsonView::ElementIterator JsonView::ElementRange::end() const
{
    ElementIterator it;
    it.isFast_ = array->isFast_;
    if (!array->isArray()) {
        return it;
    }
    if (array->isFast_) {
        it.fast_ = dom::array(array->fast_).end();
    } else {
        it.ref_ = array->ref_->end();
    }
    return it;
}

JsonView JsonView::ElementIterator::operator*() const
{
    return isFast_ ? JsonView(*fast_) : JsonView(*ref_);
}

JsonView::ElementIterator &JsonView::ElementIterator::operator++()
{
    if (isFast_) {
        ++fast_;
    } else {
        ++ref_;
    }
    return *this;
}

bool JsonView::ElementIterator::operator!=(const ElementIterator &other) const
{
    return isFast_ ? fast_ != other.fast_ : ref_ != other.ref_;
}

// ---- text for log lines --------------------------------------------------------

namespace
{

void AppendQuoted(std::string *out, std::string_view text)
{
    *out += '"';
    for (char c : text) {
        if (c == '"' || c == '\\') {
            *out += '\\';
            *out += c;
        } else if (static_cast<unsigned char>(c) < 0x20) {
            char escaped[8];
            (void)std::snprintf(escaped, sizeof(escaped), "\\u%04x",
                                static_cast<unsigned>(c)); // six bytes fit
            *out += escaped;
        } else {
            *out += c;
        }
    }
    *out += '"';
}

void AppendText(std::string *out, JsonView value)
{
    switch (value.type()) {
    case JsonView::Type::Null:
        *out += "null";
        break;
    case JsonView::Type::Boolean:
        *out += value.asBool() ? "true" : "false";
        break;
    case JsonView::Type::Signed:
        *out += std::to_string(value.asInt64());
        break;
    case JsonView::Type::Unsigned:
        *out += std::to_string(value.asUInt64());
        break;
    case JsonView::Type::Real: {
        char number[32];
        (void)std::snprintf(number, sizeof(number), "%.17g", value.asDouble()); // at most 24 bytes
        *out += number;
        break;
    }
    case JsonView::Type::String:
        AppendQuoted(out, value.text());
        break;
    case JsonView::Type::Array: {
        *out += '[';
        bool first = true;
        for (JsonView element : value.elements()) {
            *out += first ? "" : ",";
            first = false;
            AppendText(out, element);
        }
        *out += ']';
        break;
    }
    case JsonView::Type::Object: {
        *out += '{';
        bool first = true;
        value.ForEachMember([&](std::string_view name, JsonView member) {
            *out += first ? "" : ",";
            first = false;
            AppendQuoted(out, name);
            *out += ':';
            AppendText(out, member);
        });
        *out += '}';
        break;
    }
    }
}

} // namespace

std::string JsonViewText(JsonView value)
{
    std::string out;
    AppendText(&out, value);
    return out;
}
