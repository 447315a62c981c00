// The callback record through which the upgrade library reaches the selected adapter
// (NVRAM, registers, the ::toe context, nested Tcl commands, the request's result code),
// and the NVM-option request records the library's option operations take.
#ifndef NVM_INTERFACE_H
#define NVM_INTERFACE_H

#include <stdint.h>
#include <tcl.h>

typedef uint8_t u8;
typedef uint16_t u16;
typedef uint32_t u32;
typedef uint64_t u64;

// One NVM-option request; a write names its target by a one-bit selector in option_flag
// (0x4000: the option number in param_index); a B4 read takes its selector in param_value
// and returns the value there.
typedef struct _FWUPG_CFG_DATA {
  u64 option_flag;
  u64 param_value;
  u32 mac_addr[2];
  u32 param_index;
  char *pStr;
} FWUPG_CFG_DATA, FWUPG_CFG_DATA_T;

// One per-entity option request.
typedef struct _FWUPG_CFG_DATA_EX_T {
  u8 op_code;
  u8 op_level;
  u16 option_num;
  u64 param_value[16];
} FWUPG_CFG_DATA_EX_T;

typedef int (*ENV_GET_INT)(Tcl_Interp *interp, char *key, u32 *out);
typedef void (*TOE_FLUSH)(void);
typedef int (*TOE_GETCH)(void);
typedef void (*TCL_SETINTOBJDISPTYPE)(Tcl_Obj *obj, int type);
typedef int (*TD_READ_NV_MEM32)(u32 device, u32 offset, u32 *value, bool swap);
typedef int (*TD_WRITE_NV_MEM32)(u32 device, u32 offset, u32 value, bool swap);
typedef int (*TD_READ_NV_MEM_BLK)(u32 device, u32 offset, u32 byte_count, u32 *buffer, bool swap);
typedef int (*TD_WRITE_NV_MEM_BLK)(u32 device, u32 offset, u32 byte_count, u32 *buffer, bool swap);
typedef int (*TD_READ_REG32)(u32 device, u32 reg, u32 *value);
typedef int (*TD_WRITE_REG32)(u32 device, u32 reg, u32 value);
typedef int (*TM_EXEC_CMD)(Tcl_Interp *interp, u8 *text, u8 flag);
typedef void (*COLLECT_DEV_INFO)(u32, u8);
typedef void (*DISP_DEV_TITLE)(void);
typedef void (*DISP_DEV_INFO)(int);
typedef void (*ERROR_HANDLER)(u32 code);
typedef u32 (*TD_READ_NVM_CFG)(u32 device, FWUPG_CFG_DATA *records, u32 count);
typedef int (*TD_WRITE_NVM_CFG)(u32 device, FWUPG_CFG_DATA *records, u32 count);

typedef struct _NVM_INTERFACE_ {
  Tcl_Interp *m_tcl_interp;
  ENV_GET_INT m_env_get_int;
  TOE_FLUSH m_toe_flush;
  TOE_GETCH m_toe_getch;
  TCL_SETINTOBJDISPTYPE m_Tcl_SetIntObjDispType;
  TD_READ_NV_MEM32 m_td_read_nv_mem32;
  TD_WRITE_NV_MEM32 m_td_write_nv_mem32;
  TD_READ_NV_MEM_BLK m_td_read_nv_mem_blk;
  TD_WRITE_NV_MEM_BLK m_td_write_nv_mem_blk;
  TD_READ_REG32 m_td_read_reg32;
  TD_WRITE_REG32 m_td_write_reg32;
  TM_EXEC_CMD m_tm_exec_cmd;
  COLLECT_DEV_INFO m_collect_dev_info;
  DISP_DEV_TITLE m_disp_dev_title;
  DISP_DEV_INFO m_disp_dev_info;
  ERROR_HANDLER m_error_handler;
  u32 m_current_dev_index;
  u32 m_chip_rev_id;
  ClientData m_client_data;
  TD_READ_NVM_CFG m_td_read_nvm_cfg;
  TD_WRITE_NVM_CFG m_td_write_nvm_cfg;
} NVM_INTERFACE;

// The library's console: formatted (at most 5119 characters) into the bridge's debug log.
void printfWrapper(const char *format, ...) __attribute__((format(printf, 1, 2)));

#endif
