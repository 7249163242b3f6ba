// login_xml_maintenance.h - readers of the client-maintenance answers:
// version and SDK check, upload and configuration-file addresses, image
// audit, single sign-on, schema configuration and CA version.
//
// Threads: each runs on the thread that got the answer (the worker, or the
// transfer thread for the asynchronous queries); they touch only the record
// they are given.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "zel_login/maintenance.h"

// Version answer. 0, LOGIN_E_ERR_PARAM_INVALID (no body) or
// LOGIN_E_ERR_JSON_PARSE_FAILED. The organisation list is the record's heap
// member (LoginReleaseVersionInfo).
uint32_t JsonParseQueryVersionInfoRes(const char *body, LOGIN_S_VERSION_INFO *info);
// Deprecation answer; the same results.
uint32_t JsonParseDeprecatedSDKCheckRes(const char *body, LOGIN_S_SDK_CHECK_RESULT *result);
// Upload-address answer; the same results.
uint32_t JsonParseUploadInfoRes(const char *body, LOGIN_S_UPLOAD_INFO_RESULT *result);
// Configuration-file address answer: "jsonAddress" when a string, else empty.
uint32_t JsonParseYRNConfigInfo(const char *body, std::string *address);
// Audit-job answer. 0 or LOGIN_E_ERR_JSON_PARSE_FAILED.
uint32_t JsonParseGenerateImageAuditJobResult(const char *body, LOGIN_S_AUDIT_JOB_RESULT *result);
// Audit status list. 0, LOGIN_E_ERR_JSON_PARSE_FAILED or
// LOGIN_E_ERR_MALLOC_FAILED; the entries are the list's heap member
// (LoginReleaseAuditStatusList).
uint32_t JsonParseListImageAuditStatusResult(const char *body, LOGIN_S_AUDIT_STATUS_LIST *list);
// Sign-on page address into `out` (`width` bytes, always terminated).
uint32_t JsonParseUSGDataSSOAuthorizeUrl(const char *body, char *out, size_t width);
// Schema configuration. 0 or LOGIN_E_ERR_JSON_PARSE_FAILED.
uint32_t JsonParseQuerySsoSchemaConfig(const char *body, LOGIN_S_SSO_SCHEMA_CONFIG *config);
// CA version answer, or its service error code.
uint32_t LoginJsonParseQueryCaCertVersionResult(const char *body, LOGIN_S_CA_CERT_VERSION *version);

// Audit status and action numbers of their answer texts (0 when unknown).
uint32_t LoginAuditStatusNumber(const char *text);
uint32_t LoginAuditActionNumber(const char *text);
