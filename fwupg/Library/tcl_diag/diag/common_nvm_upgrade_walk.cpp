// The walk of an 86531/864xx upgrade file: a headerless image or a chain of appended images,
// each written into the directory or the extended directory, then the steps after a
// successful walk (power-on reset flag, OEM defaults, VPD version fields).
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <string>
#include <vector>

#include "FwUpgErrCodes.h"
#include "FwUpgLib.h"
#include "FwUpgLx2.h"
#include "PlryDebug.h"
#include "ToeContext.h"
#include "common_nvm_86531.h"
#include "common_nvm_manager.h"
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

// Carries what one image decides for those after it. `status` starts at -1, which run() reads as
// nothing programmed, and then holds the latest result. `active`, `holding`, `room` and
// `delete_swims` are set when MFW1 is reached and steer the SWIM images that follow, which is why
// a package has to begin with MFW1. `r` is a reference, so the run must outlive the walk.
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
    // These images already went in with their MFW1; writing them again would repeat work that
    // put_set_in_force has finished.
    for (u32 o : in_force)
      if (o == off) return End::Walked;
    image_header_t head{};
    memcpy(&head, r.buf + off, sizeof head);
    const bool ext = ext_dir_kind(kind);
    if (version != 1 && version != 2) {
      FWUPG_LOG(PLRY_DBG_ERROR, "Improper file format, incorrect format version.");
      return fail(78, "Improper file format, ", "incorrect format version.");
    }
    // A file may hold several iSCSI variants, and ib_opt picks one: 1, 2 or 3 for the three boot
    // kinds, while the configuration and program kinds accept any nonzero value or their own flag.
    // With ib_opt 2 just the second variant is taken. What is not taken is passed over quietly.
    // When r.iscsi is set, this applies to every other kind too.
    if (common_nvm_nvm_is_legacy_iscsi_image(&head) == 0 || r.iscsi) {
      bool take = false;
      const u32 V = r.ib_opt;
      if (kind == kKindIscsiB)
        take = V == 1;
      else if (kind == kKindIscsiV6)
        take = V == 2;
      else if (kind == kKindIscsiV4n6)
        take = V == 3;
      else if (kind == kKindIbCfg || kind == kKindIbCfgV6)
        take = V || r.plain_boot;
      else if (kind == img_table[IMAGE_MAP_IDX_ISCSI_BOOT_CPRG].hdr_type)
        take = V || r.iscsi_prog;
      if (!take) return End::Walked;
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
      // Stays cleared for the rest of the chain, not just for this image.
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
    // The first pair of images and the V2 pair exclude each other by chip: a B3 whose revision
    // starts with B takes V2, other chips take the first pair. The |= keeps a skip that was
    // decided earlier.
    if (row == IMAGE_MAP_IDX_B3_WC || row == IMAGE_MAP_IDX_B3_PCIE) skip |= b3b0;
    if (row == IMAGE_MAP_IDX_B3_WCV2 || row == IMAGE_MAP_IDX_B3_PCIEV2) skip |= !b3b0;
    if (row == IMAGE_MAP_IDX_OCNVM && (u16)toe_get_long_or(interp, "SVID", 0) != ZV_VID_KESSA) skip = 1;
    // Needed because `status` may still be -1 or hold an earlier image's result; it counts as this
    // image's result only after a write.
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
      // Worked out anew for each image that goes to the extended directory, since an earlier image
      // may have changed it. It is bit 8 of the word 16 bytes into entry 0xE0000003, and false
      // when the directory or the entry is absent.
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
        // Must come before the room count and swim_target, which use the version, `active` and
        // `holding` found here.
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
        // When there is room only without two SWIM groups, the older images have to leave. With
        // full room they leave just when `shadow` is not set.
        if (room == NVM_ENOUGH_ROOM_EXCEPT_2_SWIM_GROUPS) delete_swims = 1;
        if (room == NVM_ENOUGH_ROOM) delete_swims = !shadow;
        if (!skip) return put_set_in_force(off, data, cnt, row);
      }
      // The same rule as in put_set_in_force, for a first SWIM image that did not travel with an
      // MFW1 set. A new firmware of 7.0.23 counts as old here, 7.0.24 does not.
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
    // Adding NVM_SWIM_ROWS moves the image to the same place in the second group. That takes full
    // room, `shadow`, firmware from 7.0.24 on, and a first group that is in use. With `holding` 0
    // and `active` 1 the image moves; with `holding` 1 it stays; with `holding` 2 it moves
    // whatever `active` says.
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
