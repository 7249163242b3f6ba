// The region answer in both forms and the device-resource answer from
// hostile bytes: every text field stays terminated.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "fuzz_check.h"
#include "readers/login_xml_network.h"

// Reads the body once in each region form and once as a device resource. The region record is
// created anew inside the loop, so the second form cannot inherit text from the first. Results are
// ignored, so the checks bind rejected answers too.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const std::string body(reinterpret_cast<const char *>(data), size);
    for (uint32_t form : {LOGIN_REGION_FORM_TOP, LOGIN_REGION_FORM_DATA}) {
        LOGIN_S_REGION_INFO region{};
        JsonParseRegionInfoRes(body.c_str(), &region, form);
        Require(Terminated(region.region_ip) && Terminated(region.uuid));
    }
    LOGIN_S_DEVICE_RESOURCE resource{};
    JsonParseDeviceResourceRes(body.c_str(), &resource);
    Require(Terminated(resource.conf_call_expire_date) && Terminated(resource.special_vmr_id) &&
            Terminated(resource.vmr_id) && Terminated(resource.special_vmr_expire_date) &&
            Terminated(resource.gust_pwd) && Terminated(resource.access_res_expire_date));
    // Both members act as flags, so a larger number in the answer must not be stored as it is.
    Require(resource.has_special_vmr <= 1 && resource.conf_call_available <= 1);
    return 0;
}
