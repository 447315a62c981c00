// The multi-boot (WBI) upgrade command: the image, or the WBI of a PLDM package, is checked
// against the adapter and its version gate, cut into one region command per region the
// adapter needs, and each region is upgraded in turn; KiteP adapters take the whole image
// in one write. The 867xx steps around the regions are in common_nvm_wbi_b4.cpp.
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <memory>
#include <string>
#include <vector>

#include "FwUpgErrCodes.h"
#include "FwUpgLib.h"
#include "FwUpgLx2.h"
#include "MonolithicImage.h"
#include "PldmHeader.h"
#include "PlryDebug.h"
#include "ToeContext.h"
#include "common_nvm_86531.h"
#include "common_nvm_b4.h"
#include "common_nvm_manager.h"
#include "common_nvm_putback_b4.h"
#include "common_nvm_tcl.h"
#include "common_nvm_upgrade_b4.h"
#include "common_nvm_wbi_b4.h"
#include "toe_text.h"
#include "zvos.h"

namespace {

constexpr size_t kMaxFileName = 520;
constexpr u32 kErrNoRoom = 27;

void error_code(const NVM_INTERFACE &nvm, u32 code) {
  if (nvm.m_error_handler) nvm.m_error_handler(code);
}

void say(const char *text) {
  FWUPG_LOG(PLRY_DBG_INFO, "%s", text);
  printfWrapper("%s", text);
}

// The extracted WBI of a PLDM package goes whenever the command ends.
struct PldmPayload {
  std::string path;
  ~PldmPayload() {
    if (!path.empty()) zvos_unlink(path.c_str());
  }
};

int kitep_upgrade(const char *file, u32 size) {
  std::vector<u8> buf(((size + 3) & ~3u) + 4, 0);
  u32 count = 0;
  const u32 rs = read_bin_file(file, buf.data(), size, &count);
  if (rs != 0) {
    FWUPG_LOG(PLRY_DBG_ERROR, "Not able to read WBI file.. ErrorCode(%u)", rs);
    printfWrapper("Not able to read WBI file.. ErrorCode(%u)\n", rs);
    return (int)rs;
  }
  const int ws = common_nvm_write_nvram(0, reinterpret_cast<u32 *>(buf.data()), count, false);
  if (ws != 0) {
    FWUPG_LOG(PLRY_DBG_ERROR, "Failed to upgrade WBI Image. Error(%d)", ws);
    printfWrapper("Failed to upgrade WBI Image. Error(%d)\n", ws);
    return FWUPG_ERR_NVRAM_UPDATE;
  }
  return 0;
}

// A region or the translation failed; its code is recorded already.
constexpr int kFailedStep = -1;

// Every region command in the reader's order, then the steps of the family after them.
int upgrade_regions(Tcl_Interp *interp, const NVM_INTERFACE &nvm, FWUpgLib_Internal::MonolithicImage &image, bool b3,
                    u32 version, u32 date) {
  const u32 n = image.getNumImagesToUpgrade();
  FWUPG_LOG(PLRY_DBG_INFO, "Total number of images to upgrade (%d)\n", (int)n);
  WbiB4State state;
  if (!b3) {
    // A package with one region its upgrade would refuse leaves the NVM as it was.
    if (const int code = wbi_b4_check_regions(interp, image, n)) {
      error_code(nvm, (u32)code);
      return kFailedStep;
    }
    if (const int code = wbi_b4_before_regions(interp, &state)) {
      error_code(nvm, (u32)code);
      return kFailedStep;
    }
  }
  printfWrapper("Upgrading adapter Hdl : %d, [Domain:Bus.Device.Function] : %02d:%02d.%02d.%02d\n",
                (int)GET_ZVMAPI_HANDLE(), (int)COMMON_NVM_PCI_DOMAIN_NUM(), (int)COMMON_NVM_PCI_BUS_NUM(),
                (int)COMMON_NVM_PCI_DEV_NUM(), (int)COMMON_NVM_FUNC_NUM());
  FWUPG_LOG(PLRY_DBG_INFO, "ZVMAPI Handle : %d, [Domain:Bus.Device.Function] : %02d:%02d.%02d.%02d\n",
            (int)GET_ZVMAPI_HANDLE(), (int)COMMON_NVM_PCI_DOMAIN_NUM(), (int)COMMON_NVM_PCI_BUS_NUM(),
            (int)COMMON_NVM_PCI_DEV_NUM(), (int)COMMON_NVM_FUNC_NUM());
  for (u32 i = 0; i < n; ++i) {
    const std::string cmd = image.getImageAtIndex((int)i);
    FWUPG_LOG(PLRY_DBG_INFO, "Upgrading: %s\n", cmd.c_str());
    if (cmd.empty()) continue;
    // Each region records its own refusal; one that records none leaves the generic code.
    error_code(nvm, 0);
    const int rc = Tcl_Eval(interp, cmd.c_str());
    if (rc != TCL_OK) {
      FWUPG_LOG(PLRY_DBG_ERROR, "Upgrade cmd failed, status (%d)\n", rc);
      return kFailedStep;
    }
  }
  Tcl_ResetResult(interp);
  if (b3) {
    FWUPG_LOG(PLRY_DBG_INFO, "Writing WBI version in NVM\n");
    if (set_wbi_version_b3(interp, version, date) != 0) {
      error_code(nvm, FWUPG_ERR_NVRAM_UPDATE);
      return kFailedStep;
    }
    return 0;
  }
  return wbi_b4_after_regions(interp, image, version, date, &state);
}

}  // namespace

