// The user configuration, meeting rooms, access numbers and the
// media-engine parameter text.
#include <gtest/gtest.h>

#include "auth_record.h"

#include <memory>
#include <string>

#include "readers/login_xml.h"
#include "zel_cfg.h"
#include "zel_login/codes.h"

namespace
{

using Record = zeltest::AuthRecord;
using zeltest::ReadServiceData;

// Covers the parts of an answer that belong to the user: parameters given as key and text pairs,
// the meeting rooms and access numbers, and the media-engine text that may come from two levels.
// UserList wraps parameter elements into a complete body, so a case lists only the elements it is
// about. Each body then goes through ReadServiceData, and the checks look at the record it
// returns.
std::string UserList(const std::string &elements)
{
    return R"({"userCfg":{"paramList":[)" + elements + "]}}";
}

class LoginXmlUser : public ::testing::Test
{
  protected:
    void SetUp() override { ZelClearGlobalCfg(); }
    void TearDown() override { ZelClearGlobalCfg(); }
};

TEST_F(LoginXmlUser, DefaultsOnlyWithAUserConfiguration)
{
    Record absent = ReadServiceData("{}");
    EXPECT_EQ(absent->basicCallAbility, 0u);

    // An empty list is enough to set the default of 1. What counts is that userCfg is there, as
    // the answer above without it leaves 0.
    Record empty = ReadServiceData(UserList(""));
    EXPECT_EQ(empty->basicCallAbility, 1u);
    EXPECT_EQ(empty->imDisable, 0u);
    EXPECT_EQ(empty->enableEnvCheck, 0u);
}

// Elements are applied in order, so of two legal values for one key the last one stands.
// serverCodec takes only "enable" and "disable" and ignores anything else, "Enable" included,
// whereas basicCallAbility turns "yes" into 0. A value that is not a text, like the boolean false,
// is passed over and the default of 1 remains.
TEST_F(LoginXmlUser, ParameterConversions)
{
    struct {
        const char *elements;
        // A pointer to member, so one loop can check a different field in each case. It can point
        // only to uint32_t fields.
        uint32_t LOGIN_S_AUTH_RESULT::*field;
        uint32_t expected;
    } cases[] = {
        {R"({"paramKey":"serverCodec","paramValue":"enable"})", &LOGIN_S_AUTH_RESULT::serverCodec, 1},
        {R"({"paramKey":"serverCodec","paramValue":"enable"},{"paramKey":"serverCodec","paramValue":"disable"})",
         &LOGIN_S_AUTH_RESULT::serverCodec, 0},
        {R"({"paramKey":"serverCodec","paramValue":"enable"},{"paramKey":"serverCodec","paramValue":"Enable"})",
         &LOGIN_S_AUTH_RESULT::serverCodec, 1}, // an illegal text leaves the field
        {R"({"paramKey":"basicCallAbility","paramValue":"yes"})", &LOGIN_S_AUTH_RESULT::basicCallAbility, 0},
        {R"({"paramKey":"basicCallAbility","paramValue":false})", &LOGIN_S_AUTH_RESULT::basicCallAbility, 1},
        {R"({"paramKey":"imDisable","paramValue":"true"})", &LOGIN_S_AUTH_RESULT::imDisable, 1},
        {R"({"paramKey":"enableLiteMode","paramValue":"true"})", &LOGIN_S_AUTH_RESULT::enableLiteMode, 1},
        {R"("text",{"paramKey":"onlineLinkageNotification","paramValue":"true"})",
         &LOGIN_S_AUTH_RESULT::onlineLinkageNotification, 1},
    };
    for (const auto &c : cases) {
        Record r = ReadServiceData(UserList(c.elements));
        EXPECT_EQ(r.get()->*c.field, c.expected) << c.elements;
    }
}

TEST_F(LoginXmlUser, RoomListIsAsLongAsTheArray)
{
    std::string rooms;
    for (int i = 0; i < 300; ++i) {
        rooms += std::string(i ? "," : "") + R"({"id":"r)" + std::to_string(i) + R"(","status":2})";
    }
    // One character more than char[32] can hold next to its terminator.
    const std::string tooLongConfId(32, '9');
    // 300 plain rooms and one with members that cannot be used. The access numbers are a text
    // instead of a list, which must not disturb the rooms.
    Record r = ReadServiceData(
        R"({"vmrCfgList":[)" + rooms + R"(,{"vmrConfId":")" + tooLongConfId +
        R"(","vmrName":"kept","status":-1,"startConfWithoutHost":1}],"accessNumberCfgList":"none"})");
    // Unlike the site table, this list has no fixed limit. The assertion guards the access to
    // entry 300 below.
    ASSERT_EQ(r->num_of_vmr, 301u);
    EXPECT_STREQ(r->vmrCfgList[299].id, "r299");
    EXPECT_EQ(r->vmrCfgList[299].status, 2u);
    EXPECT_STREQ(r->vmrCfgList[300].vmrConfId, "") << "32 characters do not fit char[32]";
    // A text that does not fit costs only its own field: the room stays in the list and its name
    // is read.
    EXPECT_STREQ(r->vmrCfgList[300].vmrName, "kept");
    // -1 does not fit an unsigned field, and in the next line the number 1 is not a boolean, so
    // both fields keep their 0.
    EXPECT_EQ(r->vmrCfgList[300].status, 0u);
    EXPECT_EQ(r->vmrCfgList[300].startConfWithoutHost, 0u);
    EXPECT_EQ(r->num_of_access_number, 0u);
    EXPECT_EQ(r->accessNumberCfgList, nullptr);

    Record none = ReadServiceData(R"({"vmrCfgList":[]})");
    EXPECT_EQ(none->num_of_vmr, 0u);
    EXPECT_EQ(none->vmrCfgList, nullptr) << "no list for an empty array";
    EXPECT_EQ(JsonParseUSGVmrCfgInfo(Json::Value(Json::objectValue), nullptr), LOGIN_E_ERR_PARAM_INVALID);
    EXPECT_EQ(JsonParseUSGAccessNumberCfgInfo(Json::Value(Json::objectValue), nullptr),
              LOGIN_E_ERR_PARAM_INVALID);
}

