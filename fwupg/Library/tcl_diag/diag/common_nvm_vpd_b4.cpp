// 867xx VPD reading, display and programming.
#include "common_nvm_vpd_b4.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <string>

#include "FwUpgErrCodes.h"
#include "FwUpgLib.h"
#include "FwUpgLx2.h"
#include "PlryDebug.h"
#include "common_nvm_dir_b4.h"
#include "common_nvm_manager.h"
#include "common_nvm_tcl.h"
#include "common_nvm_upgrade_b4.h"

namespace {

// Largest image, 65536 bytes, for which a host buffer is allocated when the VPD is read from NVM.
// An image of exactly this size is still accepted.
const u32 kMaxVpdImage = 64u << 10;
// Table limits used by the parser and the updater. kMaxName counts the terminating zero, so names
// reach 79 characters; kMaxData does not, so tag_data needs at least 251 bytes.
const u32 kMaxFields = 20, kMaxName = 80, kMaxData = 250;

// Passes the code to the registered NVM error handler, and does nothing when none is set. The
// callers still return their own result afterwards.
void recordCode(u32 code) {
  NVM_INTERFACE nvm = nvm_interface(nullptr);
  if (nvm.m_error_handler) nvm.m_error_handler(code);
}

// Sends one message to both the log and the console, then returns 165 so that the parser can
// return the call directly. A read value of 0 can also mean that the data ended before the tag.
int badTag(const char *what, u32 expected, u32 read) {
  char msg[160];
  snprintf(msg, sizeof msg, "get_vpd_info_from_image(): Failed to get VPD info from image: %s 0x%x is missing! (read 0x%x)\n",
           what, expected, read);
  FWUPG_LOG(PLRY_DBG_ERROR, "%s", msg);
  printfWrapper("%s", msg);
  return 165;
}

// The VPD data (identifier string, VPD-R) into the table.
int parse(const u8 *d, u32 n, vpd_table_t *t) {
  if (n < 1 || d[0] != 0x82) return badTag("Expected ID TAG", 0x82, n ? d[0] : 0);
  if (n < 3) return badTag("Expected VPD-R TAG", 0x90, 0);
  // Lengths are stored low byte first: bytes 1A 00 give 26, and the next tag is then expected at
  // offset 3 + 26 = 29.
  const u32 nameLen = (u32)d[1] | (u32)d[2] << 8;
  if (nameLen >= kMaxName || 3 + nameLen > n) {
    FWUPG_LOG(PLRY_DBG_ERROR, "VPD product name of (%u) characters does not fit", nameLen);
    return 165;
  }
  memcpy(t->product_name, d + 3, nameLen);
  t->product_name[nameLen] = '\0';
  t->product_name_len = (u16)nameLen;
  u32 pos = 3 + nameLen;
  if (pos >= n || d[pos] != 0x90) return badTag("Expected VPD-R TAG", 0x90, pos < n ? d[pos] : 0);
  if (pos + 3 > n) return 165;
  u32 left = (u32)d[pos + 1] | (u32)d[pos + 2] << 8;
  // Keeps the length stated in the VPD-R header, not the number of bytes actually parsed.
  t->vpd_len = (u16)left;
  t->no_tags = 0;
  pos += 3;
  // Two limits apply: left follows the length stated in the header, while pos is held against the
  // real end of the data. A header that claims too much therefore cannot carry the loop past the
  // buffer.
  while (left >= 3 && pos + 3 <= n) {
    // Parsing ends at RV, which is not stored in the table, so later fields are not read either.
    if (d[pos] == 'R' && d[pos + 1] == 'V') {
      FWUPG_LOG(PLRY_DBG_INFO, "If got to RV tag, exit");
      break;
    }
    const u32 len = d[pos + 2];
    FWUPG_LOG(PLRY_DBG_INFO, "tag_name ('%c%c')", d[pos], d[pos + 1]);
    // Checked before the slot is claimed and the data copied. A field that fails here ends the
    // parse with 165, leaving the earlier fields in the table.
    if (t->no_tags >= kMaxFields || len > kMaxData || pos + 3 + len > n) {
      FWUPG_LOG(PLRY_DBG_ERROR, "VPD field (%c%c) does not fit the VPD table", d[pos], d[pos + 1]);
      return 165;
    }
    vpd_tag_info_t &f = t->vpd_tags[t->no_tags++];
    f.tag_name[0] = (char)d[pos];
    f.tag_name[1] = (char)d[pos + 1];
    f.tag_name[2] = '\0';
    f.tag_len = (u8)len;
    memcpy(f.tag_data, d + pos + 3, len);
    f.tag_data[len] = '\0';
    // Steps over two name bytes, one length byte and the data: PN with length 10 moves pos by 13.
    pos += 3 + len;
    // Stops at zero because left is unsigned and would wrap to a huge count if a field ran beyond
    // the stated length.
    left = left > 3 + len ? left - 3 - len : 0;
  }
  return 0;
}

// Compares only the first two characters, with case, so V1 and V1x select the same field. A null
// or one-character keyword matches nothing.
bool sameKey(const vpd_tag_info_t &f, const char *keyword) {
  return keyword && keyword[0] && keyword[1] && f.tag_name[0] == keyword[0] && f.tag_name[1] == keyword[1];
}

// Messages that differ between the two programming entry points. Several are format strings, so
// the flags must agree with their placeholders. countInSearch also picks the arguments for size:
// one number when true, two when false. A null start skips the opening message.
struct ProgTexts {
  const char *start, *parseFailed, *search, *found, *added, *size, *built, *buildFailed, *programmed;
  bool countInSearch, indexInFound, valueInAdded;
};

const ProgTexts kProg = {"Load the vpd table from vpd data",
                         "Get VPD info from image failed!!",
                         "Searching for VPD tag..",
                         "VPD tag (%s) found!!",
                         "VPD tag (%s) not found, adding it to VPD table",
                         "Calculate the required size for the updated VPD info, size (%u), original size (%u)",
                         "Create VPD image buffer for programming",
                         "Failed to create VPD image!!",
                         "Successfully programmed VPD image !!",
                         false,
                         false,
                         false};
const ProgTexts kProgV0 = {nullptr,
                           "get_vpd_info_from_image_b4 returned error",
                           "Find the tag within (%d) tags",
                           "Found VPD tag (%s) at (%d) index",
                           "Couldn't find VPD tag (%s) adding it to VPD with value (%s)",
                           "New length of VPD is (%u)",
                           "successfully created VPD image ",
                           "Failed to create VPD image!",
                           "successfully flashed VPD image to NVM",
                           true,
                           true,
                           true};

// Reads the whole VPD into a table, changes or adds one field, builds a new image from the table
// and programs that. Returns 0 on success, 1 when the table cannot be allocated or loaded, and -1
// for later failures.
int progKeyword(Tcl_Interp *interp, const char *keyword, const char *value, const char *file, const ProgTexts &tx) {
  if (tx.start) FWUPG_LOG(PLRY_DBG_INFO, "%s", tx.start);
  vpd_table_t *t = static_cast<vpd_table_t *>(calloc(1, sizeof(vpd_table_t)));
  if (!t) return 1;
  u32 length = 0;
  const int st = get_vpd_info_from_image_b4(interp, t, &length, file);
  if (st != 0) {
    FWUPG_LOG(PLRY_DBG_ERROR, "%s", tx.parseFailed);
    // These four codes reach the error handler unchanged; any other load failure is reported as
    // 150. The caller sees 1 in either case.
    recordCode(st == 165 || st == 30 || st == 150 || st == 34 ? (u32)st : 150u);
    free(t);
    return 1;
  }
  const u32 valueLen = value ? (u32)strlen(value) : 0;
  if (!keyword || !keyword[0] || !keyword[1] || valueLen > kMaxData) {
    recordCode(FWUPG_ERR_USAGE);
    free(t);
    return -1;
  }
  if (tx.countInSearch)
    FWUPG_LOG(PLRY_DBG_INFO, tx.search, (int)t->no_tags);
  else
    FWUPG_LOG(PLRY_DBG_INFO, "%s", tx.search);
  bool matched = false;
  // Starting size when an existing field is updated, taken from the old image length: 256 gives
  // 248. The test keeps short lengths from wrapping below zero.
  u32 base = length > 8 ? length - 8 : 0;
  // There is no break, so if the keyword occurs more than once, each copy gets the new value.
  for (u32 i = 0; i < t->no_tags; ++i) {
    vpd_tag_info_t &f = t->vpd_tags[i];
    if (!sameKey(f, keyword)) continue;
    if (tx.indexInFound)
      FWUPG_LOG(PLRY_DBG_INFO, tx.found, f.tag_name, (int)i);
    else
      FWUPG_LOG(PLRY_DBG_INFO, tx.found, f.tag_name);
    // Clearing the whole array first removes the tail of a longer old value and leaves a zero
    // after the new one.
    memset(f.tag_data, 0, sizeof f.tag_data);
    memcpy(f.tag_data, value, valueLen);
    f.tag_len = (u8)valueLen;
    matched = true;
  }
  if (!matched) {
    if (t->no_tags >= kMaxFields) {
      FWUPG_LOG(PLRY_DBG_ERROR, "VPD table is full, (%s) not added", keyword);
      recordCode(165);
      free(t);
      return -1;
    }
    if (tx.valueInAdded)
      FWUPG_LOG(PLRY_DBG_WARNING, tx.added, keyword, value ? value : "");
    else
      FWUPG_LOG(PLRY_DBG_INFO, tx.added, keyword);
    vpd_tag_info_t &f = t->vpd_tags[t->no_tags++];
    memset(&f, 0, sizeof f);
    f.tag_name[0] = keyword[0];
    f.tag_name[1] = keyword[1];
    memcpy(f.tag_data, value, valueLen);
    f.tag_len = (u8)valueLen;
    base = valueLen + 2;
  }
  const u32 need = calc_vpd_info_total_length(t);
  // Keeps the starting size if the table fits; otherwise takes the next multiple of four above
  // need. With base 248, a need of 250 gives 252. A need that is already a multiple still grows,
  // so 252 gives 256.
  const u32 size = base >= need ? base : (need & ~3u) + 4;
  if (tx.countInSearch)
    FWUPG_LOG(PLRY_DBG_INFO, tx.size, size);
  else
    FWUPG_LOG(PLRY_DBG_INFO, tx.size, size, length);
  vpd_image_t *image = create_vpd_image_b4(t, size, 1);
  // The table is no longer needed once the image has been built, so it is freed here for both
  // outcomes.
  free(t);
  if (!image) {
    FWUPG_LOG(PLRY_DBG_ERROR, "%s", tx.buildFailed);
    printfWrapper("Failed to create VPD image!\n");
    recordCode(78);
    return -1;
  }
  FWUPG_LOG(PLRY_DBG_INFO, "%s", tx.built);
  const int rc = vpd_upgrade_image(interp, reinterpret_cast<u8 *>(image), size + 4);
  free(image);
  if (rc != 0) {
    FWUPG_LOG(PLRY_DBG_ERROR, "Failed to program updated VPD image !!");
    printfWrapper("Failed to program updated VPD image !!\n");
    return -1;
  }
  FWUPG_LOG(PLRY_DBG_INFO, "%s", tx.programmed);
  return 0;
}

}  // namespace

