// The walk of an 86531/864xx upgrade file: a headerless image or a chain of appended images,
// each written into the directory or the extended directory, then the steps after a
// successful walk (power-on reset flag, OEM defaults, VPD version fields).
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <map>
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
#include "toe_text_files.h"
#include "toe_vpd.h"
#include "toe_text.h"
#include "zv_ids.h"

namespace {

// These are compared with the 32-bit word at offset 8 of an appended image's header, read
// little-endian.
constexpr u32 kKindMfw1 = 0x3177666Du;
constexpr u32 kKindIscsiB = 0x62690000u, kKindIscsiV6 = 0x36626900u, kKindIscsiV4n6 = 0x6E346269u;
constexpr u32 kKindIbCfg = 0x63626900u, kKindIbCfgV6 = 0x36636269u;
constexpr u32 kKindFebCfg = 0x63626566u, kKindFebCprg = 0x65706266u;
constexpr u32 kKindFebOld1 = 0x70626566u, kKindFebOld2 = 0x6C706266u;
constexpr u32 kRegPor = 0xA470u, kRegRevCtl = 0xA410u;

// Whether an iSCSI region of a package goes in, by its kind and the region's boot options.
bool iscsi_region_taken(u32 kind, u32 ib_opt, bool plain_boot, bool iscsi_prog) {
  if (kind == kKindIscsiB) return ib_opt == 1;
  if (kind == kKindIscsiV6) return ib_opt == 2;
  if (kind == kKindIscsiV4n6) return ib_opt == 3;
  if (kind == kKindIbCfg || kind == kKindIbCfgV6) return ib_opt || plain_boot;
  if (kind == img_table[IMAGE_MAP_IDX_ISCSI_BOOT_CPRG].hdr_type) return ib_opt || iscsi_prog;
  return false;
}

// The table is searched with one kind for the three iSCSI variants and one for the two
// configuration variants, so the others are folded first. The folding is local: appended() picks
// the variant from the kind as it stands in the file. A result of IMAGE_MAP_IDX_COUNT means no row
// and must not be used as an index.
u32 row_by_hdr(u32 kind) {
  if (kind == kKindIscsiV4n6 || kind == kKindIscsiV6) kind = kKindIscsiB;
  if (kind == kKindIbCfgV6) kind = kKindIbCfg;
  for (u32 i = 0; i < common_nvm_image_table_size(); ++i)
    if (img_table[i].hdr_type == kind) return i;
  return IMAGE_MAP_IDX_COUNT;
}

bool is_hdr_of(u32 kind, std::initializer_list<image_map_idx_t> rows) {
  for (image_map_idx_t r : rows)
    if (img_table[r].hdr_type == kind) return true;
  return false;
}

// Decides where appended() writes: true goes through the extended directory, false through
// common_nvm_prog_image_by_idx. The loop relies on the eight rows from IMAGE_MAP_IDX_SWIM1 being
// consecutive.
bool ext_dir_kind(u32 kind) {
  if (kind == kKindFebOld2) return true;
  if (is_hdr_of(kind, {IMAGE_MAP_IDX_FCOE_BOOT, IMAGE_MAP_IDX_FCOE_BOOT_CFG, IMAGE_MAP_IDX_FCOE_BOOT_CPRG,
                       IMAGE_MAP_IDX_NICP_CFG, IMAGE_MAP_IDX_VPD, IMAGE_MAP_IDX_B3_WC, IMAGE_MAP_IDX_B3_PCIE,
                       IMAGE_MAP_IDX_B3_WCV2, IMAGE_MAP_IDX_B3_PCIEV2, IMAGE_MAP_IDX_NIV_CFG, IMAGE_MAP_IDX_MFW1,
                       IMAGE_MAP_IDX_MFW2, IMAGE_MAP_IDX_MFW2_A, IMAGE_MAP_IDX_OCNVM, IMAGE_MAP_IDX_BOOT_CFG_SHADOW,
                       IMAGE_MAP_IDX_WCM, IMAGE_MAP_IDX_ISCSI_PERS, IMAGE_MAP_IDX_MDUMP, IMAGE_MAP_IDX_SWIM11,
                       IMAGE_MAP_IDX_SWIM12}))
    return true;
  for (u32 k = 0; k < 8; ++k)
    if (img_table[IMAGE_MAP_IDX_SWIM1 + k].hdr_type == kind) return true;
  return false;
}

// A package image that must find room beside the management firmware.
bool counts_beside_mfw(u32 kind) {
  // A kind turned down here does not enter `others`, the list that the room count for MFW1 takes
  // beside the length of the whole file.
  if (kind == 0x786C636Eu) return false;
  if (is_hdr_of(kind, {IMAGE_MAP_IDX_NCSI_CMN, IMAGE_MAP_IDX_NCSI_ELIB, IMAGE_MAP_IDX_MFW1, IMAGE_MAP_IDX_MFW2,
                       IMAGE_MAP_IDX_MFW2_A, IMAGE_MAP_IDX_MDUMP, IMAGE_MAP_IDX_BC1, IMAGE_MAP_IDX_BC2,
                       IMAGE_MAP_IDX_SWIM11, IMAGE_MAP_IDX_SWIM12}))
    return false;
  for (u32 k = 0; k < 8; ++k)
    if (img_table[IMAGE_MAP_IDX_SWIM1 + k].hdr_type == kind) return false;
  return true;
}

// 1 in the extended directory, 0 not, -1 when the directory cannot be read.
int in_ext_dir(u32 type) {
  u32 found = 0;
  if (common_nvm_nvm_find_image_in_extended_dir(&found, type, nullptr, nullptr, nullptr) != 0) return -1;
  return found ? 1 : 0;
}

// One byte each for minor and build, so 7.0.23 is 0x070017 and 7.0.24 is 0x070018, the two limits
// used below. The globals describe the new firmware only after Initialize_Image_Version_Globals
// has run for its MFW1.
u32 packed_new_mfw() { return (new_mfw_major << 16) | (new_mfw_minor << 8) | new_mfw_build; }

// Every header of a chain lies inside the file, with a known format version and kind;
// nothing is written before this holds.
const char *chain_problem(const u8 *buf, u32 len, bool feb) {
  if (len < 4 || common_nvm_le32(buf) != NVM_BOOTSTRAP_MAGIC) return nullptr;  // one headerless image
  // A header takes 20 bytes, with its data length at offset 16. In a 120-byte file with two images
  // of 40 data bytes, `off` goes 0, 60, 120 and the chain is good; with 41 in the second it would
  // reach 121 and be refused. The sum is 64 bits wide, so a huge length cannot wrap back into the
  // file.
  for (u64 off = 0; off < len;) {
    if (len - off < 20 || common_nvm_le32(buf + off) != NVM_BOOTSTRAP_MAGIC) return "an image runs past the end of the file.";
    const u32 version = common_nvm_le32(buf + off + 4), kind = common_nvm_le32(buf + off + 8);
    if (version != 1 && version != 2) return "incorrect format version.";
    const bool legacy = kind == 0x6C706269u || kind == 0x70636269u;
    // The two old kinds pass only for -feb, because appended() skips them for that option alone
    // and rejects them otherwise.
    if (row_by_hdr(kind) == IMAGE_MAP_IDX_COUNT && !legacy && !(feb && (kind == kKindFebOld1 || kind == kKindFebOld2)))
      return "unknown file type.";
    off += 20 + (u64)common_nvm_le32(buf + off + 16);
    if (off > len) return "an image runs past the end of the file.";
  }
  return nullptr;
}

// Walked lets the walk go on. Aborted makes b3_upgrade_walk return 1 at once, while Failed still
// passes through its status handling before it returns 1.
enum class End { Walked, Failed, Aborted };

struct Walk {
  b3_upgrade_run &r;
  Tcl_Interp *interp;
  int status = -1;
  u8 validate;
  u8 new_fmt = 0;
  u32 room = 0, active = 0, holding = 0;
  bool shadow = false;
  u8 delete_swims = 0;
  std::vector<u32> others;
  std::vector<u32> in_force;  // offsets of the images written with their MFW1
  bool mfw = false;

  explicit Walk(b3_upgrade_run &run) : r(run), interp(run.interp), validate(run.validate) {
    mfw = strcmp(r.option, "-mfw") == 0 || strcmp(r.option, "-mfw1") == 0;
  }

  // Returns Failed so that a caller can record the code, add the text and leave in one statement.
  End fail(u32 code, const char *a, const char *b = nullptr, const char *c = nullptr, const char *d = nullptr) {
    common_nvm_error_code(r.nvm, code);
    common_nvm_append(interp, a, b, c, d);
    return End::Failed;
  }

