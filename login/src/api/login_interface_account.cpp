// login_interface_account.cpp - the account self-service requests (zel_login/account.h):
// check, copy, post.
#include "api/login_interface_frame.h"

#include "keso.h"

using namespace login_api;

extern "C" {

ZEL_LOGIN_API uint32_t zel_login_register_request_verify_code(const LOGIN_S_REG_VERIFY_CODE_PARAM *param)
{
    return PostChecked(__func__, LOGIN_E_REG_REQUEST_VERIFY_CODE, param);
}

ZEL_LOGIN_API uint32_t zel_login_register_request_slider(const LOGIN_S_REG_SLIDER_PARAM *param)
{
    return PostChecked(__func__, LOGIN_E_REG_REQUEST_SLIDER, param);
}

ZEL_LOGIN_API uint32_t zel_login_register_check_slider(const LOGIN_S_REG_CHECK_SLIDER_PARAM *param)
{
    return PostChecked(__func__, LOGIN_E_REG_CHECK_SLIDER, param);
}

ZEL_LOGIN_API uint32_t zel_login_member_pre_verify(const LOGIN_S_MEMBER_PRE_VERIFY_PARAM *param)
{
    return PostChecked(__func__, LOGIN_E_MEMBER_PRE_VERIFY, param);
}

ZEL_LOGIN_API uint32_t zel_login_user_register(const LOGIN_S_USER_REGISTER_PARAM *param)
{
    return PostChecked(__func__, LOGIN_E_USER_REGISTER, param);
}

ZEL_LOGIN_API uint32_t zel_login_pwd_send_verification_code(const LOGIN_S_PWD_SEND_CODE_PARAM *param)
{
    return PostChecked(__func__, LOGIN_E_PWD_SEND_VERIFICATION_CODE, param);
}

ZEL_LOGIN_API uint32_t zel_login_check_verification_code(const LOGIN_S_PWD_CHECK_CODE_PARAM *param)
{
    return PostChecked(__func__, LOGIN_E_CHECK_VERIFICATION_CODE, param);
}

ZEL_LOGIN_API uint32_t zel_login_reset_password(const LOGIN_S_RESET_PWD_PARAM *param)
{
    return PostChecked(__func__, LOGIN_E_RESET_PASS_WORD, param);
}

ZEL_LOGIN_API uint32_t zel_login_change_register_password(const LOGIN_S_CHANGE_PWD_PARAM *param)
{
    LOG_INFO("in");
    // This check must precede the log line below, which reads the record. PostChecked has no place
    // for that line, so its steps are spelled out here.
    if (param == nullptr) {
        return Refuse(__func__, "param is null");
    }
    // FIELD expands to two arguments, a length bounded by the field's size and the pointer, which
    // together fill the %.*s, so server may lack a terminator.
    LOG_INFO("change register param service:%.*s port:%u", FIELD(param->server), param->port);
    return PostRecord(LOGIN_E_CHANG_PWD, param);
}

// A null record skips the list test and is refused by PostChecked. Zero properties with a null
// list pass; one property with a null list does not.
ZEL_LOGIN_API uint32_t zel_login_change_user_info(const LOGIN_S_CHANGE_USER_INFO_PARAM *param)
{
    // The worker reads property_count entries, and their copy must fit the
    // result event.
    if (param != nullptr && ((param->property_count > 0 && param->property_list == nullptr) ||
                             param->property_count > LOGIN_MAX_USER_PROPERTY_NUM)) {
        return Refuse(__func__, kParamInvalid);
    }
    return PostChecked(__func__, LOGIN_E_CHANGE_USER_INFO, param);
}

// Posts a rebuilt record instead of the caller's, because the record points to a list outside
// itself. Ownership of the list copy moves to the handler when the post succeeds and stays here
// when it fails.
ZEL_LOGIN_API uint32_t zel_login_query_user_info(const LOGIN_S_QUERY_USER_INFO_PARAM *param)
{
    LOG_INFO("in");
    // A count of at least 1 keeps the malloc below from being asked for zero bytes, where null
    // need not mean failure; the upper limit bounds the size.
    if (param == nullptr || param->user_count <= 0 || param->user_count > LOGIN_MAX_QUERY_USER_NUM ||
        param->user_list == nullptr) {
        return Refuse(__func__, kParamInvalid);
    }
    LOGIN_S_QUERY_USER_INFO_PARAM body;
    std::memset(&body, 0, sizeof(body));
    if (!LoginCopyField(body.token, sizeof(body.token), param->token, sizeof(param->token)) ||
        !LoginCopyField(body.idType, sizeof(body.idType), param->idType, sizeof(param->idType))) {
        KESO_SecureZero(&body, sizeof(body));
        return RefuseCopy(__func__);
    }
    // The request takes its own copy of the list, so the caller may free
    // its list as soon as this call returns; the handler frees the copy.
    const size_t bytes = static_cast<size_t>(param->user_count) * sizeof(LOGIN_S_USER_QUERY_ITEM);
    body.user_list = static_cast<LOGIN_S_USER_QUERY_ITEM *>(std::malloc(bytes));
    if (body.user_list == nullptr) {
        KESO_SecureZero(&body, sizeof(body));
        return Refuse(__func__, "userDetailInfo.reqUserInfo is nullptr", LOGIN_E_ERR_MALLOC_FAILED);
    }
    std::memcpy(body.user_list, param->user_list, bytes);
    body.user_count = param->user_count;
    const uint32_t ret = PostRecord(LOGIN_E_QUERY_USER_INFO, &body);
    // A failed post leaves no handler to free the list. After a successful one the handler holds
    // the same pointer, and freeing it here would free it twice.
    if (ret != 0) {
        std::free(body.user_list);
    }
    // Must follow the free, since it also clears user_list; the posted record keeps its own copy
    // of the pointer.
    KESO_SecureZero(&body, sizeof(body));
    return ret;
}

ZEL_LOGIN_API uint32_t zel_login_query_user_account(void)
{
    return 0;
}

ZEL_LOGIN_API uint32_t zel_login_register_corp(const LOGIN_S_REGISTER_CORP_PARAM *param)
{
    return PostChecked(__func__, LOGIN_E_REGISTER_CORP, param);
}

// The longest accepted text has 511 characters and is posted as 512 bytes with its terminator.
ZEL_LOGIN_API uint32_t zel_login_cancel_corp(const char *token)
{
    return PostTokenText(__func__, LOGIN_E_CANCLE_CORP, token);
}

ZEL_LOGIN_API uint32_t zel_login_query_invitation_code(const char *channel_partner)
{
    return PostText(__func__, LOGIN_E_QUERY_INVITATION_CODE, channel_partner, Terminator::kWithout);
}

ZEL_LOGIN_API uint32_t zel_login_query_corp_resource(void)
{
    LOG_INFO("in");
    return Post(LOGIN_E_QUERY_CORP_RESOURCE, nullptr, 0);
}

// Null is refused in the post, so it yields LOGIN_E_ERR_SECURE_FUNC_FAILED, not the
// LOGIN_E_ERR_PARAM_INVALID of PostChecked.
ZEL_LOGIN_API uint32_t zel_login_query_corp_applicant(const LOGIN_S_QUERY_CORP_APPLICANT_PARAM *param)
{
    return PostUnchecked(__func__, LOGIN_E_QUERY_CORPAPPLICANT, param);
}

ZEL_LOGIN_API uint32_t zel_login_deal_corp_applicant(const LOGIN_S_DEAL_CORP_APPLICANT_PARAM *param)
{
    return PostUnchecked(__func__, LOGIN_E_DEAL_CORPAPPLICANT, param);
}

// PostValue takes the length from the argument's type, so the body is one byte; a wider parameter
// would change what the handler receives.
ZEL_LOGIN_API uint32_t zel_login_deal_corp_applicant_all(uint8_t accept)
{
    return PostValue(__func__, LOGIN_E_DEAL_CORPAPPLICANT_ALL, accept);
}

} // extern "C"
