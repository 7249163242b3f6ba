// The projection form answer on raw bytes, and, chosen by the first byte,
// the five pairing readers: fields stay terminated, the key within its
// width, and the heap texts have exactly their member's length.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "fuzz_check.h"
#include "keso.h"
#include "readers/login_xml_pairing.h"

namespace
{

void ReadPairing(uint8_t which, const std::string &body)
{
    Json::Value reference;
    const bool json = fuzzcheck::ReadJson(body, &reference) && reference.isObject();
    switch (which % 5) {
    case 0: {
        ControllerSliderResult r{};
        JsonParseRequestControllerSliderResult(body.c_str(), &r);
        Require(Terminated(r.verificationId));
        if (r.shadowImage != nullptr) {
            Require(json && reference["shadowImage"].isString() &&
                    std::strlen(r.shadowImage) <= reference["shadowImage"].asString().size());
        }
        KESO_MemFreeSetNull(&r.shadowImage);
        KESO_MemFreeSetNull(&r.cutImage);
        break;
    }
    case 1: {
        SliderCheckResult r{};
        JsonParseCheckControllerSliderResult(body.c_str(), &r);
        Require(Terminated(r.token));
        break;
    }
    case 2: {
        CredentialResult r{};
        JsonParseRequestCredentialResult(body.c_str(), &r);
        Require(Terminated(r.credential));
        break;
    }
    case 3: {
        OfflinePairResult r{};
        JsonParseRequestOfflinePairResult(body.c_str(), &r);
        Require(Terminated(r.accessToken) && Terminated(r.credential));
        if (r.jwtToken != nullptr) {
            Require(json && reference["jwtToken"].isString() &&
                    std::strlen(r.jwtToken) <= reference["jwtToken"].asString().size());
        }
        KESO_MemFreeSetNull(&r.jwtToken);
        break;
    }
    default: {
        NonceTicketResult r{};
        JsonParseQueryNocneTicketResult(body.c_str(), &r);
        Require(Terminated(r.nonce) && Terminated(r.code));
        break;
    }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    // The form reader reads only the bytes given: no terminator after them.
    ProjectionCodeResult projection{};
    parseProjectCode(std::string_view(reinterpret_cast<const char *>(data), size), &projection);
    Require(Terminated(projection.project_code) && Terminated(projection.tmpKey));
    if (size > 0) {
        ReadPairing(data[0], std::string(reinterpret_cast<const char *>(data) + 1, size - 1));
    }
    return 0;
}
