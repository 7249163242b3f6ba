// What the exported request functions post: a caller's record arrives byte
// for byte, a built body carries each argument in its field.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <vector>

#include "core/login_main.h"
#include "module_fixture.h"
#include "zel_cfg.h"
#include "zel_login/zel_login.h"

namespace
{

// The worker thread copies what it is handed; the test thread waits for it.
struct Capture {
    // Guards size, bytes and users, which the test thread and the worker both touch. The call
    // counter is used outside the lock.
    std::mutex mutex;
    size_t size = 0;            // bytes to copy, set before the call
    std::vector<uint8_t> bytes; // the body as the handler saw it
    // Copied items rather than the pointer, because the handler frees the posted list before the
    // test looks at it.
    std::vector<LOGIN_S_USER_QUERY_ITEM> users;
    // Raised after the data is stored, so a test that has seen the count go up finds the whole
    // body in place.
    zeltest::Watched<int> calls{0};
};
// Global because a handler receives nothing but the body and has no other way to reach the test's
// state.
Capture g_capture;

// Stands in for a real handler and keeps a raw copy of the body. It cannot know the body's length
// and reads as many bytes as Expect announced, so that number must not exceed what the request
// posted. A null body gives an empty copy.
uint32_t CaptureHandler(void *body)
{
    {
        std::lock_guard<std::mutex> lock(g_capture.mutex);
        const auto *bytes = static_cast<const uint8_t *>(body);
        g_capture.bytes.assign(bytes, bytes + (body != nullptr ? g_capture.size : 0));
    }
    g_capture.calls++;
    return 0;
}

// Request 28 carries a heap list that the request owns: copy it, free it.
uint32_t CaptureUsersHandler(void *body)
{
    auto *param = static_cast<LOGIN_S_QUERY_USER_INFO_PARAM *>(body);
    {
        // The inner scope must end before CaptureHandler is called below, since that locks the
        // same mutex and std::mutex cannot be locked twice by one thread.
        std::lock_guard<std::mutex> lock(g_capture.mutex);
        g_capture.users.assign(param->user_list, param->user_list + param->user_count);
    }
    std::free(param->user_list);
    // Cleared before the record is captured, so the stored bytes do not carry a pointer to freed
    // memory.
    param->user_list = nullptr;
    return CaptureHandler(body);
}

// A recognisable byte pattern without zero bytes, so that every text field
// passes a non-empty check and no copy could stop early.
template <typename T> T Patterned(uint8_t seed)
{
    // Fills the record with values from 1 to 250. With seed 3 the first bytes are 4, 11 and 18; at
    // index 36 the sum 255 wraps to 5 and gives 6. Pointers and counts get pattern bytes too, so a
    // test must set those that the call will look at, and terminate texts that the call will
    // measure.
    T record;
    auto *bytes = reinterpret_cast<uint8_t *>(&record);
    for (size_t i = 0; i < sizeof(T); ++i) {
        bytes[i] = static_cast<uint8_t>(1 + (i * 7 + seed) % 250);
    }
    return record;
}

// The fixture gives every request its own handler back after the test.
class LoginInterfaceBodyTest : public zeltest::ModuleTest
{
  protected:
    void SetUp() override
    {
        ModuleTest::SetUp();
        StartModule();
    }

    // Captures `size` bytes of the next body of request `id`.
    void Expect(uint32_t id, size_t size, LoginMsgHandler handler = CaptureHandler)
    {
        // Expect has to come before the exported call: the handler must be in place and the size
        // known when the worker takes the request.
        LoginSetHandlerOverrideForTest(id, handler);
        std::lock_guard<std::mutex> lock(g_capture.mutex);
        g_capture.size = size;
        g_capture.bytes.clear();
        // Remembers the count so far, so Posted waits for one call beyond it and a call counted
        // before this point cannot satisfy the wait.
        calls_ = g_capture.calls.load();
    }

    // Returns a copy made under the lock. If the wait fails, the test is marked as failed but goes
    // on with whatever is there, so callers check the size before they index into the bytes.
    std::vector<uint8_t> Posted()
    {
        EXPECT_TRUE(g_capture.calls.WaitAtLeast(calls_ + 1));
        std::lock_guard<std::mutex> lock(g_capture.mutex);
        return g_capture.bytes;
    }

