// The settings handlers: what they store, in which form, and what they hand
// to the transfer and tracking libraries; the device information query.
#include <gtest/gtest.h>

#include <net/if.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <regex>
#include <string>
#include <vector>

#include "commlib.h"
#include "core/login_log.h"
#include "core/login_main.h"
#include "core/login_msg.h"
#include "core/login_settings.h"
#include "keso.h"
#include "module_fixture.h"
#include "track.h"
#include "zel_http.h"
#include "zel_login/zel_login.h"

namespace
{

// True when `needle` occurs anywhere in the protected record's bytes.
bool Holds(const HTTP_PROTECTED_PARAM_S &record, const std::string &needle)
{
    // Looks at the raw bytes of the whole record, so a zero byte in the middle does not end the
    // search as it would with strstr.
    const auto *begin = reinterpret_cast<const char *>(&record);
    const auto *end = begin + sizeof(record);
    return std::search(begin, end, needle.begin(), needle.end()) != end;
}

// The field needs room for the terminator: 128 characters fit a width of 129 or more. The ASSERT
// leaves just this helper on failure, and the calling test goes on.
void CopyText(char *field, size_t width, const std::string &text)
{
    ASSERT_LT(text.size(), width);
    std::memcpy(field, text.c_str(), text.size() + 1);
}

class LoginMainSettingsTest : public zeltest::ModuleTest
{
  protected:
    // The base set-up comes first, then the module is started, so every test body begins with a
    // running module.
    void SetUp() override
    {
        ModuleTest::SetUp();
        StartModule();
    }
};

} // namespace

TEST_F(LoginMainSettingsTest, ProxyCredentialsReachTheTransferLibraryWholeAndOnlyProtected)
{
    const std::string user(128, 'u');
    // The distinct tail makes a cut visible: a password shortened by even one character fails the
    // comparison after decryption.
    const std::string password = std::string(120, 'p') + "12345678"; // 128 characters
    HttpProxyParam param;
    std::memset(&param, 0, sizeof(param));
    param.server_port = 3128;
    CopyText(param.server_uri, sizeof(param.server_uri), "proxy.example.test");
    CopyText(param.user_name, sizeof(param.user_name), user);
    CopyText(param.password, sizeof(param.password), password);

    ASSERT_EQ(zel_login_set_proxy(&param), 0u);
    ASSERT_EQ(zel_login_set_inner_http_proxy(&param), 0u);
    // The setters hand their work to the worker thread, so the snapshot is taken after it has
    // caught up. The same wait precedes the checks in the other setter tests that use it.
    WaitForWorker();

    const LoginSettings settings = LoginSettingsSnapshot();
    for (const HTTP_PROTECTED_PARAM_S *stored : {&settings.proxy, &settings.inner_proxy}) {
        // An untouched record would also pass the searches below, so it must first be shown to
        // hold something.
        ASSERT_NE(stored->length, 0u);
        EXPECT_FALSE(Holds(*stored, password));
        EXPECT_FALSE(Holds(*stored, user));
        EXPECT_FALSE(Holds(*stored, "proxy.example.test"));

        HTTP_PROXY_PARAM_S plain;
        // Decrypting proves that the record is complete, which the searches for plain text alone
        // cannot show.
        ASSERT_EQ(zel_http_decrypt_proxy_param(stored, &plain), 0u);
        EXPECT_EQ(std::string(plain.password), password);
        EXPECT_EQ(std::string(plain.user_name), user);
        EXPECT_STREQ(plain.server_uri, "proxy.example.test");
        EXPECT_EQ(plain.server_port, 3128u);
        // Wipes the decrypted credentials from the stack before the next pass reuses the space.
        KESO_SecureZero(&plain, sizeof(plain));
    }
}

TEST_F(LoginMainSettingsTest, ProxyCredentialsNeverReachTheLog)
{
    HttpProxyParam param;
    std::memset(&param, 0, sizeof(param));
    param.server_port = 8080;
    CopyText(param.server_uri, sizeof(param.server_uri), "http://10.20.30.40");
    CopyText(param.user_name, sizeof(param.user_name), "proxyuser77");
    CopyText(param.password, sizeof(param.password), "Proxy-Secret-99");
    ASSERT_EQ(zel_login_set_proxy(&param), 0u);
    WaitForWorker();
    const std::string log = LogText();
    // Finding the port proves that the proxy line was written. Without this check an empty log
    // would pass the three searches that follow.
    EXPECT_NE(log.find("proxy_port:8080"), std::string::npos);
    EXPECT_EQ(log.find("Proxy-Secret-99"), std::string::npos);
    EXPECT_EQ(log.find("proxyuser77"), std::string::npos);
    EXPECT_EQ(log.find("10.20.30.40"), std::string::npos) << "the address is logged only filtered";
}

