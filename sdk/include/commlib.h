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

enum { LOG_LEVEL_ERROR = 0, LOG_LEVEL_WARN = 1, LOG_LEVEL_INFO = 2, LOG_LEVEL_DEBUG = 3 };

/* One log line: module, level, reserved (0), function, source file, line,
 * printf-style message. Lines above the module's level, and every line of a
 * module never configured, are dropped before any formatting. A written
 * line reads
 *   "2026-12-22 16:58:01.123 [INFO] [<thread id>] func(file:line) message\n"
 * (local time; levels ERROR, WARN, INFO, DEBUG, above 3 TRACE); a message
 * longer than 64 KB is cut and ends with "...(cut)". A call writes exactly
 * one line: one line end at the end of the message is dropped, and every
 * other control character of the message is written escaped ("\r", "\n",
 * "\t", else "\xHH" per byte: the other C0 controls, DEL and the UTF-8
 * encoded C1 controls), so that no text inside it can forge a line. */
void DoLog(const char *module, uint32_t level, uint32_t reserved, const char *func, const char *file,
           uint32_t line, const char *fmt, ...)
#if defined(__GNUC__)
    __attribute__((format(printf, 7, 8)))
#endif
    ;

/* Non-zero when a line of `level` for `module` would be written now, so a
 * caller can skip building an argument that costs (a masked address). */
int DoLogWouldWrite(const char *module, uint32_t level);

/* Sets the file, size limit (KB; the file rotates when a line would pass
 * it, keeping one previous generation "<file_name>.1"; 0 or less means
 * 10 MB) and level of `module`. A missing directory is created. Modules that
 * name the same file share it. Calling it again moves the module to the new
 * file and limits. Returns 0, or 1 for a null or empty name or a file that
 * cannot be opened (the previous configuration then stays). */
uint32_t UpdateLogConfig(const char *module, const char *file_name, int32_t max_size_kb, uint32_t level);
/* Starts the common library's own log, module "commlib", in
 * `dir` + "/commlib.txt". `count` is not used: like every module it keeps
 * one previous generation. Returns 0, or 1 for a null or empty `dir`. */
uint32_t zel_commlib_log_start(uint32_t level, uint32_t size_kb, uint32_t count, const char *dir);
/* Flushes and closes every log file (process end, tests). */
void zel_commlib_log_stop(void);

/* Hands every line `module` writes to `hook` as well: the same text as in
 * the file (masked and escaped), without the line end, with its level.
 * Lines the module's level drops reach neither. NULL removes the hook. May
 * be set before or after UpdateLogConfig. The hook runs on the thread that
 * logs, one call at a time; a line logged from inside the hook goes to the
 * file only, and the hook must not set a hook (it would wait for itself).
 * After the call returns, the previous hook is not running and is not
 * called again. Returns 0, or 1 for a bad module name. */
typedef void (*COMMLIB_LOG_HOOK)(uint32_t level, const char *line, void *user_data);
uint32_t SetLogLineHook(const char *module, COMMLIB_LOG_HOOK hook, void *user_data);

/* Base64 (standard alphabet, padded, no line breaks). Encode writes a
 * terminated text (out_size must hold it and its zero); both return 0 on
 * success, non-zero when `out` is too small or the input is invalid, with
 * the written length in *out_len (0 on failure). Decode accepts a text
 * without its padding, rejects any other character, and adds a zero after
 * the bytes when room is left (not counted). */
uint32_t PLX_BASE64Encode(const uint8_t *in, uint32_t in_len, char *out, uint32_t out_size,
                          uint32_t *out_len);
uint32_t PLX_BASE64Decode(const char *in, uint32_t in_len, uint8_t *out, uint32_t out_size,
                          uint32_t *out_len);

/* The address record of a server text for the network tools. */
enum { ZEL_ADDR_FAMILY_NONE = 0, ZEL_ADDR_FAMILY_IPV4 = 4, ZEL_ADDR_FAMILY_IPV6 = 6 };
typedef struct {
    uint32_t family;  /* ZEL_ADDR_FAMILY_*; NONE when the text gave no address */
    uint8_t addr[16]; /* network byte order; an IPv4 address in bytes 0..3, rest 0 */
} ZEL_ADDR_IP_S;      /* 20 bytes */