  // False (code 120 recorded) when the package does not start with MFW1: it is refused
  // before anything is written.
  bool prescan() {
    others.assign(common_nvm_image_table_size(), 0);
    u32 n = 0;
    for (u64 off = 0; off + 20 <= r.length;) {
      const u32 kind = common_nvm_le32(r.buf + off + 8);
      if (off == 0 && kind != kKindMfw1) {
        common_nvm_error_code(r.nvm, 120);
        common_nvm_append(interp, "MFW package must start with MFW1 image");
        return false;
      }
      // The first image is MFW1 itself and is not counted. Kinds are listed once per image,
      // repeats included, up to the number of table rows.
      if (off != 0 && counts_beside_mfw(kind) && n < others.size()) others[n++] = kind;
      off += 20 + (u64)common_nvm_le32(r.buf + off + 16);
    }
    others.resize(n);
    return true;
  }

  End headerless() {
    const std::string opt = r.option;
    const long did = toe_get_long_or(interp, "DID", 0);
    // For these three device ids a file without a header is accepted just for the four options
    // named in the test.
    if ((did == 0x164E || did == 0x164F || did == 0x1650) && opt != "-wba" && opt != "-m_pn" && opt != "-vpd" &&
        opt != "-hw_set")
      return fail(78, "Improper file format, does not include 'append' header \n ",
                  "Not intended for 8620, 8621 or 8622.");
    for (const char *o : {"-bc", "-ipmi", "-ib", "-ib_ipv6", "-ib_ipv4n6", "-ncsi", "-l2t", "-l2c", "-l2x", "-l2u", "-feb"})
      if (opt == o) return fail(78, "Improper file format, ", "Not intended for ", o, " option.");
    u32 row = IMAGE_MAP_IDX_COUNT;
    for (u32 i = 0; i < common_nvm_image_table_size() && row == IMAGE_MAP_IDX_COUNT; ++i)
      if (img_table[i].opt[0] && opt == img_table[i].opt) row = i;
    if (row == IMAGE_MAP_IDX_COUNT) {
      b3_upgrade_usage(interp, r.nvm, r.objv);
      return End::Aborted;
    }
    if (img_table[row].type != 0x10000000u && opt != "-m_pn" && opt != "-vpd" && opt != "-hw_set" && opt != "-bootsh")
      common_nvm_append(interp, "Warning: Image is not wrapped with 'append' header.");
    u8 skip = 0;
    image_header_t head{};
    if (r.length >= sizeof head) memcpy(&head, r.buf, sizeof head);
    if (handle_iscsi_upgrade(interp, r.buf, row, &head, r.length, &new_fmt, r.ib_opt, validate, r.iscsi_prog,
                             r.plain_boot, &skip) != 0)
      return image_failed();
    if (opt == "-m_pn") {
      // The word at offset 4 counts 40-byte entries that start at offset 8. In each the first word
      // is left alone and the other 36 bytes are swapped word by word. An entry is touched only
      // when it lies wholly in the file: the second one needs 88 bytes.
      const u32 count = r.length >= 8 ? common_nvm_le32(r.buf + 4) : 0;
      for (u32 m = 0; m < count && 8 + 40 * (u64)(m + 1) <= r.length; ++m)
        dg_os_swap_bytes_of(r.buf + 8 + 40 * m + 4, 36);
      status = common_nvm_prog_image_by_idx(r.buf, r.length, row, 0);
      FWUPG_LOG(PLRY_DBG_INFO, "Programming module_pn image, status (%u)", (u32)status);
      validate = 0;
    } else if (opt == "-vpd") {
      status = common_nvm_prog_image_in_extended_dir(r.buf, r.length, row, 0, 0, 0, 0);
      toe_set_text(interp, "IS_VPD_IMAGE", "1");
      FWUPG_LOG(PLRY_DBG_INFO, "Programming VPD image, status (%u)", (u32)status);
      validate = 0;
    } else if (opt == "-hw_set") {
      status = common_nvm_prog_image_in_extended_dir(r.buf, r.length, row, 0, 0, 0, 0);
      FWUPG_LOG(PLRY_DBG_INFO, "Programming hw_set image, status (%u)", (u32)status);
      validate = 0;
    } else if (!skip) {
      status = common_nvm_prog_image_by_idx(r.buf, r.length, row, validate);
    }
    // Only a lack of room is reported here. Another nonzero status stays in `status`, and
    // b3_upgrade_walk turns it into its result of 1.
    return status == NVM_ERR_NO_ROOM ? image_failed() : End::Walked;
  }

  // Tells a full NVM from other failures by `status`. Callers also come here when a read failed
  // and `status` was not set by it, and then report the general code 70 unless it still says no
  // room.
  End image_failed() {
    if (status == NVM_ERR_NO_ROOM) {
      FWUPG_LOG(PLRY_DBG_ERROR, "Not enough space in NVM.");
      return fail(27, "Not enough space in NVM.");
    }
    FWUPG_LOG(PLRY_DBG_ERROR, "Image programming failed !!");
    return fail(70, "Image programming failed !!");
  }

  static void dg_os_swap_bytes_of(u8 *p, u32 n) {
    for (u32 k = 0; k + 4 <= n; k += 4) {
      u32 w;
      memcpy(&w, p + k, 4);
      w = __builtin_bswap32(w);
      memcpy(p + k, &w, 4);
    }
  }

