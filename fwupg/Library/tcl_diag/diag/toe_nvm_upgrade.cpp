// The legacy firmware upgrade command: one image file or the entries of a bundle checked
// against the adapter (chip, medium, option, header), the space estimate, the version rules,
// the boot-agent ROM checks and patches, the iSCSI and FCoE boot configuration rules, each
// image handed to the image programmer, then the IPMI configuration step.
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <string>
#include <vector>

#include "FwUpgLib.h"
#include "ToeContext.h"
#include "toe_iscsi_cfg.h"
#include "toe_nvm.h"

namespace {

const u32 kChipVendor = 0x7A10;
// The PCI device IDs of the family's boot-agent ROMs.
const u16 kWbaDeviceIds[8] = {0x164a, 0x16aa, 0x164c, 0x16ac, 0x1639, 0x163a, 0x163b, 0x163c};

// Run maps these three types to table rows itself before it falls back to the header types in
// img_table.
const u32 kIbV6 = 0x36626900u;      // iSCSI boot image, IPv6 variant
const u32 kIbV4n6 = 0x6e346269u;    // iSCSI boot image, IPv4-and-IPv6 variant
const u32 kIbCfgV2 = 0x36636269u;   // iSCSI boot configuration block, second layout
// Run steps over version 2 entries of these types without programming them. A file with nothing
// else in it therefore ends as a failure.
const u32 kPassedOver[4] = {0x6C706269u, 0x65706269u, 0x6C706266u, 0x65706266u};

const char *const kOptions[] = {"-bc", "-ipmi", "-ymp", "-ncsi", "-wba", "-rxp",
                                "-ib", "-ib_ipv4n6", "-ib_ipv6", "-feb", "-wcm"};

// Parse resets this as a whole at each option word. ib_opt is 0 for no iSCSI option, 1 for -ib, 2
// for -ib_ipv6 and 3 for -ib_ipv4n6.
struct Options {
  std::string option, filename;
  bool bypass = false, has_pfn = false;
  u16 pfn_val = 0;
  bool forced_cfg = false, forced_prg = false, feb_forced_cfg = false, feb_forced_prg = false;
  int ib_opt = 0;
  bool skip_evlib = false;
  bool iscsi() const { return ib_opt != 0; }
};

// Built from single bytes, so neither the alignment of p nor the host's byte order matters.
u16 le16(const u8 *p) { return (u16)(p[0] | p[1] << 8); }
void put_le16(u8 *p, u16 v) {
  p[0] = (u8)v;
  p[1] = (u8)(v >> 8);
}

std::string usage_text() {
  std::string u = "[-F] -bc|";
  // The last row that has an option is found first, because it is followed by the closing text
  // instead of a separator.
  int last = -1;
  for (int i = 0; i < IMG_ROWS; ++i)
    if (img_table[i].opt[0]) last = i;
  for (int i = 0; i < IMG_ROWS; ++i) {
    const char *o = img_table[i].opt;
    if (!o[0]) continue;
    u += o;
    if (!strcmp(o, "-wba")) u += "[-p <pfn_val>]";
    if (!strcmp(o, "-ib")) u += "|-ib_ipv6|-ib_ipv4n6 [-c|-p|-cp]";
    if (!strcmp(o, "-feb")) u += "[-c|-p|-cp]";
    u += i == last ? "|-ipmi|-ncsi filename" : "|";
  }
  return u;
}

// The first matching row wins. For the second port of a two-port board, Run then moves a
// configuration block on to the next row.
int row_by_hdr(u32 type) {
  for (int i = 0; i < IMG_ROWS; ++i)
    if (img_table[i].hdr_type == type) return i;
  return -1;
}
int row_by_opt(const std::string &opt) {
  for (int i = 0; i < IMG_ROWS; ++i)
    if (opt == img_table[i].opt) return i;
  return -1;
}

// One upgrade run.
class Upgrade {
 public:
  // objv is kept as a pointer, so the argument array must outlive the object.
  Upgrade(const NVM_INTERFACE &nvm, int objc, Tcl_Obj *const objv[]) : nvm_(nvm), objc_(objc), objv_(objv) {
    interp_ = nvm.m_tcl_interp;
  }
  int Run();

 private:
  int Usage(const std::string &word) {
    if (word == "-wbi") {
      toe_error(nvm_, 3);
      return TCL_ERROR;
    }
    toe_error(nvm_, 2);
    if (interp_) Tcl_WrongNumArgs(interp_, 1, objv_, usage_text().c_str());
    return TCL_ERROR;
  }
  bool Parse(std::string *bad);
  // Refusal: code and text; false.
  bool Fail(u32 code, const std::string &text) {
    toe_error(nvm_, code);
    if (!text.empty()) toe_append(nvm_, text.c_str());
    return false;
  }
  bool Format(const std::string &reason) { return Fail(26, "Improper file format, " + reason); }
  // Reads that decide what is written; one that fails makes every later write refuse (unread_).
  u32 Nvm32(u32 addr, bool *ok = nullptr) {
    u32 w = 0;
    const bool good = nvm_.m_td_read_nv_mem32(dev_, addr, &w, true) == 0;
    if (ok) *ok = good;
    unread_ |= !good;
    return w;
  }
  // A failed lookup and a missing entry both return false, but the failed one also sets unread_,
  // which makes Program refuse later. Callers that act on "missing" without going through Program
  // must test unread_ themselves, as IpmiStep does.
  bool DirHas(u32 type, u32 *idx = nullptr) {
    u32 i = 0;
    const u32 found = nvm_find_dir_entry_internal(nvm_, type, &i);
    unread_ |= found == TOE_READ_FAILED;
    const bool has = found == 0;
    if (idx) *idx = i;
    return has;
  }
  void BuildSkipList();
  bool InSkipList(u32 type) const {
    for (u32 t : skip_)
      if (t == type) return true;
    return false;
  }
  bool Estimate();
  bool WbaChecks(u8 *img, u32 len);
  bool VersionCheck(int row, const u8 *img, u32 len);
  bool StringVersion(const u8 *img, u32 len, u32 nvm_addr, u32 *code, bool *bad);
  bool Program(int row, u8 *img, u32 len);
  bool ProgramEntry(int row, u32 type, u8 *img, u32 len, bool *passed);
  bool IpmiStep();

