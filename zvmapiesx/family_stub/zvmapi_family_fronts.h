/* The family operations behind the identity, firmware, NVRAM, boot, configuration, 867xx,
 * ASF and management-processor fronts that no family header declares yet, grouped by the
 * family that carries them. The other 86531/864xx operations are declared in zv_86531.h. */
#ifndef ZVMAPI_FAMILY_FRONTS_H
#define ZVMAPI_FAMILY_FRONTS_H

#include "zv_family.h"
#include "zvmapi_adapter.h"
#include "zvmapi_config.h"
#include "zvmapi_types.h"

#ifdef __cplusplus
extern "C" {
#endif

/* ---- 86531/864xx */
ZV_STATUS Write86531PhyFirmware(ADAPTER_INFO *pAdapter, const U8 *image, U32 length);

#ifdef __cplusplus
}
#endif

#endif
