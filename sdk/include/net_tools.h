/*
 * net_tools.h - network tools: port and server-state detection, each on a
 * worker thread of the library's own.
 */
#ifndef NET_TOOLS_H
#define NET_TOOLS_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Starts the library; counted, so init and uninit pair up. 0 on success. */
uint32_t zel_net_tools_init(void);
/* Ends the library once the last init is paired; running probes finish
 * first. */
void zel_net_tools_uninit(void);
/* 1 while the library is started. */
uint32_t zel_net_tools_is_running(void);

#ifdef __cplusplus
}
#endif

#endif /* NET_TOOLS_H */
