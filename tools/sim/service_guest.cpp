// service_guest.cpp - the conference table of the simulated service.
#include "service_guest.h"

#include "service_files.h"

#include <json/json.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

namespace zelsim
{

// Fills the conference table from a JSON file and manages the one-time randoms that point into it.
// IssueRandom stores a random with its conference id, NoteSms may mark it while it is held, and
// TakeRandom removes it and resolves the id through Find. The randoms are shared between threads
// under mu_, while the table has no lock and must not change once requests run.
bool Guest::Load(const std::string &path, std::string *error)
{
    Json::Value root;
    if (!LoadJsonFile(path, &root, error)) {
        return false;
    }
    const Json::Value &list = root["conferences"];
    if (!list.isArray()) {
        *error = path + ": no \"conferences\" array";
        return false;
    }
    for (const Json::Value &c : list) {
        Conference conference;
        conference.id = c["id"].asString();
        conference.password = c["password"].asString();
        // Any form other than "flat", a missing one included, means nested.
        conference.nested = c["form"].asString() != "flat";
        conference.access_code = c["accessCode"].asString();
        conference.media_type = c.get("mediaType", "Video").asString();
        conference.conf_mode = c.get("confMode", "RTC").asString();
        conference.account = c["account"].asString();
        conference.account_password = c["accountPassword"].asString();
        if (conference.id.empty()) {
            *error = path + ": a conference without \"id\"";
            return false;
        }
        // Entries are added as they are read, so a failure at a later one leaves the earlier ones
        // in the table.
        Add(conference);
    }
    return true;
}

void Guest::Add(const Conference &conference)
{
    conferences_.push_back(conference);
}

const Conference *Guest::Find(const std::string &id) const
{
    // The first match wins, so a second conference with the same id is never found.
    for (const Conference &c : conferences_) {
        if (c.id == id) {
            return &c;
        }
    }
    return nullptr;
}

std::string Guest::IssueRandom(const std::string &conference_id)
{
    // Three fixed bytes make "+/+/" so every random shows the characters a
    // form body must encode; the rest is fresh, and the padding gives "=".
    unsigned char bytes[13] = {0xfb, 0xff, 0xbf};
    RAND_bytes(bytes + 3, sizeof(bytes) - 3);
    // 13 bytes make 5 groups of 4 characters, 20 in all, plus one for the NUL that EVP_EncodeBlock
    // appends but does not count in n.
    unsigned char coded[4 * ((sizeof(bytes) + 2) / 3) + 1];
    const int n = EVP_EncodeBlock(coded, bytes, sizeof(bytes));
    std::string random(reinterpret_cast<char *>(coded), static_cast<size_t>(n));
    std::lock_guard<std::mutex> lock(mu_);
    randoms_[random] = IssuedRandom{conference_id, false};
    return random;
}

const Conference *Guest::TakeRandom(const std::string &random, bool *sms_sent)
{
    std::lock_guard<std::mutex> lock(mu_);
    auto it = randoms_.find(random);
    if (it == randoms_.end()) {
        return nullptr;
    }
    // Copied because the erase below invalidates the iterator.
    const IssuedRandom issued = it->second;
    // Removed under the same lock as the lookup, so two threads cannot both take one random. It is
    // spent even if its conference is not found.
    randoms_.erase(it);
    if (sms_sent != nullptr) {
        *sms_sent = issued.sms_sent;
    }
    return Find(issued.conference_id);
}

bool Guest::NoteSms(const std::string &random)
{
    std::lock_guard<std::mutex> lock(mu_);
    auto it = randoms_.find(random);
    if (it == randoms_.end()) {
        return false;
    }
    it->second.sms_sent = true;
    return true;
}

} // namespace zelsim
