// The 867xx fronts: firmware inventory, partitioning, transceiver pages, the secure NVM
// upgrade start and the NVM configuration options, with the choice between the per-option
// driver path and the stored-image path.
#include "zv_advparam.h"
#include "zv_config_fronts.h"
#include "zv_front_kinds.h"
#include "zv_family.h"

using zvfront::enter;
using zvfront::FamilyOp;
using zvfront::noFamily;
using zvfront::notSupported;
using zvfront::svc;

namespace {

// Turns the exported 867xx calls into calls of the family layer. Three templates, partition,
// upgradeStart and options, each fix an order of checks, and the exported functions supply the
// names and the operations to run. That order decides which error a caller sees when several
// apply. For the NVM options imagePath chooses between the driver and the stored image, and
// ZVmapiGetConfigMethod reports the same choice, so its answer matches the path the option fronts
// take.
constexpr ZV_STATUS kKeyWrite = 91;

bool kiteP(const ADAPTER_INFO &r) { return (r.flags & ZVMAPI_ZVM867XX_KITEPDEVICE) != 0; }

// Whether the NVM options of the function are edited in the stored image (Wren functions,
// and Kite functions whose driver predates the per-option requests) rather than through
// the driver.
bool imagePath(const char *front, ADAPTER_INFO *s) {
  U32 support = 0;
  // Tested before the Kite flag, so a function with both flags uses the stored image whatever its
  // driver version.
  if (s->flags & ZVMAPI_ZVM867XX_WRENDEVICE) {
    if (s->flags & ZVMAPI_ZVM867XX_KITEDEVICE) zv_chk_drvr_for_nvm_cfg(s, &support);
    LogMsg(ZVMAPI_LOG_INFO, "%s() WREN device: LEGACY MODE", front);
    return true;
  }
  if (s->flags & ZVMAPI_ZVM867XX_KITEDEVICE) {
    // Here a support of 1 means the driver is too old for per-option requests: 3.49 takes the
    // image path, 3.50 the driver path. A failed check counts as not legacy.
    bool legacy = zv_chk_drvr_for_nvm_cfg(s, &support) == ZVMAPI_OK && support == 1;
    LogMsg(ZVMAPI_LOG_INFO, "%s() KITE device%s", front, legacy ? ": LEGACY MODE" : "");
    return legacy;
  }
  LogMsg(ZVMAPI_LOG_INFO, "%s() per-option device", front);
  return false;
}

// The partitioning fronts: the record, the lock, the family, then the path by kind.
template <typename KiteP, typename Image>
ZV_STATUS partition(const char *front, U32 handle, ZV_867XX_NIC_PART_CFG *p, const char *kiteName, KiteP kite,
                    const char *imageName, Image image) {
  enter(front);
  // Refused before the handle is looked up, so a null record wins over a bad handle.
  if (!p) return ZVMAPI_INVALID_PARAMETER;
  return zvfront::lockThenFamily(front, handle, [&](ADAPTER_INFO &s) {
    if (s.adapter.nic_type != ZV_NIC_867XX) return noFamily();
    // Only the chosen operation runs. Its name travels with its status, so that the result can be
    // tied to the path taken.
    return kiteP(s) ? FamilyOp{kiteName, kite(&s, p)} : FamilyOp{imageName, image(&s, p)};
  });
}

// The secure upgrade start: the caller's diagnostic mode, the key, then the family.
template <typename Begin>
ZV_STATUS upgradeStart(const char *front, const char *opName, U32 handle, const char *pChk, Begin begin) {
  enter(front);
  ADAPTER_INFO snap;
  // Fills the snapshot used by the family test and the operation below, so nothing may read it
  // before this succeeds.
  ZV_STATUS st = ValidateDiag(handle, &snap);
  if (st != ZVMAPI_OK) return st;
  // The key comes before the family test: a wrong key on an adapter of another family is reported
  // as a key error.
  st = zv_front_check_key_traced(front, pChk, kKeyWrite, "No write priviledge to EEPROM", nullptr);
  if (st != ZVMAPI_OK) return st;
  if (snap.adapter.nic_type != ZV_NIC_867XX) return ZVMAPI_NOT_SUPPORTED_NIC;
  return zvfront::result(front, opName, begin(svc(&snap)));
}

// The option-list fronts: the caller's diagnostic mode, the front's own checks (`pre` true:
// the front ends with *st), the family, then the path.
bool goOn(ADAPTER_INFO *, ZV_STATUS *) { return false; }

// The list type is a template parameter, so the value records and the length records go through
// the same sequence of checks.
template <typename List, typename KiteP, typename Image, typename Pre>
ZV_STATUS options(const char *front, U32 handle, U32 count, List *list, const char *kiteName, KiteP kite,
                  const char *imageName, Image image, Pre pre) {
  enter(front);
  ADAPTER_INFO snap;
  ZV_STATUS st = ValidateDiag(handle, &snap);
  if (st != ZVMAPI_OK) return st;
  // Runs before the family test, which lets ZVmapiSetNvmCFGOptions restore the defaults on other
  // families too. When it returns true, the status is final, success included.
  if (pre(&snap, &st)) return st;
  if (snap.adapter.nic_type != ZV_NIC_867XX) return notSupported(front);
  // Both paths take the same arguments, and only the selected one is called.
  FamilyOp op = imagePath(front, &snap) ? FamilyOp{imageName, image(&snap, count, list)}
                                        : FamilyOp{kiteName, kite(&snap, count, list)};
  return zvfront::result(front, op.name, op.st);
}

}  // namespace

