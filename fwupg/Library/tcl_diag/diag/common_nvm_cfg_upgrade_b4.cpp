// The NVM configuration upgrade of 867xx adapters: the six images gathered, the translation
// run over the incoming META's options, and NVM_CFG1, DEFAULT_CFG and META stored in turn.
#include "common_nvm_cfg_upgrade_b4.h"

#include <ctype.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <strings.h>

#include <algorithm>

#include "FwUpgLib.h"
#include "FwUpgLx2.h"
#include "FwUpgErrCodes.h"
#include "PlryDebug.h"
#include "common_nvm_dir_b4.h"
#include "common_nvm_manager.h"
#include "common_nvm_meta_opt.h"
#include "common_nvm_tcl.h"
#include "common_nvm_upgrade_b4.h"
#include "nvm_cfg_parser.h"
#include "nvmcfg_meta.h"

namespace {

// Bounds in 32-bit words how far into the images update_cfg_opt may read and write; both output
// buffers must hold at least this much.
const u32 kWords = NVM_CFG1_BYTES / 4;
const u32 kBadImage = 78;
const u32 kSameVersion = 35;

// Rounds up to a multiple of four, so 5 becomes 8 and 8 stays 8.
u32 round4(u32 n) { return (n + 3) & ~3u; }

// Callers treat a null result as an attribute that the option does not carry.
const char *attr(VAL *option, const char *key) { return nvmcfg_str(nvmcfg_find(option, key)); }

// An absent attribute and text without leading decimal digits both give 0, which callers take as
// "not given".
u32 decimal(const char *text) { return text ? (u32)strtoul(text, nullptr, 10) : 0; }

// The "nvm_cfg" dictionary of a META text, with the messages of a failed parse.
VAL *options_of(u8 *meta, VAL **tree, const char *unparsable, const char *no_dictionary) {
  *tree = meta ? nvmcfg_create(reinterpret_cast<char *>(meta)) : nullptr;
  // The returned dictionary points into *tree, so the caller must keep the tree while using the
  // options. *tree can be set even when the result is null, and must still be deleted then.
  if (!*tree) {
    printfWrapper("%s", unparsable);
    return nullptr;
  }
  VAL *dic = nvmcfg_find(*tree, "nvm_cfg");
  if (!dic || dic->type != T_DIC) {
    printfWrapper("%s", no_dictionary);
    return nullptr;
  }
  return dic;
}

}  // namespace

// Tells whether an option holds data belonging to the individual board. "mac" and "wbi" match
// anywhere in the text, the other three only as the whole text; case does not matter because a
// lowered copy, cut at 255 characters, is compared.
bool preserve_option(const char *text) {
  if (!text) return false;
  char lower[256];
  snprintf(lower, sizeof lower, "%s", text);
  strtolower(lower);
  return strstr(lower, "mac") || strstr(lower, "wbi") || strcmp(lower, "serial number") == 0 ||
         strcmp(lower, "manufacturing id") == 0 || strcmp(lower, "69") == 0;
}

