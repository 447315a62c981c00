// 86531/864xx QinQ VLAN table: a VLAN mode per physical port and, per partition function,
// the port VLAN id, the priority and the trunk bitmap, as ZV_NIC_VLAN_TABLE_CFG.
#include <string.h>

#include "nvm86531_layout.h"
#include "zv_86531.h"
#include "zvmapi_access.h"
#include "zvmapi_log.h"
#include "zvmapi_status.h"

using namespace zv86531;

namespace {

// The byte of vlan_mode that holds each physical port's mode.
const U32 kModeByte[4] = {3, 1, 2, 0};
constexpr U32 kRegionLen = sizeof(vlan_table_s) + 4;

ZV_STATUS LoadTable(ADAPTER_INFO *p, vlan_table_s *t, U32 *pAt, const char *who, U32 recordVersion) {
  if (IsB1(p) || IsB1_5(p)) {
    LogMsg(ZVMAPI_LOG_DEBUG, "%s() only B2 and later chips are supported\r\n", who);
    return ZVMAPI_NOT_SUPPORTED_NIC;
  }
  ZV_STATUS st = Identify86531Port(p);
  if (st != ZVMAPI_OK) return st;
  NvramImage img;
  if ((st = ReadNvramImage(p, &img)) != ZVMAPI_OK) return st;
  U32 len = 0;
  if ((st = Get86531CfgOffsetLen(p, TYPE_VLAN_TABLE, pAt, &len)) != ZVMAPI_OK) return st;
  // The table and its check word are read and written whole: a shorter region would have
  // the next image overwritten.
  if (len < kRegionLen) {
    LogMsg(ZVMAPI_LOG_DEBUG, "%s() VLAN table region too short, len(%lu)\r\n", who, (unsigned long)len);
    return ZVMAPI_NOT_SUPPORTED_NIC;
  }
  if ((st = ReadNvram(p, *pAt, t, sizeof *t, who)) != ZVMAPI_OK) return st;
  if (be(t->version) != 1) {
    LogMsg(ZVMAPI_LOG_DEBUG, "%s() VLTimage_version mismatch\n", who);
    return ZVMAPI_UNSUPPORTED_VERSION;
  }
  if (recordVersion != 1) {
    LogMsg(ZVMAPI_LOG_DEBUG, "%s() unsupported version\r\n", who);
    return ZVMAPI_UNSUPPORTED_VERSION;
  }
  return ZVMAPI_OK;
}

U8 &ModeOf(vlan_table_s &t, U32 port) { return (&t.vlan_mode[0][0])[kModeByte[port]]; }

}  // namespace

extern "C" {

ZV_STATUS Get86531NicVLanCfg(ADAPTER_INFO *p, ZV_NIC_VLAN_TABLE_CFG *c) {
  vlan_table_s t;
  U32 at = 0;
  ZV_STATUS st = LoadTable(p, &t, &at, "Get86531NicVLanCfg", c->version);
  if (st != ZVMAPI_OK) return st;
  for (U32 i = 0; i < 8; ++i) {
    const U32 w = be(t.pf_vlans[i].word);
    c->func_cfg[i].pvid = (U16)(w & 0xFFFF);
    c->func_cfg[i].pcp = (U8)((w >> 16) & 0xFF);
    U32 bitmap[128];
    for (U32 k = 0; k < 128; ++k) bitmap[k] = be(t.pf_vlans[i].trunk_vlan_bitmap[k]);
    memcpy(c->func_cfg[i].trunk_vlan_bitmap, bitmap, sizeof bitmap);
  }
  for (U32 port = 0; port < 4; ++port) c->port_cfg[port].vlan_mode = ModeOf(t, port);
  return ZVMAPI_OK;
}

ZV_STATUS Set86531NicVLanCfg(ADAPTER_INFO *p, ZV_NIC_VLAN_TABLE_CFG *c) {
  const char *who = "Set86531NicVLanCfg";
  vlan_table_s t;
  U32 at = 0;
  ZV_STATUS st = LoadTable(p, &t, &at, who, c->version);
  if (st != ZVMAPI_OK) return st;
  bool reboot = false;
  for (U32 port = 0; port < 4; ++port)
    if (c->port_cfg[port].vlan_mode > 2) {
      LogMsg(ZVMAPI_LOG_DEBUG, "Set86531NicVLanCfg() wrong VLAN mode port [%d] [%d]\n", (int)port,
             (int)c->port_cfg[port].vlan_mode);
      return ZVMAPI_INVALID_PARAMETER;
    }
  for (U32 i = 0; i < 8; ++i) {
    if (c->func_cfg[i].pvid > 4094) {
      LogMsg(ZVMAPI_LOG_DEBUG, "Set86531NicVLanCfg() wrong PVID func [%i] [%d]\n", (int)i, (int)c->func_cfg[i].pvid);
      return ZVMAPI_INVALID_PARAMETER;
    }
    if (c->func_cfg[i].pcp > 7) {
      LogMsg(ZVMAPI_LOG_DEBUG, "Set86531NicVLanCfg() wrong PCP func [%i] [%d]\n", (int)i, (int)c->func_cfg[i].pcp);
      return ZVMAPI_INVALID_PARAMETER;
    }
  }
  for (U32 port = 0; port < 4; ++port) {
    U8 &m = ModeOf(t, port);
    if (m != c->port_cfg[port].vlan_mode) {
      LogMsg(ZVMAPI_LOG_INFO, "Set86531NicVLanCfg() VLAN type got updated\n");
      reboot = true;
    }
    m = c->port_cfg[port].vlan_mode;
  }
  for (U32 i = 0; i < 8; ++i) {
    pf_vlan_table &f = t.pf_vlans[i];
    U32 first;
    memcpy(&first, &c->func_cfg[i], 4);  // pvid, pcp and the first reserved byte
    if (f.word != to_be(first)) {
      LogMsg(ZVMAPI_LOG_INFO, "Set86531NicVLanCfg() VLAN function data got updated\n");
      reboot = true;
    }
    f.word = to_be(first);
    U32 bitmap[128];
    memcpy(bitmap, c->func_cfg[i].trunk_vlan_bitmap, sizeof bitmap);
    for (U32 k = 0; k < 128; ++k) {
      if (f.trunk_vlan_bitmap[k] != to_be(bitmap[k])) reboot = true;
      f.trunk_vlan_bitmap[k] = to_be(bitmap[k]);
    }
  }
  // The table goes in several driver requests on some boards: a failed one puts the old
  // table back.
  NvramChange change(p, who);
  if ((st = change.WriteSealed(at, &t, sizeof t)) != ZVMAPI_OK) return st;
  return reboot ? ZVMAPI_REBOOT_REQUIRED : ZVMAPI_OK;
}

}  // extern "C"
