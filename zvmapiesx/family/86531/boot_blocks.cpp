// 86531/864xx boot agent settings (read side) and the iSCSI and FCoE boot configuration
// blocks, which are moved unchanged in NVRAM order.
#include <string.h>

#include "nvm86531_layout.h"
#include "zv_86531.h"
#include "zvmapi_access.h"
#include "zvmapi_log.h"
#include "zvmapi_status.h"

using namespace zv86531;

namespace {

// These are the oem_mode values DecideMode sets for selections 0x500 and 0x700, and for 0x000 and
// 0x200 with a set outer tag. In these modes blocks 3 and 4 are used, one for each port.
bool Panorix(const ADAPTER_INFO *p) { return p->oem_mode == 6 || p->oem_mode == 7 || p->oem_mode == 8; }

// Outside those modes the block follows function_no: 2 selects TYPE_I_B_CFG3, while 0 and numbers
// above 3 share TYPE_I_B_CFG.
U32 IscsiType(const ADAPTER_INFO *p) {
  if (Panorix(p)) return p->function_id == 0 ? TYPE_I_B_CFG3 : TYPE_I_B_CFG4;
  switch (p->function_no) {
    case 1: return TYPE_I_B_CFG2;
    case 2: return TYPE_I_B_CFG3;
    case 3: return TYPE_I_B_CFG4;
    default: return TYPE_I_B_CFG;
  }
}

// Follows the pattern of IscsiType, but indexes by function_id in both branches.
U32 FcoeType(const ADAPTER_INFO *p) {
  if (Panorix(p)) return p->function_id == 0 ? TYPE_FEB_CFG3 : TYPE_FEB_CFG4;
  switch (p->function_id) {
    case 1: return TYPE_FEB_CFG2;
    case 2: return TYPE_FEB_CFG3;
    case 3: return TYPE_FEB_CFG4;
    default: return TYPE_FEB_CFG;
  }
}

// Lets one pair of routines serve both protocols. The type function picks the directory entry; the
// names and the iscsi flag affect only the log messages.
struct BlockKind {
  const char *get, *set, *what;
  U32 (*type)(const ADAPTER_INFO *);
  bool iscsi;
};
const BlockKind kIscsi = {"Get86531IscsiCfg", "Set86531IscsiCfg", "iSCSI", IscsiType, true};
const BlockKind kFcoe = {"Get86531FcoeCfg", "Set86531FcoeCfg", "FCoE", FcoeType, false};

// The first steps of every block access: refreshed addresses and modes, identity, and the
// block's place in NVRAM.
ZV_STATUS Locate(ADAPTER_INFO *p, const BlockKind &k, bool getter, U32 *pAt, U32 *pLen) {
  const char *name = getter ? k.get : k.set;
  // This has to run first, because k.type() below reads the oem_mode it refreshes. A failure is
  // only logged, and the lookup goes on with the modes as that call left them.
  ZV_STATUS st = Get86531PermMacAddr(p);
  if (st != ZVMAPI_OK) LogMsg(ZVMAPI_LOG_DEBUG, "%s Get86531PermMacAddr() failed uRet %d\n", name, (int)st);
  if (getter || !k.iscsi) LogMsg(ZVMAPI_LOG_INFO, "%s pAdapter->mf_mode 0x%X\n", name, p->mf_mode);
  if ((st = Identify86531Port(p)) != ZVMAPI_OK) return st;
  if (Panorix(p)) {
    if (k.iscsi)
      LogMsg(ZVMAPI_LOG_INFO, "%s() e_Panorix configured\n", name);
    else
      LogMsg(ZVMAPI_LOG_INFO, "%s() e_Panorix configured Mode 0x%X\n", name, p->oem_mode);
  }
  st = Get86531CfgOffsetLen(p, k.type(p), pAt, pLen);
  if (st != ZVMAPI_OK) LogMsg(ZVMAPI_LOG_DEBUG, "%s() Get86531CfgOffsetLen() failed %lu\r\n", name, (unsigned long)st);
  return st;
}

// A null buffer returns just the length. Otherwise *pLen is the capacity on entry and the block's
// length on success, and it is set to 0 when the block can't be located.
ZV_STATUS GetBlock(ADAPTER_INFO *p, const BlockKind &k, U8 *buf, U32 *pLen) {
  U32 at = 0, len = 0;
  ZV_STATUS st = Locate(p, k, true, &at, &len);
  if (st != ZVMAPI_OK) {
    *pLen = 0;
    return st;
  }
  if (buf) {
    if (*pLen < len) {
      LogMsg(ZVMAPI_LOG_DEBUG, "%s() buffer length %lu, %s CFG length %lu\r\n", k.get, (unsigned long)*pLen, k.what,
             (unsigned long)len);
      return ZVMAPI_BUFSHORT;
    }
    // Exactly the block's length is read, even into a larger buffer, and *pLen is updated only
    // once the read has succeeded.
    if ((st = ReadNvram(p, at, buf, len, k.get)) != ZVMAPI_OK) return st;
  }
  *pLen = len;
  return ZVMAPI_OK;
}

ZV_STATUS SetBlock(ADAPTER_INFO *p, const BlockKind &k, U8 *buf, U32 uLen) {
  U32 at = 0, len = 0;
  ZV_STATUS st = Locate(p, k, false, &at, &len);
  if (st != ZVMAPI_OK) return st;
  // The whole block is replaced or nothing is: for a 1024-byte block, both 1000 and 1028 are
  // refused before any write.
  if (uLen != len) {
    LogMsg(ZVMAPI_LOG_DEBUG, "%s() buffer length %lu, %s CFG length %lu\r\n", k.set, (unsigned long)uLen, k.what,
           (unsigned long)len);
    return ZVMAPI_INVALID_PARAMETER;
  }
  st = Obc86531WriteEeprom(p, at, buf, len);
  if (st != ZVMAPI_OK)
    LogMsg(ZVMAPI_LOG_DEBUG, "%s() Obc86531WriteEeprom() return %lu, offset 0x%08lX\r\n", k.set, (unsigned long)st,
           (unsigned long)at);
  return st;
}

}  // namespace