/* The address of `server`: an IPv4 or IPv6 literal (brackets and a zone
 * allowed) or a host name, resolved on the calling thread (first answer).
 * All zero when there is none. */
ZEL_ADDR_IP_S zel_get_addr_ip(const char *server);

#ifdef __cplusplus
}
#endif

#ifdef __cplusplus
/* Masking rules for LogStream::FilterWord. The numbers are the ones callers
 * pass; M stands for the mask text "******".
 *
 *  regulation  for                       result
 *  0, 1        identities, hardware      first 2 and last 2 characters kept (UTF-8
 *              addresses                 aware), each one between -> '*'; texts of
 *                                        6 characters or fewer all '*'
 *  7           proxy addresses           "http://u:p@proxy.example:3128/x" ->
 *                                        "http://M@M:3128/x": scheme, port
 *                                        and path kept, user and host masked; lists
 *                                        split at ';' or ',' are masked item by item
 *  8           tokens, and texts         a bare token (optionally after one word such
 *              carrying them             as "Bearer") -> a short prefix, the mask and
 *                                        "(len=N)"; any other text keeps its shape and
 *                                        has the values of secret-like JSON members,
 *                                        form fields, query parameters and header
 *                                        lines masked (names compared case-
 *                                        insensitively: accessToken refreshToken
 *                                        jwtToken token tmpToken ticket password pwd
 *                                        newPwd oldPwd sipPwd credential nonce secret
 *                                        authorization code verifyCode
 *                                        third_user_info_key skipNonce, and any name
 *                                        ending in "token", "pwd" or "password");
 *                                        JSON carried inside JSON strings too
 *  14          URLs                      every query and fragment value and the user
 *                                        information masked; scheme, host and path kept
 *  other       -                         as 0
 */
enum LogRegulation : uint32_t {
    LOG_REG_IDENTITY = 0, /* SIP identities, account ids, names */
    LOG_REG_DEVICE = 1,   /* hardware addresses */
    LOG_REG_PROXY = 7,    /* proxy addresses */
    LOG_REG_TOKEN = 8,    /* tokens and texts that carry them */
    LOG_REG_URL = 14      /* addresses with query strings */
};

class LogStream
{
  public:
    /* Returns `text` masked by `regulation`, for a log line. */
    static std::string FilterWord(const std::string &text, uint32_t regulation);
    /* From now on `word` is masked (replaced whole by "******") in every
     * log line of every module. Empty words and words shorter than 3
     * characters are ignored, as is a word already registered. The list
     * holds at most 4096 words; beyond that the oldest is dropped (logged).
     * A proxy address (LOG_REG_PROXY) is registered with its host as well. */
    static void AddSensitiveWord(const std::string &word, uint32_t regulation);
    /* Forgets every registered word (tests). */
    static void ClearSensitiveWords();
};

namespace StringHelper
{
/* Pieces between separators, empty pieces kept ("a;;b" -> "a", "", "b");
 * an empty text gives no piece, an empty separator the whole text. */
std::vector<std::string> Split(const std::string &text, const std::string &separator);
/* "fe80::1" -> "[fe80::1]"; IPv4, host names and bracketed texts unchanged. */
std::string Ipv6AddrCheckAndAddBrackets(const std::string &address);
/* Removes one pair of brackets around an IPv6 literal. */
std::string RemoveIpv6Brackets(const std::string &address);
/* "host" -> "host:port", "[::1]" and "::1" -> "[::1]:port", also inside a
 * URL ("https://h/x" -> "https://h:port/x"); a text that already has a
 * port, an empty text and a port outside 1..65535 leave it unchanged. */
std::string AddDefaultPort(const std::string &address, uint32_t port);
/* The same with the port as a decimal text. */
std::string AppendDefaultPort(const std::string &address, const std::string &port);
/* Replaces the host of `url` with `domain`; a port in `domain` replaces the
 * URL's port, else the URL's port stays. */
std::string ReplaceDomain(const std::string &url, const std::string &domain);
/* Percent-encodes everything but unreserved characters (RFC 3986). */
std::string UrlEncode(const std::string &text);
/* Escapes a text for use inside a JSON string literal: '"' and '\\' get a
 * backslash, control characters become \u00XX; other bytes stay. */
std::string JsonEscape(const std::string &text);
} // namespace StringHelper
#endif

#endif /* COMMLIB_H */
