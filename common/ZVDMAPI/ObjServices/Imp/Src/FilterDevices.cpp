#include "FilterDevices.h"

#include <stdio.h>
#include <string.h>
#include <sys/stat.h>

#include <new>

#include "FwUpgErrCodes.h"
#include "MonolithicImage.h"
#include "PldmHeader.h"
#include "ToeContext.h"
#include "UpgLx2Wrapper.h"
#include "Vrn2Helper.h"
#include "zv_ids.h"
#include "zvmapi_config.h"
#include "zv_nvram_fronts.h"
#include "zvmapi_keys.h"
#include "zvos.h"

namespace FwupgLx2CMPI {

// Shared file contents by file name, used by objects built with useSharedBuffers. The map owns the
// buffers and the objects merely borrow them, which is why the destructor skips its delete[] in
// that mode.
std::map<std::string, U8 *> FilterDevices::AllFwBuffers;
std::map<std::string, U32> FilterDevices::AllFwBufferSizes;

namespace {

const U32 kNicType7412 = 4, kNicType86531 = 5, kNicType867xx = 6;
// First word of an image with a header. word() reads little-endian, so such a file starts with the
// bytes AA 55 99 66; a dump holds the same word in the opposite byte order, which the swap in the
// constructor undoes.
const U32 kImageMagic = 0x669955AAu;
// Serves both as the image type before one is found and as the status by which the 86531 directory
// search reports a missing entry, as opposed to a failed read.
const U32 kNotFound = 0xFFFFFFFFu;
// The bits of a directory type that identify an image. The legacy mask turns 0x10000345 into
// 0x10000000 but keeps the low bit that tells 0x40000001 from 0x40000000.
const U32 kLegacyMask = 0xF0000001u, kB3Mask = 0xF0800003u;
// The one OEM whose boards take a CLP boot agent.
const U32 kClpSubsystemVendor = ZV_VID_TAVORN;

// Result codes the checks leave.
enum : U32 {
  kMaskExcludesChip = 16,
  kWrongDumpSize = 19,
  kIdentityDiffers = 22,
  kNoImageType = 26,
  kNoDirEntry = 30,
  kUnknownHeaderFormat = 35,
  kPhyKindDiffers = 48,
  kNotForFamily = 60,
  kNoFile = 63,
  kNotIscsi = 67,
  kNotYmp = 68,
  kNotWba = 69,
  // Also left for management firmware files that fail their check.
  kNotBootCode = 75,
  kNotIpmi = 76,
  kNotDump = 77,
  kNoType = 78,
  kNotNcsi = 96,
  kNotPhy = 98,
  kNotL2t = 104,
  // Also left for VPD files, which have no code of their own.
  kNotMpn = 113,
  kNotFcoe = 115,
  kNotWcm = 121,
  kNotWbi = 126,
  kNotInitHw = 137,
  kUnreadable = 13,
};

// The option words of the image types.
const struct {
  const char *word;
  eFwFileType type;
} kOptionWords[] = {
    {"-bc", kBootCode},        {"-wba", kWBA},          {"-ipmi", kIPMI},       {"-ymp", kYMP},
    {"-ncsi", kNCSI},          {"-ib", kISCSI},         {"-ib_ipv6", kISCSI},   {"-ib_ipv4n6", kISCSI},
    {"-upg", kPHY},            {"-l2t", kL2T},          {"-mfw", kMFW},         {"-mfw1", kMFW},
    {"-feb", kFCOE},           {"-vpd", kVPD},          {"-wcm", kWCM},         {"-wbi", kWBI},
    {"-init_hw", kInitHw},     {"-iscsi_cfg", kIscsiCfg}, {"-fcoe_cfg", kFcoeCfg}, {"-pk", kPK},
    {"-recovery", kRecovery},  {"-meta", kMeta},        {"-pldm", kPldm},       {"-phy_nq", kPhyNq},
};

// The legacy family's image table (a copy of the NVRAM tool's): option, directory type, tag.
const struct {
  const char *opt;
  U32 type, hdr_type;
} kLegacyImages[21] = {
    {"-bc1", 0xF0000000u, 0x31636200u}, {"-bc2", 0x00000000u, 0x32636200u}, {"-wba", 0x10000000u, 0x61627700u},
    {"-rxp", 0x20000000u, 0x7872326Cu}, {"-ib", 0xD0000000u, 0x62690000u},  {"", 0xC0000000u, 0x63626900u},
    {"", 0xE0000000u, 0x63626900u},     {"", 0xB0000000u, 0x70636269u},     {"", 0x70000000u, 0x63706900u},
    {"", 0x80000000u, 0x69706900u},     {"", 0x90000000u, 0x73706900u},     {"-ymp", 0x30000000u, 0x646D6900u},
    {"", 0x40000000u, 0x6D63636Eu},     {"", 0x50000000u, 0x786C636Eu},     {"", 0x60000000u, 0x656C636Eu},
    {"", 0xA0000000u, 0x60627275u},     {"-feb", 0x20000001u, 0x62656600u}, {"", 0x10000001u, 0x63626566u},
    {"", 0x30000001u, 0x63626566u},     {"", 0x00000001u, 0x70626566u},     {"-wcm", 0x40000001u, 0x6D637700u},
};

// Chip-support bits (bits 16-23 of an image's support word) by chip number.
U32 supportBit(U32 chip) {
  // An unlisted chip gets 0, which matches no mask. Callers that treat an empty mask as
  // unrestricted therefore still accept such a chip for an unrestricted image and refuse it for a
  // restricted one.
  switch (chip) {
    case 0x164E: return 0x080000;
    case 0x164F:
    case 0x1650: return 0x100000;
    case 0x1662:
    case 0x1663: return 0x200000;
    case 0x7412: return 0x010000;
    case 0x7416: return 0x020000;
    case 0x7419: return 0x040000;
    default: return 0;
  }
}

// Boot-agent ROMs of code type 0 are for these devices.
const U32 kLegacyRomDevices[] = {0x1634, 0x163D, 0x163E, 0x1644, 0x164A, 0x164C, 0x164E, 0x1656, 0x165C, 0x165E,
                                 0x1664, 0x1666, 0x168A, 0x168D, 0x168E, 0x16A1, 0x16A2, 0x16A4, 0x16A5, 0x16AE};

bool inList(U32 v, const U32 *list, size_t n) {
  for (size_t i = 0; i < n; ++i)
    if (list[i] == v) return true;
  return false;
}

// Assembled byte by byte, so it works at unaligned offsets and gives the same value on any host.
// The cast before the shift by 24 keeps a high top byte out of signed arithmetic.
U32 le32(const U8 *b) { return (U32)b[0] | (U32)b[1] << 8 | (U32)b[2] << 16 | (U32)b[3] << 24; }
U16 le16(const U8 *b) { return (U16)(b[0] | b[1] << 8); }

// The older 864xx chips keep the NC-SI image where the probe finds no entry of its own.
bool ncsiWithoutEntry(U32 dirType) {
  // The comparison is with the full type, so another missing image type on these four devices is
  // still refused.
  const U32 d = g_AdapterInfoEx.device_id;
  return dirType == 0x20000000u && (d == 0x1651 || d == 0x1652 || d == 0x1662 || d == 0x1663);
}

const char *phyType(Tcl_Interp *interp) {
  // Turns a missing variable into an empty text, so that callers can build a std::string from it;
  // the empty text then equals neither SERDES nor COPPER.
  const char *t = toe_get_text(interp, "PHY_TYPE");
  return t ? t : "";
}

}  // namespace

// Ignores case, and several words may lead to one type: the three -ib words all give kISCSI. Types
// such as kDump and kMPN have no word here and must be passed to the constructor directly.
eFwFileType GetFwFileType(const OrbnStringT<char> &word) {
  for (const auto &w : kOptionWords)
    if (word.CompareNoCase(w.word) == 0) return w.type;
  return kUnknown;
}

// ---------------------------------------------------------------- SwapBufHelp and the strip

SwapBufHelp::SwapBufHelp(char *buffer, U32 size, bool swap)
    : mBuffer(reinterpret_cast<U32 *>(buffer)), mSize(size), mSwapped(swap) {
  // Swaps whole words in place; one to three bytes left over at the end stay as they are.
  if (mSwapped && mSize >= 4)
    for (U32 i = 0; i < mSize / 4; ++i) mBuffer[i] = Vrn2Helper::SwapByteU32(mBuffer[i]);
}

// A second swap restores the order the buffer had, so the buffer must outlive the helper.
SwapBufHelp::~SwapBufHelp() {
  if (mSwapped && mSize >= 4)
    for (U32 i = 0; i < mSize / 4; ++i) mBuffer[i] = Vrn2Helper::SwapByteU32(mBuffer[i]);
}

// Removes the 8-byte markers that may follow 256-byte pages in a dump and closes the gaps in
// place. A marker is one of two known words, written twice; other bytes after a page stay as data.
// For 520 bytes made of a page, a marker and a page, in goes 256, 264, 520 while out goes 256,
// 512, so *newSize is 512. Returns 0 when memory runs out, with buffer and *newSize untouched.
int atmel_8B_strip(U8 *buffer, U32 size, U32 *newSize) {
  // The source is read from a copy because the page moves within buffer could overlap, which
  // memcpy does not allow. An empty input still gets one byte.
  U8 *scratch = new (std::nothrow) U8[size ? size : 1];
  if (!scratch) return 0;
  memcpy(scratch, buffer, size);
  U32 in = 0, out = 0;
  // in never passes size, so the unsigned difference cannot wrap. A last piece shorter than a page
  // is copied after the loop.
  while (size - in >= 256) {
    memcpy(buffer + out, scratch + in, 256);
    out += 256;
    in += 256;
    if (size - in >= 8) {
      const U32 a = le32(scratch + in), b = le32(scratch + in + 4);
      if (a == b && (a == 0x86208620u || a == 0x74197419u)) in += 8;
    }
  }
  memcpy(buffer + out, scratch + in, size - in);
  out += size - in;
  delete[] scratch;
  *newSize = out;
  return 1;
}

// ---------------------------------------------------------------- construction

FilterDevices::FilterDevices(Tcl_Interp *interp, const char *fileName, U32 type, bool useSharedBuffers)
    : mStatus(0), mFileName(), mValid(false), mBuffer(nullptr), mSize(0), mFileSize(0), mInterp(interp),
      mNvm(nvm_interface_internal(interp, nullptr)), mFileType((eFwFileType)type), mSwapHelper(nullptr),
      mUseSharedBuffers(useSharedBuffers) {
  if (type == kUnknown) {
    mStatus = kNoType;
    return;
  }
  // This type needs no file: the object is valid at once and mBuffer stays null.
  if (type == kOrbn) {
    mValid = true;
    return;
  }
  if (fileName) snprintf(mFileName, sizeof mFileName, "%s", fileName);
  // Multi-boot files are not loaded, since their readers open them by name. The bounds test has()
  // is false for such an object, so checks that look into the buffer refuse it.
  if (type != kWBI) {
    auto sizeIt = AllFwBufferSizes.find(mFileName);
    auto bufIt = AllFwBuffers.find(mFileName);
    // Both maps must know the name. A size without a buffer, as left by a failed allocation, is no
    // hit and leads to a fresh load.
    if (mUseSharedBuffers && sizeIt != AllFwBufferSizes.end() && bufIt != AllFwBuffers.end()) {
      mFileSize = sizeIt->second;
      // Rounded up to whole words for the word-wise swap: 10 bytes become 12.
      mSize = (mFileSize + 3) & ~3u;
      mBuffer = bufIt->second;
    } else {
      U32 size = 0;
      // The upper limit keeps the rounding by 3 and the 4 spare bytes of the allocation from
      // wrapping round 32 bits.
      if (!mFileName[0] || gpIFwUpgLx2->get_file_size(reinterpret_cast<unsigned char *>(mFileName), &size) != 0 ||
          size > 0xFFFFFFF0u) {
        mStatus = kUnreadable;
        return;
      }
      mFileSize = size;
      if (mUseSharedBuffers) AllFwBufferSizes[mFileName] = size;
      mSize = (size + 3) & ~3u;
      // Zeroed, so the padding after the file's last byte reads as zero. The object owns the
      // buffer unless it is entered in the shared map below.
      mBuffer = new (std::nothrow) U8[mSize + 4]();
      if (!mBuffer) {
        mStatus = FWUPG_ERR_NO_MEMORY;
        return;
      }
      U32 got = 0;
      if (mSize &&
          gpIFwUpgLx2->read_bin_file(mNvm, reinterpret_cast<unsigned char *>(mFileName), mBuffer, mSize, &got) != 0) {
        // In shared mode the destructor will not free this buffer and the map does not hold it
        // yet, so it has to be released here. Otherwise the destructor takes care of it.
        if (mUseSharedBuffers) {
          AllFwBufferSizes.erase(mFileName);
          delete[] mBuffer;
          mBuffer = nullptr;
        }
        mStatus = kUnreadable;
        return;
      }
      // A file that shrank since its size was taken is its bytes read.
      if (got < mFileSize) mFileSize = got;
      // Entered after the read has succeeded, so a later object cannot pick up a buffer whose read
      // failed. From here on the map owns it.
      if (mUseSharedBuffers) AllFwBuffers[mFileName] = mBuffer;
    }
  }
  if (type == kDump) {
    U32 n = 0;
    // The strip comes before the swap because it compares the markers in the byte order of the
    // file.
    if (!atmel_8B_strip(mBuffer, mSize, &n)) {
      mStatus = kNotDump;
      return;
    }
    // From here on the size is that without markers, which isDumpValidForDevice compares with the
    // size of the NVRAM.
    mSize = n;
    mSwapHelper = new (std::nothrow) SwapBufHelp(reinterpret_cast<char *>(mBuffer), mSize, true);
    if (!mSwapHelper) {
      mStatus = FWUPG_ERR_NO_MEMORY;
      return;
    }
  }
  // Comes last, as the checks need the buffer, its final size and, for a dump, its swapped words.
  mValid = Validate();
}

FilterDevices::~FilterDevices() {
  // Goes first: its destructor writes to mBuffer, which the next line may free.
  delete mSwapHelper;
  if (!mUseSharedBuffers) delete[] mBuffer;
}

// Objects that borrowed a shared buffer keep their pointer, so call this when none of them is in
// use any more.
void FilterDevices::FreeFwUpgBuffers() {
  for (auto &kv : AllFwBuffers) delete[] kv.second;
  AllFwBuffers.clear();
  AllFwBufferSizes.clear();
}

// ---------------------------------------------------------------- helpers

U32 FilterDevices::family() const { return g_AdapterInfoEx.adap_info.nic_type; }
// Takes bits 12 to 27 of the revision id: 0x01662000 gives 0x1662.
U32 FilterDevices::chipNumber() const { return (g_AdapterInfoEx.chip_rev_id >> 12) & 0xFFFFu; }

// Points the NVRAM interface at the selected device and publishes its function number for the Tcl
// side. The directory searches work on whatever mNvm is set to, so this has to run before them.
void FilterDevices::selectDevice() {
  mNvm.m_current_dev_index = gpToolHlp->mSelectedDevice;
  mNvm.m_chip_rev_id = g_AdapterInfoEx.chip_rev_id;
  char func[16];
  snprintf(func, sizeof func, "%u", g_AdapterInfoEx.function_no);
  toe_set_text(mInterp, "FUNC_NUM", func);
}

// Records the reason and returns false, so that a check can refuse in one statement. An outer
// check often calls it again, and the last code stands.
bool FilterDevices::fail(U32 code) {
  mStatus = code;
  return false;
}

// Compares with the room left instead of adding, because offsets come from the file and a sum
// could wrap: 0xFFFFFFFC plus 8 would give 4 and seem to fit.
bool FilterDevices::has(U32 offset, U32 bytes) const {
  return mBuffer && offset <= mSize && bytes <= mSize - offset;
}

// Gives 0 outside the buffer. A comparison with a non-zero constant thus fails for a short file,
// but where 0 has a meaning of its own the caller must ask has() first.
U32 FilterDevices::word(U32 offset) const { return has(offset, 4) ? le32(mBuffer + offset) : 0; }

// Reads text stored with the bytes of each word reversed: on a little-endian host the file bytes
// ISCN become NCSI. The result ends at the first null character, or after 4 * words characters if
// there is none.
std::string FilterDevices::swappedText(U32 offset, U32 words) const {
  std::string text;
  for (U32 i = 0; i < words; ++i) {
    const U32 w = Vrn2Helper::SwapByteU32(word(offset + 4 * i));
    text.append(reinterpret_cast<const char *>(&w), 4);
  }
  return text.substr(0, text.find('\0'));
}

// For dumps, whose words the constructor has already swapped into the host's order; word() is
// meant for files left as read. Like word() it gives 0 outside the buffer.
U32 FilterDevices::dumpWord(U32 offset) const {
  U32 v = 0;
  if (has(offset, 4)) memcpy(&v, mBuffer + offset, 4);
  return v;
}

// ---------------------------------------------------------------- file checks

bool FilterDevices::Validate() {
  struct stat st;
  // Asks the file system even when the contents came from the shared map, so a file deleted since
  // it was loaded is refused.
  if (!mFileName[0] || zvos_stat(mFileName, &st) != 0) return fail(kNoFile);
  bool ok = true;
  U32 code = 0;
  // The code belonging to the type replaces whatever the check left in mStatus, so callers see one
  // reason per type, however deep the failure lay.
  switch (mFileType) {
    case kBootCode: ok = isValidBootCodeFile(), code = kNotBootCode; break;
    case kWBA: ok = isValidWBAFile(), code = kNotWba; break;
    case kIPMI: ok = isValidIPMIFile(), code = kNotIpmi; break;
    case kYMP: ok = isValidYMPFile(), code = kNotYmp; break;
    case kNCSI: ok = isValidNCSIFile(), code = kNotNcsi; break;
    case kISCSI: ok = isValidISCSIFile(), code = kNotIscsi; break;
    case kDump: ok = isValidDumpFile(), code = kNotDump; break;
    case kPHY: ok = isValidPhyFile(), code = kNotPhy; break;
    case kL2T: ok = isValidL2TFile(), code = kNotL2t; break;
    case kMPN: ok = isValidMPNFile(), code = kNotMpn; break;
    case kMFW: ok = isValidMFWFile(), code = kNotBootCode; break;
    case kFCOE: ok = isValidFCOEFile(), code = kNotFcoe; break;
    case kVPD: ok = isValidVPDFile(), code = kNotMpn; break;
    case kWCM: ok = isValidWCMFile(), code = kNotWcm; break;
    // A multi-boot image keeps its reader's own code for a damaged file: 126, 164 or 127.
    case kWBI: return isValidWBIFile();
    case kUnknown: return fail(kNoImageType);
    // Types without a case, such as the configuration blocks, pass with no look at their contents.
    default: return true;
  }
  return ok ? true : fail(code);
}

// Finds the directory type of the image in imageType, which stays kNotFound on failure. Files with
// the magic word are looked up by the tag at byte 8, files without it by an option word derived
// from mFileType. The 867xx family has no such lookup and reports the file type or 0, so its
// callers must not take imageType for a directory type.
bool FilterDevices::isValidImageFormat(U32 &imageType) {
  imageType = kNotFound;
  const U32 fam = family();
  if (fam == kNicType867xx) {
    // A PHY region carries the older families' image header, as every PHY file does.
    if (mFileType == kWBA || mFileType == kWBI || mFileType == kInitHw || mFileType == kPhyNq) {
      imageType = mFileType;
      return true;
    }
    if (isB2orB3ImageFile()) return fail(kNoImageType);
    imageType = 0;
    return true;
  }
  if (fam != kNicType7412 && fam != kNicType86531) return fail(kNoImageType);
  // A non-null option means a lookup by option, a null one a lookup by tag; both searches below
  // rely on this.
  const char *option = nullptr;
  U32 tag = 0;
  if (word(0) == kImageMagic) {
    if (!has(8, 4)) return fail(kNoImageType);
    tag = word(8);
  } else {
    switch (mFileType) {
      case kWBA:
        if (!isValidWBAFile()) return false;
        option = "-wba";
        break;
      case kYMP:
        if (!isValidYMPFile()) return false;
        option = "-ymp";
        break;
      case kMPN: option = "-m_pn"; break;
      case kVPD: option = "-vpd"; break;
      // These types must carry the header, so a file without the magic word is refused.
      case kBootCode:
      case kIPMI:
      case kNCSI:
      case kISCSI:
      case kPHY:
      case kL2T:
      case kMFW:
      case kFCOE:
      case kWCM: return fail(kNoImageType);
      default: option = ""; break;
    }
  }
  if (fam == kNicType7412) {
    // The first matching row wins. Two tags occur twice in the table: 0x63626900 yields
    // 0xC0000000, not 0xE0000000, and 0x63626566 yields 0x10000001, not 0x30000001. Changing the
    // order of the rows changes these answers.
    for (const auto &row : kLegacyImages)
      if (option ? strcmp(row.opt, option) == 0 : row.hdr_type == tag) {
        imageType = row.type;
        return true;
      }
    return fail(kNoImageType);
  }
  U32 type = 0;
  // Here 0 means that nothing was found, the reverse of the directory searches, where 0 is
  // success.
  if (gpIFwUpgLx2->dg_find_image_type(mNvm, option, option ? 0 : tag, &type) == 0) return fail(kNoImageType);
  imageType = type;
  return true;
}

bool FilterDevices::isValidBootCodeFile() {
  U32 type = 0;
  if (!isValidImageFormat(type) || !has(8, 4)) return fail(kNotBootCode);
  const U32 tag = word(8);
  // The format check accepts any known image, so the tag is narrowed here to those of the -bc1,
  // -bc2 and -rxp rows.
  return tag == 0x31636200u || tag == 0x32636200u || tag == 0x7872326Cu ? true : fail(kNotBootCode);
}

bool FilterDevices::isValidMFWFile() {
  U32 type = 0;
  if (!isValidImageFormat(type)) return fail(kNotBootCode);
  // Outside the 86531 family the format check alone decides.
  if (family() != kNicType86531) return true;
  const U32 tag = word(8);
  return tag == 0x3177666Du || tag == 0x3277666Du ? true : fail(kNotBootCode);
}

// Accepts the file when its directory type is one of the three given and otherwise leaves the
// caller's code. On the 867xx family the format check yields no directory type, so the files
// tested this way are refused there.
bool FilterDevices::imageTypeAmong(const U32 (&types)[3], U32 code) {
  U32 type = 0;
  if (isValidImageFormat(type))
    for (U32 t : types)
      if (t == type) return true;
  return fail(code);
}

bool FilterDevices::isValidIPMIFile() { return imageTypeAmong({0x70000000u, 0x80000000u, 0x90000000u}, kNotIpmi); }

bool FilterDevices::isValidISCSIFile() { return imageTypeAmong({0xB0000000u, 0xC0000000u, 0xD0000000u}, kNotIscsi); }

bool FilterDevices::isValidFCOEFile() { return imageTypeAmong({0x10000001u, 0x20000001u, 0x40000001u}, kNotFcoe); }

// The expected type depends on the family; on 867xx the format check alone decides.
bool FilterDevices::isValidWCMFile() {
  U32 type = 0;
  if (!isValidImageFormat(type)) return fail(kNotWcm);
  if (family() == kNicType7412 && type != 0x40000001u) return fail(kNotWcm);
  if (family() == kNicType86531 && type != 0x90800003u) return fail(kNotWcm);
  return true;
}

bool FilterDevices::isValidL2TFile() {
  return word(0) == kImageMagic && has(8, 4) && word(8) == 0x74326C00u ? true : fail(kNotL2t);
}

bool FilterDevices::isValidPhyFile() { return word(0) == kImageMagic ? true : fail(kNotPhy); }

bool FilterDevices::isB2orB3ImageFile() {
  return word(0) == kImageMagic && has(4, 4) && (word(4) == 1 || word(4) == 2);
}

bool FilterDevices::isValidYMPFile() {
  unsigned char text[256] = {0};
  // The version reader is given the file's own length, never more.
  gpIFwUpgLx2->fw_ver_string(mNvm, mBuffer, mSize, reinterpret_cast<const unsigned char *>("YMP"), text);
  text[sizeof text - 1] = 0;
  return strstr(reinterpret_cast<char *>(text), "YMP") ? true : fail(kNotYmp);
}

// Follows the PCI expansion ROM layout: the AA55 signature, at 0x18 the offset of the PCI data
// structure, and in that the vendor, device and code type. The first image in the ROM decides.
// Code type 0 must name a device from the list, type 1 one of two devices, and type 3 passes with
// any device id.
bool FilterDevices::isValidWBAFile() {
  if (!has(0, 0x1A) || le16(mBuffer) != 0xAA55) return fail(kNotWba);
  const U32 pcir = le16(mBuffer + 0x18);
  // The offset comes from the file, so all 22 bytes up to and past the code type at byte 20 must
  // lie inside the buffer.
  if (!has(pcir, 22)) return fail(kNotWba);
  const U8 *p = mBuffer + pcir;
  const U32 vendor = le16(p + 4), device = le16(p + 6), codeType = p[20];
  if (vendor != ZV_VID_CHIP_VENDOR && vendor != ZV_VID_MAKER) return fail(kNotWba);
  if (codeType == 0 && inList(device, kLegacyRomDevices, sizeof kLegacyRomDevices / sizeof kLegacyRomDevices[0]))
    return true;
  if (codeType == 1 && (device == 0x163A || device == 0x164E)) return true;
  if (codeType == 3) return true;
  return fail(kNotWba);
}

// Tells the newer NC-SI layout, which needs no second image, from the older one by a version word.
// That word lies at 140 if the version text names a major number above 5, else at 136: "NCSI
// 6.0.1" uses 140, "NCSI 5.9.0" uses 136. Text that does not parse also leads to 136.
bool FilterDevices::isNCSIFileFormat2() {
  if (!has(124, 20)) return false;
  const std::string text = swappedText(124, 3);
  unsigned a = 0, b = 0, c = 0;
  if (sscanf(text.c_str(), "NCSI %u.%u.%u", &a, &b, &c) == 3 && a > 5) return word(140) > 0x01000605u;
  return word(136) > 0x01000605u;
}

// Walks the chain of images in the file, each a 20-byte header followed by the number of bytes
// given at offset 16. With a length of 0x1000 the next header is expected 4116 bytes on. A chain
// that does not end with the file is refused unless its last image reaches beyond it. The older
// layout needs the common image and one of two library images, each with a chip bit set.
bool FilterDevices::isValidNCSIFile() {
  if (mFileSize == 0) return fail(kNotNcsi);
  bool common = false, library = false;
  // 64 bits wide, so a huge length from the file ends the loop instead of wrapping back to an
  // earlier header. Each step adds at least 20, so the walk ends.
  U64 at = 0;
  while (at < mFileSize) {
    if (!has((U32)at, 20) || word((U32)at) != kImageMagic) return fail(kNotNcsi);
    const U32 tag = word((U32)at + 8), mask = word((U32)at + 12);
    const bool present = (mask & 0x00FF0000u) != 0;
    if (tag == 0x6D63636Eu) common = common || present;
    if (tag == 0x786C636Eu || tag == 0x656C636Eu) library = library || present;
    at += 20ull + word((U32)at + 16);
  }
  if (isNCSIFileFormat2()) return common ? true : fail(kNotNcsi);
  return common && library ? true : fail(kNotNcsi);
}

// Tries the file first as a monolithic image, then as a PLDM package, for the board's four PCI
// ids. The reader's code stays in mStatus unless the PLDM test accepts the file, which clears it.
bool FilterDevices::isValidWBIFile() {
  const U32 fam = family();
  if (fam != kNicType86531 && fam != kNicType867xx) return fail(kNotWbi);
  const U32 vid = (U32)toe_get_long_or(mInterp, "VID", 0), did = (U32)toe_get_long_or(mInterp, "DID", 0),
            svid = (U32)toe_get_long_or(mInterp, "SVID", 0), ssid = (U32)toe_get_long_or(mInterp, "SSID", 0);
  mStatus = FWUpgLib_Internal::MonolithicImage(mFileName, vid, did, svid, ssid).isValidImage();
  if (mStatus != 0 && PldmHeader(mFileName).IsValidPldmFileForDevice((u16)vid, (u16)did, (u16)svid, (u16)ssid))
    mStatus = 0;
  // A package whose matrix has no row for this board is no WBI for it.
  if (mStatus == kMaskExcludesChip) mStatus = kNotWbi;
  return mStatus == 0;
}

// Wants an option ROM signature and the CLP marker at byte 35. The last two refusals print a
// message and leave mStatus as it was, so the returned value is what counts.
bool FilterDevices::isValidCLPFile() {
  if (!has(0, 2) || le16(mBuffer) != 0xAA55) return fail(kNotWba);
  if (!has(35, 8) || memcmp(mBuffer + 35, "CLP HDR ", 8) != 0) {
    g_Vrn2Helper.Output(1, "Invalid PXE/CLP image!\r\n");
    return false;
  }
  if (g_AdapterInfoEx.subsystem_vendor_id != kClpSubsystemVendor) {
    g_Vrn2Helper.Output(1, "Feature not supported for this device!\r\n");
    return false;
  }
  return true;
}

// ---------------------------------------------------------------- device checks

bool FilterDevices::isFirmwareUpgradeAllowed(U32) {
  selectDevice();
  U32 type = kNotFound;
  if (!isValidImageFormat(type) || type == kNotFound) return fail(kNoType);
  U32 index = 0;
  bool found = false;
  switch (family()) {
    case kNicType7412: {
      // A directory that could not be read is no directory without the image.
      const U32 st = gpIFwUpgLx2->nvm_find_dir_entry_internal(mNvm, type, &index);
      if (st != 0 && st != kNotFound) return fail(FWUPG_ERR_NVRAM_READ);
      found = st == 0;
      break;
    }
    case kNicType86531: {
      const U32 st = gpIFwUpgLx2->nvm_find_dir_entry_86531(mNvm, type, &index);
      if (st != 0 && st != kNotFound) return fail(FWUPG_ERR_NVRAM_READ);
      found = st == 0;
      break;
    }
    case kNicType867xx: return true;
    default: return fail(kNoDirEntry);
  }
  if (found || (family() == kNicType86531 && ncsiWithoutEntry(type))) return true;
  return fail(kNoDirEntry);
}

// Takes the type from the caller rather than from the file and masks it for the family's search.
// Families other than 7412 and 86531, 867xx included, report no entry.
bool FilterDevices::isDirEntryThere(U32 dirType) {
  selectDevice();
  toe_set_int(mInterp, "DEV", 0);
  U32 index = 0;
  bool found = false;
  switch (family()) {
    case kNicType7412:
      found = gpIFwUpgLx2->nvm_find_dir_entry_internal(mNvm, dirType & kLegacyMask, &index) == 0;
      break;
    case kNicType86531: {
      const U32 st = gpIFwUpgLx2->nvm_find_dir_entry_86531(mNvm, dirType & kB3Mask, &index);
      if (st != 0 && st != kNotFound) return fail(FWUPG_ERR_NVRAM_READ);
      found = st == 0 || ncsiWithoutEntry(dirType);
      break;
    }
    default: break;
  }
  return found ? true : fail(kNoDirEntry);
}

// Searches the device mNvm already points at: unlike isDirEntryThere() it does not call
// selectDevice() first. The same goes for the FCoE question below.
bool FilterDevices::hasIscsiCprgForCurrentDevice() {
  U32 index = 0;
  return gpIFwUpgLx2->nvm_find_dir_entry_internal(mNvm, 0xB0000000u, &index) == 0;
}

bool FilterDevices::hasFcoeCprgForCurrentDevice() {
  U32 index = 0;
  return gpIFwUpgLx2->nvm_find_dir_entry_86531(mNvm, 0x40000001u, &index) == 0;
}

// Header format 1 is accepted without a look at the chip. Format 2 has a support word: bits 16 to
// 23 name chips and bits 8 to 15 PHY kinds, and an empty field means no limit. On chip 0x7416,
// whose bit is 0x020000, a mask of 0x030000 passes and 0x010000 is refused with code 16.
bool FilterDevices::isBootCodeValidForDevice(U32) {
  if (!isValidBootCodeFile()) return fail(kNotBootCode);
  U32 type = 0;
  if (!isValidImageFormat(type)) return fail(kNoType);
  const U32 format = word(4), support = word(12);
  if (format == 1) return true;
  if (format != 2) return fail(kUnknownHeaderFormat);
  const U32 mask = support & 0x00FF0000u, bit = supportBit(chipNumber());
  if (mask && !(mask & bit)) return fail(kMaskExcludesChip);
  const std::string phy = phyType(mInterp);
  // Tested before the kinds field, so a board with neither text is refused even if the image sets
  // no limit.
  if (phy != "SERDES" && phy != "COPPER") return fail(kPhyKindDiffers);
  const U32 kinds = support & 0x0000FF00u;
  if (kinds && !(kinds & (phy == "SERDES" ? 0x200u : 0x100u))) return fail(kPhyKindDiffers);
  return true;
}

bool FilterDevices::isWBAValidForDevice(U32 device) {
  return isValidWBAFile() ? isFirmwareUpgradeAllowed(device) : fail(kNotWba);
}

bool FilterDevices::isISCSIValidForDevice(U32 device) {
  return isValidISCSIFile() ? isFirmwareUpgradeAllowed(device) : fail(kNotIscsi);
}

bool FilterDevices::isFCOEValidForDevice(U32 device) {
  if (!isValidFCOEFile()) return fail(kNotFcoe);
  const U32 d = g_AdapterInfoEx.device_id;
  // Devices 0x164E to 0x1650 are refused although they may belong to this family.
  if (family() == kNicType86531 && (d < 0x164E || d > 0x1650)) return isFirmwareUpgradeAllowed(device);
  return fail(kNotForFamily);
}

// Repeats the walk of isValidNCSIFile(), now asking whether the images fit this chip. The newer
// layout needs a fitting common image; otherwise 7412 boards also need the 0x786C636E image and
// 86531 boards the 0x656C636E one. Images for other chips in the same file do no harm, as one
// fitting image of each kind is enough.
bool FilterDevices::isNCSIValidForDevice(U32 device) {
  if (!isValidNCSIFile()) return fail(kNotNcsi);
  const U32 bit = supportBit(chipNumber());
  bool common = false, first = false, second = false;
  for (U64 at = 0; at < mFileSize && has((U32)at, 20) && word((U32)at) == kImageMagic;
       at += 20ull + word((U32)at + 16)) {
    const bool fits = (word((U32)at + 12) & 0x00FF0000u & bit) != 0;
    switch (word((U32)at + 8)) {
      case 0x6D63636Eu: common = common || fits; break;
      case 0x786C636Eu: first = first || fits; break;
      case 0x656C636Eu: second = second || fits; break;
      default: break;
    }
  }
  bool fit = false;
  if (isNCSIFileFormat2()) fit = common;
  else if (family() == kNicType7412) fit = common && first;
  else if (family() == kNicType86531) fit = common && second;
  return fit ? isFirmwareUpgradeAllowed(device) : fail(kNotNcsi);
}

bool FilterDevices::isMFWValidForDevice(U32) {
  if (!isValidMFWFile()) return fail(kNotBootCode);
  U32 type = 0;
  if (!isValidImageFormat(type)) return fail(kNoType);
  if (family() != kNicType86531) return true;
  // Uses its own chip bits, not supportBit(): 0x400000 stands for three chips which that function
  // does not know. An empty mask again means no limit.
  const U32 chip = chipNumber(), mask = word(12) & 0x00FF0000u;
  U32 bit = 0;
  if (chip == 0x1651 || chip == 0x1652 || chip == 0x1662 || chip == 0x1663) bit = 0x200000;
  if (chip == 0x168A || chip == 0x168D || chip == 0x168E) bit = 0x400000;
  if (mask && !(mask & bit)) return fail(kMaskExcludesChip);
  return true;
}

bool FilterDevices::isL2TValidForDevice(U32) {
  if (!isValidL2TFile()) return fail(kNotL2t);
  selectDevice();
  U32 index = 0;
  return gpIFwUpgLx2->nvm_find_dir_entry_86531(mNvm, 0x70000000u, &index) == 0 ? true : fail(kNoDirEntry);
}

bool FilterDevices::isPHYValidForDevice(U32 port) {
  if (!isValidPhyFile() || !has(8, 4)) return fail(kNotPhy);
  // Maps the four characters at byte 8 of the file to the PHY code in the adapter's configuration.
  // "7388" gives 0x0900, which also fits a board set to 0x0A00, since GetExtPhyType() folds the
  // two together.
  static const struct {
    char kind[4];
    U32 type;
  } kKinds[] = {{{'s', 'f', 'p', 'h'}, 0x0800}, {{'7', '3', '8', '5'}, 0x0600}, {{'7', '3', '8', '8'}, 0x0900},
                {{'7', '3', '6', '0'}, 0x0300}, {{'7', '3', '1', '7'}, 0x0B00}, {{'7', '3', '1', '8'}, 0x0D00},
                {{'7', '3', '1', '9'}, 0x1100}, {{0x23, 0, 0, 0}, 0x0001}};
  U32 type = 0xFF00;
  for (const auto &k : kKinds)
    if (memcmp(mBuffer + 8, k.kind, 4) == 0) type = k.type;
  return CheckExtPhyType(port, type) ? true : fail(kNotPhy);
}

bool FilterDevices::isMPNValidForDevice(U32 device) {
  if (!isValidMPNFile()) return fail(kNotMpn);
  return family() == kNicType86531 ? isFirmwareUpgradeAllowed(device) : fail(kNotForFamily);
}

bool FilterDevices::isVPDValidForDevice(U32 device) {
  if (!isValidVPDFile()) return fail(kNotMpn);
  if (family() != kNicType86531) return fail(kNotForFamily);
  // The first VPD image of a board is added, not replaced.
  return isFirmwareUpgradeAllowed(device) || mStatus == kNoDirEntry;
}

// A board without such an entry is accepted too. kNoDirEntry then stays in mStatus although the
// result is true, so the code has meaning after a refusal only.
bool FilterDevices::isWCMValidForDevice(U32 device) {
  if (!isValidWCMFile()) return fail(kNotWcm);
  return isFirmwareUpgradeAllowed(device) || mStatus == kNoDirEntry;
}

bool FilterDevices::isHWInitValidForDevice(U32) {
  U32 type = 0;
  if (!isValidImageFormat(type)) return fail(kNotInitHw);
  return family() == kNicType867xx;
}

bool FilterDevices::isWBIValidForDevice(U32) { return isValidWBIFile(); }

bool FilterDevices::isOrbnValidForDevice(U32) {
  return g_AdapterInfoEx.vendor_id == ZV_VID_CHIP_VENDOR ? true : fail(kMaskExcludesChip);
}

// Picks the first or second PHY word by which and reduces it to the part that names the PHY. On
// 86531 a word of 0x12340A05 becomes 0x0A00 and then 0x0900; on 867xx the lowest bit alone
// remains.
U32 FilterDevices::GetExtPhyType(U32, U32 which) {
  U32 v = which == 0 ? g_OrbnAdapterInfoEx.ext_phy_config : which == 1 ? g_OrbnAdapterInfoEx.ext_phy_config2 : 0;
  if (family() == kNicType86531) {
    v &= 0xFF00u;
    if (v == 0x0A00u) v = 0x0900u;
  } else if (family() == kNicType867xx) {
    v &= 1u;
  }
  return v;
}

// A board may have two PHYs, and a match with either one is enough.
bool FilterDevices::CheckExtPhyType(U32 port, U32 type) {
  return GetExtPhyType(port, 0) == type || GetExtPhyType(port, 1) == type;
}

// Finds the row of the file type and runs its check through a member pointer. True with an empty
// list means that the type is known but the device was refused, with the reason in mStatus; false
// means the type has no row. For PHY files it returns true and leaves the list as it came.
bool FilterDevices::getDevices(std::vector<U32> &devices) {
  // Each type's list: the code of a file of another type, and the check that admits device 0.
  struct Row {
    eFwFileType type;
    U32 mismatch;
    bool (FilterDevices::*check)(U32);
  };
  static const Row kRows[] = {
      {kBootCode, kNoImageType, &FilterDevices::isBootCodeValidForDevice},
      {kWBA, kNoImageType, &FilterDevices::isWBAValidForDevice},
      {kIPMI, kNotIpmi, &FilterDevices::isFirmwareUpgradeAllowed},
      {kYMP, kNotYmp, &FilterDevices::isFirmwareUpgradeAllowed},
      {kNCSI, kNotNcsi, &FilterDevices::isNCSIValidForDevice},
      {kISCSI, kNotIscsi, &FilterDevices::isISCSIValidForDevice},
      {kDump, kNotDump, &FilterDevices::isDumpValidForDevice},
      {kL2T, kNotMpn, &FilterDevices::isL2TValidForDevice},
      {kMPN, kNotMpn, &FilterDevices::isMPNValidForDevice},
      {kMFW, kNoImageType, &FilterDevices::isMFWValidForDevice},
      {kFCOE, kNotFcoe, &FilterDevices::isFCOEValidForDevice},
      {kVPD, kNotMpn, &FilterDevices::isVPDValidForDevice},
      {kOrbn, kMaskExcludesChip, &FilterDevices::isOrbnValidForDevice},
      {kWCM, kNotWcm, &FilterDevices::isWCMValidForDevice},
      {kWBI, kNotWbi, &FilterDevices::isWBIValidForDevice},
  };
  if (mFileType == kPHY) return true;
  for (const Row &r : kRows) {
    if (r.type != mFileType) continue;
    devices.clear();
    if ((this->*r.check)(0)) devices.push_back(0);
    return true;
  }
  return false;
}

// Asks the PLDM reader if it accepts the file for this board, else the monolithic reader. On 86531
// the version is moved up one byte, so 0x070C becomes 0x070C00.
bool FilterDevices::getWBIVersionAndDate(U32 &version, U32 &date) {
  const U32 fam = family();
  if (fam != kNicType86531 && fam != kNicType867xx) return fail(kNotWbi);
  const U32 vid = (U32)toe_get_long_or(mInterp, "VID", 0), did = (U32)toe_get_long_or(mInterp, "DID", 0),
            svid = (U32)toe_get_long_or(mInterp, "SVID", 0), ssid = (U32)toe_get_long_or(mInterp, "SSID", 0);
  PldmHeader pldm(mFileName);
  if (pldm.IsValidPldmFileForDevice((u16)vid, (u16)did, (u16)svid, (u16)ssid))
    pldm.GetVersionAndDate(version, date);
  else
    FWUpgLib_Internal::MonolithicImage(mFileName, vid, did, svid, ssid).getVersionAndDate(version, date);
  if (fam == kNicType86531) version <<= 8;
  mStatus = 0;
  return true;
}

namespace {
// Packs the three numbers so that plain integer comparison orders versions: "MFW1 7.10.20" becomes
// 0x070A0014. The order holds while the second number stays below 256 and the third below 65536.
bool mfwVersion(const char *text, U32 *v) {
  unsigned a = 0, b = 0, c = 0;
  if (sscanf(text, "MFW1 %u.%u.%u", &a, &b, &c) != 3) return false;
  *v = a << 24 | b << 16 | c;
  return true;
}
}  // namespace

// Returns false only if the file is shown to be newer than the adapter's firmware. An equal
// version, a short file, a failed driver call and text that does not parse all count as a
// downgrade.
bool FilterDevices::isMFWDowngrade() {
  if (!has(124, 16)) return true;
  const std::string file = swappedText(124, 4);
  ZV_FW_INFO_86531 info;
  memset(&info, 0, sizeof info);
  info.version = 11;
  U32 fileVersion = 0, nvmVersion = 0;
  if (ZVmapiGet86531FwInfo(g_AdapterInfoEx.adap_info.handle, &info) != 0) return true;
  info.bc2_ver[sizeof info.bc2_ver - 1] = 0;
  if (!mfwVersion(file.c_str(), &fileVersion) || !mfwVersion(reinterpret_cast<char *>(info.bc2_ver), &nvmVersion)) return true;
  return fileVersion <= nvmVersion;
}

// Goes through the 16 directory entries, 12 bytes each from byte 20, to one that points to an
// extended directory, then through that to the entry 0xE0000003. The version is the word 60 bytes
// into that image. The entry count comes from the file, so the inner loop stops at 64.
bool FilterDevices::extractMFGKITVersion(U32 &version) {
  for (U32 k = 0; k < 16; ++k) {
    const U32 e = 20 + 12 * k;
    if (!has(e, 12) || (word(e + 4) & kB3Mask) != 0xE0000000u) continue;
    const U32 dir = word(e + 8), count = word(dir);
    for (U32 j = 0; j < count && j < 64; ++j) {
      const U32 x = dir + 12 + 12 * j;
      if (!has(x, 12) || (word(x + 4) & kB3Mask) != 0xE0000003u) continue;
      const U32 at = word(x + 8) + 60;
      if (!has(at, 4)) return false;
      version = word(at);
      return true;
    }
  }
  return false;
}

// ---------------------------------------------------------------- dump checks

bool FilterDevices::isDirEntryThereInFile(U32 type) {
  for (U32 k = 0; k < 16; ++k)
    if (has(24 + 12 * k, 4) && (dumpWord(24 + 12 * k) & kB3Mask) == type) return true;
  return false;
}

// Makes sure that the main directory and each extended one it names lie inside the dump. The 212
// bytes are 20 plus 16 entries of 12.
bool FilterDevices::dumpDirectoriesWithin() const {
  if (!has(0, 212)) return false;
  for (U32 k = 0; k < 16; ++k) {
    if ((dumpWord(24 + 12 * k) & kB3Mask) != 0xE0000000u) continue;
    const U32 dir = dumpWord(28 + 12 * k);
    if (!has(dir, 8)) return false;
    // Capped at 64, which also keeps 12 * count at 768 or less, so a wild count cannot overflow
    // the product.
    const U32 count = dumpWord(dir) < 64 ? dumpWord(dir) : 64;
    if (!has(dir + 8, 12 * count)) return false;
  }
  return true;
}

// Where the identity words lie depends on the chip, and on 0x7419 also on the port. For other
// chips both come back as 0, so a caller must not read 0 as proof of an empty dump without
// checking the chip.
void FilterDevices::dumpIdentity(U32 *first, U32 *second) const {
  U32 at = 0;
  switch (chipNumber()) {
    case 0x7412:
    case 0x7416: at = 0x104; break;
    case 0x7419: at = g_OrbnAdapterInfoEx.port_id == 0 ? 0x154 : 0x1A8; break;
    default: break;
  }
  *first = at ? dumpWord(at) : 0;
  *second = at ? dumpWord(at + 4) : 0;
}

bool FilterDevices::isValidDumpFile() {
  if (dumpWord(0) != kImageMagic || !dumpDirectoriesWithin()) return fail(kNotDump);
  const U32 fam = family();
  if (fam == kNicType7412) {
    // The identity words and the feature word lie below byte 432.
    if (!has(0, 432)) return fail(kNotDump);
    U32 first = 0, second = 0;
    dumpIdentity(&first, &second);
    const U32 chip = chipNumber();
    if ((chip == 0x7412 || chip == 0x7416 || chip == 0x7419) && first == 0 && second == 0) return fail(kNotDump);
  }
  if (fam != kNicType86531) return true;
  U32 offset = 0;
  if (gpIFwUpgLx2->get_86531_NVM_offset(mNvm, 1, &offset) != 0) return fail(kNotDump);
  // The board words read from the dump run to its multi-function id, 52 bytes on.
  if (!has(offset, 56)) return fail(kNotDump);
  return dumpWord(offset) != 0 || dumpWord(offset + 4) != 0 ? true : fail(kNotDump);
}

bool FilterDevices::adapterHas(U32 type) {
  U32 index = 0;
  return gpIFwUpgLx2->nvm_find_dir_entry_internal(mNvm, type, &index) == 0;
}

// True when adapter and dump both have the image or both lack it, so that restoring the dump
// neither adds nor removes a feature.
bool FilterDevices::presenceMatch(U32 type) { return adapterHas(type) == isDirEntryThereInFile(type); }

bool FilterDevices::doWBAMatch() {
  if (family() == kNicType7412) return presenceMatch(0x10000000u);
  // The dg_ match calls answer 1 for a match, unlike the directory searches with their 0 for
  // success.
  if (family() == kNicType86531) return gpIFwUpgLx2->dg_doWBAMatch(mNvm, mBuffer) == 1;
  return false;
}

bool FilterDevices::doNCSIMatch() {
  if (family() == kNicType7412) return presenceMatch(0x40000000u);
  if (family() == kNicType86531) return gpIFwUpgLx2->dg_doNCSIMatch(mNvm, mBuffer) == 1;
  return false;
}

bool FilterDevices::doYMPMatch() { return presenceMatch(0x30000000u); }

bool FilterDevices::doIPMIMatch() {
  return presenceMatch(0x70000000u) && presenceMatch(0x80000000u) && presenceMatch(0x90000000u);
}

// The exception for a dump that adds iSCSI boot returns at once and does not compare the other two
// iSCSI images.
bool FilterDevices::doISCSIMatch() {
  const bool nvm = adapterHas(0xD0000000u), file = isDirEntryThereInFile(0xD0000000u);
  // A board that may take iSCSI boot gets it back from a dump that has it.
  if (!nvm && file && g_Vrn2Helper.CanIbAddedForThisDevice()) return true;
  return nvm == file && presenceMatch(0xC0000000u) && presenceMatch(0xB0000000u);
}

bool FilterDevices::doWCMMatch() {
  if (family() == kNicType7412) return presenceMatch(0x40000001u);
  if (family() == kNicType86531) return gpIFwUpgLx2->dg_doImageTypeMatch(mNvm, mBuffer, 0x90800003u) == 1;
  return false;
}

bool FilterDevices::doFCOEMatch() {
  // There is nothing to compare on this family, so the step must not hold up the list of matches.
  if (family() == kNicType7412) return true;
  if (family() == kNicType86531) return gpIFwUpgLx2->dg_doFCOEMatch(mNvm, mBuffer) == 1;
  return false;
}

bool FilterDevices::IsGlarnMediaTypeFiber(U32 deviceId) {
  return deviceId == 0x16AA || deviceId == 0x16AC || deviceId == 0x163A;
}

// Compares the media of dump and board: the lowest bit of byte 292 must agree with the adapter's
// NVRAM, and a fibre device id in the dump must go with a SERDES board. The 86531 family skips
// this.
bool FilterDevices::doImageTypesMatch() {
  if (family() == kNicType86531) return true;
  U32 first = 0, second = 0;
  if (chipNumber() == 0x7419)
    dumpIdentity(&first, &second);
  else
    first = dumpWord(0x104);
  const bool fiber = IsGlarnMediaTypeFiber(first & 0xFFFFu);
  U32 nvm[10] = {0};
  if (!mNvm.m_td_read_nv_mem_blk ||
      mNvm.m_td_read_nv_mem_blk(gpToolHlp->mSelectedDevice, 268, sizeof nvm, nvm, false) != 0)
    return false;
  const std::string phy = phyType(mInterp);
  if (phy != "SERDES" && phy != "COPPER") return false;
  // The read began at byte 268, so byte 292 of the NVRAM is byte 24 of the 40 read.
  const U8 adapterFeature = reinterpret_cast<const U8 *>(nvm)[292 - 268];
  return has(292, 1) && (mBuffer[292] & 1) == (adapterFeature & 1) && fiber == (phy == "SERDES");
}

// Runs the comparisons in order and stops at the first that fails, whose code goes into mStatus;
// later differences are not reported.
bool FilterDevices::doImagesMatchWithDumpFile() {
  if (mFileType != kDump) return fail(kNotDump);
  const struct {
    bool (FilterDevices::*match)();
    U32 code;
  } kMatches[] = {{&FilterDevices::doWBAMatch, 81},   {&FilterDevices::doYMPMatch, 82},
                  {&FilterDevices::doIPMIMatch, 83},  {&FilterDevices::doISCSIMatch, 84},
                  {&FilterDevices::doFCOEMatch, 116}, {&FilterDevices::doNCSIMatch, 114},
                  {&FilterDevices::doWCMMatch, 123},  {&FilterDevices::doImageTypesMatch, kPhyKindDiffers}};
  for (const auto &m : kMatches)
    if (!(this->*m.match)()) return fail(m.code);
  return true;
}

// Goes from the dump itself to the device: format first, so that the later reads stay in bounds,
// then the device id, the set of images and the size.
bool FilterDevices::isDumpValidForDevice(U32) {
  selectDevice();
  if (!isValidDumpFile()) return fail(kNotDump);
  const U32 device = g_AdapterInfoEx.device_id;
  switch (family()) {
    case kNicType7412: {
      U32 first = 0, second = 0;
      dumpIdentity(&first, &second);
      if ((first & 0xFFFFu) != device) return fail(kIdentityDiffers);
      break;
    }
    case kNicType86531: {
      U32 pciId = 0, subId = 0, mfId = 0;
      if (gpIFwUpgLx2->get_86531_NVM_data(mNvm, 1, mBuffer, &pciId) != 0 ||
          gpIFwUpgLx2->get_86531_NVM_data(mNvm, 2, mBuffer, &subId) != 0 ||
          gpIFwUpgLx2->get_86531_NVM_data(mNvm, 4, mBuffer, &mfId) != 0) {
        g_Vrn2Helper.Output(1, "Failed to read NVRAM\n");
        return fail(kNotDump);
      }
      // Either id may carry the adapter's device id, since it may run as a plain or as a
      // multi-function device; the lower 16 bits are compared.
      if ((pciId & 0xFFFFu) != device && (mfId & 0xFFFFu) != device) return fail(kIdentityDiffers);
      break;
    }
    default: return fail(kNotForFamily);
  }
  // The failed comparison has already left its own code, so none is set here.
  if (!doImagesMatchWithDumpFile()) return false;
  // mSize is the size after the markers were removed, so dumps with and without markers are held
  // to the same figure.
  if (gpIFwUpgLx2->nvm_size(nvm_interface_internal(mInterp, nullptr)) != mSize) return fail(kWrongDumpSize);
  return true;
}

}  // namespace FwupgLx2CMPI
