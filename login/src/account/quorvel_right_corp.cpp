// quorvel_right_corp.cpp - user information (request 28) and corporations
// (26, 27, 35, 36, 38, 39, 40): exchanges with the valid server of the
// session, each ending with its one result event.
//
// Threads: worker thread only.
#include <json/json.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "account/quorvel_right_account.h"
#include "commlib.h"
#include "core/login_log.h"
#include "core/login_msg.h"
#include "core/login_text.h"
#include "keso.h"
#include "readers/login_xml.h"
#include "readers/login_xml_account.h"
#include "zel_login/codes.h"

namespace
{

constexpr uint32_t kGet = ZEL_HTTP_METHOD_GET;
constexpr uint32_t kPost = ZEL_HTTP_METHOD_POST;
constexpr AccountServer kSession = AccountServer::Session;
constexpr AccountMapping kTry = AccountMapping::Try;
constexpr AccountMapping kRet = AccountMapping::Ret;

const AccountRoute kUsersList = {"/v1/usg/abs/users/list", kPost, kSession, kRet};
// Shared by loginRegisterCorp and loginCancleCorp: same path and method, but the first sends a
// JSON body and the second sends none.
const AccountRoute kCorp = {"/v1/usg/dcs/member/corp", kPost, kSession, kTry};
const AccountRoute kInvitationCode = {"/v1/usg/dcs/member/invitation-code", kPost, kSession, kRet};
const AccountRoute kCorpResource = {"/v1/usg/dcs/corp/resource", kGet, kSession, kRet};
const AccountRoute kApplicants = {"/v1/usg/dcs/corp/applicant", kGet, kSession, kRet};
// Deal rows by the accept flag: [0] reject, [1] accept.
const AccountRoute kDeal[2] = {{"/v1/usg/dcs/corp/applicant/reject", kPost, kSession, kRet},
                               {"/v1/usg/dcs/corp/applicant/accept", kPost, kSession, kRet}};
// Same index order as kDeal, but these two act on all applicants and are sent without a body.
const AccountRoute kDealAll[2] = {{"/v1/usg/dcs/corp/applicant/reject-all", kPost, kSession, kRet},
                                  {"/v1/usg/dcs/corp/applicant/accept-all", kPost, kSession, kRet}};

WipedText StyledJson(const Json::Value &value)
{
    // The builder keeps its default settings, so the text is indented over several lines; a JSON
    // reader skips that space.
    Json::StreamWriterBuilder writer;
    return WipedText(Json::writeString(writer, value));
}

// An exchange whose answer is read into a record of `T` posted with the
// event on success (no body on a failure of the exchange or the reader).
template <typename T, typename Read>
uint32_t RecordStep(uint32_t event, const AccountRoute &route, const AccountCall &call, Read &&read)
{
    // Zeroed first, so members that the reader does not set reach the event as zero.
    T record{};
    LoginAnswer answer;
    std::string url;
    uint32_t result = AccountExchange(route, call, &answer, &url);
    if (result == 0) {
        // AccountRead passes just the text to its reader, so the lambda adds the record that is to
        // be filled.
        result = AccountRead(url, &answer, [&](const char *text) { return read(text, &record); });
        LOG_INFO("uiRet:%d", static_cast<int>(result));
    } else {
        LOG_ERR("failed ulRet:%d, enResponse:%u", static_cast<int>(result), answer.status());
    }
    // Pointer and size are chosen by the same test, so a failure posts null with size 0 and a
    // half-filled record does not leave this function.
    MsgNotify(event, result, 0, result == 0 ? &record : nullptr, result == 0 ? sizeof(record) : 0);
    return result;
}

// A decision whose event carries its result and `accept` as param2.
uint32_t DealStep(uint32_t event, const AccountRoute &route, const AccountCall &call, uint32_t accept)
{
    // The body of this answer is not read: the mapped result of the exchange is the whole outcome
    // of a decision.
    LoginAnswer answer;
    std::string url;
    const uint32_t result = AccountExchange(route, call, &answer, &url);
    if (result != 0) {
        LOG_ERR("GetErrnoFromHttpRetExt fail, ret:%u response: %u", result, answer.status());
    }
    MsgNotify(event, result, accept, nullptr, 0);
    return result;
}

// Posts the user entries; an event that the queue cannot take (the
// largest lists) still ends the request, with LOGIN_E_ERR_MSG_TOO_LARGE.
void PostUserInfo(uint32_t result, uint32_t count, const LOGIN_S_USER_INFO *entries)
{
    const uint32_t size = static_cast<uint32_t>(count * sizeof(LOGIN_S_USER_INFO));
    // The entries are sent even when the reader failed, so a receiver has to look at the result
    // before using them. A non-zero return means that this event was not queued, and the smaller
    // one below takes its place.
    if (MsgNotify(LOGIN_E_EVT_QUERY_USER_INFO_RESULT, result, count, entries, size) != 0) {
        MsgNotify(LOGIN_E_EVT_QUERY_USER_INFO_RESULT, LOGIN_E_ERR_MSG_TOO_LARGE, count, nullptr, 0);
    }
}

uint32_t QueryUserInfo(const LOGIN_S_QUERY_USER_INFO_PARAM &param)
{
    // A count that is not above zero becomes 0, which the next test refuses together with a count
    // over the limit and a missing list.
    const uint32_t count = param.user_count > 0 ? static_cast<uint32_t>(param.user_count) : 0;
    if (count == 0 || count > LOGIN_MAX_QUERY_USER_NUM || param.user_list == nullptr) {
        MsgNotify(LOGIN_E_EVT_QUERY_USER_INFO_RESULT, LOGIN_E_ERR_PARAM_INVALID, 0, nullptr, 0);
        return LOGIN_E_ERR_PARAM_INVALID;
    }
    Json::Value list(Json::arrayValue);
    for (uint32_t i = 0; i < count; ++i) {
        Json::Value item(Json::objectValue);
        // AccountText stops at the array's width, so an id that fills its array without a
        // terminator is not read past its end.
        item["id"] = AccountText(param.user_list[i].id);
        // The cast names one jsoncpp constructor; a plain long, for example, could match several
        // and not compile.
        item["updateTime"] = static_cast<Json::Int64>(param.user_list[i].updateTime);
        list.append(item);
    }
    // The call holds a pointer to this text, so it must stay in scope until the exchange returns.
    // The same goes for the token copy below.
    const WipedText body = StyledJson(list);
    AccountCall call;
    call.body = &body;
    // Encoded because the value is caller text: a & or = inside it would otherwise split the
    // query.
    call.query = "?idType=" + StringHelper::UrlEncode(AccountText(param.idType));
    const WipedText token(AccountText(param.token));
    call.token = token.c_str();
    LoginAnswer answer;
    std::string url;
    uint32_t result = AccountExchange(kUsersList, call, &answer, &url);
    if (result != 0) {
        LOG_ERR("GetErrnoFromHttpRetExt fail, ret:%u response: %u", result, answer.status());
        MsgNotify(LOGIN_E_EVT_QUERY_USER_INFO_RESULT, result, 0, nullptr, 0);
        return result;
    }
    // Allocated after the exchange has succeeded, so the failure return above has nothing to free.
    LOGIN_S_USER_INFO *entries = LoginAllocList<LOGIN_S_USER_INFO>(count);
    if (entries == nullptr) {
        LOG_ERR("KESO_MemMallocSetNull error");
        // The event still carries the requested count as param2, unlike the two failure events
        // above, which carry 0.
        MsgNotify(LOGIN_E_EVT_QUERY_USER_INFO_RESULT, LOGIN_E_ERR_MALLOC_FAILED, count, nullptr, 0);
        return LOGIN_E_ERR_MALLOC_FAILED;
    }
    // One entry per requested user; the reader is given the same count that sized the array.
    result = AccountRead(
        url, &answer, [&](const char *text) { return JsonParseQueryUserInfoResult(text, entries, count); });
    LOG_INFO("uiRet:%d", static_cast<int>(result));
    PostUserInfo(result, count, entries);
    // The array still belongs to this function after the post, and PostUserInfo may use it for its
    // first event, so it is freed last.
    KESO_MemFreeD(entries, __LINE__, LOGIN_SOURCE_FILE);
    return result;
}

} // namespace

