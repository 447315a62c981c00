// 867xx configuration repair and factory restore.
#include "common_nvm_repair_b4.h"

#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>

#include <map>
#include <string>
#include <vector>

#include "FwUpgErrCodes.h"
#include "FwUpgLx2.h"
#include "PlryDebug.h"
#include "ToeContext.h"
#include "common_nvm_86531.h"
#include "common_nvm_cfg_access_b4.h"
#include "common_nvm_dir_b4.h"
#include "common_nvm_manager.h"
#include "common_nvm_tcl.h"
#include "common_nvm_upgrade_b4.h"
#include "common_nvm_vpd_b4.h"
#include "fwupg_files.h"
#include "OrbnHostFile.h"
#include "zvos.h"

namespace {

const char kProgramFolder[] = "/opt/Zavren_Corporation/fendrocli";
const u32 kCfgBytes = sizeof(nvm_cfg1);
const u32 kSerialBytes = 16;

// 48-bit address: the low 16 bits of the high word, then the low word. High 0x0010 and low
// 0x18AABBCC give 0x001018AABBCC. Whatever else the high word holds is left out, and setMac writes
// those bits as zero.
u64 macOf(const nvm_cfg_mac_address &m) { return (u64)(m.mac_addr_hi & 0xFFFF) << 32 | m.mac_addr_lo; }
void setMac(nvm_cfg_mac_address &m, u64 v) {
  m.mac_addr_hi = (u32)(v >> 32) & 0xFFFF;
  m.mac_addr_lo = (u32)v;
}

// The field is 16 bytes wide and a full serial has no terminator; read it through get_sn_from_cfg.
char *serialField(nvm_cfg1 *c) { return reinterpret_cast<char *>(c->glob.serial_number); }

// Callers use the result as the bound for port[], so a count outside 1 to 4 is replaced by 2.
u32 portCount() {
  const u32 n = COMMON_NVM_NUM_PORTS();
  return n >= 1 && n <= 4 ? n : 2;
}

// A repair file: read whole when it is a regular file owned by root, not writable by others,
// opened without following a link; false (nothing read) otherwise.
bool readRepairFile(const char *name, std::vector<u8> *out) {
  const std::string path = std::string(repair_folder()) + "/" + name;
  struct stat st;
  const int fd = OrbnOpenInput(path.c_str(), ORBN_INPUT_NAMED, 16 << 20, &st);
  if (fd < 0) return false;
  bool ok = st.st_uid == 0 && !(st.st_mode & S_IWOTH) && st.st_size > 0;
  if (ok) {
    out->assign((size_t)st.st_size, 0);
    // A short read counts as failure, though *out already has its full size; use the bytes only
    // when the result is true.
    ok = fwupg_read_fd(fd, out->data(), out->size()) == (long)out->size();
  }
  zvos_close(fd);
  if (!ok) FWUPG_LOG(PLRY_DBG_ERROR, "Repair file (%s) is not used", path.c_str());
  return ok;
}

// Applies the same checks as a real load by reading the file and dropping the bytes.
bool repairFileUsable(const char *name) {
  std::vector<u8> bytes;
  return readRepairFile(name, &bytes);
}

// Owns the image buffer of one load. Copying is deleted because two owners would free it twice;
// cfg() is null until a load has set the buffer.
struct Loaded {
  u8 *buf = nullptr;
  Loaded() = default;
  Loaded(const Loaded &) = delete;
  Loaded &operator=(const Loaded &) = delete;
  ~Loaded() { os_if_free(buf); }
  nvm_cfg1 *cfg() { return reinterpret_cast<nvm_cfg1 *>(buf); }
};

int load(Tcl_Interp *interp, u32 type, Loaded *l) { return nvm_load_image(interp, type, &l->buf, nullptr, nullptr); }

// DEFAULT_CFG rebuilt from "NVM_CFG.bin" with the identity of the NVM's NVM_CFG1; its MAC and
// serial handed back for the VPD.
int defaultFromFile(Tcl_Interp *interp, char *mac, char *serial) {
  std::vector<u8> file;
  // A file too short to hold a whole nvm_cfg1 is reported like a missing one, before the NVM is
  // read.
  if (!readRepairFile("NVM_CFG.bin", &file) || file.size() < kCfgBytes) return FWUPG_ERR_NO_FILE;
  // Cuts a longer file down to the configuration and four bytes after it; the length given to the
  // store below counts only the configuration.
  file.resize(kCfgBytes + 4);
  Loaded cfg;
  const int rc = load(interp, 10, &cfg);
  if (rc != 0) return rc;
  get_mac_from_cfg(cfg.cfg(), mac);
  get_sn_from_cfg(cfg.cfg(), serial);
  nvm_cfg1 *def = reinterpret_cast<nvm_cfg1 *>(file.data());
  // Changes both images in memory, but only the one built from the file is stored; the edits to
  // cfg are dropped with its buffer.
  fix_mac_in_cfg(cfg.cfg(), def, serial, (u32)strlen(serial), mac, (u32)strlen(mac));
  return nvm_store_image(interp, "-def_cfg", file.data(), kCfgBytes);
}

}  // namespace

