/* The family operations behind the identity, firmware, NVRAM, boot, configuration, 867xx,
 * ASF and management-processor fronts that no family header declares yet, grouped by the
 * family that carries them. The 86531/864xx operations are declared in zv_86531.h, those
 * behind the statistics, link, parameter and report fronts in zvmapi_family_data.h. */
#ifndef ZVMAPI_FAMILY_FRONTS_H
#define ZVMAPI_FAMILY_FRONTS_H

#include "zv_family.h"
#include "zvmapi_adapter.h"
#include "zvmapi_config.h"
#include "zvmapi_types.h"

#ifdef __cplusplus
extern "C" {
#endif

/* ---- boot-device checks: by handle, under the library lock; 1 yes, 0 no, 4 no function */
U32 IsBootDev(U32 handle);
U32 IsISCSIBootDevNDIS(U32 handle);
U32 IsISCSIBootDevHBA(U32 handle);
U32 IsFcoeBootDevHBA(U32 handle);

/* ---- Hr3 (nic_type 2): predicates answer 1 or 0 */
BOOL IsSolvane(ADAPTER_INFO *pAdapter);
BOOL IsLegacyBootCode(ADAPTER_INFO *pAdapter);
BOOL IsMPERunning(ADAPTER_INFO *pAdapter);
BOOL SB_NvramIsSelfboot(ADAPTER_INFO *pAdapter);
BOOL HW_SB_NvramIsSelfboot(ADAPTER_INFO *pAdapter);
BOOL SB2_OTPIsSelfbootII(ADAPTER_INFO *pAdapter);
/* 0 when the chip has no NVRAM; 1 for every family other than Hr3. */
int NicUseNVRAM(ADAPTER_INFO *pAdapter);
/* Truth-valued: nonzero on success. */
U32 Hr3MemRd(ADAPTER_INFO *pAdapter, U32 offset, U32 *pVal);
U32 Hr3MemWr(ADAPTER_INFO *pAdapter, U32 offset, U32 val);
U32 ReadObcBAR1(ADAPTER_INFO *pAdapter, U32 offset, U32 *pBuf, U32 len);
ZV_STATUS GetFWVerDesc(ADAPTER_INFO *pAdapter, ZV_FW_INFO *pInfo);
ZV_STATUS GetPXEVerDesc(ADAPTER_INFO *pAdapter, ZV_FW_INFO *pInfo);
ZV_STATUS Get6830IscsiCfg(ADAPTER_INFO *pAdapter, U8 *pBuf, U32 *pLen);
ZV_STATUS Set6830IscsiCfg(ADAPTER_INFO *pAdapter, U8 *pBuf, U32 uLen);
ZV_STATUS Get6830WbaCfg(ADAPTER_INFO *pAdapter, ZV_WBA_PARAMS *pParams);
ZV_STATUS Set6830WbaCfg(ADAPTER_INFO *pAdapter, const ZV_WBA_PARAMS *pParams);
ZV_STATUS Get6830ExtVpd(ADAPTER_INFO *pAdapter, U8 *pBuf, U32 *pLen);
ZV_STATUS Set6830ExtVpd(ADAPTER_INFO *pAdapter, U8 *pBuf, U32 uLen);
/* The NVRAM header (256 bytes read), the ASF configuration image (into a 1064-byte buffer)
 * with its NVRAM offset and length, and the 16-character ASF firmware version text. */
ZV_STATUS GetAsfInfo(ADAPTER_INFO *pAdapter, void *header, U8 *image, U8 *version_text, U32 *pOffset,
                     U32 *pLength);
ZV_STATUS GetNvramAsfReady(ADAPTER_INFO *pAdapter, void *header, U32 check_manufacturing);
ZV_STATUS GetMgmtEnableState(ADAPTER_INFO *pAdapter, void *header, U32 *pEnabled);
ZV_STATUS CommitMgmtEnableState(ADAPTER_INFO *pAdapter, U32 enable, void *header);
ZV_STATUS SendMpeEvent(ADAPTER_INFO *pAdapter, U8 event, U8 data, U8 reserved, const U32 *payload,
                       U32 payload_length);
ZV_STATUS ReadMPE(ADAPTER_INFO *pAdapter, U32 offset, U32 *pVal);
/* Length in bytes of the MPE data (17) or web-data (18) image; *pIndex < 0 when absent. */
ZV_STATUS GetMgmtDataLen(ADAPTER_INFO *pAdapter, U32 *pLength, void *header, S32 *pIndex);
ZV_STATUS GetMgmtWebDataLen(ADAPTER_INFO *pAdapter, U32 *pLength, void *header, S32 *pIndex);
ZV_STATUS GetMgmtCfgLen(ADAPTER_INFO *pAdapter, U32 *pLength, void *header, S32 *pIndex, U32 *pIsMpe);
ZV_STATUS GetMgmtCfg(ADAPTER_INFO *pAdapter, U32 *pBuf, U32 uBufLen);
ZV_STATUS SetMgmtCfg(ADAPTER_INFO *pAdapter, const void *pBuf, U32 uLen);
ZV_STATUS DirWrite(ADAPTER_INFO *pAdapter, U32 image_type, const void *data, U32 length, U32 load_addr,
                   S32 flag_kind, S32 flag);
/* Platform tables: the SMBIOS system UUID and the ACPI "ASF!" table into the record. */
U32 ScanSMBios(ZV_ASF_TABLE *pTable, const U8 *image, U32 length, U64 base);
int ScanACPI(ZV_ASF_TABLE *pTable, const U8 *image, S32 length, U64 base, S32 *pFound);

/* ---- 86531/864xx */
ZV_STATUS Write86531PhyFirmware(ADAPTER_INFO *pAdapter, const U8 *image, U32 length);

#ifdef __cplusplus
}
#endif

#endif
