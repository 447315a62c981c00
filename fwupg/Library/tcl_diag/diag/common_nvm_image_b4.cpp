// Version texts of 867xx images, read from NVM or from a buffer: firmware version strings,
// the option-ROM walk of the boot agent with its UEFI driver, the port count of NVM_CFG1 and
// the TIM version inside a management-firmware bundle.
#include <stddef.h>
#include <stdio.h>
#include <string.h>

#include <string>
#include <vector>

#include "PlryDebug.h"
#include "common_nvm_b4.h"
#include "common_nvm_dir_b4.h"
#include "common_nvm_manager.h"
#include "common_nvm_tcl.h"
#include "zv_uefi.h"

namespace {

// The index is the slot number used by get_romimg_vers: 0 to 2 for legacy boot code, 3 for FCODE
// and 4 to 8 for EFI by machine type. Reordering the names means changing the slot numbers there.
const char *const kSlotNames[WBA_CODE_SLOTS] = {"legacy WBA", "PCI30_CLP WBA", "PCI30 WBA", "FCODE",    "EFI x86",
                                                "EFI IPF",    "EFI EBC",       "EFI x64",   "EFI arm64"};
// Bounds the option-ROM walk, which would otherwise not end on a chain that has no last-image mark
// or has an image of length 0.
const u32 kMaxRomImages = 9;
const u32 kMaxEfiImage = 16u << 20;  // no UEFI driver is larger

// These helpers assemble values byte by byte, so they work at any alignment and give the same
// result on any host.
u16 le16(const u8 *b) { return (u16)(b[0] | b[1] << 8); }
u32 le32(const u8 *b) { return (u32)b[0] | (u32)b[1] << 8 | (u32)b[2] << 16 | (u32)b[3] << 24; }
u32 be32(const u8 *b) { return (u32)b[0] << 24 | (u32)b[1] << 16 | (u32)b[2] << 8 | (u32)b[3]; }

// Bytes of an image from the buffer (never past its end: -1) or from NVM (a failed read:
// B4_READ_FAILED).
int readSpan(const image_src &src, u32 offset, void *out, u32 length) {
  if (length == 0) return 0;
  if (src.from_buffer) {
    // The length is compared with what is left after the offset, rather than adding the two,
    // because the sum could wrap around 32 bits and pass.
    if (!src.buffer || offset > src.buffer_len || length > src.buffer_len - offset) return -1;
    memcpy(out, src.buffer + offset, length);
    return 0;
  }
  // The sum is formed in 64 bits so that a range running past the 32-bit address space is refused
  // and does not wrap to the start of NVM.
  const u64 at = (u64)src.base + offset;
  if (at + length > 0xFFFFFFFFull) return -1;
  // NVM is read in whole aligned words.
  const u32 skip = (u32)(at & 3), words = (skip + length + 3) / 4;
  std::vector<u32> tmp(words);
  if (common_nvm_read_nvram((u32)(at - skip), tmp.data(), words * 4, false) != 0) return B4_READ_FAILED;
  memcpy(out, reinterpret_cast<const u8 *>(tmp.data()) + skip, length);
  return 0;
}

// The first 16 bytes from `offset` with each 4-byte group reversed, as text; *rc: the read's.
std::string groupReversedText(const image_src &src, u32 offset, int *rc) {
  u8 raw[16];
  if ((*rc = readSpan(src, offset, raw, sizeof raw)) != 0) return "";
  char t[17];
  // Index 0 takes raw byte 3, index 1 byte 2, and index 4 byte 7, so stored bytes "1.7 " come out
  // as " 7.1".
  for (int i = 0; i < 16; ++i) t[i] = (char)raw[(i & ~3) + 3 - (i & 3)];
  t[16] = '\0';
  return t;
}

std::string fourBytes(const char *prefix, u32 v) {
  char t[64];
  snprintf(t, sizeof t, "%s%d.%d.%d.%d", prefix, (int)(v >> 24), (int)((v >> 16) & 255), (int)((v >> 8) & 255),
           (int)(v & 255));
  return t;
}

std::string bootAgentText(const image_src &src, int *rc) {
  u32 versions[WBA_CODE_SLOTS];
  char names[WBA_CODE_SLOTS][16];
  if ((*rc = get_romimg_vers(src, versions, names)) != 0) return "";
  // The versions are also kept in the shared g_wba_versions, with separate places for file and NVM
  // so that both can be held at once. The names have a single place, which the latest call
  // overwrites.
  memcpy(src.from_buffer ? g_wba_versions.file_versions : g_wba_versions.nvm_versions, versions, sizeof versions);
  memcpy(g_wba_versions.names, names, sizeof names);
  std::string out;
  for (u32 s = 0; s < WBA_CODE_SLOTS; ++s) {
    const u32 v = versions[s];
    if (!v) continue;
    char t[200];
    // Values below 0x10000 have three parts: 0x7A05 reads as 7.10.5. Larger ones have four:
    // 0x12345 reads as 1.2.3.69. Slots with version 0 are left out of the text.
    if (v < 0x10000)
      snprintf(t, sizeof t, "%s %d.%d.%d;", names[s], (int)(v >> 12), (int)((v >> 8) & 15), (int)(v & 255));
    else
      snprintf(t, sizeof t, "%s %d.%d.%d.%d;", names[s], (int)((v >> 16) & 15), (int)((v >> 12) & 15),
               (int)((v >> 8) & 15), (int)(v & 255));
    out += t;
  }
  // Removes the semicolon after the last entry; the test matters because pop_back on an empty
  // string is undefined.
  if (!out.empty()) out.pop_back();
  return out;
}

}  // namespace

