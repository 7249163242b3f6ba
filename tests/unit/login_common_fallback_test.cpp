// URL splitting for the address fallback: prefix + host + rest gives the URL
// back, the host comes bare (IPv6 without brackets), so a host can be
// swapped for a domain or a bracketed address.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "http/login_common.h"

namespace
{

TEST(LoginCommonFallback, SplitsUrlAroundTheHost)
{
    struct Row {
        const char *url;
        const char *prefix;
        const char *host;
        const char *rest;
    };
    const Row rows[] = {
        {"https://usg.test.invalid:443/v1/usg/acs/auth?x=1", "https://", "usg.test.invalid",
         ":443/v1/usg/acs/auth?x=1"},
        {"https://192.0.2.7/v1", "https://", "192.0.2.7", "/v1"},
        {"https://[2001:db8::5]:8443/v1", "https://", "2001:db8::5", ":8443/v1"},
        {"https://user@host.example/p", "https://user@", "host.example", "/p"},
    };
    for (const Row &row : rows) {
        std::string prefix, host, rest;
        ASSERT_EQ(GetLoginHostName(row.url, &prefix, &host, &rest), 0u) << row.url;
        EXPECT_EQ(prefix, row.prefix) << row.url;
        EXPECT_EQ(host, row.host) << row.url;
        EXPECT_EQ(rest, row.rest) << row.url;
    }
    std::string prefix, host, rest;
    EXPECT_NE(GetLoginHostName("not a url", &prefix, &host, &rest), 0u);
    EXPECT_NE(GetLoginHostName(nullptr, &prefix, &host, &rest), 0u);
}

TEST(LoginCommonFallback, UnparsableUrlIsAPlainFailure)
{
    tagHTTP_REQUEST record{};
    std::snprintf(record.url, sizeof(record.url), "%s", "https:///nohost");
    EXPECT_EQ(commonHttpSynEx(&record, 443, 0, LOGIN_HTTP_HANDLE_PLAIN),
              static_cast<uint32_t>(ZEL_HTTP_E_FAILED));
}

} // namespace
