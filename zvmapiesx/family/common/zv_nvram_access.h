/* NVRAM access of every family but the 867xx: raw bytes (byte N of the buffer is NVRAM byte
 * offset + N, never swapped) through the 864xx native channel, the driver's ethtool device
 * file or, for older drivers, ethtool requests on a socket. Callers hold the diagnostic lock
 * when their front needs it; nothing here takes a lock. */
#ifndef ZV_NVRAM_ACCESS_H
#define ZV_NVRAM_ACCESS_H

#include "zvmapi_adapter.h"
#include "zvmapi_types.h"

#ifdef __cplusplus
extern "C" {
#endif

/* 0 or a ZVmapi status: on the socket road 63 when a chunk still fails with a bad address
 * after ten tries, 15 (reads) when the driver is not installed, 28 for any other failure or
 * a service name longer than an interface name. The chunks before a failure stay done. */
ZV_STATUS Hr3ReadEeprom(ADAPTER_INFO *pAdapter, U32 offset, void *buf, U32 len);
/* The 864xx drivers take every 32-bit word byte-reversed: their callers hand words over
 * reversed. */
ZV_STATUS Hr3WriteEeprom(ADAPTER_INFO *pAdapter, U32 offset, const void *buf, U32 len);
/* The 7412 family's pair: the ethtool device file, writes with the EEPROM magic. */
ZV_STATUS Obc7412ReadEeprom(ADAPTER_INFO *pAdapter, U32 offset, void *buf, U32 len);
ZV_STATUS Obc7412WriteEeprom(ADAPTER_INFO *pAdapter, U32 offset, const void *buf, U32 len);
/* A PCI configuration word, as the Hr3 register read answers it: 1 read, 0 failed. */
U32 Hr3PciCfgRd(ADAPTER_INFO *pAdapter, U32 offset, U32 *pVal);
/* Reverses the byte order of each of `count` 32-bit words in place. */
void Swap_Buffer(U32 *buf, U32 count);

#ifdef __cplusplus
}
#endif

#endif
