// service_scenario.h - answers fixed by a scenario file, served before the
// service's own routes (an outage, a slow or stalled gateway, a special
// answer).
//
// Scenario file (JSON):
//   {"cases": [{"path": "/v1/usg/acs/login/sc", "method": "POST",
//               "status": 503, "body": "...", "body_file": "answer.json",
//               "headers": {"retry-after": "5"}, "delay_ms": 2000,
//               "stall": false, "cut_after": 1048576, "stall_after": 65536,
//               "rate_kbps": 512, "ignore_range": true}]}
// "method" may be left out (any method). "body_file" is read relative to
// the scenario file. "stall" holds the request unanswered until the
// simulator stops. A case without status, body or stall shapes the
// service's own answer instead: "delay_ms" delays it; "cut_after" closes
// the connection after N body bytes and "stall_after" falls silent after
// N on the open connection (both for a request without Range, so that a
// resume gets the rest); "rate_kbps" slows the body; "ignore_range"
// answers a ranged request with 200 and the whole body. A later case for
// the same method and path wins.
#pragma once

#include "sim_server.h"

#include <string>
#include <vector>

namespace zelsim
{

class Scenario
{
  public:
    bool Load(const std::string &path, std::string *error);
    void Add(const std::string &method, const std::string &path, const Reply &reply, bool shape_only = false);
    // The case for this request, if any. `shape_only`: the route answers,
    // shaped by the reply's delay and transfer fields.
    bool Find(const std::string &method, const std::string &path, Reply *out, bool *shape_only) const;

  private:
    struct Case {
        std::string method, path;
        Reply reply;
        bool shape_only;
    };
    std::vector<Case> cases_; // written before the server starts, then read only
};

} // namespace zelsim
