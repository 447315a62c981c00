// The 867xx steps of the multi-boot upgrade: the NVM's package version, the downgrade block
// of the Kessa Ivrel boards, the configuration CRC check before the regions, and what follows
// them (package version, translation, OEM option sets, the board identity check).
#ifndef COMMON_NVM_WBI_B4_H
#define COMMON_NVM_WBI_B4_H

#include <tcl.h>

#include "MonolithicImage.h"
#include "NvmInterface.h"

bool is_kessa_ivrel_adapters(u32 ssid);
// True when the adapter offers FCoE or iSCSI (device capabilities 0x6) and the package's
// NVM_CFG region offers neither, unless DO_DOWNGRADE_IVREL is set.
bool is_downgrade_blocked(Tcl_Interp *interp, const FWUpgLib_Internal::MonolithicImage &image);
bool is_prevent_downgrade_for_kessa_ivrel(Tcl_Interp *interp, const FWUpgLib_Internal::MonolithicImage &image,
                                          u32 ssid);
// Whether the configuration CRCs are checked in the library (listed boards with an old UEFI
// driver) rather than by "crc -no_print", in *run: 0, or B4_READ_FAILED.
int run_crc_check(Tcl_Interp *interp, bool *run);

// What the multi-boot upgrade keeps of the adapter between its steps.
struct WbiB4State {
  u8 *before = nullptr;  // NVM_CFG1 as it was before the first region
  u32 crc_mask = 0;
  WbiB4State() = default;
  WbiB4State(const WbiB4State &) = delete;
  WbiB4State &operator=(const WbiB4State &) = delete;
  ~WbiB4State();
};

// Each region file as its upgrade will take it (a bundle, a boot-agent ROM chain, an image
// with its own header, a known image option): 0, or the code of the first refusal, before
// anything is written.
int wbi_b4_check_regions(Tcl_Interp *interp, const FWUpgLib_Internal::MonolithicImage &image, u32 count);
// Before the first region: the CRC check and the copy of NVM_CFG1; 0, or 4 when the NVM could
// not be read (nothing written).
int wbi_b4_before_regions(Tcl_Interp *interp, WbiB4State *state);
// After the last region: 0; -1 when the translation or a later step failed (its own code
// recorded); 169 when a MAC address or the serial number changed.
int wbi_b4_after_regions(Tcl_Interp *interp, const FWUpgLib_Internal::MonolithicImage &image, u32 version, u32 date,
                         WbiB4State *state);
// 0 when the 16 function MACs and the serial number of two NVM_CFG1 images agree, else 169
// (one message per difference).
int validate_mac_and_serial(const u8 *before, const u8 *after);

#endif
