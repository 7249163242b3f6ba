// The user list reader from hostile bytes: the first two bytes choose a
// count of 1 to 1024, the rest is the answer, read into exactly that many
// adapter-allocated entries (a write past them is a sanitizer finding);
// every text stays terminated inside its field.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "fuzz_check.h"
#include "keso.h"
#include "readers/login_xml.h"
#include "readers/login_xml_account.h"

namespace
{

bool EntryTerminated(const LOGIN_S_USER_INFO &e)
{
    return Terminated(e.id) && Terminated(e.account) && Terminated(e.name) && Terminated(e.englishName) &&
           Terminated(e.email) && Terminated(e.phone) && Terminated(e.deptName) && Terminated(e.number) &&
           Terminated(e.vmrId) && Terminated(e.signature) && Terminated(e.title) &&
           Terminated(e.thirdAccount) && Terminated(e.description) && Terminated(e.type) &&
           Terminated(e.userType);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 2) {
        return 0;
    }
    const uint32_t count = 1 + ((static_cast<uint32_t>(data[0]) << 8 | data[1]) % LOGIN_MAX_QUERY_USER_NUM);
    const std::string body(reinterpret_cast<const char *>(data + 2), size - 2);
    LOGIN_S_USER_INFO *entries = LoginAllocList<LOGIN_S_USER_INFO>(count);
    Require(entries != nullptr);
    JsonParseQueryUserInfoResult(body.c_str(), entries, count);
    for (uint32_t i = 0; i < count; ++i) {
        Require(EntryTerminated(entries[i]));
    }
    KESO_MemFreeD(entries, __LINE__, __FILE__);
    return 0;
}
