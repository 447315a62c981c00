// 86531/864xx port features kept as single bits of the NVRAM feature and manufacturing
// information: DCB, enumerated storage offloads, the boot agent, function-level reset and
// SR-IOV, with the common write-back of a port's feature block.
#include <string.h>

#include <initializer_list>

#include "nvm86531_layout.h"
#include "zv_sriov_limits.h"
#include "zv_86531.h"
#include "zvmapi_access.h"
#include "zvmapi_log.h"
#include "zvmapi_status.h"

using namespace zv86531;

namespace {

constexpr U32 kDcbBit = 1u << 8;
constexpr U32 kPreventFcoe = 1u << 12, kFlr = 1u << 13, kPreventIscsi = 1u << 14;
constexpr U32 kSriovEnabled = 1u << 30;
// Compared as a plain number against the word read from shared memory: 0x0703FFFF is too old,
// 0x07040000 is enough.
constexpr U32 kMinBootcodeForSriov = 0x07040000;

// The word stays big-endian in the image, so it is swapped, changed and swapped back; the other
// bits keep their values.
void SetBit(U32 &stored, U32 bit, bool on) {
  U32 v = be(stored);
  v = on ? v | bit : v & ~bit;
  stored = to_be(v);
}

// Reads identity and the checked NVRAM image.
ZV_STATUS Load(ADAPTER_INFO *p, NvramImage *img, bool identify) {
  if (identify) {
    ZV_STATUS st = Identify86531Port(p);
    if (st != ZVMAPI_OK) return st;
  }
  return ReadNvramImage(p, img);
}

// Returns a reference into the image, not a copy: edits made through it are what UpdatePortFeatCfg
// later writes, and the image must outlive it.
port_feat_cfg &PortBlock(ADAPTER_INFO *p, NvramImage &img) { return img.Feature(p->path_id).port_feature_config[PortInPath(p)]; }

// The DCB setting's first steps: B2 and later, the checked image, record version 1.
ZV_STATUS LoadDcb(ADAPTER_INFO *p, const ZV_DCB_NVRAM_CFG *cfg, NvramImage *img) {
  // The chip is refused before NVRAM is touched, while the record version is checked last, so a
  // read failure is reported ahead of a wrong version.
  if (IsB1(p) || IsB1_5(p)) return ZVMAPI_NOT_SUPPORTED_NIC;
  ZV_STATUS st = Load(p, img, false);
  if (st != ZVMAPI_OK) return st;
  return cfg->version == 1 ? ZVMAPI_OK : ZVMAPI_UNSUPPORTED_VERSION;
}

// The UEFI boot mode kept in wba_vlan_cfg bits 20-22.
constexpr U32 kUefiShift = 20, kUefiMask = 0x7u << kUefiShift;

}  // namespace

