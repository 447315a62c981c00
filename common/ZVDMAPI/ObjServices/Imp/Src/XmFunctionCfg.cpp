// The adapter-wide configuration records a PCI function reads and writes through its
// handle: partitions, NIV, SR-IOV, offload resources and the VLAN table.
#include <string.h>

#include <vector>

#include "OrbnDebug.h"
#include "XmFunctionImp.h"
#include "zv_config_fronts.h"
#include "zvmapi_status.h"

namespace {

// A getter's protocol: a zeroed record of the library's version, copied out on success only.
template <typename R, typename Call>
U32 ReadRecord(R& out, U32 version, Call call) {
  // The call works on a local record, so a failing library call leaves the caller's `out` exactly
  // as it was. The version has to be set after the memset, which would otherwise wipe it.
  R r;
  memset(&r, 0, sizeof r);
  r.version = version;
  const ZV_STATUS rc = call(&r);
  if (rc == 0) out = r;
  return rc;
}

}  // namespace

// The caller's record goes to the library as it stands, version included, and the library's own
// code comes back unchanged.
U32 XmFunctionImp::SetNicPartCfg(ZV_NIC_PART_CFG& cfg) {
  const ZV_STATUS rc = ZVmapiSetNicPartCfg(m_uHdl, &cfg);
  OrbnDebug::Print(1, "XmFunctionImp::SetNicPartCfg() uRet %lx\r\n", static_cast<unsigned long>(rc));
  // 201 is a write that took but waits for a reboot, as SetResCfg also reads it, so the boot
  // clean-up must run for it as well as for 0.
  if (rc == 0 || rc == 201) CleanUpBoot864xx(cfg);
  return rc;
}

U32 XmFunctionImp::Set867XXNicPartCfg(ZV_867XX_NIC_PART_CFG& cfg) {
  // Refused before any library call when the cached adapter record is not of family 6;
  // Get867XXNicPartCfg applies the same test.
  if (NicType() != 6) {
    OrbnDebug::Print(4, "XmFunctionImp::Set867XXNicPartCfg() failed because m_AdaptEx is not Zavren\r\n");
    return ZVDM_FAILED;
  }
  // Only the members copied below reach the library. The version is fixed at 8 whatever the caller
  // put in its record, and every member not named here is sent as zero.
  ZV_867XX_NIC_PART_CFG copy;
  memset(&copy, 0, sizeof copy);
  copy.version = 8;
  copy.flags = cfg.flags;
  memcpy(copy.port_cfg, cfg.port_cfg, sizeof copy.port_cfg);
  memcpy(copy.func_cfg, cfg.func_cfg, sizeof copy.func_cfg);
  copy.sriov = cfg.sriov;
  copy.default_mode_dev_caps = cfg.default_mode_dev_caps;
  // In single-function mode the boot clean-up looks at what this write switches off.
  ZV_867XX_NIC_PART_CFG before;
  // This read must come before the write, because afterwards the old settings can no longer be
  // fetched. With nonzero flags the && skips the read, and `before` then stays uninitialised, so
  // haveBefore guards each use of it.
  const bool haveBefore = cfg.flags == 0 && Get867XXNicPartCfg(before) == ZVDM_SUCCESS;
  const ZV_STATUS rc = ZVmapiSet867XXNicPartCfg(m_uHdl, &copy);
  OrbnDebug::Print(4, "XmFunctionImp::Set867XXNicPartCfg() uRet %lx\r\n", static_cast<unsigned long>(rc));
  // A null second argument tells the clean-up that there is no earlier configuration to compare
  // with, either because the flags are nonzero or because the read failed.
  if (rc == 0 || rc == 201) CleanUpBoot867xx(cfg, haveBefore ? &before : nullptr);
  return rc;
}

U32 XmFunctionImp::GetNivCfg(ZV_NIV_CFG& cfg) {
  return ReadRecord(cfg, 3, [&](ZV_NIV_CFG* r) { return ZVmapiGetNivCfg(m_uHdl, r); });
}

