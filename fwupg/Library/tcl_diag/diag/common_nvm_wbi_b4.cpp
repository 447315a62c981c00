// The 867xx steps of the multi-boot upgrade around its regions.
#include "common_nvm_wbi_b4.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "FwUpgErrCodes.h"
#include "FwUpgLib.h"
#include "FwUpgLx2.h"
#include "PlryDebug.h"
#include "b4_layout.h"
#include "common_nvm_86531.h"
#include "common_nvm_b4.h"
#include "common_nvm_dir_b4.h"
#include "common_nvm_oem_sets.h"
#include "common_nvm_putback_b4.h"
#include "common_nvm_repair_b4.h"
#include "common_nvm_tcl.h"
#include "common_nvm_upgrade_b4.h"
#include "common_nvm_vpd_b4.h"

namespace {

// The three masks and limits below are compared with raw NVM_CFG1 fields. The 169 must stay equal
// to the literal that the upgrade command tests: on that status it keeps the written package
// instead of putting the old images back.
constexpr u32 kOptDeviceCapabilities = 117;
constexpr u32 kStorageCapabilities = 0x6;  // FCoE 0x2, iSCSI 0x4
constexpr u32 kIdentityChanged = 169;
constexpr u32 kOldUefi = 0x41606;

// The format takes at most one string argument. Lines already built by a caller go through "%s",
// so that a percent sign in them is printed and not interpreted. Text beyond 255 characters is
// cut.
void say(const char *format, const char *a = "") {
  char line[256];
  snprintf(line, sizeof line, format, a);
  FWUPG_LOG(PLRY_DBG_INFO, "%s", line);
  printfWrapper("%s", line);
}

const char *yes_no(bool b) { return b ? "true" : "false"; }

// Both readers assemble the value byte by byte, so the pointer needs no alignment and the host's
// byte order plays no part: 00 00 00 06 gives 6 in be32, 55 AA gives 0xAA55 in le16.
u32 be32(const u8 *p) { return (u32)p[0] << 24 | (u32)p[1] << 16 | (u32)p[2] << 8 | p[3]; }
u32 le16(const u8 *p) { return (u32)p[0] | (u32)p[1] << 8; }

// The option ROM chain as the boot-agent upgrade walks it: every image signed and pointing at
// its PCI data structure, inside the file, up to the one marked last.
bool rom_chain_ok(const u8 *rom, u32 length) {
  // 64-bit offsets keep the sums below from wrapping. The walk gives up after 16 images, so a
  // chain without a last mark is refused.
  u64 at = 0;
  for (int seen = 0; seen < 16; ++seen) {
    // Byte 25 is the last one read from the image header, hence the 26; the check must come before
    // either read.
    if (at + 26 > length || le16(rom + at) != 0xAA55) return false;
    const u32 ptr = le16(rom + at + 24);
    // The same rule for the PCI data structure: its byte 21 is read next, so 22 bytes must lie
    // inside the file.
    if (ptr == 0 || at + ptr + 22 > length) return false;
    const u8 *pcir = rom + at + ptr;
    if (pcir[21] & 0x80) return true;
    const u32 units = le16(pcir + 16);
    // The length counts 512-byte units, so 0x80 moves on by 65536 bytes. A length of zero would
    // leave the walk on the same image.
    if (units == 0) return false;
    at += (u64)units * 512;
  }
  return false;
}

// A management-firmware bundle whose images all lie inside it.
bool bundle_ok(const u8 *b, u32 length) {
  if (length < sizeof(bundle_header) || common_nvm_le32(b) != B4_BUNDLE_MAGIC) return false;
  // Each step skips one image header and the byte count it states. The 64-bit offset matters: a
  // count near 4 GB would wrap a 32-bit one and pass the bound. A bundle of just its header
  // passes.
  for (u64 off = sizeof(bundle_header); off < length;) {
    if (off + sizeof(image_header) > length) return false;
    off += sizeof(image_header) + (u64)common_nvm_le32(b + off + offsetof(image_header, byte_cnt));
    if (off > length) return false;
  }
  return true;
}

// 0 when the region file of one command would be taken by its upgrade, else the code of its
// refusal. Commands of other kinds ("phy -upg") are checked by their own command.
u32 region_file_refusal(Tcl_Interp *interp, const std::string &cmd) {
  // The command is split at blanks, runs of them counting as one, so a file name with a blank in
  // it would be torn apart.
  std::vector<std::string> words;
  for (size_t at = 0; at < cmd.size();) {
    const size_t end = std::min(cmd.find(' ', at), cmd.size());
    if (end > at) words.push_back(cmd.substr(at, end - at));
    at = end + 1;
  }
  if (words.size() < 3 || words[0] != "upgrade") return 0;
  std::string option;
  // The last word is the file and is left out of the search. "upgrade -F -wba x.bin" gives the
  // option -wba and the file x.bin; with several options the last one counts.
  for (size_t i = 1; i + 1 < words.size(); ++i)
    if (words[i] != "-F" && words[i][0] == '-') option = words[i];
  u32 row = 0;
  // The management-firmware bundle is let past the table lookup because it has its own format
  // check further down.
  if (option != "-mfw" && find_image_in_table(option.c_str(), &row) != 0) return 78;
  u8 *buf = nullptr;
  u32 size = 0;
  const int rs = image_file_open(interp, words.back().c_str(), &buf, &size);
  // The buffer gets its owner before the status is looked at, so every return below releases it.
  std::unique_ptr<u8, void (*)(void *)> owned(buf, os_if_free);
  if (rs != 0) return (u32)rs;
  if (size == 0) return 78;
  if (option == "-mfw") return bundle_ok(buf, size) ? 0 : 78;
  const u8 *image = buf;
  u32 length = size;
  // An image that carries its own header is judged by what follows the header, and the header's
  // count gives the length.
  if (size >= sizeof(image_header) && common_nvm_le32(buf) == 0x669955AAu) {
    const u32 count = common_nvm_le32(buf + offsetof(image_header, byte_cnt));
    // The count may include padding to a whole word. With 10 bytes after the header, 12 is
    // accepted and 13 refused; the length is then cut to the 10 bytes present, so the ROM walk
    // stays inside the buffer.
    if (count > ((size - sizeof(image_header) + 3) & ~3u)) return 78;
    image += sizeof(image_header);
    length = std::min<u32>(count, size - (u32)sizeof(image_header));
  }
  if (option == "-wba" && !rom_chain_ok(image, length)) return 78;
  return 0;
}

// NVM_CFG1 loaded, freed with the holder: 0, -1 (not there) or B4_READ_FAILED.
struct Cfg1 {
  u8 *buf = nullptr;
  ~Cfg1() { os_if_free(buf); }
  int load(Tcl_Interp *interp) {
    const int rc = nvm_load_image(interp, 10, &buf, nullptr, nullptr);
    // A load that succeeds without giving a buffer is turned into "not there", so callers may use
    // cfg() whenever the result is 0.
    return rc == 0 && !buf ? -1 : rc;
  }
  const nvm_cfg1 *cfg() const { return reinterpret_cast<const nvm_cfg1 *>(buf); }
};

// A step after the regions that failed: its code recorded, -1 for the command.
int failed_step(const NVM_INTERFACE &nvm, u32 code, const char *what) {
  // The -1 tells the upgrade command that a code is already recorded; a positive status would be
  // recorded by the command itself.
  FWUPG_LOG(PLRY_DBG_ERROR, "%s failed, status (%u)\n", what, code);
  if (nvm.m_error_handler) nvm.m_error_handler(code);
  return -1;
}

}  // namespace