  // One appended image; *next is where the following header starts.
  End appended(u32 off, u32 *next) {
    const u32 version = common_nvm_le32(r.buf + off + 4), kind = common_nvm_le32(r.buf + off + 8), cnt = common_nvm_le32(r.buf + off + 16);
    u8 *data = r.buf + off + 20;
    *next = off + 20 + cnt;
    for (u32 o : in_force)
      if (o == off) return End::Walked;
    image_header_t head{};
    memcpy(&head, r.buf + off, sizeof head);
    const bool ext = ext_dir_kind(kind);
    if (version != 1 && version != 2) {
      FWUPG_LOG(PLRY_DBG_ERROR, "Improper file format, incorrect format version.");
      return fail(78, "Improper file format, ", "incorrect format version.");
    }
    if (common_nvm_nvm_is_legacy_iscsi_image(&head) == 0 || r.iscsi) {
      if (!iscsi_region_taken(kind, r.ib_opt, r.plain_boot, r.iscsi_prog)) return End::Walked;
    }
    const u32 row = row_by_hdr(kind);
    if (row == IMAGE_MAP_IDX_COUNT) {
      if (strcmp(r.option, "-feb") == 0 && (kind == kKindFebOld1 || kind == kKindFebOld2)) {
        printfWrapper("skipping FCOE CPRG/CPRG_LGCY block image\n");
        return End::Walked;
      }
      FWUPG_LOG(PLRY_DBG_ERROR, "Improper file format, unknown file type");
      return fail(78, "Improper file format, ", "unknown file type.");
    }
    u8 skip = 0;
    if (handle_iscsi_upgrade(interp, data, row, &head, cnt, &new_fmt, r.ib_opt, validate, r.iscsi_prog, r.plain_boot,
                             &skip) != 0) {
      FWUPG_LOG(PLRY_DBG_ERROR, "handle_iscsi_upgrade: Image programming failed !!");
      return fail(70, "Image programming failed !!");
    }
    const u32 type = img_table[row].type;
    if (row == IMAGE_MAP_IDX_ISCSI_BOOT_CPRG) {
      validate = 0;
    } else if (kind == kKindFebCfg && !r.feb_c) {
      const int cfg = in_ext_dir(img_table[IMAGE_MAP_IDX_FCOE_BOOT_CFG].type);
      const int cfg3 = cfg == 1 && common_nvm_is_oem_npar_device(r.vid, r.svid, r.ssid)
                           ? in_ext_dir(img_table[IMAGE_MAP_IDX_FCOE_BOOT_CFG3].type)
                           : 0;
      if (cfg < 0 || cfg3 < 0) return image_failed();
      if (cfg) {
        if (!common_nvm_is_oem_npar_device(r.vid, r.svid, r.ssid) || cfg3) {
          FWUPG_LOG(PLRY_DBG_INFO, "skipping FCOE boot config block");
          printfWrapper("skipping FCOE boot config block\n");
        } else {
          for (image_map_idx_t x : {IMAGE_MAP_IDX_FCOE_BOOT_CFG3, IMAGE_MAP_IDX_FCOE_BOOT_CFG4}) {
            status = common_nvm_prog_image_in_extended_dir(data, cnt, x, validate, 0, delete_swims, 0);
            if (status != 0) return image_failed();
          }
        }
        skip = 1;
      }
    } else if (kind == kKindFebCprg && !r.feb_p) {
      FWUPG_LOG(PLRY_DBG_INFO, "skipping FCOE boot config program brava block");
      printfWrapper("skipping FCOE boot config program brava block\n");
      skip = 1;
    }
    const char *rev = toe_get_text(interp, "CHIP_REV");
    const bool b3b0 = COMMON_NVM_IS_B3() && rev && rev[0] == 'B';
    if (row == IMAGE_MAP_IDX_B3_WC || row == IMAGE_MAP_IDX_B3_PCIE) skip |= b3b0;
    if (row == IMAGE_MAP_IDX_B3_WCV2 || row == IMAGE_MAP_IDX_B3_PCIEV2) skip |= !b3b0;
    if (row == IMAGE_MAP_IDX_OCNVM && (u16)toe_get_long_or(interp, "SVID", 0) != ZV_VID_KESSA) skip = 1;
    bool wrote = false;
    if (!ext) {
      FWUPG_LOG(PLRY_DBG_INFO, "Program image by index if its not to be skipped... skip(%d)", (int)skip);
      if (!skip) {
        status = common_nvm_prog_image_by_idx(data, cnt, row, validate);
        wrote = true;
      }
    } else {
      extended_dir_image_t dir;
      bool present = false;
      shadow = false;
      const int ext_st = common_nvm_load_extended_dir(&present, nullptr, nullptr, &dir);
      if (ext_st != 0) {
        FWUPG_LOG(PLRY_DBG_ERROR, "Failed to parse extended dir image");
        common_nvm_error_code(r.nvm, 4);
        common_nvm_append(interp, "Failed to parse extended dir image");
        return End::Aborted;
      }
      if (present) {
        u32 cs = 0, board = 0;
        if (common_nvm_nvm_find_extended_dir_entry(0xE0000003u, &dir, nullptr, &cs, nullptr, nullptr, nullptr) == 0) {
          if (common_nvm_read_nvram(cs + 16, &board, 4, true) != 0) return image_failed();
          shadow = (board & 0x100) != 0;
        }
      }
      if (type == NVM_TYPE_MFW1) {
        const char *chip_rev = toe_get_text(interp, "CHIP_REV");
        if (COMMON_NVM_IS_B2() && chip_rev && strcmp(chip_rev, "A0") == 0) {
          FWUPG_LOG(PLRY_DBG_ERROR, "ERROR: MFW image does not support 86534 chip rev A0, Upgrade aborted for image MFW");
          common_nvm_error_code(r.nvm, FWUPG_ERR_NOT_SUPPORTED);
          common_nvm_append(interp, "ERROR: MFW image does not support 86534 chip rev A0\n", "Upgrade aborted for image MFW");
          return End::Aborted;
        }
        if (Initialize_Image_Version_Globals(data, cnt, row) != 0 ||
            common_nvm_find_active_unused_swim_images(&active, &holding) != 0)
          return image_failed();
        // A first count, the unused SWIM group counted as gone (it leaves with the switch);
        // the set's placement decides.
        u32 unused = 0;
        if (common_nvm_unused_swim_length(&unused) != 0) return image_failed();
        room = enough_room_freeing(COMMON_NVM_IS_B1x(), NVM_TYPE_MFW1, r.length, others.data(), (u32)others.size(),
                                   unused);
        // A count that could not be made is no full NVM.
        if (room == (u32)NVM_ROOM_UNREAD) return image_failed();
        if (room == NVM_NOT_ENOUGH_ROOM) return no_room_for_set();
        if (room == NVM_ENOUGH_ROOM_EXCEPT_2_SWIM_GROUPS) delete_swims = 1;
        if (room == NVM_ENOUGH_ROOM) delete_swims = !shadow;
        if (!skip) return put_set_in_force(off, data, cnt, row);
      }
      if (type == 0xE0000001u && (!shadow || packed_new_mfw() <= 0x070017u)) {
        FWUPG_LOG(PLRY_DBG_WARNING, "Deleting SWIM B group images");
        if (common_nvm_delete_swim_group_b_images() != 0) return image_failed();
      }
      FWUPG_LOG(PLRY_DBG_INFO, "type 0x%x, active %u, holding %u, room %u, shadow %d, new %u.%u.%u", type, active,
                holding, room, (int)shadow, new_mfw_major, new_mfw_minor, new_mfw_build);
      const u32 target = swim_target(row);
      if (!skip) {
        status = common_nvm_prog_image_in_extended_dir(data, cnt, target, validate, 0, delete_swims, 0);
        wrote = true;
      }
    }
    if (wrote && status != 0) return image_failed();
    return End::Walked;
  }

  // The SWIM row an image of row `row` goes into.
  u32 swim_target(u32 row) const {
    if (room == NVM_ENOUGH_ROOM && shadow && holding != 1 && (holding == 2 || active == 1) &&
        packed_new_mfw() >= 0x070018u && row >= IMAGE_MAP_IDX_SWIM1 && row <= IMAGE_MAP_IDX_SWIM12)
      return row + NVM_SWIM_ROWS;
    return row;
  }

  // Serves both the early count and the real placement, so that the user sees one message
  // whichever of them finds the NVM too full.
  End no_room_for_set() {
    FWUPG_LOG(PLRY_DBG_ERROR, "There is not enough room in NVM for MFW and SWIM images,\n Upgrade aborted for image MFW");
    common_nvm_error_code(r.nvm, 27);
    common_nvm_append(interp, "ERROR: There is not enough room in NVM for MFW and SWIM images\n",
                      "Upgrade aborted for image MFW");
    return End::Aborted;
  }

