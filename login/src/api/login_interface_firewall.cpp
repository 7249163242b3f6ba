// login_interface_firewall.cpp - the two firewall calls: they hand servers
// and ports to the network tools and turn the tools' reports into events.
//
// Threads: the calls run on the application's thread and touch no module
// state; the callbacks run on the network tools' thread and only post
// (MsgNotify copies what it posts).
#include "api/login_interface_firewall.h"

#include <cstddef>
#include <cstring>

#include "commlib.h"
#include "core/login_log.h"
#include "core/login_msg.h"
#include "net_tools.h"
#include "zel_login/network.h"

// The module's records are the library's, byte for byte.
static_assert(sizeof(AnyPortDetectRequest) == sizeof(NET_ANY_PORT_REQUEST_S), "any-port request");
// Equal sizes alone would not catch a shifted array; zel_login_firewall_detect_any_port copies one
// record over the other as raw bytes.
static_assert(offsetof(AnyPortDetectRequest, groups) == offsetof(NET_ANY_PORT_REQUEST_S, groups),
              "any-port groups");
// The final report is posted as raw bytes, so its size is part of what the event's receiver sees.
static_assert(sizeof(AnyPortDetectReport) == 208 && sizeof(NET_ANY_PORT_REPORT_S) == 208,
              "report of 208 bytes");
static_assert(offsetof(AnyPortDetectReport, value) == 8 && offsetof(AnyPortDetectReport, modes) == 28 &&
                  offsetof(AnyPortDetectReport, modes) == offsetof(NET_ANY_PORT_REPORT_S, modes),
              "report layout");
// The resolved address is copied with its own size, so a larger ZEL_ADDR_IP_S would overrun the
// entry's field.
static_assert(sizeof(ZEL_ADDR_IP_S) == sizeof(AnyPortDetectEntry::address), "address record");

namespace
{

// The detection types of the two servers of a slot.
constexpr uint32_t kFirstServerType = 2;
constexpr uint32_t kSecondServerType = 1;

// N is deduced from the field, so pass the array itself; a pointer does not compile. The search
// stays inside the field: "abc" in char[4] passes, four characters without a terminator fail.
template <size_t N> bool Terminated(const char (&text)[N])
{
    return std::memchr(text, '\0', N) != nullptr;
}

// Checks the whole list before a probe starts, so a bad last slot means no slot is probed. The
// count is tested before it is used as an index. An empty server text passes.
bool ValidStgList(const StgServerList *list)
{
    if (list == nullptr || list->num_of_stg == 0 || list->num_of_stg > LOGIN_MAX_STG_SERVER_NUM) {
        return false;
    }
    for (uint32_t i = 0; i < list->num_of_stg; ++i) {
        if (!Terminated(list->first_servers[i].server) || !Terminated(list->second_servers[i].server)) {
            return false;
        }
    }
    return true;
}

// At least one group is required, but a group with no entries passes.
bool ValidGroupList(const PortDetectGroupList *groups)
{
    if (groups == nullptr || groups->num_of_group == 0 || groups->num_of_group > LOGIN_MAX_DETECT_GROUP_NUM) {
        return false;
    }
    for (uint32_t g = 0; g < groups->num_of_group; ++g) {
        const PortDetectGroup &group = groups->groups[g];
        if (group.num > LOGIN_MAX_DETECT_ENTRY_NUM) {
            return false;
        }
        for (uint32_t e = 0; e < group.num; ++e) {
            if (!Terminated(group.entries[e].server)) {
                return false;
            }
        }
    }
    return true;
}

void ProbeServer(int32_t num, uint32_t slot, const StgServer &server, uint32_t type)
{
    // Only the low 16 bits count: a field of 65536 becomes 0 and is skipped like an unset port.
    uint16_t port = static_cast<uint16_t>(server.port & 0xFFFFu);
    if (port == 0) {
        return;
    }
    LOG_INFO("server[%u]:%s, port:%u", slot, server.server, static_cast<unsigned>(port));
    // The start's result is not checked: a probe that cannot start has no
    // report to give.
    (void)zel_single_port_detect(num, server.server, port, type, zel_single_port_detect_ret_notify);
}

} // namespace