    // Sends a record through an exported function and compares all its bytes, padding included.
    // The size is checked first so that memcmp stays inside the captured body. A failed ASSERT
    // leaves just this helper; the calling test continues with its next record.
    template <typename T, typename Call> void ExpectWholeRecord(uint32_t id, const T &record, Call call)
    {
        Expect(id, sizeof(T));
        ASSERT_EQ(call(&record), 0u) << id;
        const auto posted = Posted();
        ASSERT_EQ(posted.size(), sizeof(T)) << id;
        EXPECT_EQ(std::memcmp(posted.data(), &record, sizeof(T)), 0) << "request " << id;
    }

  private:
    int calls_ = 0;
};

// The text at `offset`, never read past the captured bytes.
std::string TextAt(const std::vector<uint8_t> &bytes, size_t offset)
{
    // An offset past the end yields a marker text, so a short body fails the comparison readably
    // instead of being read out of bounds.
    if (offset >= bytes.size()) {
        return "<outside the body>";
    }
    const auto *text = reinterpret_cast<const char *>(bytes.data() + offset);
    return std::string(text, strnlen(text, bytes.size() - offset));
}

} // namespace

TEST_F(LoginInterfaceBodyTest, CallerRecordsArriveByteForByte)
{
    // The largest record, with its terminated server address.
    auto auth = Patterned<LOGIN_S_AUTH_PARAM>(3);
    // The pattern contains no zero byte, so the address needs a terminator of its own. It is set
    // before the comparison and must arrive like the other bytes.
    auth.server_url[100] = '\0';
    ExpectWholeRecord(LOGIN_E_AUTH_LOGIN_AND_GET_USER_DATA, auth, zel_login_authorize_and_get_userdata);

    // Records with 64-bit members and pointers keep them.
    ExpectWholeRecord(LOGIN_E_GET_TEMPUSER_CONFINFO, Patterned<LOGIN_S_CONFINFO_PARAM>(5),
                      zel_login_get_tempuserinfo_from_confinfo);
    ExpectWholeRecord(LOGIN_E_REPORT_LINK_INFO, Patterned<PairLinkReport>(9), zel_login_report_link_info);
    auto userInfo = Patterned<LOGIN_S_CHANGE_USER_INFO_PARAM>(11);
    userInfo.property_count = 2; // a count the call accepts, with its (never read) list
    ExpectWholeRecord(LOGIN_E_CHANGE_USER_INFO, userInfo, zel_login_change_user_info);

    // Settings records go to their handlers unchanged as well.
    ExpectWholeRecord(LOGIN_E_SET_TLS_PARAMS, Patterned<TlsParam>(13), zel_login_set_tls_param);
    auto proxy = Patterned<HttpProxyParam>(17);
    // As with the authorization record, the text gets an end because the pattern has none.
    proxy.server_uri[20] = '\0';
    ExpectWholeRecord(LOGIN_E_SET_INNER_HTP_PROXY, proxy, zel_login_set_inner_http_proxy);
    ExpectWholeRecord(LOGIN_E_SET_CLIENT_CAPABILITY, Patterned<ClientCapability>(19),
                      zel_login_set_client_capability);
}

TEST_F(LoginInterfaceBodyTest, CascadingJoinIsPackedWithoutGaps)
{
    Expect(LOGIN_E_JOIN_CASCADING_CONF, sizeof(LOGIN_S_CASCADING_JOIN_PARAM));
    ASSERT_EQ(zel_login_join_cascading_conf("0086", "123456789012345", "secret"), 0u);
    const auto body = Posted();
    // Fixes the layout in numbers: 5 bytes for the country code, 16 for the 15 digits and their
    // terminator, and 256 for the password add up to 277. Alignment padding or a changed field
    // width would move the offsets below.
    ASSERT_EQ(body.size(), 277u);
    EXPECT_EQ(TextAt(body, 0), "0086");
    EXPECT_EQ(TextAt(body, 5), "123456789012345");
    EXPECT_EQ(TextAt(body, 21), "secret");
    EXPECT_EQ(body[276], 0) << "the rest of the password field is cleared";
}