  // MFW1 at `off` and the images of the chain that run with it (MFW2, MFW2_A, SWIM images)
  // go in force together, beside the set in force; what the old set leaves behind (the
  // other MFW images, unused SWIM images, BC2, NC-SI, a primary MDUMP) leaves with the
  // switch. The NVM stays as it was when they do not fit beside it.
  End put_set_in_force(u32 off, u8 *data, u32 cnt, u32 row) {
    std::vector<nvm_set_image_t> set{{data, cnt, row}};
    // Runs parallel to `set`: `own` keeps the row the image has in the file, while `set` has the
    // row it is written to, which swim_target may have moved to the second group.
    std::vector<u32> own{row};
    for (u64 o = (u64)off + 20 + cnt; o + 20 <= r.length;) {
      const u32 kind = common_nvm_le32(r.buf + o + 8), n = common_nvm_le32(r.buf + o + 16);
      image_header_t head{};
      memcpy(&head, r.buf + o, sizeof head);
      const u32 k = row_by_hdr(kind);
      const bool with_mfw = k == IMAGE_MAP_IDX_MFW2 || k == IMAGE_MAP_IDX_MFW2_A ||
                            (k >= IMAGE_MAP_IDX_SWIM1 && k <= IMAGE_MAP_IDX_SWIM12 && ext_dir_kind(kind));
      if (with_mfw && !r.iscsi && common_nvm_nvm_is_legacy_iscsi_image(&head) != 0) {
        set.push_back({r.buf + o + 20, n, swim_target(k)});
        own.push_back(k);
        // Remembered by offset, so that appended() passes over the image when the walk reaches it.
        in_force.push_back((u32)o);
      }
      o += 20 + (u64)n;
    }
    // The types whose entries are to leave the primary directory. MDUMP is added last and only for
    // a firmware package, so primary.back() below is read just when `mfw` is set.
    std::vector<u32> primary{0x00000000u, 0x20000000u, 0x60000000u};
    if (mfw) primary.push_back(img_table[IMAGE_MAP_IDX_MDUMP].type);
    auto present = [](u32 t) {
      u32 index = 0;
      return common_nvm_nvm_find_dir_entry(t, &index, nullptr) == 0 && index < NVM_EXTENDED_DIR_ENTRY;
    };
    // Looked up before the set is written, since afterwards the entries are gone and the messages
    // could not be decided.
    const bool mdump = mfw && present(primary.back()), bc2 = present(0x00000000u), ncsi = present(0x20000000u);
    const u8 check = validate;
    // The records change in the order the images were once written one by one.
    auto edit = [&](extended_dir_image_t *d, const std::function<void(size_t)> &put) {
      auto drop_group = [d](u32 group_b) {
        for (u32 k = 0; k < NVM_SWIM_ROWS; ++k) common_nvm_ext_dir_drop(d, common_nvm_swim_type(group_b, k));
      };
      put(0);
      if (mdump) {
        FWUPG_LOG(PLRY_DBG_INFO, "Deleting MDUMP from Primary directory as it has to be in the extended dir..");
        printfWrapper("Deleting MDUMP from Primary directory as it has to be in the extended dir..\n");
      }
      // Drops each SWIM entry that is not running. An entry whose state cannot be read stops the
      // edit with -1, because it could be the one in use.
      for (u32 g = 0; g < 2; ++g)
        for (u32 k = 0; k < NVM_SWIM_ROWS; ++k) {
          const u32 t = common_nvm_swim_type(g, k);
          u32 start = 0;
          if (common_nvm_nvm_find_extended_dir_entry(t, d, nullptr, &start, nullptr, nullptr, nullptr) != 0) continue;
          const int runs = common_nvm_swim_runs_running(t, start);
          if (runs < 0) return -1;
          if (!runs) common_nvm_ext_dir_drop(d, t);
        }
      if (bc2) printfWrapper("Deleting old BC image ..\n");
      if (ncsi) printfWrapper("Deleting old NCSI image ..\n");
      FWUPG_LOG(PLRY_DBG_INFO, "NCSI and BC image deleted");
      common_nvm_ext_dir_drop(d, NVM_TYPE_MFW2);
      common_nvm_ext_dir_drop(d, NVM_TYPE_MFW2_A);
      // Counts from 1, so that 0 can mean that neither group runs: 1 is the first group and 2 the
      // second.
      u32 running = 0;
      for (u32 g = 0; g < 2; ++g) {
        u32 start = 0;
        const u32 t = common_nvm_swim_type(g, 0);
        if (common_nvm_nvm_find_extended_dir_entry(t, d, nullptr, &start, nullptr, nullptr, nullptr) != 0) continue;
        const int runs = common_nvm_swim_runs_running(t, start);
        if (runs < 0) return -1;
        if (runs) running = g + 1;
      }
      // Drops the group that is not running: with `running` 1 the argument is 1, the second group,
      // and with 2 it is 0, the first. This has to precede the loop below, or the images just
      // added would go as well.
      if (delete_swims && (running == 1 || running == 2)) drop_group(running == 1);
      for (size_t k = 1; k < set.size(); ++k) {
        // Cannot remove an image that this set placed in the second group: swim_target goes there
        // only with `shadow` and firmware from 7.0.24 on, and this drop needs the opposite of one
        // of them.
        if (img_table[own[k]].type == 0xE0000001u && (!shadow || packed_new_mfw() <= 0x070017u)) {
          FWUPG_LOG(PLRY_DBG_WARNING, "Deleting SWIM B group images");
          drop_group(1);
        }
        put(k);
      }
      return 0;
    };
    FWUPG_LOG(PLRY_DBG_INFO, "type 0x%x, active %u, holding %u, room %u, shadow %d, new %u.%u.%u", NVM_TYPE_MFW1,
              active, holding, room, (int)shadow, new_mfw_major, new_mfw_minor, new_mfw_build);
    status = common_nvm_prog_mfw_set(set, check, edit, primary);
    if (status == NVM_SET_NO_ROOM) return no_room_for_set();
    if (status != NVM_SET_WRITTEN) return image_failed();
    FWUPG_LOG(PLRY_DBG_INFO, "Adding NCSI Image for specific OEM");
    // Both additions come after the switch, so a set that failed or did not fit leaves without
    // them.
    add_shadow_morrin_ncsi_image();
    FWUPG_LOG(PLRY_DBG_INFO, "Adding BDN Image");
    add_bdn_image();
    // The images of the chain that follow are written without validation once the new firmware is
    // in force.
    validate = 0;
    return End::Walked;
  }

  End run() {
    // The whole chain is checked before the first write, so a bad header near the end cannot leave
    // a half-written package. It also means that a missing magic in the loop below can only occur
    // at offset 0, where the whole file is a single headerless image.
    if (const char *why = chain_problem(r.buf, r.length, strcmp(r.option, "-feb") == 0)) {
      FWUPG_LOG(PLRY_DBG_ERROR, "Improper file format, %s", why);
      common_nvm_error_code(r.nvm, 78);
      common_nvm_append(interp, "Improper file format, ", why);
      return End::Aborted;
    }
    if (mfw && !prescan()) return End::Aborted;
    u32 off = 0;
    while (off < r.length) {
      if (r.length - off < 4 || common_nvm_le32(r.buf + off) != NVM_BOOTSTRAP_MAGIC) {
        const End e = headerless();
        if (e != End::Walked) return e;
        off = r.length;
        break;
      }
      u32 next = 0;
      const End e = appended(off, &next);
      if (e != End::Walked) return e;
      off = next;
    }
    // An empty file, or a chain whose images were all passed over, gets here with `status` still
    // -1 and is reported as a failure.
    if (off >= r.length && status != -1) return End::Walked;
    FWUPG_LOG(PLRY_DBG_ERROR, "Failed to program all, byte_read = 0x%x, total = 0x%x\n", off, r.length);
    common_nvm_error_code(r.nvm, 70);
    return End::Failed;
  }
};

// A Kessa board's VPD field takes the new version text, when the board has the field.
int refresh_vpd_field(Tcl_Interp *interp, const char *field, const char *text) {
  if (!text || !*text) return 0;
  Tcl_Obj *kept = Tcl_GetObjResult(interp);
  // The reference keeps the upgrade's own result alive while the VPD commands overwrite the
  // interpreter's; it is put back at the end.
  Tcl_IncrRefCount(kept);
  Tcl_ResetResult(interp);
  int rc = 0;
  Tcl_Obj *words[3] = {Tcl_NewStringObj("read", -1), Tcl_NewStringObj(field, -1), Tcl_NewStringObj(text, -1)};
  for (Tcl_Obj *w : words) Tcl_IncrRefCount(w);
  const int got = tcl_al_vpd_read_cmd(interp, 2, words);
  const std::string answer = Tcl_GetStringResult(interp);
  // The read can return 0 and still have found no field, so its text is compared as well. Without
  // the field nothing is written and 0 is returned.
  if (got == 0 && answer != "Unknown VPD field" && answer != "Requested tag is not found in VPD info!\n") {
    char line[128];
    snprintf(line, sizeof line, "Programming VPD %s field (%s)\n", field, text);
    FWUPG_LOG(PLRY_DBG_INFO, "%s", line);
    print_msg(line, 6);
    // Reuses the words of the read, whose third one, the new text, was left out there by the count
    // of 2. Tcl permits this change only on an object that is not shared, so this function must
    // hold the single reference.
    Tcl_SetStringObj(words[0], "write", -1);
    if (tcl_al_vpd_write_cmd(interp, 3, words) != 0) {
      FWUPG_LOG(PLRY_DBG_ERROR, "Failed to program VPD %s field", field);
      snprintf(line, sizeof line, "Failed to program VPD %s field\n", field);
      print_msg(line, 1);
      rc = 1;
    }
  }
  for (Tcl_Obj *w : words) Tcl_DecrRefCount(w);
  Tcl_SetObjResult(interp, kept);
  Tcl_DecrRefCount(kept);
  return rc;
}

}  // namespace

