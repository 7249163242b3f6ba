// The region and device-resource readers over the answers' edge cases.
#include <gtest/gtest.h>

#include <cstring>

#include "readers/login_xml_network.h"

namespace
{

TEST(RegionReader, ReturnCodeAndForms)
{
    // form selects where the reader looks: the top level of the answer or its "data" object.
    struct Case {
        const char *body;
        uint32_t form;
        uint32_t result;
        const char *region;
        const char *uuid;
    };
    // A returnCode of 7 becomes the result and the address is left unread. As a text, or as
    // 4294967296, one past the uint32_t range, it is ignored and the address is read. The two
    // forms never mix: the top form leaves uuid empty even if "data" has one, and the data form
    // expects the name regionIP, not region_ip.
    const Case cases[] = {
        {R"({"returnCode":7,"region_ip":"x"})", LOGIN_REGION_FORM_TOP, 7, "", ""},
        {R"({"region_ip":"10.0.0.1","uuid":"u"})", LOGIN_REGION_FORM_TOP, 0, "10.0.0.1", "u"},
        {R"({"returnCode":"7","region_ip":"10.0.0.1"})", LOGIN_REGION_FORM_TOP, 0, "10.0.0.1", ""},
        {R"({"returnCode":4294967296,"region_ip":"10.0.0.1"})", LOGIN_REGION_FORM_TOP, 0, "10.0.0.1", ""},
        {R"({"region_ip":"top","data":{"regionIP":"in-data","uuid":"d"}})", LOGIN_REGION_FORM_TOP, 0, "top",
         ""},
        {R"({"region_ip":"top","data":{"regionIP":"in-data","uuid":"d"}})", LOGIN_REGION_FORM_DATA, 0,
         "in-data", "d"},
        {R"({"data":{"region_ip":"wrong-name"}})", LOGIN_REGION_FORM_DATA, 0, "", ""},
        {R"({"region_ip":5})", LOGIN_REGION_FORM_TOP, 0, "", ""},
        {"not json", LOGIN_REGION_FORM_TOP, LOGIN_E_ERR_JSON_PARSE_FAILED, "", ""},
        {"[1]", LOGIN_REGION_FORM_TOP, LOGIN_E_ERR_JSON_PARSE_FAILED, "", ""},
    };
    for (const Case &c : cases) {
        LOGIN_S_REGION_INFO info{};
        EXPECT_EQ(JsonParseRegionInfoRes(c.body, &info, c.form), c.result) << c.body;
        EXPECT_STREQ(info.region_ip, c.region) << c.body;
        EXPECT_STREQ(info.uuid, c.uuid) << c.body;
    }
    // A missing record is reported with the parse-failure code, although the body itself is valid
    // JSON.
    EXPECT_EQ(JsonParseRegionInfoRes("{}", nullptr, 0), LOGIN_E_ERR_JSON_PARSE_FAILED);
}

TEST(DeviceResourceReader, ErrorCodes)
{
    struct Case {
        const char *body;
        uint32_t result;
    };
    // "USG.10404" is decoded as 200000000 + 10404. This reader accepts that prefix, which most
    // guest readers reject as an invalid parameter.
    const Case cases[] = {
        {R"({"error_code":"USG.10404","conf_status":3})", 200010404},
        {R"({"error_code":12,"conf_status":3})", LOGIN_E_ERR_JSON_PARSE_FAILED},
        {R"({"error_code":null,"conf_status":3})", 0},
        {"{", LOGIN_E_ERR_JSON_PARSE_FAILED},
    };
    for (const Case &c : cases) {
        LOGIN_S_DEVICE_RESOURCE r{};
        EXPECT_EQ(JsonParseDeviceResourceRes(c.body, &r), c.result) << c.body;
        // conf_status is filled on success alone. The rejected rows that carry a 3 must leave the
        // zero of the fresh record, so a caller never sees data from an error answer.
        EXPECT_EQ(r.conf_status, c.result == 0 ? 3u : 0u) << c.body;
    }
}

TEST(DeviceResourceReader, DerivedFlags)
{
    struct Case {
        const char *body;
        uint32_t available, has_vmr, notify, share;
        const char *vmr_id;
    };
    // A call is available only if status is the number 0; a missing status, the text "0" and 1 all
    // give 0. has_vmr needs both id and vmr_id, yet the text copied is id: the first row gives
    // "s1" with the flag at 0. Any notify number shown here, such as 2, becomes 1, while the text
    // "1" gives 0. Sharing needs a real boolean, so 1 gives 0.
    const Case cases[] = {
        {R"({"special_vmr":{"id":"s1"},"conf_call":{}})", 0, 0, 0, 0, "s1"},
        {R"({"special_vmr":{"id":"s1","vmr_id":"9"},"conf_call":{"status":0}})", 1, 1, 0, 0, "s1"},
        {R"({"special_vmr":{"id":null,"vmr_id":"9"},"conf_call":{"status":"0"}})", 0, 0, 0, 0, ""},
        {R"({"special_vmr":"x","conf_call":{"status":1},"res_expire_notify":2,"enableShareVmr":true})", 0, 0,
         1, 1, ""},
        {R"({"res_expire_notify":"1","enableShareVmr":1})", 0, 0, 0, 0, ""},
    };
    for (const Case &c : cases) {
        LOGIN_S_DEVICE_RESOURCE r{};
        // A failed parse ends the whole test, since the flags of an unread record would say
        // nothing.
        ASSERT_EQ(JsonParseDeviceResourceRes(c.body, &r), 0u) << c.body;
        EXPECT_EQ(r.conf_call_available, c.available) << c.body;
        EXPECT_EQ(r.has_special_vmr, c.has_vmr) << c.body;
        EXPECT_EQ(r.res_expire_notify, c.notify) << c.body;
        EXPECT_EQ(r.enable_share_vmr, c.share) << c.body;
        EXPECT_STREQ(r.special_vmr_id, c.vmr_id) << c.body;
    }
}

} // namespace