// Unlike GetNivCfg, which stamps version 3 itself, the setter adds nothing: version and contents
// are the caller's to fill.
U32 XmFunctionImp::SetNivCfg(ZV_NIV_CFG& cfg) { return ZVmapiSetNivCfg(m_uHdl, &cfg); }

U32 XmFunctionImp::GetNivPortProfile(ZV_NIV_PORT_PROFILES_CFG& cfg) {
  return ReadRecord(cfg, 1, [&](ZV_NIV_PORT_PROFILES_CFG* r) { return ZVmapiGetNivPortProfile(m_uHdl, r); });
}

U32 XmFunctionImp::GetSRIOVforSF(U32& enabled, U32& vfCount) {
  U32 e = 0, n = 0;
  const ZV_STATUS rc = ZVmapiGetSRIOVforSF(m_uHdl, &e, &n);
  // The comma operator puts both assignments under the one `if`, so the two outputs change
  // together on success or not at all.
  if (rc == 0) enabled = e, vfCount = n;
  return rc;
}

U32 XmFunctionImp::SetSRIOVforSF(U32 enabled, U32 vfCount) { return ZVmapiSetSRIOVforSF(m_uHdl, enabled, vfCount); }

U32 XmFunctionImp::GetSRIOVSwitchInfo(ZV_SRIOV_SWITCH_INFO& info) {
  return ReadRecord(info, 1, [&](ZV_SRIOV_SWITCH_INFO* r) { return ZVmapiGetSRIOVSwitchInfo(m_uHdl, r); });
}

U32 XmFunctionImp::GetSRIOVSwitchStats(ZV_SRIOV_SWITCH_STATS& stats) {
  return ReadRecord(stats, 1, [&](ZV_SRIOV_SWITCH_STATS* r) { return ZVmapiGetSRIOVSwitchStats(m_uHdl, r); });
}

// The switch's virtual-function list: at most as many elements as the switch has available;
// `fetch` fills them and says how many it filled, or answers the library's failure.
template <typename Rec, typename Fetch>
U32 XmFunctionImp::ReadVfList(const char* op, std::vector<Rec>& list, Fetch fetch) {
  ZV_SRIOV_SWITCH_INFO sw;
  // `sw` holds nothing usable until this answers 0, since ReadRecord leaves its target alone on
  // failure.
  U32 rc = GetSRIOVSwitchInfo(sw);
  if (rc != 0) {
    OrbnDebug::Print(8, "XmFunctionImp:%s(), ZVmapiGetSRIOVSwitchInfo failed: %u\r\n", op, rc);
    return rc;
  }
  // The list is emptied only once the switch has been read: if that read fails the old entries
  // stay, while a later failure of `fetch` leaves the list empty.
  list.clear();
  const U32 available = sw.num_of_hw_available_vfs;
  OrbnDebug::Print(8, "XmFunctionImp:%s(), ZVmapiGetSRIOVSwitchInfo uNumBuf: %u\r\n", op, available);
  // No available functions is a success with an empty list, and `fetch` is not called with a
  // zero-length buffer.
  if (available == 0) return 0;
  std::vector<Rec> vfs(available);
  // Clearing by bytes requires Rec to be a plain record without constructors or owning members,
  // and it must precede the loop that sets each version.
  memset(vfs.data(), 0, vfs.size() * sizeof vfs[0]);
  for (Rec& v : vfs) v.version = 1;
  U32 filled = 0;
  if ((rc = fetch(vfs.data(), available, filled)) != 0) {
    OrbnDebug::Print(8, "XmFunctionImp:%s(), ZVmapiGetSRIOVVFInfo failed: %u\r\n", op, rc);
    return rc;
  }
  // The count is capped at the buffer size, so the range cannot run past the vector's end. With 8
  // available, a filled count of 3 gives 3 entries and one of 12 gives 8.
  list.assign(vfs.begin(), vfs.begin() + (filled < available ? filled : available));
  return 0;
}