int b3_upgrade_walk(b3_upgrade_run *run) {
  Walk w(*run);
  const End end = w.run();
  Tcl_Interp *interp = run->interp;
  const NVM_INTERFACE &nvm = run->nvm;
  const std::string opt = run->option;
  if (end == End::Aborted) return 1;
  int result = 1;
  if (end == End::Walked) {
    FWUPG_LOG(PLRY_DBG_INFO, "tcl_al_nvm_upgrade_cmd: program ended succesfully\n");
    // Done only after a clean write, so a failed upgrade does not also cost the WCM image.
    if (run->delete_wcm && w.status == 0 && common_nvm_delete_wcm_image() != 0) {
      common_nvm_error_code(nvm, FWUPG_ERR_NVRAM_UPDATE);
      w.status = -1;
    }
    if (opt == "-mfw" || opt == "-nicp") {
      common_nvm_init_npar_nvm_image((int)COMMON_NVM_IS_B3());
      FWUPG_LOG(PLRY_DBG_INFO, "common_nvm_init_npar_nvm_image() is called");
    }
    if (!nvm.m_td_write_reg32 || nvm.m_td_write_reg32(nvm.m_current_dev_index, kRegPor, 1) != 0) {
      FWUPG_LOG(PLRY_DBG_ERROR, "Failed to set MISC_REG_GENERIC_POR_0 register.");
      common_nvm_append(interp, "Failed to set MISC_REG_GENERIC_POR_0 register. \n");
      common_nvm_error_code(nvm, 43);
      result = 0;
    } else {
      if (opt == "-mfw") {
        if ((u16)toe_get_long_or(interp, "SVID", 0) == ZV_VID_KESSA) {
          char text[64] = {};
          unsigned a = 0, b = 0, c = 0, d = 0;
          if (common_nvm_read_mfw_version(text) == 0 && sscanf(text, "%x.%x.%x.%x", &a, &b, &c, &d) >= 3 &&
              common_nvm_version_code(7, 10, 0, 0) <= common_nvm_version_code(a, b, c, d)) {
            if (common_nvm_create_mac_partition_image() != 0) {
              common_nvm_error_code(nvm, FWUPG_ERR_NVRAM_UPDATE);
              w.status = -1;
            }
            FWUPG_LOG(PLRY_DBG_INFO, "common_nvm_create_mac_partition_image() is called");
          }
        }
        u32 ctl = 0;
        if (COMMON_NVM_IS_B3() && !COMMON_NVM_IS_B3_86443() && nvm.m_td_read_reg32) {
          const int rs = nvm.m_td_read_reg32(nvm.m_current_dev_index, kRegRevCtl, &ctl);
          // The revision check is made only when the low byte of the register is nonzero. A failed
          // register read and a failed check give different codes, but both turn the final result
          // into 1.
          if (rs != 0 || ((ctl & 0xFF) && common_nvm_check_rev_id_ctrl(interp, run->had_mfw) != 0)) {
            common_nvm_error_code(nvm, rs != 0 ? FWUPG_ERR_NVRAM_READ : FWUPG_ERR_NVRAM_UPDATE);
            w.status = -1;
          }
        }
      }
      common_nvm_append(interp, "info burned into nvm successfully.\n");
      result = 0;
      if (opt == "-mfw") {
        FWUPG_LOG(PLRY_DBG_INFO, "Set NVM options for specific adapters");
        set_options_if_harket(interp);
        set_options_if_rimsk(interp);
        set_options_if_tavel(interp);
        set_cfg_option_pddv(interp, 1);
        set_cfg_option_dci(interp, 1);
        set_options_if_sulvin(interp);
        set_options_if_lumox(interp);
      }
    }
  }
  FWUPG_LOG(PLRY_DBG_INFO, "status = 0x%x\n", (u32)w.status);
  // Decides over `result`: the steps above set `w.status` to -1 when they fail, so the call
  // returns 1 even though the success text is already in the interpreter.
  if (w.status != 0) {
    FWUPG_LOG(PLRY_DBG_INFO, "Final status = 0x%x\n", 1u);
    return 1;
  }
  if ((u16)toe_get_long_or(interp, "SVID", 0) == ZV_VID_KESSA) {
    if (opt == "-mfw") {
      printfWrapper("Update VPD V3 field, only if exists ..\n");
      char text[64] = {};
      if (common_nvm_read_mfw_version(text) == 0 && refresh_vpd_field(interp, "V3", text) != 0) return 1;
    } else if (opt == "-wba") {
      printfWrapper("Update VPD V6 field, only if exists ..\n");
      char legacy[64] = {}, efi[64] = {};
      // Versions that cannot be read leave the fields alone and do not fail the upgrade; a failed
      // write does. V1 is not tried once V6 has failed.
      if (common_nvm_read_wba_efi_versions(legacy, efi) == 0 &&
          (refresh_vpd_field(interp, "V6", legacy) != 0 || refresh_vpd_field(interp, "V1", efi) != 0))
        return 1;
    }
  }
  // A walk that ended as Failed can still have a `status` of 0 from an earlier image, so the way
  // it ended is tested again.
  return end == End::Walked ? result : 1;
}

// ---- the room of a whole package, decided before its first write ----
//
// Each region command is walked as its upgrade would walk it, and every image it places is
// placed in a model of the records the room search reads (nvm_room_model_t), in the order and
// with the searches of the real road: first fit with its moves, images of the type kept until
// their record moves, the management-firmware set beside the set in force. A region whose
// placements the model does not know ends the model there: the package then goes on region
// by region, each put back when it fails.
namespace {

enum class Plan { Fits, NoRoom, Unknown, ReadFailed };

constexpr u32 kTypeWba = 0x10000000u, kTypeIscsiBoot = 0xD0000000u, kTypeIscsiCprg = 0xB0000000u;
constexpr u32 kTypeCfgShared = 0xE0000003u, kTypeFebCfg = 0x10000001u, kTypeFcoeBoot = 0x20000001u;
constexpr u32 kTypeB3PcieV2 = 0x00800003u, kTypeSwim1 = 0xE0000001u, kTypeOfNoImage = 0xFFFFFFFFu;
constexpr u32 kKindLegacyProgram = 0x6C706269u;
constexpr u32 kExtDirAgent = 0x01000000u;
constexpr u32 kExtDirWritten = sizeof(extended_dir_image_t) + 4;
constexpr u32 kSharedWbiVersion = 18, kSharedWbiDate = 19;

u32 word_at(const u8 *p, u32 n, u32 off) {
  u32 w = 0;
  if (p && n >= off + 4) memcpy(&w, p + off, 4);
  return w;
}
u32 rounded4(u32 n) { return (n + 3) & ~3u; }
u32 entry_length(const code_entry_t &e) { return e.code_attribute & NVM_ATTR_LENGTH_MASK; }
u32 entry_type(const code_entry_t &e) { return e.code_attribute & NVM_ATTR_TYPE_MASK; }

// An image as its programmer writes it: its byte count, its word at +32 and its version text.
struct Shape {
  u32 n = 0, word32 = 0;
  char version[256] = {};
};

struct WalkState {
  u32 room = 0, active = 0, holding = 0;
  bool shadow = false;
  u8 delete_swims = 0;

  u32 swim_target(u32 row) const {
    if (room == NVM_ENOUGH_ROOM && shadow && holding != 1 && (holding == 2 || active == 1) &&
        packed_new_mfw() >= 0x070018u && row >= IMAGE_MAP_IDX_SWIM1 && row <= IMAGE_MAP_IDX_SWIM12)
      return row + NVM_SWIM_ROWS;
    return row;
  }
};

struct RoomPlan {
  Tcl_Interp *interp;
  nvm_room_model_t m;
  bool ext_as_nvm = true;     // the extended directory and its images where today's NVM has them
  std::map<u32, u32> shared;  // CFG_SHARED words the package changes

  explicit RoomPlan(Tcl_Interp *i) : interp(i) {}

  bool shape(const u8 *data, u32 cnt, u32 type, u32 agent, const char *name, Shape *s) {
    const u8 *work = data;
    u8 *flat = nullptr;
    s->n = cnt;
    // The boot agent keeps its size; only its ids change.
    if (type != kTypeWba) {
      u8 *w = const_cast<u8 *>(data);
      u32 sram = 0;
      if (common_nvm_perform_image_manipulation(&w, &flat, type, agent, &sram, &s->n) != 0) {
        free(flat);
        return false;
      }
      work = w;
    }
    s->word32 = word_at(work, s->n, 32);
    common_nvm_fw_ver_string_of_image(work, s->n, name, s->version);
    free(flat);
    return true;
  }

  int ext_index(u32 type) const {
    if (!m.ext_present) return -1;
    for (u32 j = 0; j < m.ext.no_images && j < NVM_EXTENDED_DIR_MAX_IMAGES; ++j)
      if (entry_type(m.ext.extended_dir_images[j]) == type) return (int)j;
    return -1;
  }

  void point_entry15(u32 at) {
    m.dir[NVM_EXTENDED_DIR_ENTRY] = code_entry_t{0, NVM_TYPE_EXTENDED_DIR | kExtDirAgent | kExtDirWritten, at};
    m.ext_present = true;
    ext_as_nvm = false;
  }

