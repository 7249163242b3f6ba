// service_log.h - the simulator's request log: one JSON object per line,
// written as each request is answered (Service::Answered, the server's
// answer hook), with the encoding its answer travelled in.
//
//   {"time_ms": 1798000000123, "method": "POST", "path": "/v1/usg/acs/login/sc",
//    "query": "", "headers": {...}, "body": {...} | "<n bytes>",
//    "status": 200, "route": "sign-in", "remote": "127.0.0.1:40312",
//    "encoding": "gzip" | "identity", "wire_bytes": 13737}
//
// Secrets never reach the file: the values of the secret headers
// (Authorization, X-Auth-Token, X-JWT-Authorization), the secret members of
// a JSON body (password, pwd, credential, code, bindToken, nonce, ...) and
// the skipNonce query value are replaced by "<hidden, n chars>"; a body that
// is not JSON is logged by its length only.
//
// Threads: Write is called from the server's pool threads (one mutex).
#pragma once

#include "sim_server.h"

#include <fstream>
#include <mutex>
#include <string>

namespace zelsim
{

class RequestLog
{
  public:
    bool Open(const std::string &path, std::string *error);
    bool is_open() const { return out_.is_open(); }
    void Write(const LoggedRequest &request, int status, const std::string &route);

    // The masked form of one request, as written (without time and status).
    static std::string Masked(const LoggedRequest &request);

  private:
    std::mutex mu_;
    std::ofstream out_;
};

// "<hidden, n chars>" for a non-empty secret, "" for an empty one.
std::string HiddenText(const std::string &secret);

} // namespace zelsim