// Takes the address of function 0. Mode 1 of convert_mac_address turns the number into text, mode
// 0 (in fix_mac_in_cfg) turns text into the number.
int get_mac_from_cfg(const nvm_cfg1 *cfg, char *out) {
  if (!cfg || !out) return -1;
  u64 v = (u64)cfg->func[0].mac_address.mac_addr_hi << 32 | cfg->func[0].mac_address.mac_addr_lo;
  return convert_mac_address(1, out, &v);
}

// out needs 17 bytes: 16 for the field and one for the terminator added here.
int get_sn_from_cfg(const nvm_cfg1 *cfg, char *out) {
  if (!cfg || !out) return -1;
  memcpy(out, cfg->glob.serial_number, kSerialBytes);
  out[kSerialBytes] = '\0';
  return 0;
}

// Only an absolute ZV_REPAIR_DIR is taken; unset, empty or relative values fall back to the
// built-in folder. The result may point into the environment, so it must not be freed or changed.
const char *repair_folder() {
  const char *env = getenv("ZV_REPAIR_DIR");
  return env && env[0] == '/' ? env : kProgramFolder;
}

// Recovers the first address of a block from a possibly damaged configuration. Returns 0 with
// *base set, 1 when too few neighbours are consecutive, 2 for a null argument; *base is written
// only on success, so fix_mac_address can try a second image with the same variable.
int get_base_mac_from_nvm_cfg(const nvm_cfg1 *cfg, u64 *base) {
  if (!cfg || !base) return 2;
  // The most frequent group of the addresses with their low 16 bits cleared; the first seen
  // wins a tie.
  std::vector<std::pair<u64, u32>> groups;
  for (u32 f = 0; f < 16; ++f) {
    const u64 g = macOf(cfg->func[f].mac_address) & ~0xFFFFull;
    bool seen = false;
    for (auto &e : groups)
      if (e.first == g) {
        ++e.second;
        seen = true;
      }
    if (!seen) groups.push_back({g, 1});
  }
  u64 group = groups[0].first;
  u32 best = 0;
  for (const auto &e : groups)
    if (e.second > best) {
      best = e.second;
      group = e.first;
    }
  // Counts neighbours, in SHMEM_FUNC order, whose low words differ by one, and keeps the last such
  // pair. If the addresses end in 0x0100 to 0x010F, the last pair has at 14 and low 0x010E, and
  // taking 14 off gives 0x0100 again.
  u32 pairs = 0, at = 0, low = 0;
  for (u32 i = 0; i < 15; ++i) {
    const nvm_cfg_mac_address &a = cfg->func[SHMEM_FUNC(i)].mac_address, &b = cfg->func[SHMEM_FUNC(i + 1)].mac_address;
    if (b.mac_addr_lo == a.mac_addr_lo + 1) {
      ++pairs;
      at = i;
      low = a.mac_addr_lo & 0xFFFF;
    }
  }
  // At least 5 of the 15 neighbour pairs must be consecutive, so a few damaged entries do no harm
  // while unrelated addresses are refused.
  if (pairs < 5) return 1;
  *base = ((group | low) - at) & 0xFFFFFFFFFFFFull;
  return 0;
}

