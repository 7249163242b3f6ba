/*
 * commlib.h - the common library: logging with masking, base64 and text
 * helpers.
 *
 * Logging: DoLog writes one line to the file configured for its module by
 * UpdateLogConfig. Every line passes the sensitive-word filter before it is
 * written, so a word registered with LogStream::AddSensitiveWord never
 * reaches a file in clear. Safe from any thread.
 */
#ifndef COMMLIB_H
#define COMMLIB_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
#include <string>
#include <vector>
#endif

#ifdef __cplusplus
extern "C" {
#endif

enum {
    LOG_LEVEL_ERROR = 0,
    LOG_LEVEL_WARN = 1,
    LOG_LEVEL_INFO = 2,
    LOG_LEVEL_DEBUG = 3
};

/* One log line: module, level, reserved (0), function, source file, line,
 * printf-style message. Lines above the module's level are not written. */
void DoLog(const char *module, uint32_t level, uint32_t reserved, const char *func, const char *file,
           uint32_t line, const char *fmt, ...)
#if defined(__GNUC__)
    __attribute__((format(printf, 7, 8)))
#endif
    ;

/* Sets the file, size limit (KB; the file rotates when it would pass it,
 * keeping one previous generation ".1") and level of `module`. */
uint32_t UpdateLogConfig(const char *module, const char *file_name, int32_t max_size_kb, uint32_t level);
/* Starts the common library's own log "commlib.txt" in `dir`. */
uint32_t zel_commlib_log_start(uint32_t level, uint32_t size_kb, uint32_t count, const char *dir);
/* Flushes and closes every log file (process end, tests). */
void zel_commlib_log_stop(void);

/* Base64 (standard alphabet, padded, no line breaks). Encode writes a
 * terminated text; both return 0 on success, non-zero when `out` is too
 * small or the input is invalid, with the written length in *out_len. */
uint32_t PLX_BASE64Encode(const uint8_t *in, uint32_t in_len, char *out, uint32_t out_size, uint32_t *out_len);
uint32_t PLX_BASE64Decode(const char *in, uint32_t in_len, uint8_t *out, uint32_t out_size, uint32_t *out_len);

#ifdef __cplusplus
}
#endif

#ifdef __cplusplus
/* Masking rules for LogStream. The numbers are the ones callers pass. */
enum LogRegulation : uint32_t {
    LOG_REG_IDENTITY = 0,   /* SIP identities, account ids, names */
    LOG_REG_DEVICE = 1,     /* hardware addresses */
    LOG_REG_PROXY = 7,      /* proxy addresses */
    LOG_REG_TOKEN = 8,      /* tokens and texts that carry them */
    LOG_REG_URL = 14        /* addresses with query strings */
};

class LogStream {
public:
    /* Returns `text` masked by `regulation`, for a log line. */
    static std::string FilterWord(const std::string &text, uint32_t regulation);
    /* From now on `word` is masked in every log line of every module.
     * Empty words and words shorter than 3 characters are ignored. */
    static void AddSensitiveWord(const std::string &word, uint32_t regulation);
    /* Forgets every registered word (tests). */
    static void ClearSensitiveWords();
};

namespace StringHelper {
std::vector<std::string> Split(const std::string &text, const std::string &separator);
/* "fe80::1" -> "[fe80::1]"; IPv4, host names and bracketed texts unchanged. */
std::string Ipv6AddrCheckAndAddBrackets(const std::string &address);
/* Removes one pair of brackets around an IPv6 literal. */
std::string RemoveIpv6Brackets(const std::string &address);
/* "host" -> "host:port"; a text that already has a port is unchanged. */
std::string AddDefaultPort(const std::string &address, uint32_t port);
/* Percent-encodes everything but unreserved characters (RFC 3986). */
std::string UrlEncode(const std::string &text);
/* Escapes a text for use inside a JSON string literal. */
std::string JsonEscape(const std::string &text);
} // namespace StringHelper
#endif

#endif /* COMMLIB_H */