TEST_F(LoginMainSettingsTest, TlsRecordIsStoredOnlyInProtectedForm)
{
    TlsParam param;
    std::memset(&param, 0, sizeof(param));
    CopyText(param.ca_cert_path, sizeof(param.ca_cert_path), "/etc/zel/ca.pem");
    CopyText(param.client_cert_path, sizeof(param.client_cert_path), "/etc/zel/client.pem");
    CopyText(param.client_key_path, sizeof(param.client_key_path), "/etc/zel/client.key");
    CopyText(param.client_privkey_pwd, sizeof(param.client_privkey_pwd), "key-passphrase-42");
    param.verify_mode = 1;
    param.verify_server_mode = 1;
    ASSERT_EQ(zel_login_set_tls_param(&param), 0u);
    WaitForWorker();

    const LoginSettings settings = LoginSettingsSnapshot();
    EXPECT_FALSE(Holds(settings.tls, "key-passphrase-42"));
    // All three paths share this prefix, so one search covers them.
    EXPECT_FALSE(Holds(settings.tls, "/etc/zel/"));
    HTTP_TLS_PARAM_S plain;
    ASSERT_EQ(zel_http_decrypt_tls_param(&settings.tls, &plain), 0u);
    EXPECT_STREQ(plain.ca_cert_path, "/etc/zel/ca.pem");
    EXPECT_STREQ(plain.client_cert_path, "/etc/zel/client.pem");
    EXPECT_STREQ(plain.client_key_path, "/etc/zel/client.key");
    EXPECT_STREQ(plain.client_privkey_pwd, "key-passphrase-42");
    EXPECT_EQ(plain.verify_mode, 1u);
    EXPECT_EQ(plain.verify_server_mode, 1u);
    // The test sets no value for this field, so it must come back as zero and not as leftover
    // bytes.
    EXPECT_EQ(plain.spare, 0u);
    KESO_SecureZero(&plain, sizeof(plain));
}

TEST_F(LoginMainSettingsTest, InitStoresItsCaPathAndVerifyModeProtected)
{
    // The fixture has already started the module, so it is stopped first and the init under test
    // begins from the stopped state.
    ASSERT_EQ(zel_login_uninit(), 0u);
    ASSERT_EQ(zel_login_init("/opt/zel/ca-bundle.crt", 1, "device-7"), 0u);
    // Read without waiting for the worker: the values given to init must be in place when it
    // returns.
    const LoginSettings settings = LoginSettingsSnapshot();
    EXPECT_STREQ(settings.init.device_id, "device-7");
    EXPECT_FALSE(Holds(settings.tls, "ca-bundle.crt"));
    HTTP_TLS_PARAM_S plain;
    ASSERT_EQ(zel_http_decrypt_tls_param(&settings.tls, &plain), 0u);
    EXPECT_STREQ(plain.ca_cert_path, "/opt/zel/ca-bundle.crt");
    EXPECT_EQ(plain.verify_mode, 1u);
    // Init takes no key password, so the field must decrypt to an empty text.
    EXPECT_STREQ(plain.client_privkey_pwd, "");
}

TEST_F(LoginMainSettingsTest, HeaderValuesAreStoredAndAnOverlongFieldStaysEmpty)
{
    UsgHttpHeader header;
    std::memset(&header, 0, sizeof(header));
    CopyText(header.version, sizeof(header.version), "5.2.1");
    CopyText(header.app_id, sizeof(header.app_id), "app-1");
    CopyText(header.os_name, sizeof(header.os_name), "Linux");
    CopyText(header.device_model, sizeof(header.device_model), "Room-X");
    std::memset(header.user_agent, 'A', sizeof(header.user_agent)); // no terminator in its field
    ASSERT_EQ(zel_login_set_usg_http_header(&header), 0u);
    WaitForWorker();

    const UsgHttpHeader stored = LoginSettingsSnapshot().header;
    EXPECT_STREQ(stored.version, "5.2.1");
    EXPECT_STREQ(stored.app_id, "app-1");
    EXPECT_STREQ(stored.os_name, "Linux");
    EXPECT_STREQ(stored.device_model, "Room-X");
    // The field without a terminator is dropped whole, not cut to fit, and the valid fields beside
    // it are still stored.
    EXPECT_STREQ(stored.user_agent, "");
}

