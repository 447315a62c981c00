// What tests may ask the stand-in libvmkmgmt beyond its API (never product code).
#pragma once

extern "C" {
// Handles made by vmk_MgmtUserInit and not yet destroyed, in this process.
int zvsim_vmk_open_handles(void);
}
