// login_state.cpp - the initialised flag and the event release rows. Atomics: written on the caller's thread
// of init and uninit, read by producers on any thread.
#include "core/login_state.h"

#include <algorithm>
#include <atomic>
#include <iterator>

#include "core/login_catalog.h"
#include "core/login_event_release.h"

namespace
{

std::atomic<uint32_t> g_initialised{0};

struct EventReleaseRow {
    uint32_t id;
    void (*release)(void *body); // null: the body points to no heap block
};

#define EVENT_RELEASE_ROW(name, logged, release) {name, release},
const EventReleaseRow kEventReleases[] = {LOGIN_EVENT_LIST(EVENT_RELEASE_ROW)};
#undef EVENT_RELEASE_ROW

} // namespace

uint32_t LoginIsInitialised()
{
    return g_initialised.load(std::memory_order_acquire);
}

void LoginSetInitialised(bool initialised)
{
    g_initialised.store(initialised ? 1 : 0, std::memory_order_release);
}

void LoginReleaseEventBody(uint32_t id, void *body)
{
    if (body == nullptr) {
        return;
    }
    // The event list is sorted by id (checked in login_catalog.cpp).
    const EventReleaseRow *row =
        std::lower_bound(std::begin(kEventReleases), std::end(kEventReleases), id,
                         [](const EventReleaseRow &r, uint32_t key) { return r.id < key; });
    if (row != std::end(kEventReleases) && row->id == id && row->release != nullptr) {
        row->release(body);
    }
}
