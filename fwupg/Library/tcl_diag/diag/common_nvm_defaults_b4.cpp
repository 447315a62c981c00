// 867xx factory defaults: NVM_CFG1 rebuilt from DEFAULT_CFG keeping the board's identity data,
// and the storage boot images rewritten with their built-in defaults. KiteP drivers restore
// the defaults themselves on request.
#include <stddef.h>
#include <stdio.h>
#include <string.h>

#include <algorithm>
#include <memory>

#include "FwUpgLib.h"
#include "FwUpgLx2.h"
#include "PlryDebug.h"
#include "common_nvm_dir_b4.h"
#include "common_nvm_manager.h"
#include "common_nvm_storage_cfg_b4.h"
#include "common_nvm_tcl.h"
#include "common_nvm_upgrade_b4.h"
#include "nvm_cfg_parser.h"
#include "toe_text.h"

namespace {

// The maker's iSCSI boot defaults.
const char kDhcpVendorId[] = "ZVRN ISAN";
const char kInitiatorName[] = "iqn.1995-05.com.zavren:iscsiboot";
const u32 kIscsiPort = 3260;
const u32 kNoImage = 30;

// Loaded images are freed on every path.
struct Image {
  // os_if_free passes straight to free(), so a load that leaves data null costs nothing here.
  // Instances stay locals and are not copied, because each destructor frees the pointer it holds.
  u8 *data = nullptr;
  ~Image() { os_if_free(data); }
};

void report(const char *text) {
  print_msg(text, 0);
  FWUPG_LOG(PLRY_DBG_ERROR, "%s", text);
}

// The copy stops at the shorter of the text and the field and writes no terminator. The rest of
// the field keeps the zeros it had, so this is meant for freshly zeroed images.
void put_text(u32 *words, size_t bytes, const char *text) { memcpy(words, text, std::min(strlen(text), bytes)); }

// The board data of the current NVM_CFG1 laid over DEFAULT_CFG.
void keep_board_data(nvm_cfg1 &out, const nvm_cfg1 &current) {
  // The low 24 bits come from the board and the top byte from DEFAULT_CFG: a current 0x01020304
  // over a default 0x08000000 gives 0x08020304.
  out.glob.wbi_version = (current.glob.wbi_version & 0x00FFFFFFu) | (out.glob.wbi_version & 0xFF000000u);
  out.glob.wbi_date = current.glob.wbi_date;
  // Here the default wins when it has a value; the board's EFI version only fills a zero.
  if (out.glob.efi_version == 0) out.glob.efi_version = current.glob.efi_version;
  for (int p = 0; p < 4; ++p) {
    nvm_cfg_mac_address &m = out.port[p].lldp_mac_address;
    // A default address is replaced only when both halves are zero, so a nonzero address in
    // DEFAULT_CFG stays on that port.
    if (m.mac_addr_hi == 0 && m.mac_addr_lo == 0) m = current.port[p].lldp_mac_address;
  }
}

}  // namespace

namespace {

// A storage boot image rebuilt from zeros with `fill` over the current one: 0, 30 when the
// current image cannot be loaded, else the store's status.
template <typename Image_t, typename Fill>
int rewrite_with_defaults(Tcl_Interp *interp, u32 type, const char *option, Fill fill) {
  Image current;
  u32 length = 0;
  // The length test comes before fill because fill reads the current image as a whole Image_t. A
  // shorter image ends with 30 and nothing is written.
  if (nvm_load_image(interp, type, &current.data, nullptr, &length) != 0 || length < sizeof(Image_t)) return kNoImage;
  // Whatever fill does not set is stored as zero, which is how earlier settings are dropped. A
  // field that must survive has to be copied from the old image inside fill.
  std::unique_ptr<Image_t> image(new Image_t());
  fill(*reinterpret_cast<const Image_t *>(current.data), *image);
  const int rc = nvm_store_image(interp, option, reinterpret_cast<u8 *>(image.get()), sizeof(Image_t));
  FWUPG_LOG(PLRY_DBG_INFO, "Restoring %s defaults: %s", option, rc == 0 ? "success" : "failed");
  return rc;
}

}  // namespace

int set_defaults_iscsi_cfg(NVM_INTERFACE nvm) {
  return rewrite_with_defaults<nvm_iscsi_cfg>(
      nvm.m_tcl_interp, NVM_TYPE_ISCSI_CFG, "-iscsi_cfg", [](const nvm_iscsi_cfg &old, nvm_iscsi_cfg &cfg) {
        // The image id and the id of each block are the only values carried over from the old
        // image; everything else is a default or zero.
        cfg.id = old.id;
        for (int b = 0; b < 4; ++b) {
          nvm_iscsi_block &blk = cfg.block[b];
          blk.id = old.block[b].id;
          blk.generic.ctrl_flags = 6;
          blk.generic.timeout = 0x003C003C;
          put_text(blk.generic.dhcp_vendor_id, sizeof blk.generic.dhcp_vendor_id, kDhcpVendorId);
          put_text(blk.initiator.initiator_name, sizeof blk.initiator.initiator_name, kInitiatorName);
          // Each target gets the same flags and the standard iSCSI port, while its name and
          // address fields stay zero.
          for (nvm_iscsi_target &t : blk.target) {
            t.ctrl_flags = 1;
            t.generic_cont0 = kIscsiPort;
          }
        }
      });
}

