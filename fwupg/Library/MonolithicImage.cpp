/*
 * Loads a firmware bundle into memory, checks it and hands out its regions as private files with
 * Tcl commands, as a memory copy or as version texts. The constructor parses the header, then the
 * region table, then the PCI matrix behind it, whose row for the adapter gives a mask with one bit
 * per region. isValidImage turns the findings into a result code, and ConstructFwFiles and
 * GetFwBuffer deliver regions only when it is 0. getNumImagesToUpgrade builds the command list on
 * first use, so it comes before getImageAtIndex and reshuffle_order.
 */
#include "MonolithicImage.h"

#include <stdio.h>
#include <string.h>
#include <sys/stat.h>

#include <new>

#include "PlryDebug.h"
#include "fwupg_files.h"
#include "zv_uefi.h"
#include "zvos.h"

namespace FWUpgLib_Internal {

U32 FwInfo::num = 0;

// The command texts end in a blank because the file path is appended directly. The row with the
// empty name must stay last: getFwInfoFromKey returns it for an unknown tag.
const FwInfo gFwInfoList[FW_INFO_LIST_ROWS] = {
    {ILT_REGION_WBA, "WBA", "upgrade -F -wba "},
    {ILT_REGION_MFW, "MFW", "upgrade -F -mfw "},
    {ILT_REGION_L2T, "L2T", "upgrade -F -l2t "},
    {ILT_REGION_WCM, "WCM", "upgrade -F -wcm "},
    {ILT_REGION_IBOOT, "IBOOT", "upgrade -F -ib_ipv4n6 "},
    {ILT_REGION_FBOOT, "FBOOT", "upgrade -F -feb "},
    {ILT_REGION_PHY, "PHY", "phy -upg "},
    {ILT_REGION_INIT_HW, "INIT_HW", "upgrade -F -init_hw "},
    {ILT_REGION_META, "META", ""},
    {ILT_REGION_NVM_CFG, "NVM_CFG", "update_cfg -F "},
    {ILT_REGION_PK, "PK", "upgrade -F -pk "},
    {ILT_REGION_PLDM, "PLDM", "upgrade -F -pldm "},
    {ILT_REGION_PHYNQ, "PHYNQ", "upgrade -F -phy_nq "},
    {0, "", ""},
};

namespace {

const U32 kMaxEntries = 64;           // entry keys are 1 << index in 64 bits
const U32 kMaxRoms = 8;               // option ROMs of one boot-agent chain
const U32 kMaxEfiImage = 16u << 20;   // no UEFI driver image is larger
const U32 kVersionText = 70;          // the readers' text buffer

U16 le16(const U8 *b) { return (U16)(b[0] | b[1] << 8); }
U32 le32(const U8 *b) { return (U32)b[0] | (U32)b[1] << 8 | (U32)b[2] << 16 | (U32)b[3] << 24; }
U32 be32(const U8 *b) { return (U32)b[0] << 24 | (U32)b[1] << 16 | (U32)b[2] << 8 | (U32)b[3]; }

// Whether [at, at + n) lies within length bytes, without overflow.
bool within(U64 at, U64 n, U64 length) { return at <= length && n <= length - at; }

void appendf(char *text, U32 size, const char *format, ...) __attribute__((format(printf, 3, 4)));
void appendf(char *text, U32 size, const char *format, ...) {
  size_t used = strnlen(text, size);
  if (used + 1 >= size) return;
  va_list ap;
  va_start(ap, format);
  vsnprintf(text + used, size - used, format, ap);
  va_end(ap);
}

void dropLast(char *text) {
  size_t n = strlen(text);
  if (n) text[n - 1] = '\0';
}

// Copies a text into a record field, cut so that the field keeps its terminating zero.
void putField(U8 *field, size_t size, const char *text, size_t length) {
  if (!size) return;
  size_t n = length < size - 1 ? length : size - 1;
  memcpy(field, text, n);
  field[n] = '\0';
}
void putField(U8 *field, size_t size, const char *text) { putField(field, size, text, strlen(text)); }

bool isTag(U32 tag, U32 want) { return tag == want; }

}  // namespace

bool HLPR_Validate_Sum16(const U8 *words, U32 count) { return count == 0 || HLPR_Sum16(words, count) == 0; }

// Adds little-endian words modulo 65536, and a valid image sums to 0: 0x1234 and 0xEDCC make
// 0x10000, which is kept as 0.
U16 HLPR_Sum16(const U8 *words, U32 count) {
  U16 sum = 0;
  for (U32 i = 0; i < count; ++i) sum = (U16)(sum + le16(words + 2 * (size_t)i));
  return sum;
}

// ---------------------------------------------------------------- ImageData

ImageData::ImageData(const char *fileName) : mValid(false), mSize(0), mData(nullptr) {
  if (!fileName || !*fileName) return;
  int fd = fwupg_open_input(fileName);
  if (fd < 0) return;
  struct stat st;
  if (zvos_fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && (U64)st.st_size <= 0xFFFFFFFFull) {
    U32 size = (U32)st.st_size;
    U8 *data = new (std::nothrow) U8[size ? size : 1];
    if (data) {
      long got = fwupg_read_fd(fd, data, size);
      // A short read leaves mValid false and mData null, so no later step works on half an image.
      if (got == (long)size) {
        mData = data;
        mSize = size;
        mValid = true;
      } else {
        delete[] data;
      }
    }
  }
  zvos_close(fd);
}

ImageData::~ImageData() { delete[] mData; }

// ---------------------------------------------------------------- ILTHeader

ILTHeader::ILTHeader(ImageData *image)
    : mILTHeader(), mIltImage(image), misValidHeader(false), mIltSignature{'Z', 'I', 'L', 'T'},
      mTableVersion(1), merrorCode(126) {
  // merrorCode stays at its initial 126 when this test fails, so an unreadable or too small file
  // reports the same code as a wrong signature.
  if (image && image->mValid && image->mData && image->mSize > sizeof(ILT_Header_t)) parseHeader();
}

void ILTHeader::parseHeader() {
  memcpy(&mILTHeader, mIltImage->mData, sizeof mILTHeader);
  validate();
}

bool ILTHeader::validate() {
  // The first failing check sets merrorCode and the rest are not run, so a foreign file gives 126
  // rather than the checksum's 164.
  if (!validateSignature() || !validateIltVersionFmt() || !validateIltChecksum()) return false;
  misValidHeader = true;
  merrorCode = 0;
  return true;
}

bool ILTHeader::validateSignature() {
  if (memcmp(mILTHeader.signature, mIltSignature, 4) == 0) return true;
  merrorCode = 126;
  return false;
}

bool ILTHeader::validateIltVersionFmt() {
  if (mILTHeader.tableVersion >= mTableVersion) return true;
  merrorCode = 126;
  return false;
}

bool ILTHeader::validateIltChecksum() {
  // The sum runs over the whole file, not just the header, so changing any region also changes
  // this result.
  if (HLPR_Validate_Sum16(mIltImage->mData, mIltImage->mSize / 2)) return true;
  merrorCode = 164;
  return false;
}

U32 ILTHeader::getVersion() const {
  return (U32)mILTHeader.versionMajor << 16 | (U32)mILTHeader.versionMinor << 8 | mILTHeader.versionSubMinor;
}

char *ILTHeader::getFormatedVersion(char *buffer, U32 length) const {
  // Six bytes hold the shortest text, 1.2.3 and its end. A smaller buffer comes back untouched, so
  // the caller cannot count on a string in it.
  if (buffer && length >= 6)
    snprintf(buffer, length, "%d.%d.%d", mILTHeader.versionMajor, mILTHeader.versionMinor, mILTHeader.versionSubMinor);
  return buffer;
}

char *ILTHeader::getFormatedDate(char *buffer, U32 length) const {
  if (buffer && length >= 6)
    snprintf(buffer, length, "%02d/%02d/%04d", mILTHeader.build_month, mILTHeader.build_date, mILTHeader.build_year);
  return buffer;
}

U32 ILTHeader::getIltBuildDate() const {
  const U32 y = mILTHeader.build_year;
  // The year's two bytes are swapped: 3 February 2021 has the year 0x07E5 and gives 0x0203E507.
  return (U32)mILTHeader.build_month << 24 | (U32)mILTHeader.build_date << 16 | (y & 0xFFu) << 8 | (y >> 8);
}

// ---------------------------------------------------------------- ILTEntry

ILTEntry::ILTEntry() : mILTEntry(), misValidRegion(false) {}

ILTEntry::ILTEntry(const U8 *bytes, U32 imageSize) : ILTEntry() { parse(bytes, imageSize); }

void ILTEntry::parse(const U8 *bytes, U32 imageSize) {
  // imageSize is the size of the whole file, so this test does not prove that an entry fits at
  // bytes. The caller must check that first, as MonolithicImage::parse does.
  if (!bytes || imageSize <= sizeof(ILT_Image_Entry_t)) return;
  memcpy(&mILTEntry, bytes, sizeof mILTEntry);
  validate();
}

bool ILTEntry::validate() {
  if (!validateRegionType() || !validateChipRev()) return false;
  misValidRegion = true;
  return true;
}

bool ILTEntry::validateRegionType() { return getFwInfoFromKey(mILTEntry.regionType).name[0] != '\0'; }

FwInfo ILTEntry::getFwInfoFromKey(U32 tag) {
  for (const FwInfo &row : gFwInfoList)
    if (row.signature == tag) return row;
  return gFwInfoList[FW_INFO_LIST_ROWS - 1];
}

int ILTEntry::image_read_b4(U32, const U8 *payload, U32 offset, U32 *out, U32 byteCount) {
  if (!payload) return 2;
  // Only whole words are copied: a count of 10 copies 8 bytes. The range is not compared with the
  // payload's size, so the caller must keep it inside.
  if (byteCount >= 4) memcpy(out, payload + offset, byteCount / 4 * 4);
  return 0;
}

int ILTEntry::get_new_efi_version_b4(U32, U32, const U8 *payload, U32 start, U32 length, U32 *version) {
  const U8 *rom = payload + start;
  if (length < 0x18 || le16(rom) != 0xAA55 || le32(rom + 4) != 0x0EF1) {
    printf("invalid EFI image\n");
    return 2;
  }
  const U32 compression = le16(rom + 12), imageOffset = le16(rom + 22);
  if (imageOffset >= length) {
    printf("invalid EFI image\n");
    return 2;
  }
  const U8 *image = rom + imageOffset;
  U32 size = length - imageOffset;
  std::vector<U8> expanded;
  if (compression != 0) {
    U32 dst = 0, scratch = 0;
    // The packed data states its own expanded size, which is held against kMaxEfiImage before
    // memory is taken for it.
    if (EfiGetInfo(image, size, &dst, &scratch) != 0 || dst > kMaxEfiImage) {
      printf("Failed to uncompress EFI!\n");
      return 2;
    }
    std::vector<U8> work;
    try {
      expanded.resize(dst);
      work.resize(scratch);
    } catch (const std::bad_alloc &) {
      printf("Can't allocate memory!\n");
      return 2;
    }
    if (EfiDecompress(image, size, expanded.data(), dst, work.data(), scratch) != 0) {
      printf("Failed to uncompress EFI!\n");
      return 2;
    }
    image = expanded.data();
    size = dst;
  }
  // A PE file keeps the offset of its PE header at 0x3C. The 72 bytes checked from there reach the
  // end of the last field used, the minor image version at 70, and both optional header forms,
  // 0x010B and 0x020B, have the version at the same place. The tests must keep their order, since
  // the range test guards the reads after it.
  const U32 pe = size >= 0x40 ? le32(image + 0x3C) : 0;
  if (size < 0x40 || le16(image) != 0x5A4D || !within(pe, 72, size) || le32(image + pe) != 0x00004550 ||
      (le16(image + pe + 24) != 0x010B && le16(image + pe + 24) != 0x020B)) {
    printf("invalid EFI image\n");
    return 2;
  }
  *version = ((U32)le16(image + pe + 68) << 16) + le16(image + pe + 70);
  return 0;
}

// Walks the chain of PCI option ROMs, keeps one revision per kind in slot and then prints the
// filled slots in slot order. A later ROM of the same kind replaces the earlier one, and a
// revision of 0 counts as absent. An EFI image that cannot be read ends the walk with status 2,
// but the revisions found so far are still printed.
int ILTEntry::get_romimg_vers_b4(U32 nicType, U32 address, const U8 *payload, U32 length, char *text,
                                 U32 textSize) {
  enum { kLegacy, kClp, kPci30, kFcode, kEfiX86, kEfiIpf, kEfiEbc, kEfiX64, kEfiArm64, kSlots };
  static const char *const kNames[kSlots] = {"legacy WBA", "PCI30_CLP WBA", "PCI30 WBA", "FCODE",    "EFI x86",
                                             "EFI IPF",    "EFI EBC",       "EFI x64",   "EFI arm64"};
  U32 slot[kSlots] = {0};
  bool haveEfi = false;
  U32 firstEfi = 0;
  U32 at = 0;
  int status = 0;
  for (U32 n = 0; n < kMaxRoms && status == 0; ++n) {
    // The image header and its PCI data structure must lie within the payload.
    if (!within(at, 0x1A, length)) break;
    const U8 *rom = payload + at;
    const U32 pcir = at + rom[0x18];
    if (!within(pcir, 22, length)) break;
    const U8 *p = payload + pcir;
    const U32 revision = p[12], units = le16(p + 16), codeRev = le16(p + 18), codeType = p[20];
    const bool last = (p[21] & 0x80) != 0;
    if (codeType == 0) {
      // Revision 3 of the PCI data structure is longer, so its range is checked again before the
      // word at 26, which tells kClp from kPci30. Any revision other than 0 and 3 clears all three
      // slots, including what earlier ROMs stored there.
      if (revision == 0) {
        slot[kLegacy] = codeRev;
      } else if (revision == 3) {
        if (!within(pcir, 28, length)) break;
        slot[le16(p + 26) ? kClp : kPci30] = codeRev;
      } else {
        slot[kLegacy] = slot[kClp] = slot[kPci30] = 0;
      }
    } else if (codeType == 1) {
      slot[kFcode] = codeRev;
    } else if (codeType == 3) {
      U32 v = codeRev;
      // For type 6 the version comes from the driver's PE header, with the ROM's code revision
      // standing in when that is 0. For other types the first EFI ROM's code revision is reported
      // for later EFI ROMs too.
      if (nicType == 6) {
        U32 pe = 0;
        const U64 romLength = (U64)units * 512;
        U32 avail = length - at;
        status = get_new_efi_version_b4(nicType, address, payload, at, romLength < avail ? (U32)romLength : avail, &pe);
        if (status != 0) break;
        v = pe ? pe : codeRev;
      } else if (haveEfi) {
        v = firstEfi;
      } else {
        haveEfi = true;
        firstEfi = codeRev;
      }
      int s = -1;
      // The machine type picks the slot; an unknown one is printed as invalid and left out, and
      // the walk goes on.
      switch (le16(rom + 10)) {
        case 0x014C: s = kEfiX86; break;
        case 0x0200: s = kEfiIpf; break;
        case 0x0EBC: s = kEfiEbc; break;
        case 0x8664: s = kEfiX64; break;
        case 0xAA64: s = kEfiArm64; break;
        default: printf("invalid EFI type\n"); break;
      }
      if (s >= 0) slot[s] = v;
    }
    // With a length of 0 the position would not move and the same ROM would be read again.
    if (last || units == 0) break;
    at += units * 512;
  }
  for (int s = 0; s < kSlots; ++s) {
    const U32 v = slot[s];
    if (!v) continue;
    // A value above 16 bits, as a PE header can give, has four parts: 0x00071203 prints as
    // 7.1.2.3. A 16-bit one has three: 0x7123 prints as 7.1.35.
    if (v >= 0x10000)
      appendf(text, textSize, "%s %d.%d.%d.%d;", kNames[s], (int)((v >> 16) & 15), (int)((v >> 12) & 15),
              (int)((v >> 8) & 15), (int)(v & 255));
    else
      appendf(text, textSize, "%s %d.%d.%d;", kNames[s], (int)(v >> 12), (int)((v >> 8) & 15), (int)(v & 255));
  }
  dropLast(text);
  return status;
}

// Region types differ in where and how they store their version. The text is emptied first, so an
// unknown tag, a null payload or a region too short for its version yields an empty string, not an
// error.
void ILTEntry::read_fw_version_b4(U32 nicType, U32 tag, U32 address, const U8 *payload, U32 length, char *text,
                                  U32 textSize) {
  if (!text || textSize == 0) return;
  memset(text, 0, textSize);
  if (!payload) return;
  switch (tag) {
    case ILT_REGION_MFW:
      if (length >= 16 && textSize > 16) {
        // Reading each word as big-endian and storing it in host order reverses its four bytes on
        // a little-endian host: DCBA in the region becomes ABCD in the text.
        for (int w = 0; w < 4; ++w) {
          const U32 v = be32(payload + 4 * w);
          memcpy(text + 4 * w, &v, 4);
        }
        text[16] = '\0';
      }
      break;
    case ILT_REGION_PLDM:
      if (length >= 12) {
        const U32 v = le32(payload + 8);
        snprintf(text, textSize, "PLDM %d.%d.%d.%d", (int)(v >> 24), (int)((v >> 16) & 255), (int)((v >> 8) & 255),
                 (int)(v & 255));
      }
      break;
    case ILT_REGION_FBOOT:
    case ILT_REGION_IBOOT:
      if (length >= 4) appendf(text, textSize, "v%d.%d.%d", payload[1], payload[2], payload[3]);
      break;
    case ILT_REGION_WCM:
      putField(reinterpret_cast<U8 *>(text), textSize < 8 ? textSize : 8, reinterpret_cast<const char *>(payload),
               strnlen(reinterpret_cast<const char *>(payload), length));
      break;
    case ILT_REGION_L2T:
      if (length >= 3) appendf(text, textSize, "L2T %d.%d.%d", payload[0], payload[1], payload[2]);
      break;
    case ILT_REGION_INIT_HW:
      if (length >= 4) {
        // The first word is an offset, and the version lies 4 bytes past it. The 64-bit sum keeps
        // an offset near the top of the range from wrapping and passing the test.
        const U32 o = le32(payload);
        if (within((U64)o + 4, 4, length)) {
          const U32 v = be32(payload + o + 4);
          appendf(text, textSize, "%d.%d.%d.%d;", (int)(v >> 24), (int)((v >> 16) & 255), (int)((v >> 8) & 255),
                  (int)(v & 255));
          dropLast(text);
        }
      }
      break;
    case ILT_REGION_PHY:
      if (length >= 4) {
        const U32 v = be32(payload);
        appendf(text, textSize, "%d.%d.%d.%d", (int)(v >> 24), (int)((v >> 16) & 255), (int)((v >> 8) & 255),
                (int)(v & 255));
      }
      break;
    case ILT_REGION_WBA:
      get_romimg_vers_b4(nicType, address, payload, length, text, textSize);
      break;
    default:
      break;
  }
}

// ---------------------------------------------------------------- ILTPciMartix

ILTPciMartix::ILTPciMartix() : mPciMatrixHeader(), mSize(0), mPciEntryIndex(0xFFFFFFFFu) {}

// Returns true when the matrix could be read, even if no row has the four ids; isValidImage
// reports 16 for that. The search does not stop at a match, so the last of several matching rows
// is used.
bool ILTPciMartix::parsePciMatrix(const U8 *bytes, U32 available, U32 vid, U32 did, U32 svid, U32 sdid) {
  if (!bytes) return true;
  if (available < sizeof mPciMatrixHeader) return false;
  memcpy(&mPciMatrixHeader, bytes, sizeof mPciMatrixHeader);
  const U32 rows = mPciMatrixHeader.noCardTypeList;
  if (rows == 0) {
    mSize = sizeof mPciMatrixHeader;
    return true;
  }
  // The row count comes from the file, so the 64-bit product is checked before memory is reserved
  // for the rows.
  if (!within(sizeof mPciMatrixHeader, (U64)rows * sizeof(PciMatrix), available)) return false;
  mPciMatrix.resize(rows);
  memcpy(mPciMatrix.data(), bytes + sizeof mPciMatrixHeader, (size_t)rows * sizeof(PciMatrix));
  for (U32 i = 0; i < rows; ++i) {
    const PciMatrix &r = mPciMatrix[i];
    if (r.vendorID == vid && r.deviceID == did && r.subSystemVID == svid && r.subSystemDID == sdid)
      mPciEntryIndex = i;
  }
  mSize = sizeof mPciMatrixHeader + 16 * rows;
  return true;
}

// Bit i allows region table entry i. Table version 3 adds a second word for entries 32 to 63:
// SupportBitMask 5 with BitMask_Ex 1 gives 0x100000005, entries 0, 2 and 32. Without a matching
// row the mask is 0 and selects nothing.
U64 ILTPciMartix::getSupportBitMask(U32 tableVersion) const {
  if (!isValidForAdapter()) return 0;
  const PciMatrix &r = mPciMatrix[mPciEntryIndex];
  U64 mask = r.SupportBitMask;
  if (tableVersion == 3) mask |= (U64)r.BitMask_Ex << 32;
  return mask;
}

// Without a matching row this overload returns all bits set, not 0 as the one above, so the two
// are not interchangeable.
U32 ILTPciMartix::getSupportBitMask() const {
  return isValidForAdapter() ? mPciMatrix[mPciEntryIndex].SupportBitMask : 0xFFFFFFFFu;
}

bool ILTPciMartix::isPciEntryPresent(U32 vid, U32 did, U32 svid, U32 sdid) const {
  for (const PciMatrix &r : mPciMatrix)
    if (r.vendorID == vid && r.deviceID == did && r.subSystemVID == svid && r.subSystemDID == sdid) return true;
  return false;
}

// ---------------------------------------------------------------- MonolithicImage

MonolithicImage::MonolithicImage(const char *imageName, U32 vid, U32 did, U32 svid, U32 sdid)
    : mILTImage(imageName), mIltImageSize(mILTImage.mSize), mvid(vid), mdid(did), msvid(svid), msdid(sdid),
      mIltHeader(&mILTImage), mSizeIltHeader(sizeof(ILT_Header_t)), mSizeImageEntries(0), mSizePciIdMatrix(0),
      isValid(false), mTruncated(false), pk_idx(-1), mfw_idx(-1) {
  parse(true);
}

// The reader of a file alone (the ids' test left out) takes the matrix row of four zero ids,
// if there is one.
MonolithicImage::MonolithicImage(const char *imageName) : MonolithicImage(imageName, 0, 0, 0, 0) { parse(false); }

// mTruncated records a table, region or matrix that runs past the file. The other early returns
// leave no matrix row selected, so isValidImage is not 0 after them either.
void MonolithicImage::parse(bool needIds) {
  if (!mILTImage.mValid || !mIltHeader.isValidHeader()) return;
  // The constructor for a file alone relies on this: its first pass, with four zero ids, ends
  // here, and its second pass with needIds false does the work.
  if (needIds && (!mvid || !mdid || !msvid || !msdid)) return;
  const U32 n = mIltHeader.getNumOfImageEntries();
  if (n == 0 || !mIltHeader.getPciIdMatrixExists()) return;
  const U8 *data = mILTImage.mData;
  for (U32 i = 0; i < n; ++i) {
    const U64 at = mSizeIltHeader + 32ull * i;
    if (!within(at, 32, mIltImageSize)) {
      mTruncated = true;
      return;
    }
    // Entries past the 64th have no key bit and are not stored, but the loop goes on to check that
    // their table rows lie within the file.
    if (i >= kMaxEntries) continue;
    ILTEntry e(data + at, mIltImageSize);
    if (!e.isValidImageEntry()) continue;
    if (!within(e.getImageOffset(), e.getImageLength(), mIltImageSize)) mTruncated = true;
    mEntryMap[1ull << i] = e;
  }
  // Skipped entries count too, because the matrix begins behind the full table.
  mSizeImageEntries = 32 * n;
  if (mEntryMap.empty()) return;
  const U32 matrixAt = mSizeIltHeader + mSizeImageEntries;
  if (matrixAt > mIltImageSize ||
      !mPciMatrix.parsePciMatrix(data + matrixAt, mIltImageSize - matrixAt, mvid, mdid, msvid, msdid)) {
    mTruncated = true;
    return;
  }
  mSizePciIdMatrix = mPciMatrix.getPciIdMatrixSize();
  isValid = true;
}

// Damage to the file is tested before the adapter, so 16 (FWUPG_ERR_NIC_NOT_SUPPORTED) is returned
// only when the header, bounds and table length have passed. That length must equal what was
// parsed: with 2 entries, the header plus 64 bytes plus the matrix.
U32 MonolithicImage::isValidImage() const {
  if (!mIltHeader.isValidHeader()) return mIltHeader.getErrorCode();
  if (mTruncated) return 127;
  if (mIltHeader.getTableLength() != mSizeIltHeader + mSizeImageEntries + mSizePciIdMatrix) return 127;
  if (!mPciMatrix.isValidForAdapter()) return 16;
  return 0;
}

void MonolithicImage::getVersionAndDate(U32 &version, U32 &date) const {
  version = mIltHeader.getVersion();
  date = mIltHeader.getIltBuildDate();
}

U32 MonolithicImage::getRegionType(U64 key) const {
  auto it = mEntryMap.find(key);
  return it == mEntryMap.end() ? 0 : it->second.getRegionType();
}

U64 MonolithicImage::supportMask() const { return mPciMatrix.getSupportBitMask(mIltHeader.getTableVersion()); }

// Null means that the region does not lie inside the file. After isValidImage has returned 0 this
// cannot happen for a stored entry, since parse sets mTruncated for such a region.
const U8 *MonolithicImage::payload(const ILTEntry &e) const {
  if (!within(e.getImageOffset(), e.getImageLength(), mIltImageSize)) return nullptr;
  return mILTImage.mData + e.getImageOffset();
}

// Writes each region the adapter's mask allows to a private file and adds the command that loads
// it. NVM_CFG and META get files but no command of their own, as they serve as operands of
// mNvmTranslation. The paths of all kinds go into mFwFileList for DeleteAllFiles.
void MonolithicImage::ConstructFwFiles() {
  if (isValidImage() != 0) return;
  const U64 mask = supportMask();
  std::string mfwPath, nvmCfgPath, metaPath;
  for (const auto &kv : mEntryMap) {
    if (!(kv.first & mask)) continue;
    const ILTEntry &e = kv.second;
    const FwInfo info = ILTEntry::getFwInfoFromKey(e.getRegionType());
    std::string name = info.name;
    if (name.empty()) continue;
    // A repeated region needs its own file name, so the process-wide counter is appended: a second
    // MFW becomes MFW1 if the counter stood at 0. The search covers whole command texts, so PHY
    // after a PHYNQ command is numbered too.
    for (const std::string &cmd : mFwUpgradeCmds)
      if (cmd.find(name) != std::string::npos) {
        name += std::to_string(++FwInfo::num);
        break;
      }
    int fd = -1;
    // The request's folder and the region names hold no blank or Tcl special character,
    // so command text and path read back as the same words.
    const std::string path = fwupg_private_file(name + ".bin", &fd);
    if (fd >= 0) {
      if (fwupg_write_fd(fd, payload(e), e.getImageLength()) != e.getImageLength())
        FWUPG_LOG(PLRY_DBG_ERROR, "Writing the %s region file failed", name.c_str());
      zvos_close(fd);
    } else {
      FWUPG_LOG(PLRY_DBG_ERROR, "The %s region file cannot be created", name.c_str());
    }
    const U32 tag = e.getRegionType();
    if (isTag(tag, ILT_REGION_MFW)) {
      mfwPath = path;
      // The command is pushed further down, so the present size is the index it will get.
      mfw_idx = (int)mFwUpgradeCmds.size();
    } else if (isTag(tag, ILT_REGION_NVM_CFG)) {
      nvmCfgPath = path;
    } else if (isTag(tag, ILT_REGION_META)) {
      metaPath = path;
    } else if (isTag(tag, ILT_REGION_PK)) {
      pk_idx = (int)mFwUpgradeCmds.size();
    }
    if (!isTag(tag, ILT_REGION_NVM_CFG) && !isTag(tag, ILT_REGION_META)) mFwUpgradeCmds.push_back(info.cmd + path);
    mFwFileList.push_back(path);
  }
  // The configuration update takes two files: NVM_CFG and META, or MFW when there is no META. With
  // neither of these the command stays empty.
  if (!nvmCfgPath.empty()) {
    const std::string &operand = metaPath.empty() ? mfwPath : metaPath;
    if (!operand.empty()) mNvmTranslation = "update_cfg -F " + nvmCfgPath + " " + operand;
  }
}

// The files are written on the first call, and on a later one only if the list is still empty.
// getImageAtIndex does not build the list and returns empty strings until it exists.
U32 MonolithicImage::getNumImagesToUpgrade() {
  if (mFwUpgradeCmds.empty()) ConstructFwFiles();
  return (U32)mFwUpgradeCmds.size();
}

std::string MonolithicImage::getImageAtIndex(int index) const {
  if (index < 0 || (size_t)index >= mFwUpgradeCmds.size()) return "";
  return mFwUpgradeCmds[(size_t)index];
}

// With mfwFirst, the commands PK, L2T, MFW become MFW, L2T, PK: only those two trade places.
// Nothing happens while either index is -1, as before ConstructFwFiles or in an image without both
// regions.
int MonolithicImage::reshuffle_order(bool mfwFirst) {
  if (pk_idx < 0 || mfw_idx < 0) return 0;
  if ((mfwFirst && pk_idx < mfw_idx) || (!mfwFirst && pk_idx > mfw_idx))
    std::swap(mFwUpgradeCmds[(size_t)pk_idx], mFwUpgradeCmds[(size_t)mfw_idx]);
  return 0;
}

// name may be just a part of the region's table name, so PHY also fits PHYNQ; the first allowed
// region that fits is copied. The caller owns the copy and frees it with delete[]. An unusable
// image gives 126, a null argument or no match gives 30, and the outputs are cleared beforehand.
U32 MonolithicImage::GetFwBuffer(const char *name, U8 **buffer, U32 *size) const {
  if (buffer) *buffer = nullptr;
  if (size) *size = 0;
  if (isValidImage() != 0) return 126;
  if (mEntryMap.empty() || !name || !buffer || !size) return 30;
  const U64 mask = supportMask();
  for (const auto &kv : mEntryMap) {
    if (!(kv.first & mask)) continue;
    const ILTEntry &e = kv.second;
    if (!strstr(ILTEntry::getFwInfoFromKey(e.getRegionType()).name, name)) continue;
    U8 *copy = new U8[e.getImageLength() ? e.getImageLength() : 1];
    memcpy(copy, payload(e), e.getImageLength());
    *buffer = copy;
    *size = e.getImageLength();
    return 0;
  }
  return 30;
}

void MonolithicImage::DeleteAllFiles() {
  for (const std::string &f : mFwFileList) fwupg_private_remove(f);
}

void MonolithicImage::DeleteFwFile(const std::string &fileName) { fwupg_private_remove(fileName); }

// True means that the entry exists, not that a version was found: a region outside the file or
// shorter than skip gives true with an empty text.
bool MonolithicImage::entryVersion(U32 i, U32 nicType, U32 skip, U32 *tag, char *text, U32 textSize) const {
  memset(text, 0, textSize);
  auto it = mEntryMap.find(1ull << i);
  if (it == mEntryMap.end()) return false;
  const ILTEntry &e = it->second;
  *tag = e.getRegionType();
  const U8 *p = payload(e);
  if (p && skip <= e.getImageLength())
    ILTEntry::read_fw_version_b4(nicType, *tag, e.getImageOffset() + skip, p + skip, e.getImageLength() - skip, text,
                                 textSize);
  return true;
}

// Regions are read without applying the adapter's mask, and a later region of the same type writes
// to the same fields. wbi_version is the packed version moved up one byte: 7.13.2 is 0x00070D02
// and becomes 0x070D0200.
U32 MonolithicImage::get86531FwInfo(ZV_FW_INFO_86531 *info, U32 nicType) const {
  if (!info) return 2;
  info->wbi_version = getVersion() << 8;
  const U32 n = mIltHeader.getNumOfImageEntries() < kMaxEntries ? mIltHeader.getNumOfImageEntries() : kMaxEntries;
  for (U32 i = 0; i < n; ++i) {
    auto it = mEntryMap.find(1ull << i);
    if (it == mEntryMap.end()) continue;
    const U32 type = it->second.getRegionType();
    // skip is where the version reader's payload starts: 20 for L2T makes it read bytes 20 to 22
    // of the region, and 28 for FBOOT makes it read bytes 29 to 31.
    U32 skip = 0;
    if (type == ILT_REGION_FBOOT || type == ILT_REGION_IBOOT || type == ILT_REGION_WCM) skip = 28;
    else if (type == ILT_REGION_MFW) skip = 124;
    else if (type == ILT_REGION_L2T) skip = 20;
    else if (type != ILT_REGION_WBA) continue;
    char text[kVersionText];
    U32 tag = 0;
    entryVersion(i, nicType, skip, &tag, text, sizeof text);
    switch (tag) {
      case ILT_REGION_FBOOT: putField(info->fcoe_boot, sizeof info->fcoe_boot, text); break;
      case ILT_REGION_IBOOT: putField(info->iscsib, sizeof info->iscsib, text); break;
      case ILT_REGION_MFW: putField(info->bc2_ver, sizeof info->bc2_ver, text); break;
      case ILT_REGION_WCM: putField(info->wcm, sizeof info->wcm, text); break;
      case ILT_REGION_L2T:
        for (U8 *f : {info->l2t_ver, info->l2c_ver, info->l2x_ver, info->l2u_ver}) putField(f, 16, text);
        break;
      // The combined text is split at the EFI name: "FCODE 1.2.3;EFI x64 1.2.4" puts 1.2.4 into
      // efi_x64 and FCODE 1.2.3, without the semicolon, into wba_ver. An arm64 version is not
      // stored, but its name still marks where the wba_ver text ends.
      case ILT_REGION_WBA: {
        static const char *const kEfi[] = {"EFI x64", "EFI x86", "EFI IPF", "EFI EBC"};
        U8 *const fields[] = {info->efi_x64, info->efi_x86, info->efi_ipf, info->efi_ebc};
        const char *found = nullptr;
        for (int k = 0; k < 4 && !found; ++k) {
          found = strstr(text, kEfi[k]);
          if (found) {
            const char *v = found + strlen(kEfi[k]);
            if (*v == ' ') ++v;
            putField(fields[k], 16, v);
          }
        }
        if (!found) found = strstr(text, "EFI arm64");
        if (!found) {
          putField(info->wba_ver, sizeof info->wba_ver, text);
        } else {
          size_t before = (size_t)(found - text);
          if (before && text[before - 1] == ';') --before;
          putField(info->wba_ver, sizeof info->wba_ver, text, before);
        }
        break;
      }
      default: break;
    }
  }
  return 0;
}

// Like get86531FwInfo this ignores the adapter's mask, but it takes the MFW version from a
// sub-image inside the region instead of from a fixed offset.
U32 MonolithicImage::get867XXFwInfo(ZV_FW_INFO_867XX_EX *info, U32 nicType) const {
  if (!info) return 2;
  char wbi[32];
  getFormatedVersion(wbi, sizeof wbi);
  putField(info->wbi_ver, sizeof info->wbi_ver, wbi);
  const U32 n = mIltHeader.getNumOfImageEntries() < kMaxEntries ? mIltHeader.getNumOfImageEntries() : kMaxEntries;
  for (U32 i = 0; i < n; ++i) {
    auto it = mEntryMap.find(1ull << i);
    if (it == mEntryMap.end()) continue;
    const ILTEntry &e = it->second;
    const U32 type = e.getRegionType();
    char text[kVersionText];
    U32 tag = 0;
    if (type == ILT_REGION_WBA || type == ILT_REGION_INIT_HW) {
      entryVersion(i, nicType, 0, &tag, text, sizeof text);
      putField(type == ILT_REGION_WBA ? info->wba_ver : info->init_hw, 128, text);
    } else if (type == ILT_REGION_MFW) {
      // The bundle's sub-images from offset 16: a 32-byte header (type at 8, length at 24),
      // then its data; the first management-firmware image (type 3 or 4) holds the version.
      const U8 *p = payload(e);
      const U64 end = e.getImageLength();
      U64 at = 16;
      // Each turn moves on by at least 32 bytes, so the walk ends. A first sub-image with 100
      // bytes of data puts the next header at 16 + 32 + 100 = 148, and 64-bit positions keep a
      // huge subLength from wrapping back into the region.
      while (p && within(at, 32, end)) {
        const U32 subType = le32(p + at + 8), subLength = le32(p + at + 24);
        if (subType == 3 || subType == 4) {
          const U64 data = at + 32;
          if (data <= end) {
            ILTEntry::read_fw_version_b4(nicType, ILT_REGION_MFW, e.getImageOffset() + (U32)data, p + data,
                                         (U32)(end - data), text, sizeof text);
            putField(info->mfw_ver, sizeof info->mfw_ver, text);
          }
          break;
        }
        at += 32 + (U64)subLength;
      }
    }
  }
  return 0;
}

}  // namespace FWUpgLib_Internal