WbiB4State::~WbiB4State() { os_if_free(before); }

bool is_kessa_ivrel_adapters(u32 ssid) {
  return is_this_adapter((u16)ssid, 542) || is_this_adapter((u16)ssid, 543);
}

// Compares the storage bits of the adapter with those of the package. An adapter value of 0x7
// against a package value of 0x1 blocks (6 and 0 after the mask); against 0x3 it does not, as FCoE
// remains. If either side cannot be read, the result stays false.
bool is_downgrade_blocked(Tcl_Interp *interp, const FWUpgLib_Internal::MonolithicImage &image) {
  bool blocked = false;
  if (getenv("DO_DOWNGRADE_IVREL") == nullptr) {
    FWUPG_CFG_DATA request;
    memset(&request, 0, sizeof request);
    request.option_flag = 0x80;
    request.param_value = 0x10;
    request.param_index = kOptDeviceCapabilities;
    const NVM_INTERFACE nvm = nvm_interface(interp);
    if (show_nvm_cfg_b4(nvm, &request, 1) == 0) {
      u8 *region = nullptr;
      u32 size = 0;
      if (image.GetFwBuffer("NVM_CFG", &region, &size) == 0 && region) {
        // GetFwBuffer hands over an array that is released here with delete[].
        std::unique_ptr<u8[]> owned(region);
        const u32 at = offsetof(nvm_cfg1_glob, device_capabilities);
        if (size >= at + 4) {
          // The package's region is read as big-endian, unlike the option value, which is used as
          // show_nvm_cfg_b4 returned it.
          const u32 theirs = be32(region + at);
          blocked = (request.param_value & kStorageCapabilities) != 0 && (theirs & kStorageCapabilities) == 0;
        }
      }
    }
  }
  FWUPG_LOG(PLRY_DBG_INFO, "Block downgrade on this adapter?.. (%s)", yes_no(blocked));
  return blocked;
}

