/* The library trace (LogMsg), the parameter file and small text routines. */
#ifndef ZVMAPI_LOG_H
#define ZVMAPI_LOG_H

#include "zvmapi_types.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Trace level bits. 0x08 and 0x20 in the mask send lines to the system log. */
#define ZVMAPI_LOG_INFO 0x01u
#define ZVMAPI_LOG_WARNING 0x02u
#define ZVMAPI_LOG_DEBUG 0x04u
#define ZVMAPI_LOG_DIAG_ERROR 0x10u
#define ZVMAPI_LOG_TO_SYSLOG 0x28u

/* The host path of the library's trace file. */
#define ZVMAPI_LOG_FILE "/var/tmp/zvmapiesx.log"

typedef struct _ZVMAPI_PARAM {
  char *name;
  char *value;
} ZVMAPI_PARAM;

void LogMsg(U32 dbg_level, const char *fmt, ...) ZV_PRINTF(2, 3);

void InitializeLogFile(void);
void UnInitializeLogFile(void);
void InitializeParams(void);
void UnInitializeParams(void);
char *GetZVmapiParameter(const char *param_name);

int IsAllDigitsStr(const char *in_str);
int ExecCmdStr(char *cmdStr, char *resultBuf, size_t bufSize);
int nmcliVersion(void);

#ifdef __cplusplus
}
#endif

#endif
