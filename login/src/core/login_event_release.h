// login_event_release.h - the release steps of event bodies: each frees the
// heap blocks that one kind of event body points to and sets the pointers
// to null. The event list of login_catalog.h names them; each is defined by
// the concern that fills the body. They run on the "UI_Login" thread after
// the callbacks, or on the producer's thread when the event's post failed.
#pragma once

void LoginReleaseDeviceInfoResult(void *body);       // DeviceInfoResult (hardware addresses)
void QuorvelReleaseAuthResultEvent(void *body);      // FreeAuthUserData on LOGIN_S_AUTH_RESULT
void QuorvelReleaseServerJsonDataEvent(void *body);  // wipes and frees jsonContent
void LoginReleaseControllerSliderResult(void *body); // ControllerSliderResult (both images)
void LoginReleaseOfflinePairResult(void *body);      // OfflinePairResult (jwtToken, wiped first)