bool is_prevent_downgrade_for_kessa_ivrel(Tcl_Interp *interp, const FWUpgLib_Internal::MonolithicImage &image,
                                          u32 ssid) {
  // The board test comes first, so other boards are spared the configuration read and the
  // extraction of the region.
  const bool prevent = is_kessa_ivrel_adapters(ssid) && is_downgrade_blocked(interp, image);
  FWUPG_LOG(PLRY_DBG_INFO, "Prevent downgrade?.. (%s)", yes_no(prevent));
  return prevent;
}

int run_crc_check(Tcl_Interp *interp, bool *run) {
  *run = false;
  u32 vid = 0, did = 0, svid = 0, ssid = 0;
  get_4part_pci_ids(interp, &vid, &did, &svid, &ssid);
  if (!is_adapter_in_list((u16)vid, (u16)did, (u16)svid, (u16)ssid, run_crc_check_adapter_list)) return 0;
  Cfg1 cfg;
  const int rc = cfg.load(interp);
  // Only a failed read is an error. Any other load failure, such as a missing NVM_CFG1, selects
  // the library check just as an old driver version does: 0x41605 selects it, 0x41606 does not.
  if (rc == B4_READ_FAILED) return rc;
  *run = rc != 0 || cfg.cfg()->glob.efi_version < kOldUefi;
  return 0;
}

int wbi_b4_check_regions(Tcl_Interp *interp, const FWUpgLib_Internal::MonolithicImage &image, u32 count) {
  // Every region's format is checked before any room is counted, and the first refusal ends the
  // command with nothing written.
  for (u32 i = 0; i < count; ++i) {
    const std::string cmd = image.getImageAtIndex((int)i);
    const u32 code = region_file_refusal(interp, cmd);
    if (code == 0) continue;
    FWUPG_LOG(PLRY_DBG_ERROR, "Region refused before the upgrade: %s, status (%u)\n", cmd.c_str(), code);
    printfWrapper("Improper region in the WBI file, nothing upgraded: %s\n", cmd.c_str());
    return (int)code;
  }
  // The room of the whole package, the writes after the regions included, before its first
  // write: a package the NVM cannot take is refused with the NVM as it was.
  B4Puts puts;
  for (u32 i = 0; i < count; ++i)
    if (const int rc = b4_command_puts(interp, image.getImageAtIndex((int)i), &puts)) return rc;
  // Added after the regions' own writes, so that the single room check below covers the package
  // and its follow-up steps together.
  b4_package_tail(interp, image.nvmTranslation(), &puts);
  const int room = b4_room_check(interp, puts);
  if (room == B4_READ_FAILED) return FWUPG_ERR_NVRAM_READ;
  if (room != 0) {
    FWUPG_LOG(PLRY_DBG_ERROR, "Not enough room in NVM for the package\n");
    printfWrapper("Not enough space in NVM.\n");
  }
  return room;
}

