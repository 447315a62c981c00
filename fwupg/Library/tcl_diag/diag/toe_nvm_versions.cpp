// Versions of legacy images: version codes and texts read from an image file held in memory
// or from NVM, the boot-agent version table of a ROM chain, version strings, and the rule
// that refuses an image not newer than the one in NVM.
#include <ctype.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <string>

#include "FwUpgLib.h"
#include "FwUpgLx2.h"
#include "toe_nvm.h"

// The array index is the slot number that get_romimg_vers assigns and toe_fw_ver_string prints, so
// the order here must stay in step with the slot choices there.
const char *const wba_slot_names[WBA_SLOTS] = {"legacy WBA", "PCI30_CLP WBA", "PCI30 WBA", "FCODE",
                                               "EFI x86",    "EFI IPF",       "EFI EBC",   "EFI x64"};

namespace {

// Bytes of an image, either a file held in memory (bounded by its length) or a stored image
// in NVM read a word at a time (each word's value is the file's little-endian word).
class ImageBytes {
 public:
  // A non-null buf selects file mode, where nvm_addr is ignored; a null buf selects NVM mode,
  // where len is ignored. The interface is kept by reference, so it must outlive the reader.
  ImageBytes(const NVM_INTERFACE &nvm, u32 dev, const u8 *buf, u32 len, u32 nvm_addr)
      : nvm_(nvm), dev_(dev), buf_(buf), len_(len), addr_(nvm_addr) {}

  // 0; 1 past the file; 2 an NVM read failed.
  int byte(u32 off, u8 *out) {
    if (buf_) {
      if (off >= len_) return 1;
      *out = buf_[off];
      return 0;
    }
    // Rounding applies to the offset, not to the sum: offset 0x1A fetches the word at addr_ + 0x18
    // and takes bits 16 to 23 of it.
    const u32 at = addr_ + (off & ~3u);
    // One word is kept, so four neighbouring bytes cost a single NVM read.
    if (!cached_ || cachedAt_ != at) {
      if (nvm_.m_td_read_nv_mem32(dev_, at, &cachedWord_, true) != 0) return 2;
      cached_ = true;
      cachedAt_ = at;
    }
    *out = (u8)(cachedWord_ >> (8 * (off & 3)));
    return 0;
  }
  // The output is written even on failure, holding whatever bytes arrived, so callers must test
  // the status before using it.
  int u16le(u32 off, u32 *out) {
    u8 a = 0, b = 0;
    int st = byte(off, &a);
    if (st == 0) st = byte(off + 1, &b);
    *out = (u32)a | (u32)b << 8;
    return st;
  }
  int u32le(u32 off, u32 *out) {
    u32 lo = 0, hi = 0;
    int st = u16le(off, &lo);
    if (st == 0) st = u16le(off + 2, &hi);
    *out = lo | hi << 16;
    return st;
  }

 private:
  const NVM_INTERFACE &nvm_;
  u32 dev_;
  const u8 *buf_;
  u32 len_;
  u32 addr_;
  bool cached_ = false;
  u32 cachedAt_ = 0;
  u32 cachedWord_ = 0;
};

bool wba_type(u32 type) { return type == img_table[IMG_WBA].hdr_type; }
bool string_version_type(u32 type) {
  return type == img_table[IMG_ISCSI_B].hdr_type || type == img_table[IMG_FCOE_B].hdr_type ||
         type == img_table[IMG_WCM].hdr_type || type == 0x36626900u || type == 0x6e346269u;
}

}  // namespace

// The type decides how the code is split. A WBA code 0x1234 gives "1.2.52", a string-version code
// 0x02030004 gives "2.3.4", and for other types 0x00010203 gives "1.2.3" with the top byte
// dropped.
void toe_format_version(u32 code, u32 type, char *out, size_t size) {
  if (wba_type(type))
    snprintf(out, size, "%d.%d.%d", (int)((code >> 12) & 0xFF), (int)((code >> 8) & 0xF), (int)(code & 0xFF));
  else if (string_version_type(type))
    snprintf(out, size, "%d.%d.%d", (int)(code >> 24), (int)((code >> 16) & 0xFF), (int)(code & 0xFFFF));
  else
    snprintf(out, size, "%d.%d.%d", (int)((code >> 16) & 0xFF), (int)((code >> 8) & 0xFF), (int)(code & 0xFF));
}