// Two requests share one record: a 4-byte port followed by 256 bytes of address, 260 in total.
// Both run through the same checks, so the two functions cannot drift apart in layout.
TEST_F(LoginInterfaceBodyTest, RegisterServerCarriesPortThenAddress)
{
    for (uint32_t id : {LOGIN_E_REG_SET_SERVER_INFO, LOGIN_E_REG_SET_SINK_SERVER_INFO}) {
        Expect(id, sizeof(LOGIN_S_REGISTER_SERVER_PARAM));
        const uint32_t ret = id == LOGIN_E_REG_SET_SERVER_INFO
                                 ? zel_login_register_set_server_info("reg.example.test", 8443)
                                 : zel_login_register_set_sink_server_info("reg.example.test", 8443);
        ASSERT_EQ(ret, 0u);
        const auto body = Posted();
        ASSERT_EQ(body.size(), 260u);
        uint32_t port = 0;
        std::memcpy(&port, body.data(), sizeof(port));
        EXPECT_EQ(port, 8443u) << id;
        EXPECT_EQ(TextAt(body, 4), "reg.example.test") << id;
    }
}

TEST_F(LoginInterfaceBodyTest, SmartRoomAddressIsCutTo31Characters)
{
    // 35 characters, four more than fit a 32-byte field with its terminator. The expected text
    // ends after "dd-e"; the excess is dropped without an error.
    const std::string address = "00-11-22-33-44-55/aa-bb-cc-dd-ee-ff";
    Expect(LOGIN_E_CONFIG_SMART_ROOM_PARAM, 32);
    ASSERT_EQ(zel_login_set_smartroom_param(address.c_str()), 0u);
    const auto body = Posted();
    ASSERT_EQ(body.size(), 32u);
    EXPECT_EQ(TextAt(body, 0), address.substr(0, 31));
}

TEST_F(LoginInterfaceBodyTest, AnonymousAuthCarriesIdAndPassword)
{
    Expect(LOGIN_E_ANONYMOUSE_AUTH_CONF, sizeof(LOGIN_S_ANONYMOUS_AUTH_PARAM));
    ASSERT_EQ(zel_login_anonymous_auth_conf("987654321", "p@ss"), 0u);
    const auto body = Posted();
    ASSERT_EQ(body.size(), sizeof(LOGIN_S_ANONYMOUS_AUTH_PARAM));
    // Offsets come from the structure here, so the check follows a layout change and tests just
    // that each argument lands in its own field.
    EXPECT_EQ(TextAt(body, offsetof(LOGIN_S_ANONYMOUS_AUTH_PARAM, conf_id)), "987654321");
    EXPECT_EQ(TextAt(body, offsetof(LOGIN_S_ANONYMOUS_AUTH_PARAM, conf_pwd)), "p@ss");
}

TEST_F(LoginInterfaceBodyTest, ValueBodiesCarryTheValue)
{
    Expect(LOGIN_E_LOGOUT, sizeof(uint32_t));
    // Four different bytes, so a value that was narrowed or had its bytes swapped would not
    // compare equal.
    ASSERT_EQ(zel_login_logout(0xA1B2C3D4u), 0u);
    auto body = Posted();
    uint32_t word = 0;
    ASSERT_EQ(body.size(), sizeof(word));
    std::memcpy(&word, body.data(), sizeof(word));
    EXPECT_EQ(word, 0xA1B2C3D4u);

    Expect(LOGIN_E_CONTROL_GLOBAL_FAULT_CHECK_TIMER, sizeof(uint32_t));
    ASSERT_EQ(zel_login_control_global_fault_check_timer(2), 0u);
    body = Posted();
    std::memcpy(&word, body.data(), sizeof(word));
    EXPECT_EQ(word, 2u);

    // This body is a single byte, unlike the two 32-bit values before it, so no more than one byte
    // may be captured.
    Expect(LOGIN_E_DEAL_CORPAPPLICANT_ALL, 1);
    ASSERT_EQ(zel_login_deal_corp_applicant_all(1), 0u);
    body = Posted();
    ASSERT_EQ(body.size(), 1u);
    EXPECT_EQ(body[0], 1u);
}

