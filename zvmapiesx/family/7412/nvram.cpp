// The 7412 iSCSI boot configuration blocks of a port, found in the NVRAM directory.
#include <string.h>

#include "nvm7412_layout.h"
#include "zv_7412.h"
#include "zv_nvram_access.h"
#include "zvmapi_log.h"
#include "zvmapi_status.h"

using namespace zv7412;

extern "C" {

// Walks the port's directory for its iSCSI block. Only the 256-byte header is read, since the
// directory ends there, and both outputs stay untouched unless an entry matches.
ZV_STATUS Get7412IscsiCfgOffsetLen(ADAPTER_INFO *p, U32 *pOffset, U32 *pLen) {
  Identify7412Port(p);
  nvm_image_7412_t img;
  ZV_STATUS st = read_head(p, &img, kHeaderLen, "Get7412IscsiCfgOffsetLen");
  if (st != ZVMAPI_OK) return st;
  const U32 kind = port_of(p) ? KIND_ISCSI_CFG2 : KIND_ISCSI_CFG;
  for (U32 i = 0; i < kDirEntries; ++i) {
    // One attribute word holds length and kind: 0xC0000400 is a 0x400-byte block of port 0's kind.
    // An entry with length 0 counts as empty even if its kind matches.
    const U32 attr = be(img.dir.code[i].code_attribute);
    if ((attr & kLenMask) && (attr & kKindMask) == kind) {
      *pOffset = be(img.dir.code[i].nvm_start_addr);
      *pLen = attr & kLenMask;
      return ZVMAPI_OK;
    }
  }
  LogMsg(ZVMAPI_LOG_DEBUG, "Get7412IscsiCfgOffsetLen() can not find iSCSI CFG.\r\n");
  return ZVMAPI_ST_NOT_AVAILABLE;
}

ZV_STATUS Get7412IscsiCfg(ADAPTER_INFO *p, U8 *pBuf, U32 *pLen) {
  U32 at = 0, len = 0;
  ZV_STATUS st = Get7412IscsiCfgOffsetLen(p, &at, &len);
  if (st != ZVMAPI_OK) {
    *pLen = 0;
    return st;
  }
  // A null buffer is a length query, answered before *pLen is read as a capacity.
  if (!pBuf) {
    *pLen = len;
    return ZVMAPI_OK;
  }
  // *pLen comes in as the capacity and goes out as the needed length, so the caller can retry.
  if (*pLen < len) {
    LogMsg(ZVMAPI_LOG_DEBUG, "Get7412IscsiCfg() buffer length %lu, iSCSI CFG length %lu\r\n", (unsigned long)*pLen,
           (unsigned long)len);
    *pLen = len;
    return ZVMAPI_BUFSHORT;
  }
  st = Obc7412ReadEeprom(p, at, pBuf, len);
  if (st == ZVMAPI_OK) *pLen = len;
  return st;
}

ZV_STATUS Set7412IscsiCfg(ADAPTER_INFO *p, U8 *pBuf, U32 uLen) {
  U32 at = 0, len = 0;
  ZV_STATUS st = Get7412IscsiCfgOffsetLen(p, &at, &len);
  if (st != ZVMAPI_OK) return st;
  // The length must match exactly, because the directory entry, which fixes the block's size, is
  // not rewritten here.
  if (!pBuf || uLen != len) {
    LogMsg(ZVMAPI_LOG_DEBUG, "Set7412IscsiCfg() buffer length %lu, iSCSI CFG length %lu\r\n", (unsigned long)uLen,
           (unsigned long)len);
    return ZVMAPI_INVALID_PARAMETER;
  }
  return Obc7412WriteEeprom(p, at, pBuf, len);
}

}  // extern "C"
