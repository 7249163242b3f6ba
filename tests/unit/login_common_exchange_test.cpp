// The exchange without a server: the answer owns what a send left in its
// record across moves, and a request that does not fit is refused before
// anything is sent, with a code that stays the module's own.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>

#include "http/login_common_exchange.h"
#include "zel_login/codes.h"

namespace
{

char *LibraryText(const char *text)
{
    char *copy = static_cast<char *>(std::malloc(std::strlen(text) + 1));
    std::strcpy(copy, text);
    return copy;
}

uint32_t NeverCalled(ZEL_HTTP_HANDLE, uint32_t, const HTTP_RESPONSE_S *, uint32_t)
{
    ADD_FAILURE() << "a refused request has no completion";
    return 0;
}

TEST(LoginCommonExchange, AnswerOwnsBodyAndHeadersAcrossMoves)
{
    tagHTTP_REQUEST record;
    std::memset(&record, 0, sizeof(record));
    record.resp_body = LibraryText("{\"accessToken\":\"secret\"}");
    record.resp_body_len = static_cast<uint32_t>(std::strlen(record.resp_body));
    record.resp_headers = static_cast<tagHTTP_HEADER *>(std::calloc(1, sizeof(tagHTTP_HEADER)));
    std::strcpy(record.resp_headers[0].name, "Retry-After");
    std::strcpy(record.resp_headers[0].value, "7");
    record.resp_header_count = 1;
    record.status = 429;
    std::strcpy(record.request_id, "0123456789abcdef0123456789abcdef");
    std::strcpy(record.host_used, "[::1]");
    std::strcpy(record.local_ip, "::1");

    LoginAnswer answer;
    answer.TakeFrom(&record);
    EXPECT_EQ(record.resp_body, nullptr);
    EXPECT_EQ(record.resp_headers, nullptr);
    EXPECT_EQ(answer.RetryAfter(), 7u);

    LoginAnswer moved(std::move(answer));
    EXPECT_EQ(answer.body(), nullptr);
    EXPECT_EQ(answer.headers(), nullptr);
    EXPECT_EQ(answer.status(), 0u);
    EXPECT_STREQ(moved.body(), "{\"accessToken\":\"secret\"}");
    EXPECT_STREQ(moved.host_used(), "[::1]");
    EXPECT_STREQ(moved.local_ip(), "::1");
    EXPECT_STREQ(moved.request_id(), "0123456789abcdef0123456789abcdef");

    // A body handed on leaves the answer; the headers go with the answer
    // (the leak check of the sanitizer run sees both).
    char *body = moved.TakeBody();
    EXPECT_EQ(moved.body(), nullptr);
    LoginFreeHttpBody(&body);
    answer = std::move(moved);
    EXPECT_EQ(answer.header_count(), 1u);
}

TEST(LoginCommonExchange, UrlThatDoesNotFitIsRefusedBeforeTheSend)
{
    for (ZEL_HTTP_ASYN_CB callback : {static_cast<ZEL_HTTP_ASYN_CB>(nullptr), &NeverCalled}) {
        LoginRequest request;
        request.url = "https://gw.test:443/" + std::string(LOGIN_URL_SIZE, 'p');
        request.callback = callback;
        LoginAnswer answer;
        const uint32_t sent = LoginExchange(request, &answer);
        EXPECT_EQ(sent, LOGIN_E_ERR_PARAM_INVALID);
        EXPECT_STREQ(answer.request_id(), "");
        EXPECT_EQ(LoginAnswerCode(sent, answer), LOGIN_E_ERR_PARAM_INVALID);
    }
}

} // namespace
