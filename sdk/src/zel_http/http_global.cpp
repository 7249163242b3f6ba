// http_global.cpp - process-wide start, the share handle, the log, ids.
//
// The share handle holds the connection cache, the TLS session cache and the
// DNS cache of every transfer. libcurl calls its lock callbacks from
// whichever thread uses it; each kind of data has its own mutex.
#include "http_int.h"

#include "commlib.h"

#include <openssl/crypto.h>
#include <openssl/rand.h>

#include <chrono>
#include <cstring>
#include <mutex>
#include <string>

namespace zelhttp
{
namespace
{

struct Global {
    std::mutex mu; // guards started and share
    bool curl_ready = false;
    bool started = false;
    CURLSH *share = nullptr;
    std::mutex data_locks[CURL_LOCK_DATA_LAST];
};

Global &G()
{
    static Global g;
    return g;
}

void LockData(CURL *, curl_lock_data data, curl_lock_access, void *)
{
    G().data_locks[data].lock();
}

void UnlockData(CURL *, curl_lock_data data, void *)
{
    G().data_locks[data].unlock();
}

CURLSH *MakeShare()
{
    CURLSH *sh = curl_share_init();
    if (sh == nullptr) {
        return nullptr;
    }
    bool ok = curl_share_setopt(sh, CURLSHOPT_LOCKFUNC, LockData) == CURLSHE_OK &&
              curl_share_setopt(sh, CURLSHOPT_UNLOCKFUNC, UnlockData) == CURLSHE_OK &&
              curl_share_setopt(sh, CURLSHOPT_SHARE, CURL_LOCK_DATA_CONNECT) == CURLSHE_OK &&
              curl_share_setopt(sh, CURLSHOPT_SHARE, CURL_LOCK_DATA_SSL_SESSION) == CURLSHE_OK &&
              curl_share_setopt(sh, CURLSHOPT_SHARE, CURL_LOCK_DATA_DNS) == CURLSHE_OK;
    if (!ok) {
        curl_share_cleanup(sh);
        return nullptr;
    }
    return sh;
}

} // namespace

CURLSH *Share()
{
    return G().share;
}

CURLM *NewMulti()
{
    // libcurl closes the oldest connection of the cache when a transfer ends
    // and the cache holds more than the multi's limit, by default 4 per easy
    // handle of that multi. The cache is the shared one: a runner (one easy
    // handle) would cut every thread's connections down to 4.
    constexpr long kMaxConnections = 64;
    CURLM *multi = curl_multi_init();
    if (multi != nullptr) {
        curl_multi_setopt(multi, CURLMOPT_MAXCONNECTS, kMaxConnections);
    }
    return multi;
}

bool Started()
{
    std::lock_guard<std::mutex> lock(G().mu);
    return G().started;
}

namespace
{

// Random bytes for request ids, drawn from RAND_bytes a batch at a time: one
// call per send costs more than the rest of setting the send up. The ids
// only trace; they are not secrets.
bool NextIdBytes(unsigned char *raw, size_t len)
{
    constexpr size_t kBatch = 512;
    thread_local unsigned char batch[kBatch];
    thread_local size_t used = kBatch;
    if (used + len > kBatch) {
        if (RAND_bytes(batch, kBatch) != 1) {
            return false;
        }
        used = 0;
    }
    std::memcpy(raw, batch + used, len);
    used += len;
    return true;
}

} // namespace

std::string NewRequestId()
{
    unsigned char raw[16];
    if (!NextIdBytes(raw, sizeof(raw))) {
        // RAND failing is not a reason to fail a send; the id is for tracing.
        uint64_t t = NowMs();
        for (size_t i = 0; i < sizeof(raw); ++i) {
            raw[i] = static_cast<unsigned char>((t >> ((i % 8) * 8)) ^ (i * 131));
        }
    }
    static const char kHex[] = "0123456789abcdef";
    std::string id(32, '0');
    for (size_t i = 0; i < sizeof(raw); ++i) {
        id[2 * i] = kHex[raw[i] >> 4];
        id[2 * i + 1] = kHex[raw[i] & 0xF];
    }
    return id;
}

uint64_t NowMs()
{
    using namespace std::chrono;
    return static_cast<uint64_t>(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

} // namespace zelhttp

extern "C" uint32_t zel_http_init(void)
{
    zelhttp::Global &g = zelhttp::G();
    std::lock_guard<std::mutex> lock(g.mu);
    if (g.started) {
        return ZEL_HTTP_OK;
    }
    if (!g.curl_ready) {
        // Once per process: libcurl's global state is never torn down, since
        // other libraries of the process may use libcurl too.
        if (curl_global_init(CURL_GLOBAL_DEFAULT) != CURLE_OK) {
            HTTP_LOG(LOG_LEVEL_ERROR, "curl_global_init failed");
            return ZEL_HTTP_E_NOMEM;
        }
        g.curl_ready = true;
    }
    // Make the protection key now, so no send waits for it later.
    HTTP_PROTECTED_PARAM_S probe{};
    HTTP_PROXY_PARAM_S none{};
    zel_http_encrypt_proxy_param(&none, &probe);
    g.share = zelhttp::MakeShare();
    if (g.share == nullptr) {
        HTTP_LOG(LOG_LEVEL_ERROR, "share handle failed");
        return ZEL_HTTP_E_NOMEM;
    }
    uint32_t ret = zelhttp::Engine::Get().Start();
    if (ret != ZEL_HTTP_OK) {
        curl_share_cleanup(g.share);
        g.share = nullptr;
        return ret;
    }
    g.started = true;
    HTTP_LOG(LOG_LEVEL_INFO, "transfer library started, %s", curl_version());
    return ZEL_HTTP_OK;
}

extern "C" const char *zel_http_library_versions(void)
{
    // Read once: the text names the libraries the process loaded, which do
    // not change while it runs.
    static const std::string text = [] {
        const curl_version_info_data *info = curl_version_info(CURLVERSION_NOW);
        std::string t = std::string("libcurl/") + info->version;
        if (info->ssl_version != nullptr) {
            t += std::string(" ") + info->ssl_version;
        }
        return t;
    }();
    return text.c_str();
}

extern "C" void zel_http_uninit(void)
{
    zelhttp::Global &g = zelhttp::G();
    std::lock_guard<std::mutex> lock(g.mu);
    if (!g.started) {
        return;
    }
    if (zelhttp::Engine::Get().OnTransferThread()) {
        // From inside a callback the thread would have to join itself.
        HTTP_LOG(LOG_LEVEL_ERROR, "zel_http_uninit from a transfer callback refused");
        return;
    }
    zelhttp::Engine::Get().Stop();
    curl_share_cleanup(g.share);
    g.share = nullptr;
    g.started = false;
    HTTP_LOG(LOG_LEVEL_INFO, "transfer library stopped");
}

extern "C" uint32_t zel_http_setlog(uint32_t level, uint32_t size_kb, const char *dir)
{
    if (dir == nullptr || dir[0] == '\0') {
        return ZEL_HTTP_E_PARAM;
    }
    std::string path(dir);
    if (path.back() != '/') {
        path += '/';
    }
    path += "zel_http.txt";
    int32_t kb = size_kb > INT32_MAX ? INT32_MAX : static_cast<int32_t>(size_kb);
    return UpdateLogConfig(ZEL_HTTP_MODULE, path.c_str(), kb, level) == 0 ? ZEL_HTTP_OK : ZEL_HTTP_E_PARAM;
}

extern "C" uint32_t zel_websocket_gen_sequence(char *out, uint32_t size)
{
    if (out == nullptr || size < 2) {
        return ZEL_HTTP_E_PARAM;
    }
    std::string id;
    while (id.size() < size - 1) {
        id += zelhttp::NewRequestId();
    }
    std::memcpy(out, id.data(), size - 1);
    out[size - 1] = '\0';
    return ZEL_HTTP_OK;
}
