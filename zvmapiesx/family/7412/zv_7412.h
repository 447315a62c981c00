/* The 7412 family layer (nic_type 4, driver vrn2): port identification and shared memory,
 * the flags and PCI Express facts of a function, its permanent and iSCSI MAC addresses, the
 * checked NVRAM head, the firmware inventory with the version text of each image, the iSCSI
 * boot configuration blocks, the boot-agent settings, and the identity of storage child
 * functions. Operations answer ZVmapi status codes. */
#ifndef ZV_7412_H
#define ZV_7412_H

#include "zvmapi_adapter.h"
#include "zvmapi_config.h"
#include "zvmapi_types.h"

#ifdef __cplusplus
extern "C" {
#endif

struct _ZV_ORBN_ADAPTER_INFO_EX;

/* function_id := the PCI function number; 0. */
ZV_STATUS Identify7412Port(ADAPTER_INFO *pAdapter);
/* The function's shared memory (the boot code's table, else 0x167C00); 98 when a register
 * read fails (the vrn2 driver refuses the table register). */
ZV_STATUS Get7412ShareMemBaseAddr(ADAPTER_INFO *pAdapter, U32 *pBase);
ZV_STATUS Get7412PciBusInfo(ADAPTER_INFO *pAdapter, struct _ZV_ORBN_ADAPTER_INFO_EX *pInfo);
/* PCI Express speed and width by chip, the port, supported_flag bits 30, 13 and (from shared
 * memory) 6-8; 98 when a register read fails, 0 when only the shared memory is missing. */
ZV_STATUS Read7412VqdDrvInfo(ADAPTER_INFO *pAdapter);
/* supported_flag bits 30 and 13 and the port; 98 on a register failure. */
ZV_STATUS Obc12GetORBNNicInfo(struct _ZV_ORBN_ADAPTER_INFO_EX *pInfo, ADAPTER_INFO *pAdapter, void *pRsvd);
/* iSCSI and (when the driver cannot say) permanent MAC from NVRAM; 36 outside the family, 58
 * for a bad magic, 0 with nothing changed while the interface is down. */
ZV_STATUS GetVrn2PermMacAddr(ADAPTER_INFO *pAdapter);
/* The first 768 bytes of NVRAM into the caller's 1536-byte buffer, checked; 58 when a magic
 * or check word is wrong. */
ZV_STATUS Obc7412RdTestNVRAM(ADAPTER_INFO *pAdapter, U8 *pImage);

/* ZV_FW_INFO_7412 with `version` 1 to 9 set by the caller: 54 for another version, 58 for a
 * damaged head; the texts of unreadable images stay empty. */
ZV_STATUS Get7412FwInfo(ADAPTER_INFO *pAdapter, ZV_FW_INFO_7412 *pInfo);
/* The version text of the image of `kind` at NVRAM `addr` (16 bytes, cleared first, always
 * terminated); the boot agent also fills the per-ROM texts and flags of `pInfo`. */
void fw_ver_string(ADAPTER_INFO *pAdapter, U32 addr, U32 kind, U8 *text, ZV_FW_INFO_7412 *pInfo, U32 len);

/* The port's iSCSI boot configuration block: 235 when the directory has none. */
ZV_STATUS Get7412IscsiCfgOffsetLen(ADAPTER_INFO *pAdapter, U32 *pOffset, U32 *pLen);
/* A null buffer asks for the length; 3 for a short buffer. */
ZV_STATUS Get7412IscsiCfg(ADAPTER_INFO *pAdapter, U8 *pBuf, U32 *pLen);
/* The length must be the block's (5 otherwise). */
ZV_STATUS Set7412IscsiCfg(ADAPTER_INFO *pAdapter, U8 *pBuf, U32 uLen);

/* Boot-agent settings of the function's port (record versions 1 to 3, else 54). */
ZV_STATUS Get7412WbaCfg(ADAPTER_INFO *pAdapter, ZV_WBA_PARAMS *pParams);
ZV_STATUS Set7412WbaCfg(ADAPTER_INFO *pAdapter, const ZV_WBA_PARAMS *pParams);

/* Names, texts, IDs and driver version of a storage child (nic_type 103 or 105, vqd the
 * network parent); 1. */
U32 GetDevInfoFromEnum(ADAPTER_INFO *pChild);

#ifdef __cplusplus
}
#endif

#endif