  // common_nvm_prog_image_by_idx.
  Plan primary(const u8 *data, u32 cnt, u32 row) {
    const image_map_t &r = img_table[row];
    const u32 type = r.type;
    if (strcmp(r.name, "I_B_CFG") == 0 || type == NVM_TYPE_BC1) return Plan::Unknown;
    u32 agent = r.agent;
    if (type == kTypeIscsiBoot && common_nvm_is_bcv_image_type(data)) agent = 0x09000000u;
    Shape s;
    if (!shape(data, cnt, type, agent, r.name, &s)) return Plan::Unknown;
    u32 index = NVM_DIR_ENTRIES;
    for (u32 i = 0; i < NVM_DIR_ENTRIES && index == NVM_DIR_ENTRIES; ++i)
      if (entry_length(m.dir[i]) && entry_type(m.dir[i]) == type) index = i;
    for (u32 i = 0; i < NVM_DIR_ENTRIES && index == NVM_DIR_ENTRIES; ++i)
      if (entry_length(m.dir[i]) == 0) index = i;
    if (index == NVM_DIR_ENTRIES) return Plan::Unknown;
    int a = 0, b = 0, c = 0;
    const bool cprg_goes = type == kTypeIscsiBoot && sscanf(s.version, "v%d.%d.%d", &a, &b, &c) == 3 && a > 6;
    auto drop_cprg = [&]() {
      for (u32 i = 0; i < NVM_DIR_ENTRIES; ++i)
        if (entry_length(m.dir[i]) && entry_type(m.dir[i]) == kTypeIscsiCprg) {
          m.dir[i] = code_entry_t{0, 0, 0};
          return;
        }
    };
    u32 at = 0;
    int st = common_nvm_room_model_find(&m, type, s.n, 0, 0, &at);
    if (st == NVM_ERR_NO_ROOM && cprg_goes) {
      drop_cprg();
      st = common_nvm_room_model_find(&m, type, s.n, 0, 0, &at);
    }
    if (st != 0) return Plan::NoRoom;
    const u32 written = rounded4(s.n) + 4;
    m.dir[index] = code_entry_t{0, type | (agent & NVM_ATTR_AGENT_MASK) | (written & NVM_ATTR_LENGTH_MASK), at};
    m.wrote(at, s.word32);
    if (cprg_goes) drop_cprg();
    return Plan::Fits;
  }

  // common_nvm_prog_image_in_extended_dir of one type; `bytes`, when given, says where the
  // image's bytes can be read (a block rewritten with a few words changed).
  Plan extended(const u8 *data, u32 cnt, u32 row, const nvm_room_model_t::Bytes *bytes = nullptr) {
    const image_map_t &r = img_table[row];
    const u32 type = r.type;
    if (type == NVM_TYPE_MFW1 || type == kTypeFebCfg) return Plan::Unknown;
    if (!m.ext_present && entry_length(m.dir[NVM_EXTENDED_DIR_ENTRY])) return Plan::Unknown;
    if (!m.ext_present) {
      u32 at = 0;
      if (common_nvm_room_model_find(&m, NVM_TYPE_EXTENDED_DIR, sizeof(extended_dir_image_t), 0, 0, &at) != 0)
        return Plan::NoRoom;
      memset(&m.ext, 0, sizeof m.ext);
      point_entry15(at);
    }
    u32 agent = r.agent;
    if (type == kTypeFcoeBoot && common_nvm_is_bcv_image_type(data)) agent = 0x09000000u;
    Shape s;
    if (!shape(data, cnt, type, agent, r.name, &s)) return Plan::Unknown;
    const bool pad8 = type == kTypeB3PcieV2;
    const u32 written = pad8 ? ((s.n + 4 + 3) & ~7u) + 4 : rounded4(s.n) + 4;
    u32 at = 0, place = 0;
    if (common_nvm_room_model_find(&m, type, s.n, 0, 0, &at) != 0) return Plan::NoRoom;
    if (!common_nvm_room_model_found(m, NVM_TYPE_EXTENDED_DIR, sizeof(extended_dir_image_t), at, written))
      return Plan::NoRoom;
    // The directory's own place, the new image a hole in it, before the entry is in it.
    if (common_nvm_room_model_find(&m, NVM_TYPE_EXTENDED_DIR, sizeof(extended_dir_image_t), at, written, &place) != 0)
      return Plan::NoRoom;
    int index = ext_index(type);
    u32 prev = 0;
    if (index < 0) {
      if (m.ext.no_images >= NVM_EXTENDED_DIR_MAX_IMAGES) return Plan::Unknown;
      index = (int)m.ext.no_images++;
    } else {
      prev = entry_length(m.ext.extended_dir_images[index]);
    }
    const u32 length = rounded4(written);
    m.ext.total_byte_cnt += length - prev;
    m.ext.extended_dir_images[index] =
        code_entry_t{0, type | (length & NVM_ATTR_LENGTH_MASK) | (agent & NVM_ATTR_AGENT_MASK), rounded4(at)};
    point_entry15(place);
    if (bytes)
      m.content[at] = *bytes;
    else
      m.wrote(at, s.word32);
    return Plan::Fits;
  }

  // common_nvm_nvm_delete_extended_dir_entry of the type, when it is listed.
  Plan drop(u32 type) {
    if (ext_index(type) < 0) return Plan::Fits;
    if (m.ext.no_images == 1) {
      m.dir[NVM_EXTENDED_DIR_ENTRY] = code_entry_t{0, 0, 0};
      memset(&m.ext, 0, sizeof m.ext);
      m.ext_present = false;
      ext_as_nvm = false;
      return Plan::Fits;
    }
    u32 place = 0;
    if (common_nvm_room_model_find(&m, NVM_TYPE_EXTENDED_DIR, sizeof(extended_dir_image_t), 0, 0, &place) != 0)
      return Plan::NoRoom;
    common_nvm_ext_dir_remove_at(&m.ext, (u32)ext_index(type));
    point_entry15(place);
    return Plan::Fits;
  }

  Plan drop_group(u32 group_b) {
    for (u32 k = 0; k < NVM_SWIM_ROWS; ++k) {
      const Plan p = drop(common_nvm_swim_type(group_b, k));
      if (p != Plan::Fits) return p;
    }
    return Plan::Fits;
  }

  // A word of CFG_SHARED as the package leaves it so far: 0 found, else Unknown or ReadFailed.
  Plan shared_word(u32 k, u32 *value) {
    *value = 0;
    const auto it = shared.find(k);
    if (it != shared.end()) {
      *value = it->second;
      return Plan::Fits;
    }
    const int index = ext_index(kTypeCfgShared);
    if (index < 0) return Plan::Fits;
    const code_entry_t &e = m.ext.extended_dir_images[index];
    const u32 len = entry_length(e);
    if (len < 4 || 4 * k + 4 > len - 4) return Plan::Fits;
    const nvm_room_model_t::Bytes b = m.bytes_at(e.nvm_start_addr);
    if (b.fresh) return Plan::Unknown;
    return common_nvm_read_nvram(b.source + 4 * k, value, 4, true) == 0 ? Plan::Fits : Plan::ReadFailed;
  }

  // One option of set_wbi_version_b3: a CFG_SHARED word that changes rewrites the block.
  Plan set_shared(u32 k, u32 value) {
    u32 now = 0;
    const Plan p = shared_word(k, &now);
    if (p != Plan::Fits || now == value) return p;
    const int index = ext_index(kTypeCfgShared);
    const u32 len = index < 0 ? 0 : entry_length(m.ext.extended_dir_images[index]);
    const u32 n = index >= 0 && len >= 84 ? len - 4 : 80;
    nvm_room_model_t::Bytes bytes;
    if (index >= 0) bytes = m.bytes_at(m.ext.extended_dir_images[index].nvm_start_addr);
    else bytes.fresh = true;
    shared[k] = value;
    u32 row = IMAGE_MAP_IDX_COUNT;
    common_nvm_find_entry_in_image_table(kTypeCfgShared, &row);
    std::vector<u8> block(n, 0);
    return extended(block.data(), n, row, &bytes);
  }

  Plan wbi_version(u32 version, u32 date) {
    const Plan p = set_shared(kSharedWbiVersion, version);
    return p != Plan::Fits ? p : set_shared(kSharedWbiDate, date);
  }

