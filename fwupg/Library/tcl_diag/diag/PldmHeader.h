// A PLDM firmware-update package (header format revision 1) whose one component is a
// multi-boot image: whether a file is one, whether it is meant for an adapter (the PCI ids
// of its device identification records), its version and release date, and the copy of the
// embedded image into the request's private folder. Little-endian, fixed layout.
#ifndef PLDM_HEADER_H
#define PLDM_HEADER_H

#include <stddef.h>

#include <string>

#include "NvmInterface.h"

#pragma pack(push, 1)
typedef struct _timestamp104_stc {
  int16_t UTC_offset_in_minutes;
  u8 usec_in_seconds[3];
  u8 sec_in_minute;
  u8 min_in_hour;
  u8 hour_in_day;
  u8 day_in_month;
  u8 month;
  u16 year;
  u8 resolutions;  // time resolution and UTC resolution, four bits each
} timestamp104_stc;

typedef struct _pldm_fw_update_hdr_stc {
  u8 pkg_hdr_identifier[16];
  u8 pkg_hdr_format_revision;
  u16 pkg_hdr_size;
  timestamp104_stc pkg_release_date_and_time;
  u16 comp_bitmap_bit_length;
  u8 pkg_version_string_type;
  u8 pkg_version_string_length;
  u8 pkg_version_string[16];
  u8 device_id_record_count;
} pldm_fw_update_hdr_stc;

typedef struct _pldm_pci_desc_stc {
  u16 type;
  u16 len;
  u16 value;
} pldm_pci_desc_stc;

typedef struct _pldm_fw_device_id_record_area_stc {
  u16 record_len;
  u8 descriptor_count;
  u32 device_update_option_flags;
  u8 comp_img_set_ver_str_type;
  u8 comp_img_set_ver_str_len;
  u16 fw_device_pkg_data_len;
  u8 applicable_comp_bitmask;
  u8 comp_img_set_ver_str[16];
  pldm_pci_desc_stc desc[4];
} pldm_fw_device_id_record_area_stc;
#pragma pack(pop)
static_assert(sizeof(timestamp104_stc) == 13, "timestamp104");
static_assert(sizeof(pldm_fw_update_hdr_stc) == 53, "package header head");
static_assert(offsetof(pldm_fw_update_hdr_stc, pkg_version_string) == 36, "version string");
static_assert(sizeof(pldm_fw_device_id_record_area_stc) == 52, "device record");
static_assert(offsetof(pldm_fw_device_id_record_area_stc, desc) == 28, "descriptors");

enum {
  PLDM_DESC_IDX_VENDOR_ID = 0,
  PLDM_DESC_IDX_DEVICE_ID = 1,
  PLDM_DESC_IDX_SUB_VENDOR_ID = 2,
  PLDM_DESC_IDX_SUB_DEVICE_ID = 3,
};
// Descriptor types of the PCI ids.
enum : u16 {
  PLDM_DESC_TYPE_VENDOR_ID = 0x0000,
  PLDM_DESC_TYPE_DEVICE_ID = 0x0100,
  PLDM_DESC_TYPE_SUB_VENDOR_ID = 0x0101,
  PLDM_DESC_TYPE_SUB_DEVICE_ID = 0x0102,
};
extern const u8 PLDM_PKG_ID[16];

class PldmHeader {
 public:
  explicit PldmHeader(const char *path);
  ~PldmHeader();
  PldmHeader(const PldmHeader &) = delete;
  PldmHeader &operator=(const PldmHeader &) = delete;

  bool IsValidPldmFile();
  // 0, or 159 when the package cannot be opened.
  u32 ParsePldmFileHeader();
  u32 GetFileSize() const;
  bool IsValidPldmFileForDevice(u16 vid, u16 did, u16 svid, u16 ssid);
  // The version text of a valid package (at most 16 characters), else null.
  const char *GetPldmVersion();
  // version: major << 16 | minor << 8 | sub; date: month << 24 | day << 16 | year. 0.
  u32 GetVersionAndDate(u32 &version, u32 &date);
  bool GetWbiOffset(u32 &offset);
  // Copies the embedded image into a new file of the request's private folder named by
  // outPath's base name (its host path in *written): 0, 2 (no name), 168 (not a valid
  // package), 159 (package or output file cannot be opened), 34 (no memory).
  u32 ExtractWbiImage(const char *outPath, std::string *written = nullptr);

  static const u32 mMaxPath = 512;

 private:
  char mFileName[mMaxPath];
  pldm_fw_update_hdr_stc mHeader;
  u8 *mDeviceRecords;
  u32 mRecordBytes;  // bytes of the record area actually read
  u32 mIsinitialized;
  u32 mFileSize;
  char mVersion[17];
};

#endif
