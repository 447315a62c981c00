/* The advanced-parameter catalogue (which parameters a function has, and how each is
 * described) and the three entry points that list them, describe one with its current value,
 * and set one.
 *
 * Texts cross as NUL-terminated strings one after another, ended by one empty text: the key
 * list, the descriptor (item name, value, ...) and the choice list (value, name, ...). Each
 * length argument gives the buffer's size and receives the length needed. */
#ifndef ZV_PARAMLIST_H
#define ZV_PARAMLIST_H

#include "zvmapi_adapter.h"
#include "zvmapi_types.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef struct _ENUM_MAPPING {
  U32 enum_val;
  const char *enum_str;
} ENUM_MAPPING;

/* ValidField bits: the descriptor items reported, lowest first. */
#define ZV_PARAM_DESC 0x01
#define ZV_PARAM_TYPE 0x02
#define ZV_PARAM_DEFAULT 0x04
#define ZV_PARAM_OPTIONAL 0x08
#define ZV_PARAM_MIN 0x10
#define ZV_PARAM_MAX 0x20
#define ZV_PARAM_STEP 0x40
#define ZV_PARAM_BASE 0x80

typedef struct _DEVICE_PARAM_INFO {
  int ValidField;
  const char *ParamIdStr;
  const char *ParamDesc;
  const char *ParamType; /* "enum" or "int" */
  U32 ParamDefaultValue;
  U32 Optional;
  int MinValue, MaxValue, StepValue, BaseValue;
  int LimitText, UpperCase, Control;
  const ENUM_MAPPING *pEnumMapping; /* null: the choices come from the driver */
} DEVICE_PARAM_INFO;

typedef struct _PARAM_LIST {
  U32 AsicRev;
  const DEVICE_PARAM_INFO *const *Paramlist;
} PARAM_LIST;

/* 47 rows, then {0xFFFF, null}. */
extern const PARAM_LIST DeviceParamList[48];

/* 0 with the function's chip key, or 36 for a family without advanced parameters. */
ZV_STATUS zv_param_chip_key(const ADAPTER_INFO *pAdapter, U32 *pKey);

ZV_STATUS ZVmapiGetOrbnNicParamList(U32 handle, char *pParamList, U32 *pLen);
ZV_STATUS ZVmapiGetOrbnNicParamInfo(U32 handle, const char *pParam, char *pCurVal, U32 *pCurValLen,
                                    char *pParamInfo, U32 *pParamInfoLen, char *pParamEnum, U32 *pParamEnumLen);
ZV_STATUS ZVmapiSetOrbnNicParam2(U32 handle, const char *pParam, const char *pNewVal);
/* *pPending 1 when a value of the key written for the restart waits (it is not in force),
 * else 0; 0, or a failure status when the marks cannot be read. */
ZV_STATUS ZVmapiIsOrbnNicParamPending(U32 handle, const char *pParam, U32 *pPending);

/* The descriptor and choice list of one catalogue entry: 0, 3 (a buffer short), 8. */
ZV_STATUS GetNicParamInfo(ADAPTER_INFO *pAdapter, const DEVICE_PARAM_INFO *pEntry, char *pParamInfo,
                          U32 *pParamInfoLen, char *pParamEnum, U32 *pParamEnumLen);
ZV_STATUS GetNicParamEnumInfo(const ENUM_MAPPING *pTable, char *pParamEnum, U32 *pParamEnumLen);
ZV_STATUS GetNicParamEnumInfoFromEthtool(ADAPTER_INFO *pAdapter, const DEVICE_PARAM_INFO *pEntry,
                                         char *pParamEnum, U32 *pParamEnumLen);

#ifdef __cplusplus
}
#endif

#endif