// Merges one option, element by element, into both output images. With current 3, default 1 and
// incoming 2, the output keeps 3, since the value had been changed from its default; with current
// 1 and default 1 it takes 2. The new default image keeps the incoming value unless the option is
// preserved.
void update_cfg_opt(const u32 *current, const u32 *current_default, const u32 *incoming, u32 *outgoing,
                    u32 *outgoing_default, const char *key, u32 offset, const char *config_type, u32 count,
                    u32 element_size, bool present_before, bool preserved) {
  // A "hw" option takes the incoming value even if the board's was changed. The exception is
  // tested on key, not on the name from which the caller worked out preserved.
  const bool hw = config_type && strcmp(config_type, "hw") == 0 && !preserve_option(key);
  for (u32 e = 0; e < count; ++e) {
    // For offset 40, element size 8 and e = 1, bit is 48: word 1, shift 16, mask 0x00FF0000.
    const u32 bit = offset + e * element_size, word = bit / 32, shift = bit % 32;
    // Bit positions rise with e, so once one element lies past the image the later ones do too.
    if (word >= kWords) return;
    // An element is clipped at the end of its word and never spills into the next one.
    const u32 width = std::min(element_size, 32 - shift);
    // Width 32 is handled apart because shifting a 32-bit value by 32 is undefined.
    const u32 mask = (width == 32 ? 0xFFFFFFFFu : ((1u << width) - 1)) << shift;
    const u32 next = incoming[word] & mask, cur = current[word] & mask, def = current_default[word] & mask;
    u32 value = next;
    bool keep_default = false;
    // An option unknown to the onboard META has no meaningful current value, so it falls through
    // to the incoming one.
    if (present_before && !hw && (cur != def || preserved)) {
      value = cur;  // the administrator's value, or board data
      keep_default = preserved;
    }
    outgoing[word] = (outgoing[word] & ~mask) | value;
    // Preserved data goes into the default image as well, so the two stored images agree on it.
    if (keep_default) outgoing_default[word] = (outgoing_default[word] & ~mask) | cur;
  }
}

// Builds the new configuration and default images in the caller's buffers. out_cfg must hold
// cfg_size bytes, out_default incoming_size bytes, and each a whole nvm_cfg1. Returns 143 when
// neither META yields options, by which time the outputs already hold plain copies.
int nvmcfg_update_cfg(const u8 *current_default, u32, const u8 *current_cfg, u32 cfg_size, u8 *current_meta, u32,
                      const u8 *incoming_cfg, u32 incoming_size, u8 *incoming_meta, u32, u8 *out_cfg,
                      u32 *out_cfg_size, u8 *out_default, u32 *out_default_size) {
  *out_cfg_size = *out_default_size = incoming_size;
  // Starting from the board's image leaves bits that no option describes as they were; the default
  // image starts from the incoming one instead.
  memcpy(out_cfg, current_cfg, cfg_size);
  memcpy(out_default, incoming_cfg, incoming_size);
  VAL *in_tree = nullptr, *cur_tree = nullptr;
  VAL *in_opts = options_of(incoming_meta, &in_tree, "ERROR: Failed to parse new nvm_meta buffer.\n",
                            "ERROR: Failed to parse the meta options array from incoming meta image.\n");
  VAL *cur_opts = options_of(current_meta, &cur_tree, "ERROR: Failed to parse onboard nvm_meta buffer.\n",
                             "ERROR: Failed to parse the onboard meta options array.\n");
  if (!in_opts && !cur_opts) {
    nvmcfg_delete(in_tree);
    nvmcfg_delete(cur_tree);
    return 143;
  }
  // Either META can stand in for the other. With the incoming options used for both, every option
  // counts as present before, so changed board values are still kept.
  if (!in_opts) in_opts = cur_opts;
  if (!cur_opts) cur_opts = in_opts;
  const bool j7 = COMMON_NVM_IS_B4_J7() != 0, wren = COMMON_NVM_IS_B4_Wren() != 0;
  const u32 paths = j7 ? 1 : 2;
  // Two ports are assumed if the call below leaves the value alone; the cap then keeps the port
  // loop within the ports the layout has.
  u32 ports = 2;
  read_num_ports_from_nvm(reinterpret_cast<const nvm_cfg1 *>(current_cfg), &ports);
  ports = std::min(ports, NVM_CFG1_MAX_PORTS);
  const u32 *cur = reinterpret_cast<const u32 *>(current_cfg), *def = reinterpret_cast<const u32 *>(current_default),
            *in = reinterpret_cast<const u32 *>(incoming_cfg);
  u32 *out = reinterpret_cast<u32 *>(out_cfg), *out_def = reinterpret_cast<u32 *>(out_default);
  for (VAL_IT it = nvmcfg_begin(in_opts); it != nvmcfg_end(in_opts); it = nvmcfg_it_next(it)) {
    VAL *option = nvmcfg_it_get(it);
    char *key = nvmcfg_it_get_key(it);
    const char *chip = attr(option, "exChipNumAttrs");
    // Skipping an option leaves its bits at the board's value in out_cfg and at the incoming value
    // in out_default.
    if (chip && ((j7 && strcmp(chip, "86762") == 0) || (wren && strcmp(chip, "86771") == 0))) continue;
    const char *size_text = attr(option, "size");
    // The size attribute is a bit count, except for the word "mac", which means 64.
    const u32 size = size_text && strcasecmp(size_text, "mac") == 0 ? 64 : decimal(size_text);
    if (size == 0) continue;
    u32 element = decimal(attr(option, "elementSize"));
    // Without an element size, a 64-bit option becomes two elements of 32 bits and an 8-bit option
    // a single element of 8.
    if (element == 0) element = std::min(size, 32u);
    const u32 count = size / element;
    char name[65] = "";
    snprintf(name, sizeof name, "%s", attr(option, "name") ? attr(option, "name") : "");
    strtolower(name);
    const bool preserved = preserve_option(name);
    // Options are matched between the two METAs by dictionary key, not by name.
    const bool present = nvmcfg_find_key(cur_opts, key) != nullptr;
    const u32 offset = decimal(attr(option, "offset"));
    const char *entity = attr(option, "entity_name");
    const char *type = attr(option, "configType");
    // Only the bit offset differs between the instances of an entity, so the rest of the option is
    // bound here once.
    auto one = [&](u32 bit) { update_cfg_opt(cur, def, in, out, out_def, key, bit, type, count, element, present, preserved); };
    if (entity && strcmp(entity, "glob") == 0) {
      one(offset);
    } else if (entity && strcmp(entity, "path") == 0) {
      for (u32 p = 0; p < paths; ++p) one(add_entity_offset("path", offset, (u8)p, 0, 0));
    } else if (entity && strcmp(entity, "port") == 0) {
      for (u32 p = 0; p < ports; ++p) one(add_entity_offset("port", offset, 0, (u8)p, 0));
    } else {
      // This branch also takes options with no entity name: they are handled as per-function ones.
      for (u32 f = 0; f < NVM_CFG1_MAX_FUNCS; ++f) one(add_entity_offset("func", offset, 0, 0, (u8)f));
    }
  }
  nvmcfg_delete(in_tree);
  nvmcfg_delete(cur_tree);
  return 0;
}

