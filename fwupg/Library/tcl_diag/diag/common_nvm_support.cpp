// Support of the 86531/864xx upgrade: the iSCSI boot rules of the image walk, and the
// VLAN-table, CRC-check and user-block commands.
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <strings.h>

#include <string>
#include <vector>

#include "FwUpgErrCodes.h"
#include "FwUpgLib.h"
#include "FwUpgLx2.h"
#include "PlryDebug.h"
#include "ToeContext.h"
#include "common_nvm_86531.h"
#include "common_nvm_manager.h"
#include "common_nvm_tcl.h"
#include "dg_nvm.h"
#include "toe_iscsi_cfg.h"
#include "zv_ids.h"

namespace {

// These are compared with the type word of the incoming file image, except kTypeIscsiB, which is
// the directory type used to look up the boot program in NVM.
constexpr u32 kKindIscsiB = 0x62690000u, kKindIscsiV6 = 0x36626900u, kKindIscsiV4n6 = 0x6E346269u;
constexpr u32 kKindIbCfg = 0x63626900u, kKindIbCfgV6 = 0x36636269u, kKindLegacyProgram = 0x6C706269u;
constexpr u32 kTypeIscsiB = 0xD0000000u;

u32 marker_of(u32 word) { return word & 0xFFFF; }
// The forced-configuration switch in handle_iscsi_upgrade maps the same three markers to ib_opt 1,
// 2 and 3 in this order; a marker added here needs a case there as well.
bool new_format_marker(u32 m) { return m == 0x0800 || m == 0x86DD || m == 0xC0B0; }

// Writes an iSCSI configuration block read from NVM into a row after converting it.
template <typename T>
bool read_block(u32 start, T *block) {
  // The last four bytes of the block are not read. The callers pass zero-filled vectors, so that
  // word is zero when the converter sees it.
  return common_nvm_read_nvram(start, reinterpret_cast<u32 *>(block), sizeof(T) - 4, true) == 0;
}

}  // namespace