uint32_t loginQueryUserInfo(void *body)
{
    if (body == nullptr) {
        LOG_ERR("body is null ");
        MsgNotify(LOGIN_E_EVT_QUERY_USER_INFO_RESULT, LOGIN_E_ERR_PARAM_INVALID, 0, nullptr, 0);
        return LOGIN_E_ERR_PARAM_INVALID;
    }
    auto *param = static_cast<LOGIN_S_QUERY_USER_INFO_PARAM *>(body);
    // The work sits in a separate function so that each of its early returns still passes through
    // the cleanup below.
    const uint32_t result = QueryUserInfo(*param);
    // The list was copied into the C heap by zel_login_query_user_info and
    // belongs to this request, whatever its outcome.
    std::free(param->user_list);
    // Cleared so that a later look at the record cannot find, or free, the released list.
    param->user_list = nullptr;
    KESO_SecureZero(param->token, sizeof(param->token));
    return result;
}

uint32_t loginRegisterCorp(void *body)
{
    auto *param = static_cast<LOGIN_S_REGISTER_CORP_PARAM *>(body);
    if (param == nullptr) {
        LOG_ERR("input param is null");
        MsgNotify(LOGIN_E_EVT_USG_REGISTER_CORP_RESULT, LOGIN_E_ERR_PARAM_INVALID, 0, nullptr, 0);
        return LOGIN_E_ERR_PARAM_INVALID;
    }
    // The texts added below are all members of the record, so its size bounds their total length,
    // which is what the reservation in the constructor needs.
    AccountJsonBody json(sizeof(*param));
    // The quoted names go out unchanged as JSON keys; changing one changes what the server
    // receives.
    json.Field("name", param->name)
        .Field("address", param->address)
        .Field("sacle", param->sacle)
        .Field("trade", param->trade);
    AccountCall call;
    call.body = &json.Done();
    call.query = "?channelPartner=" + StringHelper::UrlEncode(AccountText(param->channelPartner));
    const WipedText token(AccountText(param->token));
    call.token = token.c_str();
    LOGIN_S_REGISTER_CORP_RESULT result{};
    LoginAnswer answer;
    std::string url;
    uint32_t ret = AccountExchange(kCorp, call, &answer, &url);
    LOG_INFO("RegisterCorp url:%s", url.c_str());
    if (ret == 0) {
        // Copied before AccountRead, which releases the answer. It is also kept when the reader
        // fails.
        LoginCopyText(result.requestId, sizeof(result.requestId), answer.request_id());
        ret =
            AccountRead(url, &answer, [&](const char *text) { return JsonParseRegisterCorp(text, &result); });
        // Posted with the record for a reader failure as well, so the request id reaches the
        // receiver in both cases. A failed exchange has no id to give and posts no body.
        MsgNotify(LOGIN_E_EVT_USG_REGISTER_CORP_RESULT, ret, 0, &result, sizeof(result));
    } else {
        LOG_ERR("GetErrnoFromHttpRetExt fail, ret:%u response: %u", ret, answer.status());
        MsgNotify(LOGIN_E_EVT_USG_REGISTER_CORP_RESULT, ret, 0, nullptr, 0);
    }
    // The exchange used its own copy of the token, which wipes itself; this clears the one left in
    // the message.
    KESO_SecureZero(param->token, sizeof(param->token));
    return ret;
}