// Writes one identity into one or both images; a null image is skipped. A null serial means the
// placeholder, whereas a serial of length 0 leaves the stored one as it is. In the same way an
// empty MAC text leaves all addresses alone.
int fix_mac_in_cfg(nvm_cfg1 *cfg, nvm_cfg1 *def_cfg, const char *serial, u32 serial_length, const char *mac_text,
                   u32 mac_length) {
  nvm_cfg1 *images[2] = {cfg, def_cfg};
  for (nvm_cfg1 *c : images) {
    if (!c) continue;
    if (serial)
      memcpy(serialField(c), serial, serial_length < kSerialBytes ? serial_length : kSerialBytes);
    else
      memcpy(serialField(c), B4_PLACEHOLDER_SERIAL, strlen(B4_PLACEHOLDER_SERIAL));
  }
  if (!mac_text || mac_length == 0) return 0;
  // Room for 12 characters and the terminator; longer text is cut, and the zeroed array ends a
  // shorter one.
  char text[13] = "";
  memcpy(text, mac_text, mac_length < 12 ? mac_length : 12);
  u64 base = 0;
  convert_mac_address(0, text, &base);
  for (nvm_cfg1 *c : images) {
    if (!c) continue;
    for (u32 i = 0; i < 16; ++i) {
      // The same function order as in get_base_mac_from_nvm_cfg, so the base found there gives the
      // same sequence here.
      nvm_cfg1_func &f = c->func[SHMEM_FUNC(i)];
      setMac(f.mac_address, base + i);
      setMac(f.fcoe_node_wwn_mac_addr, base + i);
      setMac(f.fcoe_port_wwn_mac_addr, base + i);
    }
    // The 16 functions use base to base + 15, so the ports follow from base + 16: port 1 gets base
    // + 17.
    for (u32 p = 0; p < portCount(); ++p) setMac(c->port[p].lldp_mac_address, base + 16 + p);
  }
  return 0;
}

// Settles the serial by agreement of two sources out of three: both images, or the VPD with either
// image. Without agreement, or with an empty VPD serial when the images differ, the placeholder is
// used. chosen needs 17 bytes and stays empty when nothing was written.
int fix_serial_number(Tcl_Interp *interp, nvm_cfg1 *cfg, nvm_cfg1 *def_cfg, char *chosen) {
  if (chosen) chosen[0] = '\0';
  if (!cfg || !def_cfg) return 0;
  char a[kSerialBytes + 1], b[kSerialBytes + 1], v[B4_VPD_TEXT_SIZE] = "";
  get_sn_from_cfg(cfg, a);
  get_sn_from_cfg(def_cfg, b);
  get_vpd_option_from_nvm(interp, "SN", v, nullptr);
  std::string serial;
  if (strncmp(a, b, kSerialBytes) == 0)
    serial = b;
  else if (!v[0])
    serial = B4_PLACEHOLDER_SERIAL;
  else if (strncmp(a, v, strlen(v)) == 0 || strncmp(b, v, kSerialBytes) == 0)
    serial = v;
  else
    serial = B4_PLACEHOLDER_SERIAL;
  // A VPD serial can match an image in its first 16 characters and still be longer; it does not
  // fit the field, so neither image is changed.
  if (serial.size() > kSerialBytes) return 0;
  for (nvm_cfg1 *c : {cfg, def_cfg}) {
    memcpy(serialField(c), serial.c_str(), serial.size());
    // Ends a short serial, so that the rest of a longer old one is not read as part of it.
    if (serial.size() < kSerialBytes) serialField(c)[serial.size()] = '\0';
  }
  if (chosen) snprintf(chosen, kSerialBytes + 1, "%s", serial.c_str());
  return 0;
}