// Returns 0 or -1, with the decision about the current row in *skip. The boot program row also
// sets *iscsi_boot_new_fmt, which the configuration rows read to choose the block version. Without
// forced_cfg, the program row therefore has to be handled before the configuration rows.
int handle_iscsi_upgrade(Tcl_Interp *, u8 *buf, u32 idx, image_header_t *file_image, u32 byte_read,
                         u8 *iscsi_boot_new_fmt, u8 ib_opt, u8 validate_versions, u8, u8 forced_cfg, u8 *skip) {
  *skip = 0;
  u32 port = 0;
  if (common_nvm_get_port_num(&port) != 0) return -1;
  // Each port has its own 400-byte area: port 1 gives 2468 when DG_PATH_NUM() is nonzero,
  // otherwise 700. The ids are read for every row type, so a failed read here fails the call
  // whatever `idx` is.
  const u32 at = (DG_PATH_NUM() ? 2068u : 300u) + 400u * port;
  u32 pci_id = 0, pci_sub_id = 0;
  if (common_nvm_read_nvram(at + 4, &pci_sub_id, 4, true) != 0 || common_nvm_read_nvram(at, &pci_id, 4, true) != 0)
    return -1;
  // Without a file image the kind is 0, which matches none of the kind constants, so the
  // kind-based skips below do not apply.
  const u32 kind = file_image ? file_image->type : 0;
  if (idx == IMAGE_MAP_IDX_ISCSI_BOOT) {
    u32 index = 0, start = 0;
    // A result of -1 means there is no directory entry and is not an error; other nonzero results
    // stop the upgrade. With validation off the lookup is not made and the version comparison is
    // passed over.
    const int found = validate_versions ? common_nvm_nvm_find_dir_entry(kTypeIscsiB, &index, &start) : -1;
    if (found != 0 && found != -1) return -1;
    if (found == 0) {
      char old_text[64] = {}, new_text[64] = {};
      if (common_nvm_read_fw_ver_string(start, "ISCSI_B", old_text) != 0) return -1;
      common_nvm_fw_ver_string_of_image(buf, byte_read, "ISCSI_B", new_text);
      if (common_nvm_image_version_validation("ISCSI_B", old_text, new_text) != 0) {
        NVM_INTERFACE nvm = nvm_interface(nullptr);
        if (nvm.m_error_handler) nvm.m_error_handler(35);
        return -1;
      }
    }
    // A program built for another IP option is passed over with success, not treated as a failure.
    // Kinds other than these three go on to the marker test.
    if ((kind == kKindIscsiB && ib_opt != 1) || (kind == kKindIscsiV6 && ib_opt != 2) ||
        (kind == kKindIscsiV4n6 && ib_opt != 3)) {
      *skip = 1;
      return 0;
    }
    // The marker is the low half of the word at byte 12. An image shorter than 16 bytes leaves it
    // 0, and the format flag then keeps the value it had.
    u32 w3 = 0;
    if (byte_read >= 16) memcpy(&w3, buf + 12, 4);
    if (new_format_marker(marker_of(w3))) *iscsi_boot_new_fmt = 1;
    return 0;
  }
  if (idx == IMAGE_MAP_IDX_ISCSI_BOOT_CFG || idx == IMAGE_MAP_IDX_ISCSI_BOOT_CFG2) {
    // `h` collects the value for *skip: it starts from the checks below and becomes 1 as soon as
    // the row loop has written or converted a block itself.
    u8 h = 0;
    // With a forced configuration the option and format come from the boot program already in NVM,
    // replacing the caller's values. If no program is found, or its start is 0, the caller's
    // values stay.
    if (forced_cfg) {
      u32 index = 0, start = 0, marker = 0;
      const int found = common_nvm_nvm_find_dir_entry(kTypeIscsiB, &index, &start);
      if (found != 0 && found != -1) return -1;
      if (found == 0 && (common_nvm_nvm_get_dir_info(index, &start, nullptr, nullptr, nullptr, nullptr) != 0 ||
                         (start != 0 && common_nvm_read_nvram(start + 12, &marker, 4, true) != 0)))
        return -1;
      if (found == 0 && start != 0) {
        switch (marker_of(marker)) {
          case 0x86DD: ib_opt = 2, *iscsi_boot_new_fmt = 1; break;
          case 0xC0B0: ib_opt = 3, *iscsi_boot_new_fmt = 1; break;
          case 0x0800: ib_opt = 1, *iscsi_boot_new_fmt = 1; break;
          default: ib_opt = 1, *iscsi_boot_new_fmt = 0; break;
        }
      }
      h = 1;
    } else if (kind == kKindIbCfg) {
      // This kind fits only option 1 with an old-format program, while the V6 kind tested next
      // needs a new-format program. A mismatch is skipped before any block is touched.
      if (ib_opt != 1 || *iscsi_boot_new_fmt) {
        *skip = 1;
        return 0;
      }
      h = 1;
    } else if (kind == kKindIbCfgV6 && !*iscsi_boot_new_fmt) {
      *skip = 1;
      return 0;
    } else {
      // For other kinds an existing entry of this row means skip, so stored settings are not
      // replaced by the incoming block.
      u32 index = 0;
      const int found = common_nvm_nvm_find_dir_entry(img_table[idx].type, &index, nullptr);
      if (found != 0 && found != -1) return -1;
      h = found == 0;
    }
    // The function count decides which rows are kept up to date. One function uses the first row
    // alone, and that test comes before the NPAR one. Four functions, or an NPAR device, also need
    // the two extended slots, which `pending` records. A count that fits no case ends the call
    // without writing.
    const u32 n = common_nvm_number_of_brava_functions();
    bool pending = false;
    std::vector<u32> rows;
    if (n == 1) {
      rows = {IMAGE_MAP_IDX_ISCSI_BOOT_CFG};
    } else if (common_nvm_is_oem_npar_device((u16)(pci_id >> 16), (u16)pci_sub_id, (u16)(pci_sub_id >> 16)) || n == 4) {
      rows = {IMAGE_MAP_IDX_ISCSI_BOOT_CFG, IMAGE_MAP_IDX_ISCSI_BOOT_CFG2};
      pending = true;
    } else if (n == 2) {
      rows = {IMAGE_MAP_IDX_ISCSI_BOOT_CFG, IMAGE_MAP_IDX_ISCSI_BOOT_CFG2};
    } else {
      *skip = h;
      return 0;
    }
    // The incoming block takes the IP form of the program.
    if (*iscsi_boot_new_fmt && byte_read >= 8) {
      u32 w1 = 0;
      memcpy(&w1, buf + 4, 4);
      // Only option 2 sets the IPv6 bit; options 1 and 3 clear it. The change is made in the
      // caller's buffer, so every row written from it below carries the same form.
      w1 = ib_opt == 2 ? (w1 | ISCSI_CFG_IPV6) : (w1 & ~ISCSI_CFG_IPV6);
      memcpy(buf + 4, &w1, 4);
    }
    // Every block written or the upgrade fails: no status of a write is dropped.
    int st = 0;
    // `st` latches the first failure: later calls write nothing, and the loop returns -1 at its
    // next check.
    auto prog = [&](const u8 *block, u32 len, u32 row) {
      if (st == 0 && common_nvm_prog_image_by_idx(const_cast<u8 *>(block), len, row, 0) != 0) st = -1;
    };
    auto extended_slots = [&]() {
      // Clearing `pending` makes this run at most once per call. With four functions and no
      // entries, the first pass writes CFG, CFG3 and CFG4, and the second pass writes only CFG2.
      for (u32 r : {(u32)IMAGE_MAP_IDX_ISCSI_BOOT_CFG3, (u32)IMAGE_MAP_IDX_ISCSI_BOOT_CFG4})
        if (st == 0 && common_nvm_prog_image_in_extended_dir(buf, byte_read, r, 0, 0, 0, 0) != 0) st = -1;
      pending = false;
    };
    for (u32 r : rows) {
      u32 index = 0, start = 0;
      const int found = common_nvm_nvm_find_dir_entry(img_table[r].type, &index, &start);
      if (found != 0 && found != -1) return -1;
      // A missing row receives the incoming block as it is. Existing rows are converted from their
      // own contents instead, so `buf` is not used for them.
      if (found != 0) {
        prog(buf, byte_read, r);
        h = 1;
        if (pending) extended_slots();
        if (st != 0) return st;
        continue;
      }
      u32 w0 = 0;
      if (common_nvm_nvm_get_dir_info(index, &start, nullptr, nullptr, nullptr, nullptr) != 0 ||
          (start != 0 && common_nvm_read_nvram(start, &w0, 4, true) != 0))
        return -1;
      if (start != 0) {
        // The high half of the first word is the block version. A version 1 block under a
        // new-format program is migrated up, and a version 2 block under an old-format program is
        // migrated down.
        const u32 version = w0 >> 16;
        if (*iscsi_boot_new_fmt && version == ISCSI_CFG_V1) {
          std::vector<NVM_ISCSI_CFG_BLOCK> v1(1);
          std::vector<NVM_ISCSI_CFG_BLOCK_V2> v2(1);
          if (!read_block(start, v1.data())) return -1;
          ib_migrate_cfgblk_v1_to_v2(v1.data(), v2.data(), ib_opt == 2);
          prog(reinterpret_cast<u8 *>(v2.data()), 2044, r);
          h = 1;
        } else if (*iscsi_boot_new_fmt) {
          u32 w1 = 0;
          if (common_nvm_read_nvram(start + 4, &w1, 4, true) != 0) return -1;
          const bool v6 = (w1 & ISCSI_CFG_IPV6) != 0;
          // The version already fits, so only a wrong IP form is converted: an IPv6 block under
          // option 1, or an IPv4 block under option 2. Option 3 leaves either form alone.
          if ((v6 && ib_opt == 1) || (!v6 && ib_opt == 2)) {
            std::vector<NVM_ISCSI_CFG_BLOCK_V2> v2(1);
            if (!read_block(start, v2.data())) return -1;
            ib_migrate_v2_cfgblk(v2.data(), v6 ? 1 : 0);
            prog(reinterpret_cast<u8 *>(v2.data()), 2044, r);
            h = 1;
          }
        } else if (version == ISCSI_CFG_V2) {
          std::vector<NVM_ISCSI_CFG_BLOCK_V2> v2(1);
          std::vector<NVM_ISCSI_CFG_BLOCK> v1(1);
          if (!read_block(start, v2.data())) return -1;
          ib_migrate_cfgblk_v2_to_v1(v2.data(), v1.data());
          prog(reinterpret_cast<u8 *>(v1.data()), 1020, r);
          h = 1;
        }
      }
      u32 s = 0, l = 0, row = 0;
      if (pending && st == 0) {
        // A failed read must not be taken for a missing slot, or existing settings could be
        // overwritten. Other nonzero results count as missing, and both slots are then written.
        const int cfg3 = common_nvm_get_image_in_extended_dir_info("I_B_CFG3", &s, &l, &row);
        if (cfg3 == NVM_ST_READ_FAILED) return -1;
        if (cfg3 != 0) extended_slots();
      }
      if (st != 0) return st;
    }
    *skip = h;
    return 0;
  }
  if (idx == IMAGE_MAP_IDX_ISCSI_BOOT_CPRG) return 0;
  *skip = kind == kKindLegacyProgram ? 1 : 0;
  return 0;
}

