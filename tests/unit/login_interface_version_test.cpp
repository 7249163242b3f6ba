// The version the header names is the version the library reports, and the
// run-time text names the libraries underneath.
#include <gtest/gtest.h>

#include <string>

#include "zel_login/zel_login.h"

TEST(LoginInterfaceVersion, HeaderNumbersMatchTheRunTimeText)
{
    const std::string numbers = std::to_string(ZEL_LOGIN_VERSION_MAJOR) + "." +
                                std::to_string(ZEL_LOGIN_VERSION_MINOR) + "." +
                                std::to_string(ZEL_LOGIN_VERSION_PATCH);
    EXPECT_EQ(numbers, ZEL_LOGIN_VERSION_STRING);
    const char *first = zel_login_version();
    const std::string text = first;
    EXPECT_EQ(text.rfind(std::string("zel_login/") + ZEL_LOGIN_VERSION_STRING + " libcurl/", 0), 0u) << text;
    EXPECT_NE(text.find(" OpenSSL/"), std::string::npos) << text;
    EXPECT_NE(text.find(" jsoncpp/"), std::string::npos) << text;
    EXPECT_NE(text.find(" simdjson/"), std::string::npos) << text;
    EXPECT_EQ(first, zel_login_version()) << "one static text";
}