extern "C" {

ZV_STATUS ZVmapiGet867XXFwInfo(U32 handle, ZV_FW_INFO_867XX *p) {
  return zvfront::familyThenLock("ZVmapiGet867XXFwInfo", "Get867XXFwInfo", handle, ZV_NIC_867XX, p, Get867XXFwInfo);
}

ZV_STATUS ZVmapiGet867XXFwInfoEx(U32 handle, ZV_FW_INFO_867XX_EX *p) {
  return zvfront::familyThenLock("ZVmapiGez238ZDPjTfpdQd", "Gez238ZDPjTfpdQd", handle, ZV_NIC_867XX, p,
                                 Get867XXFwInfoEx);
}

ZV_STATUS ZVmapiGet867XXNicPartCfg(U32 handle, ZV_867XX_NIC_PART_CFG *p) {
  // KiteP functions get their own partitioning call; the other 867xx functions use the common one.
  return partition("ZVmapiGet867XXNicPartCfg", handle, p, "GetKitePNicPartCfg", GetKitePNicPartCfg,
                   "Get867XXNicPartCfg", Get867XXNicPartCfg);
}

ZV_STATUS ZVmapiSet867XXNicPartCfg(U32 handle, ZV_867XX_NIC_PART_CFG *p) {
  return partition("ZVmapiSet867XXNicPartCfg", handle, p, "SetKitePNicPartCfg", SetKitePNicPartCfg,
                   "Set867XXNicPartCfg", Set867XXNicPartCfg);
}

ZV_STATUS ZVmapiGetDecodedSFPData(U32 handle, ZV_DMIDATA *pData) {
  const char *front = "ZVmapiGetDecodedSFPData";
  enter(front);
  ZV_STATUS st;
  // A null result means the lookup has already put the reason in st.
  ADAPTER_INFO *r = zvfront::plain(front, handle, ZV_LIST_PHY, &st);
  if (!r) return st;
  if (r->adapter.nic_type != ZV_NIC_867XX) return notSupported(front);
  return zvfront::result(front, "B4_SFP_Decode_Cmd", B4_SFP_Decode_Cmd(r, pData));
}

ZV_STATUS ZVmapiSecureNvmUpgradeStart(U32 handle, U32 command, const char *pChk) {
  // Capturing the command by reference works because upgradeStart calls the lambda before it
  // returns.
  return upgradeStart("ZVmapiSecureNvmUpgradeStart", "secure_nvm_upgrade_begin", handle, pChk,
                      [&](const char *dev) { return secure_nvm_upgrade_begin(dev, command); });
}

ZV_STATUS ZVmapiSecureNvmUpgradeStartEx(U32 handle, ZV_NVM_UPG_START_EX command, const char *pChk) {
  return upgradeStart("ZVmapiSecureNvmUpgradeStartEx", "secure_nvm_upgrade_begin_ex", handle, pChk,
                      [&](const char *dev) { return secure_nvm_upgrade_begin_ex(dev, command); });
}

ZV_STATUS ZVmapiGetNvmCFGOptions(U32 handle, U32 option_count, ZV_NVM_CFG_OPTION *NvmCFg) {
  return options("ZVmapiGetNvmCFGOptions", handle, option_count, NvmCFg, "zv_kitep_get_nvm_cfg_list",
                 zv_kitep_get_nvm_cfg_list, "zv_legacy_get_nvm_cfg_list", zv_legacy_get_nvm_cfg_list, goOn);
}

ZV_STATUS ZVmapiGetNvmCFGOptionsLength(U32 handle, U32 option_count, ZV_NVM_CFG_OPTION_LENGTH *NvmCFg) {
  return options("ZVmapiGetNvmCFGOptionsLength", handle, option_count, NvmCFg,
                 "zv_kitep_get_nvm_cfg_option_length_list", zv_kitep_get_nvm_cfg_option_length_list,
                 "zv_legacy_get_nvm_cfg_length_list", zv_legacy_get_nvm_cfg_length_list, goOn);
}

ZV_STATUS ZVmapiSetNvmCFGOptions(U32 handle, U32 option_count, ZV_NVM_CFG_OPTION *NvmCFg) {
  // A single record asking for the factory defaults restores them, on any family, when the
  // driver can; no option is written either way.
  auto defaults = [&](ADAPTER_INFO *s, ZV_STATUS *st) {
    *st = ZVMAPI_INVALID_PARAMETER;
    // Tested first because the lines below read record 0.
    if (!NvmCFg) return true;
    // With a count of 0 record 0 is not touched, and the trace shows 0 for it.
    LogMsg(ZVMAPI_LOG_INFO, "option_count %u NvmCFg[0].default_cfg %u \n", (unsigned)option_count,
           option_count ? (unsigned)NvmCFg[0].default_cfg : 0u);
    // Returning false goes on to the normal write, and the status set above is then ignored. Two
    // records, the first asking for defaults, also take that route.
    if (option_count != 1 || NvmCFg[0].default_cfg != 1) return false;
    U32 support = 0;
    // Support becomes 1 only for drivers newer than 3.50.10.
    zv_chk_drvr_for_nvm_default_restore(s, &support);
    if (support != 1) {
      LogMsg(ZVMAPI_LOG_INFO, "Default NVM CFG RESTORE returns ZVMAPI_FEATURE_NOT_AVAILABLE");
      *st = ZVMAPI_FEATURE_NOT_AVAILABLE;
      return true;
    }
    *st = zv_kitep_restore_nvm_cfg_default(s);
    LogMsg(ZVMAPI_LOG_INFO, "Default NVM CFG RESTORE returns %u\n", (unsigned)*st);
    // Ends the front with the status of the restore, whether it worked or not.
    return true;
  };
  return options("ZVmapiSetNvmCFGOptions", handle, option_count, NvmCFg, "zv_kitep_set_nvm_cfg_list",
                 zv_kitep_set_nvm_cfg_list, "zv_legacy_set_nvm_cfg_list", zv_legacy_set_nvm_cfg_list, defaults);
}

ZV_STATUS ZVmapiGetConfigMethod(U32 handle, U32 *val) {
  const char *front = "ZVmapiGetConfigMethod";
  enter(front);
  ZV_STATUS st;
  ADAPTER_INFO snap;
  if (!zv_front_lookup(front, handle, ZV_LIST_PHY, &snap, &st)) return st;
  // Checked after the lookup, so a bad handle is reported ahead of a null pointer. Adapters of
  // other families get the image method without a call to imagePath.
  if (!val) return ZVMAPI_INVALID_PARAMETER;
  *val = snap.adapter.nic_type == ZV_NIC_867XX && !imagePath(front, &snap) ? ZV_CONFIG_METHOD_OPTIONS
                                                                            : ZV_CONFIG_METHOD_IMAGE;
  return ZVMAPI_OK;
}

}  // extern "C"