extern "C" {

// The caller must set w->version before the call, as it decides which fields exist in the record.
// Settings are decoded from a copy of the NVRAM image, and nothing is written back.
ZV_STATUS Get86531WbaCfg(ADAPTER_INFO *p, ZV_WBA_PARAMS *w) {
  NvramImage img;
  ZV_STATUS st = ReadNvramImage(p, &img);
  if (st != ZVMAPI_OK) {
    LogMsg(ZVMAPI_LOG_DEBUG, "Get86531WbaCfg() Obc86531RdTestNVRAM() failed(%lu)\r\n", (unsigned long)st);
    return st;
  }
  const feature_info_t &f = img.Feature(p->path_id);
  const U32 shared = be(f.shared_feature_config);
  // Version 3 fills both prevent fields through the fall-through, version 2 only prevent_fcoe,
  // version 1 neither. An unknown version is refused before any field is written.
  switch (w->version) {
    case 3: w->prevent_iscsi = (shared >> 14) & 1; /* fall through */
    case 2: w->prevent_fcoe = (shared >> 12) & 1; break;
    case 1: break;
    default:
      LogMsg(ZVMAPI_LOG_DEBUG, "Get86531WbaCfg() unsupported version\r\n");
      return ZVMAPI_UNSUPPORTED_VERSION;
  }
  // The feature block is chosen by path, so the port index must be the one within that path.
  const port_feat_cfg &pf = f.port_feature_config[PortInPath(p)];
  const U32 config = be(pf.config), wba = be(pf.wba_config), vlan = be(pf.wba_vlan_cfg);
  w->wba_enable = (config >> 25) & 1;
  w->wol_enable = (config >> 24) & 1;
  // Stored codes 0 to 4 become 1 to 5, and 5 to 7 become 0. The mask with 7 keeps the index inside
  // the table.
  static const U32 kProt[8] = {1, 2, 3, 4, 5, 0, 0, 0};
  w->boot_prot = kProt[wba & 7];
  // A wba word of 0x00500C1A decodes to boot_prot 3, retry 3, banner and hot key on,
  // banner_timeout 5 and bootstrap 0.
  w->retry = (wba >> 3) & 7;
  w->banner_enable = (wba >> 10) & 1;
  w->hot_key = (wba >> 11) & 1;
  w->banner_timeout = (wba >> 20) & 0xF;
  w->bootstrap = (wba >> 24) & 3;
  U32 speed = 0;
  // The stored speed code is translated only for an SFP interface that is not multi-phy;
  // otherwise, and for codes not listed, link_speed is reported as 0.
  if (IsSFPInterface(p) && !IsMultiPhy(p)) {
    switch ((wba >> 26) & 0xF) {
      case 5: speed = 6; break;
      case 0: case 7: speed = 8; break;
      case 8: speed = 9; break;
      default: break;
    }
  }
  w->link_speed = speed;
  // The word 0x00010064 gives VLAN 100, enabled.
  w->vlan_id = vlan & 0xFFFF;
  w->vlan_enable = (vlan >> 16) & 1;
  return ZVMAPI_OK;
}

ZV_STATUS Get86531IscsiCfg(ADAPTER_INFO *p, U8 *pBuf, U32 *pLen) { return GetBlock(p, kIscsi, pBuf, pLen); }
ZV_STATUS Set86531IscsiCfg(ADAPTER_INFO *p, U8 *pBuf, U32 uLen) { return SetBlock(p, kIscsi, pBuf, uLen); }
ZV_STATUS Get86531FcoeCfg(ADAPTER_INFO *p, U8 *pBuf, U32 *pLen) { return GetBlock(p, kFcoe, pBuf, pLen); }
ZV_STATUS Set86531FcoeCfg(ADAPTER_INFO *p, U8 *pBuf, U32 uLen) { return SetBlock(p, kFcoe, pBuf, uLen); }

}  // extern "C"
