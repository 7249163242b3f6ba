// quorvel_right_guest_release.cpp - release steps of the guest events. Their
// records hold conference passwords, randoms, accounts and tokens: the
// delivered copy is wiped once the callbacks are done with it.
//
// Threads: the "UI_Login" notify thread, or the worker when a post failed.
#include "guest/quorvel_right_guest.h"

#include <cstddef>

#include "core/login_event_release.h"
#include "keso.h"
#include "readers/login_xml.h"
#include "readers/login_xml_guest.h"
#include "zel_login/guest.h"

namespace
{

void GuestReleaseSecretRecord(void *body, size_t size)
{
    if (body != nullptr) {
        KESO_SecureZero(body, size);
    }
}

} // namespace

void GuestReleaseTempuserInfo(void *body)
{
    GuestReleaseSecretRecord(body, sizeof(LOGIN_S_TEMPUSER_INFO));
}

void GuestReleaseQuickJoinResult(void *body)
{
    if (body == nullptr) {
        return;
    }
    FreeAuthUserData(&static_cast<LOGIN_S_ANONYMOUS_JOIN_RESULT *>(body)->auth_result);
    GuestReleaseSecretRecord(body, sizeof(LOGIN_S_ANONYMOUS_JOIN_RESULT));
}

void GuestReleaseAnonymousAuthResult(void *body)
{
    GuestReleaseSecretRecord(body, sizeof(LOGIN_S_ANONYMOUS_AUTH_RESULT));
}

void GuestReleaseSliderResult(void *body)
{
    if (body == nullptr) {
        return;
    }
    FreeAnonymousSliderImages(static_cast<LOGIN_S_ANONYMOUS_SLIDER_RESULT *>(body));
    GuestReleaseSecretRecord(body, sizeof(LOGIN_S_ANONYMOUS_SLIDER_RESULT));
}

void GuestReleaseCheckSliderResult(void *body)
{
    GuestReleaseSecretRecord(body, sizeof(LOGIN_S_ANONYMOUS_CHECK_SLIDER_RESULT));
}

void GuestReleaseConfDetail(void *body)
{
    GuestReleaseSecretRecord(body, sizeof(LOGIN_S_ANONYMOUS_CONF_DETAIL));
}

void GuestReleaseCascadingResult(void *body)
{
    GuestReleaseSecretRecord(body, sizeof(LOGIN_S_CASCADING_JOIN_RESULT));
}