  Plan region(const std::string &cmd);
  Plan walk(const std::string &opt, u8 *buf, u32 len);
  Plan set(const u8 *buf, u32 len, u32 off, const u8 *data, u32 cnt, u32 row, bool mfw, const WalkState &w,
           std::vector<u32> *in_force);
};

Plan RoomPlan::region(const std::string &cmd) {
  std::vector<std::string> words;
  for (size_t i = 0; i < cmd.size();) {
    const size_t end = cmd.find(' ', i);
    const std::string w = cmd.substr(i, end == std::string::npos ? std::string::npos : end - i);
    if (!w.empty()) words.push_back(w);
    if (end == std::string::npos) break;
    i = end + 1;
  }
  size_t i = 1;
  bool forced = false;
  while (i < words.size() && words[i] == "-F") forced = true, ++i;
  if (words.empty() || words[0] != "upgrade" || !forced || i + 2 != words.size()) return Plan::Unknown;
  const std::string opt = words[i], file = words[i + 1];
  if (opt != "-mfw" && opt != "-wba" && opt != "-l2t" && opt != "-wcm" && opt != "-ib_ipv4n6" && opt != "-feb")
    return Plan::Unknown;
  u32 size = 0, count = 0;
  if (file.size() >= 520 || get_file_size(file.c_str(), &size) != 0 || size == 0) return Plan::Unknown;
  std::vector<u8> buf(rounded4(size) + 4, 0);
  if (read_bin_file(file.c_str(), buf.data(), size, &count) != 0) return Plan::Unknown;
  return walk(opt, buf.data(), count);
}

Plan RoomPlan::walk(const std::string &opt, u8 *buf, u32 len) {
  const bool mfw = opt == "-mfw", iscsi = opt.compare(0, 3, "-ib") == 0;
  const u32 V = opt == "-ib_ipv4n6" ? 3 : 0;
  if (chain_problem(buf, len, opt == "-feb")) return Plan::Unknown;
  bool delete_wcm = false;
  if (opt == "-wba") {
    // The checks of the boot-agent file that decide whether the WCM image goes after it.
    if (len < 10 || (buf[0] | (buf[1] << 8)) != 0xAA55) return Plan::Unknown;
    const u32 h = buf[8] | (buf[9] << 8);
    if ((u64)h + 36 > len) return Plan::Unknown;
    if (h != 0 && (buf[h] & 1)) {
      const u64 at = (u64)h + ((buf[h + 34] << 8) | buf[h + 35]);
      delete_wcm = at + 2 <= len && (buf[at] | (buf[at + 1] << 8)) != 0;
    }
  }
  std::vector<u32> others;
  if (mfw) {
    for (u64 off = 0; off + 20 <= len;) {
      const u32 kind = common_nvm_le32(buf + off + 8);
      if (off == 0 && kind != kKindMfw1) return Plan::Unknown;
      if (off != 0 && counts_beside_mfw(kind) && others.size() < common_nvm_image_table_size()) others.push_back(kind);
      off += 20 + (u64)common_nvm_le32(buf + off + 16);
    }
  }
  WalkState w;
  std::vector<u32> in_force;
  bool wrote = false;
  u32 off = 0;
  while (off < len) {
    if (len - off < 4 || common_nvm_le32(buf + off) != NVM_BOOTSTRAP_MAGIC) {
      if (opt != "-wba") return Plan::Unknown;
      const Plan p = primary(buf, len, IMAGE_MAP_IDX_WBA);
      if (p != Plan::Fits) return p;
      wrote = true;
      break;
    }
    const u32 kind = common_nvm_le32(buf + off + 8), cnt = common_nvm_le32(buf + off + 16);
    u8 *data = buf + off + 20;
    const u32 here = off;
    off += 20 + cnt;
    bool done = false;
    for (u32 o : in_force) done = done || o == here;
    if (done) continue;
    image_header_t head{};
    memcpy(&head, buf + here, sizeof head);
    if (common_nvm_nvm_is_legacy_iscsi_image(&head) == 0 || iscsi) {
      if (!iscsi_region_taken(kind, V, false, false)) continue;
    }
    const u32 row = row_by_hdr(kind);
    if (row == IMAGE_MAP_IDX_COUNT) {
      if (opt == "-feb" && (kind == kKindFebOld1 || kind == kKindFebOld2)) continue;
      return Plan::Unknown;
    }
    // The skips of handle_iscsi_upgrade (versions are not checked: every region is forced).
    u8 skip = 0;
    if (row == IMAGE_MAP_IDX_ISCSI_BOOT)
      skip = (kind == kKindIscsiB && V != 1) || (kind == kKindIscsiV6 && V != 2) || (kind == kKindIscsiV4n6 && V != 3);
    else if (row == IMAGE_MAP_IDX_ISCSI_BOOT_CFG || row == IMAGE_MAP_IDX_ISCSI_BOOT_CFG2)
      return Plan::Unknown;
    else if (row != IMAGE_MAP_IDX_ISCSI_BOOT_CPRG)
      skip = kind == kKindLegacyProgram;
    const u32 type = img_table[row].type;
    if (kind == kKindFebCfg) return Plan::Unknown;
    if (kind == kKindFebCprg) skip = 1;
    const char *rev = toe_get_text(interp, "CHIP_REV");
    const bool b3b0 = COMMON_NVM_IS_B3() && rev && rev[0] == 'B';
    if (row == IMAGE_MAP_IDX_B3_WC || row == IMAGE_MAP_IDX_B3_PCIE) skip |= b3b0;
    if (row == IMAGE_MAP_IDX_B3_WCV2 || row == IMAGE_MAP_IDX_B3_PCIEV2) skip |= !b3b0;
    if (row == IMAGE_MAP_IDX_OCNVM && (u16)toe_get_long_or(interp, "SVID", 0) != ZV_VID_KESSA) skip = 1;
    if (!ext_dir_kind(kind)) {
      if (skip) continue;
      const Plan p = primary(data, cnt, row);
      if (p != Plan::Fits) return p;
      wrote = true;
      continue;
    }
    w.shadow = false;
    if (m.ext_present) {
      const int cs = ext_index(kTypeCfgShared);
      if (cs >= 0) {
        const nvm_room_model_t::Bytes b = m.bytes_at(m.ext.extended_dir_images[cs].nvm_start_addr);
        u32 board = 0;
        if (b.fresh) return Plan::Unknown;
        if (common_nvm_read_nvram(b.source + 16, &board, 4, true) != 0) return Plan::ReadFailed;
        w.shadow = (board & 0x100) != 0;
      }
    }
    if (type == NVM_TYPE_MFW1) {
      const char *chip_rev = toe_get_text(interp, "CHIP_REV");
      // The group scans read today's NVM.
      if ((COMMON_NVM_IS_B2() && chip_rev && strcmp(chip_rev, "A0") == 0) || !ext_as_nvm) return Plan::Unknown;
      u32 unused = 0;
      if (Initialize_Image_Version_Globals(data, cnt, row) != 0 ||
          common_nvm_find_active_unused_swim_images(&w.active, &w.holding) != 0 ||
          common_nvm_unused_swim_length(&unused) != 0)
        return Plan::Unknown;
      w.room = common_nvm_room_model_enough(m, NVM_TYPE_MFW1, len, others.data(), (u32)others.size(), unused);
      if (w.room == NVM_NOT_ENOUGH_ROOM) return Plan::NoRoom;
      if (w.room == NVM_ENOUGH_ROOM_EXCEPT_2_SWIM_GROUPS) w.delete_swims = 1;
      if (w.room == NVM_ENOUGH_ROOM) w.delete_swims = !w.shadow;
      if (skip) return Plan::Unknown;
      const Plan p = set(buf, len, here, data, cnt, row, mfw, w, &in_force);
      if (p != Plan::Fits) return p;
      wrote = true;
      continue;
    }
    if (type == kTypeSwim1 && (!w.shadow || packed_new_mfw() <= 0x070017u)) {
      const Plan p = drop_group(1);
      if (p != Plan::Fits) return p;
    }
    if (skip) continue;
    const Plan p = extended(data, cnt, w.swim_target(row));
    if (p != Plan::Fits) return p;
    wrote = true;
  }
  // A region that writes nothing fails on its own.
  if (!wrote) return Plan::Unknown;
  if (delete_wcm) {
    const Plan p = drop(img_table[IMAGE_MAP_IDX_WCM].type);
    if (p != Plan::Fits) return p;
  }
  // What a Kessa board's VPD fields, its partition image, the revision control and the
  // option sets of some boards place after the images is not modelled.
  if ((u16)toe_get_long_or(interp, "SVID", 0) == ZV_VID_KESSA && (mfw || opt == "-wba")) return Plan::Unknown;
  if (mfw) {
    if (b3_mfw_option_sets_act(interp)) return Plan::Unknown;
    if (COMMON_NVM_IS_B3() && !COMMON_NVM_IS_B3_86443()) {
      NVM_INTERFACE nvm = nvm_interface(nullptr);
      u32 ctl = 0;
      if (!nvm.m_td_read_reg32 || nvm.m_td_read_reg32(nvm.m_current_dev_index, kRegRevCtl, &ctl) != 0 || (ctl & 0xFF))
        return Plan::Unknown;
    }
  }
  return Plan::Fits;
}

// put_set_in_force and common_nvm_prog_mfw_set: the set and its extended directory in one
// range beside everything in force, then the switch; the all-zero images some boards take.
Plan RoomPlan::set(const u8 *buf, u32 len, u32 off, const u8 *data, u32 cnt, u32 row, bool mfw, const WalkState &w,
                   std::vector<u32> *in_force) {
  struct Item {
    const u8 *data;
    u32 cnt, row, own;
  };
  std::vector<Item> items{{data, cnt, row, row}};
  for (u64 o = (u64)off + 20 + cnt; o + 20 <= len;) {
    const u32 kind = common_nvm_le32(buf + o + 8), n = common_nvm_le32(buf + o + 16);
    image_header_t head{};
    memcpy(&head, buf + o, sizeof head);
    const u32 k = row_by_hdr(kind);
    const bool with_mfw = k == IMAGE_MAP_IDX_MFW2 || k == IMAGE_MAP_IDX_MFW2_A ||
                          (k >= IMAGE_MAP_IDX_SWIM1 && k <= IMAGE_MAP_IDX_SWIM12 && ext_dir_kind(kind));
    if (with_mfw && common_nvm_nvm_is_legacy_iscsi_image(&head) != 0) {
      items.push_back({buf + o + 20, n, w.swim_target(k), k});
      in_force->push_back((u32)o);
    }
    o += 20 + (u64)n;
  }
  std::vector<u32> primary{0x00000000u, 0x20000000u, 0x60000000u};
  if (mfw) primary.push_back(img_table[IMAGE_MAP_IDX_MDUMP].type);
  const code_entry_t &e15 = m.dir[NVM_EXTENDED_DIR_ENTRY];
  if (entry_length(e15) && entry_type(e15) != NVM_TYPE_EXTENDED_DIR) return Plan::Unknown;
  struct Staged {
    u32 type, agent, at, written, word32;
  };
  std::vector<Staged> staged;
  u32 total = 0;
  for (const Item &it : items) {
    const image_map_t &r = img_table[it.row];
    Shape s;
    if (!shape(it.data, it.cnt, r.type, r.agent, r.name, &s)) return Plan::Unknown;
    staged.push_back({r.type, r.agent, total, rounded4(s.n) + 4, s.word32});
    total += staged.back().written;
  }
  const u32 ext_at = total;
  total += kExtDirWritten;
  u32 base = 0;
  if (common_nvm_room_model_find(&m, kTypeOfNoImage, total - 4, 0, 0, &base) != 0) return Plan::NoRoom;
  extended_dir_image_t d;
  memset(&d, 0, sizeof d);
  if (m.ext_present) d = m.ext;
  u32 sum = 0;
  for (u32 i = 0; i < d.no_images; ++i) sum += entry_length(d.extended_dir_images[i]);
  d.total_byte_cnt = sum;
  bool full = false;
  auto put = [&](size_t k) {
    const Staged &s = staged[k];
    u32 index = 0, prev = 0;
    if (common_nvm_nvm_find_extended_dir_entry(s.type, &d, &index, nullptr, nullptr, &prev, nullptr) != 0) {
      if (d.no_images >= NVM_EXTENDED_DIR_MAX_IMAGES) {
        full = true;
        return;
      }
      index = d.no_images++;
      prev = 0;
    }
    const u32 length = rounded4(s.written);
    d.total_byte_cnt += length - prev;
    d.extended_dir_images[index] = code_entry_t{
        0, (s.type & NVM_ATTR_TYPE_MASK) | (length & NVM_ATTR_LENGTH_MASK) | (s.agent & NVM_ATTR_AGENT_MASK),
        rounded4(base + s.at)};
  };
  // Whether the SWIM image of the type in the copy runs the boot code: 1, 0, -1 unread, -2 unknown.
  auto runs = [&](u32 t, u32 *out) {
    u32 start = 0;
    if (common_nvm_nvm_find_extended_dir_entry(t, &d, nullptr, &start, nullptr, nullptr, nullptr) != 0) return 2;
    const nvm_room_model_t::Bytes b = m.bytes_at(start);
    if (b.fresh) return -2;
    const int r = common_nvm_swim_runs_running(t, b.source);
    if (r >= 0) *out = (u32)r;
    return r;
  };
  auto drop_in_copy = [&](u32 group_b) {
    for (u32 k = 0; k < NVM_SWIM_ROWS; ++k) common_nvm_ext_dir_drop(&d, common_nvm_swim_type(group_b, k));
  };
  put(0);
  for (u32 g = 0; g < 2; ++g)
    for (u32 k = 0; k < NVM_SWIM_ROWS; ++k) {
      const u32 t = common_nvm_swim_type(g, k);
      u32 r = 0;
      const int st = runs(t, &r);
      if (st == 2) continue;
      if (st == -1) return Plan::ReadFailed;
      if (st < 0) return Plan::Unknown;
      if (!r) common_nvm_ext_dir_drop(&d, t);
    }
  common_nvm_ext_dir_drop(&d, NVM_TYPE_MFW2);
  common_nvm_ext_dir_drop(&d, NVM_TYPE_MFW2_A);
  u32 running = 0;
  for (u32 g = 0; g < 2; ++g) {
    u32 r = 0;
    const int st = runs(common_nvm_swim_type(g, 0), &r);
    if (st == 2) continue;
    if (st == -1) return Plan::ReadFailed;
    if (st < 0) return Plan::Unknown;
    if (r) running = g + 1;
  }
  if (w.delete_swims && (running == 1 || running == 2)) drop_in_copy(running == 1);
  for (size_t k = 1; k < items.size(); ++k) {
    if (img_table[items[k].own].type == kTypeSwim1 && (!w.shadow || packed_new_mfw() <= 0x070017u)) drop_in_copy(1);
    put(k);
  }
  if (full) return Plan::Unknown;
  // The switch: the bootstrap starts the new MFW1, entry 15 names the new directory.
  m.boot.magic_value = NVM_BOOTSTRAP_MAGIC;
  m.boot.code_len = staged[0].written / 4;
  m.boot.code_start_addr = base + staged[0].at;
  for (u32 t : primary)
    for (u32 i = 0; i < NVM_EXTENDED_DIR_ENTRY; ++i)
      if (entry_length(m.dir[i]) && entry_type(m.dir[i]) == t) {
        m.dir[i] = code_entry_t{0, 0, 0};
        break;
      }
  m.ext = d;
  point_entry15(base + ext_at);
  for (const Staged &s : staged) m.wrote(base + s.at, s.word32);
  // What the boards that take them get beside the new firmware; a failure there is not the
  // package's.
  for (u32 t : {NVM_TYPE_BOOT_CFG_SHADOW, NVM_B3_TYPE_BDN}) {
    if (common_nvm_empty_image_wanted(t) != 1 || ext_index(t) >= 0) continue;
    u32 r = IMAGE_MAP_IDX_COUNT;
    common_nvm_find_entry_in_image_table(t, &r);
    const u32 n = t == NVM_B3_TYPE_BDN ? NVM_BDN_BYTES : NVM_BOOT_CFG_SHADOW_BYTES;
    std::vector<u8> zeros(n, 0);
    if (r == IMAGE_MAP_IDX_COUNT || extended(zeros.data(), n, r) == Plan::Unknown) return Plan::Unknown;
  }
  return Plan::Fits;
}

}  // namespace