// The size is the span from the start of text to the highest section end, gaps included: text at
// 0x1000 and a last section ending at 0x5000 give 0x4000. A null or too short buffer gives 0.
u32 fw_size(NVM_INTERFACE, const u8 *buf, u32 byte_cnt) {
  if (!buf || byte_cnt < sizeof(FWIMG_HDR)) return 0;
  FWIMG_HDR h;
  memcpy(&h, buf, sizeof h);
  const DIR_ENTRY *s[] = {&h.text, &h.ronly_data, &h.data, &h.sbss, &h.bss, &h.sdata};
  u32 top = 0;
  for (const DIR_ENTRY *e : s)
    if (e->address + e->length > top) top = e->address + e->length;
  return top - h.text.address;
}

// Directory entries are 12 bytes apart from offset 24, so entry 2 is tested at offset 48. A full
// directory and a failed read both return -1.
int find_empty_entry(NVM_INTERFACE nvm, u32 *entry_idx) {
  u32 dev = 0;
  if (!toe_dev(nvm, &dev)) return -1;
  for (u32 i = 0; i < TOE_DIR_ENTRIES; ++i) {
    u32 w = 0;
    if (nvm.m_td_read_nv_mem32(dev, 24 + 12 * i, &w, true) != 0) return -1;
    // Only the length bits decide whether an entry is free; other bits in the word may be set.
    if ((w & TOE_ATTR_LEN) == 0) {
      if (entry_idx) *entry_idx = i;
      return 0;
    }
  }
  return -1;
}

// On failure the all-ones start value comes back, because fw_ver_code_read leaves its output
// untouched. Callers that must tell failure from a stored value need fw_ver_code_read.
u32 fw_ver_code(NVM_INTERFACE nvm, u32 nvm_addr) {
  u32 w = 0xFFFFFFFFu;
  fw_ver_code_read(nvm, nvm_addr, &w);
  return w;
}

int fw_ver_code_read(NVM_INTERFACE nvm, u32 nvm_addr, u32 *code) {
  u32 dev = 0, w = 0;
  if (!toe_dev(nvm, &dev) || nvm.m_td_read_nv_mem32(dev, nvm_addr + 0x1C, &w, true) != 0) return -1;
  *code = w;
  return 0;
}

// Turns "v2.3.4" into 0x02030004, the layout toe_format_version uses for string-version types. A
// null fw_code just validates the text.
int ver_str_to_code(const u8 *ver_str, u32 *fw_code, const u8 *) {
  if (!ver_str) return -1;
  char copy[80];
  // strtok_r writes into its input, so the work is done on a copy; strncpy may leave it
  // unterminated, hence the explicit zero.
  strncpy(copy, reinterpret_cast<const char *>(ver_str), 79);
  copy[79] = 0;
  if (!strchr(copy, 'v') || !copy[0]) return -1;
  char *save = nullptr;
  char *tok[3];
  char *rest = copy + 1;
  for (int i = 0; i < 3; ++i) {
    tok[i] = strtok_r(i ? nullptr : rest, ".", &save);
    if (!tok[i]) return -1;
  }
  for (int i = 0; i < 3; ++i)
    if (!isdigit((unsigned char)tok[i][0])) return -1;
  // The first two parts must be all digits. The third needs only a leading digit, since strtoul
  // stops at the first other character: "v7.4.12a" yields 12.
  for (int i = 0; i < 2; ++i)
    for (const char *p = tok[i]; *p; ++p)
      if (!isdigit((unsigned char)*p)) return -1;
  const u32 a = (u32)strtoul(tok[0], nullptr, 10);
  const u32 b = (u32)strtoul(tok[1], nullptr, 10);
  const u32 c = (u32)strtoul(tok[2], nullptr, 10);
  if (fw_code) *fw_code = a << 24 | (b & 0xFF) << 16 | (c & 0xFFFF);
  return 0;
}

// Returns 0 when the upgrade may go on and 1 when it is refused. The codes are compared as plain
// unsigned numbers; type affects only the printed text.
int toe_nvm_compare_version(NVM_INTERFACE nvm, u32 new_version, u32 old_version, u32 type) {
  if (new_version > old_version) return 0;
  char oldText[32], newText[32];
  toe_format_version(old_version, type, oldText, sizeof oldText);
  toe_format_version(new_version, type, newText, sizeof newText);
  if (new_version == old_version)
    printfWrapper("New version(%s) is same as NVRAM version(%s). Upgrade aborted.\n", newText, oldText);
  else
    printfWrapper("New version(%s) is older than NVRAM version(%s). Upgrade aborted.\n", newText, oldText);
  printfWrapper("Please use \"-F\" option to force upgrade.\n");
  toe_error(nvm, 35);
  return 1;
}