int tcl_al_nvm_vlant_cmd(ClientData, Tcl_Interp *interp, int objc, Tcl_Obj *const objv[]) {
  u32 vid = 0, did = 0, svid = 0, ssid = 0;
  get_4part_pci_ids(interp, &vid, &did, &svid, &ssid);
  FWUPG_LOG(PLRY_DBG_INFO, "Adapter: %x:%x:%x:%x", vid, did, svid, ssid);
  // Both conditions must hold: a matching subsystem vendor or adapter, and one of the two chip
  // tests.
  if ((svid != ZV_VID_MAKER && !is_sundral_b3_adapter((u16)vid, (u16)svid, (u16)ssid)) ||
      !(COMMON_NVM_IS_B3() || COMMON_NVM_IS_B3_86443())) {
    FWUPG_LOG(PLRY_DBG_ERROR, "Feature is not supported on this adapter");
    return FWUPG_ERR_NOT_SUPPORTED;
  }
  const bool reset = objc > 1 && strcasecmp(Tcl_GetString(objv[1]), "-reset") == 0;
  const int r = common_nvm_create_vlan_table_image(reset ? 1 : 0);
  FWUPG_LOG(PLRY_DBG_INFO, "common_nvm_create_vlan_table_image() returned (%d)", r);
  return r;
}

