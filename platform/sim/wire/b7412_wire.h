// The 7412 board's own view of what it exposes: chip registers, the shared-memory words the
// boot code leaves, and the NVRAM head that `zvsim-ctl nvm dir` lists. Written apart from the
// product's layouts.
#pragma once

#include <stdint.h>

namespace zvsim {
namespace b7412 {

// Registers.
constexpr uint32_t kRegChipId = 0x808;       // chip number in bits 16-31, step 8-11, metal 0-7
constexpr uint32_t kRegMediaCfg = 0x8EC;     // bits 0-3 the media of the board
constexpr uint32_t kRegMiscCfg = 0x40C;      // bit 30 auxiliary power present
constexpr uint32_t kRegFlashCfg = 0x6414;    // 0x2000003 under 0x3000003: buffered flash
constexpr uint32_t kRegPciRevision = 0x2008; // bits 0-3 the PCI revision
constexpr uint32_t kRegShmemSignature = 0x160000;  // 0x5353 in bits 16-31 when the table is there

// Shared memory the boot code fills, and its condition word (bits 13-15 management flags).
constexpr uint32_t kShmemBase = 0x167C00;
constexpr uint32_t kShmemCondition = 0x1C8;
constexpr uint32_t kShmemSize = 0x400;

constexpr uint32_t kMediaCopper = 3, kMediaSerdes = 9;
constexpr uint32_t kAuxPower = 1u << 30;

// NVRAM head: a directory of 16 entries {sram address, attribute, NVRAM start}, words most
// significant byte first; the attribute carries the length in bits 2-23.
constexpr uint32_t kNvmDir = 20, kNvmEntrySize = 12, kNvmDirEntries = 16;
constexpr uint32_t kLenMask = 0x00FFFFFC, kKindMask = 0xF0000001;

}  // namespace b7412
}  // namespace zvsim