// Walks the ROM chain and fills the slot of each recognised image; other slots keep their old
// contents, so the caller must zero vers first. Returns 0, -1 when the directory lookup fails,
// TOE_ROM_OVERRUN when a file ends too early, or 2 when an NVM read fails.
int get_romimg_vers(NVM_INTERFACE nvm, u32 *vers, const u8 *file_buf, u32 file_len, u32 nvm_addr,
                    const char **type_str, u32 dev_index) {
  u32 idx = 0, stored = 0;
  if (nvm_find_dir_entry_internal(nvm, img_table[IMG_WBA].type, &idx) != 0) return -1;
  if (nvm_get_dir_info_internal(nvm, idx, nullptr, &stored, nullptr, nullptr, nullptr) != 0) return -1;
  // A file's chain is bounded by the file itself.
  const u32 bound = file_buf ? file_len : stored;
  ImageBytes img(nvm, dev_index, file_buf, file_len, nvm_addr);
  u32 off = 0;
  // Testing bound >= 4 first keeps the unsigned subtraction from wrapping. The count of 8 also
  // ends a chain whose image length is zero and would never advance.
  for (int n = 0; n < 8 && bound >= 4 && off < bound - 4; ++n) {
    u32 pcirLow = 0, machine = 0, imageLen = 0, rev = 0, dmtf = 0;
    u8 codeType = 0, indicator = 0, structRev = 0, low = 0;
    int st = img.byte(off + 0x18, &low);
    pcirLow = low;
    // The fields below lie in the PCI data structure at p, except machine, which sits in the ROM
    // header. Each read runs only if the earlier ones succeeded, so st keeps the first failure.
    const u32 p = off + pcirLow;
    if (st == 0) st = img.u16le(off + 0x0A, &machine);
    if (st == 0) st = img.u16le(p + 0x10, &imageLen);
    if (st == 0) st = img.u16le(p + 0x12, &rev);
    if (st == 0) st = img.byte(p + 0x14, &codeType);
    if (st == 0) st = img.byte(p + 0x15, &indicator);
    if (st == 0) st = img.byte(p + 0x0C, &structRev);
    // The field at 0x1A is read only for structure revision 3, where a non-zero value separates
    // slot 1 from slot 2.
    if (st == 0 && structRev == 3) st = img.u16le(p + 0x1A, &dmtf);
    if (st == 1) return TOE_ROM_OVERRUN;
    if (st != 0) return st;
    int slot = -1;
    if (codeType == 0) {
      if (structRev == 0)
        slot = 0;
      else if (structRev == 3)
        slot = dmtf ? 1 : 2;
      else
        printfWrapper("invalid WBA type");
    } else if (codeType == 1) {
      slot = 3;
    } else if (codeType == 3) {
      // Code type 3 is EFI, and the PE machine number tells the processor: 0x8664 is x64, for
      // example.
      switch (machine) {
        case 0x014C: slot = 4; break;
        case 0x0200: slot = 5; break;
        case 0x0EBC: slot = 6; break;
        case 0x8664: slot = 7; break;
        default: printfWrapper("invalid EFI type"); break;
      }
    }
    // An unrecognised image leaves slot at -1 and is passed over, while the walk goes on. A later
    // image of the same kind overwrites the earlier version.
    if (slot >= 0) {
      vers[slot] = rev;
      if (type_str) type_str[slot] = wba_slot_names[slot];
    }
    // Bit 7 of the indicator marks the last image.
    if (indicator & 0x80) break;
    // Image lengths count 512-byte units, so 0x80 moves on by 65536 bytes.
    off += imageLen * 512;
  }
  return 0;
}

