// The adapter configuration fronts: they check, pick the family operation and pass its
// status through.
#include "zv_config_fronts.h"

#include "zv_front_kinds.h"
#include "zv_started.h"
#include "zvmapi_devinfo.h"
#include "zv_family.h"
#include "zvmapi_instance.h"
#include "zvmapi_lock.h"

using zvfront::enter;
using zvfront::FamilyOp;
using zvfront::noFamily;

namespace {

// Splits the 867XX family in two: the fronts below choose between two sets of operations by this
// flag.
bool kiteP(const ADAPTER_INFO &r) { return (r.flags & ZVMAPI_ZVM867XX_KITEPDEVICE) != 0; }

// A plain front on the physical list: `run(record)` picks and runs the family operation.
template <typename Run>
ZV_STATUS plainFamily(const char *front, U32 handle, Run run) {
  ZV_STATUS st;
  ADAPTER_INFO *r = zvfront::plain(front, handle, ZV_LIST_PHY, &st);
  // A null record means the lookup has already put the reason in `st`, which goes to the caller
  // unchanged.
  if (!r) return st;
  return zvfront::finish(front, run(*r));
}

// The resource fronts: the record and its version come before the family.
template <typename Op>
ZV_STATUS resourceFront(const char *front, const char *opName, U32 handle, ZV_RES_CFG *p, Op op) {
  // The handle is resolved before the record is looked at, so a bad handle together with a null
  // record reports the handle's error. The other helpers that take a record test it first.
  enter(front);
  ZV_STATUS st;
  ADAPTER_INFO *r = zvfront::plain(front, handle, ZV_LIST_PHY, &st);
  if (!r) return st;
  if (!p) {
    LogMsg(ZVMAPI_LOG_DEBUG, "%s() pResCfg == NULL, return ZVMAPI_INVALID_PARAMETER\r\n", front);
    return ZVMAPI_INVALID_PARAMETER;
  }
  // Only record version 3 is accepted, for reading and writing alike, so the caller must fill in
  // the field before either call.
  if (p->version != 3) {
    LogMsg(ZVMAPI_LOG_DEBUG, "%s() invalid version of pResCfg %u, return ZVMAPI_UNSUPPORTED_VERSION\r\n", front,
           (unsigned)p->version);
    return ZVMAPI_UNSUPPORTED_VERSION;
  }
  // This family gets its own status, distinct from the one for other unsupported adapters, so
  // callers can tell the two apart.
  if (r->adapter.nic_type == ZV_NIC_7412) return ZVMAPI_FEATURE_NOT_AVAILABLE;
  if (r->adapter.nic_type != ZV_NIC_86531) return zvfront::notSupported(front);
  return zvfront::result(front, opName, op(r, p));
}

// The 86531-only on-demand fronts: a record, the lock, then the family.
template <typename Rec, typename Op>
ZV_STATUS only86531(const char *front, const char *opName, U32 handle, Rec *rec, Op op) {
  // `op` must accept the adapter and the record and return a status. `opName` travels with that
  // status in the FamilyOp, so it has to name the same function.
  enter(front);
  if (!rec) return ZVMAPI_INVALID_PARAMETER;
  return zvfront::lockThenFamily(front, handle, [&](ADAPTER_INFO &s) {
    // The operation runs only for the matching family; other adapters yield noFamily() and the
    // record is not touched.
    return s.adapter.nic_type == ZV_NIC_86531 ? FamilyOp{opName, op(&s, rec)} : noFamily();
  });
}

// The SR-IOV switch and virtual-function fronts (86531 family only).
template <typename Run>
ZV_STATUS sriovFront(const char *front, U32 handle, Run run) {
  // Has no record check of its own: the pointers of the fronts built on it go to the family
  // operation as the caller gave them.
  enter(front);
  return plainFamily(front, handle, [&](ADAPTER_INFO &r) {
    return r.adapter.nic_type == ZV_NIC_86531 ? run(r) : noFamily();
  });
}

// The LLDP and DCBX fronts: the record before the library state.
template <typename Run>
ZV_STATUS dcbxFront(const char *front, const void *rec, bool with867xx, Run run, U32 handle) {
  // `with867xx` widens the front to the 867XX family. The record is tested only for null here, so
  // its contents are left to the operation.
  enter(front);
  if (!rec) return ZVMAPI_INVALID_PARAMETER;
  return plainFamily(front, handle, [&](ADAPTER_INFO &r) {
    const U32 t = r.adapter.nic_type;
    return t == ZV_NIC_86531 || (with867xx && t == ZV_NIC_867XX) ? run(r) : noFamily();
  });
}

}  // namespace

