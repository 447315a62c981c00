/* The inventory report for an OEM management agent: one JSON document describing the host
 * and one 867xx port (firmware, speeds, the pluggable module and its diagnostics). */
#ifndef ZV_REPORT_H
#define ZV_REPORT_H

#include <stdio.h>

#include "zv_sfp.h"
#include "zvmapi_adapter.h"
#include "zvmapi_config.h"
#include "zvmapi_types.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Writes the report of the function whose interface name is service_name to filename (any
 * file there is replaced): 0; 5 for a null name or no 867xx function; 39, 4; 106 when the
 * file cannot be created or written. */
ZV_STATUS ZVmapiGetOEMRequestedInfo(U32 handle, const char *filename);

/* The whole document: 0; 5 (null stream or count 0, nothing written); 39 when the library
 * stopped (the document is then cut after the host members). */
U32 create_json_response(FILE *fp, U32 count, const char *service_name);

/* Member lines: indent, key, value (strings JSON-escaped), comma as each writer says. */
void add_host_info(FILE *fp, const char *token, const char *value);
void add_adapter_port_info(FILE *fp, const char *token, const char *value);
void add_adapter_port_info_bin(FILE *fp, const char *token, U32 value);
void add_sfp_info(FILE *fp, const char *token, const char *value, int flag);
void add_sfp_info_bin(FILE *fp, const char *token, U32 value, int flag);
void add_sfp_lane_diag_info(FILE *fp, const char *token, const char *value, int flag);

void add_adapter_port_entry_json(FILE *fp, ADAPTER_INFO *pAdapter, JSONSFPInfo SFPInfo, JSONSFPDiagData Diag,
                                 ZV_FW_INFO_867XX_EX fwinfo, char *pn, char *sn, U32 link, U32 supported_speeds,
                                 U32 curr_speed, char *media_type, QSFPDiagData Qdata, U8 isQSFP, char *ipv6,
                                 U8 Connector);
U32 get_sfp_fw_info_per_func(ADAPTER_INFO *pAdapter, JSONSFPInfo *SFPInfo, JSONSFPDiagData *Diag,
                             ZV_FW_INFO_867XX_EX *fwinfo, char *pn, char *sn, char *media_type, QSFPDiagData *QDiag,
                             U8 *IsQSFP, U8 *Connector);
U32 port_speed_info(U32 mask, U32 speed, U32 *speeds, U32 *curr_speed);
int get_media_type(int media, char *media_type);
/* nqn holds 257 bytes: 0, 5, or 106 when the file cannot be opened. */
U32 get_host_nqn(char *nqn);
/* ipv6 holds 256 bytes: 0, 5, or 235 without a usable address. */
U32 get_ipv6_address(ADAPTER_INFO *pAdapter, char *ipv6);
int get_ipv4_address(const char *inf, char *ipv4);
U32 ReadLineInternal(const char *pDir, const char *pFile, char *pBuf, size_t len);
U32 DoesPathFileExists(const char *pDir, const char *pFile);

#ifdef __cplusplus
}
#endif

#endif
