// quorvel_right_pairing.cpp - controller pairing (requests 57 to 64): one row
// per request (path, body and header builder, reader, event) and one
// send-map-read-post function.
#include "pairing/quorvel_right_pairing.h"

#include <json/value.h>
#include <json/writer.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "core/login_event_release.h"
#include "core/login_log.h"
#include "core/login_msg.h"
#include "core/login_text.h"
#include "http/login_common.h"
#include "http/login_common_exchange.h"
#include "keso.h"
#include "readers/login_xml.h"
#include "readers/login_xml_pairing.h"
#include "signin/quorvel_right.h"
#include "zel_login/pairing.h"

namespace
{

// The port request 61 hands to the sender, as the service expects.
constexpr uint32_t kLinkReportPort = 443;

// What one pairing request sends besides its URL.
struct PairingSend {
    WipedText body;
    // Cleared by BuildPairingAuth alone; RunPairing then skips SetBody and the POST goes out
    // without a body.
    bool has_body = true;
    // RunPairing adds Content-Type before the builder runs and a builder adds at most two more, so
    // three of the four places are used at most.
    LoginHeaders<4> headers;
    WipedText jwt; // request 63: "X-JWT-Authorization", of any length
    // The value points into `jwt`, so this struct has to live until the exchange is over. A null
    // name, which the other requests leave as it is, tells RunPairing that there is no such
    // header.
    tagHTTP_HEADER_EX jwt_header{};
    // RunPairing presets this to the port of the signed-in server before the builder runs; a
    // builder that needs another port overwrites it.
    uint32_t port = 0;
};

// RunPairing works from these fields alone. A request without an answer record leaves the reader
// and its name null and the size 0, and its event then carries only the result code.
struct PairingRow {
    // Posted on failure as well as on success. Two rows may share an event, as offline pairing and
    // pairing authorization do.
    uint32_t event;
    const char *path;
    const char *null_log;
    // Fills `send` from the request body; false for a body it refuses.
    bool (*build)(const void *body, PairingSend *send);
    // The answer reader into the event's record; null: no record.
    uint32_t (*read)(const char *answer, void *record);
    const char *reader_name;
    // The size of the row's own record, not of the union that holds it; this many bytes are posted
    // with the event.
    size_t record_size;
};

// The default writer settings indent the text with tabs and line breaks, so a body of several
// members spans several lines.
std::string StyledText(const Json::Value &value)
{
    Json::StreamWriterBuilder writer;
    return Json::writeString(writer, value);
}

// The tree is turned into text at this call: members added to it later are not sent, and secrets
// in it may be wiped afterwards without changing the body.
void SetJson(PairingSend *send, const Json::Value &body)
{
    send->body.str() = StyledText(body);
}

// The token is read from the sign-in state for each request, so a token stored there since the
// last request is used by the next one.
void AddSessionToken(PairingSend *send)
{
    send->headers.Add("X-Auth-Token", g_stQuorvelCtrl.acAccessToken);
}

bool BuildSlider(const void *body, PairingSend *send)
{
    const auto &req = *static_cast<const ControllerSliderReq *>(body);
    LOG_INFO("start request controller slider");
    Json::Value root;
    root["business"] = LoginFieldText(req.business);
    root["userKey"] = LoginFieldText(req.userKey);
    root["width"] = req.width;
    root["height"] = req.height;
    SetJson(send, root);
    AddSessionToken(send);
    return true;
}

bool BuildSliderCheck(const void *body, PairingSend *send)
{
    const auto &req = *static_cast<const ControllerSliderCheck *>(body);
    LOG_INFO("start check controller slider pointX:%u  slideTime:%u", req.pointX, req.slideTime);
    Json::Value root;
    root["verificationId"] = LoginFieldText(req.verificationId);
    root["pointX"] = req.pointX;
    root["slideTime"] = req.slideTime;
    SetJson(send, root);
    AddSessionToken(send);
    return true;
}

// This request identifies itself by the verification token and the device id, both sent as
// headers; the session token is not added.
bool BuildCredential(const void *body, PairingSend *send)
{
    const auto &req = *static_cast<const CredentialReq *>(body);
    Json::Value root;
    root["pair_code"] = LoginFieldText(req.pair_code);
    root["client_type"] = req.client_type;
    root["force_pairing"] = req.force_pairing;
    SetJson(send, root);
    WipedText token(LoginFieldText(req.verification_token));
    send->headers.Add("X-Verification-Token", token.c_str());
    send->headers.Add("x-device-id", LoginFieldText(req.device_id).c_str());
    return true;
}

// The device id travels as a header, while the code and the credential go in the body. Only the
// length of the id is logged.
bool BuildOfflinePair(const void *body, PairingSend *send)
{
    const auto &req = *static_cast<const OfflinePairReq *>(body);
    const std::string device_id = LoginFieldText(req.device_id);
    LOG_INFO("start offline pair, device id length %zu", device_id.size());
    Json::Value root;
    root["client_type"] = req.client_type;
    root["verify_code"] = LoginFieldText(req.verify_code);
    root["credential"] = LoginFieldText(req.credential);
    SetJson(send, root);
    // The tree holds its own copies of the two secrets. They are wiped only after SetJson has
    // written the body; wiping them earlier would send the wiped text.
    JsonWipeString(root["verify_code"]);
    JsonWipeString(root["credential"]);
    send->headers.Add("x-device-id", device_id.c_str());
    return true;
}

bool BuildLinkReport(const void *body, PairingSend *send)
{
    const auto &req = *static_cast<const PairLinkReport *>(body);
    // A count of 0 is accepted even with null links and sends two empty arrays. A positive count
    // with null links is refused, and RunPairing then posts LOGIN_E_ERR_PARAM_INVALID.
    if (req.count > 0 && req.links == nullptr) {
        LOG_ERR("input param is null");
        return false;
    }
    Json::Value root;
    // Both arrays are created up front, so a list without entries is sent as an empty array;
    // otherwise its key would be absent from the body.
    root["link_bind_info"] = Json::Value(Json::arrayValue);
    root["link_unbind_info"] = Json::Value(Json::arrayValue);
    for (uint32_t i = 0; i < req.count; ++i) {
        const PairLink &link = req.links[i];
        Json::Value item;
        item["agent"] = LoginFieldText(link.agent);
        item["device_id"] = LoginFieldText(link.device_id);
        // Each link lands in exactly one list: is_unbind values of 0, 1, 0 give two bind entries
        // and one unbind entry. The user's key differs between the lists, and only bind entries
        // carry the pairing mode.
        if (link.is_unbind != 0) {
            item["link_unbind_user"] = LoginFieldText(link.user);
            root["link_unbind_info"].append(item);
        } else {
            item["link_bind_user"] = LoginFieldText(link.user);
            item["pairing_mode"] = link.pairing_mode;
            root["link_bind_info"].append(item);
        }
    }
    SetJson(send, root);
    LOG_INFO("request body:%s", send->body.c_str());
    AddSessionToken(send);
    // Replaces the server port that RunPairing put here before calling the builder.
    send->port = kLinkReportPort;
    return true;
}

bool BuildUnbind(const void *body, PairingSend *send)
{
    const auto &req = *static_cast<const PairLinkUnbind *>(body);
    LOG_INFO("start unbind pair link slider");
    Json::Value root;
    root["link_unbind_user"] = LoginFieldText(req.link_unbind_user);
    root["agent"] = LoginFieldText(req.agent);
    root["device_id"] = LoginFieldText(req.device_id);
    SetJson(send, root);
    AddSessionToken(send);
    return true;
}

bool BuildPairingAuth(const void *body, PairingSend *send)
{
    // The body is the zero-terminated text itself, not a struct. The copy is kept in `send`
    // because the header below needs it until the exchange has ended.
    send->jwt = WipedText(std::string(static_cast<const char *>(body)));
    LOG_INFO("start offline pair link slider,jwt Length %zu", send->jwt.size());
    send->has_body = false;
    send->jwt_header.name = "X-JWT-Authorization";
    // Taken after `jwt` has its final text; assigning to `jwt` again would leave this pointer
    // stale.
    send->jwt_header.value = send->jwt.c_str();
    return true;
}

bool BuildNonceTicket(const void *body, PairingSend *send)
{
    const auto &req = *static_cast<const NonceTicketReq *>(body);
    WipedText code(LoginFieldText(req.auth_code));
    LOG_INFO("start query nonce ticket, auth code length %zu", code.size());
    Json::Value root;
    root["auth_code"] = code.str();
    SetJson(send, root);
    // The tree's copy of the code is separate from `code`, so it needs its own wipe, again only
    // after the body has been written.
    JsonWipeString(root["auth_code"]);
    // The caller may supply its own token in place of the session token; either way the request
    // gets a single "X-Auth-Token" header.
    if (req.use_token != 0) {
        WipedText token(LoginFieldText(req.token));
        send->headers.Add("X-Auth-Token", token.c_str());
    } else {
        AddSessionToken(send);
    }
    return true;
}

// Gives readers of different record types the one signature the table needs. The cast holds only
// if `record` points to storage for a Record, which RunPairing provides with its union.
template <typename Record, uint32_t (*Read)(const char *, Record *)>
uint32_t ReadAs(const char *answer, void *record)
{
    return Read(answer, static_cast<Record *>(record));
}

// Fills the last three fields of a row from one record type and one function, so that reader,
// logged name and posted size cannot disagree.
#define PAIRING_READER(Record, fn) ReadAs<Record, fn>, #fn, sizeof(Record)

// The values are indexes into kRows, so both lists must keep the same order: kCredential is 2 and
// picks the third row. An entry inserted in only one of them would send later requests to the
// wrong row.
enum PairingRequest {
    kSlider,
    kSliderCheck,
    kCredential,
    kOfflinePair,
    kLinkReport,
    kUnbind,
    kPairingAuth,
    kNonce
};

// clang-format off
const PairingRow kRows[] = {
    {LOGIN_E_EVT_REQUEST_CONTROLLER_SLIDER_RESULT, "/v1/usg/vcs/verification/slide",
     "RequestControllerSlider param is null", BuildSlider,
     PAIRING_READER(ControllerSliderResult, JsonParseRequestControllerSliderResult)},
    {LOGIN_E_EVT_CHECK_CONTROLLER_SLIDER_RESULT, "/v1/usg/vcs/verification/slide/verify",
     "CheckControllerSlider param is null", BuildSliderCheck,
     PAIRING_READER(SliderCheckResult, JsonParseCheckControllerSliderResult)},
    {LOGIN_E_EVT_REQUEST_CREDENTIAL_RESULT, "/v1/usg/acs/ap/pre/offline-bind",
     "RequestPair( param is null", BuildCredential,
     PAIRING_READER(CredentialResult, JsonParseRequestCredentialResult)},
    {LOGIN_E_EVT_REQUEST_OFFLINE_PAIR_RESULT, "/v1/usg/acs/ap/offline-bind",
     "RequestPair( param is null", BuildOfflinePair,
     PAIRING_READER(OfflinePairResult, JsonParseRequestOfflinePairResult)},
    {LOGIN_E_EVT_REPORT_PAIR_LINK_INFO_RESULT, "/v1/usg/acs/ap/link-report",
     "input param is null", BuildLinkReport, nullptr, nullptr, 0},
    {LOGIN_E_EVT_UNBIND_PAIR_LINK_INFO_RESULT, "/v1/usg/acs/ap/link-unbind",
     "UnbindPairLink param is null", BuildUnbind, nullptr, nullptr, 0},
    {LOGIN_E_EVT_REQUEST_OFFLINE_PAIR_RESULT, "/v1/usg/acs/auth/pairing-auth",
     "QuorvelOfflinePairAuth param is null", BuildPairingAuth,
     PAIRING_READER(OfflinePairResult, JsonParseRequestOfflinePairResult)},
    {LOGIN_E_EVT_QUERY_NONCE_TICKET_RESULT, "/v1/usg/acs/auth/create-nonce-ticket",
     "query nonce ticket param is null", BuildNonceTicket,
     PAIRING_READER(NonceTicketResult, JsonParseQueryNocneTicketResult)},
};
// clang-format on

#undef PAIRING_READER

// The record of any pairing event.
union PairingRecord {
    ControllerSliderResult slider;
    SliderCheckResult check;
    CredentialResult credential;
    OfflinePairResult pair;
    NonceTicketResult ticket;
};

// Build, send, map, read, post: every path ends in the row's event.
uint32_t RunPairing(const PairingRow &row, const void *body)
{
    if (body == nullptr) {
        LOG_ERR("%s", row.null_log);
        MsgNotify(row.event, LOGIN_E_ERR_PARAM_INVALID, 0, nullptr, 0);
        return LOGIN_E_ERR_PARAM_INVALID;
    }
    // Tested before the builder runs, so a signed-out caller gets LOGIN_E_ERR_NOT_LOGGED_IN even
    // if its link list would be refused.
    if (g_stQuorvelCtrl.stValidServer.acServer[0] == '\0') {
        LOG_ERR("no server: not signed in");
        MsgNotify(row.event, LOGIN_E_ERR_NOT_LOGGED_IN, 0, nullptr, 0);
        return LOGIN_E_ERR_NOT_LOGGED_IN;
    }
    PairingSend send;
    send.port = g_stQuorvelCtrl.stValidServer.ulPort;
    send.headers.Add("Content-Type", LOGIN_JSON_CONTENT_TYPE);
    if (!row.build(body, &send)) {
        MsgNotify(row.event, LOGIN_E_ERR_PARAM_INVALID, 0, nullptr, 0);
        return LOGIN_E_ERR_PARAM_INVALID;
    }
    const std::string url = QuorvelSessionUrl(row.path);
    LoginRequest request;
    request.url = url;
    request.method = ZEL_HTTP_METHOD_POST;
    if (send.has_body) {
        request.SetBody(send.body.str());
    }
    request.SetHeaders(send.headers);
    if (send.jwt_header.name != nullptr) {
        // Points into `send`, a local that stays alive until this function returns, after the
        // exchange.
        request.headers_ex = &send.jwt_header;
        request.header_ex_count = 1;
    }
    request.port = send.port;
    request.signal_proxy = g_stQuorvelCtrl.ulSignalProxy;
    LoginAnswer answer;
    const uint32_t code = LoginExchangeResult(request, &answer);
    if (code != 0) {
        LOG_ERR("GetErrnoFromHttpRetExt fail, ret:%u response: %u", code, answer.status());
    }
    // Requests without a reader end here on success too, with code 0 and no record. For the others
    // only a failed exchange does, as there is no answer worth reading.
    if (code != 0 || row.read == nullptr) {
        MsgNotify(row.event, code, 0, nullptr, 0);
        return code;
    }
    PairingRecord record;
    // The record is posted even when the reader fails, so its pointers must be null, not stray
    // values, when a release step gets to see them.
    std::memset(&record, 0, sizeof(record));
    const uint32_t read = row.read(answer.body(), &record);
    LOG_INFO("%s ulRet:%u", row.reader_name, read);
    // A failed parse is reported in addition; the event below still goes out, with the reader's
    // code.
    if (read != 0) {
        LoginTrackParseFailure(url.c_str(), answer);
    }
    // The heap texts go with the event; its release step frees them.
    MsgNotify(row.event, read, 0, &record, static_cast<uint32_t>(row.record_size));
    // Wipes the record on the stack, including its pointers, but not the heap texts they point to,
    // which now belong to the event. Freeing those here would leave the event with dangling
    // pointers.
    KESO_SecureZero(&record, sizeof(record));
    return read;
}

// The block comes from the C heap, so it must go back through free; the default deleter of
// unique_ptr would use delete.
struct CFree {
    void operator()(PairLink *links) const { std::free(links); }
};

} // namespace

