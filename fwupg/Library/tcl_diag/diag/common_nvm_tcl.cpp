/*
 * Decides which vendor's board a set of PCI ids belongs to by walking zero-terminated tables, and
 * supplies the file, offset, version-text and environment helpers that the NVM commands share. The
 * list tests go through any_row: three_ids leaves the device id out of the match, four_ids
 * includes it. The version texts are built from g_wba_versions and g_mfw_version, which nothing
 * here fills, so they must be loaded first. The file helpers return numeric codes and leave the
 * reporting to the caller.
 */
#include "common_nvm_tcl.h"

#include <stdlib.h>
#include <string.h>
#include <strings.h>
#include <sys/stat.h>

#include "FwUpgErrCodes.h"
#include "FwUpgLx2.h"
#include "PlryDebug.h"
#include "ToeContext.h"
#include "common_nvm_b4.h"
#include "common_nvm_manager.h"
#include "common_nvm_oem_sets.h"
#include "fwupg_files.h"
#include "zvos.h"

// Serves twice: its content marks the end of a list, and its address is turned away when passed as
// a list.
const adapter_prop ZERO = {0, 0, {0, 0, 0, 0}};

namespace {

// The row is 16 bytes without padding, so memcmp sees fields only. Real rows carry version 1, so a
// row of type 0 (B3) is not taken for the end.
bool end_row(const adapter_prop *r) { return memcmp(r, &ZERO, sizeof *r) == 0; }

// Walks a list to its zero row; the first row that passes the test wins.
template <typename Match>
bool any_row(const adapter_prop *list, Match match) {
  if (!list) return false;
  for (const adapter_prop *r = list; !end_row(r); ++r)
    if (match(*r)) return true;
  return false;
}

// The device id is not compared, so boards that differ only in it give the same answer. A negative
// family accepts either adapter type.
bool three_ids(const adapter_prop *list, u16 vid, u16 svid, u16 sdid, int family) {
  return any_row(list, [&](const adapter_prop &r) {
    const pci_ids &p = r.pci_id_4part;
    return p.vid == vid && p.svid == svid && p.sdid == sdid && (family < 0 || r.adap_type == (u32)family);
  });
}

bool four_ids(const adapter_prop *list, u16 vid, u16 did, u16 svid, u16 sdid, int family) {
  return any_row(list, [&](const adapter_prop &r) {
    const pci_ids &p = r.pci_id_4part;
    return p.vid == vid && p.did == did && p.svid == svid && p.sdid == sdid &&
           (family < 0 || r.adap_type == (u32)family);
  });
}

// The main lists, in the order they are searched.
const adapter_prop *const kMainLists[] = {zavren_adapter_list,  morrin_adapter_list,  kessa_adapter_list,
                                          telvio_adapter_list,  brennic_adapter_list, sundral_adapter_list,
                                          channel_adapter_list, kessa_open_adapter_list};

// The okaven list is not among those searched; a board listed only there gives false.
bool in_main_lists(u16 vid, u16 did, u16 svid, u16 sdid) {
  for (const adapter_prop *list : kMainLists)
    if (is_adapter_in_list(vid, did, svid, sdid, list)) return true;
  return false;
}

// Presence alone counts: a variable set to "0" or to nothing is still set.
bool env_is_set(const char *name) { return getenv(name) != nullptr; }

}  // namespace

bool is_this_adapter(u16 a, u16 b) { return a == b; }

bool is_this_adapter(u16 vid, u16 did, u16 svid, u16 sdid, u16 wanted_sdid) {
  return sdid == wanted_sdid && in_main_lists(vid, did, svid, sdid);
}

bool is_this_adapter(u16 vid, u16 did, u16 svid, u16 sdid, u16 wanted_did, u16 wanted_sdid) {
  return did == wanted_did && sdid == wanted_sdid && in_main_lists(vid, did, svid, sdid);
}

bool is_adapter_in_list(u16 vid, u16 did, u16 svid, u16 sdid, const adapter_prop *list) {
  // ZERO is its own end row, so the address test merely spares the walk.
  if (!list || list == &ZERO) return false;
  return four_ids(list, vid, did, svid, sdid, -1);
}

