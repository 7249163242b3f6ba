/*
 * zel_http.h - the HTTP transfer library: blocking, interruptible and
 * asynchronous HTTPS sends, file download, URL parsing, and the protected
 * (encrypted) form in which proxy and TLS settings are kept.
 */
#ifndef ZEL_HTTP_H
#define ZEL_HTTP_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Plain proxy record handed to the protection call (fixed layout, 772 bytes). */
typedef struct {
    char server_uri[256];
    uint32_t server_port;
    char user_name[256];
    char password[256];
} HTTP_PROXY_PARAM_S;

/* Plain TLS block handed to the protection call (fixed layout, 1804 bytes:
 * the application's 1800-byte TLS record and 4 zero bytes). */
typedef struct {
    char ca_cert_path[512];
    char client_cert_path[512];
    char client_key_path[512];
    char client_privkey_pwd[256];
    uint32_t verify_mode;        /* non-zero: verify the peer's certificate */
    uint32_t verify_server_mode; /* non-zero: verify the host name */
    uint32_t spare;              /* 0 */
} HTTP_TLS_PARAM_S;

/* A setting in protected form: AES-256-GCM under a key made at process
 * start. length 0 means "not set". Never holds the plain text. */
typedef struct {
    uint32_t length;
    uint8_t bytes[2044];
} HTTP_PROTECTED_PARAM_S;

uint32_t zel_http_encrypt_proxy_param(const HTTP_PROXY_PARAM_S *plain, HTTP_PROTECTED_PARAM_S *out);
uint32_t zel_http_decrypt_proxy_param(const HTTP_PROTECTED_PARAM_S *in, HTTP_PROXY_PARAM_S *plain);
uint32_t zel_http_encrypt_tls_param(const HTTP_TLS_PARAM_S *plain, HTTP_PROTECTED_PARAM_S *out);
uint32_t zel_http_decrypt_tls_param(const HTTP_PROTECTED_PARAM_S *in, HTTP_TLS_PARAM_S *plain);

#ifdef __cplusplus
}
#endif

#endif /* ZEL_HTTP_H */
