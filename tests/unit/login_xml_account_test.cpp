// The account readers over the answers they meet: success member or not,
// the error answers that still carry values, list bounds, field widths.
#include "readers/login_xml_account.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "readers/login_xml_short.h"
#include "zel_login/codes.h"

namespace
{

constexpr uint32_t kJson = LOGIN_E_ERR_JSON_PARSE_FAILED;

// Each reader as text in, result and a summary of what it filled out.
struct Outcome {
    // What the reader returned, kept next to the values because a refusal can still fill some of
    // them.
    uint32_t result;
    // The filled members as one text, mostly joined by "/". The helpers zero their outputs first,
    // so "0" or an empty part means that the reader stored no other value there.
    std::string filled;
};
using Reader = std::function<Outcome(const char *)>;

Outcome VerifyCode(const char *body)
{
    uint32_t left = 0;
    const uint32_t r = JsonParseRegRequestVerifyCodeRes(body, &left);
    return {r, std::to_string(left)};
}

// The zeroed array makes a token that was not written print as empty: a full answer gives
// "300/T1", a refused one "0/".
Outcome CheckSlider(const char *body)
{
    uint32_t expire = 0;
    char token[LOGIN_ACCOUNT_TOKEN_SIZE] = {0};
    const uint32_t r = JsonParseRegCheckSliderRes(body, &expire, token);
    return {r, std::to_string(expire) + "/" + token};
}

// Both kinds of answer end in leftTime: a success brings it as "expire" (60), the refusal for a
// code still valid as "sendLeftTime" inside "data" (30).
Outcome PwdSend(const char *body)
{
    LOGIN_S_PWD_SEND_CODE_RESULT out{};
    const uint32_t r = JsonParsePwdSendVerifyCodeResult(body, &out);
    return {r, std::to_string(out.leftTime) + "/" + out.bindPhone};
}

Outcome Slider(const char *body)
{
    LOGIN_S_REG_SLIDER_RESULT out{};
    const uint32_t r = JsonParseRegRequestSliderRes(body, &out);
    // The images are heap texts that stay null when the answer has none. A std::string cannot be
    // built from null, so "-" takes their place; an answer without a puzzle gives "-/-//0".
    std::string filled = std::string(out.shadowImage ? out.shadowImage : "-") + "/" +
                         (out.cutImage ? out.cutImage : "-") + "/" + out.token + "/" +
                         std::to_string(out.pointY);
    // Released only after the summary has copied the images, since the pointers are invalid from
    // here on.
    LoginReleaseSliderResult(&out);
    return {r, filled};
}

Outcome Corp(const char *body)
{
    LOGIN_S_REGISTER_CORP_RESULT out{};
    const uint32_t r = JsonParseRegisterCorp(body, &out);
    return {r, out.value};
}

Outcome Resource(const char *body)
{
    LOGIN_S_CORP_RESOURCE out{};
    const uint32_t r = JsonParseQueryCorpResourceResult(body, &out);
    return {r, std::to_string(out.vmrPkgCount) + "/" + std::to_string(out.vmrPkgUsedCount) + "/" +
                   std::to_string(out.messageDisplayTime) + "/" + std::to_string(out.allowGuestStartConf) +
                   "/" + std::to_string(out.enableShiMoDocsApplication)};
}

// Count is the total that the answer states, entry_count the number of entries stored. The id of
// the last stored entry shows where the list was cut: 150 applicants give "150/100/a100".
Outcome Applicants(const char *body)
{
    LOGIN_S_CORP_APPLICANT_LIST out{};
    const uint32_t r = JsonParseQueryCorpApplicantResult(body, &out);
    std::string filled = std::to_string(out.count) + "/" + std::to_string(out.entry_count);
    // With no entries there is no last one, and the index entry_count - 1 would lie outside the
    // list.
    if (out.entry_count > 0) {
        filled += "/" + std::string(out.entries[out.entry_count - 1].id);
    }
    LoginReleaseCorpApplicantList(&out);
    return {r, filled};
}

// Three entries asked for: the ids and names filled.
Outcome Users(const char *body)
{
    // The array size and the 3 passed to the reader must stay equal, as the reader is told to fill
    // up to that many. Zeroed slots let an unfilled entry print as ":;".
    LOGIN_S_USER_INFO out[3] = {};
    const uint32_t r = JsonParseQueryUserInfoResult(body, out, 3);
    std::string filled;
    // Walks all three slots, not only the filled ones, so a write beyond the entries of a short
    // answer would show.
    for (const auto &entry : out) {
        filled += std::string(entry.id) + ":" + entry.name + ";";
    }
    return {r, filled};
}

Outcome Site(const char *body)
{
    LOGIN_S_SITE_CHANGE_INFO site{};
    const uint32_t r = JsonParseErrnoData_GetSite(body, &site);
    return {r, site.siteDomain};
}

// Builds an answer with ids from a1 to an. For 2 it gives a count of 2 and the entries a1 and a2,
// so the id of an entry is also its position counted from one.
std::string ApplicantAnswer(int n)
{
    std::string data;
    for (int i = 1; i <= n; ++i) {
        data += (i > 1 ? "," : "") + std::string("{\"id\":\"a") + std::to_string(i) + "\",\"status\":1}";
    }
    return "{\"count\":" + std::to_string(n) + ",\"data\":[" + data + "]}";
}

struct Case {
    const char *name;
    Reader read;
    // An empty text stands for a null pointer, so a row cannot pass a body of length zero.
    std::string body;
    uint32_t result;
    // Compared for refused answers too, which pins what a reader may leave behind on an error.
    std::string filled;
};

TEST(LoginXmlAccount, ReadsEveryAnswerKind)
{
    // The two lengths sit on either side of the name limit. The longer name is left out as a
    // whole, not cut, while its id is kept and the result stays 0.
    const std::string name192(192, 'n');
    const std::string name193(193, 'n');
    // A server code becomes a result by adding its digits to 200000000: "USG.6060013" gives
    // 206060013. The site reader differs, since it expects an error answer and returns 0 once the
    // domain is found. In the resources row the packages add up over the array, 3 + 4 = 7, with a
    // missing used count taken as 0, and "15abc" yields its leading number 15.
    const Case cases[] = {
        {"code sent", VerifyCode, R"({"sendLeftTime":60})", 0, "60"},
        {"code still valid", VerifyCode,
         R"({"error_code":"USG.6060013","error_msg":"x","data":{"sendLeftTime":45}})", 206060013, "45"},
        {"other refusal keeps no time", VerifyCode,
         R"({"error_code":"USG.6060002","data":{"sendLeftTime":45}})", 206060002, "0"},
        {"error without its code", VerifyCode, R"({"error_msg":"x"})", kJson, "0"},
        {"not JSON", VerifyCode, "<html>", kJson, "0"},
        {"no body", VerifyCode, std::string(), LOGIN_E_ERR_PARAM_INVALID, "0"},
        {"slider check", CheckSlider, R"({"expire":300,"token":"T1"})", 0, "300/T1"},
        {"check without expire keeps the token out", CheckSlider,
         R"({"token":"T1","error_code":"USG.6010002"})", 206010002, "0/"},
        {"password code", PwdSend, R"({"expire":60,"bindPhone":"138"})", 0, "60/138"},
        {"password code still valid", PwdSend,
         R"({"error_code":"USG.6030004","data":{"sendLeftTime":30,"bindPhone":"139"}})", 206030004, "30/139"},
        {"slider puzzle", Slider, R"({"shadowImage":"SH","cutImage":"CU","token":"t","pointY":9})", 0,
         "SH/CU/t/9"},
        {"slider site change", Slider, R"({"error_code":"USG.6010074","data":{"siteDomain":"h"}})", 206010074,
         "-/-//0"},
        {"corp value", Corp, R"({"value":"V"})", 0, "V"},
        {"corp refused", Corp, R"({"error_code":"USG.6050001"})", 206050001, ""},
        {"resources", Resource,
         R"({"vmr":[{"vmrPkgCount":3,"vmrPkgUsedCount":1},{"vmrPkgCount":4}],"property":[
            {"propertyKey":"messageDisplayTime","propertyValue":"15abc"},
            {"propertyKey":"allowGuestStartConf","propertyValue":"true"}],"enableShiMoDocsApplication":true})",
         0, "7/1/15/1/1"},
        {"resources of other types skipped", Resource, R"({"vmr":{},"property":"x"})", 0, "0/0/0/0/0"},
        {"150 applicants", Applicants, ApplicantAnswer(150), 0, "150/100/a100"},
        {"no applicants", Applicants, R"({"count":0,"data":[]})", 0, "0/0"},
        {"users, more than asked", Users,
         R"([{"id":"1","name":"A"},{"id":"2"},{"id":"3","name":"C"},{"id":"4"}])", 0, "1:A;2:;3:C;"},
        {"users, fewer than asked", Users, R"([{"id":"1"},"x"])", 0, "1:;:;:;"},
        {"users, an object", Users, R"({"id":"1"})", kJson, ":;:;:;"},
        {"a 192-character name fits", Users, "[{\"id\":\"1\",\"name\":\"" + name192 + "\"}]", 0,
         "1:" + name192 + ";:;:;"},
        {"a 193-character name is refused", Users, "[{\"id\":\"1\",\"name\":\"" + name193 + "\"}]", 0,
         "1:;:;:;"},
        {"site", Site, R"({"error_code":"USG.6010074","data":{"siteDomain":"s.example"}})", 0, "s.example"},
        {"site data not an object", Site, R"({"error_code":"USG.6010074","data":"s.example"})", kJson, ""},
    };
    for (const Case &c : cases) {
        // c_str() of an empty string is not null, so the null body has to be chosen here.
        const Outcome out = c.read(c.body.empty() ? nullptr : c.body.c_str());
        // EXPECT rather than ASSERT lets the remaining rows run after a failure, and the row's
        // name tells which one it was.
        EXPECT_EQ(out.result, c.result) << c.name;
        EXPECT_EQ(out.filled, c.filled) << c.name;
    }
}

} // namespace