// Returns 0 on success, 1 when the file ends too early and 2 when an NVM read fails. The out text
// is filled only at the end, so it is empty after any failure, and also when there is no device or
// no name.
int toe_fw_ver_string(NVM_INTERFACE nvm, const u8 *buf, u32 buf_len, u32 nvm_addr, const char *name, char *out) {
  out[0] = 0;
  out[12] = 0;
  u32 dev = 0;
  if (!toe_dev(nvm, &dev) || !name) return 0;
  ImageBytes img(nvm, dev, buf, buf_len, nvm_addr);
  int st = 0;
  std::string text;
  if (strcmp(name, "WBA") == 0) {
    u32 vers[WBA_SLOTS] = {0};
    const char *names[WBA_SLOTS] = {nullptr};
    int r = get_romimg_vers(nvm, vers, buf, buf_len, nvm_addr, names, dev);
    // A negative result is not an error here: st stays 0 and the text is empty.
    if (r == TOE_ROM_OVERRUN) return 1;
    if (r > 0) st = 2;
    for (int i = 0; r == 0 && i < WBA_SLOTS; ++i) {
      // Zero means the slot was not found in the chain.
      if (!vers[i]) continue;
      char one[48], v[24];
      toe_format_version(vers[i], img_table[IMG_WBA].hdr_type, v, sizeof v);
      snprintf(one, sizeof one, "%s %s;", wba_slot_names[i], v);
      text += one;
    }
    // Drops the last semicolon, so the items are separated rather than terminated, as
    // print_wba_ver_string expects.
    if (!text.empty()) text.pop_back();
  } else if (!strcmp(name, "ISCSI_B") || !strcmp(name, "ISB_CPRG") || !strcmp(name, "FCOE_B") ||
             !strcmp(name, "FEB_CPRG") || !strcmp(name, "WCM")) {
    u32 w = 0;
    st = img.u32le(4, &w);
    u8 field[16] = {0};
    // The low half of the word at offset 4 locates the text. For 0x0106, sixteen bytes are read
    // from 0x104 and the text starts at index 2, ending at the first unprintable byte or after 12
    // characters.
    for (u32 i = 0; st == 0 && i < 16; ++i) st = img.byte((w & 0xFFFCu) + i, &field[i]);
    for (u32 i = w & 3; st == 0 && i < 16 && text.size() < 12 && isprint(field[i]); ++i) text += (char)field[i];
  } else if (!strcmp(name, "ISB_CFG") || !strcmp(name, "ISB_CFG2") || !strcmp(name, "FEB_CFG") ||
             !strcmp(name, "FEB_CFG2")) {
    u32 w = 0;
    st = img.u32le(0, &w);
    char one[24];
    snprintf(one, sizeof one, "v%u.%u", w >> 24, (w >> 16) & 0xFF);
    text = one;
  } else if (!strcmp(name, "USR_BLK")) {
  } else if (!strcmp(name, "IPMI_CFG")) {
    u32 w = 0;
    st = img.u32le(0, &w);
    char one[16];
    snprintf(one, sizeof one, "%u", (w >> 24) & 0xF);
    text = one;
  } else {
    u32 at = 0x10;
    ImageBytes *from = &img;
    ImageBytes stored(nvm, dev, nullptr, 0, nvm_addr + 0x10);
    if (buf) {
      u32 base = 0, magic = 0, version = 0, major = 0;
      // A failed magic read is not kept in st; the file is then treated as having no header, and
      // the next read reports the overrun.
      if (img.u32le(0, &magic) == 0 && magic == TOE_MAGIC) {
        st = img.u32le(4, &version);
        base = version == 1 ? sizeof(image_header_v1_t) : sizeof(image_header_t);
      }
      if (st == 0) st = img.u32le(base + 4, &major);
      // Without a file header and with major equal to 1, the text is at 0 + 12 + 0x4C + 0x10 =
      // 0x68.
      at = base + (major == 1 ? 12 : 0) + 0x4C + 0x10;
    } else {
      from = &stored;
      at = 0;
    }
    u8 field[16] = {0};
    // Index 0 reads at + 3 and index 4 reads at + 7.
    for (u32 i = 0; st == 0 && i < 16; ++i) {
      // The text runs from each word's most significant byte down.
      st = from->byte(at + (i & ~3u) + (3 - (i & 3)), &field[i]);
    }
    if (st == 0) {
      // All 16 bytes may be text with no terminator, so the length is bounded.
      text.assign(reinterpret_cast<const char *>(field), strnlen(reinterpret_cast<const char *>(field), 16));
      if (!strcmp(name, "IPMI_INIT") || !strcmp(name, "IPMI_SERV")) {
        // Keeps the text through its first blank and appends a number from bytes 12 to 14: 6, 3, 2
        // become "6.03b". Without a blank only the number remains.
        size_t blank = text.find(' ');
        text = blank == std::string::npos ? std::string() : text.substr(0, blank + 1);
        char one[24];
        if (field[14])
          snprintf(one, sizeof one, "%d.%02d%c", field[12], field[13], 0x60 + field[14]);
        else
          snprintf(one, sizeof one, "%d.%02d", field[12], field[13]);
        text += one;
      }
    }
  }
  if (st == 1) return 1;
  if (st != 0) {
    toe_error(nvm, 4);
    return 2;
  }
  snprintf(out, TOE_VER_TEXT, "%s", text.c_str());
  return 0;
}

