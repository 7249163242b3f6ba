// The module's spine: lifecycle, the envelope's limits, dispatch and the
// delivery of events to the two callbacks.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <string>
#include <vector>

#include "core/login_catalog.h"
#include "core/login_main.h"
#include "core/login_msg.h"
#include "keso.h"
#include "module_fixture.h"
#include "zel_login/zel_login.h"

using zeltest::Callback;
using zeltest::ModuleTest;

namespace
{

// Request 37 has a row whose own handler does nothing; the tests borrow it.
constexpr uint32_t kProbeRequest = LOGIN_E_CHANGE_SITE_REQUEST;
constexpr uint32_t kProbeEvent = LOGIN_E_EVT_GLOBAL_DETECT_RESULT; // has no name-table entry

// RecordingHandler fills this on a module thread and the test thread reads it. text is a plain
// string, so tests read it only after waiting on calls.
struct HandlerSeen {
    zeltest::Watched<int> calls{0};
    std::atomic<bool> nullBody{false};
    std::string text;
    std::atomic<uint8_t> lastByte{0};
    std::atomic<uint8_t> firstByte{0};
};
HandlerSeen g_seen;
// A handler receives a bare pointer and no length, so a test that wants the last byte checked
// stores the body's length here before it sends. Zero means the last byte is not looked at.
uint32_t g_bodyLength = 0;

uint32_t RecordingHandler(void *body)
{
    g_seen.nullBody = body == nullptr;
    if (body != nullptr) {
        const auto *bytes = static_cast<const uint8_t *>(body);
        g_seen.firstByte = bytes[0];
        if (g_bodyLength > 0) {
            g_seen.lastByte = bytes[g_bodyLength - 1];
        }
        g_seen.text = reinterpret_cast<const char *>(body); // relies on the spare zero bytes
    }
    // The count goes up last: a test woken by WaitAtLeast(1) then finds every other field of this
    // call already written.
    g_seen.calls++;
    return 0;
}

// Answers every request with one event that carries the request's body.
uint32_t EchoHandler(void *body)
{
    const char *text = static_cast<const char *>(body);
    // The length counts the terminator, so "hello" goes out as 6 bytes, and a null body goes out
    // as null with length 0. The fixed 7 and 9 are what the ordering test expects back as param1
    // and param2.
    MsgNotify(kProbeEvent, 7, 9, text, text != nullptr ? static_cast<uint32_t>(strlen(text) + 1) : 0);
    return 0;
}

// Start and stop are what these tests exercise: the module is not started.
class LoginLifecycle : public ModuleTest
{
};

class LoginMainTest : public ModuleTest
{
  protected:
    void SetUp() override
    {
        ModuleTest::SetUp();
        // The reset comes before StartModule, while no handler can be running. nullBody, firstByte
        // and lastByte keep what an earlier test left, so they mean something only after a call
        // has been waited for.
        g_seen.calls = 0;
        g_seen.text.clear();
        g_bodyLength = 0;
        StartModule();
    }
};

} // namespace

TEST_F(LoginLifecycle, RequestsBeforeInitAndAfterUninitAreRefused)
{
    EXPECT_EQ(MsgAsynSend(kProbeRequest, 0, 0, 0, nullptr, 0), LOGIN_E_ERR_NOT_INITIALIZED);
    EXPECT_EQ(zel_login_uninit(), LOGIN_E_ERR_NOT_RUNNING);

    ASSERT_EQ(zel_login_init("", 0, "dev"), 0u);
    // Init does not count its callers: after two inits a single uninit stops the module, and the
    // next uninit already answers LOGIN_E_ERR_NOT_RUNNING.
    EXPECT_EQ(zel_login_init("", 0, "dev"), 0u) << "a second init is a no-op";
    EXPECT_EQ(MsgAsynSend(kProbeRequest, 0, 0, 0, nullptr, 0), 0u);
    EXPECT_EQ(zel_login_uninit(), 0u);
    EXPECT_EQ(zel_login_uninit(), LOGIN_E_ERR_NOT_RUNNING);
    EXPECT_EQ(MsgAsynSend(kProbeRequest, 0, 0, 0, nullptr, 0), LOGIN_E_ERR_NOT_INITIALIZED);
}

