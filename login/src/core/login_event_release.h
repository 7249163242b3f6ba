// login_event_release.h - the release steps of event bodies: each frees the
// heap blocks that one kind of event body points to and sets the pointers
// to null. The event list of login_catalog.h names them; each is defined by
// the concern that fills the body. They run on the "UI_Login" thread after
// the callbacks, or on the producer's thread when the event's post failed.
#pragma once

#include "readers/login_xml_account.h" // slider images, applicant entries, token bodies

void LoginReleaseDeviceInfoResult(void *body);      // DeviceInfoResult (hardware addresses)
void QuorvelReleaseAuthResultEvent(void *body);     // FreeAuthUserData on LOGIN_S_AUTH_RESULT
void QuorvelReleaseServerJsonDataEvent(void *body); // wipes and frees jsonContent
void LoginReleaseVersionInfo(void *body);           // org_name_list of LOGIN_S_VERSION_INFO
void LoginReleaseAuditStatusList(void *body);       // entries of LOGIN_S_AUDIT_STATUS_LIST
// Guest events (guest/quorvel_right_guest_release.cpp): each wipes the
// delivered record; the slider result also frees its images, the quick join
// its service data.
void GuestReleaseTempuserInfo(void *body);
void GuestReleaseQuickJoinResult(void *body);
void GuestReleaseAnonymousAuthResult(void *body);
void GuestReleaseSliderResult(void *body);
void GuestReleaseCheckSliderResult(void *body);
void GuestReleaseConfDetail(void *body);
void GuestReleaseCascadingResult(void *body);
void LoginReleaseControllerSliderResult(void *body); // ControllerSliderResult (both images)
void LoginReleaseOfflinePairResult(void *body);      // OfflinePairResult (jwtToken, wiped first)
