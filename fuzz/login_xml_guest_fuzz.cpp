// The stage-one, dialogue and cascading readers from hostile bytes: each
// answers 0, a module code or a decoded service code; texts stay
// terminated; slider images are as long as their texts and freed.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "fuzz_check.h"
#include "readers/login_xml_guest.h"
#include "zel_login/codes.h"

// Hands the same text to each reader in turn, with a fresh zeroed record or buffer every time, so
// one reader's output cannot hide another's mistake. Field checks run whatever the result, while
// the checks on results add what a failure must leave empty. Slider images are inspected first and
// released afterwards.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const std::string raw(reinterpret_cast<const char *>(data), size);
    const char *body = raw.c_str();

    LOGIN_S_RANDOM_PARAM random{};
    const uint32_t site = JsonParseCMSRandomResult(body, &random);
    Require(Terminated(random.site_url) && Terminated(random.random) && Terminated(random.error_msg));
    Require(site == 0 || (random.site_url[0] == '\0' && random.random[0] == '\0')); // no site from an error

    LOGIN_S_ANONYMOUS_AUTH_RESULT auth{};
    (void)LoginJsonParseAnonymousAuthResult(body, &auth);
    Require(Terminated(auth.siteUrl) && Terminated(auth.random) && Terminated(auth.error_msg));

    char sms[256];
    std::memset(sms, 0, sizeof(sms));
    (void)LoginJsonParseAnonymousSendSMSResult(body, sms, sizeof(sms));
    Require(std::memchr(sms, '\0', sizeof(sms)) != nullptr);

    LOGIN_S_ANONYMOUS_SLIDER_RESULT slider{};
    const uint32_t puzzle = LoginJsonParseAnonymousGetSliderResult(body, &slider);
    Require(Terminated(slider.token) && Terminated(slider.expire));
    // The length is also the index of the terminator, so an image of length 4 needs a fifth byte
    // holding zero. A null image must have length 0. The cut image follows the same rule.
    Require(slider.shadowImage == nullptr ? slider.shadowImageLen == 0
                                          : slider.shadowImage[slider.shadowImageLen] == '\0');
    Require(slider.cutImage == nullptr ? slider.cutImageLen == 0
                                       : slider.cutImage[slider.cutImageLen] == '\0');
    Require(puzzle == 0 || (slider.shadowImage == nullptr && slider.cutImage == nullptr));
    // Runs after failed reads too, so it must accept null images. It takes the record's address
    // because it has to null both pointers.
    FreeAnonymousSliderImages(&slider);
    Require(slider.shadowImage == nullptr && slider.cutImage == nullptr);

    LOGIN_S_ANONYMOUS_CHECK_SLIDER_RESULT check{};
    (void)LoginJsonParseAnonymousCheckSliderResult(body, &check);
    Require(Terminated(check.token) && Terminated(check.expire));

    LOGIN_S_ANONYMOUS_CONF_DETAIL detail{};
    (void)LoginJsonParseAnonymousGetConfInfoResult(body, &detail);
    Require(Terminated(detail.confID) && Terminated(detail.webinarParam) && Terminated(detail.regionName));
    // Both bounds hold whatever the answer says, even when the reader rejects it: an out-of-range
    // number must not reach the record.
    Require(detail.confRole <= 2 && detail.confMode <= 5);

    LOGIN_S_CASCADING_JOIN_RESULT cascade{};
    const uint32_t joined = LoginJoinCascadingConfResult(body, &cascade);
    Require(Terminated(cascade.conf_id) && Terminated(cascade.password));
    if (joined != 0) {
        static const LOGIN_S_CASCADING_JOIN_RESULT kCleared{};
        // The comparison is byte for byte, so a failed join must leave the whole record zeroed,
        // not just the two texts checked above.
        Require(std::memcmp(&cascade, &kCleared, sizeof(cascade)) == 0);
    }
    return 0;
}
