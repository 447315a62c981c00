// The image/device compatibility filter of the bridge: an image file read once (or taken from
// the process's buffer cache), checked against what its upgrade option says it is, then
// against the selected adapter (g_AdapterInfoEx / g_OrbnAdapterInfoEx): chip-support mask,
// PHY kind, directory presence, family gates; NVRAM dumps against the adapter they would
// restore. Every check leaves the reason of a refusal in mStatus (an upgrade result code).
// No check reads a byte outside the file.
#ifndef FILTER_DEVICES_H
#define FILTER_DEVICES_H

#include <tcl.h>

#include <map>
#include <string>
#include <vector>

#include "NvmInterface.h"
#include "OrbnStringT.h"
#include "OrbnTypes.h"

namespace FwupgLx2CMPI {

// The image type of an upgrade option word.
enum eFwFileType : U32 {
  kBootCode = 0,
  kWBA = 1,
  kIPMI = 2,
  kYMP = 3,
  kNCSI = 4,
  kISCSI = 5,
  kDump = 6,
  kPHY = 7,
  kL2T = 8,
  kMPN = 9,
  kMFW = 10,
  kFCOE = 11,
  kVPD = 12,
  kOrbn = 13,  // an object that needs no file
  kWCM = 14,
  kWBI = 15,
  kInitHw = 16,
  kIscsiCfg = 18,
  kFcoeCfg = 19,
  kPK = 20,
  kRecovery = 21,
  kMeta = 22,
  kPldm = 23,
  kPhyNq = 24,  // the PHY firmware of a multi-boot image's PHYNQ region
  kUnknown = 25,
};

// The type of an option word, without regard to case; kUnknown for any other word.
eFwFileType GetFwFileType(const OrbnStringT<char> &word);

// A dump's words in host order for the checks, and back in file order when it goes.
class SwapBufHelp {
 public:
  SwapBufHelp(char *buffer, U32 size, bool swap);
  ~SwapBufHelp();
  SwapBufHelp(const SwapBufHelp &) = delete;
  SwapBufHelp &operator=(const SwapBufHelp &) = delete;

 private:
  U32 *mBuffer;
  U32 mSize;
  bool mSwapped;
};

// Strips the 8-byte trailers of 264-byte serial-flash pages in place: 1, or 0 when no
// scratch copy can be made.
int atmel_8B_strip(U8 *buffer, U32 size, U32 *newSize);

class FilterDevices {
 public:
  // Reads and validates the file for its type; mValid tells, mStatus why not. Type 25 with
  // no file serves only isDirEntryThere. Every caller passes false for share.
  FilterDevices(Tcl_Interp *interp, const char *fileName, U32 type, bool useSharedBuffers);
  ~FilterDevices();
  FilterDevices(const FilterDevices &) = delete;
  FilterDevices &operator=(const FilterDevices &) = delete;

  bool Validate();
  bool isValidImageFormat(U32 &imageType);

  // File checks.
  bool isValidBootCodeFile();
  bool isValidWBAFile();
  bool isValidIPMIFile();
  bool isValidYMPFile();
  bool isValidNCSIFile();
  bool isNCSIFileFormat2();
  bool isValidISCSIFile();
  bool isValidDumpFile();
  bool isValidPhyFile();
  bool isValidL2TFile();
  bool isValidMPNFile() { return true; }
  bool isValidMFWFile();
  bool isValidFCOEFile();
  bool isValidVPDFile() { return true; }
  bool isValidWCMFile();
  bool isValidWBIFile();
  bool isB2orB3ImageFile();
  bool isValidCLPFile();

  // Device checks; device is the selected device index (always 0).
  bool isFirmwareUpgradeAllowed(U32 device);
  bool isDirEntryThere(U32 dirType);
  bool hasIscsiCprgForCurrentDevice();
  bool hasFcoeCprgForCurrentDevice();
  bool isBootCodeValidForDevice(U32 device);
  bool isWBAValidForDevice(U32 device);
  bool isISCSIValidForDevice(U32 device);
  bool isFCOEValidForDevice(U32 device);
  bool isNCSIValidForDevice(U32 device);
  bool isMFWValidForDevice(U32 device);
  bool isL2TValidForDevice(U32 device);
  bool isPHYValidForDevice(U32 port);
  bool isMPNValidForDevice(U32 device);
  bool isVPDValidForDevice(U32 device);
  bool isWCMValidForDevice(U32 device);
  bool isHWInitValidForDevice(U32 device);
  bool isWBIValidForDevice(U32 device);
  bool isOrbnValidForDevice(U32 device);
  U32 GetExtPhyType(U32 port, U32 which);
  bool CheckExtPhyType(U32 port, U32 type);

  // The selected device when its type's check holds for it (the list holds no other).
  bool getDevices(std::vector<U32> &devices);
  bool getWBIVersionAndDate(U32 &version, U32 &date);
  bool isMFWDowngrade();
  bool extractMFGKITVersion(U32 &version);

  // Dump checks.
  bool isDirEntryThereInFile(U32 type);
  bool doWBAMatch();
  bool doYMPMatch();
  bool doIPMIMatch();
  bool doISCSIMatch();
  bool doFCOEMatch();
  bool doNCSIMatch();
  bool doWCMMatch();
  bool doImageTypesMatch();
  bool doImagesMatchWithDumpFile();
  static bool IsGlarnMediaTypeFiber(U32 deviceId);
  bool isDumpValidForDevice(U32 device);

  static void FreeFwUpgBuffers();

  // The last refusal's upgrade result code, 0 while nothing was refused.
  U32 mStatus;
  char mFileName[512];
  bool mValid;
  U8 *mBuffer;  // the file and 4 spare zero bytes
  U32 mSize;    // rounded up to whole words; a dump's once its trailers are stripped
  U32 mFileSize;  // the file's own length
  Tcl_Interp *mInterp;
  NVM_INTERFACE mNvm;
  eFwFileType mFileType;
  SwapBufHelp *mSwapHelper;
  bool mUseSharedBuffers;

  // The process's file buffers by file name, and the files' own sizes.
  static std::map<std::string, U8 *> AllFwBuffers;
  static std::map<std::string, U32> AllFwBufferSizes;

 private:
  U32 family() const;
  U32 chipNumber() const;
  void selectDevice();
  bool fail(U32 code);
  // The file's image type is one of these, else code.
  bool imageTypeAmong(const U32 (&types)[3], U32 code);
  bool has(U32 offset, U32 bytes) const;
  U32 word(U32 offset) const;  // little-endian U32 of the file (0 past its end)
  // The text in `words` byte-swapped words from offset (a version text), up to its first NUL.
  std::string swappedText(U32 offset, U32 words) const;
  U32 dumpWord(U32 offset) const;  // a dump's word, in host order after the swap
  bool adapterHas(U32 type);
  bool presenceMatch(U32 type);
  // The identity words of the dump for the adapter's chip and port (family 4).
  void dumpIdentity(U32 *first, U32 *second) const;
  // Whether the dump holds its directories (and its extended one) within its bytes.
  bool dumpDirectoriesWithin() const;
};

}  // namespace FwupgLx2CMPI

#endif
