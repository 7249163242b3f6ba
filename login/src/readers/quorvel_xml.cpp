// quorvel_xml.cpp - the conference-parameter readers over the XML layer.
//
// Each reader is a table of rows (node path, how its text is stored, where,
// and what is logged when the node is missing) read by one walk.
#include "readers/quorvel_xml.h"

#include <cstddef>
#include <cstring>
#include <iterator>
#include <strings.h>

#include "core/login_log.h"
#include "core/login_text.h"
#include "keso.h"
#include "plx_xml.h"
#include "zel_login/codes.h"

namespace
{

// Result codes from 1 up to just below this value are raised by it in XmlParseResultCodeAndDesc.
constexpr uint32_t kServerCodeBase = 100000000u;

// How a row stores its node's text.
enum class XmlKind : uint8_t {
    Text,      // bounded copy into a char array
    Number,    // KESO_Strtoul(text, 0, 0) into a u32
    TrueFlag,  // 1 for "true" in any case, else 0
    ServerType // "RTC" 1, "RTC2" 5, else 0
};

// `width` matters only to Text rows. The other kinds store four bytes, so their field must be a
// uint32_t.
struct XmlRow {
    const char *path;
    XmlKind kind;
    size_t offset;
    size_t width;
    const char *missing; // logged at warning level when the node has no text
    const char *logged;  // "%s" format of the text at info level, or null
};

// The null pointer is not dereferenced: sizeof only looks at the type of the field, which gives
// the row its width.
#define XML_ROW(path, kind, field, missing, logged)                                                          \
    XmlRow                                                                                                   \
    {                                                                                                        \
        path, XmlKind::kind, offsetof(LOGIN_S_TEMPUSER_INFO, field),                                         \
            sizeof(static_cast<LOGIN_S_TEMPUSER_INFO *>(nullptr)->field), missing, logged                    \
    }

// clang-format off
const XmlRow kNestedRows[] = {
    XML_ROW("ConfParam.ConfInfo.accesscode",  Text,       access_code,   "Not Find the accesscode",  nullptr),
    XML_ROW("ConfParam.ConfInfo.confid",      Text,       conf_id,       "Not Find the confid",      nullptr),
    XML_ROW("ConfParam.ConfInfo.confpwd",     Text,       conf_pwd,      "Not Find the confpwd",     nullptr),
    XML_ROW("ConfParam.ConfInfo.chairmanpwd", Text,       chairman_pwd,  "Not Find the chairmanpwd", nullptr),
    XML_ROW("ConfParam.ConfInfo.mediatype",   Text,       media_type,    "Not Find the mediatype",   "media_type:%s"),
    XML_ROW("ConfParam.ConfInfo.user_role",   Number,     user_role,     "Not Find the user_role",   nullptr),
    XML_ROW("ConfParam.isLiveWebinarAudience", TrueFlag,  is_live_webinar_audience,
            "Not Find the isLiveWebinarAudience", "isLiveWebinarAudience:%s"),
    XML_ROW("ConfParam.ConfInfo.conf_mode",   ServerType, conf_mode,     "Not Find the conf_mode",   nullptr),
};

// The flat layout has no rows for the chairman password and the user role, so with it those two
// fields keep what they held.
const XmlRow kFlatRows[] = {
    XML_ROW("ConfParam.access_code",          Text,       access_code,   "Not Find the accesscode",  nullptr),
    XML_ROW("ConfParam.conf_id",              Text,       conf_id,       "Not Find the confid",      nullptr),
    XML_ROW("ConfParam.conf_pass",            Text,       conf_pwd,      "Not Find the confpwd",     nullptr),
    XML_ROW("ConfParam.mediatype",            Text,       media_type,    "Not Find the mediatype",   "media_type:%s"),
    XML_ROW("ConfParam.isLiveWebinarAudience", TrueFlag,  is_live_webinar_audience,
            "Not Find the isLiveWebinarAudience", "isLiveWebinarAudience:%s"),
    XML_ROW("ConfParam.conf_mode",            ServerType, conf_mode,     "Not Find the conf_mode",   nullptr),
};

// Account data sits in its own subtree. No row has a log format, so neither the account, the
// password nor the addresses are written to the log from here.
const XmlRow kAccountRows[] = {
    XML_ROW("ConfParam.AccountInfo.account",         Text,   account,           "Not Find the account",         nullptr),
    XML_ROW("ConfParam.AccountInfo.password",        Text,   password,          "Not Find the pwd",             nullptr),
    XML_ROW("ConfParam.AccountInfo.pwdType",         Number, pwdType,           "Not Find the pwdType",         nullptr),
    XML_ROW("ConfParam.AccountInfo.accessURL",       Text,   access_url,        "Not Find the accessURL",       nullptr),
    XML_ROW("ConfParam.AccountInfo.secondAccessURL", Text,   second_access_url, "Not Find the secondAccessURL", nullptr),
};
// clang-format on

// One parsed answer, freed when it goes.
class XmlTree
{
  public:
    // The root starts out null, and the destructor hands it to the layer even when Parse was not
    // called.
    XmlTree() = default;
    // The tree owns its root; a copy would free the same nodes a second time.
    XmlTree(const XmlTree &) = delete;
    XmlTree &operator=(const XmlTree &) = delete;
    ~XmlTree() { PLX_XML_FreeNode(root_); }

