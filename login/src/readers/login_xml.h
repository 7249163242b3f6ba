// login_xml.h - readers of the service's JSON answers: the member rules every
// reader follows, the error-code functions, and the sign-in readers that
// fill LOGIN_S_AUTH_RESULT.
//
// Threads: every reader runs on the "Login" worker thread. Besides the
// record its caller owns, a reader writes the configuration-store items, the
// sensitive words and the tracking values its answer carries (each reader
// says which); none keeps state between calls but its thread's parsers.
// FreeAuthUserData runs on the "UI_Login" notify thread after the callbacks.
//
// Member rules (shared by every reader of the module):
// - A member of another JSON type than the field expects, or a missing one,
//   leaves the field as it was. Numbers are never read from strings and
//   strings never from numbers.
// - Integers are taken when the value is an integer, or a real with a whole
//   value, inside the field's range. Booleans only from true/false.
// - Texts are copied whole or not at all: a text that does not fit its field
//   (width incl. the NUL), or that holds a NUL byte, leaves the field empty
//   and reports a copy error.
// - A path ("user"."userId") is read only when every object on it is an
//   object. A member that appears more than once counts with its last value.
// - Answers are read through the JSON view (readers/login_json_view.h).
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include <json/value.h>

#include "core/login_text.h"
#include "readers/login_json_view.h"
#include "zel_login/models.h"

// Bases that turn a service error number into a result code.
#define USG_ERRCODE_BASE 200000000u // service gateway answers
#define MMC_ERRCODE_BASE 100000000u // conference management answers

// ---- member rules --------------------------------------------------------

// Parses a text into a jsoncpp tree with the reader's default settings
// (comments allowed, text after the root ignored), for a text the module
// writes on with jsoncpp. True when it parsed to an object. Answers are read
// through JsonDocument instead.
bool JsonParseBody(const char *body, Json::Value *root);

// The member `name` of `object`; a null view when `object` is not an object
// or has no such member. Never throws.
JsonView JsonMember(JsonView object, const char *name);
// The same on a jsoncpp tree the module holds (a text it writes on).
const Json::Value &JsonMember(const Json::Value &object, const char *name);
// The value at the end of `path`, null when any step is not an object.
JsonView JsonPath(JsonView root, std::initializer_list<const char *> path);

// Decimal conversion of the leading digits of a parameter text (after white
// space and a sign), 0 when there are none; clamped to the field's range.
uint32_t LoginDecimalU32(const char *text);
int32_t LoginDecimalI32(const char *text);

// Copies a string value; a failed copy is logged ("secure func return
// err:%d"). Returns the copy error (0 when copied or not a string). A text
// holding a NUL byte does not fit any field: cut at the NUL it would be
// another text.
uint32_t JsonParseString(JsonView value, char *dest, size_t width);
// Same without the log line, for readers that sum their copy errors.
uint32_t JsonCopyString(JsonView value, char *dest, size_t width);
// Stores 1/0 when the value is a JSON boolean.
void JsonParseBool(JsonView value, uint32_t *dest);
// Stores the value when it is an integer (or whole real) in i32 range.
void JsonParseInt(JsonView value, int32_t *dest);
// Stores the value when it is an integer (or whole real) in u32 range.
void JsonParseUInt(JsonView value, uint32_t *dest);
// Stores the value when it is an integer (or whole real) in i64 range.
void JsonParseInt64(JsonView value, int64_t *dest);
// The value's text when it is a string, else "". Valid while `value` lives.
const char *JsonGetCString(JsonView value);

// Zero-filled block from the OS adapter's allocator (KESO_MemMallocS).
void *LoginAllocZeroed(size_t size);

// Overwrites the text of a string value in place with zeros, so a token or
// password parsed from an answer does not stay in the parser's memory.
void JsonWipeString(JsonView value);

// Wipes the guest and host passwords of the rooms that hold one.
void LoginWipeVmrPasswords(LOGIN_S_VMR_CFG_INFO *rooms, uint32_t count);

// Registers `word` with the common library's sensitive-word list
// (regulation 0 identities, 7 proxy addresses). Empty words are skipped.
void LoginAddSensitiveWord(const char *word, uint32_t regulation);

// ---- table-driven member reading ------------------------------------------

// How a row of a member table converts its member.
enum class JsonFieldKind : uint8_t { Text, Bool, Int32, UInt32, Int64 };
// What a row contributes to the reader's collected log line.
enum class JsonFieldLog : uint8_t { None, Plain, Masked, Length };

