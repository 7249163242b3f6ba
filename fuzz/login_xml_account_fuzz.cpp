// The account readers from hostile bytes: every text they fill stays
// terminated inside its field, the applicant list holds at most 100 entries
// (and a list exactly when it counts some), and the images and entries go
// with their release rows.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "fuzz_check.h"
#include "readers/login_xml_account.h"
#include "readers/login_xml_short.h"

namespace
{

// Runs three groups of account readers, one after another, over the same zero-terminated body.
// Most results are ignored, because the promises about fields hold for rejected answers too. Each
// record starts zeroed, so a field without a terminator can only come from its reader.
void Registration(const char *body)
{
    uint32_t number = 0;
    char token[LOGIN_ACCOUNT_TOKEN_SIZE] = {0};
    JsonParseRegRequestVerifyCodeRes(body, &number);
    JsonParseRegCheckSliderRes(body, &number, token);
    Require(strnlen(token, sizeof(token)) < sizeof(token));
    // The buffer is not reset between the two readers, so this reader starts from whatever token
    // the first one left.
    JsonParseMemberPreVerifyRes(body, &number, token);
    Require(strnlen(token, sizeof(token)) < sizeof(token));

    LOGIN_S_REG_SLIDER_RESULT slider{};
    // A failed read must hand over no image. The release below still runs on that path, so it has
    // to accept null pointers.
    if (JsonParseRegRequestSliderRes(body, &slider) != 0) {
        Require(slider.shadowImage == nullptr && slider.cutImage == nullptr);
    }
    Require(Terminated(slider.token));
    LoginReleaseSliderResult(&slider);
    Require(slider.shadowImage == nullptr && slider.cutImage == nullptr);

    LOGIN_S_USER_REGISTER_RESULT reg{};
    JsonParseUserRegisterRes(body, &reg);
    Require(Terminated(reg.token));

    LOGIN_S_SITE_CHANGE_INFO site{};
    JsonParseErrnoData_GetSite(body, &site);
    Require(Terminated(site.siteId));
    Require(Terminated(site.siteName));
    Require(Terminated(site.siteDomain));
}

void Passwords(const char *body)
{
    LOGIN_S_PWD_SEND_CODE_RESULT sent{};
    JsonParsePwdSendVerifyCodeResult(body, &sent);
    Require(Terminated(sent.bindPhone));
    Require(Terminated(sent.bindEmail));
    uint32_t expire = 0;
    char token[LOGIN_ACCOUNT_TOKEN_SIZE] = {0};
    JsonParsePwdCheckVerifyCodeResult(body, &expire, token);
    Require(strnlen(token, sizeof(token)) < sizeof(token));
}

void Corporations(const char *body)
{
    LOGIN_S_REGISTER_CORP_RESULT corp{};
    JsonParseRegisterCorp(body, &corp);
    Require(strnlen(corp.value, sizeof(corp.value)) < 256);
    LOGIN_S_INVITATION_CODE_INFO code{};
    JsonParseQueryInvitationCodeResult(body, &code);
    Require(Terminated(code.invitationCode));
    Require(Terminated(code.invitationLink));
    LOGIN_S_CORP_RESOURCE resource{};
    JsonParseQueryCorpResourceResult(body, &resource);
    // The field starts at zero and must still be zero after the read, whatever the answer holds.
    Require(resource.reserved == 0);

    LOGIN_S_CORP_APPLICANT_LIST list{};
    const uint32_t result = JsonParseQueryCorpApplicantResult(body, &list);
    Require(list.entry_count <= LOGIN_MAX_CORP_APPLICANT_NUM);
    // Checked in both directions: a count without a list would make the loop below read through
    // null, and a list without a count would go unseen.
    Require((list.entries != nullptr) == (list.entry_count > 0));
    // With the check above, a failed read also means a count of 0, so the loop is skipped.
    Require(result == 0 || list.entries == nullptr);
    for (uint32_t i = 0; i < list.entry_count; ++i) {
        const LOGIN_S_CORP_APPLICANT &entry = list.entries[i];
        Require(Terminated(entry.id));
        Require(Terminated(entry.inviteeName));
        Require(Terminated(entry.deptFullName));
        Require(Terminated(entry.inviteeContact));
        Require(Terminated(entry.description));
        Require(Terminated(entry.auditor));
        Require(Terminated(entry.inviterName));
    }
    LoginReleaseCorpApplicantList(&list);
    // The release must reset the pointer and the count together, so that no later walk uses freed
    // entries.
    Require(list.entries == nullptr && list.entry_count == 0);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    // The copy supplies the terminating zero that the raw input lacks. A zero byte inside the
    // input ends the text early.
    const std::string body(reinterpret_cast<const char *>(data), size);
    Registration(body.c_str());
    Passwords(body.c_str());
    Corporations(body.c_str());
    return 0;
}