    // To be called once per tree, since a second call would overwrite the root without freeing the
    // first.
    uint32_t Parse(const char *xml) { return PLX_XML_Parse(xml, &root_); }

    // Asks only whether the node exists, so a node without text counts too. Text could not tell
    // these two cases apart.
    bool Has(const char *path) const
    {
        PLX_XML_NODE *node = nullptr;
        return PLX_XML_GetNodeByUrl(root_, path, &node) == 0;
    }
    // The node's text; null when the node or its text is missing.
    const char *Text(const char *path) const
    {
        PLX_XML_NODE *node = nullptr;
        if (PLX_XML_GetNodeByUrl(root_, path, &node) != 0) {
            return nullptr;
        }
        // The text is not copied and callers do not free it. They must copy what they need while
        // the tree still exists.
        const char *text = nullptr;
        const uint32_t ret = PLX_XML_GetNodeValue(node, nullptr, 0, 0, &text);
        // A failure is only logged; the caller then sees null, unless the layer set the text
        // anyway.
        if (ret != 0) {
            LOG_WARN("ulRet:%u", ret);
        }
        return text;
    }

  private:
    PLX_XML_NODE *root_ = nullptr;
};

// Case does not matter: "rtc2" gives 5. Any other word gives 0, the same as an unknown type.
uint32_t ServerType(const char *text)
{
    if (strcasecmp(text, "RTC") == 0) {
        return 1;
    }
    return strcasecmp(text, "RTC2") == 0 ? 5 : 0;
}

// Writes through the byte offset with memcpy, so it needs no typed pointer into the record.
void StoreU32(LOGIN_S_TEMPUSER_INFO *info, size_t offset, uint32_t value)
{
    std::memcpy(reinterpret_cast<char *>(info) + offset, &value, sizeof(value));
}

// Walks the rows in order and stores each text found. A missing node is a warning and not an
// error: its field keeps its earlier value and the walk goes on.
void ReadRows(const XmlTree &tree, const XmlRow *rows, size_t count, LOGIN_S_TEMPUSER_INFO *info)
{
    for (size_t i = 0; i < count; ++i) {
        const XmlRow &row = rows[i];
        const char *text = tree.Text(row.path);
        if (text == nullptr) {
            LOG_WARN("%s", row.missing);
            continue;
        }
        // Logs the text as received, before any conversion. Rows holding codes and passwords have
        // no format and are skipped here.
        if (row.logged != nullptr) {
            LOG_INFO(row.logged, text);
        }
        switch (row.kind) {
        case XmlKind::Text:
            (void)LoginCopyTextLogged(reinterpret_cast<char *>(info) + row.offset, row.width, text);
            break;
        case XmlKind::Number:
            // Base 0 leaves the base to the text's prefix, as strtoul does: "16" and "0x10" both
            // give 16.
            StoreU32(info, row.offset, KESO_Strtoul(text, nullptr, 0));
            break;
        case XmlKind::TrueFlag:
            StoreU32(info, row.offset, strcasecmp(text, "true") == 0 ? 1 : 0);
            break;
        case XmlKind::ServerType:
            // Writes conf_mode directly instead of using the row's offset, so this kind fits only
            // rows for that field, as in both tables.
            XmlParseTempuserConfServerType(text, &info->conf_mode);
            break;
        }
    }
}

// The common frame: check, then parse into `tree` (logging `parseFailed`
// with the layer's error). The caller reads; the tree frees itself.
uint32_t OpenXml(const char *xml, const LOGIN_S_TEMPUSER_INFO *info, const char *parseFailed, XmlTree *tree)
{
    // `info` is only checked here, so the readers can write to it without a test of their own once
    // this returns 0.
    if (xml == nullptr || info == nullptr) {
        LOG_ERR("CMS: Conf Login Parse xmlBody pointer empty!");
        return LOGIN_E_ERR_PARAM_INVALID;
    }
    const uint32_t ret = tree->Parse(xml);
    if (ret != 0) {
        // `parseFailed` is used as the format and must take exactly one unsigned value, the
        // layer's error.
        LOG_ERR(parseFailed, ret);
        return LOGIN_E_ERR_PARSE_FAILED;
    }
    return 0;
}

// Opens `xml` and reads `rows` from it.
template <size_t N>
uint32_t ReadXmlRows(const char *xml, LOGIN_S_TEMPUSER_INFO *info, const char *parseFailed,
                     const XmlRow (&rows)[N])
{
    // The tree lives until the return; ReadRows copies or converts each text before that.
    XmlTree tree;
    const uint32_t ret = OpenXml(xml, info, parseFailed, &tree);
    if (ret == 0) {
        ReadRows(tree, rows, N, info);
    }
    return ret;
}

constexpr const char *kParseFailed = "quorvel: Conf Login PLX_XML_Parse failed errno=[0x%x]!";

} // namespace