// Tries the block in cfg, then the one in def_cfg, then the VPD's V4 text; with none of them it
// returns 1 and changes nothing. A null serial makes fix_mac_in_cfg write the placeholder over the
// serials, so a caller that wants to keep one must pass it.
int fix_mac_address(Tcl_Interp *interp, nvm_cfg1 *cfg, nvm_cfg1 *def_cfg, const char *serial) {
  u64 base = 0;
  char text[B4_VPD_TEXT_SIZE] = "";
  if (get_base_mac_from_nvm_cfg(cfg, &base) == 0 || get_base_mac_from_nvm_cfg(def_cfg, &base) == 0) {
    convert_mac_address(1, text, &base);
  } else if (get_vpd_option_from_nvm(interp, "V4", text, nullptr) != 0 || !text[0]) {
    return 1;
  }
  fix_mac_in_cfg(cfg, def_cfg, serial, serial ? (u32)strlen(serial) : 0, text, (u32)strlen(text));
  return 0;
}

// Makes the configuration (type 10) a copy of the default (type 26), carrying over a few fields of
// the current one. Only type 10 is stored; the edits to the default stay in memory.
int factory_restore(Tcl_Interp *interp) {
  Loaded def, cfg;
  int rc = load(interp, 26, &def);
  if (rc == 0) rc = load(interp, 10, &cfg);
  if (rc == B4_READ_FAILED) return FWUPG_ERR_NVRAM_READ;
  // With either image absent there is nothing to restore from or to carry over, which is not an
  // error; a failed read is, and was returned above.
  if (rc != 0) return 0;
  nvm_cfg1 *d = def.cfg(), *c = cfg.cfg();
  // The low 24 bits are the current image's and the top byte the default's: 0x12000000 with
  // 0x45010203 gives 0x12010203. If those 24 bits are zero, the default keeps its own version and
  // date.
  if (c->glob.wbi_version & 0xFFFFFF) {
    d->glob.wbi_version = (d->glob.wbi_version & 0xFF000000u) | (c->glob.wbi_version & 0xFFFFFF);
    d->glob.wbi_date = c->glob.wbi_date;
  }
  // The port addresses are worked out again from function 0 with the same offset of 16 that
  // fix_mac_in_cfg uses.
  const u64 mac0 = macOf(d->func[0].mac_address);
  for (u32 p = 0; p < portCount(); ++p) {
    d->port[p].lldp_mac_address.mac_addr_hi = d->func[0].mac_address.mac_addr_hi;
    d->port[p].lldp_mac_address.mac_addr_lo = (u32)mac0 + 16 + p;
  }
  // Fills a gap only: a version already in the default wins.
  if (d->glob.efi_version == 0 && c->glob.efi_version != 0) d->glob.efi_version = c->glob.efi_version;
  return nvm_store_cfg_b4(interp, 10, def.buf, kCfgBytes, 0);
}

// Takes the identity from the VPD and writes it into whichever of the two images loads. All reads
// come before the first store, so a failed read leaves both images unchanged.
int fix_nvm_cfg_def_cfg(Tcl_Interp *interp) {
  char serial[B4_VPD_TEXT_SIZE] = "", mac[B4_VPD_TEXT_SIZE] = "";
  // A field or image that could not be read is no empty one: nothing is rewritten from it.
  if (get_vpd_option_from_nvm(interp, "SN", serial, nullptr) == 150 ||
      get_vpd_option_from_nvm(interp, "V4", mac, nullptr) == 150)
    return FWUPG_ERR_NVRAM_READ;
  Loaded cfg, def;
  const int cfgRc = load(interp, 10, &cfg), defRc = load(interp, 26, &def);
  if (cfgRc == B4_READ_FAILED || defRc == B4_READ_FAILED) return FWUPG_ERR_NVRAM_READ;
  const bool haveCfg = cfgRc == 0, haveDef = defRc == 0;
  // A VPD field that is merely absent leaves its text empty, and fix_mac_in_cfg then keeps the
  // value in the image.
  fix_mac_in_cfg(haveCfg ? cfg.cfg() : nullptr, haveDef ? def.cfg() : nullptr, serial, (u32)strlen(serial), mac,
                 (u32)strlen(mac));
  if (haveCfg) nvm_store_image(interp, "-cfg", cfg.buf, kCfgBytes);
  if (haveDef) nvm_store_image(interp, "-def_cfg", def.buf, kCfgBytes);
  return 0;
}