uint32_t QuorvelRequestControllerSlider(void *body)
{
    return RunPairing(kRows[kSlider], body);
}

uint32_t QuorvelCheckControllerSlider(void *body)
{
    return RunPairing(kRows[kSliderCheck], body);
}

uint32_t QuorvelRequestCredential(void *body)
{
    return RunPairing(kRows[kCredential], body);
}

uint32_t QuorvelRequestOfflinePair(void *body)
{
    return RunPairing(kRows[kOfflinePair], body);
}

uint32_t QuorvelReportPairLinkInfo(void *body)
{
    auto *report = static_cast<PairLinkReport *>(body);
    // The block is the module's from here on: freed on every path.
    std::unique_ptr<PairLink, CFree> links(report != nullptr ? report->links : nullptr);
    // The builder turns the links into JSON text inside this call, so the block has to stay alive
    // until it returns. A null body is passed on as well, so that its error event is posted.
    const uint32_t result = RunPairing(kRows[kLinkReport], body);
    if (report != nullptr) {
        // The block is freed when `links` goes out of scope; clearing the field keeps the caller's
        // struct from pointing at freed memory.
        report->links = nullptr;
    }
    return result;
}

uint32_t QuorvelUnbindPairLink(void *body)
{
    return RunPairing(kRows[kUnbind], body);
}

uint32_t QuorvelOfflinePairAuth(void *body)
{
    return RunPairing(kRows[kPairingAuth], body);
}

uint32_t QuorvelQueryNonceTicket(void *body)
{
    return RunPairing(kRows[kNonce], body);
}

void LoginReleaseControllerSliderResult(void *body)
{
    auto *result = static_cast<ControllerSliderResult *>(body);
    KESO_MemFreeSetNull(&result->shadowImage);
    KESO_MemFreeSetNull(&result->cutImage);
}

// Serves both requests that post LOGIN_E_EVT_REQUEST_OFFLINE_PAIR_RESULT, since both fill the same
// record type.
void LoginReleaseOfflinePairResult(void *body)
{
    auto *result = static_cast<OfflinePairResult *>(body);
    LoginFreeSecret(&result->jwtToken);
}