// One member of an answer object and the record field it fills. `parent`
// names an object member the value sits in (null: directly in the object).
struct JsonFieldRow {
    const char *parent;
    const char *name;
    size_t offset;
    size_t width;
    const char *label; // log label, e.g. "expire = "
    JsonFieldKind kind;
    JsonFieldLog log;
};

#define JSON_ROW(parent, name, kind, Record, field, log, label)                                              \
    JsonFieldRow                                                                                             \
    {                                                                                                        \
        parent, name, offsetof(Record, field), sizeof(Record::field), label, JsonFieldKind::kind,            \
            JsonFieldLog::log                                                                                \
    }

class LoginValueLine;

// A member table with its rows indexed by name (per parent), so that an
// object is read in one walk over its members instead of one lookup per row.
// Built once, beside its rows.
class JsonFieldTable
{
  public:
    static constexpr size_t kMaxRows = 64;
    static constexpr size_t kMaxParents = 8;

    template <size_t N> explicit JsonFieldTable(const JsonFieldRow (&rows)[N]) : JsonFieldTable(rows, N)
    {
        static_assert(N <= kMaxRows, "a member table holds at most kMaxRows rows");
    }
    JsonFieldTable(const JsonFieldRow *rows, size_t count);

    // Applies the rows in order to `object` (anything but an object reads
    // nothing) into `record`: as many reads as if each row looked its member
    // up, the last of a repeated member counting. Returns the sum of the
    // copy errors; the caller logs it. When `line` is given, each row adds
    // its log entry.
    uint32_t Read(JsonView object, void *record, LoginValueLine *line) const;

  private:
    // Member names of one level -> what each one fills: a row, or (for a
    // parent object) -1 - its parent slot. Open addressing on a hash of the
    // name's length and three of its bytes; most names not in the table stop
    // at an empty bucket without a comparison.
    class NameIndex
    {
      public:
        static constexpr size_t kBuckets = 64;
        void Add(std::string_view name, int target);
        template <typename Fn> void ForEach(std::string_view name, Fn &&fn) const
        {
            for (size_t i = Hash(name);; i = (i + 1) % kBuckets) {
                const Bucket &b = buckets_[i];
                if (!b.used) {
                    return;
                }
                if (b.name == name) {
                    fn(b.target);
                }
            }
        }
        size_t size() const { return size_; }

      private:
        struct Bucket {
            std::string_view name;
            int target = 0;
            bool used = false;
        };
        static size_t Hash(std::string_view name);
        Bucket buckets_[kBuckets];
        size_t size_ = 0;
    };

    const JsonFieldRow *rows_;
    size_t count_;
    NameIndex top_;                         // rows and parents in the object itself
    std::vector<std::string_view> parents_; // in first-use order
    std::vector<NameIndex> byParent_;       // rows of each parent
};

inline uint32_t JsonReadFields(JsonView object, void *record, const JsonFieldTable &table,
                               LoginValueLine *line)
{
    return table.Read(object, record, line);
}

// Calls fn(element, index) for the first `limit` elements of an array, in
// one walk (an element is not looked up by its index).
template <typename Fn> void JsonForEachElement(JsonView array, uint32_t limit, Fn &&fn)
{
    uint32_t index = 0;
    for (JsonView element : array.elements()) {
        if (index == limit) {
            break;
        }
        fn(element, index++);
    }
}

// Logs a non-zero copy-error sum once ("secure func return err:%u").
void LoginLogCopyErrors(uint32_t errors);

// A zero-filled adapter-allocated list of `count` elements; null when count
// is 0, when count * sizeof(T) would overflow size_t, or when out of memory.
template <typename T> T *LoginAllocList(size_t count)
{
    if (count == 0 || count > SIZE_MAX / sizeof(T)) {
        return nullptr;
    }
    return static_cast<T *>(LoginAllocZeroed(count * sizeof(T)));
}

// Collects "name = value, " pairs of one reader for its single log line.
// Tokens go in only masked, account texts only by length.
class LoginValueLine
{
  public:
    void Text(const char *label, const char *value);
    void Number(const char *label, int64_t value);
    void Masked(const char *label, const char *token);
    void Length(const char *label, const char *value);
    void Raw(const char *text) { line_ += text; }
    const char *c_str() const { return line_.c_str(); }

  private:
    std::string line_;
};

// ---- error codes ---------------------------------------------------------

