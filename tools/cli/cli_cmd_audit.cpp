// cli_cmd_audit.cpp - audit FILE: signs in and has an image audited. The
// module creates the audit job, which names where and how the image goes;
// the client uploads it there itself (the module never does), then has the
// audit started and asks for its state. The verdict ends the run: 0 when
// the image is accepted, 1 for any other verdict.
#include "cli_commands.h"
#include "cli_fields.h"
#include "cli_run.h"

#include <zel_login/zel_login.h>

#include <curl/curl.h>
#include <json/json.h>

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace zelcli
{
namespace
{

// Runs one image through create, upload, start and query, each step waiting for the one before and
// any failure ending the run with that step's exit code. RunAudit drives the order: the job event
// supplies the file id and the upload address, UploadImage sends the bytes with curl, and the id
// then goes into the start and query requests. Verdict finally picks that id out of the returned
// list. The only state outside the call is an atomic flag, set by the interrupt handler and polled
// by curl's progress callback.
const Command kAuditCmd = {"audit",
                           "sign in, upload an image and have it audited",
                           kCommonGroup | kServerGroup | kSignInGroup,
                           true,
                           "FILE",
                           "FILE needs an extension (png, jpg, ...): the service takes the image type\n"
                           "from it. The simulator, signed in as alice / wonderland-42, takes the image\n"
                           "at its own /store/upload and accepts it (job-1: ACCEPT, action NOOP).\n"};

// Images are small; a larger file is not one the service would take.
constexpr uintmax_t kImageMax = uintmax_t{32} * 1024 * 1024;

bool ReadImage(const std::string &path, std::string *image, std::string *error)
{
    // With an error code passed in, the filesystem calls report failure through it instead of
    // throwing, so a missing path simply gives false here.
    std::error_code ec;
    if (!std::filesystem::is_regular_file(path, ec)) {
        *error = "cannot read " + path + ": not a file";
        return false;
    }
    const uintmax_t size = std::filesystem::file_size(path, ec);
    // The error code is tested first because a failed file_size returns the largest uintmax_t,
    // which would otherwise read as an oversized file. The limit is inclusive: 33554432 bytes
    // pass, 33554433 do not.
    if (ec || size > kImageMax) {
        *error = path + (ec ? ": " + ec.message() : " is larger than 32 MiB");
        return false;
    }
    std::ifstream in(path, std::ios::binary);
    image->assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    if (!in.is_open() || in.bad()) {
        *error = "cannot read " + path;
        return false;
    }
    return true;
}

// The member order matters, since RunAudit fills this with a positional brace list: address,
// method, content type, image.
struct Upload {
    std::string url, method, content_type;
    // Borrowed, not owned: the string must stay alive and unchanged until UploadImage returns,
    // because curl reads the body straight from its buffer.
    const std::string *image = nullptr;
};

// Ends a running upload when Ctrl-C comes.
std::atomic<bool> g_upload_cancelled{false};

// A nonzero return makes curl stop the transfer with CURLE_ABORTED_BY_CALLBACK, which UploadImage
// reports as an interruption.
int UploadProgress(void *, curl_off_t, curl_off_t, curl_off_t, curl_off_t)
{
    return g_upload_cancelled.load() ? 1 : 0;
}

// The store's answer says nothing the client shows.
size_t IgnoreAnswer(char *, size_t size, size_t count, void *)
{
    // The full byte count has to be returned, as curl takes any smaller number for a write error.
    // Without this callback curl would write the store's answer to stdout, in among the event
    // lines.
    return size * count;
}

// Sends the image where the job said. The address comes from the service:
// HTTPS only, checked against the CA file, and no redirect is followed.
int UploadImage(const Run &run, const Upload &u)
{
    const CommonOptions &c = run.options().common;
    CURL *curl = curl_easy_init();
    if (curl == nullptr) {
        return run.Fail(kExitNetwork, "the upload could not be prepared");
    }
    // curl_slist_append copies the text, so the temporary string may go at once. The list itself
    // is not copied by curl and must last until the transfer is over.
    curl_slist *headers = curl_slist_append(nullptr, ("Content-Type: " + u.content_type).c_str());
    // Starts zeroed so that an empty buffer afterwards means curl left no detail, and the general
    // curl_easy_strerror text is used instead. It must outlive the handle's use.
    char error[CURL_ERROR_SIZE] = {};
    (void)curl_easy_setopt(curl, CURLOPT_URL, u.url.c_str());
    (void)curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "https");
    (void)curl_easy_setopt(curl, CURLOPT_CUSTOMREQUEST, u.method.c_str());
    (void)curl_easy_setopt(curl, CURLOPT_POSTFIELDS, u.image->data());
    (void)curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(u.image->size()));
    (void)curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
    (void)curl_easy_setopt(curl, CURLOPT_CAINFO, c.ca_file.c_str());
    (void)curl_easy_setopt(curl, CURLOPT_PROXY, c.proxy.c_str()); // "": none, not the environment's
    (void)curl_easy_setopt(curl, CURLOPT_TIMEOUT, static_cast<long>(c.timeout_s));
    (void)curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
    (void)curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, UploadProgress);
    (void)curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, IgnoreAnswer);
    (void)curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, error);
    (void)curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    const CURLcode sent = curl_easy_perform(curl);
    // Read before the cleanup below, which ends the handle and everything that can be asked of it.
    long status = 0;
    (void)curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
    curl_slist_free_all(headers);
    curl_easy_cleanup(curl);
    // Tested ahead of the general failure, or Ctrl-C would be reported as a network error.
    if (sent == CURLE_ABORTED_BY_CALLBACK) {
        return run.Interrupted();
    }
    if (sent != CURLE_OK) {
        return run.Fail(sent == CURLE_OPERATION_TIMEDOUT ? kExitTimeout : kExitNetwork,
                        "the image could not be uploaded: " +
                            std::string(error[0] != '\0' ? error : curl_easy_strerror(sent)));
    }
    // curl counts a transfer as done whatever the HTTP status, so the status needs its own test. A
    // 302 ends here too, since redirects are not followed.
    if (status < 200 || status > 299) {
        return run.Fail(kExitRefused, "the store refused the image: HTTP status " + std::to_string(status));
    }
    return kExitOk;
}

