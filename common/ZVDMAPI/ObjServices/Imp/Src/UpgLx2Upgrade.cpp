// The upgrade command of the bridge: its option words, the family gates, the image/device
// checks, the backup dump and the restore from it, the CRC checks around a multi-boot
// upgrade with the repairs of listed boards, and the hand-over to "_upgrade".
#include <stdio.h>
#include <string.h>
#include <sys/stat.h>

#include <memory>
#include <string>
#include <vector>

#include "FilterDevices.h"
#include "FwUpgErrCodes.h"
#include "OrbnDebug.h"
#include "OrbnStringT.h"
#include "UpgLx2Wrapper.h"
#include "Vrn2Helper.h"
#include "fwupg_files.h"
#include "zv_config_fronts.h"
#include "zv_ids.h"
#include "zv_nvram_fronts.h"
#include "zv_nvram_watch.h"
#include "zvmapi_status.h"
#include "FwUpgLx2.h"
#include "common_nvm_manager.h"
#include "zvos.h"

using FwupgLx2CMPI::FilterDevices;

namespace {

const U32 kNicType7412 = 4, kNicType86531 = 5, kNicType867xx = 6;
const U32 kCrcFailed = 21, kImageCrcError = 103, kSameOrOlder = 35, kRestored = 138, kRestoreFailed = 140;
const U32 kNotApplicable = 3;

// The 867xx boards of one OEM whose storage boot blocks a multi-boot upgrade rewrites when the
// NVRAM CRCs do not hold: the maker's four 867xx devices, each on four of the OEM's boards.
struct RepairRow {
  U32 vid, did, svid, sdid;
};
#define KESSA_BOARDS(did) \
  {ZV_VID_MAKER, did, ZV_VID_KESSA, 0x0250}, {ZV_VID_MAKER, did, ZV_VID_KESSA, 0x0251}, \
      {ZV_VID_MAKER, did, ZV_VID_KESSA, 0x0252}, {ZV_VID_MAKER, did, ZV_VID_KESSA, 0x0253}
const RepairRow auto_crc_kessa_storage_blk_fix_adapters[16] = {KESSA_BOARDS(0x8070), KESSA_BOARDS(0x8080),
                                                              KESSA_BOARDS(0x8084), KESSA_BOARDS(0x8090)};
#undef KESSA_BOARDS

U32 nicType() { return g_AdapterInfoEx.adap_info.nic_type; }
U32 handle() { return g_AdapterInfoEx.adap_info.handle; }

int refuse(U32 code) {
  internal_error_handler(code);
  return TCL_ERROR;
}

bool exists(const std::string &path) {
  struct stat st;
  return zvos_lstat(path.c_str(), &st) == 0;
}

std::string joined(const std::vector<std::string> &words) {
  std::string t;
  for (const std::string &w : words) t += (t.empty() ? "" : " ") + w;
  return t;
}

int evalLogged(Tcl_Interp *interp, const std::vector<std::string> &words) {
  const std::string text = joined(words);
  OrbnDebug::Print(4, "FWUPG_Upgrade_Cmd() calling [%s].\n", text.c_str());
  int rc = EvalWords(interp, words);
  OrbnDebug::Print(4, "FWUPG_Upgrade_Cmd() [%s] returned %d.\n", text.c_str(), rc);
  return rc;
}

// The CRC check's own answer: 1 when it found a mismatch (21 or 103).
bool crcMismatch(int rc) { return rc == 1 && (g_uUpgRetCode == kCrcFailed || g_uUpgRetCode == kImageCrcError); }

// Rewrites a storage boot block as it reads (less its check word), as the listed boards need.
void rewriteBlock(const char *what, ZV_STATUS (*get)(U32, U8 *, U32 *), ZV_STATUS (*set)(U32, U8 *, U32)) {
  U32 length = 0;
  if (get(handle(), nullptr, &length) != 0 || length < 4) {
    OrbnDebug::Print(4, "%s(): reading the %s block length failed\n", __func__, what);
    return;
  }
  std::vector<U8> block(length);
  if (get(handle(), block.data(), &length) != 0 || length < 4) {
    OrbnDebug::Print(4, "%s(): reading the %s block failed\n", __func__, what);
    return;
  }
  if (set(handle(), block.data(), length - 4) != 0) OrbnDebug::Print(4, "%s(): writing the %s block failed\n", __func__, what);
  Vrn2Helper::DropReadCache();
}

void repairKessaStorageBlocks() {
  const ZV_ADAPTER_INFO_EX &a = g_AdapterInfoEx;
  for (const RepairRow &r : auto_crc_kessa_storage_blk_fix_adapters) {
    if (r.vid != a.vendor_id || r.did != a.device_id || r.svid != a.subsystem_vendor_id || r.sdid != a.subsystem_id)
      continue;
    ZV_FW_INFO_867XX info;
    memset(&info, 0, sizeof info);
    info.version = 1;
    if (ZVmapiGet867XXFwInfo(handle(), &info) != 0) continue;
    info.wbi_ver[sizeof info.wbi_ver - 1] = 0;
    int major = 0, minor = 0, build = 0;
    sscanf(reinterpret_cast<char *>(info.wbi_ver), "%d.%d.%d", &major, &minor, &build);
    const bool affected = major == 8 && ((minor == 35 && build >= 43) || minor == 36 || minor == 37);
    if (!affected || nicType() != kNicType867xx) continue;
    rewriteBlock("iSCSI", ZVmapiGetIscsiCfg, ZVmapiSetIscsiCfg);
    rewriteBlock("FCoE", ZVmapiGetFcoeCfg, ZVmapiSetFcoeCfg);
  }
}

BOOL adoptWrite(void *, U32 offset, const U8 *before, U32 len) { return NvmUpdate::adopt(offset, before, len); }
void noteRefused(void *, BOOL write) { write ? NvmUpdate::note_write_failed() : NvmUpdate::note_read_failed(); }

// The partition block rewritten as it reads, after the 864xx management firmware changed.
// Its writes belong to the request's update (the firmware's, within a package the package's):
// put back with it, and a read or write the driver refuses fails it. A board whose NVM holds no usable block is left as it is: the
// record would be the library's defaults, not what the NVM holds.
void fixNparBlock() {
  const ZV_NVRAM_WATCH watch{nullptr, adoptWrite, noteRefused};
  ZVmapiSetNvramWatch(&watch);
  struct Unwatch {
    ~Unwatch() { ZVmapiSetNvramWatch(nullptr); }
  } unwatch;
  BOOL stored = 0;
  if (ZVmapiGetNicPartCfgStored(handle(), &stored) != 0 || !stored) {
    OrbnDebug::Print(4, "%s(): no stored NPAR block to fix", __func__);
    return;
  }
  ZV_NIC_PART_CFG cfg;
  memset(&cfg, 0, sizeof cfg);
  cfg.version = 5;
  if (ZVmapiGetNicPartCfg(handle(), &cfg) != 0) return;
  ZV_STATUS st = ZVmapiSetNicPartCfg(handle(), &cfg);
  Vrn2Helper::DropReadCache();
  // The library could not put its own writes back: the update around it keeps the NVM so.
  if (st == ZVMAPI_ST_NVRAM_PARTLY_WRITTEN) NvmUpdate::note_put_back_failed();
  OrbnDebug::Print(st == 0 || st == 201 ? "%s():Successfully fixed NPAR block" : "%s():Failed to fix NPAR block",
                   __func__);
}

// The restore's outcome as the command's result.
int restoreFrom(Tcl_Interp *interp, const std::string &dump) {
  int rc = DoRestoreWithDumpFile(interp, dump.c_str());
  g_bDriverReload = true;
  internal_error_handler(rc == 0 ? kRestored : kRestoreFailed);
  return rc;
}

}  // namespace