bool is_kessa_adapter(u16 vid, u16 svid, u16 sdid) { return three_ids(kessa_adapter_list, vid, svid, sdid, -1); }
bool is_kessa_open_adapter(u16 vid, u16 did, u16 svid, u16 sdid) {
  return four_ids(kessa_open_adapter_list, vid, did, svid, sdid, -1);
}
bool is_b3_kessa_adapter(u16 vid, u16 svid, u16 sdid) {
  return three_ids(kessa_adapter_list, vid, svid, sdid, ADAPTER_TYPE_B3);
}
bool is_morrin_adapter(u16 vid, u16 svid, u16 sdid) { return three_ids(morrin_adapter_list, vid, svid, sdid, -1); }
bool is_zavren_b4_adapter(u16 vid, u16 svid, u16 sdid) {
  return three_ids(zavren_adapter_list, vid, svid, sdid, ADAPTER_TYPE_B4) ||
         three_ids(channel_adapter_list, vid, svid, sdid, ADAPTER_TYPE_B4);
}
// A row of the open list counts whatever its adapter type; the B4 condition applies to the channel
// list only.
bool is_channel_b4_adapter(u16 vid, u16 did, u16 svid, u16 sdid) {
  return four_ids(channel_adapter_list, vid, did, svid, sdid, ADAPTER_TYPE_B4) ||
         is_kessa_open_adapter(vid, did, svid, sdid);
}
bool is_telvio_b4_adapter(u16 vid, u16 svid, u16 sdid) {
  return three_ids(telvio_adapter_list, vid, svid, sdid, ADAPTER_TYPE_B4);
}
bool is_sundral_b3_adapter(u16 vid, u16 svid, u16 sdid) {
  return three_ids(sundral_adapter_list, vid, svid, sdid, ADAPTER_TYPE_B3);
}
bool is_brennic_b3_adapter(u16 vid, u16 svid, u16 sdid) {
  return three_ids(brennic_adapter_list, vid, svid, sdid, ADAPTER_TYPE_B3);
}
bool is_okaven_b4_adapter(u16 vid, u16 svid, u16 sdid) {
  return three_ids(okaven_adapter_list, vid, svid, sdid, ADAPTER_TYPE_B4);
}

// A key that cannot be read leaves its output untouched and the result is still 0, so callers
// preset the outputs.
int get_4part_pci_ids(Tcl_Interp *interp, u32 *vid, u32 *did, u32 *svid, u32 *ssid) {
  const char *keys[4] = {"VID", "DID", "SVID", "SSID"};
  u32 *outs[4] = {vid, did, svid, ssid};
  for (int i = 0; i < 4; ++i) {
    int v = 0;
    if (outs[i] && toe_get_int(interp, keys[i], &v)) *outs[i] = (u32)v;
  }
  return 0;
}

int check_vid_did(Tcl_Interp *interp, u32 vendor_device, u32 subsystem) {
  u32 vid = 0, did = 0, svid = 0, ssid = 0;
  get_4part_pci_ids(interp, &vid, &did, &svid, &ssid);
  // The words arrive byte-reversed: 0x78563412 becomes 0x12345678, giving vendor 0x1234 and device
  // 0x5678. In the subsystem word the device half is the upper one.
  const u32 a = __builtin_bswap32(vendor_device), b = __builtin_bswap32(subsystem);
  return (vid == a >> 16 && did == (a & 0xFFFFu) && ssid == b >> 16 && svid == (b & 0xFFFFu)) ? 0 : 1;
}

u32 get_file_size(const char *path, u32 *size) {
  if (!path) return 1;
  struct stat st;
  int rc = zvos_stat(path, &st);
  if (rc != 0) {
    FWUPG_LOG(PLRY_DBG_ERROR, "Error reading file(%s) status(%d)", path, rc);
    return 1;
  }
  if (size) *size = (u32)st.st_size;
  FWUPG_LOG(PLRY_DBG_INFO, "file(%s): size(%u)", path, (u32)st.st_size);
  return 0;
}

// Fewer bytes than length still give 0, so the caller has to look at *count. Bad arguments return
// before *count is cleared.
u32 read_bin_file(const char *path, u8 *buffer, u32 length, u32 *count) {
  if (!path || !buffer || !count || length == 0) return FWUPG_ERR_USAGE;
  *count = 0;
  struct stat st;
  if (zvos_stat(path, &st) != 0) return FWUPG_ERR_NO_FILE;
  int fd = fwupg_open_input(path);
  // A file that is there but may not be read is a failure, not an empty read.
  if (fd < 0) return 159;
  long n = fwupg_read_fd(fd, buffer, length);
  // Closed before the result is judged, so a failed read does not leak the descriptor.
  zvos_close(fd);
  if (n < 0) return 159;
  *count = (u32)n;
  return 0;
}

