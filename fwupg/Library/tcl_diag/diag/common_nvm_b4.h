// Version globals of the 867xx NVM services, filled by their version checks and read by
// the post-upgrade steps.
#ifndef COMMON_NVM_B4_H
#define COMMON_NVM_B4_H

#include "NvmInterface.h"

#define WBA_CODE_SLOTS 9

typedef struct _wba_versions {
  u32 file_versions[WBA_CODE_SLOTS];  // option-ROM code slots read from a file
  u32 nvm_versions[WBA_CODE_SLOTS];   // and from NVM
  char names[WBA_CODE_SLOTS][16];
  u32 efi_version;  // UEFI driver of the last boot-agent image parsed
  u32 wba_ver;      // its PCI 3.0 legacy image
  u32 rom_size_code;
} wba_versions;

extern wba_versions g_wba_versions;
// Management firmware of the last MIM image checked: major, minor, revision, engineering.
extern int g_mfw_version[4];

#endif
