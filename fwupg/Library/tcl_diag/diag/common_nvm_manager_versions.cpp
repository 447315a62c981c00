// Image versions of the 86531/864xx NVM: the version text of each image kind, the rule that
// refuses an image which would not raise the version, and the option-ROM chain of the boot
// agent compared kind by kind.
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <string>
#include <vector>

#include "FwUpgLx2.h"
#include "ToeContext.h"
#include "common_nvm_manager.h"
#include "zv_uefi.h"

namespace {

// Where image words come from: the NVM (source 0) or a buffer of limit bytes (source 1).
struct Src {
  // For source 0 base is an NVM offset and limit is not consulted; for source 1 base is the
  // buffer's address held as an integer.
  u8 source;
  u64 base;
  u32 limit;
};

// No UEFI driver an option ROM holds is larger, compressed or not.
const u32 kMaxEfiImage = 16u << 20;

// Whether n bytes at offset lie in the image or the NVM: offsets and lengths come from the
// image's own words, which may say anything.
bool holds(const Src &s, u32 offset, u64 n) {
  // Subtracting after the first test avoids an overflow that offset + n could cause. With limit
  // 100, offset 96 has room for 4 bytes and offset 98 does not.
  if (s.source == 1) return offset <= s.limit && s.limit - offset >= n;
  const u64 at = s.base + offset, size = common_nvm_nvm_size();
  return size == 0 || (at <= size && size - at >= n);  // 0: a context that does not know it
}

// -1 for a place outside the image or the NVM, NVM_ST_READ_FAILED for a read that failed.
int word_at(const Src &s, u32 offset, u32 *out) {
  *out = 0;
  if (!holds(s, offset, 4)) return -1;
  return common_nvm_read_NVM_or_image(s.source, s.base, offset, out, 4) == 0 ? 0 : NVM_ST_READ_FAILED;
}

int bytes_at(const Src &s, u32 offset, u8 *out, u32 n) {
  if (!holds(s, offset, n)) return -1;
  return common_nvm_read_NVM_or_image(s.source, s.base, offset, reinterpret_cast<u32 *>(out), n) == 0
             ? 0
             : NVM_ST_READ_FAILED;
}

bool is_one_of(const char *name, std::initializer_list<const char *> names) {
  for (const char *n : names)
    if (strcmp(name, n) == 0) return true;
  return false;
}

// The position is the kind number that rom_versions records under. Callers rely on the order: 0 to
// 2 are legacy, 3 is FCODE and 4 to 8 are EFI.
const char *const kRomKindNames[WBA_ROM_KINDS] = {"legacy WBA", "PCI30_CLP WBA", "PCI30 WBA",
                                                  "FCODE",      "EFI x86",       "EFI IPF",
                                                  "EFI EBC",    "EFI x64",       "EFI arm64"};

// The MSB-first characters of a word.
void put_word_chars(u32 w, char *out) {
  // 0x41424344 becomes "ABCD". No terminator is written, so the caller must supply one.
  out[0] = (char)(w >> 24);
  out[1] = (char)(w >> 16);
  out[2] = (char)(w >> 8);
  out[3] = (char)w;
}

// Finds the driver inside one option-ROM image at o, unpacks it if needed and takes the version
// from its PE header. *version is written only on success.
int efi_version(const Src &s, u32 o, u32 rom_len, u32 *version) {
  u32 w0 = 0, w4 = 0;
  int st = word_at(s, o, &w0);
  if (st == 0) st = word_at(s, o + 4, &w4);
  if (st != 0) return st;
  if ((w0 & 0xFFFF) != 0xAA55 || w4 != 0x00000EF1) {
    printfWrapper("invalid EFI image\n");
    return -1;
  }
  u32 w12 = 0, w20 = 0;
  if ((st = word_at(s, o + 12, &w12)) != 0 || (st = word_at(s, o + 20, &w20)) != 0) return st;
  // The upper half of word 20 is the driver's offset from the start of the ROM image, and the
  // lower half of word 12 is nonzero when the driver is compressed.
  const u32 h = w20 >> 16;
  const u32 compression = w12 & 0xFFFF;
  u32 L = rom_len;
  std::vector<u8> raw;
  const u8 *data = nullptr;
  if (s.source == 0) {
    // L comes from the image's own words, so it is checked before memory is allocated for it. The
    // second test catches an o + h that wraps in 32 bits, which holds would see as a small offset.
    if (!holds(s, o + h, L) || (u64)o + h > 0xFFFFFFFFu) {
      printfWrapper("invalid EFI image\n");
      return -1;
    }
    // The buffer starts zeroed and the read covers whole words only: for L = 1026, 1024 bytes are
    // read and the last two stay 0.
    raw.resize(L + 4);
    if (L >= 4 && common_nvm_read_nvram((u32)s.base + o + h, reinterpret_cast<u32 *>(raw.data()), L & ~3u, true) != 0)
      return NVM_ST_READ_FAILED;
    data = raw.data();
  } else {
    const u64 at = (u64)o + h;
    if (at > s.limit) {
      printfWrapper("invalid EFI image\n");
      return -1;
    }
    // rom_len counts from the ROM image's start but the data begins h bytes later, so the last
    // image in a buffer runs over by h. It is shortened rather than refused: with o = 0, rom_len
    // and limit 1024 and h = 64, L becomes 960.
    if (L > s.limit - at) L = (u32)(s.limit - at);
    data = reinterpret_cast<const u8 *>((uintptr_t)s.base) + at;
  }
  std::vector<u8> pe(data, data + L);
  if (compression != 0) {
    U32 dst = 0, scratch = 0;
    // The sizes come from the compressed data itself, so they are capped before the two buffers
    // are allocated.
    if (EfiGetInfo(data, L, &dst, &scratch) != 0 || dst > kMaxEfiImage || scratch > kMaxEfiImage) {
      printfWrapper("Failed to uncompress EFI!\n");
      return -1;
    }
    std::vector<u8> out(dst), work(scratch);
    if (EfiDecompress(data, L, out.data(), dst, work.data(), scratch) != 0) {
      printfWrapper("Failed to uncompress EFI!\n");
      return -1;
    }
    pe.swap(out);
  }
  // These helpers do not check the size of pe; the tests below must come first and in their order.
  auto u16at = [&](size_t k) { return (u32)pe[k] | ((u32)pe[k + 1] << 8); };
  auto u32at = [&](size_t k) { return u16at(k) | (u16at(k + 2) << 16); };
  // 64 bytes make the header offset at 60 readable. Only then can hdr be used, and hdr + 72 covers
  // the last byte read, at hdr + 71. The sum is taken in 64 bits so that a huge hdr cannot wrap.
  bool ok = pe.size() >= 64 && u16at(0) == 0x5A4D;
  const u32 hdr = ok ? u32at(60) : 0;
  // The PE signature must be followed by a PE32 (0x10B) or PE32+ (0x20B) optional header. The
  // minor image version lies at hdr + 70 in both forms, so one read serves either.
  ok = ok && (u64)hdr + 72 <= pe.size() && u32at(hdr) == 0x00004550 &&
       (u16at(hdr + 24) == 0x10B || u16at(hdr + 24) == 0x20B);
  if (!ok) {
    printfWrapper("invalid EFI image\n");
    return -1;
  }
  *version = u16at(hdr + 70);
  return 0;
}

// Walks the option-ROM chain and files each image's version under its kind. Kinds not met are left
// untouched, so callers zero both arrays first; a kind met twice keeps the later version.
int rom_versions(const Src &s, u32 versions[WBA_ROM_KINDS], const char *names[WBA_ROM_KINDS]) {
  u32 o = 0;
  // The count also bounds the walk: a chain with no last-image mark ends after WBA_ROM_KINDS
  // images and still returns 0.
  for (int image = 0; image < WBA_ROM_KINDS; ++image) {
    u32 w24 = 0, w8 = 0, w20 = 0, w16 = 0, w12 = 0, wclp = 0;
    int st = word_at(s, o + 24, &w24);
    // p locates the PCI data structure within the image, and the words at p + 12, p + 16 and p +
    // 20 belong to it.
    const u32 p = w24 & 0xFF;
    // Statuses are combined with OR. Since -1 has all bits set, a place outside the image
    // outweighs a failed read, and the result is NVM_ST_READ_FAILED only when no offset was out of
    // range.
    st |= word_at(s, o + 8, &w8);
    st |= word_at(s, o + p + 20, &w20);
    st |= word_at(s, o + p + 16, &w16);
    st |= word_at(s, o + p + 12, &w12);
    const u32 structure = w12 & 0xFF;
    // Only a revision 3 structure has this word. Its upper half is the CLP entry point, and a
    // nonzero value separates kind 1 from kind 2.
    if (structure == 3) st |= word_at(s, o + p + 24, &wclp);
    if (st != 0) return st;
    const u32 code_type = w20 & 0xFF;
    const u32 units = w16 & 0xFFFF;
    const u32 level = w16 >> 16;
    auto record = [&](int kind, u32 v) {
      versions[kind] = v;
      names[kind] = kRomKindNames[kind];
    };
    if (code_type == 0) {
      if (structure == 0)
        record(0, level);
      else if (structure == 3)
        record((wclp >> 16) ? 1 : 2, level);
      else
        printfWrapper("invalid WBA type\n");
    } else if (code_type == 1) {
      // The FCODE level has its two bytes swapped: 0x0102 is recorded as 0x0201.
      record(3, ((level & 0xFF) << 8) | (level >> 8));
    } else if (code_type == 3) {
      u32 v = 0;
      st = efi_version(s, o, units * 512, &v);
      if (st != 0) return st;
      // A version of 0 would later read as "kind absent", so the revision level from the PCI data
      // structure takes its place.
      if (v == 0) v = level;
      // The upper half of word 8 is the machine type of the EFI driver.
      switch (w8 >> 16) {
        case 0x014C: record(4, v); break;
        case 0x0200: record(5, v); break;
        case 0x0EBC: record(6, v); break;
        case 0x8664: record(7, v); break;
        case 0xAA64: record(8, v); break;
        default: printfWrapper("invalid EFI type\n"); break;
      }
    }
    // Bit 15 here is the top bit of the indicator byte, which marks the last image of the chain.
    if (w20 & 0x8000) return 0;
    if (units == 0) return 0;  // a chain that does not advance ends here
    // The length is counted in 512-byte units, so 127 units move the walk on by 65024 bytes.
    o += units * 512;
  }
  return 0;
}

// 0, or the status of the read that left the text empty.
int ver_string(const Src &s, const char *name, char *text) {
  text[0] = 0;
  u32 w = 0;
  if (strcmp(name, "WBA") == 0) {
    u32 v[WBA_ROM_KINDS] = {};
    const char *n[WBA_ROM_KINDS] = {};
    // A chain the walk cannot follow to its end still names what it found; a read that failed
    // on the way is a failure.
    const int walked = rom_versions(s, v, n);
    std::string out;
    char one[64];
    for (int k = 0; k < WBA_ROM_KINDS; ++k) {
      // Version 0 means that the chain held no image of this kind. For the others 0x7123 prints as
      // 7.1.35: four bits, four bits and a whole byte in decimal.
      if (!v[k]) continue;
      if (k == 3)
        snprintf(one, sizeof one, "%s %04x;", n[k], v[k] & 0xFFFF);
      else
        snprintf(one, sizeof one, "%s %d.%d.%d;", n[k], (v[k] >> 12) & 0xF, (v[k] >> 8) & 0xF, v[k] & 0xFF);
      out += one;
    }
    // Each entry ends in ";", so the last one is dropped to leave it as a separator only.
    if (out.size() > 1) out.pop_back();
    memcpy(text, out.c_str(), out.size() + 1);
    return walked == NVM_ST_READ_FAILED ? walked : 0;
  }
  if (is_one_of(name, {"ISCSI_B", "ISCSI_B_IPV6", "ISCSI_B_IPV4N6", "I_B_CPRG", "FCOE_B", "FEB_CPRG"})) {
    if (const int st = word_at(s, 4, &w)) return st;
    // The low half of word 4 is the offset of the version text, which need not be word aligned.
    const u32 o = w & 0xFFFF;
    u8 buf[56] = {};
    // The read starts at the word boundary below the text: offset 42 reads from 40 and skips 2
    // bytes. The skip is at most 3, and 3 + 49 characters exactly fill the 52 bytes read.
    if (const int st = bytes_at(s, o & ~3u, buf, 52)) return st;
    const u32 from = o % 4;
    size_t n = strnlen(reinterpret_cast<const char *>(buf + from), 49);
    memcpy(text, buf + from, n);
    text[n] = 0;
    return 0;
  }
  if (is_one_of(name, {"NIVPROFILES", "BOOT_CFG_SHADOW", "BDN", "B3_WC", "B3_PCIE", "B3_WC_V2", "B3_PCIE_V2",
                       "CFG_SHARED"})) {
    // These images carry no version to read, so the NVM is not touched.
    strcpy(text, "N/A");
    return 0;
  }
  // Offset of the single word that holds the version; it stays 0 for the names listed below.
  u32 at = 0;
  if (strcmp(name, "OCNVM") == 0)
    at = 4;
  else if (strcmp(name, "WCM") == 0)
    at = 16;
  else if (!is_one_of(name, {"I_B_CFG", "I_B_CFG2", "I_B_CFG3", "I_B_CFG4", "FEB_CFG", "FEB_CFG2", "FEB_CFG3",
                             "FEB_CFG4", "NIC_PRTION", "NIV", "MDUMP", "L2T", "L2C", "L2X", "L2U", "MODULES_PN",
                             "HW_SET", "VPD", "ISCSI_PERS", "VLAN_TABLE", "USR_BLK"})) {
    // Every other image: 16 characters of W(16) to W(28).
    char out[17] = {};
    // The text is stored as characters in four words, high byte first. The 17th byte of out stays
    // 0 and ends it.
    for (u32 k = 0; k < 4; ++k) {
      if (const int st = word_at(s, 16 + 4 * k, &w)) return st;
      put_word_chars(w, out + 4 * k);
    }
    memcpy(text, out, 17);
    return 0;
  }
  // The same word is unpacked differently by name. For I_B_CFG the high byte leads, so 0x02050000
  // gives "v2.5"; for L2T the low byte leads and the last part is 16 bits wide, so 0x00050207
  // gives "L2T 7.2.5".
  if (const int st = word_at(s, at, &w)) return st;
  if (is_one_of(name, {"I_B_CFG", "I_B_CFG2", "I_B_CFG3", "I_B_CFG4", "FEB_CFG", "FEB_CFG2", "FEB_CFG3", "FEB_CFG4"}))
    sprintf(text, "v%d.%d", (int)(w >> 24), (int)((w >> 16) & 0xFF));
  else if (is_one_of(name, {"NIC_PRTION", "NIV"}))
    sprintf(text, "Rev%d", (int)(w & 0xFF));
  else if (strcmp(name, "MDUMP") == 0)
    sprintf(text, "v%d.%d.%d.%d", (int)(w >> 24), (int)((w >> 16) & 0xFF), (int)((w >> 8) & 0xFF), (int)(w & 0xFF));
  else if (is_one_of(name, {"L2T", "L2C", "L2X", "L2U"}))
    sprintf(text, "%s %u.%u.%u", name, w & 0xFF, (w >> 8) & 0xFF, w >> 16);
  else if (is_one_of(name, {"MODULES_PN", "HW_SET"}))
    sprintf(text, "Rev %d", (int)w);
  else if (strcmp(name, "VPD") == 0)
    sprintf(text, "VPD %d", (int)w);
  else if (is_one_of(name, {"ISCSI_PERS", "VLAN_TABLE"}))
    sprintf(text, "Rev %d", (int)(w & 0xFF));
  else if (strcmp(name, "USR_BLK") == 0) {
    put_word_chars(w, text);
    text[4] = 0;
  } else if (strcmp(name, "OCNVM") == 0)
    sprintf(text, "OCNVM %d.%d.%d", (int)((w & 0xFF) * 256 + ((w >> 8) & 0xFF)), (int)(signed char)(w >> 16),
            (int)(signed char)(w >> 24));
  else if (strcmp(name, "WCM") == 0)
    sprintf(text, "v%d.%d.%d", (int)(signed char)w, (int)(signed char)(w >> 8), (int)(signed char)(w >> 16));
  return 0;
}

// Parses one version text by the image's rule into its packed code; false on a bad form.
bool parse_version(const char *name, const char *t, bool nvm_side, u64 *code) {
  // Parts that a format does not fill stay 0 and count as 0 in the code.
  int a = 0, b = 0, c = 0, d = 0;
  char ch = 0;
  auto three = [&](const char *fmt) { return sscanf(t, fmt, &a, &b, &c) == 3; };
  auto four_or_three = [&](const std::string &prefix) {
    if (sscanf(t, (prefix + " %d.%d.%d.%d").c_str(), &a, &b, &c, &d) == 4) return true;
    d = 0;
    return sscanf(t, (prefix + " %d.%d.%d").c_str(), &a, &b, &c) == 3;
  };
  bool ok = false;
  const size_t len = strlen(t);
  if (strcmp(name, "IPMI") == 0) {
    // The text may have a D before the number, as in "IPMI D6.2.1"; it is skipped and has no
    // weight in the comparison.
    ok = three(len > 5 && t[5] == 'D' ? "IPMI D%d.%d.%d" : "IPMI %d.%d.%d");
  } else if (is_one_of(name, {"L2T", "L2U", "L2C", "L2X"})) {
    ok = three((std::string(name) + " %d.%d.%d").c_str());
  } else if (is_one_of(name, {"NCSI_CMN", "NCSI_ELIB"})) {
    // The letter after NCSI is read only to get past it. It counts as a conversion, hence 4.
    ok = sscanf(t, "NCSI%c %d.%d.%d", &ch, &a, &b, &c) == 4;
  } else if (strcmp(name, "BC1") == 0 || strcmp(name, "BC2") == 0) {
    const bool bc1 = name[2] == '1';
    const char *upper = bc1 ? "BC1" : "BC2";
    const char *lower = bc1 ? "bc1" : "bc2";
    const char *pre = t[0] == 'B' ? upper : lower;
    // The s2p and MFW1 forms are accepted only for what the NVM already holds; a new BC1 image
    // must carry a BC1 text.
    if (bc1 && nvm_side && t[0] == 's') {
      ok = three("s2p %d.%d.%d.");
    } else if (len > 4 && t[4] == 'D') {
      ok = three((std::string(pre) + " D%d.%d.%d").c_str());
    } else if (bc1 && nvm_side && t[0] == 'M' && strncmp(t + 1, "FW", 2) == 0) {
      ok = sscanf(t, "MFW1 %d.%d.%d.%d", &a, &b, &c, &d) != 4 && three("MFW1 %d.%d.%d");
      d = 0;
    } else {
      ok = three((std::string(pre) + " %d.%d.%d").c_str());
    }
  } else if (strncmp(name, "SWIM", 4) == 0 && name[4] >= '1' && name[4] <= '9' && !strchr(name, 'B')) {
    ok = four_or_three(name);
  } else if (is_one_of(name, {"ISCSI_B", "I_B_CPRG", "FCOE_B"})) {
    ok = three(t[0] == 'v' ? "v%d.%d.%d" : "%d.%d.%d");
  } else if (is_one_of(name, {"I_B_CFG", "I_B_CFG2", "I_B_CFG3", "I_B_CFG4", "FEB_CFG", "FEB_CFG2", "FEB_CFG3",
                              "FEB_CFG4"})) {
    // The two numbers go into the second and third parts, so "v2.5" becomes 0x00020500.
    ok = sscanf(t, "v%d.%d", &b, &c) == 2;
  } else if (is_one_of(name, {"NIC_PRTION", "NIV"})) {
    ok = sscanf(t, "Rev%d", &c) == 1;
  } else if (strcmp(name, "MFW1") == 0) {
    ok = four_or_three("MFW1");
  } else if (is_one_of(name, {"MFW2", "MFW2_A"})) {
    ok = four_or_three("MFW2");
  } else if (strcmp(name, "OCNVM") == 0) {
    ok = four_or_three("OCNVM");
  } else if (strcmp(name, "WCM") == 0) {
    // The Rev form fills only the third part, so it ranks below a v text whose first or second
    // part is nonzero, as long as the revision is under 256.
    ok = t[0] == 'v' ? three("v%d.%d.%d") : sscanf(t, "Rev%d", &c) == 1;
  } else {
    *code = 0;
    // Both sides get code 0, so common_nvm_image_version_validation finds them equal and asks for
    // a forced upgrade. SWIM names containing a B end up here too.
    return true;  // not compared: the same as the NVM's
  }
  if (!ok) return false;
  *code = common_nvm_version_code((u32)a, (u32)b, (u32)c, (u32)d);
  return true;
}

}  // namespace