TEST_F(LoginMainSettingsTest, CapabilitiesAreStoredAndLoggedByName)
{
    ClientCapability capability;
    std::memset(&capability, 0, sizeof(capability));
    // Two flags are set and the others stay 0, so the log checks below see both values and would
    // notice flags printed under the wrong name.
    capability.isSupportGuestWaiting = 1;
    capability.isSupportCohosts = 1;
    ASSERT_EQ(zel_login_set_client_capability(&capability), 0u);
    WaitForWorker();

    const ClientCapability stored = LoginSettingsSnapshot().capability;
    // Compares all bytes, which covers flags the test does not name; the memset above gives them a
    // known value.
    EXPECT_EQ(std::memcmp(&stored, &capability, sizeof(capability)), 0);
    const std::string log = LogText();
    EXPECT_NE(log.find("isSupportCohosts:1, isSupportInviteSharing:0"), std::string::npos);
    EXPECT_NE(log.find("isSupportGuestWaiting:1"), std::string::npos);
    EXPECT_NE(log.find("isSupportParticipantCarouselByServer:0"), std::string::npos);
}

TEST_F(LoginMainSettingsTest, RoomAddressIsStoredAndMaskedInLaterLogLines)
{
    ASSERT_EQ(zel_login_set_smartroom_param("00-11-22-33-44-55"), 0u);
    WaitForWorker();
    EXPECT_STREQ(LoginSettingsSnapshot().room_mac, "00-11-22-33-44-55");
    // Logged after the address was stored, since the masking depends on the module knowing it.
    LOG_INFO("room device %s joined", "00-11-22-33-44-55");
    const std::string log = LogText();
    EXPECT_NE(log.find("room device"), std::string::npos);
    // The address text has 17 characters, 6 pairs of digits and 5 dashes, which agrees with the
    // number expected in the line.
    EXPECT_NE(log.find("macAddr: 17"), std::string::npos);
    EXPECT_EQ(log.find("00-11-22-33-44-55"), std::string::npos);
}

TEST_F(LoginMainSettingsTest, GuaranteedAddressListsReachTheTrackingLibrary)
{
    ASSERT_EQ(zel_login_set_guaranteed_ip_addresses("localhost=192.0.2.7"), 0u);
    LOGIN_S_GLOBAL_GUARANTEED_IP_ADDRESSES global;
    std::memset(&global, 0, sizeof(global));
    const uint8_t address[4] = {192, 0, 2, 8};
    std::memcpy(global.ipv4[0], address, sizeof(address));
    ASSERT_EQ(zel_login_set_global_guaranteed_ip_addresses(&global), 0u);
    WaitForWorker();

    // Drops earlier answers, so that the lookup has to take the new lists into account.
    DnsClearCache();
    DNS_IP_LIST_S list;
    std::memset(&list, 0, sizeof(list));
    ASSERT_EQ(DnsGetIpFromBuffer("localhost", &list), 0u);
    std::vector<std::string> addresses(list.addrs, list.addrs + list.count);
    // Searches the result instead of comparing it whole, because a lookup of localhost may also
    // return other addresses.
    EXPECT_NE(std::find(addresses.begin(), addresses.end(), "192.0.2.7"), addresses.end());
    EXPECT_NE(std::find(addresses.begin(), addresses.end(), "192.0.2.8"), addresses.end());

    // These lists belong to the tracking library and not to LoginSettings, so the test replaces
    // them and clears the cache to keep its addresses out of later tests.
    SetGuaranteedIpAddressesList("");
    std::memset(&global, 0, sizeof(global));
    SetGlobalGuaranteedIpAddressesList(&global);
    DnsClearCache();
}

TEST_F(LoginMainSettingsTest, InitParametersAreCopiedWhole)
{
    InitParam param;
    std::memset(&param, 0, sizeof(param));
    param.tcpCreate_time_out = 4;
    param.request_time_out = 12;
    CopyText(param.device_id, sizeof(param.device_id), "app-device");
    ASSERT_EQ(zel_login_set_init_param(&param), 0u);
    // No wait for the worker here: the parameters must be stored by the time the setter returns.
    const InitParam stored = LoginSettingsSnapshot().init;
    EXPECT_EQ(std::memcmp(&stored, &param, sizeof(param)), 0);
}