namespace {

// The buffers of one upgrade command, freed on every path.
struct CfgUpgrade {
  // Two pointers may be borrowed: in_meta equals in_file when the META came as a plain file, and
  // cur_def equals in_cfg when the board has no DEFAULT_CFG.
  u8 *in_cfg = nullptr, *in_file = nullptr, *in_meta = nullptr;
  u8 *cur_def = nullptr, *cur_cfg = nullptr, *cur_meta = nullptr, *out_cfg = nullptr, *out_def = nullptr;
  u32 in_cfg_size = 0, in_meta_size = 0, def_size = 0, cfg_size = 0, meta_size = 0;
  ~CfgUpgrade() {
    // Each borrowed pointer is compared with its owner before the owner is freed, so a shared
    // buffer is released once.
    if (in_meta != in_file) os_if_free(in_meta);
    os_if_free(in_file);
    if (cur_def != in_cfg) os_if_free(cur_def);
    os_if_free(in_cfg);
    os_if_free(cur_cfg);
    os_if_free(cur_meta);
    os_if_free(out_cfg);
    os_if_free(out_def);
  }
};

// Passes a nonzero code to the error handler, if one is set, and hands back the command's status.
// It holds nvm by reference, so that object must outlive it.
struct Result {
  const NVM_INTERFACE &nvm;
  int fail(u32 code, int status) const {
    if (nvm.m_error_handler && code) nvm.m_error_handler(code);
    return status;
  }
};

// A file's image; a configuration image must hold a whole nvm_cfg1.
int read_file(Tcl_Interp *interp, const char *path, u8 **buffer, u32 *size, bool is_cfg) {
  int rc = image_file_open(interp, path, buffer, size);
  if (rc != 0) return rc;
  // Later code reads a full nvm_cfg1 from these buffers, so a shorter file is refused. The pointer
  // is cleared after the free so that the CfgUpgrade destructor does not free it again.
  if (is_cfg && *size < NVM_CFG1_BYTES) {
    printfWrapper("ERROR: %s is not an NVM_CFG image.\n", path);
    os_if_free(*buffer);
    *buffer = nullptr;
    return (int)kBadImage;
  }
  return 0;
}

// The META inside a management-firmware bundle: 0, or 1 when it holds none.
int meta_from_bundle(const u8 *file, u32 size, u8 **meta, u32 *meta_size) {
  // Walks the images that follow the bundle header, each an image_header with byte_cnt bytes of
  // data behind it. Offsets are 64-bit so that a huge byte_cnt fails the bounds test instead of
  // wrapping round.
  u64 at = sizeof(bundle_header);
  while (size > sizeof(bundle_header) && at + sizeof(image_header) <= size) {
    const image_header *h = reinterpret_cast<const image_header *>(file + at);
    const u64 data = at + sizeof(image_header);
    // An entry running past the end of the file stops the walk, and the META is then reported as
    // missing.
    if (data + h->byte_cnt > size) break;
    if (h->type == NVM_TYPE_NVM_META) {
      // A 10-byte META gives a size of 12 and an allocation of 16; the zeroed tail serves as both
      // padding and terminator for the parser.
      const u32 rounded = round4(h->byte_cnt);
      u8 *out = static_cast<u8 *>(os_if_zalloc(rounded + 4));  // zero-terminated
      if (!out) {
        printfWrapper("ERROR: Failed to allocate host memory.\n");
        return 1;
      }
      memcpy(out, file + data, h->byte_cnt);
      *meta = out;
      *meta_size = rounded;
      return 0;
    }
    at = data + h->byte_cnt;
  }
  printfWrapper("MFW bundle is missing META image.\n");
  return 1;
}

// Compares the 16 bytes of nvm_cfg_version, taking the glob section to begin at the start of each
// image.
bool same_version(const u8 *a, const u8 *b) {
  const size_t from = offsetof(nvm_cfg1_glob, nvm_cfg_version);
  return memcmp(a + from, b + from, 16) == 0;
}

}  // namespace

