// The public names and texts of requests, events and result codes: one
// catalogue behind them, never a null string, and texts that say what a
// failure means.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "core/login_catalog.h"
#include "zel_login/zel_login.h"

namespace
{

// Wraps the C text in a std::string so that the tests can use size, back, find and set insertion
// on it. Building a std::string from a null pointer is undefined, so each use here relies on the
// lookup returning a real text for whatever code it is given.
std::string Text(uint32_t code)
{
    return zel_login_result_text(code);
}

} // namespace

// The list macros expand to one group of checks per entry, so an entry added to a list is covered
// without an edit here. The # operator takes the identifier as written in the list, which ties the
// public name to the spelling of the constant.
TEST(LoginCatalog, EveryCodeEventAndRequestHasItsOwnNameAndACodeAText)
{
    // Insertion reports false in its second member when the text is already present, which is how
    // two codes with the same wording are found.
    std::set<std::string> texts;
// The list's own text argument is ignored on purpose: the checks go through the exported function,
// so they cover the lookup as well as the wording.
#define CHECK_RESULT(code, text)                                                                             \
    EXPECT_STREQ(zel_login_result_name(code), #code);                                                        \
    EXPECT_GT(Text(code).size(), 20u) << #code;                                                              \
    EXPECT_EQ(Text(code).back(), '.') << #code << ": one sentence";                                          \
    EXPECT_TRUE(texts.insert(Text(code)).second) << #code << " shares its text";
    LOGIN_RESULT_LIST(CHECK_RESULT)
#undef CHECK_RESULT
#define CHECK_EVENT(event, logged, release) EXPECT_STREQ(zel_login_event_name(event), #event);
    LOGIN_EVENT_LIST(CHECK_EVENT)
#undef CHECK_EVENT
#define CHECK_REQUEST(request, handler) EXPECT_STREQ(zel_login_request_name(request), #request);
#define CHECK_PENDING(request) EXPECT_STREQ(zel_login_request_name(request), #request);
    LOGIN_REQUEST_LIST(CHECK_REQUEST, CHECK_PENDING)
#undef CHECK_PENDING
#undef CHECK_REQUEST
}

// Pins one key phrase per code instead of the whole sentence, so a text may be reworded as long as
// the phrase survives. The search is case-sensitive: "Sending" has to keep its capital.
TEST(LoginCatalog, TransferResultsAndTimeOutSayWhatHappened)
{
    const struct {
        uint32_t code;
        const char *phrase;
    } cases[] = {
        {LOGIN_E_ERR_HTTP_RESULT_105, "refused"},
        {LOGIN_E_ERR_HTTP_RESULT_26, "host name could not be resolved"},
        {LOGIN_E_ERR_HTTP_RESULT_300, "certificate is not trusted"},
        {LOGIN_E_ERR_HTTP_RESULT_301, "CA file is missing or unreadable"},
        {LOGIN_E_ERR_HTTP_RESULT_304, "does not name the host"},
        {LOGIN_E_ERR_HTTP_RESULT_305, "pinned key"},
        {LOGIN_E_ERR_HTTP_RESULT_135, "TLS handshake"},
        {LOGIN_E_ERR_HTTP_RESULT_160, "proxy"},
        {LOGIN_E_ERR_HTTP_RESULT_106, "Sending"},
        {LOGIN_E_ERR_HTTP_RESULT_107, "Receiving"},
        {LOGIN_E_ERR_TIMEOUT, "time limit"},
        {LOGIN_E_ERR_UNAUTHORIZED, "credentials"},
    };
    for (const auto &c : cases) {
        EXPECT_NE(Text(c.code).find(c.phrase), std::string::npos) << zel_login_result_name(c.code);
    }
}

TEST(LoginCatalog, ServiceCodesSayWhichPartOfTheServiceAndUnknownValuesGetEmptyNames)
{
    EXPECT_NE(Text(200010401u).find("gateway"), std::string::npos);
    EXPECT_NE(Text(100000417u).find("conference management"), std::string::npos);
    EXPECT_EQ(Text(0), "Success.");
    EXPECT_STREQ(zel_login_result_name(LOGIN_E_AUTH_NO_REQUEST), "LOGIN_E_AUTH_NO_REQUEST")
        << "the result of type 22 with an empty token cache has a name";
    // Having a text does not imply having a name: zero reads "Success." and the two service codes
    // above name their part of the service, yet their names are empty strings. A caller that logs
    // the name should expect "".
    for (uint32_t code : {0u, 200010401u, 100000417u, 412100027u, 414100057u, 0xFFFFFFFFu}) {
        EXPECT_STREQ(zel_login_result_name(code), "") << code;
        EXPECT_FALSE(Text(code).empty()) << code;
    }
    EXPECT_NE(Text(412100027u).find("Unknown"), std::string::npos) << "a gap of the module's range";
    // Both lookups get the same ids, so a value outside the catalogue must give an empty string
    // from the request side and from the event side.
    for (uint32_t id : {0u, 33u, 87u, 0x8F000002u, 0x8F00007Au}) {
        EXPECT_STREQ(zel_login_request_name(id), "") << id;
        EXPECT_STREQ(zel_login_event_name(id), "") << id;
    }
}