// Reads the result code and its description. Either may be missing without making the call fail; 0
// means the text was parsed, not that the server reported success.
uint32_t XmlParseResultCodeAndDesc(const char *xml, LOGIN_S_TEMPUSER_INFO *info)
{
    XmlTree tree;
    const uint32_t ret = OpenXml(xml, info, "XmlParseResultCodeAndDesc failed errno=[0x%x]!", &tree);
    if (ret != 0) {
        return ret;
    }
    const char *code = tree.Text("ConfParam.resultCode");
    if (code != nullptr) {
        LOG_INFO("resultCode:%s", code);
        info->result_code = KESO_Strtoul(code, nullptr, 0);
        // Moves small server codes into their own range: 404 becomes 100000404. Zero stays zero
        // because it means success, and a code already at or above the base is left alone, so it
        // is not shifted twice.
        if (info->result_code != 0 && info->result_code < kServerCodeBase) {
            info->result_code += kServerCodeBase;
            LOG_INFO("after globalErrCode trans,resultCode:%u", info->result_code);
        }
    } else {
        LOG_WARN("Not Find the resultCode");
    }
    const char *desc = tree.Text("ConfParam.resultDesc");
    if (desc != nullptr) {
        LOG_INFO("resultDesc:%s", desc);
        (void)LoginCopyTextLogged(info->result_desc, desc);
    } else {
        LOG_WARN("Not Find the resultDesc");
    }
    return 0;
}

uint32_t XmlParseBigParamConfInfo(const char *xml, LOGIN_S_TEMPUSER_INFO *info)
{
    // Declared outside the block because it is needed after the first tree is gone.
    bool nested = false;
    {
        // The block frees this tree before the readers below parse the same text again, so two
        // trees are not held at once.
        XmlTree tree;
        const uint32_t ret = OpenXml(xml, info, "Conf Login PLX_XML_Parse failed errno=[0x%x]!", &tree);
        if (ret != 0) {
            return ret;
        }
        // The presence of "ConfParam.ConfInfo" selects the layout. The flat rows can be read from
        // the tree at hand; the nested ones are left to XmlParseTempuserConfInfo.
        nested = tree.Has("ConfParam.ConfInfo");
        if (!nested) {
            ReadRows(tree, kFlatRows, std::size(kFlatRows), info);
        }
    }
    // The readers it runs parse the text by themselves; their results do
    // not change this one.
    if (nested) {
        (void)XmlParseTempuserConfInfo(xml, info);
    }
    (void)XmlParseTempuserTemplateInfo(xml, info);
    // Reached once the first parse worked, whatever single members were missing.
    return 0;
}

// Needs only the table walk. Missing nodes are logged as warnings and still give 0.
uint32_t XmlParseTempuserAccountInfo(const char *xml, LOGIN_S_TEMPUSER_INFO *info)
{
    return ReadXmlRows(xml, info, kParseFailed, kAccountRows);
}

// Reads the nested layout only. XmlParseBigParamConfInfo calls it after finding that layout, but
// it can be called alone, as it does its own check and parse.
uint32_t XmlParseTempuserConfInfo(const char *xml, LOGIN_S_TEMPUSER_INFO *info)
{
    return ReadXmlRows(xml, info, kParseFailed, kNestedRows);
}

// Reads the template flag, the company and the region. The flag has to be read first, because it
// decides whether the company is stored.
uint32_t XmlParseTempuserTemplateInfo(const char *xml, LOGIN_S_TEMPUSER_INFO *info)
{
    XmlTree tree;
    const uint32_t ret = OpenXml(xml, info, kParseFailed, &tree);
    if (ret != 0) {
        return ret;
    }
    // A missing "confServiceTp" counts as not being a template.
    bool isTemplate = false;
    const char *serviceTp = tree.Text("ConfParam.confServiceTp");
    if (serviceTp != nullptr) {
        LOG_INFO("confServiceTp:%s", serviceTp);
        isTemplate = std::strcmp(serviceTp, "true") == 0; // exact: "TRUE" is not a template
    }
    const char *companyId = tree.Text("ConfParam.confCompanyID");
    // Outside a template the company is ignored and conf_company_id keeps its earlier value.
    if (companyId != nullptr && isTemplate) {
        (void)LoginCopyTextLogged(info->conf_company_id, companyId);
        LOG_INFO("confCompanyID:%s", companyId);
    }
    // The region does not depend on the template flag.
    const char *region = tree.Text("ConfParam.regionName");
    if (region != nullptr) {
        (void)LoginCopyTextLogged(info->region_name, region);
        LOG_INFO("regionName:%s", region);
    }
    return 0;
}

// Converts the server type and logs the number. A null text leaves *confMode unchanged, while an
// unknown word sets it to 0.
void XmlParseTempuserConfServerType(const char *text, uint32_t *confMode)
{
    if (text == nullptr) {
        LOG_WARN("Not Find the conf_mode");
        return;
    }
    *confMode = ServerType(text);
    LOG_INFO("conf_server_type:%u", *confMode);
}
