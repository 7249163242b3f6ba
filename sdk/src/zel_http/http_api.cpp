// http_api.cpp - the C entry points of the transfer library: blocking,
// handle-bound, asynchronous sends, downloads, trace information, release.
#include "http_int.h"

#include "commlib.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace zelhttp
{
namespace
{

// Translates the C records of callers into Transfer objects, passes these to the shared Engine and
// copies the results back. Blocking sends build a job, run it and fill the same record before
// returning. Asynchronous sends and downloads are registered and submitted, and the caller gets an
// id for them. A handle can also be created first and bound to a job later, when it is sent.
// Output fields of a blocking record are cleared first, so an early failure leaves no stale
// values.
void ClearOut(tagHTTP_REQUEST *r)
{
    r->resp_body = nullptr;
    r->resp_body_len = 0;
    r->status = 0;
    r->resp_headers = nullptr;
    r->resp_header_count = 0;
    r->local_ip[0] = '\0';
    r->primary_ip[0] = '\0';
}

// Builds the blocking transfer; the request id reaches the record at once,
// so the caller can log it even when the send fails early.
uint32_t MakeBlocking(const tagHTTP_REQUEST &record, TransferPtr *out)
{
    auto t = std::make_shared<Transfer>();
    // On failure the transfer is still handed out, so the caller must check the result before
    // sending it.
    uint32_t ret = JobFromRequest(record, Kind::kBlocking, &t->job);
    *out = t;
    return ret;
}

uint32_t SendBlocking(const TransferPtr &t, tagHTTP_REQUEST *record)
{
    CopyText(t->job.request_id, record->request_id, sizeof(record->request_id));
    uint32_t ret = Engine::Get().RunBlocking(t);
    // Runs whatever the result was, so the record also shows the status and addresses of a failed
    // transfer, as far as the answer holds them.
    FillBlockingOut(t.get(), record);
    HTTP_LOG(LOG_LEVEL_INFO, "[reqid:%s] result %u, status %u, local %s, primary %s",
             t->job.request_id.c_str(), ret, record->status, record->local_ip, record->primary_ip);
    return ret;
}

uint32_t StartAsync(const TransferPtr &t, ZEL_HTTP_HANDLE *handle)
{
    // Registration comes first, so a refused Submit has to be undone with Forget, or the engine
    // would keep an entry for a transfer that never started.
    uint32_t id = Engine::Get().Register(t);
    uint32_t ret = Engine::Get().Submit(t);
    if (ret != ZEL_HTTP_OK) {
        Engine::Get().Forget(t);
        return ret;
    }
    // Callers that need no handle may pass null. The id is written only after a successful start,
    // so a failure leaves the caller's variable as it was.
    if (handle != nullptr) {
        *handle = id;
    }
    return ZEL_HTTP_OK;
}

} // namespace

// Cuts a text that is too long and always terminates it: 10 characters into a size of 8 copy 7 and
// put the terminator at index 7. The size must be at least 1, since size - 1 would wrap at 0.
void CopyText(const std::string &text, char *out, size_t size)
{
    size_t n = std::min(text.size(), size - 1);
    std::memcpy(out, text.data(), n);
    out[n] = '\0';
}

// `out` must have room for as many elements as the answer has headers; there is no check here.
void FillHeaders(const Answer &answer, tagHTTP_HEADER *out)
{
    for (size_t i = 0; i < answer.headers.size(); ++i) {
        CopyText(answer.headers[i].first, out[i].name, sizeof(out[i].name));
        CopyText(answer.headers[i].second, out[i].value, sizeof(out[i].value));
    }
}

std::vector<tagHTTP_HEADER> HeaderArray(const Answer &answer)
{
    std::vector<tagHTTP_HEADER> out(answer.headers.size());
    FillHeaders(answer, out.data());
    return out;
}

void FillBlockingOut(Transfer *t, tagHTTP_REQUEST *r)
{
    r->status = t->answer.status;
    // Release gives up the body to the record and sets its length, so the record, not the
    // transfer, holds it from here on.
    r->resp_body = t->answer.body.Release(&r->resp_body_len);
    size_t count = t->answer.headers.size();
    if (count != 0) {
        // Straight into the caller's block, zero-filled so that no stale heap
        // bytes follow the texts.
        r->resp_headers = static_cast<tagHTTP_HEADER *>(std::calloc(count, sizeof(tagHTTP_HEADER)));
        // The count is set only together with the array. If the allocation fails, it keeps the 0
        // from ClearOut and the send still returns its own result.
        if (r->resp_headers != nullptr) {
            FillHeaders(t->answer, r->resp_headers);
            r->resp_header_count = static_cast<uint32_t>(count);
        }
    }
    CopyText(t->answer.local_ip, r->local_ip, sizeof(r->local_ip));
    CopyText(t->answer.primary_ip, r->primary_ip, sizeof(r->primary_ip));
}

} // namespace zelhttp