// The list request's body names the one job.
std::string QueryBody(const std::string &file_id)
{
    // For job-1 the result is {"file_ids":["job-1"]}; the empty indentation keeps it on one line
    // and short enough for the request's fixed field.
    Json::Value body;
    body["file_ids"].append(file_id);
    Json::StreamWriterBuilder writer;
    writer["indentation"] = "";
    return Json::writeString(writer, body);
}

// Prints the verdict on the image; only an accepted one ends the run well.
int Verdict(const Run &run, const std::string &file_id, const Json::Value &list)
{
    // The list may hold other images, so entries are matched by id and the first match decides.
    // Without "entries" the loop runs zero times and the refusal at the end applies.
    for (const Json::Value &entry : list["entries"]) {
        if (entry["fileId"].asString() != file_id) {
            continue;
        }
        Json::Value verdict;
        verdict["fileId"] = file_id;
        verdict["verdict"] = entry["auditStatus"];
        verdict["action"] = entry["action"];
        std::string why = "image ";
        why += file_id + ": " + verdict["verdict"].asString() + ", action " + verdict["action"].asString();
        if (run.options().common.pretty) {
            std::printf("Verdict on %s\n", why.c_str());
        } else {
            Json::StreamWriterBuilder writer;
            writer["indentation"] = "";
            std::printf("%s\n", Json::writeString(writer, verdict).c_str());
        }
        (void)std::fflush(stdout);
        // The verdict has already been printed at this point, so a refused image still gives its
        // result line on stdout. A missing auditStatus compares unequal to ACCEPT and counts as
        // not accepted.
        return verdict["verdict"] == "ACCEPT" ? kExitOk : run.Fail(kExitRefused, "not accepted: " + why);
    }
    return run.Fail(kExitRefused, "the service listed no verdict for image " + file_id);
}

} // namespace

int RunAudit(int argc, char **argv, int first)
{
    Run run(kAuditCmd);
    // The handler only sets an atomic flag; curl's progress callback picks it up during the
    // upload. A result of zero or more from Begin is the exit code of a run that is already over.
    int rc = run.Begin(argc, argv, first, [] { g_upload_cancelled = true; });
    if (rc >= 0) {
        return rc;
    }
    std::string image, error;
    LOGIN_S_AUDIT_FILE_PARAM job_request{};
    // The path and the image are checked before the job is requested, so an unusable file leaves
    // no job behind at the service.
    if (!Put(job_request.file_path, run.operand())) {
        return run.Fail(kExitUsage, "the file path is longer than 511 characters");
    }
    if (!ReadImage(run.operand(), &image, &error)) {
        return run.Fail(kExitUsage, error);
    }
    // The audit service is the registration server's: --server, as signed in.
    const SignInOptions &s = run.options().signin;
    const uint32_t set = zel_login_register_set_server_info(s.server.c_str(), s.port);
    if (set != 0) {
        return run.Fail(kExitUsage,
                        std::string("the library refused the server: ") + zel_login_result_text(set));
    }

    Event job;
    rc = run.Finish(zel_login_upload_audit_file(&job_request), LOGIN_E_EVT_GENERATE_IMAGE_AUDIT_JOB_RESULT,
                    "audit job", &job);
    if (rc != kExitOk) {
        return rc;
    }
    const Json::Value &j = job.record;
    const std::string file_id = j["fileId"].asString();
    LOGIN_S_AUDIT_REPORT_PARAM report{};
    // The last condition also does work: Put fills report.file_id, which the audit start below
    // sends. An empty content type is let through, unlike the other three values.
    if (file_id.empty() || j["uploadUrl"].asString().empty() || j["httpMethod"].asString().empty() ||
        !Put(report.file_id, file_id)) {
        return run.Fail(kExitRefused, "the service opened no usable audit job (HTTP status " +
                                          std::to_string(job.param2) + ")");
    }
    // The audit is started only after the store has taken the image, because the job would
    // otherwise have nothing to examine.
    rc = UploadImage(
        run, {j["uploadUrl"].asString(), j["httpMethod"].asString(), j["contentType"].asString(), &image});
    if (rc != kExitOk) {
        return rc;
    }

    rc = run.Finish(zel_login_report_audit_task(&report), LOGIN_E_EVT_START_IMAGE_AUDIT_JOB_RESULT,
                    "audit start");
    if (rc != kExitOk) {
        return rc;
    }
    LOGIN_S_AUDIT_QUERY_PARAM query{};
    if (!Put(query.query_body, QueryBody(file_id))) {
        return run.Fail(kExitRefused, "the job's file id is too long to ask for");
    }
    Event list;
    rc = run.Finish(zel_login_query_audit_task(&query), LOGIN_E_EVT_LIST_IMAGE_AUDIT_STATUS_RESULT,
                    "audit status", &list);
    return rc != kExitOk ? rc : Verdict(run, file_id, list.record);
}

} // namespace zelcli
