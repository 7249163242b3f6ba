/*
 * zel_cfg.h - the process-wide configuration store shared by the SDK's
 * libraries. Items are addressed by number and hold bytes; int items are
 * 32-bit values. Every call is safe from any thread.
 */
#ifndef ZEL_CFG_H
#define ZEL_CFG_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Items this module reads or writes. */
enum {
    CFG_DISABLE_D3D9_RENDER_MODE = 9,
    CFG_DISABLE_INCREASE_SHARE_FRAME_RATE = 10,
    CFG_LIMIT_THREAD_SWITCH = 13,
    CFG_ENABLE_ANNOTATOR_DYNAMIC_BACKGROUND = 14,
    CFG_SUPPORT_COLLABORATE_CAPABILITY = 16,
    CFG_KEYLOG_FUNC_TYPE = 24,
    CFG_AUTO_CAP_USE_WGC = 27,
    CFG_CORP_PRIORITY_LEVEL = 37,
    CFG_TERMINAL_NET_CLASS = 42,
    CFG_USER_ID = 49,      /* string, up to 128 bytes */
    CFG_MAC_ADDRESS = 54,  /* string, up to 1024 bytes */
    CFG_ACCESS_TOKEN = 55, /* string, up to 512 bytes */
    CFG_IPV6_ENABLE = 69,
    CFG_LOCAL_TAKEOVER_SERVER = 74, /* string, up to 256 bytes */
    CFG_DEPLOY_MODE = 89,
    CFG_ENABLE_NEW_INSTANT_MEETING = 92,
    CFG_LOCAL_IPV6_SUPPORT = 102,
    CFG_SIGNAL_PROXY_CLOSE = 103, /* 8 bytes: two u32 words */
    CFG_ENABLE_FALLBACK_BY_POOR_NETWORK = 104,
    CFG_ENABLE_LOCAL_JOIN_CONF = 114,
    CFG_LOCAL_TAKEOVER_MODE = 115,
    CFG_GLOBAL_DETECT_PERIOD = 116,
    CFG_USE_WGC_IN_REMOTE_SESSION = 118,
    CFG_LOGIN_INTERRUPT = 126, /* ZEL_CFG_LOGIN_INTERRUPT_S, 72 bytes */
    CFG_TRANSFER_ALERT = 129,  /* ZEL_CFG_TRANSFER_ALERT_S, 908 bytes; callback only */
    CFG_ASYNC_DETECT_MRC_ADDRESS = 132,
    CFG_MRC_CONNECT_TIMEOUT = 133,
    CFG_REAL_LOCAL_IP = 140, /* string, up to 1024 bytes */
    CFG_DISABLE_GLOBAL_WSS = 142,
    CFG_ACCESS_TYPE_INNER = 153,
    CFG_ENABLE_AEC = 10001
};

/* Bytes of the string items, terminator included. */
enum {
    CFG_USER_ID_SIZE = 128,
    CFG_MAC_ADDRESS_SIZE = 1024,
    CFG_ACCESS_TOKEN_SIZE = 512,
    CFG_LOCAL_TAKEOVER_SERVER_SIZE = 256,
    CFG_REAL_LOCAL_IP_SIZE = 1024
};

/* CFG_LOGIN_INTERRUPT: lets another library interrupt a running sign-in. */
typedef struct {
    uint32_t in_use;   /* 1 while the slot holds a handle */
    uint32_t handle;   /* transfer handle */
    uint64_t start_ms; /* system run time at registration */
} ZEL_CFG_INTERRUPT_SLOT_S;

typedef struct {
    uint32_t interrupt; /* non-zero: signing in is to stop */
    uint32_t unused;
    ZEL_CFG_INTERRUPT_SLOT_S slots[4];
} ZEL_CFG_LOGIN_INTERRUPT_S; /* 72 bytes */

/* CFG_TRANSFER_ALERT: a transfer that ended with transfer result 304. */
typedef struct {
    uint8_t zero[8];
    char url[512];
    uint8_t spare[384];
    uint32_t result;
} ZEL_CFG_TRANSFER_ALERT_S; /* 908 bytes */

/* Copies at most `size` bytes of the item into `buffer`; a missing item
 * leaves the buffer as it was. Returns the number of bytes copied. */
uint32_t ZelGetGlobalCfg(uint32_t id, void *buffer, uint32_t size);
/* Stores a copy of `size` bytes (strings with their terminator), replacing
 * the item whole; the old bytes are wiped. Returns 0, or 1 for a null
 * buffer with a non-zero size or an item above 1 MB. */
uint32_t ZelSetGlobalCfg(uint32_t id, const void *buffer, uint32_t size);
/* The item's 32-bit value (its first 4 bytes), or `def` when it was never
 * set or holds fewer than 4 bytes. */
int32_t ZelGetGlobalInt32CfgWithDefVal(uint32_t id, int32_t def);
uint32_t ZelSetGlobalInt32Cfg(uint32_t id, int32_t value);

/* The owner of an item registers a callback (a null callback removes it);
 * ZelRunGlobalCfgCallback hands a record to it on the calling thread, with
 * no lock of the store held, and returns 0; with no owner the record is
 * ignored and it returns 1. */
typedef void (*ZEL_CFG_CALLBACK)(uint32_t id, const void *record, uint32_t size, void *user);
uint32_t ZelRegisterGlobalCfgCallback(uint32_t id, ZEL_CFG_CALLBACK callback, void *user);
uint32_t ZelRunGlobalCfgCallback(uint32_t id, const void *record, uint32_t size);

/* Forgets (and wipes) every item and every callback (tests, process end). */
void ZelClearGlobalCfg(void);

#ifdef __cplusplus
}
#endif

#endif /* ZEL_CFG_H */