u32 write_bin_file(Tcl_Interp *interp, const char *path, const u8 *data, u32 length, u32 *written) {
  if (written) *written = 0;
  u32 result = FWUPG_ERR_OUTPUT_EXISTS;
  Tcl_Channel ch = path ? fwupg_create_output_channel(interp, path) : nullptr;
  if (ch) {
    Tcl_Obj *bytes = Tcl_NewByteArrayObj(data, (int)length);
    // A new Tcl object has no references; holding one across the write lets the decrement free it.
    Tcl_IncrRefCount(bytes);
    int n = Tcl_WriteObj(ch, bytes);
    Tcl_DecrRefCount(bytes);
    // The data is on disk only once the channel closes cleanly.
    bool closed = Tcl_Close(interp, ch) == TCL_OK;
    if (n >= 0 && closed) result = 0;
    // Set even when the close fails, so a full count does not prove success; the result does.
    if (written) *written = n < 0 ? 0 : (u32)n;
  }
  NVM_INTERFACE nvm = nvm_interface(interp);
  if (nvm.m_toe_flush) nvm.m_toe_flush();
  return result;
}

// Byte positions times 8 give bits: with base 0, path 1 is 8 * 556 = 4448, port 1 is 8 * 1160 =
// 9280 and func 3 is 8 * 3200 = 25600. The port area begins after two path entries (552 + 8) and
// the func area after four ports (560 + 2400). Instance numbers are not range-checked.
u32 add_entity_offset(const char *entity, u32 base, u8 path, u8 port, u8 func) {
  if (entity && strcmp(entity, "glob") == 0) return base;
  if (entity && strcmp(entity, "path") == 0) return base + 8u * (552u + 4u * path);
  if (entity && strcmp(entity, "port") == 0) return base + 8u * (560u + 600u * port);
  if (entity && strcmp(entity, "func") == 0) return base + 8u * (2960u + 80u * func);
  printfWrapper("Bad entity type %s, must be glob/path/port/func.\n", entity ? entity : "");
  return 0;
}

int get_wbi_version(u32 *version, u32 *date) {
  u32 found = 0, start = 0, length = 0, index = 0;
  int st = common_nvm_nvm_find_image_in_extended_dir(&found, img_table[IMAGE_MAP_IDX_CFG_EXTEBDED_SHARED].type,
                                                     &start, &length, &index);
  if (st != 0) return st;
  // No such image is still success, with the outputs untouched; callers preset them.
  if (!found) return 0;
  if (length > 76) {
    u32 d = 0, v = 0;
    // Both words are read before either is stored, so a failed read cannot leave a new date beside
    // an old version.
    if (common_nvm_read_nvram(start + 76, &d, 4, true) != 0 || common_nvm_read_nvram(start + 72, &v, 4, true) != 0)
      return NVM_ST_READ_FAILED;
    if (date) *date = d;
    if (version) *version = v;
  } else {
    if (date) *date = 0;
    if (version) *version = 0;
  }
  return 0;
}

// Words below 0x10000 have three parts, larger ones four: 0x7A05 prints 7.10.5 and 0x17A05 prints
// 1.7.10.5. Bits above the twentieth are dropped.
void format_b4_boot_version(u32 value, char *out, size_t size) {
  if (value < 0x10000u)
    snprintf(out, size, "%d.%d.%d", (int)(value >> 12), (int)((value >> 8) & 0xF), (int)(value & 0xFF));
  else
    snprintf(out, size, "%d.%d.%d.%d", (int)((value >> 16) & 0xF), (int)((value >> 12) & 0xF),
             (int)((value >> 8) & 0xF), (int)(value & 0xFF));
}

void get_wba_efi_mfw_versions_b4(char *wba_text, char *efi_text, char *mfw_text) {
  const size_t kText = 48;
  format_b4_boot_version(g_wba_versions.wba_ver, wba_text, kText);
  format_b4_boot_version(g_wba_versions.efi_version, efi_text, kText);
  snprintf(mfw_text, kText, "%d.%d.%d.%d", g_mfw_version[0], g_mfw_version[1], g_mfw_version[2], g_mfw_version[3]);
  FWUPG_LOG(PLRY_DBG_INFO, "Formatted: wba_version (%s), efi_version (%s), mfw_version (%s)", wba_text, efi_text,
            mfw_text);
}

bool do_translation() {
  const char *v = getenv("DONVM_TRANSLATION");
  return v && (strcasecmp(v, "1150") == 0 || strcasecmp(v, "2015U2") == 0 || strcasecmp(v, "CORVIX") == 0);
}

bool force_rdma_env() {
  // A non-zero force_rdma_b4_wren switches this on without the variable.
  bool on = force_rdma_b4_wren != 0 || env_is_set("FORCE_RDMA");
  FWUPG_LOG(PLRY_DBG_INFO, "FORCE_RDMA environment variable is set?.. %s", on ? "true" : "false");
  return on;
}

bool force_pldm_env() {
  bool on = env_is_set("ZV_ENABLE_PLDM");
  FWUPG_LOG(PLRY_DBG_INFO, "ZV_ENABLE_PLDM environment variable is set?.. %s", on ? "true" : "false");
  return on;
}

void FwUpgLx2LogMsg(FILE *, const char *, ...) {}
