// quorvel_right_detect.h - signal-proxy detection at the end of a sign-in:
// probe the first proxy of each kind through the network-tools library and
// point the sites of the sign-in result at the proxies that answered.
//
// Threads. DetectSignalProxyAddress and QuorvelSignalProxyDetect run on the
// "Login" worker thread. QuorvelSignalProxyDetectNotify runs on the
// network-tools library's thread. They share only the detection state below:
// the sequence text and the flags are changed under one small mutex (a leaf
// lock, never held while the worker waits or logs), and the flags are also
// atomics so the worker reads them with acquire ordering after the done flag.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "net_tools.h"
#include "zel_login/models.h"

// Kinds of signal proxy, as handed to the library and back.
enum : uint32_t {
    SIGNAL_PROXY_KIND_GLOBAL = 1, // conference management
    SIGNAL_PROXY_KIND_REGION = 2, // conference control of the chosen site
    SIGNAL_PROXY_KIND_WEBSOCKET = 3,
    SIGNAL_PROXY_KIND_ANOTHER_REGION = 4 // conference control of the other site
};

struct SignalProxyCandidate {
    std::string address; // "host[:port]", IPv6 in brackets
    uint32_t kind;
};

// Called by the sign-in after its service data, on the worker thread.
void DetectSignalProxyAddress(uint32_t accessType, LOGIN_S_AUTH_RESULT *rst, uint32_t signalProxy);

// The result of a detection that started nothing: no sequence, or no
// candidate that fits a probe target.
constexpr uint32_t SIGNAL_PROXY_E_NOT_STARTED = 1;

// Starts one detection: 0, SIGNAL_PROXY_E_NOT_STARTED, or the library's
// failure; only after 0 is there a completion to wait for.
uint32_t QuorvelSignalProxyDetect(const std::vector<SignalProxyCandidate> &candidates);

// The library's completion callback.
void QuorvelSignalProxyDetectNotify(const NET_DETECT_COMPLETION_S *completion);

// A copy of the detection state (tests and logs).
struct SignalProxyDetectState {
    bool globalOk;
    bool regionOk;
    bool websocketOk;
    bool anotherRegionOk;
    bool result;
    bool done;
    std::string sn;
};
SignalProxyDetectState GetSignalProxyDetectState();

// "host[:port]" or "[v6][:port]" into host (IPv6 keeps its brackets) and
// port; `defaultPort` when there is none or it is not a number in 1..65535.
// A bare IPv6 literal (several colons, no brackets) is all host.
void SplitHostPort(const std::string &address, uint32_t defaultPort, std::string *host, uint32_t *port);