namespace
{

// Hardware addresses as the kernel lists them in /sys/class/net: adapters
// with a 6-byte address that are not loopback and not all zero.
std::vector<std::string> KernelHardwareAddresses()
{
    std::vector<std::string> out;
    for (const auto &dir : std::filesystem::directory_iterator("/sys/class/net")) {
        std::ifstream flagsFile(dir.path() / "flags");
        std::ifstream addressFile(dir.path() / "address");
        std::ifstream lengthFile(dir.path() / "addr_len");
        // These starting values also serve entries whose files cannot be opened: the length stays
        // 0 and the entry is skipped below.
        unsigned long flags = 0;
        int length = 0;
        std::string address;
        // The kernel writes the flags in hexadecimal with a 0x prefix, which std::hex accepts;
        // addr_len is decimal and has its own stream.
        flagsFile >> std::hex >> flags;
        lengthFile >> length;
        addressFile >> address;
        if ((flags & IFF_LOOPBACK) != 0 || length != 6 || address == "00:00:00:00:00:00") {
            continue;
        }
        // Brings the kernel's form into the module's: "0a:1b:2c:3d:4e:5f" becomes
        // "0A-1B-2C-3D-4E-5F".
        std::replace(address.begin(), address.end(), ':', '-');
        std::transform(address.begin(), address.end(), address.begin(),
                       [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
        out.push_back(address);
    }
    // Directory order is unspecified, so both sides are sorted before they are compared.
    std::sort(out.begin(), out.end());
    return out;
}

// Guards g_deviceMacs and g_deviceShape, which the callback writes and the test reads from another
// thread.
std::mutex g_deviceMutex;
std::vector<std::string> g_deviceMacs;
zeltest::Watched<int> g_deviceEvents{0};
bool g_deviceShape = true;

// Checks the event's fixed parts and copies the addresses into strings, so the test needs no
// pointer into the body after the callback has returned.
void DeviceInfoCallback(uint32_t id, uint32_t p1, uint32_t p2, void *body)
{
    if (id != LOGIN_E_EVT_GET_DEVICE_INFO_RESULT) {
        return;
    }
    const auto *result = static_cast<const DeviceInfoResult *>(body);
    std::lock_guard<std::mutex> lock(g_deviceMutex);
    // The null test stands before the first use of result, so a missing body gives false instead
    // of a crash; the loop below repeats the test for the same reason.
    g_deviceShape = p1 == 0 && p2 == 0 && result != nullptr && result->cpu_id_count == 0 &&
                    result->cpu_id == nullptr && result->guid == nullptr;
    g_deviceMacs.clear();
    for (uint32_t i = 0; result != nullptr && i < result->mac_count; ++i) {
        g_deviceMacs.emplace_back(result->mac[i]);
    }
    // Raised last and under the lock: a test woken by it still waits for the mutex until the
    // callback is done with the shared data.
    g_deviceEvents++;
}

} // namespace

TEST_F(LoginMainSettingsTest, DeviceInformationListsTheAdaptersHardwareAddresses)
{
    ASSERT_EQ(zel_login_register_process_notifiy(DeviceInfoCallback), 0u);
    ASSERT_EQ(zel_login_get_device_info(), 0u);
    ASSERT_TRUE(g_deviceEvents.WaitAtLeast(1));

    std::lock_guard<std::mutex> lock(g_deviceMutex);
    EXPECT_TRUE(g_deviceShape) << "param1/param2 0, no cpu ids, no guid";
    // Six pairs of capital hex digits joined by dashes, 2 + 5 * 3 = 17 characters.
    const std::regex format("[0-9A-F]{2}(-[0-9A-F]{2}){5}");
    for (const auto &mac : g_deviceMacs) {
        EXPECT_EQ(mac.size(), 17u) << mac;
        EXPECT_TRUE(std::regex_match(mac, format)) << mac;
    }
    std::vector<std::string> sorted = g_deviceMacs;
    std::sort(sorted.begin(), sorted.end());
    // On a machine without a suitable adapter both lists are empty and the comparison still holds.
    EXPECT_EQ(sorted, KernelHardwareAddresses());
}