int CheckCRConWBIUprgade(Tcl_Interp *interp) {
  OrbnDebug::Print(4, "%s():Checking CRC ...", __func__);
  try {
    return EvalWords(interp, {"crc", "-no_print"});
  } catch (...) {
    return 1;
  }
}

int DoRestoreWithDumpFile(Tcl_Interp *interp, const char *dump_file) {
  const std::string dump = dump_file ? dump_file : "";
  {
    FilterDevices filter(interp, dump.c_str(), FwupgLx2CMPI::kDump, false);
    if (!filter.mValid || !filter.isDumpValidForDevice(gpToolHlp->mSelectedDevice)) {
      internal_error_handler(filter.mStatus);
      OrbnDebug::Print("%s(): Invalid Dump File !!!", __func__);
      return 1;
    }
  }
  Tcl_ResetResult(interp);
  int rc = 1;
  try {
    rc = evalLogged(interp, {"_prg", "0", dump});
  } catch (...) {
    rc = 1;
  }
  if (exists(dump)) fwupg_remove_regular(dump.c_str());
  return rc;
}

int FWUPG_Upgrade_Cmd(ClientData cd, Tcl_Interp *interp, int objc, Tcl_Obj *const objv[]) {
  std::vector<std::string> command{"_upgrade"};
  std::string image, dump, lastOption;
  U32 type = FwupgLx2CMPI::kUnknown;
  bool c = false, p = false;
  for (int i = 1; i < objc; ++i) {
    int length = 0;
    const char *w = Tcl_GetStringFromObj(objv[i], &length);
    if (length > UPG_COMMAND_MAX) return refuse(FWUPG_ERR_USAGE);
    const std::string word(w, (size_t)length);
    const U32 t = FwupgLx2CMPI::GetFwFileType(OrbnStringT<char>(word.c_str()));
    if (word == "-F") {
      command.push_back("-F");
    } else if (word == "-noreset") {
      g_bNoReset = true;
    } else if (word == "-c" || word == "-p" || word == "-cp") {
      c = c || word != "-p";
      p = p || word != "-c";
    } else if ((t != FwupgLx2CMPI::kUnknown && t != FwupgLx2CMPI::kPHY) || OrbnStringT<char>(word.c_str()).CompareNoCase("-fixmac") == 0) {
      command.push_back(word);
      lastOption = word;
      type = t;
    } else if (image.empty()) {
      image = word;
    } else if (dump.empty()) {
      dump = word;
    }
  }
  if (objc > 1) {
    if (((type == FwupgLx2CMPI::kIPMI || type == FwupgLx2CMPI::kYMP) && nicType() == kNicType86531) ||
        (type == FwupgLx2CMPI::kL2T && nicType() != kNicType86531))
      return refuse(FWUPG_ERR_NOT_SUPPORTED);
    if ((c || p) && type != FwupgLx2CMPI::kISCSI && type != FwupgLx2CMPI::kFCOE) return refuse(FWUPG_ERR_USAGE);
  }
  const std::string option = lastOption;
  const bool wbi = OrbnStringT<char>(option.c_str()).CompareNoCase("-wbi") == 0;
  const bool mfw = OrbnStringT<char>(option.c_str()).CompareNoCase("-mfw") == 0;
  if (image.empty()) return refuse(FWUPG_ERR_USAGE);
  struct stat st;
  if (zvos_stat(image.c_str(), &st) != 0) return refuse(FWUPG_ERR_NO_FILE);
  // A dump file of that name goes first; what is not a regular file stays and is refused.
  if (!dump.empty() && exists(dump) && (fwupg_remove_regular(dump.c_str()) != 0 || exists(dump)))
    return refuse(FWUPG_ERR_OUTPUT_EXISTS);
  {
    FilterDevices filter(interp, image.c_str(), type, false);
    if (!filter.mValid) return refuse(filter.mStatus);
    const U32 dev = gpToolHlp->mSelectedDevice;
    bool ok = true, ownCode = true;
    switch (type) {
      case FwupgLx2CMPI::kBootCode: ok = filter.isBootCodeValidForDevice(dev), ownCode = false; break;
      case FwupgLx2CMPI::kWBA: ok = filter.isWBAValidForDevice(dev), ownCode = false; break;
      case FwupgLx2CMPI::kNCSI: ok = filter.isNCSIValidForDevice(dev); break;
      case FwupgLx2CMPI::kISCSI:
        ok = filter.isISCSIValidForDevice(dev);
        if (ok) filter.hasIscsiCprgForCurrentDevice();
        break;
      case FwupgLx2CMPI::kDump: ok = filter.isDumpValidForDevice(dev), ownCode = false; break;
      case FwupgLx2CMPI::kL2T: ok = filter.isL2TValidForDevice(dev); break;
      case FwupgLx2CMPI::kMFW: ok = filter.isMFWValidForDevice(dev), ownCode = false; break;
      case FwupgLx2CMPI::kFCOE:
        ok = filter.isFCOEValidForDevice(dev);
        // The FCoE boot blocks to program travel as the library's own words after "-feb".
        if (ok && (c || p)) {
          if (c && p)
            command.push_back("-cp");
          else if (c)
            command.push_back("-c");
          else if (filter.hasFcoeCprgForCurrentDevice())
            command.push_back("-p");
        }
        break;
      case FwupgLx2CMPI::kVPD: ok = filter.isVPDValidForDevice(dev); break;
      case FwupgLx2CMPI::kWCM: ok = filter.isWCMValidForDevice(dev); break;
      case FwupgLx2CMPI::kWBI: ok = filter.isWBIValidForDevice(dev); break;
      case FwupgLx2CMPI::kInitHw:
        ok = filter.isHWInitValidForDevice(dev);
        if (!ok) OrbnDebug::Print(4, "%s():LINE:%d, returned error\n", __func__, __LINE__);
        break;
      default: ok = filter.isFirmwareUpgradeAllowed(dev), ownCode = false; break;
    }
    // A check that could not read the NVM answers the read failure, whatever the type's own code.
    if (!ok) return refuse(ownCode || filter.mStatus == FWUPG_ERR_NVRAM_READ ? filter.mStatus : kNotApplicable);
  }
  command.push_back(image);
  // What the checks left in the result is theirs, not the backup's.
  Tcl_ResetResult(interp);
  int result = TCL_ERROR;
  try {
    const U32 nic = nicType();
    const bool legacyOrB3 = nic == kNicType7412 || nic == kNicType86531;
    if (!dump.empty() && legacyOrB3) {
      Tcl_ResetResult(interp);
      EvalWords(interp, {"_dump", dump});
    }
    int n = 0;
    if (Tcl_ListObjLength(nullptr, Tcl_GetObjResult(interp), &n) != TCL_OK || n > 0) return TCL_ERROR;
    if (nic == kNicType86531 && wbi) {
      if (gpIFwUpgLx2->delete_same_ver_swimb_group(nvm_interface_internal(interp, cd)) != 0 && !dump.empty())
        return restoreFrom(interp, dump);
    }
    Tcl_ResetResult(interp);
    if ((nic == kNicType86531 || nic == kNicType867xx) && wbi) {
      // A probe: an old CRC mismatch is repaired where it can be, and leaves no result.
      const U32 saved = g_uUpgRetCode;
      const int rc = CheckCRConWBIUprgade(interp);
      const bool mismatch = crcMismatch(rc);
      g_uUpgRetCode = saved;
      Tcl_ResetResult(interp);
      if (mismatch) repairKessaStorageBlocks();
    }
    // The 864xx management firmware and the partition rewrite after it are one update: a
    // rewrite that fails puts the firmware back too.
    NVM_INTERFACE record = nvm_interface_internal(interp, cd);
    std::unique_ptr<ILx2NvmMgr> installed;
    std::unique_ptr<NvmUpdate> update;
    if (nic == kNicType86531 && mfw) {
      installed.reset(new ILx2NvmMgr(&record));
      update.reset(new NvmUpdate);
    }
    result = evalLogged(interp, command);
    if (update && result != TCL_OK) update->finish(1);
    if (result != TCL_OK) {
      char mac[sizeof g_AdapterInfoEx.adap_info.permanent_mac_addr + 1] = {0};
      memcpy(mac, g_AdapterInfoEx.adap_info.permanent_mac_addr, sizeof mac - 1);
      OrbnDebug::Print("%s():The WBI upgrade has failed on this adapter [ PCI_IDs: <%x, %x,%x, %x> MAC:%s ]", __func__,
                       g_AdapterInfoEx.vendor_id, g_AdapterInfoEx.device_id, g_AdapterInfoEx.subsystem_vendor_id,
                       g_AdapterInfoEx.subsystem_id, mac);
      if (legacyOrB3 && !dump.empty()) {
        if (g_uUpgRetCode == kSameOrOlder)
          fwupg_remove_regular(dump.c_str());
        else
          result = restoreFrom(interp, dump);
      }
    } else if (nic == kNicType867xx && wbi) {
      if (crcMismatch(CheckCRConWBIUprgade(interp))) return refuse(kCrcFailed);
    } else if (legacyOrB3 && wbi && !dump.empty()) {
      if (crcMismatch(CheckCRConWBIUprgade(interp))) result = restoreFrom(interp, dump);
    } else if (nic == kNicType86531 && mfw) {
      fixNparBlock();
      if (update->refused()) internal_error_handler(update->read_failed() ? FWUPG_ERR_NVRAM_READ : FWUPG_ERR_NVRAM_UPDATE);
      if (update->finish(0) != 0) result = TCL_ERROR;
    }
  } catch (...) {
    result = TCL_ERROR;
  }
  if (!dump.empty() && exists(dump)) fwupg_remove_regular(dump.c_str());
  return result;
}
