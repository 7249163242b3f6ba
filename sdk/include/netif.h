/*
 * netif.h - the operating system's routing and adapter tables, as far as
 * the module needs them: the local address that faces a server, and the
 * hardware addresses of the network adapters.
 *
 * Both calls are synchronous, keep no state and may run on any thread. On
 * NETIF_E_SYSTEM the system's error is left in errno (KESO_GetLastErr).
 */
#ifndef NETIF_H
#define NETIF_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

enum {
    NETIF_OK = 0,
    NETIF_E_PARAM = 1,    /* null argument, or `server` is no IPv4/IPv6 literal */
    NETIF_E_NO_ROUTE = 2, /* no route from this machine to the server */
    NETIF_E_SYSTEM = 3,   /* a system call failed; see errno */
    NETIF_E_BUFFER = 4    /* the output buffer is too small */
};

/* Length of a hardware (Ethernet) address in bytes. */
#define NETIF_HWADDR_LEN 6

/* Writes into `out` (`size` bytes, terminator included) the local address,
 * as text, that the system would use as the source toward `server`, a bare
 * IPv4 or IPv6 literal (no brackets). The route is looked up by connecting
 * a datagram socket, so no packet is sent. */
uint32_t NETIF_GetLocalAddrToward(const char *server, char *out, uint32_t size);

/* Calls `visit` once for the hardware address of every adapter that has a
 * 6-byte, non-zero address and is no loopback, in the system's order. */
typedef void (*NETIF_HWADDR_VISITOR)(const uint8_t addr[NETIF_HWADDR_LEN], void *context);
uint32_t NETIF_ListHardwareAddrs(NETIF_HWADDR_VISITOR visit, void *context);

#ifdef __cplusplus
}
#endif

#endif /* NETIF_H */
