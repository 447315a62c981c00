/* Host network information of a managed function: IPv4 address and mask, DHCP state from
 * the DHCP clients' lease files, the best IPv6 address with its DHCPv6 lifetimes, the IPv6
 * gateway; the host-version read and a few small text utilities. */
#ifndef ZV_NETINFO_H
#define ZV_NETINFO_H

#include <stddef.h>
#include <stdint.h>

#include "zvmapi_adapter.h"
#include "zvmapi_types.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Address family code of an IPv6 socket address in ZV_IP_ADDRESS. */
#define ZV_AF_INET6 10u

/* Host tables and lease files read here. */
#define ZV_PROC_IF_INET6 "/proc/net/if_inet6"
#define ZV_PROC_IPV6_ROUTE "/proc/net/ipv6_route"
#define ZV_PROC_ROUTE "/proc/net/route"
#define ZV_DHCPV6_LEASES "/var/lib/dhcpv6/client6[._]leases*"
#define ZV_FT_VMK_VERSION "/etc/vmware/ft-vmk-version"

/* Fills adapter.dhcp_enabled, adapter.ip_addr, adapter.subnet_mask, ipv6 and gateway_v6
 * for service_name. 1 when every step succeeded, else 0. */
int ReadTcpipInfoNET(ADAPTER_INFO *pAdapter);

/* 1 when a current DHCP lease of if_name for ip_addr exists, else 0. */
int IsUsingDHCP(const unsigned char *if_name, const char *ip_addr);

/* 0 with addr filled, -1 when the interface has no usable IPv6 address. */
int GetBestIPv6Addr(char *if_name, ZV_IP_UNICAST_ADDRESS *addr);
/* 0, or -1 when the lease-file search fails for another reason than finding no file. */
int GetDHCPv6Info(ZV_IP_UNICAST_ADDRESS *addr);
/* 0 when a gateway on addr's subnet was found, -1 otherwise. */
int GetGatewayAddr6(char *if_name, ZV_IP_ADAPTER_GATEWAY_ADDRESS *gw_addr,
                    ZV_IP_UNICAST_ADDRESS *addr);
/* Copies the 16-byte address and clears every bit after the first prefixlen bits. */
void mask_addr(const uint8_t *addr, uint8_t prefixlen, uint8_t *masked);

int checkGatewayRoute(char *service_name, U32 *gateway_route);
int IsDHCP(ADAPTER_INFO *pAdapter);

/* 0, or -1 when the system name cannot be read. The outputs keep their values when no
 * source gives three numbers. */
int GetVmwareEsxiVersion(int *pEsxiMajorVer, int *pEsxiMinorVer, int *pEsxiBuildVer);

/* Pairs of hexadecimal digits to bytes, terminated with a zero byte. pOut needs
 * strlen(pIn)/2 + 2 bytes. */
void HexStrToNum(const char *pIn, char *pOut);
/* 1 found, 0 not found, -1 null argument, -2 file not readable. */
int read_key_value(const char *szFile, const char *key, char *returnedBuf, const size_t len,
                   const char delimiter);

/* Not served on this platform: 235. */
int GetIpMask(char *if_name, char *the_ip, char *the_mask);
int GetGatewayAddr(char *if_name, char *gw_addr);
int GetKernelVersion(void);

#ifdef __cplusplus
}

#include "zv_memo_scope.h"

struct ZvNetTablesMemo;
// While one lives on the thread (a command's read pass), the kernel's IPv6 address and route
// tables are read once, and an interface's lines are found by its name instead of a scan of
// every line: a host lists a line or more per function, and each function asks for its own.
class ZvNetTablesPass {
 public:
  ZvNetTablesPass();
  ~ZvNetTablesPass();
  ZvNetTablesPass(const ZvNetTablesPass &) = delete;
  ZvNetTablesPass &operator=(const ZvNetTablesPass &) = delete;

 private:
  ZvMemoScope<ZvNetTablesMemo> scope_;
};
#endif

#endif
