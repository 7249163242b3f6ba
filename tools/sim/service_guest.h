// service_guest.h - the guest side of the simulated service: a table of
// conferences (id, password, how the site answers, an optional temporary
// account) and the routes of temporary users, the quick join, the anonymous
// dialogue, the cascading join and the scan-to-join.
//
// Threads: the table is loaded before the server starts and read only
// after; the one-time randoms keep their own lock.
#pragma once

#include "service_users.h"
#include "sim_server.h"

#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace zelsim
{

struct Conference {
    std::string id;
    std::string password;
    bool nested = true; // the site's XML: "ConfInfo" nested, or flat members
    std::string access_code;
    std::string media_type = "Video";
    std::string conf_mode = "RTC";
    std::string account; // temporary account given for registe=1 ("" none)
    std::string account_password;
};

class Guest
{
  public:
    // {"conferences":[{"id","password","form":"nested"|"flat","accessCode",
    //  "mediaType","confMode","account","accountPassword"}]}
    bool Load(const std::string &path, std::string *error);
    void Add(const Conference &conference);
    // The code an anonymous guest must give once an SMS was sent for it.
    void SetVerifyCode(const std::string &code) { verify_code_ = code; }

    // Answers a guest route; false when `request` is none of them.
    bool Respond(const LoggedRequest &request, Users &users, const std::string &service_data, Reply *reply);

  private:
    const Conference *Find(const std::string &id) const;
    // A one-time random for a conference that the site exchange or the
    // anonymous conference information takes once; Take gives the
    // conference, or null, and tells whether an SMS code went out for it.
    std::string IssueRandom(const std::string &conference_id);
    const Conference *TakeRandom(const std::string &random, bool *sms_sent = nullptr);
    // Marks an SMS sent for a random still held; false for an unknown one.
    bool NoteSms(const std::string &random);

    struct IssuedRandom {
        std::string conference_id;
        bool sms_sent = false;
    };

    std::vector<Conference> conferences_;
    std::string verify_code_ = "246810";
    std::mutex mu_;
    std::map<std::string, IssuedRandom> randoms_;
};

} // namespace zelsim