// Error body {"error_code","error_msg","request_id"} of the service gateway.
uint32_t JsonParseUSGErrorCode(const char *body);
// "USG.<n>" / "MMC.<n>" / "<n>" -> n, plus `base` when n < base; 412100016
// when there is no number.
uint32_t ParseQuorvelErrorCodeBase(const char *text, uint32_t base);
// "MMC.<n>" -> n without a base (site-random answer).
uint32_t LoginParseAnonymousErrorCode(const char *text);
// "MMC.<n>" -> 0 stays 0, n < 100000000 gets MMC_ERRCODE_BASE added.
uint32_t ParseMmcErrorCode(const char *text);

// ---- the sign-in readers ---------------------------------------------------

// Token answer. 0, LOGIN_E_ERR_PARAM_INVALID or LOGIN_E_ERR_JSON_PARSE_FAILED.
uint32_t JsonParseUSGAuthResult(const char *body, LOGIN_S_AUTH_RESULT *rst);
// User-service-data answer. 0 or LOGIN_E_ERR_JSON_PARSE_FAILED (or
// LOGIN_E_ERR_PARAM_INVALID for a null argument).
uint32_t JsonParseUSGUserServiceData(const char *body, LOGIN_S_AUTH_RESULT *rst);

// Releases every heap member of `rst` with the allocator that made it
// (secrets wiped first), then zero-fills the whole record. Null is ignored.
void FreeAuthUserData(LOGIN_S_AUTH_RESULT *rst);

// Pieces of the service-data reader, also used by the guest join and the
// service-template flows.
void JsonParseServiceTP(JsonView value, LOGIN_S_AUTH_RESULT *rst);
uint32_t JsonParseUSGSipInfo(JsonView value, LOGIN_S_AUTH_RESULT *rst);
void JsonParseAppCfg(JsonView value, LOGIN_S_AUTH_RESULT *rst);

// Sites and access nodes.
void JsonParseUSGSiteList(JsonView serviceTp, LOGIN_S_AUTH_RESULT *rst);
uint32_t JsonParseUSGSiteInfo(JsonView value, LOGIN_S_SITE_INFO *site);
uint32_t JsonParseUSGServiceAccessNode(JsonView value, LOGIN_S_SERVICE_ACCESS_NODE *node);
uint32_t JsonParseUSGMediaAccessNode(JsonView value, LOGIN_S_MEDIA_ACCESS_NODE *node);
void JsonParseOptDetectUri(JsonView value, LOGIN_S_DETECT_URI *table, uint32_t capacity);
// "a;b" -> "a:port;b:port" (items without a port get `port`).
std::string LoginAddDefaultPorts(const char *list, uint32_t port);
// Detection-token refresh answer: 0 or LOGIN_E_ERR_JSON_PARSE_FAILED.
uint32_t JsonParseUSGRefreshDetectTokenInfo(const char *body, LOGIN_S_DETECT_TOKEN_LIST *list);

// Corporate configuration.
uint32_t JsonParseUSGCorpCfgInfo(JsonView value, LOGIN_S_CORP_CFG_INFO *corp);
uint32_t JsonParseUSGCorpCfgParamList(JsonView value, LOGIN_S_CORP_CFG_INFO *corp);
uint32_t GetAppConfCtrlParam(JsonView paramValue, LOGIN_S_APP_CONF_CTRL_PARA *ctrl);
uint32_t JsonParseUSGCorpCfgMMRVideoBandwidth(JsonView paramValue, LOGIN_S_CORP_CFG_INFO *corp);
uint32_t JsonParseUSGCorpCfgVideoQuality(JsonView paramValue, LOGIN_S_CORP_CFG_INFO *corp);

// User configuration, meeting rooms, access numbers, media-engine text.
void JsonParseUSGUserCfgInfo(JsonView value, LOGIN_S_AUTH_RESULT *rst);
void JsonParseVMRCfgList(JsonView value, LOGIN_S_AUTH_RESULT *rst);
uint32_t JsonParseUSGVmrCfgInfo(JsonView value, LOGIN_S_VMR_CFG_INFO *room);
void JsonParseAccessNumber(JsonView value, LOGIN_S_AUTH_RESULT *rst);
uint32_t JsonParseUSGAccessNumberCfgInfo(JsonView value, LOGIN_S_ACCESS_NUMBER_CFG_INFO *number);
void JsonParseWebinarVmrList(JsonView value, LOGIN_S_AUTH_RESULT *rst);
void JsonParseUserServiceDataUserQAXConfig(JsonView root, LOGIN_S_AUTH_RESULT *rst);
void JsonParseUserServiceParamList(JsonView list, const char *key, LOGIN_S_AUTH_RESULT *rst);
