// service_routes_maintenance.cpp - the route table of the client-maintenance
// exchanges.
#include "service_routes_maintenance.h"

#include "service_answers.h"
#include "service_files.h"

#include <cstdlib>
#include <filesystem>
#include <string>

namespace zelsim
{
namespace
{

// Serves the requests a client makes for its own upkeep, such as version checks, log uploads,
// image audits and sign-on settings, mostly as fixed JSON from a table. Respond first hands GET
// requests under "/upgrade/" to File, which describes a file from a local directory, and then
// looks for the first table row that Matches accepts. A row may ask for an open session, and its
// body has "{self}" replaced with the address the client used, so that follow-up requests come
// back to the simulator. Both Respond and File are const and keep nothing between requests.
struct MaintenanceRoute {
    const char *method;
    const char *path; // a trailing "/" matches any one segment after it
    const char *name;
    bool token;       // "X-Auth-Token" must name an open session
    const char *body; // the 200 answer; "{self}" becomes the simulator's URL
};

// clang-format off
const MaintenanceRoute kRoutes[] = {
    {"GET",  "/v1/usg/tms/softterm/version/query", "version-query", false,
     R"({"user":"alice","userType":"desktop","upgradeVersion":"2.1.0","versionPath":"{self}/upgrade/client-2.1.0.deb",)"
     R"("versionDescription":"fixes","isForce":false,"isConsistent":false,"orgNameList":["north","south"]})"},
    {"GET",  "/v1/usg/tms/softterm/version/check", "version-check", true,
     R"({"userType":"desktop","upgradeVersion":"2.1.0","versionPath":"{self}/upgrade/client-2.1.0.deb","isForce":true})"},
    {"GET",  "/v1/usg/tms/softterm/sdk-version/check", "sdk-check", true,
     R"({"type":"sdk","policy":"alert","frequency":"day","description":"update","description_en":"update"})"},
    {"POST", "/v1/usg/tms/softterm/logfile/new-yrnpath", "upload-path", true,
     R"({"address":"{self}/store/upload","contentType":"application/octet-stream","httpMothd":"PUT"})"},
    {"GET",  "/v1/usg/tms/softterm/cfgfile/new-yrnpath", "config-path", true,
     R"({"jsonAddress":"{self}/cfg/terminal.json"})"},
    {"GET",  "/cfg/terminal.json", "config-file", false, R"({"logLevel":2,"upload":true})"},
    // The object store the upload addresses point at: takes any file.
    {"PUT",  "/store/upload", "store-upload", false, "{}"},
    {"POST", "/v1/usg/cas/image/new-job", "audit-job", true,
     R"({"file_id":"job-1","upload_url":"{self}/store/upload","content_type":"image/png","http_method":"PUT"})"},
    {"POST", "/v1/usg/cas/image/job/", "audit-start", true, "{}"},
    {"POST", "/v1/usg/cas/image/list/job", "audit-list", true,
     R"([{"file_id":"job-1","audit_status":"ACCEPT","action":"NOOP"}])"},
    {"GET",  "/v1/usg/acs/authorizeinfo", "sso-url", false, R"({"authorizeUrl":"{self}/sso/login"})"},
    {"GET",  "/v1/usg/acs/enterprise-wechat/schema-config", "sso-schema", false,
     R"({"agent_id":"agent-1","ios_wx_schema":"wx-ios","android_wx_schema":"wx-android","app_id":"app-1"})"},
    {"POST", "/v1/usg/acs/unbinding-third-app", "unbind-app", true, "{}"},
    {"GET",  "/v1/usg/tms/softterm/ca/query", "ca-version", false,
     R"({"caPath":"{self}/ca/next.pem","currentVersion":"2","isConsistent":false})"},
};
// clang-format on

bool Matches(const MaintenanceRoute &route, const LoggedRequest &request)
{
    if (request.method != route.method) {
        return false;
    }
    const std::string path = route.path;
    // A path without a trailing "/" must match in full. back() needs a non-empty path, so a row
    // must not have an empty one.
    if (path.back() != '/') {
        return request.path == path;
    }
    // "/v1/usg/cas/image/job/" matches ".../job/job-1" but neither ".../job/", where the segment
    // is empty, nor ".../job/job-1/x", which has a second one.
    return request.path.size() > path.size() && request.path.compare(0, path.size(), path) == 0 &&
           request.path.find('/', path.size()) == std::string::npos;
}

std::string Self(const LoggedRequest &request)
{
    return "https://" + request.Header("Host");
}

// Replaces every mark in its own copy of the body, as the table's text is constant. The search
// goes on after the inserted text, so an address that itself contained the mark could not make it
// loop for ever.
std::string WithSelf(std::string body, const std::string &self)
{
    const std::string mark = "{self}";
    for (size_t at = body.find(mark); at != std::string::npos; at = body.find(mark, at + self.size())) {
        body.replace(at, mark.size(), self);
    }
    return body;
}

} // namespace

bool MaintenanceRoutes::Respond(const LoggedRequest &request, const Users &users, Reply *reply) const
{
    const std::string files = "/upgrade/";
    // Upgrade files are looked at before the table and need no token. Another method on such a
    // path falls through to the table.
    if (request.method == "GET" && request.path.compare(0, files.size(), files) == 0) {
        *reply = File(request);
        // Set on refusals too, so a missing file is still recorded under this route.
        reply->route = "upgrade-file";
        return true;
    }
    for (const MaintenanceRoute &route : kRoutes) {
        if (!Matches(route, request)) {
            continue;
        }
        Session session;
        // Sessions are looked up only for rows that ask for one; the other rows answer whatever
        // token is sent.
        if (route.token && !users.BySession(request.Header("X-Auth-Token"), &session)) {
            *reply = Answers::Error(kTokenInvalid);
        } else {
            *reply = Answers::Ok(WithSelf(route.body, Self(request)));
        }
        reply->route = route.name;
        return true;
    }
    // Neither a file nor a row: `*reply` is untouched and the caller can try elsewhere.
    return false;
}

Reply MaintenanceRoutes::File(const LoggedRequest &request) const
{
    const std::string name = request.path.substr(std::string("/upgrade/").size());
    // The name must be a single entry of files_dir_, so empty names, dot names and further slashes
    // are refused. With no directory set nothing is served, as the path built below would
    // otherwise start at the file system root.
    if (files_dir_.empty() || name.empty() || name == "." || name == ".." ||
        name.find('/') != std::string::npos) {
        return Answers::Error(kNoSuchResource);
    }
    const std::string path = files_dir_ + "/" + name;
    std::error_code ec;
    // The error_code form reports a missing file through `ec` instead of throwing, and the size is
    // needed for the range test.
    const uint64_t size = std::filesystem::file_size(path, ec);
    if (ec) {
        return Answers::Error(kNoSuchResource);
    }
    // "bytes=N-" at or past the end cannot be served; below it the server
    // sends the range with 206.
    const std::string range = request.Header("Range");
    const std::string unit = "bytes=";
    if (range.compare(0, unit.size(), unit) == 0 &&
        std::strtoull(range.c_str() + unit.size(), nullptr, 10) >= size) {
        return Reply(416, "", {{"Content-Range", "bytes */" + std::to_string(size)}});
    }
    Reply reply(200, "");
    // Only the path is handed over; the reply's own body stays empty.
    reply.body_file = path;
    reply.content_type = "application/octet-stream";
    // cut_after_ applies only to requests without a Range, so a client that resumes a broken
    // download with one does not meet it again.
    if (range.empty()) {
        reply.cut_after = cut_after_;
    }
    return reply;
}

} // namespace zelsim