// The two constructors set only what their kind of source uses: a base address for NVM, or a
// pointer and length for a buffer. The buffer is not copied, so it must outlive the source.
image_src image_src_nvm(u32 base) { return image_src{false, base, nullptr, 0}; }
image_src image_src_buffer(const u8 *buffer, u32 length) { return image_src{true, 0, buffer, length}; }

int image_read(bool from_buffer, u32 base, const u8 *buffer, u32 offset, void *out, u32 length) {
  if (from_buffer && !buffer) return -1;
  // Only whole words are delivered: a request for 10 bytes fills 8, and one for fewer than 4
  // succeeds without touching the output.
  if (length < 4) return 0;
  // A caller without a length reads whole words as far as it asks.
  const image_src src{from_buffer, base, buffer, from_buffer ? offset + length / 4 * 4 : 0};
  return readSpan(src, offset, out, length / 4 * 4);
}

// For NVM, a non-zero version in the configuration image takes precedence. Otherwise the option
// ROM at the offset is opened, its driver expanded if compressed, and the version taken from the
// PE header.
int get_new_efi_version(const image_src &src, u32 offset, u32 image_length, u32 *version) {
  if (!version) return -1;
  if (!src.from_buffer) {
    u32 start = 0, len = 0, efi = 0;
    const int found = nvm_find_image(10, &start, &len, nullptr);
    if (found == 0 && common_nvm_read_nvram(start + offsetof(nvm_cfg1_glob, efi_version), &efi, 4, false) != 0)
      return B4_READ_FAILED;
    // A result of -1 means that there is no configuration image, and the search goes on with the
    // ROM itself; any other failure is returned.
    if (found != 0 && found != -1) return found;
    if (found == 0 && efi != 0) {
      *version = efi;
      return 0;
    }
  }
  u8 head[24];
  const int got = readSpan(src, offset, head, sizeof head);
  if (got == B4_READ_FAILED) return got;
  // Checks the option-ROM signature 0xAA55 and the EFI signature 0x0EF1 before the driver offset
  // at byte 22 is used.
  if (got != 0 || le16(head) != 0xAA55 || le32(head + 4) != 0x0EF1) {
    printfWrapper("invalid EFI image\n");
    return -1;
  }
  const u32 driverAt = offset + le16(head + 22);
  u32 n = image_length;
  // For a buffer the length is cut to what remains after the driver offset, and a driver starting
  // beyond the end gives 0, which is rejected next.
  if (src.from_buffer) n = driverAt < src.buffer_len ? std::min(n, src.buffer_len - driverAt) : 0;
  if (n == 0 || n > kMaxEfiImage) {
    printfWrapper("invalid EFI image\n");
    return -1;
  }
  std::vector<u8> image;
  try {
    image.resize(n);
  } catch (...) {
    printfWrapper("Can't allocate memory!\n");
    return -1;
  }
  if (const int rc = readSpan(src, driverAt, image.data(), n)) return rc;
  // A non-zero compression type at byte 12 means the driver must be expanded. EfiGetInfo supplies
  // the output and scratch sizes, and both are limited before memory is allocated for them.
  if (le16(head + 12) != 0) {
    u32 dst = 0, scratch = 0;
    if (EfiGetInfo(image.data(), n, &dst, &scratch) != 0 || dst > kMaxEfiImage || scratch > kMaxEfiImage) {
      printfWrapper("Failed to uncompress EFI!\n");
      return -1;
    }
    std::vector<u8> expanded, work;
    try {
      expanded.resize(dst);
      work.resize(scratch);
    } catch (...) {
      printfWrapper("Can't allocate memory!\n");
      return -1;
    }
    if (EfiDecompress(image.data(), n, expanded.data(), dst, work.data(), scratch) != 0) {
      printfWrapper("Failed to uncompress EFI!\n");
      return -1;
    }
    image.swap(expanded);
  }
  const u8 *b = image.data();
  const size_t size = image.size();
  // The offset of the PE header is stored at 0x3C, hence the minimum size of 0x40. The checks run
  // from left to right, so the header fields are read only after the 72 bytes needed from that
  // offset are known to be present.
  const u32 pe = size >= 0x40 ? le32(b + 0x3C) : 0;
  if (size < 0x40 || le16(b) != 0x5A4D || (u64)pe + 72 > size || le32(b + pe) != 0x00004550u ||
      (le16(b + pe + 24) != 0x10B && le16(b + pe + 24) != 0x20B)) {
    printfWrapper("invalid EFI image\n");
    return -1;
  }
  *version = (u32)le16(b + pe + 68) * 65536u + le16(b + pe + 70);
  g_wba_versions.efi_version = *version;
  return 0;
}

