/* Status codes of the management library: 0 success, every other value one failure.
 * Codes without a name are used by number. */
#ifndef ZVMAPI_STATUS_H
#define ZVMAPI_STATUS_H

#include "zvmapi_types.h"

#define ZVMAPI_OK 0u
#define ZVMAPI_BUFSHORT 3u
#define ZVMAPI_INVALID_PARAMETER 5u
#define ZVMAPI_DRIVER_NOT_INSTALLED 15u
#define ZVMAPI_NOT_SUPPORTED_NIC 36u
#define ZVMAPI_ZVMAPI_NOT_INITIALIZED 39u
#define ZVMAPI_NIC_NOT_FOUND 51u
#define ZVMAPI_UNSUPPORTED_VERSION 54u
#define ZVMAPI_ASF_NOT_CAPABLE 56u
#define ZVMAPI_ASF_NOT_CONFIGURED 57u
#define ZVMAPI_EEPROM_CORRUPTED 58u
#define ZVMAPI_ASF_TABLE_CORRUPTED 60u
#define ZVMAPI_LOCK_NIC_FAILED 63u
#define ZVMAPI_UNSUPPORTED_FW_VERSION 96u
#define ZVMAPI_NOT_SUPPORTED_DRV 131u
#define ZVMAPI_FEATURE_NOT_AVAILABLE 200u
#define ZVMAPI_REBOOT_REQUIRED 201u

/* Unnamed codes that the library base returns itself. */
#define ZVMAPI_ST_NO_MEMORY 1u           /* a work buffer cannot be allocated */
#define ZVMAPI_ST_NO_DRIVER_FACTS 7u     /* none of the driver facts can be read */
#define ZVMAPI_ST_IOCTL_FAILED 28u       /* driver request failed or device cannot be opened */
#define ZVMAPI_ST_NOT_IN_DIAG 79u        /* diagnostic lock not held by the caller */
#define ZVMAPI_ST_HR3_REG_FAILED 98u     /* register read failed */
#define ZVMAPI_ST_LOCK_CREATE 104u       /* library lock cannot be created */
#define ZVMAPI_ST_PHY_DOWNLOAD 228u     /* an external-PHY download step failed or timed out */
#define ZVMAPI_ST_PHY_BAD_FILE 229u     /* invalid external-PHY firmware file */
#define ZVMAPI_ST_PHY_ACCESS 230u       /* PHY register not accessible, or the driver refused */
#define ZVMAPI_ST_NOT_AVAILABLE 235u     /* item does not exist or is not available here */
#define ZVMAPI_ST_NVRAM_NO_ROOM 241u     /* not enough free NVRAM */
#define ZVMAPI_ST_NVRAM_PARTLY_WRITTEN 242u /* a change failed and could not be put back */
#define ZVMAPI_ST_DEVICE_DOWN 255u       /* interface down and not in D0 */
#define ZVMAPI_ST_ALL_ONES 0xFFFFFFFFu

#endif
