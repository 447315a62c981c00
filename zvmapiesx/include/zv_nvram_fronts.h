/* Firmware inventory and raw access to a function's NVRAM, external-PHY firmware,
 * registers and memory, and its boot configuration (iSCSI and FCoE boot blocks, the boot
 * agent). The raw-access calls need the diagnostic lock taken with ZVmapiInitDiag and the
 * NVRAM access key (ZVMAPI_NVRAM_ACCESS_KEY); the others take the lock themselves when the
 * caller does not hold it. */
#ifndef ZV_NVRAM_FRONTS_H
#define ZV_NVRAM_FRONTS_H

#include "zvmapi_config.h"
#include "zvmapi_types.h"

#ifdef __cplusplus
extern "C" {
#endif

/* NIC-memory access kinds */
#define ZV_NICMEM_INDIRECT_REG 0u
#define ZV_NICMEM_INDIRECT_MEM 1u
#define ZV_NICMEM_PHY_REG 2u
#define ZV_NICMEM_MAC_REG 3u
#define ZV_NICMEM_MEMORY 4u
#define ZV_NICMEM_PCI_CFG 5u /* read only, offsets below 0x100 */

ZV_STATUS ZVmapiGetFirmwareInfo(U32 handle, ZV_FW_INFO *pFWInfo);
/* uOption bit 1: store the record's manufacturing region (its checksum recomputed, also in
 * the caller's record). */
ZV_STATUS ZVmapiWriteFirmwareInfo(U32 handle, ZV_FW_INFO *pFWInfo, U32 uOption);
ZV_STATUS ZVmapiGet7412FwInfo(U32 handle, ZV_FW_INFO_7412 *pFwInfo);
ZV_STATUS ZVmapiGet86531FwInfo(U32 handle, ZV_FW_INFO_86531 *pFwInfo);

/* uBufLen 32-bit words from byte uOffset (a multiple of 4). */
ZV_STATUS ZVmapiReadFirmware(U32 handle, U32 uOffset, U32 *pDataBuf, U32 uBufLen, const char *pChk);
ZV_STATUS ZVmapiWriteFirmware(U32 handle, U32 uOffset, const U32 *pDataBuf, U32 uBufLen, const char *pChk);
/* Not served: 200. */
ZV_STATUS ZVmapiReadFirmware2(U32 handle, U32 uOffset, U32 *pDataBuf, U32 uBufLen, const char *pChk, U32 uTarget);
ZV_STATUS ZVmapiWriteFirmware2(U32 handle, U32 uOffset, const U32 *pDataBuf, U32 uBufLen, const char *pChk,
                               U32 uTarget);
/* The external PHY's firmware image of uBufLen bytes. */
ZV_STATUS ZVmapiWritePhyFirmware(U32 handle, const U8 *pDataBuf, U32 uBufLen, const char *pChk);
ZV_STATUS ZVmapiReadNicMem(U32 handle, U32 uType, U32 uOffset, U32 *pData, const char *pChk);
ZV_STATUS ZVmapiWriteNicMem(U32 handle, U32 uType, U32 uOffset, U32 uData, const char *pChk);

/* Boot blocks: readers take the buffer size in *pLen and give the block length (3 when the
 * buffer is short); writers take the block and its length. */
ZV_STATUS ZVmapiGetIscsiCfg(U32 handle, U8 *pBuf, U32 *pLen);
ZV_STATUS ZVmapiSetIscsiCfg(U32 handle, U8 *pBuf, U32 uLen);
ZV_STATUS ZVmapiGetFcoeCfg(U32 handle, U8 *pBuf, U32 *pLen);
ZV_STATUS ZVmapiSetFcoeCfg(U32 handle, U8 *pBuf, U32 uLen);
ZV_STATUS ZVmapiGetWBAParams(U32 handle, ZV_WBA_PARAMS *pWbaParams);
ZV_STATUS ZVmapiSetWBAParams(U32 handle, ZV_WBA_PARAMS *pWbaParams);

#ifdef __cplusplus
}
#endif

#endif