uint32_t loginCancleCorp(void *body)
{
    // The body here is the token text itself, not a record, so a missing or empty token ends the
    // request before anything is sent.
    const char *token = static_cast<const char *>(body);
    if (token == nullptr || token[0] == '\0') {
        LOG_ERR("input param is null");
        MsgNotify(LOGIN_E_EVT_USG_CANCLE_CORP_RESULT, LOGIN_E_ERR_PARAM_INVALID, 0, nullptr, 0);
        return LOGIN_E_ERR_PARAM_INVALID;
    }
    AccountCall call;
    call.query = "?channelPartner=";
    call.token = token;
    uint32_t leftTime = 0;
    LoginAnswer answer;
    std::string url;
    uint32_t ret = AccountExchange(kCorp, call, &answer, &url);
    LOG_INFO("CancleCorp url:%s", url.c_str());
    if (ret == 0) {
        // The answer is read by the verification-code reader, which fills leftTime. It goes out as
        // param2 and stays 0 when the exchange fails.
        ret = AccountRead(url, &answer, [&](const char *text) {
            return JsonParseRegRequestVerifyCodeRes(text, &leftTime);
        });
    } else {
        LOG_ERR("GetErrnoFromHttpRetExt fail, ret:%u response: %u", ret, answer.status());
    }
    MsgNotify(LOGIN_E_EVT_USG_CANCLE_CORP_RESULT, ret, leftTime, nullptr, 0);
    // The wipe has to follow the exchange, because call.token points at this very memory. The
    // length is measured before the bytes are cleared and is capped at LOGIN_ACCOUNT_TOKEN_SIZE.
    KESO_SecureZero(body, strnlen(token, LOGIN_ACCOUNT_TOKEN_SIZE));
    return ret;
}