// Takes one of two ways to check the CRCs. The library check records what it finds in crc_mask,
// and the repair waits for wbi_b4_after_regions; the Tcl command leaves the mask as it was, so a
// mismatch there leads to a warning and no repair.
int wbi_b4_before_regions(Tcl_Interp *interp, WbiB4State *state) {
  bool run = false;
  if (run_crc_check(interp, &run) != 0) {
    FWUPG_LOG(PLRY_DBG_ERROR, "Unable to read NVM_CFG1 for the CRC check decision\n");
    return FWUPG_ERR_NVRAM_READ;
  }
  if (run) {
    FWUPG_LOG(PLRY_DBG_INFO, "Checking if CRC check needs to be performed on this adapter..: Yes\n");
    // A repair chosen from a failed read would rewrite intact images.
    if (perform_crc_check(interp, &state->crc_mask) != 0) {
      FWUPG_LOG(PLRY_DBG_ERROR, "Unable to read the configuration images for the CRC check\n");
      return FWUPG_ERR_NVRAM_READ;
    }
  } else {
    FWUPG_LOG(PLRY_DBG_INFO, "Performing CRC check before upgrade\n");
    if (Tcl_Eval(interp, "crc -no_print") != TCL_OK) {
      FWUPG_LOG(PLRY_DBG_INFO, "CRC mismatch found before upgrade.. continue WBI upgrade\n");
      printfWrapper("Warning crc mismatch found before upgrade!!\n");
    }
    // The mismatch is only a warning, so its text must not remain as the result of the upgrade
    // command.
    Tcl_ResetResult(interp);
  }
  os_if_free(state->before);
  state->before = nullptr;
  const int rc = nvm_load_image(interp, 10, &state->before, nullptr, nullptr);
  // A null copy is the sign for wbi_b4_after_regions that there is nothing to compare. Only
  // B4_READ_FAILED stops the upgrade; a missing image does not.
  if (rc != 0) {
    os_if_free(state->before);
    state->before = nullptr;
  }
  // Without the copy the identity check after the regions could not be made.
  if (rc == B4_READ_FAILED) {
    FWUPG_LOG(PLRY_DBG_ERROR, "Unable to read NVM_CFG1 before the upgrade\n");
    return FWUPG_ERR_NVRAM_READ;
  }
  return 0;
}

// Both buffers must hold a whole nvm_cfg1. The fields are compared as loaded, since only equality
// matters, and the loops run on after a difference so that each one is reported.
int validate_mac_and_serial(const u8 *before, const u8 *after) {
  const nvm_cfg1 *a = reinterpret_cast<const nvm_cfg1 *>(before);
  const nvm_cfg1 *b = reinterpret_cast<const nvm_cfg1 *>(after);
  int status = 0;
  char line[96];
  for (int i = 0; i < 4; ++i) {
    if (a->glob.serial_number[i] == b->glob.serial_number[i]) continue;
    snprintf(line, sizeof line, "Serial number validation failied for idx = %d\n", i);
    say("%s", line);
    status = kIdentityChanged;
  }
  for (int f = 0; f < 16; ++f) {
    const nvm_cfg_mac_address &x = a->func[f].mac_address, &y = b->func[f].mac_address;
    if (x.mac_addr_hi == y.mac_addr_hi && x.mac_addr_lo == y.mac_addr_lo) continue;
    snprintf(line, sizeof line, "MAC addresses validation failed for function : %d\n", f);
    say("%s", line);
    status = kIdentityChanged;
  }
  if (status == 0) {
    printfWrapper("MAC and Serial Number validation passed\n");
    FWUPG_LOG(PLRY_DBG_INFO, "MAC and Serial Number validation passed");
  }
  return status;
}

