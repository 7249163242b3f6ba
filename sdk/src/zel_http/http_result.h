// http_result.h - the CURLcode -> transfer result table (zel_http.h lists
// it). Plain ints, so that a test can check the table without libcurl's
// header.
#pragma once

#include <cstdint>

namespace zelhttp
{

// `curl_code` is a CURLcode; `verify_result` is CURLINFO_SSL_VERIFYRESULT,
// which separates a bad chain from a host-name mismatch; `released` tells an
// abort by release from other aborts.
uint32_t ResultFromCurl(int curl_code, long verify_result, bool released);

} // namespace zelhttp
