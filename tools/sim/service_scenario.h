// service_scenario.h - answers fixed by a scenario file, served before the
// service's own routes (an outage, a slow or stalled gateway, a special
// answer).
//
// Scenario file (JSON):
//   {"cases": [{"path": "/v1/usg/acs/login/sc", "method": "POST",
//               "status": 503, "body": "...", "body_file": "answer.json",
//               "headers": {"retry-after": "5"}, "delay_ms": 2000,
//               "stall": false}]}
// "method" may be left out (any method). "body_file" is read relative to
// the scenario file. "stall" holds the request unanswered until the
// simulator stops. A case with only "delay_ms" (no status, body or stall)
// delays the service's own answer. A later case for the same method and
// path wins.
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
    void Add(const std::string &method, const std::string &path, const Reply &reply, bool delay_only = false);
    // The case for this request, if any. `delay_only`: only the reply's
    // delay applies, the route answers.
    bool Find(const std::string &method, const std::string &path, Reply *out, bool *delay_only) const;

  private:
    struct Case {
        std::string method, path;
        Reply reply;
        bool delay_only;
    };
    std::vector<Case> cases_; // written before the server starts, then read only
};

} // namespace zelsim