// Fills the table from a file when one is given, otherwise from the VPD image in NVM. Returns 0 or
// an error code: 30 for no image, 150 for a failed directory or image read, 165 for data that does
// not parse.
int get_vpd_info_from_image_b4(Tcl_Interp *interp, vpd_table_t *table, u32 *length, const char *file) {
  if (!table) return FWUPG_ERR_USAGE;
  u8 *buf = nullptr;
  u32 n = 0;
  const u8 *data = nullptr;
  u32 dataLen = 0;
  if (file) {
    const int st = image_file_open(interp, file, &buf, &n);
    if (st != 0) return st;
    data = buf;
    dataLen = n;
  } else {
    u32 start = 0;
    const int found = nvm_find_image(7, &start, &n, nullptr);
    // A result of -1 means the directory was read but has no such image, which is reported below
    // as 30. Other nonzero results count as a read failure.
    if (found != 0 && found != -1) {
      FWUPG_LOG(PLRY_DBG_ERROR, "get_vpd_info_from_image(): NVM directory read failed!");
      return 150;
    }
    if (found != 0 || n == 0) {
      printfWrapper("get_vpd_info_from_image(): VPD image does not exist!!\r\n");
      FWUPG_LOG(PLRY_DBG_ERROR, "get_vpd_info_from_image(): VPD image does not exist!!");
      return 30;
    }
    // The buffer is rounded up to whole 32-bit words because the NVM read works on words: 10 bytes
    // become 12. An oversized image takes the same exit as a failed allocation.
    buf = n <= kMaxVpdImage ? static_cast<u8 *>(os_if_zalloc((n + 3) & ~3u)) : nullptr;
    if (!buf) {
      FWUPG_LOG(PLRY_DBG_ERROR, "get_vpd_info_from_image(): No more host memory.");
      return FWUPG_ERR_NO_MEMORY;
    }
    if (common_nvm_read_nvram(start, reinterpret_cast<u32 *>(buf), (n + 3) & ~3u, false) != 0) {
      FWUPG_LOG(PLRY_DBG_ERROR, "get_vpd_info_from_image(): Dump VPD image from NVM into buffer failed!");
      os_if_free(buf);
      return 150;
    }
    // The NVM image has four bytes ahead of the ID tag, while file data is parsed from its first
    // byte. An image of four bytes or less leaves nothing to parse and fails with 165.
    data = buf + 4;
    dataLen = n > 4 ? n - 4 : 0;
  }
  // Reports the unpadded length, including the four leading bytes for an NVM image. It is set
  // before parsing, so it is filled in even when the parse fails.
  if (length) *length = n;
  const int rc = parse(data, dataLen, table);
  os_if_free(buf);
  return rc;
}

