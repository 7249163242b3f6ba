// service_routes_maintenance.h - the client-maintenance exchanges of the
// simulated service: version and SDK check, upload and configuration-file
// addresses with the store they name, image audit, single sign-on, schema,
// unbinding, CA version, and the upgrade files themselves ("/upgrade/<name>" from a directory).
// Addresses in the answers point back at the simulator that serves them.
//
// Threads: Respond runs on the server's pool threads; the files directory
// is set before the server starts and read only after.
#pragma once

#include "service_users.h"
#include "sim_server.h"

#include <atomic>
#include <string>

namespace zelsim
{

class MaintenanceRoutes
{
  public:
    // Where "/upgrade/<name>" finds its files (empty: no files).
    void SetFilesDir(const std::string &dir) { files_dir_ = dir; }
    // A file asked for without a range is cut after `bytes` (the whole
    // length announced), as a connection that drops mid-way; a ranged
    // request, the resume, gets the rest. -1: never cut.
    void SetCutAfter(long long bytes) { cut_after_ = bytes; }

    // True when `request` is one of these exchanges; `reply` is its answer.
    bool Respond(const LoggedRequest &request, const Users &users, Reply *reply) const;

  private:
    Reply File(const LoggedRequest &request) const;

    std::string files_dir_;
    std::atomic<long long> cut_after_{-1};
};

} // namespace zelsim