extern "C" {

ZV_STATUS ZVmapiGetResourceConfig(U32 handle, ZV_RES_CFG *p) {
  return resourceFront("ZVmapiGetResourceConfig", "Get86531ResCfg", handle, p, Get86531ResCfg);
}

ZV_STATUS ZVmapiSetResourceConfig(U32 handle, ZV_RES_CFG *p) {
  return resourceFront("ZVmapiSetResourceConfig", "Set86531ResCfg", handle, p, Set86531ResCfg);
}

ZV_STATUS ZVmapiGetNicPartCfg(U32 handle, ZV_NIC_PART_CFG *p) {
  return only86531("ZVmapiGetNicPartCfg", "Get86531NicPartCfg", handle, p, Get86531NicPartCfg);
}

ZV_STATUS ZVmapiSetNicPartCfg(U32 handle, ZV_NIC_PART_CFG *p) {
  return only86531("ZVmapiSetNicPartCfg", "Set86531NicPartCfg", handle, p, Set86531NicPartCfg);
}

ZV_STATUS ZVmapiGetNicPartCfgStored(U32 handle, BOOL *pStored) {
  // The output is a single BOOL, not a record, but it passes through the same null check.
  return only86531("ZVmapiGetNicPartCfgStored", "Get86531NicPartStored", handle, pStored, Get86531NicPartStored);
}

ZV_STATUS ZVmapiConfigNicPartMAC(U32 handle) {
  enter("ZVmapiConfigNicPartMAC");
  // Calls lockThenFamily directly, because only86531 insists on a record and this operation has
  // none.
  return zvfront::lockThenFamily("ZVmapiConfigNicPartMAC", handle, [](ADAPTER_INFO &s) {
    return s.adapter.nic_type == ZV_NIC_86531 ? ZV_CALL(ConfigNicPartMAC, &s) : noFamily();
  });
}

ZV_STATUS ZVmapiGetVLANTableCfg(U32 handle, ZV_NIC_VLAN_TABLE_CFG *p) {
  return only86531("ZVmapiGetVLANTableCfg", "Get86531NicVLanCfg", handle, p, Get86531NicVLanCfg);
}

ZV_STATUS ZVmapiSetVLANTableCfg(U32 handle, ZV_NIC_VLAN_TABLE_CFG *p) {
  return only86531("ZVmapiSetVLANTableCfg", "Set86531NicVLanCfg", handle, p, Set86531NicVLanCfg);
}

ZV_STATUS ZVmapiGetExtVPD(U32 handle, U8 *pBuf, U32 *pLen) {
  enter("ZVmapiGetExtVPD");
  // Only the length pointer is required. A null `pBuf` is passed on to the family operation.
  if (!pLen) return ZVMAPI_INVALID_PARAMETER;
  return zvfront::lockThenFamily("ZVmapiGetExtVPD", handle, [&](ADAPTER_INFO &s) {
    switch (s.adapter.nic_type) {
      case ZV_NIC_HR3: return ZV_CALL(Get6830ExtVpd, &s, pBuf, pLen);
      case ZV_NIC_86531: return ZV_CALL(Get86531ExtVpd, &s, pBuf, pLen);
      default: return noFamily();
    }
  });
}

ZV_STATUS ZVmapiSetExtVPD(U32 handle, U8 *pBuf, U32 uLen) {
  enter("ZVmapiSetExtVPD");
  if (!pBuf || uLen == 0) return ZVMAPI_INVALID_PARAMETER;
  // The length must be a multiple of four, and this is tested before any device is locked: 6 is
  // refused, 8 goes on.
  if (uLen % 4) {
    LogMsg(ZVMAPI_LOG_DEBUG, "ZVmapiSetExtVPD() invalid 'uLen' %lu\r\n", (unsigned long)uLen);
    return ZVMAPI_INVALID_PARAMETER;
  }
  return zvfront::lockThenFamily("ZVmapiSetExtVPD", handle, [&](ADAPTER_INFO &s) {
    switch (s.adapter.nic_type) {
      case ZV_NIC_HR3: return ZV_CALL(Set6830ExtVpd, &s, pBuf, uLen);
      case ZV_NIC_86531: return ZV_CALL(Set86531ExtVpd, &s, pBuf, uLen);
      default: return noFamily();
    }
  });
}

ZV_STATUS ZVmapiGetNivCfg(U32 handle, ZV_NIV_CFG *p) {
  return only86531("ZVmapiGetNivCfg", "Get86531NivCfg", handle, p, Get86531NivCfg);
}

ZV_STATUS ZVmapiSetNivCfg(U32 handle, ZV_NIV_CFG *p) {
  return only86531("ZVmapiSetNivCfg", "Set86531NivCfg", handle, p, Set86531NivCfg);
}

ZV_STATUS ZVmapiGetNivPortProfile(U32 handle, ZV_NIV_PORT_PROFILES_CFG *p) {
  return only86531("ZVmapiGetNivPortProfile", "GetNivPortProfile", handle, p, GetNivPortProfile);
}

ZV_STATUS ZVmapiGetFLRCfg(U32 handle, U32 *pFLRCfg) {
  return only86531("ZVmapiGetFLRCfg", "Get86531FLRCfg", handle, pFLRCfg, Get86531FLRCfg);
}

ZV_STATUS ZVmapiSetFLRCfg(U32 handle, U32 uFLRCfg) {
  // The value is passed by copy, so there is no pointer to check and no range test here.
  enter("ZVmapiSetFLRCfg");
  return zvfront::lockThenFamily("ZVmapiSetFLRCfg", handle, [&](ADAPTER_INFO &s) {
    return s.adapter.nic_type == ZV_NIC_86531 ? ZV_CALL(Set86531FLRCfg, &s, uFLRCfg) : noFamily();
  });
}

ZV_STATUS ZVmapiGetDcbNvramCfg(U32 handle, ZV_DCB_NVRAM_CFG *p) {
  enter("ZVmapiGetDcbNvramCfg");
  if (!p) return ZVMAPI_INVALID_PARAMETER;
  return plainFamily("ZVmapiGetDcbNvramCfg", handle, [&](ADAPTER_INFO &r) {
    switch (r.adapter.nic_type) {
      case ZV_NIC_86531: return ZV_CALL(GetDcbNvramCfg, &r, p);
      // Both halves of the 867XX family are served, each by its own reader, and the flag decides
      // which.
      case ZV_NIC_867XX: return kiteP(r) ? ZV_CALL(GetKitePDcbNvramCfg, &r, p) : ZV_CALL(Get867XXDcbNvramCfg, &r, p);
      default: return noFamily();
    }
  });
}

ZV_STATUS ZVmapiSetDcbNvramCfg(U32 handle, ZV_DCB_NVRAM_CFG *p) {
  const char *front = "ZVmapiSetDcbNvramCfg";
  enter(front);
  if (!p) return ZVMAPI_INVALID_PARAMETER;
  ZV_STATUS st;
  // Does the lookup itself where the get front uses plainFamily, because the status needs its own
  // logging below.
  ADAPTER_INFO *r = zvfront::plain(front, handle, ZV_LIST_PHY, &st);
  if (!r) return st;
  // Only a starting value: each case that reaches the code below replaces it, and the default case
  // returns.
  FamilyOp op = noFamily();
  switch (r->adapter.nic_type) {
    case ZV_NIC_86531: op = ZV_CALL(SetDcbNvramCfg, r, p); break;
    // Both halves can return 201, but the check below treats it as success only for adapters
    // without the flag.
    case ZV_NIC_867XX: op = kiteP(*r) ? ZV_CALL(SetKitePDcbNvramCfg, r, p) : ZV_CALL(Set867XXDcbNvramCfg, r, p); break;
    default: return zvfront::notSupported(front);
  }
  // 201 is success too: the new setting takes effect at the next boot.
  if (op.st == ZVMAPI_OK || (op.st == ZVMAPI_REBOOT_REQUIRED && !kiteP(*r))) {
    LogMsg(ZVMAPI_LOG_INFO, "ZVmapiSetDcbNvramCfg() return %lu\r\n", (unsigned long)op.st);
    return op.st;
  }
  // Only the log differs from the branch above, as the caller gets the operation's status either
  // way. For an adapter with the flag, 201 is logged here.
  LogMsg(ZVMAPI_LOG_DEBUG, "%s() %s() failed (%lu)", front, op.name, (unsigned long)op.st);
  return op.st;
}

ZV_STATUS ZVmapiGetSRIOVforSF(U32 handle, U32 *pSriov, U32 *pNumOfVF) {
  enter("ZVmapiGetSRIOVforSF");
  // Both outputs are required, even if the caller wants just one of the values.
  if (!pSriov || !pNumOfVF) return ZVMAPI_INVALID_PARAMETER;
  return plainFamily("ZVmapiGetSRIOVforSF", handle, [&](ADAPTER_INFO &r) {
    switch (r.adapter.nic_type) {
      case ZV_NIC_86531: return ZV_CALL(GetSRIOVforSF, &r, pSriov, pNumOfVF);
      case ZV_NIC_867XX:
        return kiteP(r) ? ZV_CALL(GetSRIOVforSFKiteP, &r, pSriov, pNumOfVF)
                        : ZV_CALL(GetSRIOVforSF867XX, &r, pSriov, pNumOfVF);
      default: return noFamily();
    }
  });
}

ZV_STATUS ZVmapiSetSRIOVforSF(U32 handle, U32 uSriov, U32 uNumOfVF) {
  enter("ZVmapiSetSRIOVforSF");
  // The two numbers reach the family operation as given, without a range check here.
  return plainFamily("ZVmapiSetSRIOVforSF", handle, [&](ADAPTER_INFO &r) {
    switch (r.adapter.nic_type) {
      case ZV_NIC_86531: return ZV_CALL(SetSRIOVforSF, &r, uSriov, uNumOfVF);
      case ZV_NIC_867XX:
        return kiteP(r) ? ZV_CALL(SetKitePSRIOVforSF, &r, uSriov, uNumOfVF)
                        : ZV_CALL(Set867XXSRIOVforSF, &r, uSriov, uNumOfVF);
      default: return noFamily();
    }
  });
}

ZV_STATUS ZVmapiGetSRIOVSwitchInfo(U32 handle, ZV_SRIOV_SWITCH_INFO *p) {
  // A null `p` is not caught on this path; it reaches GetSRIOVSwitchInfo.
  return sriovFront("ZVmapiGetSRIOVSwitchInfo", handle, [&](ADAPTER_INFO &r) { return ZV_CALL(GetSRIOVSwitchInfo, &r, p); });
}

ZV_STATUS ZVmapiGetSRIOVSwitchStats(U32 handle, ZV_SRIOV_SWITCH_STATS *p) {
  return sriovFront("ZVmapiGetSRIOVSwitchStats", handle,
                    [&](ADAPTER_INFO &r) { return ZV_CALL(GetSRIOVSwitchStats, &r, p); });
}

ZV_STATUS ZVmapiGetSRIOVVFInfo(U32 handle, U32 *pNumBuf, ZV_SRIOV_VF_INFO *pVFInfo) {
  // `pNumBuf` is handed over as a pointer, so the operation can both read and change the count;
  // the statistics front below passes its count by value.
  return sriovFront("ZVmapiGetSRIOVVFInfo", handle,
                    [&](ADAPTER_INFO &r) { return ZV_CALL(GetSRIOVVFInfo, &r, pNumBuf, pVFInfo); });
}

ZV_STATUS ZVmapiGetSRIOVVFStats(U32 handle, ZV_SRIOV_SWITCH_STATS *pCur, U32 uNumBuf, ZV_SRIOV_VF_STATS *pVFStats) {
  return sriovFront("ZVmapiGetSRIOVVFStats", handle,
                    [&](ADAPTER_INFO &r) { return ZV_CALL(GetSRIOVVFStats, &r, pCur, uNumBuf, pVFStats); });
}

ZV_STATUS ZVmapiGetSRIOVVFVC(U32 handle, ZV_ADAPTER_INFO_EX *pNicInfoEx, U32 *val) {
  enter("ZVmapiGetSRIOVVFVC");
  // On success the global lock is held from here until the searches are done, because they walk
  // the shared adapter lists. The early return belongs to the case where the lock was not kept.
  if (!zvLockIfStarted()) {
    LogMsg(ZVMAPI_LOG_DEBUG, "ZVmapiGetSRIOVVFVC() return ZVMAPI_ZVMAPI_NOT_INITIALIZED");
    return ZVMAPI_ZVMAPI_NOT_INITIALIZED;
  }
  ADAPTER_INFO snap;
  // The match is copied into `snap`, so nothing below depends on the list entry after the lock is
  // released.
  bool found = FindAdapter(handle, xmapi.phy_list_head, &snap) != nullptr;
  // Storage children only for a caller whose record knows them.
  if (!found && pNicInfoEx && pNicInfoEx->version > 8)
    found = FindAdapter(handle, xmapi.iscsi_list_head, &snap) || FindAdapter(handle, xmapi.fcoe_list_head, &snap);
  // One release serves both outcomes, found or not, so it must stay ahead of the test that
  // follows.
  LockLeave(xmapi.global_lock);
  if (!found) {
    LogMsg(ZVMAPI_LOG_INFO, "ZVmapiGetSRIOVVFVC(): invalid adapter handle");
    return 4;
  }
  // Tested after the search, so an unknown handle with a null `val` returns 4 and not the
  // parameter error.
  if (!val) return ZVMAPI_INVALID_PARAMETER;
  // The chip is read on the copy, without the library lock.
  int n = 0;
  // Starts from 0, so the caller gets 0 if the helper leaves the count unset.
  get_num_vf_vc(&snap, &n);
  *val = (U32)n;
  LogMsg(ZVMAPI_LOG_INFO, "ZVmapiGetSRIOVVFVC() return ZVMAPI_OK");
  return ZVMAPI_OK;
}

ZV_STATUS ZVmapiGetLldpParams(U32 handle, ZV_LLDP_PARAMS *p) {
  // 86531 only: the `false` keeps the 867XX family out.
  return dcbxFront("ZVmapiGetLldpParams", p, false, [&](ADAPTER_INFO &r) { return ZV_CALL(GetLldpParams, &r, p); },
                   handle);
}

ZV_STATUS ZVmapiGetDcbxParams(U32 handle, ZV_DCBX_PARAMS *p) {
  // Of the fronts built on dcbxFront, this is the one that passes `true` and so also serves 867XX
  // adapters. The configuration fronts below stay with 86531.
  return dcbxFront("ZVmapiGetDcbxParams", p, true, [&](ADAPTER_INFO &r) { return ZV_CALL(GetDcbxParams, &r, p); },
                   handle);
}

ZV_STATUS ZVmapiGetDcbxCfgParams(U32 handle, ZV_DCBX_PARAMS *p) {
  return dcbxFront("ZVmapiGetDcbxCfgParams", p, false,
                   [&](ADAPTER_INFO &r) { return ZV_CALL(GetDcbxCfgParams, &r, p); }, handle);
}

ZV_STATUS ZVmapiSetDcbxCfgParams(U32 handle, ZV_DCBX_PARAMS *p) {
  return dcbxFront("ZVmapiSetDcbxCfgParams", p, false,
                   [&](ADAPTER_INFO &r) { return ZV_CALL(SetDcbxCfgParams, &r, p); }, handle);
}

ZV_STATUS ZVmapiCommitDcbxCfgParams(U32 handle, ZV_DCBX_PARAMS *p) {
  return dcbxFront("ZVmapiCommitDcbxCfgParams", p, false,
                   [&](ADAPTER_INFO &r) {
                     // Begins as "down", so an interface whose state is not filled in counts as
                     // not loaded.
                     U32 up = 0;
                     GetIfconfigInfo(zvfront::svc(&r), &up);
                     // The commit receives this same record, so the driver state must be refreshed
                     // before the call; otherwise it would see the value left from an earlier
                     // look. The status of the interface query is not examined.
                     r.adapter.driver_loaded = up;
                     return ZV_CALL(CommitDcbxCfgParams, &r, p);
                   },
                   handle);
}

// These four entry points touch none of their arguments: they check no handle, write no output and
// return the same status whether or not the library is started.
ZV_STATUS ZVmapiGetISCSIConfig2(U32, ZVMAPI_ISCSI_CONFIG_LNX *, U32 *) { return ZVMAPI_FEATURE_NOT_AVAILABLE; }
ZV_STATUS ZVmapiSetISCSIConfig2(U32, ZVMAPI_ISCSI_CONFIG_LNX *, U32) { return ZVMAPI_FEATURE_NOT_AVAILABLE; }
ZV_STATUS ZVmapiGetISCSIRuntimeIPCount(ZV_ISCSI_IP_COUNT *, U32) { return ZVMAPI_FEATURE_NOT_AVAILABLE; }
ZV_STATUS ZVmapiGetISCSIRuntimeIP(ZV_ISCSI_IPV4_RT **, U32, ZV_ISCSI_IPV6_RT **, U32) {
  return ZVMAPI_FEATURE_NOT_AVAILABLE;
}

}  // extern "C"
