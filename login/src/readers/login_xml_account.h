// login_xml_account.h - readers of the account self-service answers:
// registration, passwords and verification codes, user information and
// corporations.
//
// Common rules: a null body is LOGIN_E_ERR_PARAM_INVALID; a text that does
// not parse to the expected root (an object, an array for the user list) is
// LOGIN_E_ERR_JSON_PARSE_FAILED. A reader with a success member treats an
// answer without it as an error answer: logged masked, its string
// "error_code" decoded with USG_ERRCODE_BASE, LOGIN_E_ERR_JSON_PARSE_FAILED
// when there is none.
//
// Threads: the worker thread; the release steps run on the notify thread
// after the callbacks (or on the poster's thread when a post fails).
#pragma once

#include <cstddef>
#include <cstdint>

#include "zel_login/account.h"

// Token texts of the account events: the width of every token field.
constexpr size_t LOGIN_ACCOUNT_TOKEN_SIZE = 512;

// "sendLeftTime"; an error 206060013 with data.sendLeftTime gives it too.
uint32_t JsonParseRegRequestVerifyCodeRes(const char *body, uint32_t *leftTime);
// "shadowImage" (success member), "cutImage", "token", "pointY", "expire".
// The images are heap blocks of the record (LoginReleaseSliderResult); when
// one cannot be allocated neither is kept and the result is
// LOGIN_E_ERR_MALLOC_FAILED.
uint32_t JsonParseRegRequestSliderRes(const char *body, LOGIN_S_REG_SLIDER_RESULT *result);
// "expire" (success member) and "token".
uint32_t JsonParseRegCheckSliderRes(const char *body, uint32_t *expire, char *token);
// "resultCode" (success member) and "token".
uint32_t JsonParseMemberPreVerifyRes(const char *body, uint32_t *resultCode, char *token);
// "token" (success member).
uint32_t JsonParseUserRegisterRes(const char *body, LOGIN_S_USER_REGISTER_RESULT *result);
// "expire" (success member) -> leftTime, "bindPhone", "bindEmail"; an error
// 206030004 reads the same from its "data" object.
uint32_t JsonParsePwdSendVerifyCodeResult(const char *body, LOGIN_S_PWD_SEND_CODE_RESULT *result);
// "expire" (success member) and "token".
uint32_t JsonParsePwdCheckVerifyCodeResult(const char *body, uint32_t *expire, char *token);

// An array of user objects into `count` entries (the first `count`
// elements; entries without an element stay empty).
uint32_t JsonParseQueryUserInfoResult(const char *body, LOGIN_S_USER_INFO *entries, uint32_t count);

// "value" (success member, at most 255 characters).
uint32_t JsonParseRegisterCorp(const char *body, LOGIN_S_REGISTER_CORP_RESULT *result);
uint32_t JsonParseQueryInvitationCodeResult(const char *body, LOGIN_S_INVITATION_CODE_INFO *info);
uint32_t JsonParseQueryCorpResourceResult(const char *body, LOGIN_S_CORP_RESOURCE *resource);
// The totals and up to LOGIN_MAX_CORP_APPLICANT_NUM entries in a heap list
// of the record (LoginReleaseCorpApplicantList); LOGIN_E_ERR_MALLOC_FAILED
// when it cannot be allocated.
uint32_t JsonParseQueryCorpApplicantResult(const char *body, LOGIN_S_CORP_APPLICANT_LIST *list);

// Release steps of the events whose body points to heap blocks.
void LoginReleaseSliderResult(void *body);      // LOGIN_S_REG_SLIDER_RESULT images
void LoginReleaseCorpApplicantList(void *body); // LOGIN_S_CORP_APPLICANT_LIST entries
// Wipes a body that holds a token (the token texts, the register result).
void LoginWipeTokenText(void *body);          // char[LOGIN_ACCOUNT_TOKEN_SIZE]
void LoginWipeUserRegisterResult(void *body); // LOGIN_S_USER_REGISTER_RESULT