// The retry count is settled before the rewrite, since it depends on the adapter's PCI ids and not
// on the stored image. The lambda captures it by value.
int set_defaults_fcoe_cfg(NVM_INTERFACE nvm) {
  u32 vid = 0, did = 0, svid = 0, ssid = 0;
  get_4part_pci_ids(nvm.m_tcl_interp, &vid, &did, &svid, &ssid);
  const u32 retry = is_kessa_adapter((u16)vid, (u16)svid, (u16)ssid) ? 10 : 5;
  return rewrite_with_defaults<nvm_fcoe_cfg>(
      nvm.m_tcl_interp, NVM_TYPE_FCOE_CFG, "-fcoe_cfg", [retry](const nvm_fcoe_cfg &old, nvm_fcoe_cfg &cfg) {
        cfg.id = old.id;
        for (int b = 0; b < 4; ++b) {
          nvm_fcoe_block &blk = cfg.block[b];
          blk.id = old.block[b].id;
          // The count goes into both low bytes: 5 becomes 0x0505 and 10 becomes 0x0A0A.
          blk.generic.retry_count = retry | retry << 8;
          for (nvm_fcoe_target &t : blk.target) t.ctrl_flags = 1;
        }
      });
}

// On KiteP the driver does the whole job and its status is returned at once. Elsewhere NVM_CFG1,
// the iSCSI image and the FCoE image are handled in turn, and a failure in one does not stop the
// next.
int restore_factory_default_cfg_b4(NVM_INTERFACE nvm) {
  PlryDebug::Initialize(nullptr, "FWUPGLIB");
  Tcl_Interp *interp = nvm.m_tcl_interp;
  if (COMMON_NVM_IS_B4_KiteP()) {
    FWUPG_CFG_DATA request;
    // Clearing the request first leaves the option flag as its only nonzero content.
    memset(&request, 0, sizeof request);
    request.option_flag = 0x4000000000000ull;  // the driver's restore request
    const int rc = common_nvm_write_nvm_cfg_kitep(&request, 1);
    printfWrapper(rc == 0 ? "\nSuccessfully restored factory default configuration.\n"
                          : "\nFailed to restore factory default configuration!!.\n");
    return rc;
  }
  int status = 0;
  // Only the first failure is kept: results of 30, 0 and 5 make the function return 30, even
  // though the last step failed too.
  auto step = [&status](int rc) {
    if (status == 0) status = rc;
  };
  Image defaults, current;
  int rc = nvm_load_image(interp, NVM_TYPE_DEFAULT_CFG, &defaults.data, nullptr, nullptr);
  if (rc != 0) {
    report("Unable to find DEFAULT_CFG image, restore to factory default configuration failed.\n");
    step(rc);
  } else if ((rc = nvm_load_image(interp, NVM_TYPE_NVM_CFG1, &current.data, nullptr, nullptr)) != 0) {
    report("Unable to find NVM_CFG1 image, restore to factory default configuration failed.\n");
    step(rc);
  } else {
    // The loaded DEFAULT_CFG buffer itself becomes the new NVM_CFG1. The board data is laid over
    // it in memory and it is stored under the NVM_CFG1 type, so both images must be loaded before
    // this point.
    nvm_cfg1 *out = reinterpret_cast<nvm_cfg1 *>(defaults.data);
    keep_board_data(*out, *reinterpret_cast<const nvm_cfg1 *>(current.data));
    rc = nvm_store_cfg_b4(interp, NVM_TYPE_NVM_CFG1, defaults.data, NVM_CFG1_BYTES, false);
    if (rc == 0)
      printfWrapper("\nRestored factory default configuration successfully.\n");
    else
      report("Unable to write NVM_CFG1, restore to factory default configuration failed. !\n");
    step(rc);
  }
  // This runs even when NVM_CFG1 could not be restored. An image that cannot be loaded comes back
  // as 30 and counts as a failure of the restore.
  if ((rc = set_defaults_iscsi_cfg(nvm)) != 0) report("Failed to restore default values of ISCSI CFG block\n");
  step(rc);
  if ((rc = set_defaults_fcoe_cfg(nvm)) != 0) report("Failed to restore default values of FCoE CFG block\n");
  step(rc);
  return status;
}
