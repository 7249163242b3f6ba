// The client-maintenance answer readers from hostile bytes: the first byte
// picks the reader, the rest is the answer. Every text stays terminated,
// list counts are what an independent reader sees, and lists are released.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "core/login_event_release.h"
#include "fuzz_check.h"
#include "readers/login_xml_maintenance.h"

namespace
{

// Sends the answer to one of nine readers, each with its own output, and checks the fields whether
// or not the read succeeded. The two readers that build lists go through Version and AuditList,
// which compare the count with ArraySize, walk the entries and then release them. The field check
// relies on strnlen returning N when it finds no zero.
template <size_t N> void RequireTerminated(const char (&field)[N])
{
    Require(strnlen(field, N) < N);
}

// Elements of the array the answer holds at `member` (the root for null),
// as jsoncpp reads it; -1 when there is none.
long long ArraySize(const std::string &body, const char *member)
{
    Json::Value root;
    if (!fuzzcheck::ReadJson(body, &root)) {
        return -1;
    }
    if (member != nullptr) {
        if (!root.isObject() || !root.isMember(member)) {
            return -1;
        }
        root = root[member];
    }
    // The wide signed type keeps -1 distinct from every 32-bit count. As an unsigned 32-bit value
    // it would read as 4294967295.
    return root.isArray() ? static_cast<long long>(root.size()) : -1;
}

void Version(const std::string &body)
{
    LOGIN_S_VERSION_INFO info{};
    const uint32_t result = JsonParseQueryVersionInfoRes(body.c_str(), &info);
    RequireTerminated(info.version_path);
    RequireTerminated(info.version_description);
    RequireTerminated(info.minPlatformVersion);
    Require((info.org_name_count == 0) == (info.org_name_list == nullptr));
    // A zero count is not compared, because it can go with a missing member, where ArraySize gives
    // -1, as well as with an empty array, where it gives 0.
    if (result == 0 && info.org_name_count != 0) {
        Require(static_cast<long long>(info.org_name_count) == ArraySize(body, "orgNameList"));
    }
    for (uint32_t i = 0; i < info.org_name_count; ++i) {
        RequireTerminated(info.org_name_list[i]);
    }
    LoginReleaseVersionInfo(&info);
    Require(info.org_name_list == nullptr);
}

void AuditList(const std::string &body)
{
    LOGIN_S_AUDIT_STATUS_LIST list{};
    const uint32_t result = JsonParseListImageAuditStatusResult(body.c_str(), &list);
    if (result == 0) {
        // Zero is compared here as well: a successful read with no entries needs the root to be an
        // empty array, not some other value.
        Require(static_cast<long long>(list.count) == ArraySize(body, nullptr));
    } else {
        Require(list.count == 0 && list.entries == nullptr);
    }
    for (uint32_t i = 0; i < list.count; ++i) {
        RequireTerminated(list.entries[i].file_id);
        // Numbers outside these ranges must not reach an entry, whatever the answer holds.
        Require(list.entries[i].audit_status <= 8 && list.entries[i].action <= 3);
    }
    LoginReleaseAuditStatusList(&list);
    Require(list.entries == nullptr);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size == 0) {
        return 0;
    }
    const std::string body(reinterpret_cast<const char *>(data) + 1, size - 1);
    // For example, a first byte of 17 leaves 8 and takes the default case.
    switch (data[0] % 9) {
    case 0:
        Version(body);
        break;
    case 1: {
        LOGIN_S_SDK_CHECK_RESULT r{};
        JsonParseDeprecatedSDKCheckRes(body.c_str(), &r);
        RequireTerminated(r.type);
        RequireTerminated(r.description_en);
        Require(r.frequency == 0 || r.frequency == 1 || r.frequency == 7);
        break;
    }
    case 2: {
        LOGIN_S_UPLOAD_INFO_RESULT r{};
        JsonParseUploadInfoRes(body.c_str(), &r);
        RequireTerminated(r.upload_server_url);
        RequireTerminated(r.method);
        break;
    }
    case 3: {
        std::string address;
        JsonParseYRNConfigInfo(body.c_str(), &address);
        // A std::string can carry a zero in its middle, and anyone taking it through c_str() would
        // then see only the part before it.
        Require(address.find('\0') == std::string::npos);
        break;
    }
    case 4: {
        LOGIN_S_AUDIT_JOB_RESULT r{};
        JsonParseGenerateImageAuditJobResult(body.c_str(), &r);
        RequireTerminated(r.file_id);
        RequireTerminated(r.upload_url);
        break;
    }
    case 5:
        AuditList(body);
        break;
    case 6: {
        // Unlike the records in the other cases, this buffer starts uninitialized, so the reader
        // must terminate it on every path, including a rejected or empty answer.
        char url[1024];
        JsonParseUSGDataSSOAuthorizeUrl(body.c_str(), url, sizeof(url));
        RequireTerminated(url);
        break;
    }
    case 7: {
        LOGIN_S_SSO_SCHEMA_CONFIG r{};
        JsonParseQuerySsoSchemaConfig(body.c_str(), &r);
        RequireTerminated(r.agent_id);
        RequireTerminated(r.app_id);
        break;
    }
    default: {
        LOGIN_S_CA_CERT_VERSION r{};
        LoginJsonParseQueryCaCertVersionResult(body.c_str(), &r);
        RequireTerminated(r.caPath);
        RequireTerminated(r.currentVersion);
        break;
    }
    }
    return 0;
}