namespace {

// The first pair of fields is the product name, which has its own place in the table; the other
// ten are two-letter tags. SN and V4 differ per board, so fix_vpd_data adds them.
struct DefaultVpd {
  u16 ssid;
  const char *fields[11][2];
};

// Built-in VPD of the two OEM boards that may ship without one.
const DefaultVpd kDefaultVpds[] = {
    {207,
     {{"Product Name", "Zavren 86712 Dual Port 25GbE OCP Adapter"},
      {"PN", "ZV86712-OCP2"},
      {"EC", "A1"},
      {"MN", "7A11"},
      {"V0", "25G OCP"},
      {"V1", "0.0.0"},
      {"V2", "2P25G"},
      {"V3", "0.0.0.0"},
      {"V5", "0"},
      {"V6", "0.0.0"},
      {"V7", "0"}}},
    {547,
     {{"Product Name", "Zavren 86742 Quad Port 25GbE Mezzanine Adapter"},
      {"PN", "ZV86742-MEZ4"},
      {"EC", "B2"},
      {"MN", "7A11"},
      {"V0", "25G MEZZ"},
      {"V1", "0.0.0"},
      {"V2", "4P25G"},
      {"V3", "0.0.0.0"},
      {"V5", "0"},
      {"V6", "0.0.0"},
      {"V7", "0"}}},
};

void addTag(vpd_table_t *t, const char *key, const char *text) {
  // Tags beyond 20 are dropped without an error; fix_vpd_data adds 12.
  if (t->no_tags >= 20) return;
  vpd_tag_info_t &f = t->vpd_tags[t->no_tags++];
  memset(&f, 0, sizeof f);
  f.tag_name[0] = key[0];
  f.tag_name[1] = key[1];
  // The limit of 250 keeps the length within the one byte of tag_len.
  const size_t n = strnlen(text, 250);
  memcpy(f.tag_data, text, n);
  f.tag_len = (u8)n;
}

}  // namespace

// Builds a VPD from the built-in defaults plus the given MAC and serial and writes it. Returns -1,
// with nothing written, for an unlisted board, an unset SSID or a failed allocation; null texts
// become empty tags.
int fix_vpd_data(Tcl_Interp *interp, const char *mac_text, const char *serial_text) {
  u32 ssid = 0;
  int present = 0;
  // Only asks whether SSID is set; the value compared below comes from get_4part_pci_ids.
  if (!toe_get_int(interp, "SSID", &present)) return -1;
  get_4part_pci_ids(interp, nullptr, nullptr, nullptr, &ssid);
  const DefaultVpd *v = nullptr;
  for (const DefaultVpd &d : kDefaultVpds)
    if (is_this_adapter((u16)ssid, d.ssid)) v = &d;
  if (!v) return -1;
  // The default text's fields go straight into a table: no file is written.
  vpd_table_t *t = static_cast<vpd_table_t *>(calloc(1, sizeof(vpd_table_t)));
  if (!t) return -1;
  snprintf(t->product_name, sizeof t->product_name, "%s", v->fields[0][1]);
  t->product_name_len = (u16)strlen(t->product_name);
  for (u32 i = 1; i < 11; ++i) addTag(t, v->fields[i][0], v->fields[i][1]);
  addTag(t, "SN", serial_text ? serial_text : "");
  addTag(t, "V4", mac_text ? mac_text : "");
  // Goes to the next multiple of four above the length, even when it already is one: 101 and 100
  // both give 104.
  const u32 size = (calc_vpd_info_total_length(t) & ~3u) + 4;
  vpd_image_t *image = create_vpd_image_b4(t, size, 1);
  free(t);
  if (!image) return -1;
  const int rc = vpd_upgrade_image(interp, reinterpret_cast<u8 *>(image), size + 4);
  free(image);
  return rc;
}