int b3_package_room(Tcl_Interp *interp, const std::vector<std::string> &regions, u32 nvm_version, u32 version,
                    u32 date) {
  RoomPlan plan(interp);
  const int loaded = common_nvm_room_model_load(&plan.m);
  if (loaded != 0) return loaded == NVM_ST_READ_FAILED ? NVM_ST_READ_FAILED : 0;
  auto verdict = [](Plan p) {
    return p == Plan::NoRoom ? NVM_ERR_NO_ROOM : p == Plan::ReadFailed ? NVM_ST_READ_FAILED : 0;
  };
  // The package's own first steps: MDUMP leaves the primary directory, a WBI version never
  // set is set.
  const u32 mdump = img_table[IMAGE_MAP_IDX_MDUMP].type;
  for (u32 i = 0; i < NVM_DIR_ENTRIES; ++i)
    if (entry_length(plan.m.dir[i]) && entry_type(plan.m.dir[i]) == mdump) {
      plan.m.dir[i] = code_entry_t{0, 0, 0};
      break;
    }
  if (nvm_version == 0) {
    const Plan p = plan.wbi_version(0, 0);
    if (p != Plan::Fits) return verdict(p);
  }
  for (const std::string &cmd : regions) {
    if (cmd.empty()) continue;
    const Plan p = plan.region(cmd);
    if (p != Plan::Fits) return verdict(p);
  }
  return verdict(plan.wbi_version(version, date));
}
