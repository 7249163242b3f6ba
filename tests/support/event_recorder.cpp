/*
 * Turns each call of the module's callbacks into a RecordedEvent that outlives the call, and keeps
 * it for the tests to query. Plain and Extended pass through Copy, which asks RecordSize whether
 * the body is a record or a text, and then through Add. Add and the queries share one mutex, so
 * events may arrive on one thread while a test reads on another. The queries hand out copies, and
 * WaitFor sleeps until Add announces an event that matches. Clear starts the counting again, for
 * Count as well as for WaitFor's nth.
 */
#include "event_recorder.h"

#include <algorithm>
#include <cstring>

#include "zel_login/zel_login.h"

namespace zeltest
{
namespace
{

// The events whose body is a record that the tests read whole (the lists:
// param2 entries).
size_t RecordSize(uint32_t id, uint32_t p2)
{
    // A size of 0 tells Copy to read the body as text. An event with a struct body needs a case
    // here, or its bytes are taken for characters and As<T> fails the test.
    switch (id) {
    case LOGIN_E_EVT_REG_REQUEST_SLIDER_RESULT:
        return sizeof(LOGIN_S_REG_SLIDER_RESULT);
    case LOGIN_E_EVT_USER_REGISTER_RESULT:
        return sizeof(LOGIN_S_USER_REGISTER_RESULT);
    case LOGIN_E_EVT_PWD_SEND_VERIFY_CODE_RESULT:
        return sizeof(LOGIN_S_PWD_SEND_CODE_RESULT);
    case LOGIN_E_EVT_USG_REGISTER_CORP_RESULT:
        return sizeof(LOGIN_S_REGISTER_CORP_RESULT);
    case LOGIN_E_EVT_QUERY_INVITATION_CODE_RESULT:
        return sizeof(LOGIN_S_INVITATION_CODE_INFO);
    case LOGIN_E_EVT_QUERY_CORP_RESOURCE_RESULT:
        return sizeof(LOGIN_S_CORP_RESOURCE);
    case LOGIN_E_EVT_QUERY_CORPAPPLICANT_RESULT:
        return sizeof(LOGIN_S_CORP_APPLICANT_LIST);
    case LOGIN_E_EVT_QUERY_USER_INFO_RESULT:
        // An array body: with param2 at 3, record holds three LOGIN_S_USER_INFO back to back.
        return p2 * sizeof(LOGIN_S_USER_INFO);
    case LOGIN_E_EVT_USG_CHANGE_USER_INFO_RESULT:
        return p2 * sizeof(LOGIN_S_USER_PROPERTY);
    case LOGIN_E_EVT_USG_AUTHORIZE_USERDATA_RESULT:
        return sizeof(LOGIN_S_AUTH_RESULT);
    case LOGIN_E_EVT_USG_CHANGE_SITE_REQUEST_NOTIFY:
        return sizeof(LOGIN_S_SITE_CHANGE_INFO);
    case LOGIN_E_EVT_GET_NONCE_RESULT:
    case LOGIN_E_EVT_GET_NONCE_BY_TYPE_RESULT:
        return sizeof(LOGIN_S_NONCE_INFO);
    case LOGIN_E_EVT_GET_SERVER_JSONDATA_RESULT:
        return sizeof(LOGIN_S_SERVER_JSON_DATA);
    case LOGIN_E_EVT_USG_BINDACCOUNT_BY_WECHAT_RESULT:
        return sizeof(LOGIN_S_BIND_WECHAT_RESULT);
    case LOGIN_E_EVT_GET_TEMPUSER_RESULT:
        return sizeof(LOGIN_S_TEMPUSER_INFO);
    case LOGIN_E_EVT_QUICK_ANONYMOUS_JOIN_CONF_RESULT:
        return sizeof(LOGIN_S_ANONYMOUS_JOIN_RESULT);
    case LOGIN_E_EVT_ANONYMOUSE_AUTH_CONF_RESULT:
        return sizeof(LOGIN_S_ANONYMOUS_AUTH_RESULT);
    case LOGIN_E_EVT_ANONYMOUSE_GET_SLIDER_RESULT:
        return sizeof(LOGIN_S_ANONYMOUS_SLIDER_RESULT);
    case LOGIN_E_EVT_ANONYMOUSE_CHECK_SLIDER_RESULT:
        return sizeof(LOGIN_S_ANONYMOUS_CHECK_SLIDER_RESULT);
    case LOGIN_E_EVT_ANONYMOUSE_GET_CONF_INFO_RESULT:
        return sizeof(LOGIN_S_ANONYMOUS_CONF_DETAIL);
    case LOGIN_E_EVT_JOIN_CASCADING_CONF_RESULT:
        return sizeof(LOGIN_S_CASCADING_JOIN_RESULT);
    case LOGIN_E_EVT_FIREWALL_DETECT_ANY_PORT_RESULT:
        return sizeof(AnyPortDetectReport);
    case LOGIN_E_EVT_QUERY_REGION_INFO_RESULT:
        return sizeof(LOGIN_S_REGION_INFO);
    case LOGIN_E_EVT_QUERY_REGION_CONTROL_INFO_RESULT:
    case LOGIN_E_EVT_QUERY_REGION_CONTROL_INFO_EX_RESULT:
        return sizeof(LOGIN_S_REGION_CONTROL_INFO);
    case LOGIN_E_EVT_QUERY_DEVICE_RESOURCE_RESULT:
        return sizeof(LOGIN_S_DEVICE_RESOURCE);
    case LOGIN_E_EVT_REFRESH_DETECT_TOKEN_RESULT:
        return sizeof(LOGIN_S_DETECT_TOKEN_LIST);
    case LOGIN_E_EVT_GET_PROJECTION_CODE_RESULT:
        return sizeof(ProjectionCodeResult);
    case LOGIN_E_EVT_CHECK_CONTROLLER_SLIDER_RESULT:
        return sizeof(SliderCheckResult);
    case LOGIN_E_EVT_REQUEST_CREDENTIAL_RESULT:
        return sizeof(CredentialResult);
    case LOGIN_E_EVT_QUERY_NONCE_TICKET_RESULT:
        return sizeof(NonceTicketResult);
    case LOGIN_E_EVT_REQUEST_CONTROLLER_SLIDER_RESULT:
        return sizeof(ControllerSliderResult);
    case LOGIN_E_EVT_REQUEST_OFFLINE_PAIR_RESULT:
        return sizeof(OfflinePairResult);
    default:
        return 0;
    }
}

RecordedEvent Copy(uint32_t id, uint32_t p1, uint32_t p2, const void *body, Callback which)
{
    RecordedEvent e;
    e.id = id;
    e.param1 = p1;
    e.param2 = p2;
    e.callback = which;
    e.hasBody = body != nullptr;
    if (body == nullptr) {
        return e;
    }
    const auto *bytes = static_cast<const uint8_t *>(body);
    // The copy is shallow: pointers inside the record still aim at the module's memory. What they
    // point to is copied into separate fields below, and a test must read it there.
    if (const size_t size = RecordSize(id, p2)) {
        e.record.assign(bytes, bytes + size);
        if (id == LOGIN_E_EVT_GET_SERVER_JSONDATA_RESULT) {
            const auto *data = static_cast<const LOGIN_S_SERVER_JSON_DATA *>(body);
            // A std::string must not be assigned a null pointer, so null becomes an empty text
            // here.
            e.jsonContent = data->jsonContent != nullptr ? data->jsonContent : "";
        }
        if (id == LOGIN_E_EVT_REG_REQUEST_SLIDER_RESULT) {
            const auto *slider = static_cast<const LOGIN_S_REG_SLIDER_RESULT *>(body);
            e.jsonContent = slider->shadowImage != nullptr ? slider->shadowImage : "";
        }
        if (id == LOGIN_E_EVT_QUERY_CORPAPPLICANT_RESULT) {
            const auto *list = static_cast<const LOGIN_S_CORP_APPLICANT_LIST *>(body);
            const auto *first = reinterpret_cast<const uint8_t *>(list->entries);
            if (first != nullptr) {
                // entry_count counts structs while the vector counts bytes: 2 entries copy 2 *
                // sizeof(LOGIN_S_CORP_APPLICANT) bytes. A null list leaves entries empty, whatever
                // the count says.
                e.entries.assign(first, first + list->entry_count * sizeof(LOGIN_S_CORP_APPLICANT));
            }
        }
        // Adds an element even for a null text, so that positions stay fixed: for a slider,
        // pointed[0] is shadowImage and pointed[1] is cutImage.
        auto keep = [&e](const char *text) { e.pointed.emplace_back(text != nullptr ? text : ""); };
        if (id == LOGIN_E_EVT_REQUEST_CONTROLLER_SLIDER_RESULT) {
            const auto *slider = static_cast<const ControllerSliderResult *>(body);
            keep(slider->shadowImage);
            keep(slider->cutImage);
        } else if (id == LOGIN_E_EVT_REQUEST_OFFLINE_PAIR_RESULT) {
            keep(static_cast<const OfflinePairResult *>(body)->jwtToken);
        }
    } else {
        const auto *text = static_cast<const char *>(body);
        // The bound also covers a body without a zero byte: of 300 characters the first 256 are
        // kept.
        e.text.assign(text, strnlen(text, 256));
    }
    return e;
}

} // namespace

EventRecorder &EventRecorder::Get()
{
    // Built on the first call; the language makes that initialization safe when two threads arrive
    // together.
    static EventRecorder recorder;
    return recorder;
}

void EventRecorder::Plain(uint32_t id, uint32_t p1, uint32_t p2, void *body)
{
    // The body is copied before Add takes the mutex, so the lock is held just for the push.
    Get().Add(Copy(id, p1, p2, body, Callback::kPlain));
}

void EventRecorder::Extended(uint32_t id, uint32_t p1, uint32_t p2, void *body)
{
    Get().Add(Copy(id, p1, p2, body, Callback::kExtended));
}

void EventRecorder::Add(RecordedEvent event)
{
    {
        std::lock_guard<std::mutex> lock(mutex_);
        events_.push_back(std::move(event));
    }
    // Notified after the lock is gone, so a woken waiter can take the mutex at once. All are woken
    // because waiters may look for different events.
    arrived_.notify_all();
}

void EventRecorder::Clear()
{
    std::lock_guard<std::mutex> lock(mutex_);
    events_.clear();
}

std::vector<RecordedEvent> EventRecorder::All() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return events_;
}

