/*
 * Fills the service's table of C calls with functions that record instead of act. A test calls
 * Install, runs a JSON command and reads Calls(); in between, a stubbed call builds a StubCall,
 * adds it to the one StubCalls instance under its mutex and returns the result set by Install. The
 * last table entry differs: it fills in a fixed device name and records nothing.
 */
#include "service_stub_calls.h"

namespace zeltest
{
namespace
{

// Reads sizeof(T) bytes, so record must not be null. A pointer inside the record is kept as an
// address, without what it points to. RecordAs turns the bytes back into a T.
template <typename T> uint32_t RecordRecord(const char *name, const T *record)
{
    StubCall call;
    call.function = name;
    const auto *bytes = reinterpret_cast<const unsigned char *>(record);
    call.record.assign(bytes, bytes + sizeof(T));
    StubCalls::Get().Record(call);
    return StubCalls::Get().result();
}

// A null text is recorded as an empty one, and numbers not passed stay 0.
uint32_t RecordPlain(const char *name, const char *text = nullptr, uint32_t a = 0, uint32_t b = 0,
                     uint32_t c = 0)
{
    StubCall call;
    call.function = name;
    call.text = text != nullptr ? text : "";
    call.numbers[0] = a;
    call.numbers[1] = b;
    call.numbers[2] = c;
    StubCalls::Get().Record(call);
    return StubCalls::Get().result();
}

// Entries match the fields of ServiceLoginCalls by position. The two log entries with four
// parameters have the same signature, so swapping them would still compile.
const ServiceLoginCalls kStubs = {
    [](const LOGIN_S_CHANGE_PWD_PARAM *p) { return RecordRecord("zel_login_change_register_password", p); },
    [](const char *cert, int32_t verify, const char *device) {
        StubCall call;
        call.function = "zel_login_init";
        call.text = cert;
        call.device_id = device;
        call.verify_mode = verify;
        StubCalls::Get().Record(call);
        return StubCalls::Get().result();
    },
    [](LoginNotifyCallback) { return RecordPlain("zel_login_register_process_notifiy"); },
    [](uint32_t l, int32_t s, uint32_t c, const char *path) {
        // l, s and c go to numbers[0], [1] and [2]; a negative s wraps, so -1 is recorded as
        // 4294967295.
        return RecordPlain("zel_login_log_start", path, l, static_cast<uint32_t>(s), c);
    },
    [] { RecordPlain("zel_login_log_stop"); },
    [](const char *token) { return RecordPlain("zel_login_get_nonce", token); },
    [](const InitParam *p) { return RecordRecord("zel_login_set_init_param", p); },
    [](const HttpProxyParam *p) { return RecordRecord("zel_login_set_proxy", p); },
    [](const ProjectionCodeParam *p) { return RecordRecord("zel_login_get_projection_code", p); },
    [](uint32_t l, int32_t s, uint32_t c, const char *path) {
        return RecordPlain("zel_login_set_log_params", path, l, static_cast<uint32_t>(s), c);
    },
    [](const TlsParam *p) { return RecordRecord("zel_login_set_tls_param", p); },
    [](const LOGIN_S_CONFINFO_PARAM *p) {
        return RecordRecord("zel_login_get_tempuserinfo_from_confinfo", p);
    },
    [](const LOGIN_S_RANDOM_PARAM *p) { return RecordRecord("zel_login_get_tempuserinfo_from_random", p); },
    [] { return RecordPlain("zel_login_query_user_account"); },
    [](const LOGIN_S_VERSION_QUERY_PARAM *p) { return RecordRecord("zel_login_query_version_info", p); },
    [](const LOGIN_S_DOWNLOAD_PARAM *p) { return RecordRecord("zel_login_download_upgrade_file", p); },
    [](uint32_t sn) { return RecordPlain("zel_login_logout", nullptr, sn); },
    [](const LOGIN_S_UPLOAD_INFO_PARAM *p) { return RecordRecord("zel_login_get_upload_info", p); },
    [](const LOGIN_S_YRN_CONFIG_PARAM *p) { return RecordRecord("zel_login_get_yrn_config_info", p); },
    [] { return RecordPlain("zel_login_get_device_info"); },
    [] { return RecordPlain("zel_login_cancel_download_upgrade"); },
    [](char (&out)[128]) { std::strcpy(out, "stub-device"); },
};

} // namespace

StubCalls &StubCalls::Get()
{
    static StubCalls calls;
    return calls;
}

void StubCalls::Install(uint32_t result)
{
    {
        // Old calls and the old result are replaced before the table is switched, so the first
        // stubbed call already gets the new result.
        std::lock_guard<std::mutex> lock(mutex_);
        calls_.clear();
        result_ = result;
    }
    ServiceSetCallsForTest(&kStubs);
}

void StubCalls::Uninstall()
{
    // The recorded calls stay readable until the next Install.
    ServiceSetCallsForTest(nullptr);
}

std::vector<StubCall> StubCalls::Calls()
{
    std::lock_guard<std::mutex> lock(mutex_);
    return calls_;
}

void StubCalls::Record(StubCall call)
{
    std::lock_guard<std::mutex> lock(mutex_);
    calls_.push_back(std::move(call));
}

} // namespace zeltest