// Looks up one field in NVM. The text buffer must hold B4_VPD_TEXT_SIZE bytes. A missing keyword
// still returns 0, with empty text and length 0, and if a keyword is repeated the last copy wins.
int get_vpd_option_from_nvm(Tcl_Interp *interp, const char *keyword, char *text, u32 *length) {
  if (length) *length = 0;
  if (text) text[0] = '\0';
  vpd_table_t *t = static_cast<vpd_table_t *>(calloc(1, sizeof(vpd_table_t)));
  if (!t) return FWUPG_ERR_NO_MEMORY;
  const int rc = get_vpd_info_from_image_b4(interp, t, nullptr, nullptr);
  if (rc == 0 && text)
    for (u32 i = 0; i < t->no_tags; ++i) {
      const vpd_tag_info_t &f = t->vpd_tags[i];
      if (!sameKey(f, keyword)) continue;
      // A field of 250 bytes, or one starting with a zero byte, yields empty text. The reported
      // length is that of the text, so it stops at the first zero byte.
      const bool usable = f.tag_len >= 1 && f.tag_len <= 249 && f.tag_data[0];
      snprintf(text, B4_VPD_TEXT_SIZE, "%s", usable ? f.tag_data : "");
      if (length) *length = (u32)strlen(text);
    }
  free(t);
  return rc;
}

