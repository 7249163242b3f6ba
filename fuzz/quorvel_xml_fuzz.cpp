// The XML layer and the conference-parameter readers from hostile bytes:
// every reader answers 0, LOGIN_E_ERR_PARAM_INVALID or LOGIN_E_ERR_PARSE_FAILED,
// leaves every text member terminated, and a failed parse leaves the record
// as it was.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "fuzz_check.h"
#include "plx_xml.h"
#include "readers/quorvel_xml.h"
#include "zel_login/codes.h"

namespace
{

bool AllTerminated(const LOGIN_S_TEMPUSER_INFO &info)
{
    return Terminated(info.access_code) && Terminated(info.conf_id) && Terminated(info.conf_pwd) &&
           Terminated(info.chairman_pwd) && Terminated(info.media_type) && Terminated(info.account) &&
           Terminated(info.password) && Terminated(info.access_url) && Terminated(info.second_access_url) &&
           Terminated(info.conf_company_id) && Terminated(info.region_name) && Terminated(info.result_desc);
}

using Reader = uint32_t (*)(const char *, LOGIN_S_TEMPUSER_INFO *);
// All readers share one signature, so a single loop puts them through the same checks; a reader
// added here is covered at once.
const Reader kReaders[] = {XmlParseResultCodeAndDesc, XmlParseBigParamConfInfo, XmlParseTempuserAccountInfo,
                           XmlParseTempuserConfInfo, XmlParseTempuserTemplateInfo};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const std::string raw(reinterpret_cast<const char *>(data), size);
    // The copy supplies the terminator the raw bytes lack, and the text ends at the first zero
    // byte: "<a/>\0x" is read as "<a/>".
    const char *text = raw.c_str(); // what a reader of a C text sees

    PLX_XML_NODE *root = nullptr;
    const uint32_t parsed = PLX_XML_Parse(text, &root);
    // Success and a non-null root must go together, so the test of root below stands for a
    // successful parse.
    Require((parsed == 0) == (root != nullptr));
    if (root != nullptr) {
        PLX_XML_NODE *node = nullptr;
        const char *value = nullptr;
        if (PLX_XML_GetNodeByUrl(root, "ConfParam.ConfInfo.confid", &node) == 0 &&
            PLX_XML_GetNodeValue(node, nullptr, 0, 0, &value) == 0) {
            Require(value != nullptr);
        }
        PLX_XML_FreeNode(root);
    }

    for (Reader read : kReaders) {
        LOGIN_S_TEMPUSER_INFO info;
        // Zeroing also clears padding, which the memcmp below compares, and leaves text members
        // terminated if the reader writes nothing.
        std::memset(&info, 0, sizeof(info));
        const uint32_t ret = read(text, &info);
        Require(ret == 0 || ret == LOGIN_E_ERR_PARSE_FAILED);
        // Well-formed XML that lacks the elements a reader looks for must still give 0; only a
        // failed parse may fail it.
        Require((ret == 0) == (parsed == 0));
        Require(AllTerminated(info));
        if (ret != 0) {
            static const LOGIN_S_TEMPUSER_INFO kCleared{};
            // Comparing the whole record catches even a partial write made before the failure.
            Require(std::memcmp(&info, &kCleared, sizeof(info)) == 0);
        }
    }
    return 0;
}
