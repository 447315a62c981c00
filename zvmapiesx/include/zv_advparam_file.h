/* Persistent per-function parameter files: advParam (the last value of each advanced
 * parameter, re-applied at library start) and dcbxParam (the stored DCBX settings), under
 * /var/tmp/Zavren_Corporation/zvmapiesx/<permanent MAC>/.
 *
 * /var/tmp is writable by everyone, so every folder is created 0700 and used only when it is
 * a real directory of the effective user that nobody else can write; the files are opened
 * without following links, created 0600 and rewritten whole through a temporary file and a
 * rename. */
#ifndef ZV_ADVPARAM_FILE_H
#define ZV_ADVPARAM_FILE_H

#include "zv_dcbx_cfg.h"
#include "zvmapi_adapter.h"
#include "zvmapi_types.h"

#ifdef __cplusplus
extern "C" {
#endif

#define ZV_PERSIST_MAKER_DIR "/var/tmp/Zavren_Corporation"
#define ZV_PERSIST_LIB_DIR "/var/tmp/Zavren_Corporation/zvmapiesx"
#define ZV_ADVPARAM_FILE "advParam"
#define ZV_DCBXPARAM_FILE "dcbxParam"
/* The advParam values written but not in force yet, in the same line form. */
#define ZV_ADVPENDING_FILE "advParamPending"
#define ZV_PERSIST_PATH_LEN 256
/* A line, its line break included, holds at most this many characters. */
#define ZV_PERSIST_LINE_MAX 255
/* Room for a value read back: 63 characters and the terminator. */
#define ZV_ADVPARAM_VALUE_LEN 64

/* 1 when the folder opens and is a private folder of the effective user, else 0. */
int FindDir(const char *dirPath);
/* Creates the maker, library and function folders when missing and writes the full path
 * of FileName in the function folder to FileToOpen (ZV_PERSIST_PATH_LEN bytes). 0 or -1. */
int PrepareFileToOpen(ADAPTER_INFO *pAdapter, const char *FileName, char *FileToOpen);
/* Records one advParam value. 0 or -1. */
int SetAdvKeyInPersistentFile(ADAPTER_INFO *pAdapter, const char *pParamKey, const char *pParamVal);
/* 0 found (value copied, NUL-terminated, into ZV_ADVPARAM_VALUE_LEN bytes), 1 not recorded,
 * -1 memory or read failure. */
int ReadAdvKeyInPersistentFile(ADAPTER_INFO *pAdapter, const char *pParamKey, char *pParamVal);
/* A value recorded in advParam that its writer could not put in force (it takes effect at a
 * restart): marked until the device runs it or a writer puts another value in force, so that
 * a reader does not record the running value over it. 0 or -1. */
int SetAdvKeyPending(ADAPTER_INFO *pAdapter, const char *pParamKey, const char *pParamVal);
/* 0 pending (value copied as by ReadAdvKeyInPersistentFile), 1 not pending, -1 the marks
 * cannot be read. */
int ReadAdvKeyPending(ADAPTER_INFO *pAdapter, const char *pParamKey, char *pParamVal);
/* Drops the mark of the key. 0 or -1. */
int ClearAdvKeyPending(ADAPTER_INFO *pAdapter, const char *pParamKey);
/* How many parameter files this process has written (created or replaced). */
unsigned zv_advparam_rewrites(void);
/* Between begin and end (they nest) the first read or write of a function's files takes
 * its folder's lock and keeps it to the end, so that what is read and then written there is
 * one step for every other process; each write outside a scope takes it for itself. */
void zv_advparam_scope_begin(void);
/* The same, with the lock of the function's folder taken at once when the folder exists:
 * for a device read or write whose value is then recorded. */
void zv_advparam_scope_begin_at(ADAPTER_INFO *pAdapter);
void zv_advparam_scope_end(void);
/* Always 1: readers take their values from the device. */
int GetAdvKeyInPersistentFile(ADAPTER_INFO *pAdapter, const char *pParamKey, char *pParamVal);
/* Rewrites dcbxParam from the record. 0 or -1. */
int SetDcbxCfgInfoToPersistentFile(ADAPTER_INFO *pAdapter, ZV_DCBX_CFG_PARAMS *pDcbxCfgParams);
/* Fills the record from dcbxParam; fields without a line keep their values. 0 or -1. */
int GetDcbxCfgInfoFromPersistentFile(ADAPTER_INFO *pAdapter, ZV_DCBX_CFG_PARAMS *pDcbxCfgParams);

typedef struct _DCBX_CFG_KEY {
  U32 id;
  const char *key;
} DCBX_CFG_KEY;
/* 65 keys in file order, then {66, "None"}. */
extern const DCBX_CFG_KEY dcbxCfgKeyList[66];

#ifdef __cplusplus
}
#endif

#endif