// The user's text wins if it is not empty; an empty or missing one lets the corporate text
// through. Within one level the last element with the key stands. If no level gives a text, the
// pointer stays null.
TEST_F(LoginXmlUser, MediaEngineTextFromUserThenCorporateLevel)
{
    // Only the member, without outer braces, so that the cases can put it in front of a user
    // configuration or use it alone.
    const std::string corp =
        R"("corpCfg":{"paramList":[{"paramKey":"corpQAXConfig","paramValue":"corp-text"}]})";
    struct {
        std::string body;
        const char *expected;
    } cases[] = {
        {"{" + corp + R"(,"userCfg":{"paramList":[{"paramKey":"userQAXConfig","paramValue":"user-text"}]}})",
         "user-text"},
        {"{" + corp + R"(,"userCfg":{"paramList":[{"paramKey":"userQAXConfig","paramValue":""}]}})",
         "corp-text"},
        {"{" + corp + "}", "corp-text"},
        {R"({"userCfg":{"paramList":[{"paramKey":"userQAXConfig","paramValue":"a"},)"
         R"({"paramKey":"userQAXConfig","paramValue":"b"}]}})",
         "b"},
        {R"({"userCfg":{"paramList":[{"paramKey":"userQAXConfig","paramValue":5}]}})", nullptr},
    };
    for (const auto &c : cases) {
        Record r = ReadServiceData(c.body);
        // Null is a case of its own and means that no text was found, which is not the same as an
        // empty text.
        if (c.expected == nullptr) {
            EXPECT_EQ(r->qaxVqeParam, nullptr) << c.body;
        } else {
            ASSERT_NE(r->qaxVqeParam, nullptr) << c.body;
            EXPECT_STREQ(r->qaxVqeParam, c.expected) << c.body;
        }
    }
}

TEST_F(LoginXmlUser, WebinarRoomsOnlyCountWhetherThereAreAny)
{
    EXPECT_EQ(ReadServiceData(R"({"webInarVmrCfgList":[]})")->hasWebinarVmr, 0u);
    // The entry is an empty object and still counts, because only the length of the array matters.
    // The object in the next line has a member but is not an array, so it gives 0.
    EXPECT_EQ(ReadServiceData(R"({"webInarVmrCfgList":[{}]})")->hasWebinarVmr, 1u);
    EXPECT_EQ(ReadServiceData(R"({"webInarVmrCfgList":{"a":1}})")->hasWebinarVmr, 0u);
}

} // namespace
