// The multi-boot image (WBI): a table at the head of one file ("ZILT" header, region
// entries, a PCI-id matrix that says which regions apply to which board) and the region
// payloads. All fields are little-endian; the whole file sums to 0 in 16-bit words.
//
// MonolithicImage reads one file for one adapter: it validates the table, selects the
// regions of the adapter's matrix row, writes them as region files into the request's
// private folder with the command texts that upgrade them, hands out single payloads and
// fills the firmware-information records from the image. Nothing outside the file is read:
// a table, entry, matrix row or payload that runs past the end refuses the file (127).
#ifndef MONOLITHIC_IMAGE_H
#define MONOLITHIC_IMAGE_H

#include <stddef.h>

#include <map>
#include <string>
#include <vector>

#include "NvmInterface.h"
#include "zvmapi_config.h"

namespace FWUpgLib_Internal {

typedef u32 U32;
typedef u16 U16;
typedef u8 U8;
typedef u64 U64;

#pragma pack(push, 1)
typedef struct _ILT_Header_t {
  U8 signature[4];
  U16 tableVersion;
  U16 tableLength;
  U16 imageChecksum;
  U16 numOfEntries;
  U8 cardListExists;
  U8 versionMajor;
  U8 versionMinor;
  U8 versionSubMinor;
  U16 rev;
  U8 build_month;
  U8 build_date;
  U16 build_year;
  U8 reserved[10];
} ILT_Header_t;

typedef struct _ILT_Image_Entry_t {
  U32 regionType;
  U16 offsetLo;
  U16 offsetHi;
  U16 sizeLo;
  U16 sizeHi;
  U32 rev;
  U8 chipRev;
  U8 reserved[15];
} ILT_Image_Entry_t;

typedef struct _ILT_Pci_Id_Matrix_Header_t {
  U16 noCardTypeList;
  U16 reserved0;
  U32 reserved1;
} ILT_Pci_Id_Matrix_Header_t;

typedef struct _ILT_Pci_Id_Matrix_Entry_t {
  U16 vendorID;
  U16 deviceID;
  U16 subSystemVID;
  U16 subSystemDID;
  U32 SupportBitMask;
  U16 ChipVersion;
  U16 BitMask_Ex;
} ILT_Pci_Id_Matrix_Entry_t;
#pragma pack(pop)
static_assert(sizeof(ILT_Header_t) == 32, "ILT header");
static_assert(sizeof(ILT_Image_Entry_t) == 32, "ILT entry");
static_assert(sizeof(ILT_Pci_Id_Matrix_Header_t) == 8, "matrix header");
static_assert(sizeof(ILT_Pci_Id_Matrix_Entry_t) == 16, "matrix row");
static_assert(offsetof(ILT_Pci_Id_Matrix_Entry_t, SupportBitMask) == 8, "support mask");
static_assert(offsetof(ILT_Pci_Id_Matrix_Entry_t, BitMask_Ex) == 14, "extended mask");

// Region tags.
enum : U32 {
  ILT_REGION_WBA = 0x61627700u,
  ILT_REGION_MFW = 0x3177666Du,
  ILT_REGION_L2T = 0x74326C00u,
  ILT_REGION_WCM = 0x6d637700u,
  ILT_REGION_IBOOT = 0x62690000u,
  ILT_REGION_FBOOT = 0x62656600u,
  ILT_REGION_PHY = 0x79687000u,
  ILT_REGION_INIT_HW = 0x74697768u,
  ILT_REGION_META = 0x6174656Du,
  ILT_REGION_NVM_CFG = 0x6766636Eu,
  ILT_REGION_PK = 0x69758580u,
  ILT_REGION_PLDM = 0x4D444C5Du,
  ILT_REGION_PHYNQ = 0x70897280u,
};

// One region kind: its tag, the base name of its region file and the start of the command
// that upgrades it (the file path follows).
struct FwInfo {
  U32 signature;
  const char *name;
  const char *cmd;
  // Suffix counter of duplicate region names, for the whole process.
  static U32 num;
};
#define FW_INFO_LIST_ROWS 14u
extern const FwInfo gFwInfoList[FW_INFO_LIST_ROWS];

// True when count is 0 or the wrap-around sum of count little-endian 16-bit words is 0.
bool HLPR_Validate_Sum16(const U8 *words, U32 count);
U16 HLPR_Sum16(const U8 *words, U32 count);

// One file in memory. A file that cannot be opened or read leaves it invalid and empty.
class ImageData {
 public:
  explicit ImageData(const char *fileName);
  ~ImageData();
  ImageData(const ImageData &) = delete;
  ImageData &operator=(const ImageData &) = delete;

