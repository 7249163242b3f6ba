// service_commands.cpp - the 20 JSON commands: each reads its "param"
// members into the record of one C function and calls it. A reader returns
// the call's result, or its own when it skips the call (a text too long for
// its field, a required member missing).
#include "service_commands.h"

#include <array>
#include <atomic>
#include <cstring>

#include "core/login_settings.h"
#include "service_events.h"
#include "zel_service.h"

namespace
{

// Turns a numbered JSON command into a call of the login module's C interface. ServiceFindCommand
// maps the number through kSlots to a row of kCommands, whose function reads the request, fills a
// local record and returns a result code. The functions reach the module through the table that
// ServiceCalls returns, so replacing that one pointer redirects them all. Only Init uses the
// service object, and only Init and TempUserFromRandom write to the outcome; the others answer
// with their result alone.
constexpr uint32_t kResultNoCall = 1; // 15, 17, 31: a required text that is not a string

// A missing "param" yields jsoncpp's shared null value, not an error, so the result can be read
// further without a test. The reference points into the request and is good only while the request
// lives unchanged.
const Json::Value &Param(const Json::Value &request)
{
    return request["param"];
}

// A missing outer or inner object again ends in the null value, so a reader built on it finds no
// members.
const Json::Value &Inner(const Json::Value &request, const char *name)
{
    return Param(request)[name];
}

// Checks the four required members by type before it copies any secret into a record. "number" and
// "port" are not in that list, so leaving them out does not refuse the command here.
uint32_t ChangePassword(zelLoginService &, const Json::Value &request, ServiceCommandOutcome *)
{
    ParamReader in(Inner(request, "change_pwd_param"));
    for (const char *required : {"account", "old_password", "new_password", "server"}) {
        if (!in.IsString(required)) {
            return LOGIN_E_ERR_PARAM_INVALID;
        }
    }
    WipedRecord<LOGIN_S_CHANGE_PWD_PARAM> rec;
    in.Text("account", rec->account);
    in.Text("old_password", rec->old_password);
    in.Text("new_password", rec->new_password);
    in.Text("number", rec->number);
    in.Text("server", rec->server);
    rec->port = in.UInt("port");
    // Fits is asked once, after the last Text, so one test covers all five fields. A single text
    // that is too long stops the call, and the module never gets a shortened password or account.
    return in.Fits() ? ServiceCalls().change_register_password(rec.get()) : LOGIN_E_ERR_PARAM_INVALID;
}

// Starts the module and, if that succeeds, routes its events into this service. The build details
// go into the reply whether or not the module's init succeeded, but a text that is too long
// returns before they are set.
uint32_t Init(zelLoginService &service, const Json::Value &request, ServiceCommandOutcome *outcome)
{
    ParamReader in(Param(request));
    char cert_path[512];
    char device_id[128];
    in.Text("cert_path", cert_path);
    in.Text("device_id", device_id);
    // Verification stays on unless the host turns it off.
    const uint32_t verify_mode = in.Has("verify_mode") ? in.UInt("verify_mode") : 1;
    if (!in.Fits()) {
        return LOGIN_E_ERR_PARAM_INVALID;
    }
    const uint32_t result = ServiceCalls().init(cert_path, static_cast<int32_t>(verify_mode), device_id);
    // A failed init must leave the callback slot and the event target as they were, so both steps
    // wait for result 0.
    if (result == 0) {
        ServiceCalls().register_notify(ServiceEventCallback);
        service.BecomeEventTarget();
    }
    // The two time stamps are those of the compilation of this source file, so a build that does
    // not recompile it keeps the old ones.
    Json::Value param(Json::objectValue);
    param["version"] = ZEL_LOGIN_BUILD_ID;
    param["compile_date"] = __DATE__; // "Mmm dd yyyy", the day padded with a space
    param["compile_time"] = __TIME__; // "hh:mm:ss"
    outcome->param = param;
    return result;
}

// One body serves commands 15 and 31, whose C functions take the same arguments; the template
// argument names the table member to call. The member is looked up in the current table at each
// call, so a replaced table takes effect here too.
template <uint32_t (*ServiceLoginCalls::*Call)(uint32_t, int32_t, uint32_t, const char *)>
uint32_t LogSettings(zelLoginService &, const Json::Value &request, ServiceCommandOutcome *)
{
    ParamReader in(Param(request));
    if (!in.IsString("log_path")) {
        return kResultNoCall;
    }
    // The number is read as signed and converted, so -1 reaches the module as 4294967295; no range
    // is checked here.
    const uint32_t level = static_cast<uint32_t>(in.Int("log_level"));
    const int32_t max_size_kb = in.Int("max_size_kb");
    const uint32_t file_count = static_cast<uint32_t>(in.Int("file_count"));
    // The path is passed as a pointer into the request's own string, with no copy and no length
    // limit on this side, so the request must stay unchanged until the call returns.
    return (ServiceCalls().*Call)(level, max_size_kb, file_count, in.Get("log_path").asCString());
}

uint32_t LogStop(zelLoginService &, const Json::Value &, ServiceCommandOutcome *)
{
    ServiceCalls().log_stop();
    return 0;
}

// Passes the token straight from the request, as LogSettings does with its path, and returns
// kResultNoCall when it is not a string.
uint32_t GetNonce(zelLoginService &, const Json::Value &request, ServiceCommandOutcome *)
{
    ParamReader in(Param(request));
    if (!in.IsString("auth_token")) {
        return kResultNoCall;
    }
    return ServiceCalls().get_nonce(in.Get("auth_token").asCString());
}

// Reads two levels: the thread and retry values sit in "init_param" itself, the three time-outs in
// its "time_out" object. Since no text is read from the request, there is no Fits test.
uint32_t SetInitParam(zelLoginService &, const Json::Value &request, ServiceCommandOutcome *)
{
    const Json::Value &init = Inner(request, "init_param");
    ParamReader in(init);
    ParamReader time_out(init["time_out"]);
    WipedRecord<InitParam> rec;
    rec->wait_msg_thread = in.UInt("wait_msg_thread");
    rec->failed_retry = in.UInt("failed_retry");
    rec->tcpCreate_time_out = time_out.UInt("tcpCreate_time_out");
    rec->tlsCreate_time_out = time_out.UInt("tlsCreate_time_out");
    rec->request_time_out = time_out.UInt("request_time_out");
    // The record replaces the device id too: keep the one the module has.
    ServiceCalls().current_device_id(rec->device_id);
    return ServiceCalls().set_init_param(rec.get());
}

// Fills the proxy record from "proxy_param" and makes the call only when the address, user name
// and password all fit their fields.
uint32_t SetProxy(zelLoginService &, const Json::Value &request, ServiceCommandOutcome *)
{
    ParamReader in(Inner(request, "proxy_param"));
    WipedRecord<HttpProxyParam> rec;
    in.Text("server_uri", rec->server_uri);
    rec->server_port = in.UInt("server_port");
    in.Text("user_name", rec->user_name);
    in.Text("password", rec->password);
    return in.Fits() ? ServiceCalls().set_proxy(rec.get()) : LOGIN_E_ERR_PARAM_INVALID;
}

// Uses two readers because the server's address and port sit in a nested "server" object, while
// the account and the other values sit one level above.
uint32_t GetProjectionCode(zelLoginService &, const Json::Value &request, ServiceCommandOutcome *)
{
    const Json::Value &param = Inner(request, "get_projection_code_param");
    ParamReader in(param);
    ParamReader server(param["server"]);
    WipedRecord<ProjectionCodeParam> rec;
    server.Text("server_uri", rec->server_uri);
    rec->server_port = server.UInt("server_port");
    in.Text("account", rec->account);
    in.Text("password", rec->password);
    in.Text("number", rec->number);
    in.Text("local_ip", rec->local_ip);
    in.Text("token", rec->token);
    rec->mode = in.UInt("mode");
    // Only the presence of a certificate selects the pairing variant.
    rec->bIsPair = in.IsString("certificate_path_name") ? 1 : 0;
    // Each reader knows only about the texts it read itself, so both must be asked. Testing only
    // the first would miss a "server_uri" that is too long.
    if (!in.Fits() || !server.Fits()) {
        return LOGIN_E_ERR_PARAM_INVALID;
    }
    return ServiceCalls().get_projection_code(rec.get());
}

// Reads its members directly from "param", unlike the commands that wrap theirs in an inner
// object. The secret path in this command's row is shorter for the same reason.
uint32_t SetTlsParam(zelLoginService &, const Json::Value &request, ServiceCommandOutcome *)
{
    ParamReader in(Param(request));
    WipedRecord<TlsParam> rec;
    in.Text("ca_cert_path", rec->ca_cert_path);
    in.Text("client_cert_path", rec->client_cert_path);
    in.Text("client_key_path", rec->client_key_path);
    in.Text("client_privkey_pwd", rec->client_privkey_pwd);
    rec->verify_mode = static_cast<uint32_t>(in.Int("verify_mode"));
    rec->verify_server_mode = static_cast<uint32_t>(in.Int("verify_server_mode"));
    return in.Fits() ? ServiceCalls().set_tls_param(rec.get()) : LOGIN_E_ERR_PARAM_INVALID;
}

uint32_t TempUserFromConfInfo(zelLoginService &, const Json::Value &request, ServiceCommandOutcome *)
{
    ParamReader in(Inner(request, "confinfo_param"));
    WipedRecord<LOGIN_S_CONFINFO_PARAM> rec;
    in.Text("server_url", rec->server_url);
    in.Text("conf_id", rec->conf_id);
    in.Text("conf_pwd", rec->conf_pwd);
    rec->server_port = in.UInt("server_port");
    rec->client_type = in.UInt("client_type");
    // Only the low byte counts: 257 becomes 1 and 256 becomes 0.
    rec->registe = in.UInt("registe") & 0xFF;
    return in.Fits() ? ServiceCalls().tempuser_from_confinfo(rec.get()) : LOGIN_E_ERR_PARAM_INVALID;
}

// Differs from TempUserFromConfInfo in two ways: "registe" is read as a boolean and becomes 0 or
// 1, and the client type is checked here.
uint32_t TempUserFromRandom(zelLoginService &, const Json::Value &request, ServiceCommandOutcome *outcome)
{
    ParamReader in(Inner(request, "random_param"));
    WipedRecord<LOGIN_S_RANDOM_PARAM> rec;
    in.Text("site_url", rec->site_url);
    in.Text("random", rec->random);
    rec->client_type = in.UInt("client_type");
    rec->registe = in.Bool("registe") ? 1 : 0;
    // Only client types 0 and 1 go on to the module. This test comes before Fits, so a request
    // with both a bad type and a text that is too long gets the description as well as the code.
    if (rec->client_type >= 2) {
        outcome->description = "zel_login_get_tempuserinfo_from_random client_type invalid";
        return LOGIN_E_ERR_PARAM_INVALID;
    }
    return in.Fits() ? ServiceCalls().tempuser_from_random(rec.get()) : LOGIN_E_ERR_PARAM_INVALID;
}

// The query record of command 42: its members are checked like every other
// command's, though the C function takes none of them.
struct UserAccountQuery {
    uint32_t server_port;
    // The two array sizes are what matters in this record: they are the limits against which the
    // request's texts are measured.
    char server_url[256];
    char user_account[256];
};

// The record is filled only for the Fits test and then dropped; the call itself passes nothing
// from the request.
uint32_t QueryUserAccount(zelLoginService &, const Json::Value &request, ServiceCommandOutcome *)
{
    ParamReader in(Inner(request, "query_user_info"));
    WipedRecord<UserAccountQuery> rec;
    in.Text("server_url", rec->server_url);
    in.Text("user_account", rec->user_account);
    rec->server_port = in.UInt("server_port");
    return in.Fits() ? ServiceCalls().query_user_account() : LOGIN_E_ERR_PARAM_INVALID;
}

uint32_t QueryVersionInfo(zelLoginService &, const Json::Value &request, ServiceCommandOutcome *)
{
    ParamReader in(Inner(request, "query_ver_info"));
    WipedRecord<LOGIN_S_VERSION_QUERY_PARAM> rec;
    in.Text("server_url", rec->server_url);
    in.Text("user_account", rec->user_account);
    in.Text("software_type", rec->software_type);
    in.Text("current_version", rec->current_version);
    rec->server_port = in.UInt("server_port");
    // This member is optional and counts as 0 when absent.
    rec->lastest_logined_type = in.UIntOr("lastest_logined_type", 0);
    return in.Fits() ? ServiceCalls().query_version_info(rec.get()) : LOGIN_E_ERR_PARAM_INVALID;
}

uint32_t DownloadUpgradeFile(zelLoginService &, const Json::Value &request, ServiceCommandOutcome *)
{
    ParamReader in(Inner(request, "download_info"));
    WipedRecord<LOGIN_S_DOWNLOAD_PARAM> rec;
    rec->download_timeout = in.UInt("download_timeout");
    in.Text("version_path", rec->version_path);
    in.Text("file_path", rec->file_path);
    rec->keep_download = in.UInt("keep_download");
    rec->local_file_size = in.UInt("local_file_size");
    return in.Fits() ? ServiceCalls().download_upgrade_file(rec.get()) : LOGIN_E_ERR_PARAM_INVALID;
}

// Ignores the request and passes a fixed 0 to the module's logout.
uint32_t Logout(zelLoginService &, const Json::Value &, ServiceCommandOutcome *)
{
    return ServiceCalls().logout(0);
}

// An absent "is_logined" counts as 1. In that case the user and server members are not read at
// all, so a "server_addr" that is too long cannot refuse the command.
uint32_t GetUploadInfo(zelLoginService &, const Json::Value &request, ServiceCommandOutcome *)
{
    ParamReader in(Inner(request, "req_info"));
    WipedRecord<LOGIN_S_UPLOAD_INFO_PARAM> rec;
    in.Text("file_name", rec->file_name);
    rec->file_type = in.UInt("file_type");
    rec->is_logined = in.UIntOr("is_logined", 1);
    // The caller's own server matters only when it is not signed in.
    if (rec->is_logined == 0) {
        in.Text("user_id", rec->user_id);
        in.Text("server_addr", rec->server_addr);
        rec->server_port = in.UIntOr("server_port", 0);
    }
    return in.Fits() ? ServiceCalls().get_upload_info(rec.get()) : LOGIN_E_ERR_PARAM_INVALID;
}

// Unlike GetUploadInfo, reads the user and server members whatever "is_logined" says, so a text
// that is too long there refuses the command even for a signed-in caller.
uint32_t GetYrnConfigInfo(zelLoginService &, const Json::Value &request, ServiceCommandOutcome *)
{
    ParamReader in(Inner(request, "req_info"));
    WipedRecord<LOGIN_S_YRN_CONFIG_PARAM> rec;
    rec->is_logined = in.UIntOr("is_logined", 1);
    in.Text("user_id", rec->user_id);
    in.Text("server_addr", rec->server_addr);
    rec->server_port = in.UIntOr("server_port", 0);
    return in.Fits() ? ServiceCalls().get_yrn_config_info(rec.get()) : LOGIN_E_ERR_PARAM_INVALID;
}

// Serves commands 53 and 54, which need nothing from the request, in the same way as LogSettings:
// the template argument picks the table member.
template <uint32_t (*ServiceLoginCalls::*Call)()>
uint32_t NoArgument(zelLoginService &, const Json::Value &, ServiceCommandOutcome *)
{
    return (ServiceCalls().*Call)();
}

using Secret = ServiceSecretMember;

// Each row gives the number, the name, the function, the paths of secret members and, last, how
// many paths there are. A path lists member names from the top of the request down. When a secret
// is added or moved, change the path and the count together; command 4 has two paths and so ends
// in 2. Numbers must be unique and no greater than kServiceCommandSlots.
const ServiceCommand kCommands[] = {
    {4,
     "zel_login_change_register_password",
     ChangePassword,
     {{{"param", "change_pwd_param", "old_password"}, Secret::kZero, false},
      {{"param", "change_pwd_param", "new_password"}, Secret::kZero, false}},
     2},
    {13, "zel_login_init", Init, {}, 0},
    {15, "zel_login_log_start", LogSettings<&ServiceLoginCalls::log_start>, {}, 0},
    {16, "zel_login_log_stop", LogStop, {}, 0},
    {17, "zel_login_get_nonce", GetNonce, {}, 0},
    {18, "zel_login_set_init_param", SetInitParam, {}, 0},
    {22, "zel_login_set_proxy", SetProxy, {{{"param", "proxy_param", "password"}, Secret::kZero, false}}, 1},
    {27,
     "zel_login_get_projection_code",
     GetProjectionCode,
     {{{"param", "get_projection_code_param", "password"}, Secret::kZero, false}},
     1},
    {31, "zel_login_set_log_params", LogSettings<&ServiceLoginCalls::set_log_params>, {}, 0},
    {32, "zel_login_set_tls_param", SetTlsParam, {{{"param", "client_privkey_pwd"}, Secret::kZero, true}}, 1},
    {34,
     "zel_login_get_tempuserinfo_from_confinfo",
     TempUserFromConfInfo,
     {{{"param", "confinfo_param", "conf_pwd"}, Secret::kEmptyText, false}},
     1},
    {35, "zel_login_get_tempuserinfo_from_random", TempUserFromRandom, {}, 0},
    {42, "zel_login_query_user_account", QueryUserAccount, {}, 0},
    {46, "zel_login_query_version_info", QueryVersionInfo, {}, 0},
    {47, "zel_login_download_upgrade_file", DownloadUpgradeFile, {}, 0},
    {48, "zel_login_logout", Logout, {}, 0},
    {49, "zel_login_get_upload_info", GetUploadInfo, {}, 0},
    {52, "zel_login_get_yrn_config_info", GetYrnConfigInfo, {}, 0},
    {53, "zel_login_get_device_info", NoArgument<&ServiceLoginCalls::get_device_info>, {}, 0},
    {54, "zel_login_cancel_download_upgrade", NoArgument<&ServiceLoginCalls::cancel_download_upgrade>, {}, 0},
};

// Slot i holds the row of index i (or null), built once from the rows.
const std::array<const ServiceCommand *, kServiceCommandSlots + 1> kSlots = [] {
    // Starts with null in every slot, so numbers without a row, such as 14, stay null. The one
    // extra slot lets a command number serve directly as the subscript, with slot 0 left empty.
    std::array<const ServiceCommand *, kServiceCommandSlots + 1> slots{};
    for (const ServiceCommand &row : kCommands) {
        // Writes without a range test, and of two rows with the same number the later would win,
        // so the table above has to keep its numbers in order.
        slots[row.index] = &row;
    }
    return slots;
}();

// Copies the device id out of a snapshot of the module's settings. SetInitParam needs it because
// its record replaces the stored id.
void ModuleDeviceId(char (&out)[128])
{
    LoginSettings settings = LoginSettingsSnapshot();
    std::memcpy(out, settings.init.device_id, sizeof(out));
    out[sizeof(out) - 1] = '\0';
    // The snapshot holds all the settings, not just the id, so the whole local copy is wiped
    // before the stack is reused.
    ServiceWipe(&settings, sizeof(settings));
}

// The entries are matched to the members of ServiceLoginCalls by position alone. Swapping two
// functions of the same type, such as zel_login_log_start and zel_login_set_log_params, would
// still compile but run the wrong one.
const ServiceLoginCalls kModuleCalls = {
    zel_login_change_register_password,
    zel_login_init,
    zel_login_register_process_notifiy,
    zel_login_log_start,
    zel_login_log_stop,
    zel_login_get_nonce,
    zel_login_set_init_param,
    zel_login_set_proxy,
    zel_login_get_projection_code,
    zel_login_set_log_params,
    zel_login_set_tls_param,
    zel_login_get_tempuserinfo_from_confinfo,
    zel_login_get_tempuserinfo_from_random,
    zel_login_query_user_account,
    zel_login_query_version_info,
    zel_login_download_upgrade_file,
    zel_login_logout,
    zel_login_get_upload_info,
    zel_login_get_yrn_config_info,
    zel_login_get_device_info,
    zel_login_cancel_download_upgrade,
    ModuleDeviceId,
};

std::atomic<const ServiceLoginCalls *> g_calls{&kModuleCalls};

} // namespace

// Drops the bits outside the mask, then tests the range before it touches the array. Null means
// either a number out of range or one without a row, so the caller must test the result.
const ServiceCommand *ServiceFindCommand(uint32_t cmd)
{
    const uint32_t index = cmd & kServiceCommandMask;
    return (index >= 1 && index <= kServiceCommandSlots) ? kSlots[index] : nullptr;
}

// Loads the pointer afresh each time. A function that calls this twice, as Init does, could see
// two tables if the pointer were replaced in between.
const ServiceLoginCalls &ServiceCalls()
{
    return *g_calls.load(std::memory_order_acquire);
}

// Null brings back the module's own functions. Only the pointer is stored, so the given table must
// outlive its use.
void ServiceSetCallsForTest(const ServiceLoginCalls *calls)
{
    g_calls.store(calls != nullptr ? calls : &kModuleCalls, std::memory_order_release);
}
