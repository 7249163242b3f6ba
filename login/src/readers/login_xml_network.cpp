// login_xml_network.cpp - the region and device-resource answers.
#include "readers/login_xml_network.h"

#include <cstddef>

#include "core/login_log.h"
#include "readers/login_xml.h"

namespace
{

// The members of the device-resource answer that map one to one.
const JsonFieldRow kDeviceResourceRows[] = {
    JSON_ROW("conf_call", "expire_date", Text, LOGIN_S_DEVICE_RESOURCE, conf_call_expire_date, None, ""),
    JSON_ROW("special_vmr", "id", Text, LOGIN_S_DEVICE_RESOURCE, special_vmr_id, None, ""),
    JSON_ROW("special_vmr", "vmr_id", Text, LOGIN_S_DEVICE_RESOURCE, vmr_id, None, ""),
    JSON_ROW("special_vmr", "expire_date", Text, LOGIN_S_DEVICE_RESOURCE, special_vmr_expire_date, None, ""),
    JSON_ROW("special_vmr", "gust_pwd", Text, LOGIN_S_DEVICE_RESOURCE, gust_pwd, None, ""),
    JSON_ROW("special_vmr", "max_parties", UInt32, LOGIN_S_DEVICE_RESOURCE, max_parties, None, ""),
    JSON_ROW("special_vmr", "duration", UInt32, LOGIN_S_DEVICE_RESOURCE, duration, None, ""),
    JSON_ROW("special_vmr", "status", UInt32, LOGIN_S_DEVICE_RESOURCE, special_vmr_status, None, ""),
    JSON_ROW("access_res", "status", UInt32, LOGIN_S_DEVICE_RESOURCE, access_res_status, None, ""),
    JSON_ROW("access_res", "expire_date", Text, LOGIN_S_DEVICE_RESOURCE, access_res_expire_date, None, ""),
    JSON_ROW(nullptr, "conf_status", UInt32, LOGIN_S_DEVICE_RESOURCE, conf_status, None, ""),
};

// The first call builds the table from the rows and later calls reuse it. The language makes this
// construction thread-safe, so concurrent first readers share one finished table.
const JsonFieldTable &DeviceResourceTable()
{
    static const JsonFieldTable table(kDeviceResourceRows);
    return table;
}

// True when `value` is an integer equal to `expected`.
bool IntegerIs(JsonView value, int64_t expected)
{
    return value.isInt64() && value.asInt64() == expected;
}

} // namespace

// Works in two stages: the return code decides first, and the record is touched only when that
// code is 0. On any other result the caller finds no new data in it.
uint32_t JsonParseRegionInfoRes(const char *body, LOGIN_S_REGION_INFO *record, uint32_t form)
{
    if (record == nullptr) {
        LOG_ERR("pstDR is null");
        return LOGIN_E_ERR_JSON_PARSE_FAILED;
    }
    LOG_DEBUG("in");
    JsonDocument doc;
    if (body == nullptr || !doc.Parse(body)) {
        LOG_ERR("parse error!");
        return LOGIN_E_ERR_JSON_PARSE_FAILED;
    }
    const JsonView root = doc.Root();
    const JsonView code = JsonMember(root, "returnCode");
    uint32_t result = 0;
    // Only negative codes need the signed case. They are returned as their 32-bit pattern, so -1
    // comes back as 4294967295. A text such as "5" passes neither test and leaves 0.
    if (code.isUInt()) {
        result = code.asUInt();
    } else if (code.isInt()) {
        result = static_cast<uint32_t>(code.asInt());
    }
    LOG_INFO("returnCode:%u", result);
    if (result != 0) {
        return result;
    }
    // Any form value other than LOGIN_REGION_FORM_DATA selects the top-level layout. The layouts
    // also differ in the name of the address member, so switching the parent object alone would
    // not be enough.
    if (form == LOGIN_REGION_FORM_DATA) {
        const JsonView data = JsonMember(root, "data");
        JsonParseString(JsonMember(data, "regionIP"), record->region_ip, sizeof(record->region_ip));
        JsonParseString(JsonMember(data, "uuid"), record->uuid, sizeof(record->uuid));
    } else {
        JsonParseString(JsonMember(root, "region_ip"), record->region_ip, sizeof(record->region_ip));
        JsonParseString(JsonMember(root, "uuid"), record->uuid, sizeof(record->uuid));
    }
    return 0;
}

uint32_t JsonParseDeviceResourceRes(const char *body, LOGIN_S_DEVICE_RESOURCE *record)
{
    if (record == nullptr) {
        LOG_ERR("JsonParseDeviceResourceRes, pstDR is null");
        return LOGIN_E_ERR_JSON_PARSE_FAILED;
    }
    JsonDocument doc;
    if (body == nullptr || !doc.Parse(body)) {
        LOG_ERR("parse error!");
        return LOGIN_E_ERR_JSON_PARSE_FAILED;
    }
    const JsonView root = doc.Root();
    const JsonView code = JsonMember(root, "error_code");
    // The presence of a non-null code marks an error answer, whatever its value: even the text "0"
    // leaves through this branch with the record unfilled.
    if (!code.isNull()) {
        const JsonView msg = JsonMember(root, "error_msg");
        if (msg.isString()) {
            LOG_ERR("error_msg : %s", msg.asCString());
        }
        // The message is logged before this test, so an answer with a numeric code still leaves
        // its reason in the log.
        if (!code.isString()) {
            LOG_ERR("not found error_code");
            return LOGIN_E_ERR_JSON_PARSE_FAILED;
        }
        LOG_ERR("error code : %s", code.asCString());
        return ParseQuorvelErrorCodeBase(code.asCString(), USG_ERRCODE_BASE);
    }
    // Copy errors do not end the reading: the flags below are still set and the result stays 0.
    const uint32_t copy_errors = DeviceResourceTable().Read(root, record, nullptr);
    if (copy_errors != 0) {
        LOG_ERR("secure func return err:%u", copy_errors);
    }
    const JsonView confCall = JsonMember(root, "conf_call");
    // The flag inverts the member, which is why it is no table row: a "status" of 0 gives 1, while
    // 2 or a missing status gives 0.
    record->conf_call_available = IntegerIs(JsonMember(confCall, "status"), 0) ? 1 : 0;
    const JsonView vmr = JsonMember(root, "special_vmr");
    // Looks at the answer's members, not at the copied fields: both ids must be non-null, but an
    // empty text still counts as present.
    record->has_special_vmr = !JsonMember(vmr, "vmr_id").isNull() && !JsonMember(vmr, "id").isNull() ? 1 : 0;
    const JsonView notify = JsonMember(root, "res_expire_notify");
    record->res_expire_notify = notify.isInt64() && notify.asInt64() != 0 ? 1 : 0;
    JsonParseBool(JsonMember(root, "enableShareVmr"), &record->enable_share_vmr);
    // Must stay after the table read, which copies gust_pwd into the record; wiping earlier would
    // leave nothing to copy.
    JsonWipeString(JsonMember(vmr, "gust_pwd"));
    return 0;
}