// Hands B3 devices to their own show command. On B4, a missing or unreadable VPD still prints the
// heading with an empty product name and returns 0.
int tcl_al_nvm_vpd_show(ClientData, Tcl_Interp *interp, int objc, Tcl_Obj *const objv[]) {
  PlryDebug::Initialize(nullptr, "FWUPGLIB");
  if (objc < 2) return FWUPG_ERR_USAGE;
  if (COMMON_NVM_IS_B3() || COMMON_NVM_IS_B3_86443()) return tcl_al_vpd_show_cmd(interp, objc, objv);
  if (!COMMON_NVM_IS_B4()) {
    printfWrapper("Unable to find VPD image in NVM\n");
    return 0;
  }
  vpd_table_t *t = static_cast<vpd_table_t *>(calloc(1, sizeof(vpd_table_t)));
  if (!t) return FWUPG_ERR_NO_MEMORY;
  // A failed parse may have filled part of the table, so it is cleared to keep half-read fields
  // from being printed.
  if (nvm_find_image(7, nullptr, nullptr, nullptr) == 0 && get_vpd_info_from_image_b4(interp, t, nullptr, nullptr) != 0)
    memset(t, 0, sizeof *t);
  printfWrapper("VPD information: \n");
  printfWrapper("PRODUCT_NAME = %s%s", t->product_name, "\n");
  for (u32 i = 0; i < t->no_tags && i < kMaxFields; ++i) {
    const vpd_tag_info_t &f = t->vpd_tags[i];
    if (strcmp(f.tag_name, "YB") == 0) {
      std::string bytes;
      // YB is shown as hex, three characters per byte, and the size test stops after 83 bytes, or
      // 249 characters.
      for (u32 k = 0; k < f.tag_len && bytes.size() + 3 <= 250; ++k) {
        char b[4];
        // The cast stops sign extension: byte 9f prints as 9f and not as ffffff9f where char is
        // signed.
        snprintf(b, sizeof b, "%02x ", (u8)f.tag_data[k]);
        bytes += b;
      }
      printfWrapper("%s%s%s", f.tag_name, " = ", bytes.c_str());
    } else {
      printfWrapper("%s%s%s%s", f.tag_name, " = ", f.tag_data, "\n");
    }
  }
  free(t);
  return 0;
}