// Comparing codes compares versions part by part as long as b, c and d stay below 256; a larger
// part carries into the one above it. The 64-bit result leaves room for a bigger a.
u64 common_nvm_version_code(u32 a, u32 b, u32 c, u32 d) {
  return ((u64)a << 24) + ((u64)b << 16) + ((u64)c << 8) + (u64)d;
}

void common_nvm_fw_ver_string(u64 base, const char *name, char *text, u8 source) {
  if (!text) return;
  text[0] = 0;
  if (!name) return;
  // The status is dropped, so a failed read usually shows up only as an empty text. The limit
  // given here does not bound a buffer; for source 1 the caller must know that the offsets named
  // in the image stay inside it.
  ver_string(Src{source, base, 0xFFFFFFFFu}, name, text);
}

int common_nvm_read_fw_ver_string(u32 nvm_start, const char *name, char *text) {
  if (!text) return -1;
  text[0] = 0;
  if (!name) return -1;
  return ver_string(Src{0, nvm_start, 0xFFFFFFFFu}, name, text);
}

void common_nvm_fw_ver_string_of_image(const u8 *image, u32 byte_count, const char *name, char *text) {
  if (!text) return;
  text[0] = 0;
  if (!name || !image) return;
  // The real byte count goes in as the limit, so offsets taken from the image are checked against
  // the buffer.
  ver_string(Src{1, (u64)(uintptr_t)image, byte_count}, name, text);
}

