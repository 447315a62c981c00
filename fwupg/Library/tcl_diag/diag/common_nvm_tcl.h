// Shared ground of the NVM command layer: whose board the selected adapter is (the OEM
// adapter lists), the selected adapter's PCI ids, whole-file helpers, configuration-block
// offsets, version texts and the environment switches.
#ifndef COMMON_NVM_TCL_H
#define COMMON_NVM_TCL_H

#include <stdio.h>

#include "NvmInterface.h"

typedef struct _pci_ids {
  u16 vid, did, svid, sdid;
} pci_ids;

// adap_type of a row.
#define ADAPTER_TYPE_B3 0u
#define ADAPTER_TYPE_B4 1u

typedef struct _adapter_prop {
  u32 version;  // 1 in every row, 0 in the end row
  u32 adap_type;
  pci_ids pci_id_4part;
} adapter_prop;
static_assert(sizeof(adapter_prop) == 16, "adapter list row");

// Each list ends with an all-zero row.
extern const adapter_prop ZERO;
extern const adapter_prop zavren_adapter_list[];
extern const adapter_prop channel_adapter_list[];
extern const adapter_prop kessa_adapter_list[];
extern const adapter_prop kessa_open_adapter_list[];
extern const adapter_prop morrin_adapter_list[];
extern const adapter_prop telvio_adapter_list[];
extern const adapter_prop sundral_adapter_list[];
extern const adapter_prop okaven_adapter_list[];
extern const adapter_prop brennic_adapter_list[];
extern const adapter_prop run_crc_check_adapter_list[];

bool is_this_adapter(u16 a, u16 b);
// The sdid (and did) wanted, and the four ids a row of one of the main lists.
bool is_this_adapter(u16 vid, u16 did, u16 svid, u16 sdid, u16 wanted_sdid);
bool is_this_adapter(u16 vid, u16 did, u16 svid, u16 sdid, u16 wanted_did, u16 wanted_sdid);
bool is_adapter_in_list(u16 vid, u16 did, u16 svid, u16 sdid, const adapter_prop *list);

bool is_kessa_adapter(u16 vid, u16 svid, u16 sdid);
bool is_kessa_open_adapter(u16 vid, u16 did, u16 svid, u16 sdid);
bool is_b3_kessa_adapter(u16 vid, u16 svid, u16 sdid);
bool is_morrin_adapter(u16 vid, u16 svid, u16 sdid);
bool is_zavren_b4_adapter(u16 vid, u16 svid, u16 sdid);
bool is_channel_b4_adapter(u16 vid, u16 did, u16 svid, u16 sdid);
bool is_telvio_b4_adapter(u16 vid, u16 svid, u16 sdid);
bool is_sundral_b3_adapter(u16 vid, u16 svid, u16 sdid);
bool is_brennic_b3_adapter(u16 vid, u16 svid, u16 sdid);
bool is_okaven_b4_adapter(u16 vid, u16 svid, u16 sdid);

// ::toe VID, DID, SVID and SSID into the non-null outputs; 0.
int get_4part_pci_ids(Tcl_Interp *interp, u32 *vid, u32 *did, u32 *svid, u32 *ssid);
// 0 when the selected adapter has the ids of the two big-endian words (vendor:device,
// subsystem device:subsystem vendor once byte-swapped), else 1.
int check_vid_did(Tcl_Interp *interp, u32 vendor_device, u32 subsystem);

// Whole-file helpers of the command layer (their codes are upgrade result codes).
// 0 and the size; 1 when the file cannot be examined.
u32 get_file_size(const char *path, u32 *size);
// 0 and *count bytes read; 2 bad arguments, 63 no such file, 159 the file cannot be opened.
u32 read_bin_file(const char *path, u8 *buffer, u32 length, u32 *count);
// A new file holding the data: 0, or 50 when the name exists or the file cannot be written.
u32 write_bin_file(Tcl_Interp *interp, const char *path, const u8 *data, u32 length, u32 *written);

// base plus the bit offset of the entity instance inside nvm_cfg1 ("glob", "path", "port",
// "func"); another name prints a message and gives 0.
u32 add_entity_offset(const char *entity, u32 base, u8 path, u8 port, u8 func);

// The multi-boot image version and date kept in the 86531-family NVM (CFG_SHARED).
int get_wbi_version(u32 *version, u32 *date);
// The boot-agent, EFI and management-firmware version texts of the 867xx version services;
// each buffer holds at least 48 bytes.
void get_wba_efi_mfw_versions_b4(char *wba_text, char *efi_text, char *mfw_text);
// A boot-agent or EFI version word as text.
void format_b4_boot_version(u32 value, char *out, size_t size);

bool do_translation();
bool force_rdma_env();
bool force_pldm_env();

// The layer's progress hook: shows nothing.
void FwUpgLx2LogMsg(FILE *stream, const char *format, ...);

#endif