TEST_F(LoginLifecycle, InitRejectsNullTextsAndNullCallbacks)
{
    // One text is null at a time, so each of the two checks has to refuse on its own. The module
    // is not running here either, so a null callback is refused for being null whatever the
    // module's state.
    EXPECT_EQ(zel_login_init(nullptr, 0, "dev"), LOGIN_E_ERR_PARAM_INVALID);
    EXPECT_EQ(zel_login_init("", 0, nullptr), LOGIN_E_ERR_PARAM_INVALID);
    EXPECT_EQ(zel_login_register_process_notifiy(nullptr), LOGIN_E_ERR_PARAM_INVALID);
    EXPECT_EQ(zel_login_register_process_notifiy_ex(nullptr), LOGIN_E_ERR_PARAM_INVALID);
}

TEST_F(LoginLifecycle, CallbackRegisteredBeforeInitIsDropped)
{
    ASSERT_EQ(zel_login_register_process_notifiy(zeltest::EventRecorder::Plain), 0u);
    ASSERT_EQ(zel_login_init("", 0, "dev"), 0u);
    LoginSetHandlerOverrideForTest(kProbeRequest, EchoHandler);
    ASSERT_EQ(MsgAsynSend(kProbeRequest, 0, 0, 0, "x", 2), 0u);
    // The worker and notify threads drain in order: an event posted after
    // the echo proves the echo was delivered (to nobody).
    ASSERT_EQ(zel_login_register_process_notifiy_ex(zeltest::EventRecorder::Extended), 0u);
    ASSERT_EQ(MsgAsynSend(kProbeRequest, 0, 0, 0, "y", 2), 0u);
    // The module calls the plain callback before the extended one. Once the extended callback has
    // the event, a plain callback that had survived init would already have been counted, so the
    // zero below needs no further wait.
    ASSERT_TRUE(Events().WaitFor(kProbeEvent, nullptr, 1, Callback::kExtended));
    EXPECT_EQ(Events().Count(kProbeEvent, Callback::kPlain), 0u);
    EXPECT_EQ(zel_login_uninit(), 0u);
}

TEST_F(LoginMainTest, BothCallbacksGetEachEventInOrderWithTheSameArguments)
{
    LoginSetHandlerOverrideForTest(kProbeRequest, EchoHandler);
    ASSERT_EQ(MsgAsynSend(kProbeRequest, 0, 0, 0, "hello", 6), 0u);
    // The wait is for the extended callback because it is called second. Waiting for the plain one
    // could return while only one of the two records exists.
    ASSERT_TRUE(Events().WaitFor(kProbeEvent, nullptr, 1, Callback::kExtended));

    const auto events = Events().All();
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0].callback, Callback::kPlain);
    EXPECT_EQ(events[1].callback, Callback::kExtended);
    for (const auto &e : events) {
        EXPECT_EQ(e.id, kProbeEvent) << "an event without a name is still delivered";
        EXPECT_EQ(e.param1, 7u);
        EXPECT_EQ(e.param2, 9u);
        EXPECT_EQ(e.text, "hello");
    }
}

TEST_F(LoginMainTest, EmptyBodiesArriveAsNull)
{
    LoginSetHandlerOverrideForTest(kProbeRequest, EchoHandler);
    ASSERT_EQ(MsgAsynSend(kProbeRequest, 0, 0, 0, nullptr, 0), 0u);
    zeltest::RecordedEvent event;
    ASSERT_TRUE(Events().WaitFor(kProbeEvent, &event));
    EXPECT_FALSE(event.hasBody);

    // The first echo has already arrived, so swapping the handler here cannot change who serves
    // the first request. The first half checks the body of an event, the second half the body a
    // handler gets.
    LoginSetHandlerOverrideForTest(kProbeRequest, RecordingHandler);
    ASSERT_EQ(MsgAsynSend(kProbeRequest, 0, 0, 0, nullptr, 0), 0u);
    ASSERT_TRUE(g_seen.calls.WaitAtLeast(1));
    EXPECT_TRUE(g_seen.nullBody);
}