uint32_t QuorvelQueryInvitationCode(void *body)
{
    // The text travels without its terminator: the envelope's zero bytes end it.
    const char *partner = body != nullptr ? static_cast<const char *>(body) : "";
    // A request without a body is not refused: it sends channelPartner as an empty text.
    Json::Value root(Json::objectValue);
    root["channelPartner"] = partner;
    const WipedText json = StyledJson(root);
    AccountCall call;
    call.body = &json;
    // The record type is named because it cannot be deduced from the arguments; the reader has to
    // take a text and a pointer to that type.
    return RecordStep<LOGIN_S_INVITATION_CODE_INFO>(LOGIN_E_EVT_QUERY_INVITATION_CODE_RESULT, kInvitationCode,
                                                    call, JsonParseQueryInvitationCodeResult);
}

uint32_t QuorvelQueryCorpResource(void *)
{
    AccountCall call;
    // A GET without a body, so the JSON content type is left out. No token is set either, so the
    // held access token is sent.
    call.json = false;
    return RecordStep<LOGIN_S_CORP_RESOURCE>(LOGIN_E_EVT_QUERY_CORP_RESOURCE_RESULT, kCorpResource, call,
                                             JsonParseQueryCorpResourceResult);
}

uint32_t loginQueryCorpApplicantList(void *body)
{
    // Zeroed, so a request without a body asks for offset 0, limit 0 and status 0:
    // "?offset=0&limit=0&status=0&searchKey=".
    LOGIN_S_QUERY_CORP_APPLICANT_PARAM param{};
    if (body != nullptr) {
        // Copied out of the message, so its body needs no particular alignment.
        std::memcpy(&param, body, sizeof(param));
    }
    AccountCall call;
    call.json = false;
    call.query = "?offset=" + std::to_string(param.offset) + "&limit=" + std::to_string(param.limit) +
                 "&status=" + std::to_string(param.status) + "&searchKey=";
    LOGIN_S_CORP_APPLICANT_LIST list{};
    LoginAnswer answer;
    std::string url;
    uint32_t result = AccountExchange(kApplicants, call, &answer, &url);
    LOG_INFO("acURL = %s", url.c_str());
    if (result == 0) {
        result = AccountRead(
            url, &answer, [&](const char *text) { return JsonParseQueryCorpApplicantResult(text, &list); });
    } else {
        LOG_ERR("failed ulRet:%d, enResponse:%u", static_cast<int>(result), answer.status());
    }
    if (result == 0) {
        // The entries go with the event: its release row frees them.
        MsgNotify(LOGIN_E_EVT_QUERY_CORPAPPLICANT_RESULT, 0, 0, &list, sizeof(list));
    } else {
        // A reader can fail after it has filled part of the list, and no event takes the entries
        // over in this case. After a failed exchange the list is still all zero.
        LoginReleaseCorpApplicantList(&list);
        MsgNotify(LOGIN_E_EVT_QUERY_CORPAPPLICANT_RESULT, result, 0, nullptr, 0);
    }
    return result;
}

uint32_t loginDealCorpApplicant(void *body)
{
    LOGIN_S_DEAL_CORP_APPLICANT_PARAM param{};
    if (body != nullptr) {
        std::memcpy(&param, body, sizeof(param));
    }
    // Reduced to 0 or 1 because it indexes a table of two rows. The event gets the value as it
    // came: accept 5 uses kDeal[1] and is posted with param2 5.
    const uint32_t accept = param.accept != 0 ? 1u : 0u;
    Json::Value ids(Json::arrayValue);
    // The body is a JSON array even for one applicant, as in ["id"].
    ids.append(AccountText(param.applicantId));
    const WipedText json = StyledJson(ids);
    AccountCall call;
    call.body = &json;
    return DealStep(LOGIN_E_EVT_DEAL_CORPAPPLICANT_RESULT, kDeal[accept], call, param.accept);
}

uint32_t loginDealCorpApplicantAll(void *body)
{
    // The body is a single byte. A request without one counts as 0 and therefore picks the
    // reject-all row.
    const uint8_t accept = body != nullptr ? *static_cast<const uint8_t *>(body) : 0;
    AccountCall call;
    call.json = false;
    return DealStep(LOGIN_E_EVT_DEAL_CORPAPPLICANT_ALL_RESULT, kDealAll[accept != 0 ? 1 : 0], call, accept);
}
