// quorvel_right_maintenance.h - the client-maintenance requests: version
// and SDK check, upgrade download with its watchdog, upload and
// configuration-file addresses, image audit, service template, single
// sign-on, CA version and app unbinding.
//
// Threads: the handlers run on the "Login" worker thread. The answers of the
// asynchronous queries and the download's callbacks run on the transfer
// thread and touch only their own records and the download state (its own
// mutex).
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>

// ---- version and SDK check (requests 9, 67) ----------------------------------
uint32_t QueryVersionInfo(void *body);   // LOGIN_S_VERSION_QUERY_PARAM
uint32_t DeprecatedSdkCheck(void *body); // LOGIN_S_SDK_CHECK_PARAM

// ---- upgrade download (requests 10, 15, 46) -------------------------------------
uint32_t DownloadUpgradeInfo(void *body); // LOGIN_S_DOWNLOAD_PARAM
uint32_t CancelDownloadUpgrade(void *body);
uint32_t QuorvelRightDownloadUpgradeFuncImpl(void *body);

// Set while an upgrade download starts or runs (written by the download's
// phase changes on the "Login" thread and the transfer thread, read by
// zel_login_download_upgrade_file on application threads).
extern std::atomic<bool> g_bIsDownloading;
bool LoginIsDownloading();

// Claims the one download slot for a start about to be posted: 0, or
// LOGIN_E_ERR_DOWNLOAD_IN_PROGRESS while a download starts or runs.
uint32_t QuorvelClaimDownload();
// Gives a claimed slot back when its start was not posted.
void QuorvelUnclaimDownload();

// The local file of a download: the directory, a "/" unless it ends in one,
// and the file name the URL names (see the rule in quorvel_right_upgrade.cpp).
// 0, or LOGIN_E_ERR_PARAM_INVALID when the whole path does not fit `size`.
uint32_t GetWholeLocalFileName(const char *url, const char *directory, char *out, size_t size);

// Milliseconds without progress after which a download is ended; tests
// shorten it (0 puts back the 20 s).
void QuorvelSetDownloadWatchdogMs(uint32_t ms);

// ---- upload and configuration-file addresses (requests 12, 13, 31, 49) ---------
uint32_t RequestUploadInfo(void *body);               // LOGIN_S_UPLOAD_INFO_PARAM
uint32_t RequestYRNConfigInfo(void *body);            // LOGIN_S_YRN_CONFIG_PARAM
uint32_t RequestUploadKeyLogUrl(void *body);          // LOGIN_S_KEYLOG_URL_PARAM
uint32_t RequestAudioFrequencyUploadInfo(void *body); // LOGIN_S_YRN_UPLOAD_PARAM

// ---- image audit (requests 68, 69, 70) -----------------------------------------
uint32_t UploadAuditFile(void *body); // LOGIN_S_AUDIT_FILE_PARAM
uint32_t ReportAuditTask(void *body); // LOGIN_S_AUDIT_REPORT_PARAM
uint32_t QueryAuditTask(void *body);  // LOGIN_S_AUDIT_QUERY_PARAM

// The extension of an audited file: the text after the last "." of the last
// path segment, at most 63 characters; false when there is none.
bool LoginAuditExtension(const char *path, size_t width, std::string *extension);

// ---- service template, single sign-on, CA version, unbinding (32, 34, 65, 66, 78)
uint32_t QuorvelGetServiceTemplate(void *body);   // LOGIN_S_SERVICE_TEMPLATE_PARAM
uint32_t QuorvelGetSSOAuthorizeUrl(void *body);   // the domain text
uint32_t QuorvelQuerySsoSchemaConfig(void *body); // the domain text
uint32_t QuorvelUnbindThirdApp(void *body);       // LOGIN_S_UNBIND_THIRD_APP_PARAM
uint32_t QuorvelQuertCaCertVersion(void *body);   // LOGIN_S_CA_CERT_QUERY_PARAM