// Chooses the repair by mask: 1 stands for the configuration (type 10), 2 for the default (type
// 26), 4 for the VPD, and 8 or more adds the META image. Each low combination rebuilds from what
// is still good. Mask 13, for example, runs the META upgrade and then case 5.
int fix_for_crc_nvm_corruption(Tcl_Interp *interp, u32 mask) {
  int rc = 0;
  if (mask >= 8 && repairFileUsable("META.bin")) {
    // One word list: the path reaches the command as one word, never as script.
    const std::string path = std::string(repair_folder()) + "/META.bin";
    Tcl_Obj *words[4] = {Tcl_NewStringObj("upgrade", -1), Tcl_NewStringObj("-F", -1), Tcl_NewStringObj("-meta", -1),
                         Tcl_NewStringObj(path.c_str(), -1)};
    Tcl_Obj *cmd = Tcl_NewListObj(4, words);
    // Evaluation needs a reference held by the caller; the matching decrement frees the list and,
    // with it, its four words.
    Tcl_IncrRefCount(cmd);
    rc = Tcl_EvalObjEx(interp, cmd, TCL_EVAL_DIRECT) == TCL_OK ? 0 : -1;
    Tcl_DecrRefCount(cmd);
  }
  char mac[B4_VPD_TEXT_SIZE] = "", serial[B4_VPD_TEXT_SIZE] = "";
  switch (mask & 7) {
    case 0: break;
    case 1: rc = factory_restore(interp); break;
    case 2: rc = defaultFromFile(interp, mac, serial); break;
    case 3: rc = fix_nvm_cfg_def_cfg(interp); break;
    case 4:
    case 5: {
      // The configuration is restored first; the VPD then gets its MAC and serial from the default
      // image, which this mask reports as good.
      if ((mask & 7) == 5) rc = factory_restore(interp);
      Loaded def;
      rc = load(interp, 26, &def);
      if (rc != 0) break;
      get_mac_from_cfg(def.cfg(), mac);
      get_sn_from_cfg(def.cfg(), serial);
      rc = fix_vpd_data(interp, mac, serial);
      break;
    }
    case 6:
      // Without the file the default cannot be rebuilt, and the VPD is left alone as well.
      if (!repairFileUsable("NVM_CFG.bin")) break;
      rc = defaultFromFile(interp, mac, serial);
      // mac and serial were filled by defaultFromFile from the configuration image, the one source
      // this mask leaves.
      if (rc == 0) rc = fix_vpd_data(interp, mac, serial);
      break;
    // No source is known to be good, so the identity is settled by comparing all three. Both
    // images are corrected in memory before anything is written.
    case 7: {
      Loaded def, cfg;
      rc = load(interp, 26, &def);
      if (rc == 0) rc = load(interp, 10, &cfg);
      if (rc != 0) break;
      char chosen[kSerialBytes + 1] = "";
      fix_serial_number(interp, cfg.cfg(), def.cfg(), chosen);
      // The serial just chosen goes with the MACs, so that it survives.
      rc = fix_mac_address(interp, cfg.cfg(), def.cfg(), chosen[0] ? chosen : nullptr);
      // With no MAC base found, neither the VPD nor the images are written.
      if (rc != 0) break;
      // Both images now carry the same identity, so reading one of them is enough for the VPD.
      get_mac_from_cfg(def.cfg(), mac);
      get_sn_from_cfg(def.cfg(), serial);
      fix_vpd_data(interp, mac, serial);
      rc = nvm_store_image(interp, "-cfg", cfg.buf, kCfgBytes);
      const int st = nvm_store_image(interp, "-def_cfg", def.buf, kCfgBytes);
      // Both stores are tried even if the first fails, and the first error is the one returned.
      if (rc == 0) rc = st;
      break;
    }
  }
  return rc;
}
