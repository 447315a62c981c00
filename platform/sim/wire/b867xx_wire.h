// The 867xx board's own view of what it exposes: the management firmware's public area and
// runtime NVM_CFG1 in the scratchpad, the NVM directory copies, the put-file image header, and
// the layout of NVM_CFG1 the option map addresses. Written apart from the product's records.
#pragma once

#include <stddef.h>
#include <stdint.h>

namespace zvsim {
namespace wire867 {

// Registers.
constexpr uint32_t kRegPublic = 0x8C20;   // public-area pointer (ORed with 0xE00000)
constexpr uint32_t kRegNvmCfg = 0x8C80;   // address of the nvm_cfg wrapper
constexpr uint32_t kScratch = 0xE20000;   // section offsets count words from here

// The public-area blob fixgen writes: this head, then `length` scratchpad bytes from `start`.
struct PubBlobHead {
  char magic[8];  // "ZVPUB867"
  uint32_t pubPtr;
  uint32_t nvmCfgAddr;
  uint32_t start;
  uint32_t length;
};
static_assert(sizeof(PubBlobHead) == 24, "public blob head");

// Public area: num_sections, then six section descriptors {low 16 bits: offset in words from
// the scratchpad, high 16 bits: element size in words}.
enum PubSection { kDrvMb, kMfwMb, kGlobal, kPath, kPort, kFunc };
constexpr uint32_t kSectionDesc = 4;  // + 4 * section

// public_global fields.
constexpr uint32_t kGlobTemperature = 20, kGlobMfwVer = 24, kGlobBundle = 28, kGlobExtPhyUpgrade = 40;
// public_port fields.
constexpr uint32_t kPortLinkStatus = 4, kPortLfa = 532, kPortLinkChanges = 536, kPortTransceiver = 1432;

// link_status bits the board keeps live.
constexpr uint32_t kLinkUp = 1u << 0, kLinkSpeedMask = 0x1Eu, kLinkAnDone = 1u << 5,
                   kLinkPartnerMask = 0x1FE00u, kLinkRxPause = 1u << 21, kLinkTxPause = 1u << 22,
                   kLinkSignal = 1u << 23, kLinkFecMask = 7u << 27, kLinkFecFc = 1u << 27,
                   kLinkFecRs = 2u << 27;

// The runtime NVM_CFG1 follows the 8-byte nvm_cfg head {num_sections, sections_offset[0]}.
constexpr uint32_t kNvmCfgHead = 8;

// NVM_CFG1: 4240 bytes; sections global, 2 paths, 4 ports, 16 functions.
constexpr uint32_t kCfg1Size = 4240;
constexpr uint32_t kCfg1PortBase = 560, kCfg1PortSize = 600;
constexpr uint32_t kCfg1FuncBase = 2960, kCfg1FuncSize = 80;
static_assert(kCfg1FuncBase + 16 * kCfg1FuncSize == kCfg1Size, "NVM_CFG1 size");

// NVM start.
constexpr uint32_t kBootMagic = 0x669955AA;
constexpr uint32_t kDir1 = 0x2000, kDir2 = 0x3000, kFirstImage = 0x4000, kPage = 4096;

struct DirHead {
  int32_t seq;
  uint32_t num_images;
  uint32_t rsrv;
};
static_assert(sizeof(DirHead) == 12, "directory head");

struct DirEntry {
  uint32_t image_type;
  uint32_t nvm_start_addr;
  uint32_t len;  // bytes, the image's CRC word included
  uint32_t sram_start_addr;
  uint32_t sram_run_addr;
};
static_assert(sizeof(DirEntry) == 20, "directory entry");
constexpr uint32_t kMaxImages = 99;

// The header of a put-file of kind 2.
struct ImageHeader {
  uint32_t magic;
  uint32_t version;
  uint32_t type;
  uint32_t image_info;
  uint32_t start_addr;
  uint32_t run_addr;
  uint32_t byte_cnt;
  uint32_t image;
};
static_assert(sizeof(ImageHeader) == 32 && offsetof(ImageHeader, byte_cnt) == 24, "image header");

constexpr uint32_t kTypeNvmCfg1 = 10, kTypeDir1 = 12, kTypeDir2 = 19, kTypeDefaultCfg = 26;

// Put-file kinds.
constexpr uint32_t kKindMfw = 1, kKindImage = 2, kKindWbi = 3;

}  // namespace wire867
}  // namespace zvsim
