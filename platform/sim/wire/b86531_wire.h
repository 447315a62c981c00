// The 86531/864xx board's own view of what it exposes: chip registers, the boot-time
// shared-memory blob that fixgen writes, the live words laid over it, and the NVRAM
// directories that `zvsim-ctl nvm dir` lists. Written apart from the product's layouts.
#pragma once

#include <stddef.h>
#include <stdint.h>

namespace zvsim {
namespace b86531 {

// Registers.
constexpr uint32_t kRegFunction = 0x450000;  // bits 0-2 physical function, bit 16 path
constexpr uint32_t kRegPort4Ovwr = 0xA720;   // bit 0 override valid, bit 1 four ports
constexpr uint32_t kRegPort4 = 0xA750;       // bit 0 four ports
constexpr uint32_t kRegShmemBase = 0xA2B4;   // the asking function's path
constexpr uint32_t kRegSpio = 0xA4FC;        // bit 3 ports swapped
constexpr uint32_t kRegShmem2Path0 = 0xA460;
constexpr uint32_t kRegShmem2Path1 = 0xA464;
constexpr uint32_t kRegPcieLink = 0x20BC;    // bits 16-19 speed, 20-24 lanes
constexpr uint32_t kRegChipNum = 0xA408;     // chip number (chip id registers 0xA400-0xA40C)
constexpr uint32_t kSpioPortSwap = 1u << 3;
constexpr uint32_t kRegWritable[] = {0xA410, 0xA470};

// Live words: offsets from the path's shared-memory base and the second region's base.
constexpr uint32_t kPortMbLinkStatus = 1636;  // + 16 x port inside the path
constexpr uint32_t kPortMbStride = 16;
constexpr uint32_t kShmem2Temperature = 212;  // half degrees Celsius
// port_hw_config (400 bytes a port from offset 52): the external PHYs' configuration words.
constexpr uint32_t kPortHwStride = 400;
constexpr uint32_t kPortExtPhy = 52 + 384;
constexpr uint32_t kPortExtPhy2 = 52 + 360;

// port_mb link_status: bit 0 up, speed code in bits 1-4.
constexpr uint32_t kLinkUp = 0x1;

#pragma pack(push, 1)
// The shared-memory blob: this header, `regions` x ShmemRegion, then each region's words
// (little-endian host values) in order.
struct ShmemBlobHeader {
  char magic[8];  // "ZV86SHM1"
  uint32_t shmem_base[2];
  uint32_t shmem2_base[2];  // 0: no second region (first-generation chips)
  uint32_t regions;
};
struct ShmemRegion {
  uint32_t addr;
  uint32_t len;  // bytes, a multiple of 4
};
#pragma pack(pop)
static_assert(sizeof(ShmemBlobHeader) == 28, "shmem blob header");
static_assert(sizeof(ShmemRegion) == 8, "shmem region");

// NVRAM (words most significant byte first).
constexpr uint32_t kNvmDir = 20;          // 16 entries of 12 bytes
constexpr uint32_t kNvmDirEntries = 16;
constexpr uint32_t kNvmEntrySize = 12;    // sram_start, code_attribute, nvm_start
constexpr uint32_t kExtDirType = 0xE0000000;
constexpr uint32_t kExtDirMax = 64;       // entries from offset 8 of the extended directory
constexpr uint32_t kTypeMask = 0xF0800003;
constexpr uint32_t kLenMask = 0x007FFFFC;

}  // namespace b86531
}  // namespace zvsim
