// quorvel_right_network.h - the network requests: region queries (52, 54,
// 79), device resources (51), detection-token refresh (30), SIP status
// report (53) and survey answer (56).
//
// Threads: every handler runs on the "Login" worker thread; the answers of
// 51 and 52 arrive on the transfer thread and are posted from there.
#pragma once

#include <cstdint>

#include "zel_http.h"

// Request 52: LOGIN_S_REGION_INFO_PARAM -> LOGIN_E_EVT_QUERY_REGION_INFO_RESULT.
uint32_t QuorvelQueryRegionInfo(void *body);
// Requests 54 and 79: LOGIN_S_REGION_CONTROL_PARAM -> a nonce, then the
// region; LOGIN_E_EVT_QUERY_REGION_CONTROL_INFO(_EX)_RESULT, always.
uint32_t QuorvelQueryRegionControlInfo(void *body);
uint32_t QuorvelQueryRegionControlInfoEx(void *body);
// Request 51 (no body) -> LOGIN_E_EVT_QUERY_DEVICE_RESOURCE_RESULT.
uint32_t QuorvelQueryDeviceResource(void *body);
// The answer handlers of 52 and 51 (transfer thread).
uint32_t QueryRegionInfoNotify(ZEL_HTTP_HANDLE handle, uint32_t result, const HTTP_RESPONSE_S *response,
                               uint32_t user_word);
uint32_t QueryDeviceResourceNotify(ZEL_HTTP_HANDLE handle, uint32_t result, const HTTP_RESPONSE_S *response,
                                   uint32_t user_word);

// Request 30: LOGIN_S_DETECT_TOKEN_PARAM -> LOGIN_E_EVT_REFRESH_DETECT_TOKEN_RESULT.
uint32_t RefreshDetectToken(void *body);
// Request 53: LOGIN_S_SIP_REGISTER_STATUS_PARAM ->
// LOGIN_E_EVT_REPORT_SIP_REGISTER_STATUS_RESULT (no body).
uint32_t ReportSipRegisterStatus(void *body);
// Request 56: LOGIN_S_NSS_SURVEY_PARAM -> LOGIN_E_EVT_SUBMIT_NSS_SURVEY_RESULT
// (no body).
uint32_t QuorvelSubmitNssSurvey(void *body);
