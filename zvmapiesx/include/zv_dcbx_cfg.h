/* The DCBX administrative settings record, shared by the family layers' DCBX fronts and the
 * library's persistent dcbxParam file. */
#ifndef ZV_DCBX_CFG_H
#define ZV_DCBX_CFG_H

#include "zvmapi_types.h"

/* Twelve 32-bit words without padding: four in use and eight reserved, 48 bytes. */
typedef struct _ZV_DCBX_ADMIN_PRIORITY_APP_TABLE {
  U32 valid;
  U32 priority;
  U32 traffic_type;
  U32 app_id;
  U32 reserve[8];
} ZV_DCBX_ADMIN_PRIORITY_APP_TABLE;

/* GetDcbxCfgInfoFromPersistentFile leaves fields without a line in the file untouched, so set
   starting values before calling it. Without the reserves the record has 65 words, as many as
   dcbxCfgKeyList has keys. */
typedef struct _ZV_DCBX_CFG_PARAMS {
  U32 dcb_enable;
  U32 admin_dcbx_enable;
  U32 overwrite_settings;
  U32 admin_dcbx_version;
  U32 admin_ets_enable;
  U32 admin_pfc_enable;
  U32 admin_tc_supported_tx_enable;
  U32 admin_ets_configuration_tx_enable;
  U32 admin_ets_recommendation_tx_enable;
  U32 admin_pfc_tx_enable;
  U32 admin_application_priority_tx_enable;
  U32 admin_ets_willing;
  U32 admin_ets_reco_valid;
  U32 admin_pfc_willing;
  U32 admin_app_priority_willing;
  U32 admin_configuration_bw_percentage[8];
  U32 admin_configuration_ets_pg[8];
  U32 admin_recommendation_bw_percentage[8];
  U32 admin_recommendation_ets_pg[8];
  U32 admin_pfc_bitmap;
  ZV_DCBX_ADMIN_PRIORITY_APP_TABLE admin_priority_app[4];
  U32 admin_default_priority;
  /* Taking a new U32 from here, with the array shortened by one, keeps the record's size. */
  U32 reserve[20];
} ZV_DCBX_CFG_PARAMS;

ZV_STATIC_ASSERT(sizeof(ZV_DCBX_ADMIN_PRIORITY_APP_TABLE) == 48, "priority app table size");
/* Terms in field order: 15 single words, four arrays of 8, the bitmap, 4 * 12 table words, the
   default priority, the reserve; 117 words, 468 bytes. */
ZV_STATIC_ASSERT(sizeof(ZV_DCBX_CFG_PARAMS) == 4 * (15 + 32 + 1 + 48 + 1 + 20), "DCBX cfg size");

#endif