// The result is 0 whatever the table shows; a mismatch is visible only in the printed row. A
// failed read ends the table early and leaves the interpreter result as it was.
int tcl_al_nvm_crc_check(Tcl_Interp *interp) {
  printfWrapper("%15s  %10s  %10s  %10s  %10s  %s\n", "Region", "Start", "Length", "Content", "Computed", "Result");
  printfWrapper("%s\n", std::string(79, '-').c_str());
  auto row = [](const char *name, u32 start, u32 length) {
    u32 computed = 0, stored = 0;
    if (common_nvm_compute_image_crc(start, length, &computed, &stored) != 0) return false;
    printfWrapper("%15s  0x%08X  0x%08X  0x%08X  0x%08X  %s\n", name, start, length, stored, computed,
                  stored == computed ? "OK" : "Mismatch");
    return true;
  };
  [&]() {
    static const struct {
      const char *name;
      u32 start, length;
    } kFixed[] = {{"BOOTSTRAP", 0x0, 0x14}, {"DIRECTORY", 0x14, 0xEC}, {"HW_INFO", 0x100, 0x350}, {"FEAT_INFO", 0x450, 0xF0}};
    for (const auto &f : kFixed)
      if (!row(f.name, f.start, f.length)) return;
    // Row 0 of the image table is described by the words at offsets 8 and 12, not by a directory
    // entry, so the loop below starts at 1. Its length is in words: 0x1000 becomes 0x4000 bytes.
    u32 start = 0, words = 0;
    if (common_nvm_read_nvram(12, &start, 4, true) != 0 || common_nvm_read_nvram(8, &words, 4, true) != 0) return;
    if (words && !row(img_table[0].name, common_nvm_xlate_flash_virt_addr(start), words * 4)) return;
    for (u32 i = 1; i < common_nvm_image_table_size(); ++i) {
      u32 index = 0, s = 0, l = 0;
      if (common_nvm_nvm_find_dir_entry(img_table[i].type, &index, nullptr) != 0) continue;
      if (common_nvm_nvm_get_dir_info(index, &s, &l, nullptr, nullptr, nullptr) != 0) return;
      if (l && !row(img_table[i].name, s, l)) return;
    }
    Tcl_ResetResult(interp);
  }();
  // Runs even when the table was cut short, so this check command can write to NVM.
  common_nvm_repair_blank_vpd();
  return 0;
}