  NVM_INTERFACE nvm_;
  Tcl_Interp *interp_ = nullptr;
  int objc_;
  Tcl_Obj *const *objv_;
  Options o_;
  bool need_to_check_ = true;
  // Once set it is not cleared during the run.
  bool unread_ = false;
  bool is_first_func_ = true;
  bool iscsi_boot_new_fmt_ = false;
  bool remove_wcm_ = false;
  u32 dev_ = 0;
  u32 board_ = 0;
  std::string boardText_, phyText_;
  std::vector<u32> file_;  // the file, word-aligned, with 4 spare bytes
  u32 byte_read_ = 0;
  std::vector<u32> skip_;

  u8 *Bytes() { return reinterpret_cast<u8 *>(file_.data()); }
};

// On failure *bad holds the option word to report, or stays empty if no option was given; Usage
// picks its message from it.
bool Upgrade::Parse(std::string *bad) {
  for (int i = 1; i < objc_; ++i) {
    const std::string w = Tcl_GetString(objv_[i]);
    if (w == "-F") {
      need_to_check_ = false;
      continue;
    }
    if (w.empty() || w[0] != '-') continue;
    bool known = false;
    for (const char *k : kOptions) known |= w == k;
    if (!known) {
      *bad = w;
      return false;
    }
    // If the command line has two options, the later one replaces the earlier with its file name
    // and flags. -F is kept outside Options, so it survives this reset.
    o_ = Options();
    o_.option = w;
    if (w == "-ib") o_.ib_opt = 1;
    if (w == "-ib_ipv6") o_.ib_opt = 2;
    if (w == "-ib_ipv4n6") o_.ib_opt = 3;
    if (w == "-ncsi") o_.skip_evlib = true;
    int k = i + 1;
    if (w == "-wba") {
      // -d and -p may come in either order and may repeat. The first other word ends the loop and
      // is taken as the file name.
      while (k < objc_) {
        const std::string s = Tcl_GetString(objv_[k]);
        if (s == "-d") {
          o_.bypass = true;
          ++k;
        } else if (s == "-p") {
          int v = 0;
          if (k + 1 >= objc_ || Tcl_GetIntFromObj(nullptr, objv_[k + 1], &v) != TCL_OK) {
            *bad = w;
            return false;
          }
          o_.has_pfn = true;
          o_.pfn_val = (u16)v;
          k += 2;
        } else {
          break;
        }
      }
    } else if (o_.iscsi() || w == "-feb") {
      if (k < objc_) {
        const std::string s = Tcl_GetString(objv_[k]);
        // "-cp" sets both flags, while "-c" sets just the configuration one. A word that is none
        // of the three leaves k where it is and becomes the file name.
        const bool c = s == "-c" || s == "-cp", p = s == "-p" || s == "-cp";
        if (c || p) {
          (o_.iscsi() ? o_.forced_cfg : o_.feb_forced_cfg) = c;
          (o_.iscsi() ? o_.forced_prg : o_.feb_forced_prg) = p;
          ++k;
        }
      }
    }
    if (k >= objc_) {
      *bad = w;
      return false;
    }
    o_.filename = Tcl_GetString(objv_[k]);
    // Moves the outer loop past the file name, so a name starting with a dash is not read as an
    // option.
    i = k;
  }
  if (o_.option.empty()) return false;
  return true;
}

// Collects the header types to leave alone: configuration programs unless forced, and
// configuration blocks that this port already has in NVM unless forced. It needs dev_ and
// is_first_func_ set. The block's type is that of the first port's row in either case, because the
// file is matched by type and not by port.
void Upgrade::BuildSkipList() {
  const bool own = is_first_func_;
  if (o_.iscsi()) {
    if (!o_.forced_prg) skip_.push_back(img_table[IMG_ISB_CPRG].hdr_type);
    if (DirHas(img_table[own ? IMG_ISB_CFG : IMG_ISB_CFG2].type) && !o_.forced_cfg)
      skip_.push_back(img_table[IMG_ISB_CFG].hdr_type);
  }
  if (!o_.feb_forced_prg) skip_.push_back(img_table[IMG_FEB_CPRG].hdr_type);
  if (DirHas(img_table[own ? IMG_FEB_CFG : IMG_FEB_CFG2].type) && !o_.feb_forced_cfg)
    skip_.push_back(img_table[IMG_FEB_CFG].hdr_type);
  if (o_.skip_evlib) skip_.push_back(img_table[IMG_NCSI_ELIB].hdr_type);
}

// Adds up, row by row, the size of the new image or, where the file brings none, of the image now
// in NVM, and compares the sum with the NVM size. It runs before the first write, so a file that
// does not fit changes nothing.
bool Upgrade::Estimate() {
  u32 need[IMG_ROWS] = {0}, taken[IMG_ROWS] = {0};
  const u8 *b = Bytes();
  bool ncsi_ver = false;
  // Rounds up to whole words and adds one more word: 10 bytes become 12, then 16. An image with
  // the firmware magic counts by its fw_size plus 4, or by the entry's length if fw_size gives 0.
  auto space = [&](const u8 *img, u32 cnt) {
    u32 length = cnt;
    if (cnt >= sizeof(FWIMG_HDR) && toe_le32(img) == FWIMG_MAGIC) {
      const u32 fs = fw_size(nvm_, img, cnt);
      length = fs ? fs + 4 : cnt;
    }
    return ((length + 3) & ~3u) + 4;
  };
  // A file that does not begin with the magic is one bare image, and the option alone tells which
  // row it belongs to.
  if (byte_read_ < 4 || toe_le32(b) != TOE_MAGIC) {
    const int row = row_by_opt(o_.option);
    if (row < 0) return Fail(27, "Not enough NVRAM storage.");
    need[row] = space(b, byte_read_);
  } else {
    u32 off = 0;
    while (off + 8 <= byte_read_ && toe_le32(b + off) == TOE_MAGIC) {
      const u32 ver = toe_le32(b + off + 4);
      if (ver != 1 && ver != 2) break;
      const u32 hdr = ver == 1 ? sizeof(image_header_v1_t) : sizeof(image_header_t);
      if (byte_read_ - off < hdr) return Format("the entry header runs past the end of the file.");
      const u32 type = toe_le32(b + off + 8);
      // The length is the last word of the header in both header versions.
      const u32 cnt = toe_le32(b + off + hdr - 4);
      // Written as a subtraction because cnt comes from the file and can be close to the 32-bit
      // limit, where off + hdr + cnt would wrap and pass the test.
      if (byte_read_ - off - hdr < cnt) return Format("the entry runs past the end of the file.");
      const u8 *img = b + off + hdr;
      if (ver == 2 && type == img_table[IMG_NCSI_CMN].hdr_type && cnt >= 0x78 && toe_le32(img + 0x74) >= 0x1000606)
        ncsi_ver = true;
      const int row = row_by_hdr(type);
      if (row >= 0) need[row] = space(img, cnt);
      off += hdr + cnt;
    }
  }
  // Room for the configuration image that IpmiStep may create after the entries are programmed.
  if (o_.option == "-ipmi") need[IMG_IPMI_CFG] = 0x22C;
  // With need back at 0 the total counts what the row already occupies in NVM, since a skipped
  // entry leaves the old image in place.
  for (u32 t : skip_)
    for (int i = 0; i < IMG_ROWS; ++i)
      if (img_table[i].hdr_type == t) need[i] = 0;
  if (ncsi_ver && !skip_.empty()) need[IMG_NCSI_XLIB] = 0;
  // This image is counted from the NVM header, not the directory. The word at address 8 is its
  // length in words, so 0x1000 there means 0x4000 bytes.
  taken[IMG_BC1] = 4 * Nvm32(8);
  for (int i = 1; i < IMG_ROWS; ++i) {
    u32 idx = 0, cnt = 0;
    if (DirHas(img_table[i].type, &idx) &&
        nvm_get_dir_info_internal(nvm_, idx, nullptr, &cnt, nullptr, nullptr, nullptr) == 0)
      taken[i] = cnt;
  }
  // Summed in 64 bits so that large lengths from the file cannot wrap to a small total.
  u64 total = TOE_IMAGE_SPACE;
  for (int i = 0; i < IMG_ROWS; ++i) total += need[i] ? need[i] : taken[i];
  if (total > nvm_size(interp_)) return Fail(27, "Not enough NVRAM storage.");
  return true;
}

// Checks the boot-agent image and also patches it in the file buffer, so it has to run before the
// image is programmed. With -d the ID lookup and the chain walk are left out, but the -p patch and
// the search for an attached utility still happen.
bool Upgrade::WbaChecks(u8 *img, u32 len) {
  if (len < 2 || le16(img) != 0xAA55) return Format("Not intended for -wba option.");
  if (len < 0x1A) return Format("the boot agent's ROM header runs past the image.");
  const u32 vo = le16(img + 8);
  if (o_.has_pfn) {
    if (vo == 0) return Format("the boot agent has no vendor data.");
    // The 0x22 reaches the end of the two bytes written at offset 0x20.
    if ((u64)vo + 0x22 > len) return Format("the boot agent's vendor data runs past the image.");
    put_le16(img + vo, (u16)(le16(img + vo) | 0x0004));
    put_le16(img + vo + 0x20, o_.pfn_val);
  }
  if (!o_.bypass) {
    u32 at = 0x104;
    if (toe_two_port_board(board_)) {
      // Chooses which port's IDs to read on a two-port board. With g_other_function clear, the
      // first port uses 0x154 and the second 0x1A8; when it is set the two swap. If dev_ is 0, the
      // second port uses 0x154 either way.
      const bool first = g_other_function ? !is_first_func_ : is_first_func_;
      at = (dev_ == 0 && !is_first_func_) || first ? 0x154u : 0x1A8u;
    }
    bool ok = false;
    const u32 ids = Nvm32(at, &ok);
    if (!ok) {
      toe_append(nvm_, "Reading VID/DID from NVM failed.");
      return false;
    }
    // The vendor is in the upper half of the word: 0x7A1016AA gives vendor 0x7A10 and device
    // 0x16AA.
    const u16 nvVid = (u16)(ids >> 16), nvDid = (u16)ids;
    u32 off = 0;
    for (;;) {
      // Each pass handles one ROM of the chain. 0x1A bytes are needed to read the signature and
      // the pointer at 0x18 to the PCI data structure.
      if ((u64)off + 0x1A > len) return Format("the boot agent's ROM chain runs past the image.");
      u8 *rom = img + off;
      if (le16(rom) != 0xAA55) {
        printfWrapper("Error: Invalid Expansion ROM (incorrect header signature).\n");
        return Fail(69, "Not a valid Lorexa II WBA image.");
      }
      const u32 pcir = le16(rom + 0x18);
      if (pcir == 0) {
        printfWrapper("Error: ROM hdr exists, but no ROM image\n");
        return Fail(69, "Not a valid Lorexa II WBA image.");
      }
      // 0x16 bytes of the PCI data structure are needed, since the last one read is the indicator
      // at 0x15.
      if ((u64)off + pcir + 0x16 > len) return Format("the boot agent's ROM chain runs past the image.");
      u8 *p = rom + pcir;
      const u16 vid = le16(p + 4), did = le16(p + 6);
      bool known = false;
      for (u16 d : kWbaDeviceIds) known |= d == did;
      if (vid != kChipVendor || !known) {
        printfWrapper("Error: Unknown image with DID 0x%04x & VID 0x%04x\n", did, vid);
        return Fail(69, "Not a valid Lorexa II WBA image.");
      }
      const u8 codeType = p[0x14];
      // vid is already known to equal kChipVendor, so this asks whether the ROM's IDs differ from
      // the adapter's. They have to agree for the system firmware to match the ROM to the device.
      if (nvVid != kChipVendor || nvDid != did) {
        printfWrapper("Updating PCI ROM (type %d) header with Vendor ID = 0x%04x Device ID = 0x%04x\n", codeType,
                      nvVid, nvDid);
        put_le16(p + 4, nvVid);
        put_le16(p + 6, nvDid);
        if (codeType == 0) {
          const u32 size = rom[2] * 512u;
          if ((u64)off + size > len) return Format("the boot agent's ROM chain runs past the image.");
          // The bytes of a type 0 ROM must sum to zero modulo 256, and the new IDs changed the
          // sum. Byte 7 takes up the difference and is zeroed first so that its old value does not
          // count: if the rest sums to 0x30, it becomes 0xD0.
          rom[7] = 0;
          u8 sum = 0;
          for (u32 k = 0; k < size; ++k) sum = (u8)(sum + rom[k]);
          rom[7] = (u8)(0x100 - sum);
        }
      }
      const u32 imageLen = le16(p + 0x10) * 512u;
      if (p[0x15] & 0x80) break;
      // A zero length would leave off unchanged, and the loop would go over the same ROM forever.
      if (imageLen == 0) return Format("the boot agent's ROM chain runs past the image.");
      off += imageLen;
      if (off >= len) break;
    }
  }
  // An attached configuration utility replaces the one in NVM.
  if (vo != 0 && (u64)vo + 0x24 <= len && (le16(img + vo) & 0x0100)) {
    // The directory offset counts from the vendor data, not from the start of the image.
    const u32 dirAt = vo + le16(img + vo + 0x22);
    if ((u64)dirAt + 2 > len) return Format("the attached-image directory runs past the image.");
    const u32 dirs = le16(img + dirAt);
    if (dirs == 1) printfWrapper("wcm_is_embedded: assert(dirs(%d) > 1)\n", (int)dirs);
    // Just noted here; ProgramEntry removes the old utility after the new image has been written.
    remove_wcm_ = dirs != 0;
  }
  return true;
}

// The version string of a boot or configuration-program image (file or NVM): the 16 bytes at
// the second word's offset, text from its low two bits up to the first terminator.
bool Upgrade::StringVersion(const u8 *img, u32 len, u32 nvm_addr, u32 *code, bool *overrun) {
  *overrun = false;
  u8 field[17] = {0};
  u32 w = 0;
  if (img) {
    // *overrun lets the caller tell an image that is too short from a version string that cannot
    // be parsed.
    if (len < 8) return *overrun = true, false;
    w = toe_le32(img + 4);
    if ((u64)(w & 0xFFFCu) + 16 > len) return *overrun = true, false;
    // With a second word of 0x0106 the field is read from 0x104 and the text starts 2 bytes in.
    // The array has a 17th byte that stays zero, so the text is terminated even if all 16 bytes
    // are used.
    memcpy(field, img + (w & 0xFFFCu), 16);
  } else {
    bool ok = false;
    w = Nvm32(nvm_addr + 4, &ok);
    for (u32 k = 0; ok && k < 4; ++k) {
      const u32 v = Nvm32(nvm_addr + (w & 0xFFFCu) + 4 * k, &ok);
      // Stored low byte first, so the field has the same byte order as one copied from a file.
      toe_put_le32(field + 4 * k, v);
    }
    if (!ok) return false;
  }
  return ver_str_to_code(field + (w & 3), code, reinterpret_cast<const u8 *>("v")) == 0;
}

// True means the image may be programmed, which includes the case where NVM holds nothing to
// compare with. The old image's address is found first, then the row decides where the version
// lies. Refusals have already been reported when it returns false.
bool Upgrade::VersionCheck(int row, const u8 *img, u32 len) {
  if (!toe_dev(nvm_, &dev_)) return Fail(7, "Failed to locate device.");
  bool ok = true;
  const u32 bcLen = Nvm32(8, &ok);
  u32 bcAddr = Nvm32(0x0C, &ok);
  if (bcLen) bcAddr = xlate_flash_virt_addr(nvm_, bcAddr, 0);
  const u32 hdr = img_table[row].hdr_type;
  u32 oldAddr = 0;
  if (row == IMG_BC1) {
    bool bc2 = false;
    // The first boot code is compared only if the directory has an entry with a non-zero length
    // and type 0. The attribute word is the second word of each 12-byte entry.
    for (u32 i = 0; i < TOE_DIR_ENTRIES; ++i) {
      bool good = false;
      const u32 attr = Nvm32(TOE_DIR + 4 + 12 * i, &good);
      if (!good) return Fail(4, "Failed to read NVRAM.");
      if ((attr & TOE_ATTR_LEN) && (attr & TOE_ATTR_TYPE) == 0) bc2 = true;
    }
    if (!bc2) return true;
    oldAddr = bcAddr;
  } else {
    u32 idx = 0;
    if (nvm_find_dir_entry_internal(nvm_, img_table[row].type, &idx) != 0) {
      // idx separates the two failures: TOE_NOT_FOUND means there is no old image and the upgrade
      // may go ahead, anything else is an error.
      if (idx != TOE_NOT_FOUND) return Fail(30, "Directory not found.");
      return true;
    }
    if (nvm_get_dir_info_internal(nvm_, idx, &oldAddr, nullptr, nullptr, nullptr, nullptr) != 0 || oldAddr == 0)
      return Fail(30, "Directory not found.");
  }
  switch (row) {
    case IMG_BC1: case IMG_BC2: case IMG_NCSI_CMN: case IMG_NCSI_XLIB: case IMG_NCSI_ELIB: case IMG_IPMI_INIT:
    case IMG_IPMI_SERV: {
      if (len < 8) return Format("the image has no version field.");
      // A non-zero second word puts the version at 0x74, otherwise it is at 0x68, so the image
      // needs at least 0x78 or 0x6C bytes. The shift drops the low byte of both versions before
      // they are compared.
      const u32 at = toe_le32(img + 4) ? 0x74 : 0x68;
      if (len < at + 4) return Format("the image has no version field.");
      return toe_nvm_compare_version(nvm_, toe_le32(img + at) >> 8, fw_ver_code(nvm_, oldAddr) >> 8, hdr) == 0;
    }
    case IMG_YMP: {
      if (len < sizeof(FWIMG_HDR) || toe_le32(img) != FWIMG_MAGIC) return Fail(68, "Invalid YMP firmware image.");
      FWIMG_HDR h;
      memcpy(&h, img, sizeof h);
      // The offset comes from the file, so the sum is made in 64 bits. 0x20 covers the version
      // word at 0x1C.
      if ((u64)h.text.offset + 0x20 > len) return Format("the image has no version field.");
      return toe_nvm_compare_version(nvm_, toe_le32(img + h.text.offset + 0x1C) >> 8,
                                     fw_ver_code(nvm_, oldAddr) >> 8, hdr) == 0;
    }
    case IMG_ISCSI_B: case IMG_FCOE_B: case IMG_WCM: {
      u32 newCode = 0, oldCode = 0;
      bool overrun = false;
      if (!StringVersion(img, len, 0, &newCode, &overrun)) {
        if (overrun) return Format("the version string lies outside the image.");
        printfWrapper("File has an invalid version string. Upgrade aborted.\n");
        return Fail(35, "");
      }
      if (!StringVersion(nullptr, 0, oldAddr, &oldCode, &overrun)) {
        printfWrapper("Image in NVRAM has an invalid version string. Please delete it first. Upgrade aborted.\n");
        return Fail(35, "");
      }
      return toe_nvm_compare_version(nvm_, newCode, oldCode, hdr) == 0;
    }
    case IMG_WBA: {
      u32 fileV[WBA_SLOTS] = {0}, nvmV[WBA_SLOTS] = {0};
      const int a = get_romimg_vers(nvm_, fileV, img, len, 0, nullptr, dev_);
      if (a == TOE_ROM_OVERRUN) return Format("the boot agent's ROM chain runs past the image.");
      const int b = get_romimg_vers(nvm_, nvmV, nullptr, 0, oldAddr, nullptr, dev_);
      if (a != 0 || b != 0) {
        printfWrapper("WBA upgrade error.\n");
        return Fail(35, "");
      }
      char from[24], to[24];
      for (int s = 0; s < WBA_SLOTS; ++s) {
        // Slots are compared in order and the first that differs decides. File versions 6 and 1
        // pass against 5 and 9, because slot 0 is newer; 5 and 3 are refused against 5 and 4. A
        // slot that is missing from the file counts as a removal and is refused too.
        if (fileV[s] > nvmV[s]) return true;
        if (fileV[s] == nvmV[s]) continue;
        if (fileV[s] == 0)
          printfWrapper("This \"nvm upgrade\" operation involves removal of %s.\n", wba_slot_names[s]);
        else {
          toe_format_version(nvmV[s], hdr, from, sizeof from);
          toe_format_version(fileV[s], hdr, to, sizeof to);
          printfWrapper("%s downgrade from (%s) to (%s) is requested\n", wba_slot_names[s], from, to);
        }
        printfWrapper("Please use \"-F\" option to force downgrade.\n");
        return Fail(35, "");
      }
      // Reached when all slots are equal, which also needs -F. The first slot with a version is
      // picked for the message, or slot 0 if none has one.
      int s = 0;
      while (s < WBA_SLOTS - 1 && nvmV[s] == 0) ++s;
      if (nvmV[s] == 0) s = 0;
      toe_format_version(nvmV[s], hdr, from, sizeof from);
      toe_format_version(fileV[s], hdr, to, sizeof to);
      printfWrapper("%s upgrade from (%s) to (%s) is requested\n", wba_slot_names[s], from, to);
      printfWrapper("Please use \"-F\" option to force upgrade.\n");
      return Fail(35, "");
    }
    default: return true;
  }
}

// ProgramEntry writes its images through here, so one failed NVM read anywhere earlier in the run
// stops them: the choice of what to write may have rested on it.
bool Upgrade::Program(int row, u8 *img, u32 len) {
  if (unread_) return Fail(4, "Failed to read NVRAM.");
  return prog_image_by_idx(nvm_, img, len, (u32)row) == 0;
}

// Step 8: the rules of the entry's row, then programming. *passed: passed over.
bool Upgrade::ProgramEntry(int row, u32 type, u8 *img, u32 len, bool *passed) {
  *passed = false;
  if (row == IMG_ISCSI_B) {
    // A bundle can carry several iSCSI boot variants. The one that fits the option is written and
    // the others are passed over as successes.
    const u32 wanted = o_.ib_opt == 2 ? kIbV6 : o_.ib_opt == 3 ? kIbV4n6 : img_table[IMG_ISCSI_B].hdr_type;
    if (type != wanted) return *passed = true, true;
    if (len >= 14) {
      const u16 kind = le16(img + 12);
      // This flag steers the handling of configuration blocks below, so in the file the boot image
      // has to come before its configuration block.
      if (kind == 0x0800 || kind == 0x86DD || kind == 0xC0B0) iscsi_boot_new_fmt_ = true;
    }
    return Program(row, img, len);
  }
  if (row == IMG_ISB_CFG || row == IMG_ISB_CFG2) {
    // kept means that NVM already holds the right block, so the entry's own data is not written at
    // the end of this branch.
    bool kept = false;
    if (type == img_table[IMG_ISB_CFG].hdr_type) {
      // The first-layout block goes with -ib and an older boot image; the second-layout one below
      // goes with a new-format boot image.
      if (!(o_.ib_opt == 1 && !iscsi_boot_new_fmt_)) return *passed = true, true;
      kept = true;
    } else {
      if (!iscsi_boot_new_fmt_) return *passed = true, true;
    }
    u32 idx = 0;
    const bool has = DirHas(img_table[row].type, &idx);
    if (has && !o_.forced_cfg) kept = true;
    if (row == IMG_ISB_CFG || toe_two_port_board(board_)) {
      if (has) {
        u32 addr = 0;
        if (nvm_get_dir_info_internal(nvm_, idx, &addr, nullptr, nullptr, nullptr, nullptr) != 0) return false;
        bool ok = false;
        const u32 first = Nvm32(addr, &ok);
        // ok is not tested here. A failed read sets unread_, and Program then refuses to write a
        // converted block.
        const u32 flags = Nvm32(addr + 4, &ok);
        const u32 version = first >> 16;
        NVM_ISCSI_CFG_BLOCK v1;
        NVM_ISCSI_CFG_BLOCK_V2 v2;
        if (iscsi_boot_new_fmt_ && version == ISCSI_CFG_V1) {
          if (nvm_.m_td_read_nv_mem_blk(dev_, addr, 0x3FC, reinterpret_cast<u32 *>(&v1), true) != 0)
            return Fail(4, "NVM read failed.");
          // The user's settings are carried into the second layout. IPv6 is chosen for -ib_ipv6;
          // -ib and -ib_ipv4n6 give an IPv4 block.
          ib_migrate_cfgblk_v1_to_v2(&v1, &v2, o_.ib_opt == 2);
          if (!Program(row, reinterpret_cast<u8 *>(&v2), 0x7FC)) return false;
          kept = true;
        } else if (iscsi_boot_new_fmt_ && version == ISCSI_CFG_V2 &&
                   (((flags & ISCSI_CFG_IPV6) && o_.ib_opt == 1) || (!(flags & ISCSI_CFG_IPV6) && o_.ib_opt == 2))) {
          if (nvm_.m_td_read_nv_mem_blk(dev_, addr, 0x7FC, reinterpret_cast<u32 *>(&v2), true) != 0)
            return Fail(4, "NVM read failed.");
          // Reached when the stored family contradicts the option: an IPv6 block with -ib, or an
          // IPv4 block with -ib_ipv6. With -ib_ipv4n6 either family is left as it is.
          ib_migrate_v2_cfgblk(&v2, o_.ib_opt == 1);
          if (!Program(row, reinterpret_cast<u8 *>(&v2), 0x7FC)) return false;
          kept = true;
        } else if (!iscsi_boot_new_fmt_ && version == ISCSI_CFG_V2) {
          if (nvm_.m_td_read_nv_mem_blk(dev_, addr, 0x7FC, reinterpret_cast<u32 *>(&v2), true) != 0)
            return Fail(4, "NVM read failed.");
          // The boot image is of the older format, so a second-layout block is turned back into
          // the first layout.
          ib_migrate_cfgblk_v2_to_v1(&v2, &v1);
          if (!Program(row, reinterpret_cast<u8 *>(&v1), 0x3FC)) return false;
          kept = true;
        }
      } else {
        // No block in NVM yet, so the file's own is used. Its IPv6 flag, in the second word, is
        // set or cleared to fit the option.
        if (iscsi_boot_new_fmt_ && len >= 8) {
          u32 w = toe_le32(img + 4);
          w = o_.ib_opt == 2 ? (w | ISCSI_CFG_IPV6) : (w & ~ISCSI_CFG_IPV6);
          toe_put_le32(img + 4, w);
        }
        if (!Program(row, img, len)) return false;
        kept = true;
      }
    }
    if (kept) return true;
    return Program(row, img, len);
  }
  if (row == IMG_FEB_CFG || row == IMG_FEB_CFG2) {
    // Run applies the skip list to version 2 entries, so this test is what protects an existing
    // block from a version 1 entry.
    if (DirHas(img_table[row].type) && !o_.feb_forced_cfg) {
      printfWrapper("skipping FCOE boot config block\n");
      return *passed = true, true;
    }
    return Program(row, img, len);
  }
  if (row == IMG_FEB_CPRG && !o_.feb_forced_prg) {
    printfWrapper("skipping FCOE boot config program block\n");
    return *passed = true, true;
  }
  if (!Program(row, img, len)) return false;
  // The extended library the new NC-SI firmware no longer loads goes once that firmware is live.
  if (row == IMG_NCSI_CMN && o_.skip_evlib && len >= 0x78 && toe_le32(img + 0x74) > 0x1000605) {
    u32 idx = 0;
    for (int i = 0; i < IMG_ROWS; ++i)
      if (strstr(img_table[i].name, "NCSI_XLIB") && DirHas(img_table[i].type, &idx)) {
        // Zeros in all fields clear the directory entry. A failure is reported but does not fail
        // the run, because the new firmware is already in place.
        if (update_dir_entry(nvm_, idx, 0, 0, 0, 0, 0) != 0) toe_error(nvm_, 31);
        break;
      }
  }
  // Done after the new image is in NVM, so a failed write leaves the old utility available.
  if (row == IMG_WBA && remove_wcm_) {
    printfWrapper("WBA has an embedded WCM, removing existing one from NVRAM.\n");
    u32 idx = 0;
    if (DirHas(img_table[IMG_WCM].type, &idx)) update_dir_entry(nvm_, idx, 0, 0, 0, 0, 0);
  }
  return true;
}

// Runs after the entries are programmed. It creates the IPMI configuration image if there is none;
// otherwise it makes sure the image's load address is the one that the IPMI firmware now in NVM
// expects.
bool Upgrade::IpmiStep() {
  u32 cfgIdx = 0;
  const bool hasCfg = DirHas(img_table[IMG_IPMI_CFG].type, &cfgIdx);
  // Tested before hasCfg is trusted: after a failed read, a configuration that exists would look
  // missing and be created again.
  if (unread_) return Fail(4, "Failed to read NVRAM.");
  if (!hasCfg) {
    if (ipmi_create_cfg(interp_) == 0) {
      printfWrapper("IPMI config image created.\n");
      return true;
    }
    printfWrapper("Error while creating IPMI config image.\n");
    return Fail(18, "");
  }
  u32 initIdx = 0, initAddr = 0, addr = 0, cnt = 0, sram = 0, type = 0, agent = 0;
  // Without the IPMI init image there is no version to derive an address from, so the
  // configuration stays as it is.
  if (!DirHas(img_table[IMG_IPMI_INIT].type, &initIdx)) return !unread_ || Fail(4, "Failed to read NVRAM.");
  u32 code = 0;
  if (nvm_get_dir_info_internal(nvm_, initIdx, &initAddr, nullptr, nullptr, nullptr, nullptr) != 0 ||
      nvm_get_dir_info_internal(nvm_, cfgIdx, &addr, &cnt, &sram, &type, &agent) != 0 ||
      fw_ver_code_read(nvm_, initAddr, &code) != 0)
    return Fail(4, "Failed to read NVRAM.");
  const u32 at = ipmi_cfg_table_location(interp_, code);
  if (at == sram) return true;
  printfWrapper("Cfg table updated to %08x\n", at);
  // The load address is the one field that changes; the others go back as they were read.
  update_dir_entry(nvm_, cfgIdx, addr, cnt, at, type, agent);
  return true;
}

// Everything up to Estimate leaves NVM unwritten. After that the entries are checked and
// programmed one at a time in file order, so when one is refused, those before it stay programmed.
int Upgrade::Run() {
  // Set first, because the skip list, the boot-agent checks and the choice of row depend on the
  // port.
  is_first_func_ = toe_first_port(interp_);
  if (objc_ - 1 < 2) {
    const std::string w = objc_ > 1 ? Tcl_GetString(objv_[1]) : "";
    return Usage(w);
  }
  std::string bad;
  if (!Parse(&bad)) return Usage(bad);
  if (!toe_dev(nvm_, &dev_)) {
    toe_error(nvm_, 7);
    return TCL_ERROR;
  }
  boardText_ = toe_get_text(interp_, "BOARD") ? toe_get_text(interp_, "BOARD") : "";
  phyText_ = toe_get_text(interp_, "PHY_TYPE") ? toe_get_text(interp_, "PHY_TYPE") : "";
  board_ = (u32)strtoul(boardText_.c_str(), nullptr, 10);
  u32 size = 0;
  std::vector<u8> name(o_.filename.begin(), o_.filename.end());
  name.push_back(0);
  if (toe::get_file_size(name.data(), &size) != 0) {
    Fail(13, "File does not exist.");
    return TCL_ERROR;
  }
  try {
    // Rounds up to words and adds a spare one: a 5-byte file gets 3 words, 12 bytes. Using words
    // keeps the buffer aligned for the programming calls.
    file_.assign(((size_t)size + 3) / 4 + 1, 0);
  } catch (const std::bad_alloc &) {
    Fail(34, "No more host memory.");
    return TCL_ERROR;
  }
  if (size == 0 || toe::read_bin_file(nvm_, name.data(), Bytes(), size, &byte_read_) != 0) {
    Fail(13, "Can't read file.");
    return TCL_ERROR;
  }
  BuildSkipList();
  if (!Estimate()) return TCL_ERROR;

  // Becomes 0 when an entry gets through ProgramEntry. Entries stepped over in this loop do not
  // count.
  int final_status = 1;
  u8 *b = Bytes();
  u32 off = 0;
  while (off < byte_read_) {
    const bool plain = !(byte_read_ - off >= 8 && toe_le32(b + off) == TOE_MAGIC);
    int row = -1;
    u32 type = 0, hdr = 0, len = 0;
    u8 *img = nullptr;
    if (plain) {
      const std::string &op = o_.option;
      // On these boards a bare image is accepted for -wba alone; other options need a bundle.
      if (toe_two_port_board(board_) && op != "-wba") {
        Format("Not intended for 7419 or 7423.");
        break;
      }
      // These options cover several image types, and a bare image has no header to say which one
      // it is.
      if (op == "-bc" || op == "-ipmi" || o_.iscsi() || op == "-ncsi" || op == "-feb") {
        Format("Not intended for 8" + op + " option.");
        break;
      }
      row = row_by_opt(op);
      if (row < 0) {
        Fail(27, "Not enough NVRAM storage.");
        break;
      }
      type = img_table[row].hdr_type;
      img = b;
      len = byte_read_;
    } else {
      const u32 ver = toe_le32(b + off + 4);
      if (ver != 1 && ver != 2) {
        Format("incorrect format version.");
        break;
      }
      hdr = ver == 1 ? sizeof(image_header_v1_t) : sizeof(image_header_t);
      // Both tests subtract from what is left of the file, so a huge length cannot wrap. Later
      // steps by hdr + len therefore stay within the file.
      if (byte_read_ - off < hdr || byte_read_ - off - hdr < toe_le32(b + off + hdr - 4)) {
        Format("the entry runs past the end of the file.");
        break;
      }
      type = toe_le32(b + off + 8);
      len = toe_le32(b + off + hdr - 4);
      img = b + off + hdr;
      // A version 1 entry goes without the chip, medium and option checks, which are made for
      // version 2 entries below.
      if (ver == 1) {
        row = row_by_hdr(type);
        if (row < 0) {
          Format("unknown file type.");
          break;
        }
      } else {
        const u32 info = toe_le32(b + off + 12);
        bool passOver = false;
        for (u32 p : kPassedOver) passOver |= type == p;
        if (passOver) {
          off += hdr + len;
          continue;
        }
        row = type == kIbV6 || type == kIbV4n6 ? IMG_ISCSI_B : type == kIbCfgV2 ? IMG_ISB_CFG : row_by_hdr(type);
        if (row < 0) {
          Format("unknown file type.");
          break;
        }
        const bool cfgBlock = type == img_table[IMG_ISB_CFG].hdr_type || type == kIbCfgV2 ||
                              type == img_table[IMG_FEB_CFG].hdr_type;
        // Relies on the table placing the second port's row directly after the first port's.
        if (cfgBlock && toe_two_port_board(board_) && !is_first_func_) ++row;
        // With an iSCSI option these types get past the skip list, because ProgramEntry may have
        // to convert the block already in NVM even when the file's own block is not wanted.
        if (InSkipList(type) && !(o_.iscsi() && (type == img_table[IMG_ISB_CFG].hdr_type || type == kIbCfgV2 ||
                                                   type == img_table[IMG_ISB_CPRG].hdr_type))) {
          off += hdr + len;
          continue;
        }
        u32 chipBit = 0;
        if (board_ == 7412) chipBit = 0x01;
        if (board_ == 7416) chipBit = 0x02;
        if (toe_two_port_board(board_)) chipBit = 0x04;
        if (!chipBit) {
          Fail(16, "Unknown chip (" + boardText_ + ").");
          break;
        }
        // Bits 16 to 23 name the chips and bits 8 to 15 the media, with 0 meaning no limit. An
        // info word of 0x00040200 fits two-port boards with SERDES.
        u32 chips = (info >> 16) & 0xFF, media = (info >> 8) & 0xFF;
        // Read literally this value means chip bit 0x02 and medium bit 0x01. For the two IPMI
        // images it is taken as both the 7412 and the 7416, with either medium.
        if ((row == IMG_IPMI_INIT || row == IMG_IPMI_SERV) && ((info >> 8) & 0xFFFF) == 0x0201) chips = media = 0x03;
        char text[96];
        if (chips && !(chips & chipBit)) {
          snprintf(text, sizeof text, "File image (of type %x) not for %s.", info & 0xFF0000u, boardText_.c_str());
          Fail(22, text);
          break;
        }
        const u32 mediumBit = phyText_ == "SERDES" ? 0x02 : phyText_ == "COPPER" ? 0x01 : 0;
        // An unknown medium is refused even if the image has no medium limit.
        if (!mediumBit) {
          Fail(48, "The chip has an unknown medium type (" + phyText_ + ").");
          break;
        }
        if (media && !(media & mediumBit)) {
          snprintf(text, sizeof text, "File image (of type %x) not for %s.", info & 0xFF00u, phyText_.c_str());
          Fail(22, text);
          break;
        }
        const std::string &op = o_.option;
        const char *reason = nullptr;
        // Leaves reason null if the entry's row is in the option's list, otherwise sets the text
        // that refuses it.
        auto allow = [&](std::initializer_list<int> rows, const char *why) {
          for (int r : rows)
            if (r == row) return;
          reason = why;
        };
        if (op == "-bc") allow({IMG_BC1, IMG_BC2, IMG_L2_RXP}, "Not intended for 1");
        else if (op == "-ipmi") allow({IMG_IPMI_CFG, IMG_IPMI_INIT, IMG_IPMI_SERV}, "Not intended for 2");
        else if (op == "-ymp") allow({IMG_YMP}, "Not intended for 3");
        else if (op == "-ncsi") allow({IMG_NCSI_CMN, IMG_NCSI_XLIB, IMG_NCSI_ELIB}, "Not intended for 4");
        else if (o_.iscsi()) allow({IMG_ISCSI_B, IMG_ISB_CFG, IMG_ISB_CFG2, IMG_ISB_CPRG}, "Not intended for 5");
        else if (op == "-feb") allow({IMG_FCOE_B, IMG_FEB_CFG, IMG_FEB_CFG2, IMG_FEB_CPRG}, "Not intended for 6");
        else if (op == "-wcm") allow({IMG_WCM}, "Not intended for 9");
        else reason = "Not intended for 7";
        if (reason) {
          Format(std::string(reason) + op + " option.");
          break;
        }
      }
    }
    // Comes before the version check and programming, which then work on the patched image.
    if (o_.option == "-wba" && !WbaChecks(img, len)) break;
    if (o_.option == "-ymp") {
      char text[TOE_VER_TEXT];
      if (toe_fw_ver_string(nvm_, img, len, 0, "YMP", text) != 0 || !strstr(text, "YMP")) {
        Format("Not intended for -ymp option.");
        break;
      }
    }
    if (need_to_check_ && !VersionCheck(row, img, len)) break;
    bool passed = false;
    if (!ProgramEntry(row, type, img, len, &passed)) break;
    // The version rule applies to the first entry programmed. Once that one is accepted, the rest
    // of the bundle follows without a check, so a set of images that belong together is not split.
    need_to_check_ = false;
    final_status = 0;
    if (plain) break;
    off += hdr + len;
  }
  if (final_status != 0) return TCL_ERROR;
  if (o_.option == "-ipmi" && !IpmiStep()) return TCL_ERROR;
  return TCL_OK;
}

}  // namespace

// The state of a run lives in this local object, so -F or an option from one call does not carry
// over to the next.
int toe_nvm_upgrade_cmd(NVM_INTERFACE nvm, int objc, Tcl_Obj *const objv[]) {
  Upgrade run(nvm, objc, objv);
  return run.Run();
}
