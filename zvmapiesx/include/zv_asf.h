/* ASF management configuration and the management processor of Hr3-family ports, the
 * platform's ASF tables and the physical-memory copy they are read from. The record is
 * ZV_ASF_TABLE of zvmapi_config.h. */
#ifndef ZV_ASF_H
#define ZV_ASF_H

#include "zvmapi_config.h"
#include "zvmapi_types.h"

#ifdef __cplusplus
extern "C" {
#endif

/* ---- ASF configuration */
ZV_STATUS ZVmapiGetASFTable(U32 handle, ZV_ASF_TABLE *pNicASF);
/* Also sets AsfAlert.ArrayElementLength 12, AsfRCtl.ArrayElementLength 4 and (version 8
 * on) flags in the caller's record. */
ZV_STATUS ZVmapiSetASFTable(U32 handle, ZV_ASF_TABLE *pNicASF);
/* The record (version 4 to 8) from the platform's SMBIOS and ACPI "ASF!" tables: 94 no
 * SMBIOS system entry, 95 no ACPI or no ASF table. */
ZV_STATUS ZVmapiGetSystemASFTables(ZV_ASF_TABLE *pAsfTbls);
/* Copies `length` bytes of physical memory from start_addr: 106 when /dev/mem cannot be
 * opened, 107 when the range cannot be mapped. */
ZV_STATUS ZVmapiGetBIOS(U64 start_addr, void *buffer, U32 length);

/* The NVRAM ASF configuration image, as the two NVRAM fronts convert it. */
#define ZV_ASF_IMAGE_BUF 1064u
/* The length of the image of `read` bytes (its version byte first): 436 for version 4, 468
 * for version 5, the stored big-endian length for version 6. 96 for another version, a
 * stored length below 8 or beyond the buffer, or an image longer than what was read. */
ZV_STATUS zv_asf_image_length(const U8 *image, U32 read, U32 *pLength);
/* The same, an unsupported version traced under the front that asked. */
ZV_STATUS zv_asf_image_length_for(const char *front, const U8 *image, U32 read, U32 *pLength);
/* 0 when the image's CRC-32 (little-endian, in its last four bytes) matches, else 60. */
ZV_STATUS zv_asf_image_checksum(const U8 *image, U32 length);
/* The image of `length` bytes into a record of `version` (4 to 8; the record holds that
 * version's layout only), with the 16-character firmware version text. */
void zv_asf_image_to_record(U8 *record, U32 version, const U8 *image, U32 length, const U8 *text);
/* The record of `version` into the image of `length` bytes in place (its checksum set);
 * the number of bytes to write back. */
U32 zv_asf_record_to_image(const U8 *record, U32 version, U8 *image, U32 length);

/* ---- management processor: bits of ZVmapiGetMgmtProcessors */
#define ZV_MGMT_ASF 0x1u
#define ZV_MGMT_ASF_V2 0x2u
#define ZV_MGMT_MPE 0x4u

ZV_STATUS ZVmapiGetMgmtProcessors(U32 handle, U32 *pProc);
ZV_STATUS ZVmapiGetMgmtEnableState(U32 handle, U32 *pEnable);
ZV_STATUS ZVmapiSetMgmtEnableState(U32 handle, U32 bEnable);
/* An event with a payload of uMsgLen bytes (a multiple of 4) to the running MPE. */
ZV_STATUS ZVmapiAssertMgmtEvent(U32 handle, U8 uEventID, U8 uEventData, U8 Reserved, const void *pMsg,
                                U32 uMsgLen);
ZV_STATUS ZVmapiGetMgmtOTPKeys(U32 handle, U32 *pKey1, U32 *pKey2);
/* The MPE data image: its length, a read or write of uBufLen bytes at uStart (a multiple
 * of 4) inside it, a new all-zero image of uLength bytes. */
ZV_STATUS ZVmapiGetMgmtDataLength(U32 handle, U32 *pLength);
ZV_STATUS ZVmapiGetMgmtData(U32 handle, U32 uStart, void *pBuf, U32 uBufLen);
ZV_STATUS ZVmapiSetMgmtData(U32 handle, U32 uStart, const void *pBuf, U32 uBufLen);
ZV_STATUS ZVmapiCreateMgmtData(U32 handle, U32 uLength);
/* The same for the MPE web-data image. */
ZV_STATUS ZVmapiGetMgmtWebDataLength(U32 handle, U32 *pLength);
ZV_STATUS ZVmapiGetMgmtWebData(U32 handle, U32 uStart, void *pBuf, U32 uBufLen);
ZV_STATUS ZVmapiSetMgmtWebData(U32 handle, U32 uStart, const void *pBuf, U32 uBufLen);
ZV_STATUS ZVmapiCreateMgmtWebData(U32 handle, U32 uLength);
/* The management configuration image. */
ZV_STATUS ZVmapiGetMgmtConfigLength(U32 handle, U32 *pLength);
ZV_STATUS ZVmapiGetMgmtConfig(U32 handle, void *pBuf, U32 uBufLen);
ZV_STATUS ZVmapiSetMgmtConfig(U32 handle, const void *pBuf, U32 uBufLen);
/* uBufLen bytes of the MPE's 4096-byte shared-memory window from uStart. */
ZV_STATUS ZVmapiGetMgmtSharedMem(U32 handle, U32 uStart, void *pBuf, U32 uBufLen);

/* Whether a transfer of uBufLen bytes at uStart stays inside `length` bytes. */
int zv_mgmt_range_ok(U32 uStart, U32 uBufLen, U32 length);

#ifdef __cplusplus
}
#endif

#endif