int tcl_al_nvm_wbi_upgrade_cmd(ClientData, Tcl_Interp *interp, int objc, Tcl_Obj *const objv[]) {
  const NVM_INTERFACE nvm = nvm_interface(interp);
  const bool b3 = COMMON_NVM_IS_B3() || COMMON_NVM_IS_B3_86443();
  const bool kitep = COMMON_NVM_IS_B4_KiteP();
  FWUPG_LOG(PLRY_DBG_INFO, "Inside tcl_al_nvm_wbi_upgrade_cmd(), objc %d", objc);
  const bool forced = objc >= 4 && strcmp(Tcl_GetString(objv[1]), "-F") == 0;
  const char *given = objc >= 4 ? Tcl_GetString(objv[3]) : objc == 3 ? Tcl_GetString(objv[2]) : nullptr;
  if (!given || strlen(given) >= kMaxFileName) {
    error_code(nvm, FWUPG_ERR_USAGE);
    return 1;
  }
  FWUPG_LOG(PLRY_DBG_INFO, "File to upgrade (%s)", given);
  memset(&g_wba_versions, 0, sizeof g_wba_versions);
  u32 size = 0;
  if (get_file_size(given, &size) != 0) {
    FWUPG_LOG(PLRY_DBG_ERROR, "error reading file size, tcl_status %d", 1);
    error_code(nvm, 13);
    Tcl_SetResult(interp, const_cast<char *>("File does not exist."), TCL_STATIC);
    return 1;
  }
  std::string file = given;
  PldmPayload payload;
  {
    PldmHeader pldm(given);
    if (pldm.IsValidPldmFile()) {
      std::string written;
      const std::string out = std::string(given) + "_pldmwbi";
      if (pldm.ExtractWbiImage(out.c_str(), &written) != 0) {
        FWUPG_LOG(PLRY_DBG_ERROR, "Error extracting WBI from PLDM file");
        error_code(nvm, 168);
        return 1;
      }
      payload.path = written.empty() ? out : written;
      file = payload.path;
      const char *v = pldm.GetPldmVersion();
      printfWrapper("Upgrading PLDM file having version %s\n", v ? v : "");
      get_file_size(file.c_str(), &size);
    }
  }
  u32 vid = 0, did = 0, svid = 0, ssid = 0;
  get_4part_pci_ids(interp, &vid, &did, &svid, &ssid);
  FWUPG_LOG(PLRY_DBG_INFO, "Adapter: %x:%x:%x:%x", vid, did, svid, ssid);
  FWUpgLib_Internal::MonolithicImage image(file.c_str(), vid, did, svid, ssid);
  if (const u32 bad = image.isValidImage()) {
    FWUPG_LOG(PLRY_DBG_ERROR, "Improper file format, Not intended for -wbi option");
    print_msg("Improper file format, Not intended for -wbi option\n", 1);
    Tcl_SetResult(interp, const_cast<char *>("Improper file format, Not intended for -wbi option\n"), TCL_STATIC);
    error_code(nvm, bad);
    return 1;
  }
  u32 nvm_version = 0, nvm_date = 0;
  if (b3) {
    if (get_wbi_version(&nvm_version, &nvm_date) != 0) {
      FWUPG_LOG(PLRY_DBG_ERROR, "Can't read WBI version from nvm");
      Tcl_SetResult(interp, const_cast<char *>("Can't read WBI version from nvm.\n"), TCL_STATIC);
      print_msg("Can't read WBI version from nvm.\n", 1);
      error_code(nvm, FWUPG_ERR_NVRAM_READ);
      return 1;
    }
  } else if (const int rs = access_wbi_version_b4(interp, &nvm_version, &nvm_date, false, 10)) {
    FWUPG_LOG(PLRY_DBG_ERROR, "Can't read WBI version from nvm.");
    Tcl_SetResult(interp, const_cast<char *>("Can't read WBI version from nvm.\n"), TCL_STATIC);
    print_msg("Can't read WBI version from nvm.\n", 1);
    error_code(nvm, rs > 0 ? (u32)rs : (u32)FWUPG_ERR_NVRAM_READ);
    return 1;
  }
  u32 version = 0, date = 0;
  image.getVersionAndDate(version, date);
  if (b3) version <<= 8;
  char nvm_text[64], image_text[64] = {};
  const u32 shift = b3 ? 8 : 0;
  snprintf(nvm_text, sizeof nvm_text, "%d.%d.%d", (int)((nvm_version >> (16 + shift)) & 0xFF),
           (int)((nvm_version >> (8 + shift)) & 0xFF), (int)((nvm_version >> shift) & 0xFF));
  image.getFormatedVersion(image_text, 50);
  if (nvm_version > version) {
    if (!b3) {
      u32 ssid = 0;
      get_4part_pci_ids(interp, nullptr, nullptr, nullptr, &ssid);
      if (is_prevent_downgrade_for_kessa_ivrel(interp, image, ssid)) {
        FWUPG_LOG(PLRY_DBG_INFO, "Check if downgrade is possible for this adapter... downgrade is blocked");
        printfWrapper("Given version(%s) is older than NVRAM version(%s).\n", image_text, nvm_text);
        error_code(nvm, 142);
        return 1;
      }
    }
    FWUPG_LOG(PLRY_DBG_INFO, "Check if downgrade is possible for this adapter... downgrade is allowed");
  }
  if (!forced) {
    FWUPG_LOG(PLRY_DBG_INFO, "'Force' option not provided");
    if (version <= nvm_version) {
      char line[256];
      const char *why = version == nvm_version
                            ? "Given version(%s) is same as NVRAM version(%s). \nUpgrade aborted for image WBI.\n"
                            : "Given version(%s) is older than NVRAM version(%s). \nUpgrade aborted for image WBI.\n";
      snprintf(line, sizeof line, why, image_text, nvm_text);
      say(line);
      say("Please use \"-F\" option to force upgrade.\n");
      error_code(nvm, 35);
      return 1;
    }
  }
  // The board's own repairs wait until the gate has let the package in: a refusal writes
  // nothing. On a 864xx board the package's regions and those repairs stand or fall
  // together: a region that fails leaves the NVM as it was.
  std::unique_ptr<NvmUpdate> update;
  if (b3) update.reset(new NvmUpdate);
  // On a 867xx board a package that fails puts back every image it sent.
  std::unique_ptr<B4Update> b4update;
  if (!b3 && !kitep) b4update.reset(new B4Update(interp));
  // The region files the model may have split out go too.
  auto failed = [&](u32 code) {
    error_code(nvm, code);
    update->finish(1);
    image.DeleteAllFiles();
    return 1;
  };
  if (b3) {
    // Every region's images, and the WBI version after them, are placed in a model of the NVM's
    // records first: a package without room writes nothing.
    int room = 0;
    try {
      std::vector<std::string> regions;
      for (u32 i = 0, n = image.getNumImagesToUpgrade(); i < n; ++i) regions.push_back(image.getImageAtIndex((int)i));
      room = b3_package_room(interp, regions, nvm_version, version, date);
    } catch (...) {
      room = 0;
    }
    if (room == NVM_ST_READ_FAILED || update->read_failed()) return failed(FWUPG_ERR_NVRAM_READ);
    if (room == NVM_ERR_NO_ROOM) {
      FWUPG_LOG(PLRY_DBG_ERROR, "Not enough room in NVM for the package");
      printfWrapper("Not enough space in NVM.\n");
      return failed(kErrNoRoom);
    }
    u32 index = 0;
    const int mdump = common_nvm_nvm_find_dir_entry(img_table[IMAGE_MAP_IDX_MDUMP].type, &index, nullptr);
    if (mdump != 0 && mdump != -1) return failed(FWUPG_ERR_NVRAM_READ);
    if (mdump == 0 && index < 16) {
      say("Deleting MDUMP from Primary directory as it has to be in the extended dir..\n");
      if (common_nvm_update_dir_entry(index, 0, 0, 0, 0, 0) != 0) return failed(FWUPG_ERR_NVRAM_UPDATE);
    }
    if (nvm_version == 0) {
      say("WBI version and date were not configured. Setting to default.\n");
      if (set_wbi_version_b3(interp, 0, 0) != 0) return failed(FWUPG_ERR_NVRAM_UPDATE);
    }
  }
  char line[512];
  snprintf(line, sizeof line, "Upgrading WBI from version %s to version %s\n", nvm_text, image_text);
  say(line);
  int status = 0;
  try {
    if (kitep) {
      status = kitep_upgrade(file.c_str(), size);
    } else {
      status = upgrade_regions(interp, nvm, image, b3, version, date);
    }
  } catch (...) {
    FWUPG_LOG(PLRY_DBG_ERROR, "general exception.. start cleanup\n");
    image.DeleteAllFiles();
    if (update) update->finish(1);
    if (b4update) b4update->finish(1);
    return 1;
  }
  FWUPG_LOG(PLRY_DBG_INFO, "Finally... cleanup everything\n");
  image.DeleteAllFiles();
  if (update) {
    if (status == 0 && update->refused())
      error_code(nvm, update->read_failed() ? FWUPG_ERR_NVRAM_READ : FWUPG_ERR_NVRAM_UPDATE);
    if (update->finish(status) != 0 && status == 0) status = kFailedStep;
  }
  // 169: the package is in, only the identity check after it failed.
  if (b4update) b4update->finish(status == 169 ? 0 : status);
  // A region or translation that failed has recorded its own code (else the bridge's generic one).
  if (status == kFailedStep) return 1;
  if (status != 0) error_code(nvm, (u32)status);
  return status;
}
