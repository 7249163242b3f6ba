// An authentication result record owned by a test: released with
// FreeAuthUserData (which checks that every heap member goes exactly once
// under the sanitizers), then deleted.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>

#include "readers/login_xml.h"
#include "zel_login/models.h"

namespace zeltest
{

struct AuthRecordDeleter {
    void operator()(LOGIN_S_AUTH_RESULT *r) const
    {
        FreeAuthUserData(r);
        delete r;
    }
};
using AuthRecord = std::unique_ptr<LOGIN_S_AUTH_RESULT, AuthRecordDeleter>;

inline AuthRecord NewAuthRecord()
{
    return AuthRecord(new LOGIN_S_AUTH_RESULT());
}

// Reads a service-data answer into a new record; the reader's result must
// be `expected`.
inline AuthRecord ReadServiceData(const std::string &body, uint32_t expected = 0)
{
    AuthRecord r = NewAuthRecord();
    EXPECT_EQ(JsonParseUSGUserServiceData(body.c_str(), r.get()), expected);
    return r;
}

} // namespace zeltest