int wbi_b4_after_regions(Tcl_Interp *interp, const FWUpgLib_Internal::MonolithicImage &image, u32 version, u32 date,
                         WbiB4State *state) {
  const NVM_INTERFACE nvm = nvm_interface(interp);
  // This uses the mask taken before the regions were written, and runs ahead of the other steps,
  // which also change the NVM.
  if (state->crc_mask != 0) {
    FWUPG_LOG(PLRY_DBG_WARNING, "Try to fix CRC errors before upgrade (only for certain adapters)\n");
    if (fix_for_crc_nvm_corruption(interp, state->crc_mask) != 0)
      return failed_step(nvm, FWUPG_ERR_NVRAM_UPDATE, "CRC repair");
  }
  FWUPG_LOG(PLRY_DBG_INFO, "Writing WBI version in NVM\n");
  // The package version goes into both images, or the command fails: a later run must not
  // take a half-written package for a whole one.
  for (const u32 type : {10u, 26u}) {
    // A result of -1 is let through and the loop goes on with the next type; other failures end
    // the command.
    const int rc = access_wbi_version_b4(interp, &version, &date, true, type);
    if (rc == B4_READ_FAILED) return failed_step(nvm, FWUPG_ERR_NVRAM_READ, "WBI version read");
    if (rc != 0 && rc != -1) return failed_step(nvm, FWUPG_ERR_NVRAM_UPDATE, "WBI version write");
  }
  const std::string translation = image.nvmTranslation();
  FWUPG_LOG(PLRY_DBG_INFO, "NVM translation command (%s)\n", translation.c_str());
  if (!translation.empty()) {
    // The translation records its own code; one that records none leaves the generic one.
    if (nvm.m_error_handler) nvm.m_error_handler(0);
    const int rc = Tcl_Eval(interp, translation.c_str());
    if (rc != TCL_OK) {
      FWUPG_LOG(PLRY_DBG_ERROR, "NVM translation failed, status (%d)\n", rc);
      return -1;
    }
  }
  u32 vid = 0, did = 0, svid = 0, ssid = 0;
  get_4part_pci_ids(interp, &vid, &did, &svid, &ssid);
  if (is_morrin_adapter((u16)vid, (u16)svid, (u16)ssid)) {
    FWUPG_LOG(PLRY_DBG_INFO, "Write VPD information for certain OEM adapter\n");
    char text[64] = {};
    image.getFormatedVersion(text, 50);
    if (prog_extended_vpd_v0_b4(interp, "V9", text, nullptr) != 0)
      return failed_step(nvm, FWUPG_ERR_NVRAM_UPDATE, "VPD V9 write");
  }
  // The sets run in this order and the first failure skips the rest.
  if (set_options_if_kessa(interp, nullptr) != 0 || set_options_if_morrin(interp) != 0 ||
      set_options_if_zavren(interp) != 0 || set_options_if_telvio(interp) != 0)
    return failed_step(nvm, FWUPG_ERR_NVRAM_UPDATE, "OEM option set");
  if (const int rc = post_upgrade_image_specific(interp))
    return failed_step(nvm, (u32)rc, "WBA size and UEFI version");
  // The command clears these at its start as well, so versions found for one package do not carry
  // over to the next.
  memset(&g_wba_versions, 0, sizeof g_wba_versions);
  if (do_translation() && set_options_if_B4(interp) != 0)
    return failed_step(nvm, FWUPG_ERR_NVRAM_UPDATE, "OEM option set");
  Cfg1 after;
  // Loaded last, so that the comparison also covers what the translation and the option sets
  // changed.
  const int loaded = state->before ? after.load(interp) : -1;
  if (loaded == B4_READ_FAILED) return failed_step(nvm, FWUPG_ERR_NVRAM_READ, "NVM_CFG1 read for the identity check");
  // Without both copies the command still succeeds, with a message in place of the comparison.
  if (loaded != 0) {
    say("Cannot validate MAC and Serial Number as NVM_CFG dir not found\n");
    return 0;
  }
  return validate_mac_and_serial(state->before, after.buf);
}