// With a buffer, `where` is its byte count; without, the image's NVM address.
u32 fw_ver_string(NVM_INTERFACE nvm, unsigned char *buffer, u32 where, const unsigned char *name,
                  unsigned char *str_ptr) {
  if (!str_ptr) return 1;
  char text[TOE_VER_TEXT];
  int r = toe_fw_ver_string(nvm, buffer, buffer ? where : 0, buffer ? 0 : where, reinterpret_cast<const char *>(name),
                            text);
  // The text is terminated on every return path, so the copy is valid after a failure too. The
  // caller's buffer needs room for up to TOE_VER_TEXT bytes.
  strcpy(reinterpret_cast<char *>(str_ptr), text);
  return (u32)r;
}

// The return value is 0 on every path, so callers learn of failure only from an empty buffer.
u32 image_ver_str_internal(NVM_INTERFACE nvm, const u8 *image_name, u8 *buffer, u32 buf_byte_cnt) {
  u32 dev = 0;
  if (!toe_dev(nvm, &dev) || !buffer) return 0;
  buffer[0] = 0;
  if (buf_byte_cnt <= 12 || !image_name) return 0;
  const image_map_t *row = nullptr;
  // The first row whose name contains image_name wins, so table order matters for partial names.
  for (const image_map_t &r : img_table)
    if (strstr(r.name, reinterpret_cast<const char *>(image_name))) {
      row = &r;
      break;
    }
  if (!row || row->type == 0xFFFFFFFFu) return 0;
  u32 addr = 0;
  // This image's address comes from the word at NVM offset 0x0C; the others are found through the
  // directory.
  if (row->type == img_table[IMG_BC1].type) {
    if (nvm.m_td_read_nv_mem32(dev, 0x0C, &addr, true) != 0) return 0;
  } else {
    u32 idx = 0;
    if (nvm_find_dir_entry_internal(nvm, row->type, &idx) != 0) return 0;
    if (nvm_get_dir_info_internal(nvm, idx, &addr, nullptr, nullptr, nullptr, nullptr) != 0) return 0;
  }
  if (addr == 0) return 0;
  char text[TOE_VER_TEXT];
  // The status can be dropped because a failure leaves the text empty.
  toe_fw_ver_string(nvm, nullptr, 0, addr, reinterpret_cast<const char *>(image_name), text);
  snprintf(reinterpret_cast<char *>(buffer), buf_byte_cnt, "%s", text);
  return 0;
}

u32 image_ver_str(Tcl_Interp *interp, const u8 *image_name, u8 *buffer, u32 buf_byte_cnt) {
  NVM_INTERFACE nvm = nvm_interface(interp);
  if (!nvm.m_tcl_interp) nvm.m_tcl_interp = interp;
  return image_ver_str_internal(nvm, image_name, buffer, buf_byte_cnt);
}

// Prints up to eight semicolon-separated items, one per line, right-aligned to column 20 for the
// first and 74 for the rest. A null pointer prints one blank item.
int print_wba_ver_string(const u8 *str_ptr) {
  std::string text = str_ptr ? reinterpret_cast<const char *>(str_ptr) : "";
  size_t from = 0;
  for (int line = 0; line < 8; ++line) {
    size_t semi = text.find(';', from);
    std::string item = text.substr(from, semi == std::string::npos ? std::string::npos : semi - from);
    printfWrapper(line == 0 ? "%20s\n" : "%74s\n", item.c_str());
    if (semi == std::string::npos) break;
    from = semi + 1;
  }
  return 1;
}