std::vector<RecordedEvent> EventRecorder::Events(Callback which) const
{
    std::lock_guard<std::mutex> lock(mutex_);
    std::vector<RecordedEvent> out;
    for (const RecordedEvent &e : events_) {
        if (e.callback == which) {
            out.push_back(e);
        }
    }
    return out;
}

std::vector<RecordedEvent> EventRecorder::Events(uint32_t id, Callback which) const
{
    // The other overload takes the mutex itself, and std::mutex is not recursive, so this one must
    // not hold it. The filter works on the returned copy and keeps the order of arrival.
    std::vector<RecordedEvent> out = Events(which);
    out.erase(std::remove_if(out.begin(), out.end(), [id](const RecordedEvent &e) { return e.id != id; }),
              out.end());
    return out;
}

size_t EventRecorder::Count(uint32_t id, Callback which) const
{
    std::lock_guard<std::mutex> lock(mutex_);
    size_t n = 0;
    for (const RecordedEvent &e : events_) {
        n += (e.id == id && e.callback == which) ? 1 : 0;
    }
    return n;
}

bool EventRecorder::WaitFor(uint32_t id, RecordedEvent *out, size_t nth, Callback which) const
{
    std::unique_lock<std::mutex> lock(mutex_);
    // Points into events_, where a later push_back may move the elements. It stays valid because
    // the lock is held from the match until the copy into out is done.
    const RecordedEvent *found = nullptr;
    // The condition is tested before the first sleep, so an event that came earlier is found
    // without waiting. On a timeout found stays null, out is left untouched and the result is
    // false.
    arrived_.wait_for(lock, kWaitBound, [&] {
        size_t seen = 0;
        for (const RecordedEvent &e : events_) {
            // seen grows only when id and callback both match: for arrivals A, B, A, a wait for
            // the second A stops at the third event.
            if (e.id == id && e.callback == which && ++seen == nth) {
                found = &e;
                return true;
            }
        }
        return false;
    });
    if (found != nullptr && out != nullptr) {
        *out = *found;
    }
    return found != nullptr;
}

} // namespace zeltest
