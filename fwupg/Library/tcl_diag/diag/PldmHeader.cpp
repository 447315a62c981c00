/*
 * Keeps the head and the device id records of a firmware package in memory and judges the package
 * from that copy. Parsing runs on the first validity check, and the device match, version, offset
 * and extraction all pass through that check. The embedded image is taken as everything from
 * pkg_hdr_size to the end of the file, so extraction opens the file again and copies from there.
 */
#include "PldmHeader.h"

#include <stdio.h>
#include <string.h>
#include <sys/stat.h>

#include <new>

#include "fwupg_files.h"
#include "zvos.h"

const u8 PLDM_PKG_ID[16] = {0xF0, 0x18, 0x87, 0x8C, 0xCB, 0x7D, 0x49, 0x43,
                            0x98, 0x00, 0xA0, 0x2F, 0x05, 0x9A, 0xCA, 0x02};

namespace {
const u32 kHeadSize = sizeof(pldm_fw_update_hdr_stc);          // 53
const u32 kRecordSize = sizeof(pldm_fw_device_id_record_area_stc);  // 52
const u32 kTrailer = 44;  // component information and header checksum, not read
}  // namespace

PldmHeader::PldmHeader(const char *path)
    : mFileName(), mHeader(), mDeviceRecords(nullptr), mRecordBytes(0), mIsinitialized(0), mFileSize(0), mVersion() {
  if (path) snprintf(mFileName, sizeof mFileName, "%s", path);
}

PldmHeader::~PldmHeader() { delete[] mDeviceRecords; }

u32 PldmHeader::GetFileSize() const {
  struct stat st;
  if (!mFileName[0] || zvos_stat(mFileName, &st) != 0 || st.st_size > 0xFFFFFFFF) return 0;
  return (u32)st.st_size;
}

u32 PldmHeader::ParsePldmFileHeader() {
  int fd = fwupg_open_input(mFileName);
  if (fd < 0) return 159;
  memset(&mHeader, 0, sizeof mHeader);
  // A short read clears the head again, so the identifier comparison in IsValidPldmFile fails
  // instead of judging half a header.
  if (fwupg_read_fd(fd, &mHeader, kHeadSize) != (long)kHeadSize) memset(&mHeader, 0, sizeof mHeader);
  delete[] mDeviceRecords;
  mDeviceRecords = nullptr;
  mRecordBytes = 0;
  if (mHeader.pkg_hdr_size > kHeadSize + kTrailer) {
    // The records lie between the head and the 44 trailing bytes: pkg_hdr_size 201 leaves 201 - 53
    // - 44 = 104 bytes, two records of 52. The test above keeps the subtraction from wrapping.
    const u32 area = mHeader.pkg_hdr_size - kHeadSize - kTrailer;
    mDeviceRecords = new (std::nothrow) u8[area]();
    if (mDeviceRecords) {
      long got = fwupg_read_fd(fd, mDeviceRecords, area);
      mRecordBytes = got > 0 ? (u32)got : 0;
    }
  }
  struct stat st;
  mFileSize = zvos_fstat(fd, &st) == 0 && st.st_size <= 0xFFFFFFFF ? (u32)st.st_size : 0;
  zvos_close(fd);
  mIsinitialized = 1;
  return 0;
}

bool PldmHeader::IsValidPldmFile() {
  if (!mIsinitialized && ParsePldmFileHeader() != 0) return false;
  // Demanding a file longer than its header also gives ExtractWbiImage a size of at least one
  // byte.
  return mIsinitialized && mFileSize > mHeader.pkg_hdr_size && memcmp(mHeader.pkg_hdr_identifier, PLDM_PKG_ID, 16) == 0 &&
         mHeader.pkg_hdr_format_revision == 1 && mHeader.pkg_hdr_size >= kHeadSize &&
         mHeader.device_id_record_count != 0;
}

bool PldmHeader::IsValidPldmFileForDevice(u16 vid, u16 did, u16 svid, u16 ssid) {
  if (!IsValidPldmFile()) return false;
  static const u16 kTypes[4] = {PLDM_DESC_TYPE_VENDOR_ID, PLDM_DESC_TYPE_DEVICE_ID, PLDM_DESC_TYPE_SUB_VENDOR_ID,
                                PLDM_DESC_TYPE_SUB_DEVICE_ID};
  const u16 want[4] = {vid, did, svid, ssid};
  for (u32 i = 0; i < mHeader.device_id_record_count; ++i) {
    // A record outside the record area (or past the end of the file) matches nothing.
    if ((u64)kRecordSize * (i + 1) > mRecordBytes) break;
    pldm_fw_device_id_record_area_stc r;
    memcpy(&r, mDeviceRecords + (size_t)kRecordSize * i, sizeof r);
    bool match = true;
    // A descriptor of another type counts as id 0, so it matches when the caller wants 0 there and
    // fails otherwise.
    for (int k = 0; k < 4 && match; ++k) match = (r.desc[k].type == kTypes[k] ? r.desc[k].value : 0) == want[k];
    if (match) return true;
  }
  return false;
}

const char *PldmHeader::GetPldmVersion() {
  if (!IsValidPldmFile()) return nullptr;
  // The field may fill all 16 bytes without a terminator, so mVersion has a seventeenth byte for
  // it.
  memcpy(mVersion, mHeader.pkg_version_string, 16);
  mVersion[16] = '\0';
  return mVersion;
}

u32 PldmHeader::GetVersionAndDate(u32 &version, u32 &date) {
  const char *text = GetPldmVersion();
  if (!text || !*text) {
    version = 0;
  } else {
    unsigned a = 0, b = 0, c = 0;
    // Parts absent from the text stay 0 and each part is cut to eight bits: "14.2.7" gives
    // 0x0E0207.
    if (sscanf(text, "%u.%u.%u", &a, &b, &c) >= 1) version = (a & 0xFF) << 16 | (b & 0xFF) << 8 | (c & 0xFF);
  }
  const timestamp104_stc &t = mHeader.pkg_release_date_and_time;
  // The year takes the low 16 bits: 15 March 2021 becomes 0x030F07E5.
  date = (u32)t.month << 24 | (u32)t.day_in_month << 16 | t.year;
  return 0;
}

bool PldmHeader::GetWbiOffset(u32 &offset) {
  if (!IsValidPldmFile()) return false;
  offset = mHeader.pkg_hdr_size;
  return true;
}

u32 PldmHeader::ExtractWbiImage(const char *outPath, std::string *written) {
  if (written) written->clear();
  if (!outPath || !*outPath) return 2;
  if (!IsValidPldmFile()) return 168;
  const char *slash = strrchr(outPath, '/');
  const std::string base = slash ? slash + 1 : outPath;
  int in = fwupg_open_input(mFileName);
  if (in < 0) return 159;
  const u32 size = mFileSize - mHeader.pkg_hdr_size;
  u8 *data = new (std::nothrow) u8[size];
  if (!data) {
    zvos_close(in);
    return 34;
  }
  long got = -1;
  if (lseek(in, mHeader.pkg_hdr_size, SEEK_SET) == (off_t)mHeader.pkg_hdr_size) got = fwupg_read_fd(in, data, size);
  zvos_close(in);
  int out = -1;
  const std::string path = fwupg_private_file(base, &out);
  if (out < 0) {
    delete[] data;
    return 159;
  }
  if (got > 0) fwupg_write_fd(out, data, (size_t)got);
  zvos_close(out);
  delete[] data;
  if (written) *written = path;
  return 0;
}