  bool mValid;
  U32 mSize;
  U8 *mData;
};

class ILTHeader {
 public:
  explicit ILTHeader(ImageData *image);
  void parseHeader();
  bool validate();
  bool validateSignature();
  bool validateIltVersionFmt();
  bool validateIltChecksum();

  bool isValidHeader() const { return misValidHeader; }
  U32 getErrorCode() const { return merrorCode; }
  U32 getIltHeaderLength() const { return sizeof(ILT_Header_t); }
  U16 getTableLength() const { return mILTHeader.tableLength; }
  U16 getTableVersion() const { return mILTHeader.tableVersion; }
  U8 getPciIdMatrixExists() const { return mILTHeader.cardListExists; }
  U16 getNumOfImageEntries() const { return mILTHeader.numOfEntries; }
  U8 getMajorVersion() const { return mILTHeader.versionMajor; }
  U8 getMinorVersion() const { return mILTHeader.versionMinor; }
  U8 getSubMinorVersion() const { return mILTHeader.versionSubMinor; }
  U32 getVersion() const;
  // "%d.%d.%d" / "%02d/%02d/%04d" into buffer when it is given and length is 6 or more.
  char *getFormatedVersion(char *buffer, U32 length) const;
  char *getFormatedDate(char *buffer, U32 length) const;
  // month << 24 | day << 16 | the year with its two bytes exchanged.
  U32 getIltBuildDate() const;

 private:
  ILT_Header_t mILTHeader;
  ImageData *mIltImage;
  bool misValidHeader;
  U8 mIltSignature[4];
  U16 mTableVersion;
  U32 merrorCode;
};

class ILTEntry {
 public:
  ILTEntry();
  ILTEntry(const U8 *bytes, U32 imageSize);
  void parse(const U8 *bytes, U32 imageSize);
  bool validate();
  bool validateRegionType();
  bool validateChipRev() { return true; }

  bool isValidImageEntry() const { return misValidRegion; }
  U32 getRegionType() const { return mILTEntry.regionType; }
  U32 getImageOffset() const { return (U32)mILTEntry.offsetHi << 16 | mILTEntry.offsetLo; }
  U32 getImageLength() const { return (U32)mILTEntry.sizeHi << 16 | mILTEntry.sizeLo; }
  ILT_Image_Entry_t getRegion() const { return mILTEntry; }

  // The first row of gFwInfoList with that tag, else the default (empty) row.
  static FwInfo getFwInfoFromKey(U32 tag);

  // The version text of a region payload of length bytes (text: at least textSize bytes,
  // cleared first). Bytes outside the payload are never read: a version whose bytes lie
  // past its end stays empty. The address is not used.
  static void read_fw_version_b4(U32 nicType, U32 tag, U32 address, const U8 *payload, U32 length, char *text,
                                 U32 textSize);
  // The option-ROM chain of a boot-agent payload: "kind version" texts joined by ";".
  static int get_romimg_vers_b4(U32 nicType, U32 address, const U8 *payload, U32 length, char *text,
                                U32 textSize);
  // The PE image version of the EFI ROM at start (length bytes): 0, or 2 for an image that
  // is not one (messages on standard output).
  static int get_new_efi_version_b4(U32 nicType, U32 address, const U8 *payload, U32 start, U32 length,
                                    U32 *version);
  // Copies byteCount / 4 words from payload + offset: 2 for a null payload, else 0.
  static int image_read_b4(U32 address, const U8 *payload, U32 offset, U32 *out, U32 byteCount);

