/* Pluggable-module memory: the field tables of the SFP form (addresses A0h and A2h) and the
 * QSFP form (lower page and upper page 00h) over one 512-byte image (A0h then A2h), their
 * code tables and lookups, and the decoder of a module's identity and diagnostics for the
 * inventory report. */
#ifndef ZV_SFP_H
#define ZV_SFP_H

#include "zvmapi_config.h"
#include "zvmapi_types.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef char TCHAR;

/* A code table row: a byte value or bit mask and its text; Value 0xFFFF ends a table. */
typedef struct _SfpTable {
  U16 Value;
  const char *Description;
  const char *XmlSDescription;
  const char *XmlEDescription;
} SfpTable;

/* Offset 0xFFFE: a heading without data; 0xFFFF: the end row. */
typedef struct _FieldTable {
  U16 Offset;
  const char *FieldName;
  const char *FieldXMLSName;
  const char *FieldXMLEName;
  const SfpTable *Table;
  U16 Size;
  U16 FieldType;
} FieldTable;

#define ZV_SFP_HEADING_OFFSET 0xFFFEu
#define ZV_SFP_END_OFFSET 0xFFFFu
#define ZV_SFP_IMAGE_SIZE 512

/* Field types */
#define ZV_FT_FC_BITS 92
#define ZV_FT_HEADING 93
#define ZV_FT_RESERVED 94
#define ZV_FT_FLAGS 95
#define ZV_FT_CODE 96
#define ZV_FT_VALUE4 97
#define ZV_FT_VALUE2 98
#define ZV_FT_RAW 99
#define ZV_FT_ASCII 100

extern const FieldTable FieldIndxTable[];
extern const FieldTable FieldIndxTableQSFP[];
extern const SfpTable EthernetTypeTbl[], EthernetExtTypeTbl[], DiagMonitorTbl[], DiagMonitorQsfpTbl[];

/* The row named FieldString (letters without regard to case); the end row when none. */
const FieldTable *GetFieldEntry(U8 *Buf, S16 BufSize, const TCHAR *FieldString);
/* The field that starts at iOffset rendered by iFieldType (97, 98, 100) into RetField (at
 * least 256 bytes); RetField unchanged when no field starts there. */
TCHAR *GetFieldData(U8 *Buf, U16 BufSize, const SfpTable *DataTable, U16 iFieldType, S16 iOffset,
                    TCHAR *RetField);
TCHAR *GetAsciiData(const FieldTable *IndxTbl, U8 *Buf, TCHAR *FieldStr);
/* Texts of the set bits (mode 0: the last one; else all) or of the equal code. */
TCHAR *GetBitDataCodeTable(const FieldTable *IndxTbl, U8 *Buf, const SfpTable *DataTable, TCHAR *RetStr,
                           S32 mode);
TCHAR *GetByteDataCodeTable(const FieldTable *IndxTbl, U8 *Buf, const SfpTable *DataTable, TCHAR *RetStr,
                            S32 mode);
char *TrimBuf(char *str, char c);
unsigned int hexToDec(const U8 *hexStr);
int getDataValue(U8 *buffer, U16 bufSize, const TCHAR *name);
float int_bits_to_float(int iValue);

/* The decoder's records: identity texts, SFP-form diagnostics, QSFP lane monitors. */
typedef struct _JSONSFPInfo {
  char transceivertype[256];
  char vendor[256];
  char partnumber[256];
  char serialnumber[256];
  char revisionnumber[256];
  char manufacturedate[256];
} JSONSFPInfo;

typedef struct _JSONSFPDiagInfo {
  char value[256];
  char Status[256];
  char HighAlarm[256];
  char HighWarning[256];
  char LowAlarm[256];
  char LowWarning[256];
} JSONSFPDiagInfo;

typedef struct _JSONSFPDiagData {
  JSONSFPDiagInfo Temp, Voltage, TxBias, TxPow, RxPow;
} JSONSFPDiagData;

typedef struct _QSFPDiagData {
  U32 Lane0RxPower, Lane1RxPower, Lane2RxPower, Lane3RxPower;
  U32 Lane0TxBiasTxPower, Lane1TxBiasTxPower, Lane2TxBiasTxPower, Lane3TxBiasTxPower;
} QSFPDiagData;

/* Fills the caller's zeroed records from the module pages; always 1. */
U32 GetSFPDataJSON(ZV_DMIDATA info, JSONSFPInfo *SFPInfo, JSONSFPDiagData *Diag, QSFPDiagData *QDiag);
void GetQSFPDiagMonitoringData(U8 *Buf, U16 BufSize, U16 *QSFPDiagRx, U16 *QSFPDiagTx);

#ifdef __cplusplus
}
#endif

#endif
