// quorvel_xml.h - readers of the site's conference-parameter answer (the XML
// document under "ConfParam") into LOGIN_S_TEMPUSER_INFO.
//
// Each reader parses the whole text by itself, copies what it finds and
// frees the tree. A missing node is logged and leaves its member as it was;
// a text that does not fit its member leaves it empty (the copy failure is
// logged). Numbers are read as strtoul with base 0 ("0x10", "010"), clamped
// to u32.
//
// Every reader returns 0, LOGIN_E_ERR_PARAM_INVALID (null text or record) or
// LOGIN_E_ERR_PARSE_FAILED (not XML, or nested too deep).
//
// Threads: the "Login" worker thread (any thread may read its own record).
#pragma once

#include <cstdint>

#include "zel_login/guest.h"

// result_code ("ConfParam.resultCode", raised into the server-code range
// when below it) and result_desc.
uint32_t XmlParseResultCodeAndDesc(const char *xml, LOGIN_S_TEMPUSER_INFO *info);
// The conference parameters, nested ("ConfParam.ConfInfo") when present,
// else flat; then the template information.
uint32_t XmlParseBigParamConfInfo(const char *xml, LOGIN_S_TEMPUSER_INFO *info);
// The five account members ("ConfParam.AccountInfo").
uint32_t XmlParseTempuserAccountInfo(const char *xml, LOGIN_S_TEMPUSER_INFO *info);
// The conference parameters in nested form.
uint32_t XmlParseTempuserConfInfo(const char *xml, LOGIN_S_TEMPUSER_INFO *info);
// conf_company_id (only when "ConfParam.confServiceTp" is exactly "true")
// and region_name.
uint32_t XmlParseTempuserTemplateInfo(const char *xml, LOGIN_S_TEMPUSER_INFO *info);
// conf_mode from its text: "RTC" 1, "RTC2" 5 (any case), else 0; a null
// text leaves it unchanged.
void XmlParseTempuserConfServerType(const char *text, uint32_t *confMode);