void zel_single_port_detect_ret_notify(const NET_SINGLE_PORT_RESULT_S *result)
{
    if (result == nullptr) {
        LOG_ERR("data is null");
        return;
    }
    // The outcomes are a range from begin to end. When it is empty there is no first mode to read,
    // but the event still goes out with mode 0, so the application gets its answer.
    if (result->begin == nullptr || result->begin == result->end) {
        MsgNotify(LOGIN_E_EVT_FIREWALL_DETECT_RESULT, result->result, 0, nullptr, 0);
        LOG_ERR("result is empty");
        return;
    }
    MsgNotify(LOGIN_E_EVT_FIREWALL_DETECT_RESULT, result->result, result->begin->mode, nullptr, 0);
}

// Single entries share their event with the single-port probes; groups and the end of the run have
// their own.
void zel_any_port_detect_ret_notify(const NET_ANY_PORT_REPORT_S *report)
{
    if (report == nullptr) {
        LOG_ERR("data is null");
        return;
    }
    switch (report->kind) {
    case NET_ANY_PORT_ENTRY:
        MsgNotify(LOGIN_E_EVT_FIREWALL_DETECT_RESULT, report->result, report->value, nullptr, 0);
        break;
    case NET_ANY_PORT_GROUP:
        MsgNotify(LOGIN_E_EVT_FIREWALL_DETECT_3PORT_RESULT, report->result, report->value, nullptr, 0);
        break;
    // The one kind that sends the report itself as the event's body; its value is not passed on.
    case NET_ANY_PORT_DONE:
        MsgNotify(LOGIN_E_EVT_FIREWALL_DETECT_ANY_PORT_RESULT, report->result, 0, report, sizeof(*report));
        break;
    default:
        break; // other kinds are the library's own
    }
}

// A return of 0 means the list was accepted, not that a probe started; outcomes come through
// zel_single_port_detect_ret_notify. Three slots give up to six probes.
uint32_t zel_login_firewall_detect(int32_t num, const StgServerList *list)
{
    if (!ValidStgList(list)) {
        LOG_ERR("param is invalid");
        return LOGIN_E_ERR_PARAM_INVALID;
    }
    LOG_INFO("num=%d num_of_stg:%u", num, list->num_of_stg);
    for (uint32_t i = 0; i < list->num_of_stg; ++i) {
        ProbeServer(num, i, list->first_servers[i], kFirstServerType);
        ProbeServer(num, i, list->second_servers[i], kSecondServerType);
    }
    return 0;
}

// Unlike zel_login_firewall_detect, this returns the library's own result for the start, and the
// request covers all groups in one call.
uint32_t zel_login_firewall_detect_any_port(int32_t num, const PortDetectGroupList *groups)
{
    if (!ValidGroupList(groups)) {
        LOG_ERR("param is invalid");
        return LOGIN_E_ERR_PARAM_INVALID;
    }
    LOG_INFO("num=%d num_of_group:%u", num, groups->num_of_group);
    AnyPortDetectRequest request;
    // Groups and entries past the given counts stay zero in what the library receives.
    std::memset(&request, 0, sizeof(request));
    request.group_count = groups->num_of_group;
    for (uint32_t g = 0; g < groups->num_of_group; ++g) {
        const PortDetectGroup &group = groups->groups[g];
        request.groups[g].count = group.num;
        for (uint32_t e = 0; e < group.num; ++e) {
            const PortDetectEntry &entry = group.entries[e];
            // Takes the text as a C string, which the termination check in ValidGroupList allows.
            ZEL_ADDR_IP_S address = zel_get_addr_ip(entry.server);
            std::memcpy(request.groups[g].entries[e].address, &address, sizeof(address));
            request.groups[g].entries[e].port = entry.port;
            request.groups[g].entries[e].kind = entry.kind;
        }
    }
    NET_ANY_PORT_REQUEST_S handed;
    // Copies between two distinct types of equal layout, as the assertions at the top ensure;
    // change either record and they must still hold.
    std::memcpy(&handed, &request, sizeof(handed));
    return zel_any_port_detect(num, &handed, zel_any_port_detect_ret_notify);
}