// Walks the chained option-ROM images and sorts their versions into slots by code type. Slots are
// cleared first, so a type that is absent stays 0; a failed read stops the walk and returns its
// code.
int get_romimg_vers(const image_src &src, u32 versions[WBA_CODE_SLOTS], char names[WBA_CODE_SLOTS][16]) {
  for (u32 s = 0; s < WBA_CODE_SLOTS; ++s) {
    versions[s] = 0;
    snprintf(names[s], 16, "%s", kSlotNames[s]);
  }
  u32 rom = 0;
  for (u32 n = 0; n < kMaxRomImages; ++n) {
    u8 ptr[2], pcir[28];
    // Byte 24 of each image points to its PCI data structure, relative to the start of that image
    // and not of the whole ROM.
    int rc = readSpan(src, rom + 24, ptr, 2);
    if (rc != 0) return rc;
    const u32 at = rom + le16(ptr);
    if ((rc = readSpan(src, at, pcir, 24)) != 0) return rc;
    const u32 revision = pcir[12], length = le16(pcir + 16), codeRev = le16(pcir + 18);
    const u32 codeType = pcir[20], indicator = pcir[21];
    u32 clp = 0;
    // Revision 3 structures are longer than the 24 bytes already read, so the remaining 4 are
    // fetched only for them. A non-zero value at byte 26 selects slot 1 instead of slot 2.
    if (revision == 3) {
      if ((rc = readSpan(src, at + 24, pcir + 24, 4)) != 0) return rc;
      clp = le16(pcir + 26);
    }
    if (codeType == 0) {
      if (revision == 0) {
        versions[0] = codeRev;
      } else if (revision == 3) {
        versions[clp ? 1 : 2] = codeRev;
        g_wba_versions.wba_ver = codeRev;
      } else {
        for (u32 s = 0; s < 3; ++s) {
          versions[s] = 0;
          snprintf(names[s], 16, "WBA");
        }
      }
    } else if (codeType == 1) {
      versions[3] = codeRev;
    } else if (codeType == 3) {
      for (u32 s = 4; s < WBA_CODE_SLOTS; ++s) {
        versions[s] = 0;
        snprintf(names[s], 16, "%s", kSlotNames[s]);
      }
      u32 efi = 0;
      // The image length counts units of 512 bytes, so 0x80 stands for 65536 bytes. A driver whose
      // version is 0 falls back to the code revision, because a slot of 0 would count as empty.
      if ((rc = get_new_efi_version(src, rom, length * 512, &efi)) != 0) return rc;
      if (efi == 0) efi = codeRev;
      u8 machine[2];
      if ((rc = readSpan(src, rom + 10, machine, 2)) != 0) return rc;
      // The machine type at byte 10 of the EFI ROM header selects the slot; an unknown one is
      // reported but does not stop the walk.
      switch (le16(machine)) {
        case 0x014C: versions[4] = efi; break;
        case 0x0200: versions[5] = efi; break;
        case 0x0EBC: versions[6] = efi; break;
        case 0x8664: versions[7] = efi; break;
        case 0xAA64: versions[8] = efi; break;
        default: printfWrapper("invalid EFI type\n"); break;
      }
    }
    // Bit 7 of the indicator marks the last image; otherwise the next one begins right after this
    // image's length.
    if (indicator & 0x80) break;
    rom += length * 512;
  }
  return 0;
}

