// login_json_view.h - the one read-only view every answer reader reads through.
//
// An answer is parsed by simdjson's DOM parser; a text that parser refuses
// (comments, text after the root, bytes that are not UTF-8, integers beyond
// 64 bits, deep nesting, a byte-order mark) is parsed by jsoncpp's reader in
// its default settings instead, and read through the same view. The view
// answers as jsoncpp's tree would for both: a member that appears twice
// counts with its last value, numbers keep jsoncpp's types (an integer that
// fits int64 is signed, one that fits only uint64 unsigned, anything else
// real), and the isInt/isUInt style tests give jsoncpp's answers.
//
// Threads: a document and its views belong to the thread that parsed it.
// Each thread keeps its parsers (and their buffers) for the next answer.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <json/value.h>
#include <simdjson.h>

class JsonView
{
  public:
    enum class Type : uint8_t { Null, Signed, Unsigned, Real, String, Boolean, Array, Object };

    JsonView() = default;
    // A value of a jsoncpp tree (the fallback reader's, or one the caller
    // built); it must outlive the view.
    JsonView(const Json::Value &value) : ref_(&value) {} // NOLINT(google-explicit-constructor)
    explicit JsonView(simdjson::dom::element element) : fast_(element), isFast_(true) {}

    // NOLINTNEXTLINE(clang-analyzer-core.uninitialized.Branch): isFast_ has a default initialiser
    Type type() const { return isFast_ ? FastType() : RefType(); }
    bool isNull() const { return type() == Type::Null; }
    bool isString() const { return type() == Type::String; }
    bool isBool() const { return type() == Type::Boolean; }
    bool isArray() const { return type() == Type::Array; }
    bool isObject() const { return type() == Type::Object; }
    // jsoncpp's tests: an integer, or a real with a whole value, in range.
    bool isInt() const;
    bool isUInt() const;
    bool isInt64() const;
    bool isUInt64() const;

    // Conversions, valid only when the matching test above holds.
    int32_t asInt() const;
    uint32_t asUInt() const;
    int64_t asInt64() const;
    uint64_t asUInt64() const;
    double asDouble() const;
    bool asBool() const;
    // The whole text of a string (it may hold NUL bytes); empty otherwise.
    std::string_view text() const;
    // The text up to its first NUL, "" when not a string.
    const char *asCString() const;

    // Elements of an array, distinct members of an object, else 0.
    uint32_t size() const;
    // The member `name` of an object (its last value when it appears more
    // than once); a null view when this is not an object or has none.
    JsonView member(std::string_view name) const;

    // Every member of an object in the text's order, repeats included; the
    // caller decides which one counts. Nothing for other types.
    template <typename Fn> void ForEachMember(Fn &&fn) const;
    // The members as jsoncpp's tree holds them: sorted by name, one per name.
    std::vector<std::pair<std::string_view, JsonView>> Members() const;

    class ElementIterator;
    // for (JsonView element : view.elements()); empty unless an array.
    struct ElementRange {
        const JsonView *array;
        ElementIterator begin() const;
        ElementIterator end() const;
    };
    ElementRange elements() const { return ElementRange{this}; }

    // Overwrites the text of a string in place with zeros, so a token read
    // from an answer does not stay in a parser's memory.
    void Wipe() const;

  private:
    Type FastType() const
    {
        switch (fast_.type()) {
        case simdjson::dom::element_type::ARRAY:
            return Type::Array;
        case simdjson::dom::element_type::OBJECT:
            return Type::Object;
        case simdjson::dom::element_type::INT64:
            return Type::Signed;
        case simdjson::dom::element_type::UINT64:
            return Type::Unsigned; // simdjson keeps int64 for every value that fits it
        case simdjson::dom::element_type::DOUBLE:
            return Type::Real;
        case simdjson::dom::element_type::STRING:
            return Type::String;
        case simdjson::dom::element_type::BOOL:
            return Type::Boolean;
        case simdjson::dom::element_type::NULL_VALUE:
            break;
        }
        return Type::Null;
    }
    Type RefType() const;
    template <typename T> T Cast() const;

    simdjson::dom::element fast_;
    const Json::Value *ref_ = nullptr;
    bool isFast_ = false;
};

class JsonView::ElementIterator
{
  public:
    JsonView operator*() const;
    ElementIterator &operator++();
    bool operator!=(const ElementIterator &other) const;

  private:
    friend struct JsonView::ElementRange;
    simdjson::dom::array::iterator fast_{};
    Json::Value::const_iterator ref_{};
    bool isFast_ = false;
};

template <typename Fn> void JsonView::ForEachMember(Fn &&fn) const
{
    if (!isObject()) {
        return;
    }
    if (isFast_) {
        for (simdjson::dom::key_value_pair pair : simdjson::dom::object(fast_)) {
            fn(pair.key, JsonView(pair.value));
        }
        return;
    }
    // NOLINTNEXTLINE(clang-analyzer-core.CallAndMessage): isObject() is false for a null ref_
    for (auto it = ref_->begin(); it != ref_->end(); ++it) {
        const char *end = nullptr;
        const char *name = it.memberName(&end);
        fn(std::string_view(name, static_cast<size_t>(end - name)), JsonView(*it));
    }
}

// One parsed answer. Parse() borrows one of the thread's parsers for the
// document's life (a document parsed while another is open on the thread
// gets its own), copies the text once into that parser's padded buffer and
// wipes the copy when the document goes.
class JsonDocument
{
  public:
    JsonDocument() = default;
    ~JsonDocument();
    JsonDocument(const JsonDocument &) = delete;
    JsonDocument &operator=(const JsonDocument &) = delete;

    // True when the text parsed and its root is an object.
    bool Parse(const char *body);
    bool Parse(std::string_view text);
    JsonView Root() const { return root_; }

  private:
    struct JsonFastParser *fast_ = nullptr;
    size_t copied_ = 0;
    Json::Value reference_;
    JsonView root_;
};

// While one lives, every document parsed on this thread is parsed by the
// reference reader alone (the differential tests and fuzz targets compare
// both paths with it).
class JsonReferenceScope
{
  public:
    JsonReferenceScope();
    ~JsonReferenceScope();
    JsonReferenceScope(const JsonReferenceScope &) = delete;
    JsonReferenceScope &operator=(const JsonReferenceScope &) = delete;

  private:
    bool previous_;
};

// Parses a text with jsoncpp's reader in its default settings (comments
// allowed, text after the root ignored, nesting bounded by its stack limit).
// False, with a null root, when it does not parse. Never throws.
bool JsonReferenceParse(std::string_view text, Json::Value *root);

// A JSON text of a view for log lines (their layout is not an interface).
std::string JsonViewText(JsonView value);