// Takes an optional -F, the incoming configuration and META, and optionally three more files that
// replace the current default, configuration and META read from the board. The results are written
// to the adapter in both forms. Without -F, an unchanged version ends the command with status 1.
int tcl_al_nvm_cfg_upgrade_cmd(ClientData, Tcl_Interp *interp, int objc, Tcl_Obj *const objv[]) {
  PlryDebug::Initialize(nullptr, "FWUPGLIB");
  if (objc < 3) return 1;
  const NVM_INTERFACE nvm = nvm_interface(interp);
  const Result result{nvm};
  int at = 1;
  const bool force = strcasecmp(Tcl_GetString(objv[1]), "-F") == 0;
  if (force) {
    if (objc < 4) {
      Tcl_WrongNumArgs(interp, 1, objv, "<NVM_CFG filename> <NVM_META filename>");
      return result.fail(FWUPG_ERR_USAGE, 1);
    }
    at = 2;
  }
  const char *cfg_path = Tcl_GetString(objv[at]), *meta_path = Tcl_GetString(objv[at + 1]);
  // True for 6 arguments without -F or 7 with it, counting the command name; other counts use the
  // board's images.
  const bool files = objc == at + 5;
  CfgUpgrade u;
  int rc = read_file(interp, cfg_path, &u.in_cfg, &u.in_cfg_size, true);
  if (rc) return result.fail((u32)rc, rc);
  // The incoming words are byte-swapped in place, 0x11223344 becoming 0x44332211, before the merge
  // compares them with the current images.
  for (u32 w = 0; w < u.in_cfg_size / 4; ++w) {
    u32 *word = reinterpret_cast<u32 *>(u.in_cfg) + w;
    *word = __builtin_bswap32(*word);
  }
  u32 file_size = 0;
  rc = read_file(interp, meta_path, &u.in_file, &file_size, false);
  if (rc) return result.fail((u32)rc, rc);
  // The first word tells a firmware bundle, from which the META must be extracted, from a file
  // that is itself the META text.
  if (file_size >= 4 && *reinterpret_cast<const u32 *>(u.in_file) == B4_BUNDLE_MAGIC) {
    if (meta_from_bundle(u.in_file, file_size, &u.in_meta, &u.in_meta_size) != 0)
      return result.fail(kBadImage, 1);
  } else {
    u.in_meta = u.in_file;  // zero-terminated by image_file_open
    u.in_meta_size = round4(file_size);
  }
  if (files) {
    if ((rc = read_file(interp, Tcl_GetString(objv[at + 2]), &u.cur_def, &u.def_size, true)) != 0 ||
        (rc = read_file(interp, Tcl_GetString(objv[at + 3]), &u.cur_cfg, &u.cfg_size, true)) != 0 ||
        (rc = read_file(interp, Tcl_GetString(objv[at + 4]), &u.cur_meta, &u.meta_size, false)) != 0)
      return result.fail((u32)rc, rc);
  } else {
    // Only an image that is not there is stood in for; one that could not be read ends the
    // command before anything is written.
    rc = nvm_load_image(interp, NVM_TYPE_DEFAULT_CFG, &u.cur_def, nullptr, &u.def_size);
    // With the incoming image as the default, any current value that differs from the incoming one
    // looks changed, so the merge keeps it unless the option is "hw" or new.
    if (rc == -1) {
      u.cur_def = u.in_cfg;
      u.def_size = u.in_cfg_size;
    } else if (rc != 0) {
      printfWrapper("ERROR: Can't read DEFAULT_CFG image on board.\n");
      return result.fail(FWUPG_ERR_NVRAM_READ, 1);
    }
    rc = nvm_load_image(interp, NVM_TYPE_NVM_CFG1, &u.cur_cfg, nullptr, &u.cfg_size);
    if (rc != 0) {
      printfWrapper(rc == -1 ? "ERROR: Can't find NVM_CFG image on board.\n"
                             : "ERROR: Can't read NVM_CFG image on board.\n");
      return result.fail(FWUPG_ERR_NVRAM_READ, 1);
    }
    u.def_size = std::max(u.def_size, NVM_CFG1_BYTES);
    u.cfg_size = std::max(u.cfg_size, NVM_CFG1_BYTES);
    rc = load_meta_text(interp, &u.cur_meta);
    if (rc == B4_READ_FAILED) {
      printfWrapper("ERROR: Can't read META image on board.\n");
      return result.fail(FWUPG_ERR_NVRAM_READ, 1);
    }
    if (rc != 0) {
      u32 ssid = 0;
      get_4part_pci_ids(interp, nullptr, nullptr, nullptr, &ssid);
      // Only these three ids go on without an onboard META; for others the command ends with
      // success and nothing written.
      if (ssid != 547 && ssid != 15 && ssid != 16) {
        printfWrapper("Skipping NVM_CFG upgrade as, META image is not present on adapter.\n");
        return 0;
      }
      if (nvm_store_cfg_b4(interp, NVM_TYPE_NVM_META, u.in_meta, u.in_meta_size, false) != 0) {
        printfWrapper("Failed to upgrade META image !\n");
        return result.fail(FWUPG_ERR_NVRAM_UPDATE, 1);
      }
      // cur_meta needs its own copy because the destructor frees it separately from in_meta. Since
      // both texts are then equal, the merge treats each option as already present.
      u.cur_meta = static_cast<u8 *>(os_if_zalloc(u.in_meta_size + 4));
      if (!u.cur_meta) {
        printfWrapper("Memory allocation for nvm_meta failed.\n");
        return result.fail(FWUPG_ERR_NO_MEMORY, 1);
      }
      memcpy(u.cur_meta, u.in_meta, u.in_meta_size);
    }
  }
  // The merge copies a whole nvm_cfg1 into out_cfg and may write options up to that limit, so
  // neither output may be smaller.
  const u32 out_size = std::max({u.cfg_size, u.in_cfg_size, NVM_CFG1_BYTES});
  u.out_cfg = static_cast<u8 *>(os_if_zalloc(out_size));
  u.out_def = static_cast<u8 *>(os_if_zalloc(std::max(u.in_cfg_size, NVM_CFG1_BYTES)));
  if (!u.out_cfg || !u.out_def) {
    printfWrapper("ERROR: Failed to allocate host memory.\n");
    return result.fail(FWUPG_ERR_NO_MEMORY, 1);
  }
  u32 out_cfg_size = 0, out_def_size = 0;
  rc = nvmcfg_update_cfg(u.cur_def, u.def_size, u.cur_cfg, NVM_CFG1_BYTES, u.cur_meta, u.meta_size, u.in_cfg,
                         u.in_cfg_size, u.in_meta, u.in_meta_size, u.out_cfg, &out_cfg_size, u.out_def, &out_def_size);
  if (rc != 0) {
    printfWrapper("\nFailed to update configuration !!.\n");
    return result.fail((u32)rc, rc);
  }
  // The merged image is compared, not the incoming one: its version bytes begin as the board's and
  // change only where an option covers them.
  if (!force && same_version(u.cur_cfg, u.out_cfg)) {
    printfWrapper("Skiped updating NVM_CFG firmware as given version is same as NVRAM version.\n");
    return result.fail(kSameVersion, 1);
  }
  // Nothing is put back if this first store fails; DEFAULT_CFG and META have not been rewritten by
  // the merge result at this point.
  if (nvm_store_cfg_b4(interp, NVM_TYPE_NVM_CFG1, u.out_cfg, NVM_CFG1_BYTES, false) != 0) {
    printfWrapper("Failed to upgrade NVM_CFG1 image !\n");
    return result.fail(FWUPG_ERR_NVRAM_UPDATE, 1);
  }
  printfWrapper("\nUpgraded NVM_CFG1 image successfully.\n");
  // The three images change together: a later store that fails puts the board's own ones back
  // (those read from the NVM), so that no NVM_CFG1 stands beside the META it was not made for.
  auto put_back = [&](bool def_too) {
    // In the file form, cur_cfg and cur_def came from the command line, so writing them would not
    // restore what the board held.
    if (files) return;
    bool ok = nvm_store_cfg_b4(interp, NVM_TYPE_NVM_CFG1, u.cur_cfg, NVM_CFG1_BYTES, false) == 0;
    // A borrowed cur_def means the board had no DEFAULT_CFG to return to. The store stands before
    // "&& ok" so that it is tried even when restoring NVM_CFG1 failed.
    if (def_too && u.cur_def != u.in_cfg)
      ok = nvm_store_cfg_b4(interp, NVM_TYPE_DEFAULT_CFG, u.cur_def, NVM_CFG1_BYTES, false) == 0 && ok;
    printfWrapper(ok ? "The previous NVM configuration was put back.\n"
                     : "Failed to put back the previous NVM configuration !\n");
  };
  if (nvm_store_cfg_b4(interp, NVM_TYPE_DEFAULT_CFG, u.out_def, NVM_CFG1_BYTES, false) != 0) {
    printfWrapper("Failed to upgrade DEFAULT_CFG image !\n");
    put_back(false);
    return result.fail(FWUPG_ERR_NVRAM_UPDATE, 1);
  }
  printfWrapper("\nUpgraded DEFAULT_CFG image successfully.\n");
  // META goes last, so a failure here has to undo both earlier stores, whereas a DEFAULT_CFG
  // failure undoes NVM_CFG1 alone.
  if (nvm_store_cfg_b4(interp, NVM_TYPE_NVM_META, u.in_meta, u.in_meta_size, false) != 0) {
    printfWrapper("Failed to upgrade META image !\n");
    put_back(true);
    return result.fail(FWUPG_ERR_NVRAM_UPDATE, 1);
  }
  printfWrapper("\nUpgraded META image successfully.\n");
  return 0;
}