 private:
  ILT_Image_Entry_t mILTEntry;
  bool misValidRegion;
};

typedef ILT_Pci_Id_Matrix_Entry_t PciMatrix;

class ILTPciMartix {
 public:
  ILTPciMartix();
  // Rows from bytes (available bytes of the file from the matrix on); the adapter's row is
  // the last one equal to its four ids. False when the matrix runs past those bytes.
  bool parsePciMatrix(const U8 *bytes, U32 available, U32 vid, U32 did, U32 svid, U32 sdid);
  bool isValidForAdapter() const { return mPciEntryIndex != 0xFFFFFFFFu; }
  U32 getPciIdMatrixSize() const { return mSize; }
  U64 getSupportBitMask(U32 tableVersion) const;
  U32 getSupportBitMask() const;
  U32 getNumberOfEntries() const { return mPciMatrixHeader.noCardTypeList; }
  bool isPciEntryPresent(U32 vid, U32 did, U32 svid, U32 sdid) const;

 private:
  ILT_Pci_Id_Matrix_Header_t mPciMatrixHeader;
  std::vector<PciMatrix> mPciMatrix;
  U32 mSize;
  U32 mPciEntryIndex;
};

typedef std::map<U64, ILTEntry> EntryMap;
typedef std::vector<std::string> FwUpgradeCmds;

class MonolithicImage {
 public:
  MonolithicImage(const char *imageName, U32 vid, U32 did, U32 svid, U32 sdid);
  explicit MonolithicImage(const char *imageName);

  // 0 when usable for the adapter; 126 or 164 (header), 127 (table length, or a table or
  // payload past the end of the file) or 16 (the adapter is not in the matrix).
  U32 isValidImage() const;
  void getVersionAndDate(U32 &version, U32 &date) const;
  U32 getVersion() const { return mIltHeader.getVersion(); }
  char *getFormatedVersion(char *buffer, U32 length) const { return mIltHeader.getFormatedVersion(buffer, length); }
  char *getFormatedDate(char *buffer, U32 length) const { return mIltHeader.getFormatedDate(buffer, length); }
  bool validateVersion(U32 nvmVersion) const { return getVersion() > nvmVersion; }
  U32 getRegionType(U64 key) const;
  bool isPkPresentInWBI() const { return pk_idx >= 0; }

  // The number of region commands; the region files and commands are built while it is 0.
  U32 getNumImagesToUpgrade();
  std::string getImageAtIndex(int index) const;
  std::string nvmTranslation() const { return mNvmTranslation; }
  int reshuffle_order(bool mfwFirst);
  // A new byte array (the caller's, released with delete[]) with the payload of the first
  // applicable region whose name contains name: 0, 126 (image not usable), 30 (no region).
  U32 GetFwBuffer(const char *name, U8 **buffer, U32 *size) const;
  void DeleteAllFiles();
  void DeleteFwFile(const std::string &fileName);
  const std::vector<std::string> &fileList() const { return mFwFileList; }

  // 2 for a null record, else 0.
  U32 get86531FwInfo(ZV_FW_INFO_86531 *info, U32 nicType) const;
  U32 get867XXFwInfo(ZV_FW_INFO_867XX_EX *info, U32 nicType) const;

 private:
  void parse(bool needIds);
  U64 supportMask() const;
  void ConstructFwFiles();
  // The payload of an entry, or null when it lies past the end of the file.
  const U8 *payload(const ILTEntry &e) const;
  // The version text of the entry at table index i, the reader given the payload from skip
  // bytes on; false when index i has no valid entry.
  bool entryVersion(U32 i, U32 nicType, U32 skip, U32 *tag, char *text, U32 textSize) const;

  ImageData mILTImage;
  U32 mIltImageSize;
  U32 mvid, mdid, msvid, msdid;
  ILTHeader mIltHeader;
  EntryMap mEntryMap;
  FwUpgradeCmds mFwUpgradeCmds;
  std::string mNvmTranslation;
  std::vector<std::string> mFwFileList;
  std::string mFwPath;
  ILTPciMartix mPciMatrix;
  U32 mSizeIltHeader;
  U32 mSizeImageEntries;
  U32 mSizePciIdMatrix;
  bool isValid;
  bool mTruncated;
  int pk_idx, mfw_idx;
};

}  // namespace FWUpgLib_Internal

#endif
