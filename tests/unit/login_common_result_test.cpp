// Result mapping: the transfer-result and status tables, the family
// mappers, GetReturnCode's order of rules and the retry-after header.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <vector>

#include "http/login_common.h"
#include "zel_cfg.h"
#include "zel_login/codes.h"

namespace
{

// One table row: the raw transfer result and the module code expected for it.
struct Case {
    uint32_t in;
    uint32_t want;
};

// Runs one table through four mappers, since they must agree on a failed transfer before any of
// their own status rules apply.
TEST(LoginCommonResult, TransferResultTable)
{
    // Several inputs share a code: 135 and 156 both give the 135 code, while 161 and 308 fall back
    // to the general failure. 143 lies between 135 and 156 but keeps its own code, so those two
    // cannot be merged into a range.
    const Case cases[] = {
        {0, 0},
        {2, LOGIN_E_ERR_HTTP_FAILED},
        {3, LOGIN_E_ERR_PARAM_INVALID},
        {7, LOGIN_E_ERR_MALLOC_FAILED},
        {26, LOGIN_E_ERR_HTTP_RESULT_26},
        {105, LOGIN_E_ERR_HTTP_RESULT_105},
        {106, LOGIN_E_ERR_HTTP_RESULT_106},
        {107, LOGIN_E_ERR_HTTP_RESULT_107},
        {128, LOGIN_E_ERR_TIMEOUT},
        {135, LOGIN_E_ERR_HTTP_RESULT_135},
        {156, LOGIN_E_ERR_HTTP_RESULT_135},
        {143, LOGIN_E_ERR_HTTP_RESULT_143},
        {160, LOGIN_E_ERR_HTTP_RESULT_160},
        {161, LOGIN_E_ERR_HTTP_FAILED},
        {300, LOGIN_E_ERR_HTTP_RESULT_300},
        {301, LOGIN_E_ERR_HTTP_RESULT_301},
        {304, LOGIN_E_ERR_HTTP_RESULT_304},
        {306, LOGIN_E_ERR_HTTP_RESULT_306},
        {307, LOGIN_E_ERR_MSG_TOO_LARGE},
        {308, LOGIN_E_ERR_HTTP_FAILED},
        {LOGIN_E_ERR_LOGIN_INTERRUPTED, LOGIN_E_ERR_LOGIN_INTERRUPTED},
        // A send that never started returns the module's own code: a failed
        // allocation or a refused URL is not a failed transfer.
        {LOGIN_E_ERR_MALLOC_FAILED, LOGIN_E_ERR_MALLOC_FAILED},
        {LOGIN_E_ERR_PARAM_INVALID, LOGIN_E_ERR_PARAM_INVALID},
        {static_cast<uint32_t>(-1), LOGIN_E_ERR_HTTP_FAILED},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(LoginTransResultToErrno(c.in), c.want) << "transfer result " << c.in;
        // Every mapper applies the same table first, whatever the status.
        EXPECT_EQ(GetErrnoFromHttpRetExt(c.in, 200), c.want) << c.in;
        // Zero is left out because the status and the body decide then: GetReturnCode with result
        // 0, status 200 and no body gives LOGIN_E_ERR_PARAM_INVALID, not 0.
        if (c.in != 0) {
            // With a transfer result of 0, status 429 here would give the too-many-requests code
            // and 503 in the next call would give 0. Getting the table's value instead shows that
            // the transfer result outranks the status.
            EXPECT_EQ(TryGetErrnoFromHttpRetExt(c.in, 429), c.want) << c.in;
            EXPECT_EQ(TryLoginGetErrnoExt(c.in, 503), c.want) << c.in;
            EXPECT_EQ(GetReturnCode(c.in, 200, nullptr, 0), c.want) << c.in;
        }
    }
}

// The transfer result is 0 throughout, so the status alone decides. The strict mapper accepts 200
// and nothing else in the table, the second one reports 429, 500 and 503, and the third reports
// just 429. A 0 means that the mapper raises no error, not that the request succeeded: 404 gives 0
// in two of the families.
TEST(LoginCommonResult, StatusRulesPerFamily)
{
    struct Row {
        uint32_t status;
        uint32_t strict;   // GetErrnoFromHttpRetExt
        uint32_t tryget;   // TryGetErrnoFromHttpRetExt
        uint32_t trylogin; // TryLoginGetErrnoExt
    };
    const Row rows[] = {
        {200, 0, 0, 0},
        {201, LOGIN_E_ERR_HTTP_FAILED, 0, 0},
        {302, LOGIN_E_ERR_REDIRECT, 0, 0},
        {401, LOGIN_E_ERR_UNAUTHORIZED, 0, 0},
        {403, LOGIN_E_ERR_UNAUTHORIZED, 0, 0},
        {404, LOGIN_E_ERR_HTTP_FAILED, 0, 0},
        {412, LOGIN_E_ERR_PRECONDITION_FAILED, 0, 0},
        {423, LOGIN_E_ERR_LOCKED, 0, 0},
        {429, LOGIN_E_ERR_TOO_MANY_REQUESTS, LOGIN_E_ERR_TOO_MANY_REQUESTS, LOGIN_E_ERR_TOO_MANY_REQUESTS},
        {499, LOGIN_E_ERR_HTTP_FAILED, 0, 0},
        {500, LOGIN_E_ERR_HTTP_FAILED, LOGIN_E_ERR_SERVER_ERROR, 0},
        {503, LOGIN_E_ERR_HTTP_FAILED, LOGIN_E_ERR_SERVER_ERROR, 0},
        {504, LOGIN_E_ERR_HTTP_FAILED, 0, 0},
    };
    for (const Row &r : rows) {
        EXPECT_EQ(GetErrnoFromHttpRetExt(0, r.status), r.strict) << r.status;
        EXPECT_EQ(TryGetErrnoFromHttpRetExt(0, r.status), r.tryget) << r.status;
        EXPECT_EQ(TryLoginGetErrnoExt(0, r.status), r.trylogin) << r.status;
    }
}

// A body in heap memory as the transfer library hands it over (its blocks
// are released with zel_http_free, i.e. the C heap).
char *Body(const char *text)
{
    // strdup allocates with malloc, so the block can be released by GetReturnCode or by
    // LoginFreeHttpBody.
    return strdup(text);
}

// The rows fix the precedence: 429 wins with or without a body, then a missing body is an invalid
// parameter, then 502 is a server error although its body is not JSON. Otherwise the error code in
// the body counts: "USG.10401" becomes 200000000 + 10401 = 200010401.
TEST(LoginCommonResult, GetReturnCodeOrderOfRules)
{
    const char *usg_error = R"({"error_code":"USG.10401","error_msg":"bad","request_id":"r1"})";
    struct Row {
        uint32_t status;
        const char *body; // null: no body
        uint32_t want;
    };
    const Row rows[] = {
        {200, "{}", 0},
        {200, nullptr, LOGIN_E_ERR_PARAM_INVALID}, // no body is never success
        {404, nullptr, LOGIN_E_ERR_PARAM_INVALID}, // status table not applied
        {429, nullptr, LOGIN_E_ERR_TOO_MANY_REQUESTS},
        {429, usg_error, LOGIN_E_ERR_TOO_MANY_REQUESTS},
        {401, usg_error, 200010401},
        {502, "<html>bad gateway</html>", LOGIN_E_ERR_SERVER_ERROR},
        {504, "<html>timeout</html>", LOGIN_E_ERR_JSON_PARSE_FAILED},
        {401, R"({"error_code":"USG.1","error_msg":"x"})", LOGIN_E_ERR_JSON_PARSE_FAILED},
    };
    for (const Row &r : rows) {
        // Both flag values must give the same code; the flag affects who releases the body. A
        // fresh copy is made per run because the call may free it.
        for (uint32_t free_flag : {0u, 1u}) {
            char *body = r.body ? Body(r.body) : nullptr;
            EXPECT_EQ(GetReturnCode(0, r.status, &body, free_flag), r.want) << r.status << " " << free_flag;
            // The body stays with the caller on success or without the flag.
            bool freed = free_flag != 0 && r.want != 0 && r.body != nullptr;
            // The pointer is null if the call released the body or if there was none. With flag 1,
            // the 401 row ends with null, while the 200 row with "{}" keeps its body.
            EXPECT_EQ(body == nullptr, freed || r.body == nullptr) << r.status;
            // Releases a body that was left with the caller. Rows without a body and rows already
            // freed come here with a null pointer.
            LoginFreeHttpBody(&body);
        }
    }
}

TEST(LoginCommonResult, RetryAfterHeader)
{
    tagHTTP_HEADER headers[3];
    std::memset(headers, 0, sizeof(headers));
    std::strcpy(headers[0].name, "Content-Type");
    std::strcpy(headers[0].value, "application/json");
    // The odd capitals show that header names are compared without regard to case.
    std::strcpy(headers[1].name, "ReTrY-AfTeR");
    std::strcpy(headers[1].value, "17");
    std::strcpy(headers[2].name, "retry-after");
    std::strcpy(headers[2].value, "99");

    // Starts at a value that no header holds, so a write to the output can be told from none.
    uint32_t seconds = 5;
    EXPECT_EQ(GetRetryTimeFromHeader(headers, 3, &seconds), 1u);
    EXPECT_EQ(seconds, 17u); // the first match wins

    std::strcpy(headers[1].value, "soon");
    // A count of 2 hides the third entry, so its 99 cannot stand in for the unusable text. The
    // return value says that the header was found, not that it held a usable number.
    EXPECT_EQ(GetRetryTimeFromHeader(headers, 2, &seconds), 1u);
    EXPECT_EQ(seconds, 0u); // not a number: whatever the conversion makes of it

    seconds = 5;
    // Without a match, a null array or a zero count the call returns 0 and leaves the output
    // alone, so the 5 set above must survive all three calls.
    EXPECT_EQ(GetRetryTimeFromHeader(headers, 1, &seconds), 0u);
    EXPECT_EQ(GetRetryTimeFromHeader(nullptr, 3, &seconds), 0u);
    EXPECT_EQ(GetRetryTimeFromHeader(headers, 0, &seconds), 0u);
    EXPECT_EQ(seconds, 5u);
}

// Receives alerts through the callback's user pointer; last is a copy, so it can be read after the
// callback has returned.
struct AlertSink {
    int calls = 0;
    ZEL_CFG_TRANSFER_ALERT_S last{};
};

void OnAlert(uint32_t id, const void *record, uint32_t size, void *user)
{
    auto *sink = static_cast<AlertSink *>(user);
    // Counted before the checks, because a failed ASSERT leaves the function and a malformed alert
    // should still show up in the count. The size check in turn keeps the copy below from running
    // with a wrong length.
    ++sink->calls;
    ASSERT_EQ(id, static_cast<uint32_t>(CFG_TRANSFER_ALERT));
    ASSERT_EQ(size, sizeof(ZEL_CFG_TRANSFER_ALERT_S));
    std::memcpy(&sink->last, record, size);
}

TEST(LoginCommonResult, TransferAlertOnlyFor304)
{
    AlertSink sink;
    ZelRegisterGlobalCfgCallback(CFG_TRANSFER_ALERT, OnAlert, &sink);
    // 25 characters of address plus 600 of path make 625, more than the record's url field holds.
    // The copy is expected to keep the first 511 characters.
    std::string long_url = "https://usg.test.invalid/" + std::string(600, 'a');
    LoginRaiseTransferAlert(long_url.c_str(), 128);
    EXPECT_EQ(sink.calls, 0);
    LoginRaiseTransferAlert(long_url.c_str(), 304);
    ASSERT_EQ(sink.calls, 1);
    EXPECT_EQ(sink.last.result, 304u);
    EXPECT_EQ(std::strlen(sink.last.url), 511u);
    EXPECT_EQ(std::string(sink.last.url), long_url.substr(0, 511));
    for (uint8_t b : sink.last.zero) {
        EXPECT_EQ(b, 0);
    }
    // The sink lives on this test's stack, so the callback must not stay registered: a later alert
    // would write through a dangling pointer.
    ZelRegisterGlobalCfgCallback(CFG_TRANSFER_ALERT, nullptr, nullptr);
}

} // namespace