void common_nvm_repair_blank_vpd() {
  u32 first = 0;
  // Blank is judged by the first word alone, all zeros or all ones. With any other value, or when
  // the read fails, the stored VPD is left untouched.
  if (common_nvm_read_nvram(NVM_VPD_OFFSET, &first, 4, true) != 0 || (first != 0 && first != 0xFFFFFFFFu)) return;
  vpd_info_t info{};
  media_vpd_t image{};
  common_nvm_vpd_set_defaults(&info, 0x5F);
  common_nvm_set_vpd_info(&info, &image);
  u32 written = 0;
  common_nvm_program_nvm(reinterpret_cast<u8 *>(&image), sizeof image, NVM_VPD_OFFSET, 0, &written);
}

int tcl_al_nvm_usrblk_cmd(ClientData, Tcl_Interp *interp, int objc, Tcl_Obj *const objv[]) {
  // TCL_VOLATILE makes Tcl copy the message, so the caller's text need not outlive the call.
  auto fail = [&](const char *text) {
    Tcl_SetResult(interp, const_cast<char *>(text), TCL_VOLATILE);
    return 1;
  };
  if (objc != 3) {
    Tcl_WrongNumArgs(interp, 1, objv, "-s <size> or -f <file name>");
    return 1;
  }
  const std::string how = Tcl_GetString(objv[1]);
  std::vector<u8> block;
  if (how == "-s") {
    int size = 0;
    if (Tcl_GetIntFromObj(interp, objv[2], &size) != TCL_OK) return 1;
    // Zero, negative and unaligned sizes are refused before the buffer is allocated: 6 fails, 8
    // passes.
    if (size <= 0 || size % 4) return fail("Byte count must be a multiple of four bytes.");
    block.assign((size_t)size, 0);
  } else if (how == "-f") {
    const char *file = Tcl_GetString(objv[2]);
    u32 size = 0, count = 0;
    if (get_file_size(file, &size) != 0) return fail("File does not exist.");
    if (size == 0 || size % 4) return fail("Byte count must be a multiple of four bytes.");
    block.assign(size, 0);
    if (read_bin_file(file, block.data(), size, &count) != 0) return fail("Can't read file.");
  } else {
    Tcl_WrongNumArgs(interp, 1, objv, "-s <size> or -f <file name>");
    return 1;
  }
  u32 found = 0, start = 0, length = 0, index = 0;
  common_nvm_nvm_find_image_in_extended_dir(&found, 0xB0000003u, &start, &length, &index);
  if (found && length >= 4) {
    // The last four bytes of the stored length are not counted as user data. A stored length of 68
    // means 64 bytes, and the new block must be larger than that.
    const u32 old = length - 4;
    if (old >= block.size()) return fail("A bigger user block exists.");
    // The old data is copied over the start of the new block, and the bytes after it keep their
    // zeros or file contents. This has to happen before the directory entry is deleted below.
    if (old && common_nvm_read_nvram(start, reinterpret_cast<u32 *>(block.data()), old, true) != 0)
      return fail("Error reading user block from NVRAM.");
    u32 ds = 0, dl = 0;
    extended_dir_image_t dir;
    if (common_nvm_nvm_get_dir_info(NVM_EXTENDED_DIR_ENTRY, &ds, &dl, nullptr, nullptr, nullptr) != 0 ||
        common_nvm_nvm_parse_extended_dir_image(ds, dl, &dir) != 0 ||
        common_nvm_nvm_delete_extended_dir_entry(&dir, index, 0) != 0)
      return fail("Error deleting user block from NVRAM.");
  }
  u32 row = IMAGE_MAP_IDX_USR_BLK;
  if (common_nvm_prog_image_in_extended_dir(block.data(), (u32)block.size(), row, 0, 0, 0, 0) != 0)
    return fail("Failed to program user block !!\n");
  return 0;
}
