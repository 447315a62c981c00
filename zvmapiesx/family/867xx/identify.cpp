// 867xx NVM_CFG1 access (the runtime copy in the scratchpad, the stored copy in NVM) and port
// identification: port count, OEM mode, speeds, FEC, KeenAN, shutdown mode, compatibility.
#include <stdlib.h>
#include <string.h>

#include <memory>

#include "zv_867xx.h"
#include "zvmapi_log.h"
#include "zvmapi_status.h"

namespace {

const char *svc(const ADAPTER_INFO *p) { return reinterpret_cast<const char *>(p->service_name); }

U32 bits(U32 v, int lo, int width) { return (v >> lo) & ((1u << width) - 1); }

// Stored speed code: 0, 1, 2, 4, 5, 6, 7 as they are; 3 and 8-15 are not speeds.
U32 speedCode(U32 code) { return code == 3 || code >= 8 ? 0xFFFFFFFFu : code; }

U32 portCount(U32 mode) {
  switch (mode) {
    case 2: case 11: case 13: case 19: case 21: return 1;
    case 3: case 4: case 5: case 14: case 18: return 4;
    default: return 2;
  }
}

}  // namespace

extern "C" {

U32 get_nvm_cfg_addr(ADAPTER_INFO *p, U32 *pAddr) { return reg_read(p, B4_REG_NVM_CFG, pAddr); }

U32 get_nvm_cfg1_addr(ADAPTER_INFO *p, U32 *pAddr) {
  U32 wrapper = 0, off = 0;
  U32 st = get_nvm_cfg_addr(p, &wrapper);
  if (st == 0) st = reg_read(p, wrapper + offsetof(nvm_cfg, sections_offset), &off);
  if (st == 0 && pAddr) *pAddr = off + B4_SCRATCHPAD;
  return st;
}

U32 read_nvm_cfg1(ADAPTER_INFO *p, nvm_cfg1 *cfg) {
  if (!cfg) return ZVMAPI_ST_NO_MEMORY;
  U32 addr = 0;
  U32 st = get_nvm_cfg1_addr(p, &addr);
  if (st != 0) return st;
  U32 *w = reinterpret_cast<U32 *>(cfg);
  for (U32 i = 0; i < sizeof(nvm_cfg1) / 4; ++i)
    if ((st = reg_read(p, addr + 4 * i, &w[i])) != 0) return st;
  return 0;
}

U32 read_stored_nvm_cfg1(ADAPTER_INFO *p, U32 type, nvm_cfg1 *cfg, const nvm_dir *dir) {
  U32 start = 0, len = 0;
  U32 st = nvm_find_image(svc(p), type, &start, &len, dir);
  if (st != 0) return st;
  return secure_nvm_read(svc(p), start, sizeof *cfg, cfg, 1);
}

ZV_STATUS Identify867XXPort(ADAPTER_INFO *p, nvm_cfg1 *pCfg, mcp_public_data *pPub) {
  // Room of its own only for what the caller does not hold.
  std::unique_ptr<nvm_cfg1> ownCfg(pCfg ? nullptr : new nvm_cfg1);
  std::unique_ptr<mcp_public_data> ownPub(pPub ? nullptr : new mcp_public_data);
  nvm_cfg1 *cfg = pCfg ? pCfg : ownCfg.get();
  mcp_public_data *pub = pPub ? pPub : ownPub.get();
  memset(cfg, 0, sizeof *cfg);
  memset(pub, 0, sizeof *pub);
  // A failed read leaves zeros: two ports, speed codes 0, compatible.
  read_mcp_public_data(p, pub);
  read_nvm_cfg1(p, cfg);
  switch (bits(cfg->glob.generic_cont0, 4, 8)) {
    case 7: p->oem_mode = 4; break;
    case 6: p->oem_mode = 6; break;
    case 8: p->oem_mode = 9; break;
    default: break;
  }
  p->pf_id = 0;
  p->path_id = 0;
  p->uMaxPhyPorts = portCount(bits(cfg->glob.core_cfg, 0, 8));
  U32 probe = 0;
  U32 st = reg_read(p, B4_REG_LIVENESS, &probe);
  if (st != 0) {
    LogMsg(ZVMAPI_LOG_DEBUG, "Identify867XXPort() DoNicIOCTL() failed(%lu)\r\n", (unsigned long)st);
    return st;
  }
  if (p->uMaxPhyPorts == 2 || p->uMaxPhyPorts == 4) p->function_id = 0;
  p->uPortDefaultCfg = cfg->port[0].phy_cfg;
  p->uExtPhy = cfg->port[0].ext_phy;
  if ((p->uExtPhy & 0xFF) == 1) p->supported_flag |= 0x1000;
  p->uExtPhy2 = p->uExtPhy & 0xFF;
  U32 port = p->function_no % p->uMaxPhyPorts;
  {
    std::unique_ptr<nvm_cfg1> stored(new nvm_cfg1);
    U32 start = 0, len = 0;
    if (nvm_find_image(svc(p), NVM_TYPE_NVM_CFG1, &start, &len, nullptr) != 0)
      p->port_shut_down_mode = 0;
    else if (secure_nvm_read(svc(p), start, sizeof *stored, stored.get(), 1) == 0)
      p->port_shut_down_mode = bits(stored->port[port].features, 2, 1);
  }
  const nvm_cfg1_port &pc = cfg->port[port];
  p->mfw_speed = p->drvr_speed = 0;
  p->fec_an_mode = p->fec_an_mode_type = p->fec_force_mode = p->fec_force_mode_type = 0;
  p->keen_an_state = 0;
  p->speed_cap_mask = pc.speed_cap_mask;
  if (p->flags & ZV_867XX_KITEP) p->extended_speed_cap_mask = bits(pc.extended_speed, 16, 16);
  U32 mfwCode = bits(pc.link_settings, 7, 4);
  p->drvr_speed = speedCode(bits(pc.link_settings, 0, 4));
  p->mfw_speed = speedCode(mfwCode);
  if (mfwCode == 0) {
    if (p->flags & ZV_867XX_KITE) {
      U32 code = bits(pc.link_settings, 20, 3);
      if (code >= 1 && code <= 6) {
        p->fec_an_mode = 1;
        p->fec_an_mode_type = code;
      }
    }
    if (p->flags & ZV_867XX_WREN) {
      p->fec_an_mode_type = 0;
      p->fec_an_mode = bits(pc.phy_cfg, 0, 16) == 16 ? 0 : 1;
    }
  } else {
    U32 code = bits(pc.link_settings, 17, 3);
    if (code == 1) {
      p->fec_force_mode = 1;
      p->fec_force_mode_type = 1;
    } else if (code == 2 || code == 7) {
      p->fec_force_mode = 1;
      p->fec_force_mode_type = 2;
    }
  }
  p->keen_an_state = bits(pc.link_settings, 23, 1);
  p->IsIncompatible = cfg->glob.nvm_cfg_removed_option_seq > 4 ? 1 : 0;
  return 0;
}

void Update867XXSpeed(ADAPTER_INFO *p, const mcp_public_data *) {
  if (p->link_status != 4) p->phy_link_speed_mbps = 0;
  if (p->uMaxPhyPorts == 0) {
    LogMsg(ZVMAPI_LOG_DEBUG, "Update867XXSpeed() no physical port known\n");
    return;
  }
  U32 port = p->function_no % p->uMaxPhyPorts, link = 0, media = 0;
  read_mcp_public(p, port, offsetof(public_port, link_status), &link);
  static const struct {
    U32 code, mbps;
  } speeds[] = {{2, 1000}, {4, 1000}, {6, 10000}, {8, 20000}, {10, 40000}, {12, 50000}, {14, 100000}, {16, 25000}};
  for (const auto &s : speeds)
    if ((link & B4_LINK_SPEED_MASK) == s.code) p->phy_link_speed_mbps = s.mbps;
  if (read_mcp_public(p, port, offsetof(public_port, lfa_status), &media) == 0) p->additional_media_info = media;
}

ZV_STATUS Update867xxAdapterInfo(ADAPTER_INFO *p) {
  ZV_STATUS st = Identify867XXPort(p, nullptr, nullptr);
  if (st == 0) Update867XXSpeed(p, nullptr);
  return st;
}

ZV_STATUS get_curr_temperature_b4(ADAPTER_INFO *p) {
  std::unique_ptr<mcp_public_data> pub(new mcp_public_data);
  ZV_STATUS st = Identify867XXPort(p, nullptr, pub.get());
  if (st == 0) p->temperature_in_half_celsius = (U32)pub->global.internal_temperature;
  return st;
}

}  // extern "C"
