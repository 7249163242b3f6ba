// login_common_local_ip.cpp - the local address that faces a server, from
// the operating system's routing table (the netif layer), and the dotted
// text of an IPv4 address.
#include <cstdio>
#include <string>

#include "commlib.h"
#include "core/login_log.h"
#include "http/login_common.h"
#include "keso.h"
#include "netif.h"
#include "zel_login/codes.h"

uint32_t GetBestLocalIp(const char *server, char *out, uint32_t size)
{
    if (server == nullptr || out == nullptr || size == 0) {
        LOG_ERR("param is null");
        return LOGIN_E_ERR_PARAM_INVALID;
    }
    const std::string bare = StringHelper::RemoveIpv6Brackets(server);
    const uint32_t ret = NETIF_GetLocalAddrToward(bare.c_str(), out, size);
    switch (ret) {
    case NETIF_OK:
        LOG_DEBUG("best local address found");
        return 0;
    case NETIF_E_PARAM:
    case NETIF_E_NO_ROUTE:
        LOG_ERR("no best route to server");
        return LOGIN_E_ERR_NO_LOCAL_IP;
    default:
        LOG_ERR("no best route to server, ret:%u, errno:%d", ret, static_cast<int>(KESO_GetLastErr()));
        return LOGIN_E_ERR_NO_LOCAL_IP;
    }
}

uint32_t getIpString(uint32_t address, char *out, uint32_t size)
{
    if (out == nullptr || size == 0) {
        return LOGIN_E_ERR_PARAM_INVALID;
    }
    // Network byte order: the first octet is the lowest byte.
    const int written = std::snprintf(out, size, "%u.%u.%u.%u", address & 0xFFu, (address >> 8) & 0xFFu,
                                      (address >> 16) & 0xFFu, (address >> 24) & 0xFFu);
    if (written < 0 || static_cast<uint32_t>(written) >= size) {
        out[0] = '\0';
        LOG_ERR("secure func return err:%d", written);
        return LOGIN_E_ERR_SECURE_FUNC_FAILED;
    }
    return 0;
}