int common_nvm_image_version_validation(const char *name, char *nvm_text, char *new_text) {
  // These images have no version ("N/A"), so they are accepted without a comparison.
  if (is_one_of(name, {"B3_WC", "B3_WC_V2", "B3_PCIE", "B3_PCIE_V2"})) return 0;
  u64 n = 0, m = 0;
  // Both texts must parse. The flag admits the older forms for the NVM side only, so the order of
  // the two calls' arguments matters.
  if (!parse_version(name, nvm_text, true, &n) || !parse_version(name, new_text, false, &m)) {
    printfWrapper("File has an invalid version string. Upgrade aborted for image: %s\n", name);
    return -1;
  }
  NVM_INTERFACE nvm = nvm_interface(nullptr);
  // A missing DID reads as 0 and matches none of the chips below, and a missing CHIP_REV is not
  // A0, so without these values only the comparison decides.
  const u32 did = (u32)toe_get_long_or(nvm.m_tcl_interp, "DID", 0);
  const char *rev = toe_get_text(nvm.m_tcl_interp, "CHIP_REV");
  const bool a0 = rev && strcmp(rev, "A0") == 0;
  // 0x04020000 is the code of 4.2.0, that is 4 << 24 plus 2 << 16, so 4.1.255 at 0x0401FF00 is
  // still allowed.
  if (did == 0x164E && m >= 0x04020000u && a0) {
    printfWrapper("ERROR: Bootcode version 4.2.0 and above do not support chip revision A0\n");
    printfWrapper("Upgrade aborted for image %s\n", name);
    return -1;
  }
  if ((did == 0x1651 || did == 0x1652 || did == 0x1662 || did == 0x1663) && m >= 0x06040000u && a0) {
    printfWrapper("ERROR: Bootcode version 6.4.0 and above do not support 86534 chip rev A0\n");
    printfWrapper("Upgrade aborted for image %s\n", name);
    return -1;
  }
  // Only a strictly higher version passes. Equal and older ones differ in the message but both
  // return -1.
  if (n < m) return 0;
  if (n == m)
    printfWrapper("Given version(%s) is same as NVRAM version(%s). \nUpgrade aborted for image %s.\n", new_text,
                  nvm_text, name);
  else
    printfWrapper("Given version(%s) is older than NVRAM version(%s). \nUpgrade aborted for image %s.\n", new_text,
                  nvm_text, name);
  printfWrapper("Please use \"-F\" option to force upgrade.\n");
  return -1;
}