TEST_F(LoginInterfaceBodyTest, TextBodiesArriveTerminated)
{
    const std::string token(511, 't');
    // The text with its terminator is 512 bytes. TextAt stops at the first zero, so a cut text or
    // a missing terminator changes the result.
    Expect(LOGIN_E_GETNONCE, token.size() + 1);
    ASSERT_EQ(zel_login_get_nonce(token.c_str()), 0u);
    EXPECT_EQ(TextAt(Posted(), 0), token);

    // Sent without its terminator: the envelope's spare bytes end it.
    Expect(LOGIN_E_GET_SSO_AUTHORIZE_URL, 10);
    ASSERT_EQ(zel_login_get_sso_authorize_url("corp.test"), 0u);
    const auto body = Posted();
    ASSERT_EQ(body.size(), 10u);
    EXPECT_EQ(TextAt(body, 0), "corp.test");
    EXPECT_EQ(body[9], 0u);
}

TEST_F(LoginInterfaceBodyTest, KeyLogRequestCarriesTheConfiguredFunctionType)
{
    // The setting must be in place before the call that reads it. 258 does not fit in one byte and
    // would become 2 if the value were narrowed on the way.
    ASSERT_EQ(ZelSetGlobalInt32Cfg(CFG_KEYLOG_FUNC_TYPE, 258), 0u);
    auto record = Patterned<LOGIN_S_KEYLOG_URL_PARAM>(23);
    record.func_type = 7;
    Expect(LOGIN_E_REQUEST_UPLOAD_KEYLOG_URL, sizeof(record));
    ASSERT_EQ(zel_login_request_upload_keylog_url(&record), 0u);
    EXPECT_EQ(record.func_type, 258u) << "the caller's record is changed";
    const auto body = Posted();
    ASSERT_EQ(body.size(), sizeof(record));
    // Compares with the record as the call left it, so the posted body must hold 258 and not the 7
    // set above.
    EXPECT_EQ(std::memcmp(body.data(), &record, sizeof(record)), 0);
}

TEST_F(LoginInterfaceBodyTest, UserQueryTakesItsOwnCopyOfTheList)
{
    std::vector<LOGIN_S_USER_QUERY_ITEM> users(3);
    for (size_t i = 0; i < users.size(); ++i) {
        std::memset(&users[i], 0, sizeof(users[i]));
        std::snprintf(users[i].id, sizeof(users[i].id), "user-%zu", i);
        // Larger than 32 bits can hold, so a shortened time stamp would be noticed.
        users[i].updateTime = 1700000000000 + static_cast<int64_t>(i);
    }
    LOGIN_S_QUERY_USER_INFO_PARAM param;
    std::memset(&param, 0, sizeof(param));
    std::strcpy(param.token, "access-token");
    std::strcpy(param.idType, "userId");
    param.user_count = 3;
    param.user_list = users.data();
    // Keeps the original items for the comparison, because the caller's list is overwritten below.
    const std::vector<LOGIN_S_USER_QUERY_ITEM> sent = users;

    // Uses the handler that copies and frees the list; the plain one would leave the request's
    // heap copy unreleased.
    Expect(LOGIN_E_QUERY_USER_INFO, sizeof(param), CaptureUsersHandler);
    ASSERT_EQ(zel_login_query_user_info(&param), 0u);
    // The caller may reuse its list at once.
    std::memset(users.data(), 0xEE, users.size() * sizeof(users[0]));
    const auto body = Posted();

    LOGIN_S_QUERY_USER_INFO_PARAM posted;
    ASSERT_EQ(body.size(), sizeof(posted));
    std::memcpy(&posted, body.data(), sizeof(posted));
    EXPECT_STREQ(posted.token, "access-token");
    EXPECT_STREQ(posted.idType, "userId");
    EXPECT_EQ(posted.user_count, 3);
    EXPECT_NE(posted.user_list, users.data());
    // Posted has already waited for the call, and the handler stores the items before it raises
    // the count, so the list is complete here.
    std::lock_guard<std::mutex> lock(g_capture.mutex);
    ASSERT_EQ(g_capture.users.size(), 3u);
    for (size_t i = 0; i < sent.size(); ++i) {
        EXPECT_STREQ(g_capture.users[i].id, sent[i].id);
        EXPECT_EQ(g_capture.users[i].updateTime, sent[i].updateTime);
    }
}
