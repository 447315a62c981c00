/* Chip-family routines behind the statistics, link-status, advanced-parameter and report
 * fronts. */
#ifndef ZVMAPI_FAMILY_DATA_H
#define ZVMAPI_FAMILY_DATA_H

#include "zvmapi_config.h"
#include "zv_link.h"
#include "zv_stats.h"
#include "zvmapi_adapter.h"
#include "zvmapi_types.h"

#ifdef __cplusplus
extern "C" {
#endif

/* 1 for the Hr3-family 10/100 part. */
int Is3925(ADAPTER_INFO *pAdapter);

/* 867xx port diagnostics: 0 with the outputs set, non-zero on failure. */
U32 get_fec_data(ADAPTER_INFO *pAdapter, U32 *type, U32 *core_err, U32 *uncore_err);
U32 get_link_data(ADAPTER_INFO *pAdapter, link_dump_data_t *link_dump);

/* Link state of the function that `handle` names (lock, 39, the four lists, 4; versions 1
 * to 4, else 54); with bGetIP the address fields too. */
ZV_STATUS RetrieveLinkStatusEx(U32 handle, ZV_LINK_STATUS_EX *pLinkStatusEx, BOOL bGetIP);
/* The host's address information into every record; return_code 4 for an unknown handle. */
ZV_STATUS GetAllIPInfo(ZV_LINK_STATUS_EX **ppLinkStatusEx, U32 uNumOfStruct);

/* 867xx runtime parameters, with the reader contract of the advanced parameters (36 outside
 * the 867xx family); the writer: 0, 16 refused or not recordable, 201 not in force. */
int GetRoCECurVal(ADAPTER_INFO *pAdapter, char *pCurVal, U32 *pCurValLen);
int GetRoCECurMtuVal(ADAPTER_INFO *pAdapter, char *pCurVal, U32 *pCurValLen);
int GetFECCurVal(ADAPTER_INFO *pAdapter, char *pCurVal, U32 *pCurValLen);
int SetFECModeCurVal(ADAPTER_INFO *pAdapter, const char *pNewVal);
/* One-choice lists of the current RoCE state and MTU: 0, 3 short (needed length given), 8
 * when the driver cannot be asked. */
U32 GetRoCEStatusEnumFromSysfs(ADAPTER_INFO *pAdapter, char *pParamEnum, U32 *pParamEnumLen);
U32 GetRoCEMtuEnumFromSysfs(ADAPTER_INFO *pAdapter, char *pParamEnum, U32 *pParamEnumLen);

/* The DCB mode kept in the 867xx NVM configuration (the 86531 switch: zv_86531.h). Reader 0
 * or a status; writer 201 after a change. */
ZV_STATUS Get867XXDcbNvramCfg(ADAPTER_INFO *pAdapter, ZV_DCB_NVRAM_CFG *pCfg);
ZV_STATUS Set867XXDcbNvramCfg(ADAPTER_INFO *pAdapter, ZV_DCB_NVRAM_CFG *pCfg);

/* The module pages of the 867xx port the record names (data->version 1 or 2). */
ZV_STATUS B4_SFP_Decode_Cmd(ADAPTER_INFO *pAdapter, ZV_DMIDATA *data);
/* The extended firmware inventory of a 867xx adapter (info->version set by the caller). */
ZV_STATUS Get867XXFwInfoEx(ADAPTER_INFO *pAdapter, ZV_FW_INFO_867XX_EX *pFwInfo);

#ifdef __cplusplus
}
#endif

#endif