TEST_F(LoginMainTest, BodyLimitIsOneMebibyteWithTheEnvelope)
{
    LoginSetHandlerOverrideForTest(kProbeRequest, RecordingHandler);
    // The buffer is one byte longer than the limit, so the send that is one byte too long still
    // has real memory behind its length. With 'a' as filler, a body that was cut or shifted would
    // not show 'F' first and 'L' last.
    std::vector<uint8_t> body(LOGIN_MSG_MAX_BODY + 1, 'a');
    body[0] = 'F';
    body[LOGIN_MSG_MAX_BODY - 1] = 'L';
    g_bodyLength = LOGIN_MSG_MAX_BODY;
    // One mebibyte is 1048576 bytes, which leaves 64 for the envelope. The huge length below would
    // wrap if those were added in 32 bits: 0xFFFFFFF0 + 64 gives 48, which looks like a tiny
    // message.
    EXPECT_EQ(LOGIN_MSG_MAX_BODY, 1048512u);
    EXPECT_EQ(MsgAsynSend(kProbeRequest, 0, 0, 0, body.data(), LOGIN_MSG_MAX_BODY + 1),
              LOGIN_E_ERR_MSG_TOO_LARGE);
    // A length near 4 GiB must not wrap past the cap.
    EXPECT_EQ(MsgAsynSend(kProbeRequest, 0, 0, 0, body.data(), 0xFFFFFFF0u), LOGIN_E_ERR_MSG_TOO_LARGE);
    ASSERT_EQ(MsgAsynSend(kProbeRequest, 0, 0, 0, body.data(), LOGIN_MSG_MAX_BODY), 0u);
    ASSERT_TRUE(g_seen.calls.WaitAtLeast(1));
    EXPECT_EQ(g_seen.firstByte.load(), 'F');
    EXPECT_EQ(g_seen.lastByte.load(), 'L');
}

TEST_F(LoginMainTest, NullBodyWithALengthFailsTheBoundedCopy)
{
    // A length of 16 is far below the size cap, so the refusal comes from the copy and has its own
    // code. Null with length 0 is accepted, as EmptyBodiesArriveAsNull shows.
    EXPECT_EQ(MsgAsynSend(kProbeRequest, 0, 0, 0, nullptr, 16), LOGIN_E_ERR_SECURE_FUNC_FAILED);
}

TEST_F(LoginMainTest, TextBodySentWithoutTerminatorArrivesTerminated)
{
    LoginSetHandlerOverrideForTest(kProbeRequest, RecordingHandler);
    const char text[] = "abcdef";
    // Only "abc" is sent, and the next byte in the source is 'd', not zero. The terminator the
    // handler depends on must therefore come from the module's own copy.
    ASSERT_EQ(MsgAsynSend(kProbeRequest, 0, 0, 0, text, 3), 0u);
    ASSERT_TRUE(g_seen.calls.WaitAtLeast(1));
    EXPECT_EQ(g_seen.text, "abc");
}