// The row number is not used further; the lookup only confirms that the image table has a VPD
// entry before anything is stored. Any store error is reduced to -1.
int vpd_upgrade_image(Tcl_Interp *interp, u8 *image, u32 length) {
  u32 row = 0;
  if (find_image_in_table("-vpd", &row) != 0) {
    FwUpgLx2LogMsg(stderr, "Unable to locate VPD image in g_image_table_b4 \n");
    return -1;
  }
  const int rc = nvm_store_image(interp, "-vpd", image, length);
  FWUPG_LOG(PLRY_DBG_INFO, "Upgrading VPD image is.. (%s)", rc == 0 ? "Success" : "Failure");
  return rc == 0 ? 0 : -1;
}

int prog_vpd_values_b4(Tcl_Interp *interp, const char *keyword, const char *value, const char *file) {
  return progKeyword(interp, keyword, value, file, kProg);
}

int prog_extended_vpd_v0_b4(Tcl_Interp *interp, const char *keyword, const char *value, const char *file) {
  return progKeyword(interp, keyword, value, file, kProgV0);
}

// Writes the current firmware versions into the VPD of matching adapters; on others it returns 0
// without writing.
int set_vpd_values_if_b4_kessa(Tcl_Interp *interp, const char *file) {
  u32 vid = 0, svid = 0, ssid = 0;
  get_4part_pci_ids(interp, &vid, nullptr, &svid, &ssid);
  if (!is_kessa_adapter((u16)vid, (u16)svid, (u16)ssid)) return 0;
  char wba[48] = "", efi[48] = "", mfw[48] = "";
  get_wba_efi_mfw_versions_b4(wba, efi, mfw);
  const struct {
    const char *key, *text;
  } writes[] = {{"V1", efi}, {"V3", mfw}, {"V6", wba}};
  // A version that came back empty is skipped, leaving its field alone. The first failed write
  // ends the loop and its result is returned, so later keywords are not tried.
  int rc = 0;
  for (const auto &w : writes)
    if (w.text[0] && (rc = prog_vpd_values_b4(interp, w.key, w.text, file)) != 0) break;
  return rc;
}