U32 XmFunctionImp::GetSRIOVVFInfo(std::vector<ZV_SRIOV_VF_INFO>& list) {
  return ReadVfList("GetSRIOVVFInfo", list, [&](ZV_SRIOV_VF_INFO* vfs, U32 available, U32& filled) {
    // `filled` carries the buffer's capacity into the call and the number of entries out of it.
    filled = available;
    const U32 rc = ZVmapiGetSRIOVVFInfo(m_uHdl, &filled, vfs);
    if (rc == 0) OrbnDebug::Print(8, "XmFunctionImp:GetSRIOVVFInfo(), ZVmapiGetSRIOVVFInfo uNumBuf: %u\r\n", filled);
    return rc;
  });
}

U32 XmFunctionImp::GetSRIOVVFStats(std::vector<ZV_SRIOV_VF_STATS>& list) {
  return ReadVfList("GetSRIOVVFStats", list, [&](ZV_SRIOV_VF_STATS* vfs, U32 available, U32& filled) {
    // Here the count comes back inside a statistics record. It is copied to `filled` before the
    // status is known, which does no harm because ReadVfList ignores it on failure.
    ZV_SRIOV_SWITCH_STATS stats;
    memset(&stats, 0, sizeof stats);
    stats.version = 1;
    const U32 rc = ZVmapiGetSRIOVVFStats(m_uHdl, &stats, available, vfs);
    filled = stats.num_of_active_vfs;
    if (rc == 0)
      OrbnDebug::Print(8, "XmFunctionImp:GetSRIOVVFStats(), ZVmapiGetSRIOVVFStats  SwitchStats.num_of_active_vfs: %u\r\n",
                       filled);
    return rc;
  });
}

U32 XmFunctionImp::GetResCfg(ZV_RES_CFG& cfg) {
  // Unlike the ReadRecord getters this one fills the caller's record directly, so its earlier
  // contents are lost even when the call fails, and each library error is reduced to ZVDM_FAILED.
  memset(&cfg, 0, sizeof cfg);
  cfg.version = 3;
  const ZV_STATUS rc = ZVmapiGetResourceConfig(m_uHdl, &cfg);
  if (rc != 0) {
    OrbnDebug::Print(4, "ZVmapiGetResourceConfig() returned failure uRet = %u\r\n", rc);
    return ZVDM_FAILED;
  }
  OrbnDebug::Print(1, "ZVmapiGetResourceConfig() returned success\r\n");
  return ZVDM_SUCCESS;
}

// A failure answers 1, or 242 when the library could not put the record back; a failed
// boot cleanup answers 1 with the record written.
U32 XmFunctionImp::SetResCfg(ZV_RES_CFG cfg) {
  const ZV_STATUS rc = ZVmapiSetResourceConfig(m_uHdl, &cfg);
  if (rc != 0 && rc != 201) {
    OrbnDebug::Print(4, "ZVmapiSetResourceConfig() returned failure uRet = %u\r\n", rc);
    return rc == ZVMAPI_ST_NVRAM_PARTLY_WRITTEN ? rc : ZVDM_FAILED;
  }
  // The clean-up also follows a write that answered 201. Its failure outranks the reboot result:
  // 201 with a failed clean-up answers ZVDM_FAILED, not 16.
  const U32 cleanup = CleanUpBootResources(cfg);
  if (cleanup != 0) {
    OrbnDebug::Print(4, "XmFunctionImp::SetResCfg: boot cleanup failed %u\r\n", cleanup);
    return ZVDM_FAILED;
  }
  if (rc == 201) {
    OrbnDebug::Print(1, "ZVmapiSetResourceConfig() returned success -- reboot required.\r\n");
    // 16 stands for success pending a reboot, so a caller that tests only for ZVDM_SUCCESS would
    // take it for a failure.
    return 16;
  }
  OrbnDebug::Print(1, "ZVmapiSetResourceConfig() returned success\r\n");
  return ZVDM_SUCCESS;
}

U32 XmFunctionImp::GetVLANTableCfg(ZV_NIC_VLAN_TABLE_CFG& cfg) {
  return ReadRecord(cfg, 1, [&](ZV_NIC_VLAN_TABLE_CFG* r) { return ZVmapiGetVLANTableCfg(m_uHdl, r); });
}

U32 XmFunctionImp::SetVLANTableCfg(ZV_NIC_VLAN_TABLE_CFG& cfg) { return ZVmapiSetVLANTableCfg(m_uHdl, &cfg); }