int common_nvm_get_romimg_vers(u8 source, u64 base, u32 versions[WBA_ROM_KINDS], const char *names[WBA_ROM_KINDS]) {
  return rom_versions(Src{source, base, 0xFFFFFFFFu}, versions, names);
}

int common_nvm_get_new_efi_version(u8 source, u64 base, u32 rom_offset, u32 rom_length, u32 *version) {
  return efi_version(Src{source, base, 0xFFFFFFFFu}, rom_offset, rom_length, version);
}

int common_nvm_image_wba_version_validation(u64 nvm_start, u64 image, u32 image_len) {
  u32 v[WBA_ROM_KINDS] = {}, u[WBA_ROM_KINDS] = {};
  const char *names[WBA_ROM_KINDS] = {};
  // Either chain failing refuses the upgrade, unlike in ver_string, where a partial result is
  // kept. Both walks share names, so a kind that only the NVM holds still has a name for the
  // removal message.
  if (rom_versions(Src{1, image, image_len}, v, names) != 0 ||
      rom_versions(Src{0, nvm_start, 0xFFFFFFFFu}, u, names) != 0) {
    printfWrapper("WBA upgrade error.\n");
    return -1;
  }
  auto parts = [](u32 x, int *p) {
    p[0] = (x >> 12) & 0xF;
    p[1] = (x >> 8) & 0xF;
    p[2] = x & 0xFF;
  };
  bool all_equal = true;
  for (int k = 0; k < WBA_ROM_KINDS; ++k) {
    // No kind may go down, whatever the others do: one raised and one lowered is refused. A kind
    // new to the NVM has u[k] of 0 and passes as a raise.
    if (v[k] == u[k]) continue;
    all_equal = false;
    if (v[k] > u[k]) continue;
    // The NVM has this kind and the new image does not, so installing it would remove the kind.
    if (v[k] == 0) {
      printfWrapper("This \"nvm upgrade\" operation involves removal of %s.\n", names[k] ? names[k] : "");
    } else {
      int a[3], b[3];
      parts(v[k], a);
      parts(u[k], b);
      printfWrapper("Given version (%d.%d.%d) is older than NVRAM version(%d.%d.%d). Upgrade aborted for image %s.\n",
                    a[0], a[1], a[2], b[0], b[1], b[2], names[k] ? names[k] : "");
    }
    printfWrapper("Please use \"-F\" option to force downgrade.\n");
    return -1;
  }
  if (!all_equal) return 0;
  int k = 0;
  // Picks the kind that the message names: the first one present above 0. The legacy kind 0 is
  // named only when no other is present.
  for (int i = 1; i < WBA_ROM_KINDS && k == 0; ++i)
    if (v[i] != 0) k = i;
  int a[3];
  parts(v[k], a);
  printfWrapper("Given version (%d.%d.%d) is same as NVRAM version(%d.%d.%d). Upgrade aborted for image %s.\n", a[0],
                a[1], a[2], a[0], a[1], a[2], names[k] ? names[k] : "");
  printfWrapper("Please use \"-F\" option to force upgrade.\n");
  return -1;
}