TEST_F(LoginMainTest, UnknownRequestIdsAreLoggedAndDropped)
{
    LoginSetHandlerOverrideForTest(kProbeRequest, EchoHandler);
    for (uint32_t id : {0u, 33u, 42u, 87u, 200u}) {
        EXPECT_EQ(LoginFindHandler(id), nullptr) << id;
        // Sending still returns 0 for an id without a row: the row is looked up when the request
        // is dispatched, so the sender never learns that it was dropped.
        ASSERT_EQ(MsgAsynSend(id, 0, 0, 0, nullptr, 0), 0u);
    }
    // This known request acts as a barrier. Requests are dispatched in order, so once its echo
    // arrives the five unknown ones have been dealt with, and the event count and the log can be
    // checked without a delay.
    ASSERT_EQ(MsgAsynSend(kProbeRequest, 0, 0, 0, nullptr, 0), 0u);
    ASSERT_TRUE(Events().WaitFor(kProbeEvent));
    EXPECT_EQ(Events().Events().size(), 1u) << "an unknown request produces no event";
    const std::string log = LogText();
    EXPECT_NE(log.find("not found uiMsgID. dispose seq:"), std::string::npos);
    EXPECT_NE(log.find("msg:87"), std::string::npos);
    EXPECT_NE(log.find("LOGIN_E_EVT_END"), std::string::npos) << "unnamed event logged under END";
}

TEST_F(LoginMainTest, UninitDeliversEndToTheCallbacks)
{
    // Nothing waits after this call, so uninit must not return before END has reached both
    // callbacks.
    ASSERT_EQ(zel_login_uninit(), 0u);
    EXPECT_EQ(Events().Count(LOGIN_E_EVT_END, Callback::kPlain), 1u);
    EXPECT_EQ(Events().Count(LOGIN_E_EVT_END, Callback::kExtended), 1u);
    const auto events = Events().All();
    ASSERT_FALSE(events.empty());
    // END has to be the last thing recorded; nothing may follow it to a callback.
    EXPECT_EQ(events.back().param1, 0u);
    EXPECT_FALSE(events.back().hasBody);
}

TEST(LoginCatalog, EveryRequestHasARowAndEveryEventAName)
{
// The row's name must be spelled exactly like the request's identifier. The if keeps a missing row
// an ordinary test failure instead of a null dereference.
#define CHECK_REQUEST(request)                                                                               \
    EXPECT_NE(LoginFindHandler(request), nullptr) << #request;                                               \
    if (const auto *row = LoginFindHandler(request)) {                                                       \
        EXPECT_STREQ(row->name, #request);                                                                   \
        EXPECT_NE(row->handler, nullptr) << #request;                                                        \
    }
    // The list macro applies the check to each of its entries, so a request added to the list
    // without a row fails here. Events marked as not logged must give the END name instead of
    // their own.
    LOGIN_REQUEST_LIST(CHECK_REQUEST)
#undef CHECK_REQUEST
#define CHECK_EVENT(event, logged) EXPECT_STREQ(LoginEventName(event), (logged) ? #event : "LOGIN_E_EVT_END");
    LOGIN_EVENT_LIST(CHECK_EVENT)
#undef CHECK_EVENT
}

// An event whose post fails still gives its heap blocks back: nobody else
// would free them (the sanitizer run reports a leak otherwise).
TEST_F(LoginLifecycle, FailedEventPostReleasesTheBlocksItCarries)
{
    ASSERT_EQ(zel_login_init("", 0, "dev"), 0u); // no callback: "UI_Login" does not run
    DeviceInfoResult info{};
    info.mac_count = 1;
    // The blocks come from the KESO allocator because the module, not this test, releases them
    // when the post fails.
    info.mac = static_cast<char **>(KESO_MemMallocS(sizeof(char *), 0, __LINE__, __FILE__));
    ASSERT_NE(info.mac, nullptr);
    info.mac[0] = static_cast<char *>(KESO_MemMallocS(32, 0, __LINE__, __FILE__));
    EXPECT_NE(MsgNotify(LOGIN_E_EVT_GET_DEVICE_INFO_RESULT, 0, 0, &info, sizeof(info)), 0u);
    // The caller's own record is cleared as well, so no pointer to a freed block stays behind and
    // the test must not free anything itself.
    EXPECT_EQ(info.mac, nullptr);
    EXPECT_EQ(info.mac_count, 0u);
    EXPECT_EQ(zel_login_uninit(), 0u);
}
