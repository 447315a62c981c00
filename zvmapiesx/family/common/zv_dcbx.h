/* LLDP and DCBX parameters of 86531/864xx and 867xx ports: the driver's records (private
 * requests 9, 10 and 11, the 864xx native channel's 1128-byte buffer, the 867xx channel's
 * 644-byte buffer) mapped onto the library's records, and the administrative settings kept in
 * the adapter's dcbxParam file. */
#ifndef ZV_DCBX_H
#define ZV_DCBX_H

#include "zvmapi_adapter.h"
#include "zvmapi_config.h"
#include "zvmapi_types.h"

#ifdef __cplusplus
extern "C" {
#endif

/* 0, 28 when the driver request fails, 54 for a version other than 2. */
ZV_STATUS GetLldpParams(ADAPTER_INFO *pAdapter, ZV_LLDP_PARAMS *pParams);
/* Versions 1 to 4: 0, 1 no memory, 28 (a failed request, or an 867xx buffer size outside
 * what a DCBX buffer can be), 54, or a channel status. */
ZV_STATUS GetDcbxParams(ADAPTER_INFO *pAdapter, ZV_DCBX_PARAMS *pParams);
/* The retrieve method of the DCBX state (version 4); 0, 54 or GetDcbxParams' status. */
ZV_STATUS GetDcbxCfgParams(ADAPTER_INFO *pAdapter, ZV_DCBX_PARAMS *pParams);
/* Stores `cfg` in the dcbxParam file: 0, 1 when the file cannot be written, 54. */
ZV_STATUS SetDcbxCfgParams(ADAPTER_INFO *pAdapter, const ZV_DCBX_PARAMS *pParams);
/* Sends `cfg` to the driver (private request 11): 0, 28, 54. */
ZV_STATUS CommitDcbxCfgParams(ADAPTER_INFO *pAdapter, const ZV_DCBX_PARAMS *pParams);

#ifdef __cplusplus
}
#endif

#endif
