/* Identity and control of one function: its service name, the handle of a service name, its
 * PCI identity, a pass-through socket request, enabling and disabling it in its driver, and
 * its IPv4 address facts. */
#ifndef ZV_CONTROL_H
#define ZV_CONTROL_H

#include <stddef.h>

#include "zvmapi_types.h"

#ifdef __cplusplus
extern "C" {
#endif

/* PCI identity of a function (versions 1 and 2); the caller sets `version`. */
typedef struct _ZV_NIC_PCI_INFO {
  U16 version;
  U16 vendor_id;
  U16 device_id;
  U16 subsystem_vendor_id;
  U16 subsystem_id;
  S8 manufacturer[80];
  U32 revision; /* version 2 on */
  U32 bus_no;
  U32 device_no;
  U32 function_no;
  U32 ui_number;
  U32 mem_base_low;
  U32 mem_base_high;
  U32 irq;
} ZV_NIC_PCI_INFO;
ZV_STATIC_ASSERT(offsetof(ZV_NIC_PCI_INFO, revision) == 92, "ZV_NIC_PCI_INFO revision");
ZV_STATIC_ASSERT(sizeof(ZV_NIC_PCI_INFO) == 124, "ZV_NIC_PCI_INFO size");

/* ZVmapiEnableDevice modes */
#define ZV_DEVICE_DISABLE 0u
#define ZV_DEVICE_ENABLE 1u
#define ZV_DEVICE_RESTART 2u

/* ZVmapiGetIpAddrInfo: the texts are at most ZV_IP_TEXT_LEN bytes with their terminator. */
#define ZV_IP_TEXT_LEN 256u
#define ZV_IPINFO_ADDRESS 0u
#define ZV_IPINFO_MASK 1u
#define ZV_IPINFO_GATEWAY 2u

/* The service name with its terminator into a buffer of uBufLen bytes: 5 null buffer, 15
 * driver not installed, 3 too short (the buffer then holds an empty text). */
ZV_STATUS ZVmapiGetServiceName(U32 handle, char *pServiceName, U32 uBufLen);
/* The handle of the function named so, without regard to case: 5 null or empty name, 51
 * no such function. */
ZV_STATUS ZVmapiGetHandleByServiceName(const char *pServiceName, U32 *handle);
ZV_STATUS ZVmapiGetNicPciInfo(U32 handle, ZV_NIC_PCI_INFO *pNicPciInfo);
/* The socket request `ioctlCode` with the interface request pInBuf; *pResult gets the
 * system error number. inBufSize, pOutBuf and pOutBufSize are not used. */
ZV_STATUS ZVmapiDoNicIOCTL(U32 handle, U32 ioctlCode, void *pInBuf, U32 inBufSize, void *pOutBuf,
                           U32 *pOutBufSize, U32 *pResult);
/* Switches the function off (0), on (1) or off and on again (2) in its driver; boot devices
 * (251, 254) and storage child functions (200) are never switched. */
ZV_STATUS ZVmapiEnableDevice(U32 handle, U32 uEnable);
/* One IPv4 fact of the function as text into pBuf (ZV_IP_TEXT_LEN bytes); with a null pBuf
 * only *pLen := ZV_IP_TEXT_LEN. */
ZV_STATUS ZVmapiGetIpAddrInfo(U32 handle, U32 uType, char *pBuf, U32 *pLen);

#ifdef __cplusplus
}
#endif

#endif