u32 common_nvm_fw_ver_code(u32 nvm_start) {
  u32 w = 0;
  // A failed read returns all ones, which a caller cannot tell from an image that really holds
  // that word.
  return common_nvm_read_nvram(nvm_start + 28, &w, 4, true) == 0 ? w : 0xFFFFFFFFu;
}

int common_nvm_read_mfw_version(char *text) {
  if (text) text[0] = 0;
  u32 found = 0, start = 0, length = 0;
  // An absent image and a failed lookup give the same -1.
  if (common_nvm_nvm_find_image_in_extended_dir(&found, 0x20000003u, &start, &length, nullptr) != 0 || !found)
    return -1;
  char ver[64] = {};
  common_nvm_fw_ver_string(start, "MFW1", ver, 0);
  if (text) {
    char word[64] = {};
    // Only the part after the name is handed out: "MFW1 7.13.5" gives "7.13.5". A text of another
    // form leaves the result empty while the function still returns 0.
    if (sscanf(ver, "MFW1 %63s", word) == 1) strcpy(text, word);
  }
  return 0;
}

int common_nvm_read_wba_efi_versions(char *legacy_text, char *efi_text) {
  if (legacy_text) legacy_text[0] = 0;
  u32 index = 0, start = 0;
  if (common_nvm_nvm_find_dir_entry(0x10000000u, &index, &start) != 0) return -1;
  u32 v[WBA_ROM_KINDS] = {};
  const char *names[WBA_ROM_KINDS] = {};
  common_nvm_get_romimg_vers(0, start, v, names);
  auto text = [](u32 x, char *out) { sprintf(out, "%d.%d.%d", (x >> 12) & 0xF, (x >> 8) & 0xF, x & 0xFF); };
  // Each kind present overwrites the one before it, so the highest legacy kind decides the text.
  for (int k = 0; k <= 2; ++k)
    if (v[k] && legacy_text) text(v[k], legacy_text);
  // The same rule applies here: with both x86 (4) and x64 (7) present, the x64 version is
  // reported. FCODE, kind 3, goes into neither text.
  for (int k = 4; k <= 7; ++k)
    if (v[k] && efi_text) text(v[k], efi_text);
  return 0;
}

int common_nvm_nvm_is_legacy_iscsi_image(const image_header_t *header) {
  // The result is a status, not a truth value: 0 means a legacy iSCSI image, and -1 any other type
  // or a null header.
  return header && (header->type == 0x6C706269u || header->type == 0x70636269u) ? 0 : -1;
}