extern "C" {

// The caller edits the port block in the image first; this seals and writes it. Only the buffer of
// the port's own path is used, the other is ignored.
ZV_STATUS UpdatePortFeatCfg(ADAPTER_INFO *p, U8 *pImage, U8 *pPath1) {
  const U32 port = PortInPath(p);
  feature_info_t *f = p->path_id ? &reinterpret_cast<path1_nvm_image_t *>(pPath1)->feature_info
                                 : &reinterpret_cast<nvm_image_86531_t *>(pImage)->feature_info;
  // The check word fills the last four bytes of the information and covers everything before them,
  // so it must be computed after the edit and before the write.
  nvm_crc_store(f, kFeatureLen - 4);
  const U32 base = FeatureOffset(p->path_id);
  const U32 from = offsetof(feature_info_t, port_feature_config) + sizeof(port_feat_cfg) * port;
  // The port block and the check word in one write, from the block to the end of the
  // information (port 0's write carries port 1's block as it was read): a failed write
  // never leaves a block that disagrees with its check word.
  NvramChange change(p, "UpdatePortFeatCfg");
  return change.Write(base + from, reinterpret_cast<const U8 *>(f) + from, kFeatureLen - from);
}

ZV_STATUS GetDcbNvramCfg(ADAPTER_INFO *p, ZV_DCB_NVRAM_CFG *cfg) {
  NvramImage img;
  ZV_STATUS st = LoadDcb(p, cfg, &img);
  if (st != ZVMAPI_OK) return st;
  cfg->dcb_enable = (be(PortBlock(p, img).config) & kDcbBit) ? 1 : 0;
  return ZVMAPI_OK;
}

ZV_STATUS SetDcbNvramCfg(ADAPTER_INFO *p, ZV_DCB_NVRAM_CFG *cfg) {
  NvramImage img;
  ZV_STATUS st = LoadDcb(p, cfg, &img);
  if (st != ZVMAPI_OK) return st;
  // There is no comparison with the stored bit: each successful call writes and asks for a reboot,
  // even when the setting was already the same.
  SetBit(PortBlock(p, img).config, kDcbBit, cfg->dcb_enable != 0);
  st = UpdatePortFeatCfg(p, reinterpret_cast<U8 *>(&img.head), reinterpret_cast<U8 *>(&img.path1));
  return st != ZVMAPI_OK ? st : ZVMAPI_REBOOT_REQUIRED;
}

ZV_STATUS Get86531ResCfg(ADAPTER_INFO *p, ZV_RES_CFG *r) {
  NvramImage img;
  ZV_STATUS st = Load(p, &img, true);
  if (st != ZVMAPI_OK) return st;
  // A record of another version is left unfilled although the status is OK, so callers must set
  // version to 3 to get values.
  if (r->version != 3) return ZVMAPI_OK;
  const U32 shared = be(img.Feature(p->path_id).shared_feature_config);
  r->prevent_iscsi = (shared & kPreventIscsi) ? 1 : 0;
  r->prevent_fcoe = (shared & kPreventFcoe) ? 1 : 0;
  // A two-bit field at bits 10 and 11: a config of 0x0C00 gives 3.
  r->storage_enum = (be(PortBlock(p, img).config) >> 10) & 3;
  return ZVMAPI_OK;
}

ZV_STATUS Set86531ResCfg(ADAPTER_INFO *p, ZV_RES_CFG *r) {
  NvramImage img;
  ZV_STATUS st = Load(p, &img, true);
  if (st != ZVMAPI_OK) return st;
  if (r->version != 3) return ZVMAPI_OK;
  const U32 shared = be(img.Feature(p->path_id).shared_feature_config);
  port_feat_cfg &pf = PortBlock(p, img);
  const U32 stored = (be(pf.config) >> 10) & 3;
  // Cuts the caller's own record to two bits, so 5 becomes 1 there as well.
  r->storage_enum &= 3;
  // Either prevent bit blocks every nonzero setting, whichever offload it asks for. Zero still
  // passes, so enumeration can be switched off.
  if (r->storage_enum && (shared & (kPreventIscsi | kPreventFcoe))) {
    LogMsg(ZVMAPI_LOG_DEBUG, "Set86531ResCfg() prevent iSCSI or FCoE is set\r\n");
    return ZVMAPI_INVALID_PARAMETER;
  }
  // An unchanged setting costs no NVRAM write and no reboot.
  if (r->storage_enum == stored) return ZVMAPI_OK;
  // Only bits 10 and 11 change: 0x0900 with a new value of 1 becomes 0x0500, and the DCB bit at
  // 0x0100 survives.
  pf.config = to_be((be(pf.config) & ~(3u << 10)) | (r->storage_enum << 10));
  st = UpdatePortFeatCfg(p, reinterpret_cast<U8 *>(&img.head), reinterpret_cast<U8 *>(&img.path1));
  if (st != ZVMAPI_OK) return st;
  LogMsg(ZVMAPI_LOG_INFO, "Set86531ResCfg() return ZVMAPI_REBOOT_REQUIRED\r\n");
  return ZVMAPI_REBOOT_REQUIRED;
}

// Gathers three words of the port block in host order, changes their fields one by one and writes
// them back together. Out-of-range fields are masked or replaced by zero, not refused; only the
// record version can be rejected. Success is returned without a reboot request.
ZV_STATUS Set86531WbaCfg(ADAPTER_INFO *p, const ZV_WBA_PARAMS *w) {
  NvramImage img;
  ZV_STATUS st = Load(p, &img, false);
  if (st != ZVMAPI_OK) return st;
  if (w->version < 1 || w->version > 3) return ZVMAPI_UNSUPPORTED_VERSION;
  port_feat_cfg &pf = PortBlock(p, img);
  U32 config = be(pf.config), wba = be(pf.wba_config), vlan = be(pf.wba_vlan_cfg);
  config = w->wba_enable ? config | (1u << 25) : config & ~(1u << 25);
  config = w->wol_enable ? config | (1u << 24) : config & ~(1u << 24);
  // Indexed by boot_prot: 0 stores 7, 1 stores 0 and 4 stores 3. Values of 6 and above would run
  // past the table and store 0.
  static const U32 kCode[6] = {7, 0, 1, 2, 3, 4};
  wba = (wba & ~7u) | (w->boot_prot < 6 ? kCode[w->boot_prot] : 0);
  // prevent_iscsi is consulted only for version 3 records, so older ones cannot ask to keep the
  // UEFI mode.
  const bool keepUefi = w->version >= 3 && w->prevent_iscsi == ZV_WBA_KEEP_UEFI_MODE;
  // Protocol 1 or an unknown one clears the UEFI mode, 4 sets it to 2 and 5 sets it to 1 unless
  // the caller keeps it. Protocols 0, 2 and 3 leave the stored mode alone.
  if (w->boot_prot == 1 || w->boot_prot >= 6)
    vlan &= ~kUefiMask;
  else if ((w->boot_prot == 4 || w->boot_prot == 5) && !keepUefi)
    vlan = (vlan & ~kUefiMask) | ((w->boot_prot == 4 ? 2u : 1u) << kUefiShift);
  wba = (wba & ~(3u << 24)) | ((w->bootstrap >= 1 && w->bootstrap <= 3 ? w->bootstrap : 0) << 24);
  wba = w->banner_enable ? wba | (1u << 10) : wba & ~(1u << 10);
  // Only the low four bits fit: a timeout of 20 is stored as 4.
  wba = (wba & ~(0xFu << 20)) | ((w->banner_timeout & 0xF) << 20);
  wba = w->hot_key ? wba | (1u << 11) : wba & ~(1u << 11);
  wba = (wba & ~(7u << 3)) | ((w->retry & 7) << 3);
  // Cleared before the interface test, so a port that is not SFP, or is multi-phy, ends with speed
  // code 0.
  wba &= ~(0xFu << 26);
  if (IsSFPInterface(p) && !IsMultiPhy(p)) {
    const U32 code = w->link_speed == 6 ? 5 : w->link_speed == 8 ? 7 : w->link_speed == 9 ? 8 : 0;
    wba |= code << 26;
  }
  vlan = w->vlan_enable ? vlan | (1u << 16) : vlan & ~(1u << 16);
  // The id is stored even when the VLAN is disabled; bit 16 alone carries the enable.
  vlan = (vlan & ~0xFFFFu) | (w->vlan_id & 0xFFFF);
  pf.config = to_be(config), pf.wba_config = to_be(wba), pf.wba_vlan_cfg = to_be(vlan);
  return UpdatePortFeatCfg(p, reinterpret_cast<U8 *>(&img.head), reinterpret_cast<U8 *>(&img.path1));
}

// Reads path 0's shared word whichever path the port is on; the setter writes the same bit to both
// paths.
ZV_STATUS Get86531FLRCfg(ADAPTER_INFO *p, U32 *pFLRCfg) {
  if (IsB1(p) || IsB1_5(p)) return ZVMAPI_NOT_SUPPORTED_NIC;
  NvramImage img;
  ZV_STATUS st = Load(p, &img, true);
  if (st != ZVMAPI_OK) return st;
  *pFLRCfg = (be(img.head.feature_info.shared_feature_config) & kFlr) ? 1 : 0;
  return ZVMAPI_OK;
}

ZV_STATUS Set86531FLRCfg(ADAPTER_INFO *p, U32 uFLRCfg) {
  if (IsB1(p) || IsB1_5(p)) return ZVMAPI_NOT_SUPPORTED_NIC;
  NvramImage img;
  ZV_STATUS st = Load(p, &img, true);
  if (st != ZVMAPI_OK) return st;
  const bool on = uFLRCfg != 0;
  if (on == ((be(img.head.feature_info.shared_feature_config) & kFlr) != 0)) return ZVMAPI_OK;
  // Each path's word with its check word in one write; a failed path puts back the other.
  NvramChange change(p, "Set86531FLRCfg");
  // Path 0 goes last because its word is the one compared above: if path 1 fails, path 0 is still
  // unwritten and a repeated call sees the difference again.
  for (U32 path : {1u, 0u}) {
    feature_info_t &f = img.Feature(path);
    SetBit(f.shared_feature_config, kFlr, on);
    if ((st = change.WriteFeature(path, &f)) != ZVMAPI_OK) return st;
  }
  return ZVMAPI_REBOOT_REQUIRED;
}

// Whether the board offers SR-IOV, or the status of a register read that failed: a read that
// failed says nothing about the board.
ZV_STATUS SriovSupport86531(ADAPTER_INFO *p, BOOL *pSupported) {
  *pSupported = 0;
  // An early chip is a definite no, so the status is OK with the answer left at 0.
  if (IsB1(p) || IsB1_5(p)) return ZVMAPI_OK;
  U32 base = 0, bc = 0, base2 = 0, info = 0, board = 0;
  // The second read depends on the first: the register gives the shared memory base, and the boot
  // code word lies at an offset from it.
  if (!ReadObcReg(p, MISC_REGISTERS_SHARED_MEM_ADDR, &base) || !ReadObcReg(p, base + SHMEM_DEV_INFO, &bc))
    return ZVMAPI_ST_HR3_REG_FAILED;
  if (bc < kMinBootcodeForSriov) return ZVMAPI_OK;
  const ZV_STATUS st = GetShmemBase2(p, &base2);
  // Here the status means that the second shared memory area is not offered, which is an answer
  // about the board; other failures are passed up.
  if (st == ZVMAPI_NOT_SUPPORTED_NIC) return ZVMAPI_OK;
  if (st != ZVMAPI_OK) return st;
  if (!ReadObcReg(p, base2 + SHMEM2_EXT_DEV_INFO, &info)) return ZVMAPI_ST_HR3_REG_FAILED;
  // A zero info word gives no board configuration to read, and the board then counts as supporting
  // SR-IOV; otherwise the hidden bit decides.
  if (info != 0 && !ReadObcReg(p, info + kBoardCfgOffset, &board)) return ZVMAPI_ST_HR3_REG_FAILED;
  *pSupported = info == 0 || !(board & kBoardCfgSriovHidden);
  return ZVMAPI_OK;
}

// A failed register read also comes out as false. Callers that must tell it from a real no use
// SriovSupport86531.
BOOL IsSriovSupported(ADAPTER_INFO *p) {
  BOOL supported = 0;
  return SriovSupport86531(p, &supported) == ZVMAPI_OK && supported;
}

ZV_STATUS GetSRIOVforSF(ADAPTER_INFO *p, U32 *pSriov, U32 *pNumOfVF) {
  ZV_STATUS st = Identify86531Port(p);
  if (st != ZVMAPI_OK) return st;
  BOOL supported = 0;
  if ((st = SriovSupport86531(p, &supported)) != ZVMAPI_OK) return st;
  if (!supported) return ZVMAPI_NOT_SUPPORTED_NIC;
  NvramImage img;
  if ((st = Load(p, &img, false)) != ZVMAPI_OK) return st;
  U32 n = be(img.Manuf(p->path_id).port_hw_config[PortInPath(p)].pf_allocation) & 0xFF;
  U32 max = 0;
  if (!ZvSriovSfLimit86531(ChipNum(p), p->pf_id, p->uMaxPhyPorts, &max)) return ZVMAPI_NOT_SUPPORTED_NIC;
  // A stored count that is over the port's limit or not a multiple of 8 is reported as the limit:
  // with a limit of 64, 20 reads as 64.
  if (n % 8 || n > max) n = max;
  *pSriov = (be(img.head.manuf_info.shared_hw_config.config) & kSriovEnabled) ? 1 : 0;
  *pNumOfVF = n;
  return ZVMAPI_OK;
}

ZV_STATUS SetSRIOVforSF(ADAPTER_INFO *p, U32 uSriov, U32 uNumOfVF) {
  ZV_STATUS st = Identify86531Port(p);
  if (st != ZVMAPI_OK) return st;
  BOOL supported = 0;
  if ((st = SriovSupport86531(p, &supported)) != ZVMAPI_OK) return st;
  if (!supported) return ZVMAPI_NOT_SUPPORTED_NIC;
  NvramImage img;
  if ((st = Load(p, &img, false)) != ZVMAPI_OK) return st;
  // Both count checks also apply when SR-IOV is being switched off; 0 passes them.
  if (uNumOfVF % 8) {
    LogMsg(ZVMAPI_LOG_DEBUG, "SetSRIOVforSF() 'uNumOfVF' must be modulo 8\r\n");
    return ZVMAPI_INVALID_PARAMETER;
  }
  U32 max = 0;
  if (!ZvSriovSfLimit86531(ChipNum(p), p->pf_id, p->uMaxPhyPorts, &max)) return ZVMAPI_NOT_SUPPORTED_NIC;
  if (uNumOfVF > max) {
    // The limit itself selects the wording: 0, 32, or anything else.
    LogMsg(ZVMAPI_LOG_DEBUG, "%s",
           max == 0    ? "SetSRIOVforSF() 1G port must be 0\r\n"
           : max == 32 ? "SetSRIOVforSF() 20G port exceed 32\r\n"
                       : "SetSRIOVforSF() 10G port exceed 64\r\n");
    return ZVMAPI_INVALID_PARAMETER;
  }
  U32 &alloc = img.Manuf(p->path_id).port_hw_config[PortInPath(p)].pf_allocation;
  // Replaces the low byte, which holds the count, and keeps the upper 24 bits. Only the port's own
  // path gets the count, and it must be in the image before the loop below writes that path.
  alloc = to_be((be(alloc) & ~0xFFu) | uNumOfVF);
  // Both paths or neither: a failed second write puts the first back.
  NvramChange change(p, "SetSRIOVforSF");
  for (U32 path : {0u, 1u}) {
    manuf_info_t &m = img.Manuf(path);
    // The enable bit goes to both paths, though GetSRIOVforSF reads it from path 0 alone.
    SetBit(m.shared_hw_config.config, kSriovEnabled, uSriov != 0);
    if ((st = change.WriteManuf(path, &m)) != ZVMAPI_OK) return st;
  }
  return ZVMAPI_REBOOT_REQUIRED;
}

// These four give a fixed answer and leave the caller's buffers untouched, so nothing in them may
// be read afterwards.
ZV_STATUS GetSRIOVSwitchInfo(ADAPTER_INFO *, ZV_SRIOV_SWITCH_INFO *) { return ZVMAPI_FEATURE_NOT_AVAILABLE; }
ZV_STATUS GetSRIOVSwitchStats(ADAPTER_INFO *, ZV_SRIOV_SWITCH_STATS *) { return ZVMAPI_FEATURE_NOT_AVAILABLE; }
ZV_STATUS GetSRIOVVFInfo(ADAPTER_INFO *, U32 *, ZV_SRIOV_VF_INFO *) { return ZVMAPI_FEATURE_NOT_AVAILABLE; }
ZV_STATUS GetSRIOVVFStats(ADAPTER_INFO *, ZV_SRIOV_SWITCH_STATS *, U32, ZV_SRIOV_VF_STATS *) {
  return ZVMAPI_FEATURE_NOT_AVAILABLE;
}

}  // extern "C"