using zelhttp::Engine;
using zelhttp::TransferPtr;

extern "C" uint32_t zel_http_syn_send_ex(tagHTTP_REQUEST *record, uint32_t handle_type)
{
    if (record == nullptr) {
        return ZEL_HTTP_E_PARAM;
    }
    // Overwrites the output pointers without freeing them, so a reused record must have had its
    // earlier body and headers released.
    zelhttp::ClearOut(record);
    TransferPtr t;
    uint32_t ret = zelhttp::MakeBlocking(*record, &t);
    if (ret != ZEL_HTTP_OK) {
        return ret;
    }
    return zelhttp::SendBlocking(t, record);
}

extern "C" uint32_t zel_http_create_handle(const tagHTTP_REQUEST *record, uint32_t handle_type,
                                           ZEL_HTTP_HANDLE *handle)
{
    if (handle == nullptr) {
        return ZEL_HTTP_E_PARAM;
    }
    *handle = 0;
    // The record is optional and only its URL is looked at. Nothing is taken from it; the job is
    // built from the record given to zel_http_syn_send_with_handle.
    if (record != nullptr && record->url[0] == '\0') {
        return ZEL_HTTP_E_PARAM;
    }
    auto t = std::make_shared<zelhttp::Transfer>();
    t->job.kind = zelhttp::Kind::kBlocking;
    *handle = Engine::Get().Register(t);
    return ZEL_HTTP_OK;
}

extern "C" uint32_t zel_http_syn_send_with_handle(ZEL_HTTP_HANDLE handle, tagHTTP_REQUEST *record)
{
    bool was_released = false;
    // Taken before the record is checked, so a call with a null record uses up the handle too.
    TransferPtr slot = Engine::Get().TakeForSend(handle, &was_released);
    if (record != nullptr) {
        zelhttp::ClearOut(record);
    }
    // A handle released before its send reports an interruption, which differs from the parameter
    // error for an unknown one.
    if (was_released) {
        return ZEL_HTTP_E_INTERRUPTED;
    }
    if (slot == nullptr || record == nullptr) {
        if (slot != nullptr) {
            Engine::Get().Forget(slot);
        }
        return ZEL_HTTP_E_PARAM;
    }
    uint32_t ret = zelhttp::JobFromRequest(*record, zelhttp::Kind::kBlocking, &slot->job);
    if (ret == ZEL_HTTP_OK) {
        // Comes after JobFromRequest has filled the job, so the engine is not shown a half-built
        // one.
        Engine::Get().Publish(slot);
        ret = zelhttp::SendBlocking(slot, record);
    }
    // Reached after success and failure alike: a handle serves one send, and the next needs a new
    // one.
    Engine::Get().Forget(slot);
    return ret;
}

extern "C" uint32_t zel_http_release_handle(ZEL_HTTP_HANDLE handle)
{
    return Engine::Get().Release(handle);
}

extern "C" uint32_t HTTPAPI_ReleaseHandle(ZEL_HTTP_HANDLE handle)
{
    return Engine::Get().Release(handle);
}

extern "C" uint32_t zel_http_asyn_send(tagHTTP_REQUEST *record, ZEL_HTTP_HANDLE *handle)
{
    // Without a callback there would be no way to deliver the result, so it is required.
    if (record == nullptr || record->callback == nullptr) {
        return ZEL_HTTP_E_PARAM;
    }
    auto t = std::make_shared<zelhttp::Transfer>();
    uint32_t ret = zelhttp::JobFromRequest(*record, zelhttp::Kind::kAsync, &t->job);
    if (ret != ZEL_HTTP_OK) {
        return ret;
    }
    // Written before the start, so this function no longer touches the record once the transfer
    // may be running.
    zelhttp::CopyText(t->job.request_id, record->request_id, sizeof(record->request_id));
    return zelhttp::StartAsync(t, handle);
}

extern "C" uint32_t zel_http_download_file(HTTP_DOWNLOAD_S *record, ZEL_HTTP_HANDLE *handle)
{
    if (record == nullptr) {
        return ZEL_HTTP_E_PARAM;
    }
    auto t = std::make_shared<zelhttp::Transfer>();
    uint32_t ret = zelhttp::JobFromDownload(*record, &t->job);
    if (ret != ZEL_HTTP_OK) {
        return ret;
    }
    zelhttp::CopyText(t->job.request_id, record->request_id, sizeof(record->request_id));
    return zelhttp::StartAsync(t, handle);
}

extern "C" uint32_t HTTPAPI_GetTraceInfo(ZEL_HTTP_HANDLE handle, HTTP_TRACE_INFO_S *info)
{
    if (info == nullptr) {
        return ZEL_HTTP_E_PARAM;
    }
    // Cleared before the lookup, so fields that Trace does not set read as zero.
    std::memset(info, 0, sizeof(*info));
    return Engine::Get().Trace(handle, info) ? ZEL_HTTP_OK : ZEL_HTTP_E_PARAM;
}
