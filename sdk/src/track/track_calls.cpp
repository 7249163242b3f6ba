// track_calls.cpp - usage and error tracking: one log line per call in the
// log of module "track", and the dot counters.
#include "track_int.h"

#include <cstdarg>
#include <cstdio>
#include <map>
#include <mutex>

namespace track
{
namespace
{

// Writes the calls reported by the application as lines in the log of one module, and counts dots
// by number. Track_SetLog chooses the file, size and level of that log. The reporting functions
// hold no state of their own, while the counters sit in one map behind a mutex. kLineMax bounds a
// formatted trace line, terminator included.
constexpr size_t kLineMax = 4096;

struct Dots {
    std::mutex mu;
    std::map<uint32_t, uint64_t> counts;
};

// Built on first use, so it does not depend on the order in which static objects are initialised;
// the language makes that first call thread-safe.
Dots &D()
{
    static Dots d;
    return d;
}

// Passing null to %s is undefined, so optional texts go through here before they are logged.
const char *Or(const char *text)
{
    return text != nullptr ? text : "";
}

} // namespace
} // namespace track

extern "C" uint32_t Track_SetLog(uint32_t level, uint32_t size_kb, const char *dir)
{
    if (dir == nullptr || dir[0] == '\0') {
        return 1;
    }
    std::string path(dir);
    // back() needs a non-empty string, which the check above ensures. Both "logs" and "logs/" give
    // "logs/track.txt".
    if (path.back() != '/') {
        path += '/';
    }
    path += "track.txt";
    // Without the clamp a size above INT32_MAX could turn negative: 3000000000 becomes 2147483647
    // instead.
    int32_t kb = size_kb > INT32_MAX ? INT32_MAX : static_cast<int32_t>(size_kb);
    return UpdateLogConfig(TRACK_MODULE, path.c_str(), kb, level) == 0 ? 0 : 1;
}

extern "C" void Track_MsgDotCount(uint32_t dot)
{
    track::Dots &d = track::D();
    std::lock_guard<std::mutex> lock(d.mu);
    // A dot seen for the first time starts at 0, so this makes it 1.
    ++d.counts[dot];
}

extern "C" uint64_t Track_GetMsgDotCount(uint32_t dot)
{
    track::Dots &d = track::D();
    std::lock_guard<std::mutex> lock(d.mu);
    // find, unlike [], adds no entry for a dot that was merely asked about.
    auto it = d.counts.find(dot);
    return it == d.counts.end() ? 0 : it->second;
}

extern "C" void Track_AddTraceApiLog(uint32_t type, uint32_t reserved, const char *fmt, ...)
{
    if (fmt == nullptr) {
        return;
    }
    char line[track::kLineMax];
    va_list ap;
    va_start(ap, fmt);
    (void)std::vsnprintf(line, sizeof(line), fmt, ap); // a trace line may be cut, never overrun
    va_end(ap);
    // The finished line is passed as an argument, not as the format, so a percent sign in it is
    // not interpreted again.
    TRACK_LOG(LOG_LEVEL_INFO, "[api:%u] %s", type, line);
}

extern "C" void track_http_error(const char *url, const char *request_id, uint32_t result, uint32_t status,
                                 const char *body)
{
    // The body is filtered before it reaches the log; a null body becomes an empty text without a
    // call to FilterWord.
    std::string masked = body != nullptr ? LogStream::FilterWord(body, LOG_REG_TOKEN) : std::string();
    TRACK_LOG(LOG_LEVEL_ERROR, "http error: url: %s, requestId: %s, result: %u, status: %u, body: %s",
              track::Or(url), track::Or(request_id), result, status, masked.c_str());
}

extern "C" void Track_RecordUtcTimeByLogin(int64_t utc_time)
{
    TRACK_LOG(LOG_LEVEL_INFO, "login utc time: %lld", static_cast<long long>(utc_time));
}

extern "C" void Track_SetStunInfo(const char *stun_ip, uint32_t flag)
{
    TRACK_LOG(LOG_LEVEL_INFO, "stun info: %s, flag: %u", track::Or(stun_ip), flag);
}

extern "C" void Track_AnonymousAuth(const char *server, const char *conf_id, uint32_t result)
{
    TRACK_LOG(LOG_LEVEL_INFO, "anonymous auth: server: %s, confId: %s, result: %u", track::Or(server),
              track::Or(conf_id), result);
}