// The image type decides where the version lies and how it is written. Text is cut to the given
// size, and a type without a known layout yields an empty text and success.
int read_fw_version(const image_src &src, u32 type, char *text, u32 size) {
  if (!text || size == 0) return -1;
  text[0] = '\0';
  std::string t;
  u8 w[4];
  int rc = 0;
  switch (type) {
    case 1: case 2: case 3: case 4: case 6: case 16: case 37:
      t = groupReversedText(src, 0, &rc);
      break;
    case 17: case 20:
      t = groupReversedText(src, 16, &rc);
      break;
    case 5:
      t = bootAgentText(src, &rc);
      break;
    case 15: case 23:
      if ((rc = readSpan(src, 0, w, 4)) == 0) {
        char b[32];
        snprintf(b, sizeof b, "PCIE_FW 0x%x", le32(w));
        t = b;
      }
      break;
    case 25:
      if ((rc = readSpan(src, 0, w, 4)) == 0) {
        // The first word holds the length of what comes before the version, so the version is read
        // 4 bytes beyond that value. The sum is made in 64 bits, and one that does not fit in 32
        // leaves the text empty.
        const u64 at = (u64)le32(w) + 4;
        if (at <= 0xFFFFFFFFu && (rc = readSpan(src, (u32)at, w, 4)) == 0) t = fourBytes("", be32(w));
      }
      break;
    case 29: case 31:
      // Uses the low two bytes as major and minor: 0x0203 for type 29 gives "ISCSI_CFG 2.3".
      if ((rc = readSpan(src, 0, w, 4)) == 0) {
        char b[32];
        snprintf(b, sizeof b, "%s %d.%d", type == 29 ? "ISCSI_CFG" : "FCOE_CFG", (int)((le32(w) >> 8) & 255),
                 (int)(le32(w) & 255));
        t = b;
      }
      break;
    case 32: case 33:
      if ((rc = readSpan(src, 0, w, 4)) == 0) t = fourBytes("", src.from_buffer ? be32(w) : le32(w));
      break;
    case 38:
      if ((rc = readSpan(src, 8, w, 4)) == 0) t = fourBytes("PLDM ", le32(w));
      break;
    default:
      break;
  }
  // An image too short for its version has none; an NVM that could not be read is a failure.
  if (rc == B4_READ_FAILED) return rc;
  snprintf(text, size, "%s", t.c_str());
  return 0;
}

// A configuration passed in is used directly; with a null pointer the field is read from NVM.
// *ports is left unchanged on failure.
int read_num_ports_from_nvm(const nvm_cfg1 *cfg, u32 *ports) {
  if (!ports) return -1;
  u32 core = 0;
  if (cfg) {
    core = cfg->glob.core_cfg;
  } else {
    u32 start = 0, len = 0;
    const int found = nvm_find_image(10, &start, &len, nullptr);
    if (found == -1) {
      printfWrapper("ERROR: Fail to find nvm cfg on NVM\n");
      return -1;
    }
    if (found != 0 || common_nvm_read_nvram(start + offsetof(nvm_cfg1_glob, core_cfg), &core, 4, false) != 0) {
      printfWrapper("ERROR: Fail to read from nvm\n");
      return B4_READ_FAILED;
    }
  }
  // Only the low byte of core_cfg selects the port count, and values not listed count as 2 ports.
  switch (core & 0xFF) {
    case 2: case 11: case 13: *ports = 1; break;
    case 3: case 4: case 5: case 14: *ports = 4; break;
    default: *ports = 2; break;
  }
  return 0;
}

// Steps from header to header, starting at byte 16, until it meets an image of type 1, and packs
// the version found in its text. Returns -1 if there is none or its text does not fit in the
// bundle.
int get_tim_version_from_mfw(const u8 *bundle, u32 length, u32 *version) {
  if (!bundle || !version || length <= 16) return -1;
  for (u64 off = 16; off + sizeof(image_header) <= length;) {
    image_header h;
    memcpy(&h, bundle + off, sizeof h);
    if (h.type == 1) {
      if (off + sizeof h + 16 > length) return -1;
      char t[17];
      // The text is stored with each 4-byte group reversed, as in groupReversedText.
      for (int i = 0; i < 16; ++i) t[i] = (char)bundle[off + sizeof h + (i & ~3) + 3 - (i & 3)];
      t[16] = '\0';
      int a = 0, b = 0, c = 0, d = 0;
      if (sscanf(t, "TIM %d.%d.%d.%d", &a, &b, &c, &d) < 1) return -1;
      *version = (u32)a << 24 | (u32)(b & 255) << 16 | (u32)(c & 255) << 8 | (u32)(d & 255);
      return 0;
    }
    // Adding the header size moves the walk forward even when byte_cnt is 0, and the 64-bit sum
    // keeps a huge count from wrapping back into the bundle.
    off += (u64)h.byte_cnt + sizeof h;
  }
  return -1;
}
