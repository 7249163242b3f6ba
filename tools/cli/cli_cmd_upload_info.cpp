// cli_cmd_upload_info.cpp - upload-info: signs in, then asks where a file
// may be uploaded to the object store. --kind picks the request: a feedback
// log (the default), a key log or an audio recording; all three answer
// with the same address record.
#include "cli_commands.h"
#include "cli_fields.h"
#include "cli_run.h"

#include <zel_login/zel_login.h>

#include <cstdio>
#include <string>
#include <vector>

namespace zelcli
{
namespace
{

// Fills one of three request records, chosen by kind, and posts it after the sign-in done by
// Run::Begin. Option callbacks store the values in an UploadRequest and check names against the
// record sizes while parsing; Put checks again when copying. Each kind has its own library call
// and result event, which must stay paired.
const Command kUploadInfoCmd = {"upload-info",
                                "sign in, then ask where a log file may be uploaded",
                                kCommonGroup | kServerGroup | kSignInGroup,
                                true,
                                nullptr,
                                "--kind log (feedback log, the default), keylog or audio. Sign in to the\n"
                                "simulator as alice / wonderland-42: it answers with its own /store/upload\n"
                                "address and the method PUT.\n"};

enum class Kind { Log, KeyLog, Audio };

// One struct serves all kinds, and values a kind does not use are dropped without a message:
// --folder with keylog is parsed and checked, then has no effect.
struct UploadRequest {
    Kind kind = Kind::Log;
    std::string file_name;
    std::string folder = "audio"; // audio only: the first part of the stored name
    uint32_t net_type = 0;        // log and audio: the service's "netType"
};

// The widths of the narrowest record each value goes into.
constexpr size_t kFileNameMax = sizeof(LOGIN_S_UPLOAD_INFO_PARAM::file_name) - 1;
constexpr size_t kFolderMax = sizeof(LOGIN_S_YRN_UPLOAD_PARAM::folder) - 1;

std::vector<OwnOption> UploadOptions(UploadRequest *r)
{
    return {
        {"kind", "KIND", "log (default), keylog or audio",
         [r](const std::string &v, std::string *why) {
             // The match is exact and case-sensitive: "keylog" is found, "KeyLog" falls out of the
             // loop and is refused with the list of valid names.
             static const struct {
                 const char *name;
                 Kind kind;
             } kKinds[] = {{"log", Kind::Log}, {"keylog", Kind::KeyLog}, {"audio", Kind::Audio}};
             for (const auto &k : kKinds) {
                 if (v == k.name) {
                     r->kind = k.kind;
                     return true;
                 }
             }
             *why = "log, keylog or audio";
             return false;
         }},
        {"file", "NAME", "name of the file to upload (required)",
         [r](const std::string &v, std::string *why) {
             return ParseText(v, kFileNameMax, &r->file_name, why);
         }},
        {"folder", "DIR", "audio: the folder of the stored file (default audio)",
         [r](const std::string &v, std::string *why) { return ParseText(v, kFolderMax, &r->folder, why); }},
        {"net-type", "N", "log and audio: the network type the service is told (0-255, default 0)",
         [r](const std::string &v, std::string *) { return ParseNumber(v, 0, 255, &r->net_type); }},
    };
}

// Returns the exit code from Fail so that callers can leave with it directly. The server is named
// too because its length is first tested when it is copied into the log request.
int TooLong(const Run &run)
{
    return run.Fail(kExitUsage, "--file, --folder or --server is too long for the request");
}

} // namespace

int RunUploadInfo(int argc, char **argv, int first)
{
    UploadRequest r;
    Run run(kUploadInfoCmd, UploadOptions(&r));
    int rc = run.Begin(argc, argv, first);
    if (rc >= 0) {
        return rc;
    }
    // Begin does not know that this option is required, so a missing name is caught here, after
    // the sign-in.
    if (r.file_name.empty()) {
        return run.Fail(kExitUsage, "needs --file NAME (see 'zel-login help upload-info')");
    }
    const SignInOptions &s = run.options().signin;
    // Log and keylog return inside the switch, while audio breaks out to the code after it. A new
    // kind without a case of its own would therefore be sent as an audio request.
    switch (r.kind) {
    case Kind::Log: {
        LOGIN_S_UPLOAD_INFO_PARAM request{};
        // The log record carries the network type in its file_type field.
        request.file_type = r.net_type;
        // True at this point, since Begin has already signed in.
        request.is_logined = 1;
        request.server_port = s.port;
        if (!Put(request.file_name, r.file_name) || !Put(request.server_addr, s.server)) {
            return TooLong(run);
        }
        return run.Finish(zel_login_get_upload_info(&request), LOGIN_E_EVT_REQUEST_UPLOAD_INFO_RESULT,
                          "upload address");
    }
    case Kind::KeyLog: {
        // This record gets the file name alone; neither the server nor the network type is passed
        // along.
        LOGIN_S_KEYLOG_URL_PARAM request{};
        if (!Put(request.file_name, r.file_name)) {
            return TooLong(run);
        }
        return run.Finish(zel_login_request_upload_keylog_url(&request),
                          LOGIN_E_EVT_REQUEST_UPLOAD_KEYLOG_URL_RESULT, "key-log upload address");
    }
    case Kind::Audio:
        break;
    }
    LOGIN_S_YRN_UPLOAD_PARAM request{};
    // The parser allows 0 to 255, so the narrowing loses nothing; with a wider range, 256 would
    // turn into 0.
    request.net_type = static_cast<uint8_t>(r.net_type);
    if (!Put(request.folder, r.folder) || !Put(request.file_name, r.file_name)) {
        return TooLong(run);
    }
    return run.Finish(zel_login_request_audio_frequency_upload_info(&request),
                      LOGIN_E_EVT_REQUEST_YRN_URL_RESULT, "audio upload address");
}

} // namespace zelcli
