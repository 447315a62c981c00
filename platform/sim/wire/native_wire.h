// Driver-side records of the native NIC drivers' management APIs (kpnentv, vbre3).
// Packed, native byte order. Defined here on purpose apart from the library's own copies,
// so that an offset fault on either side shows up in the tests.
#pragma once

#include <stddef.h>
#include <stdint.h>

namespace zvsim {
namespace wire {

#pragma pack(push, 1)

// Generic command record (callback 16), both drivers.
struct MgmtData {
  uint32_t cmd;
  uint32_t hwfn;
  uint64_t off;
  uint32_t size;
  uint32_t rv;
  // Covers bytes 24 to 87, with ptr directly after it, so a payload longer than 64 bytes would run
  // into the pointer. The largest inline payload defined below, Vb3Ring, takes 32.
  uint8_t u[64];
  uint64_t ptr;
};
static_assert(sizeof(MgmtData) == 96, "generic record");
static_assert(offsetof(MgmtData, off) == 8 && offsetof(MgmtData, size) == 16 &&
                  offsetof(MgmtData, rv) == 20 && offsetof(MgmtData, u) == 24 &&
                  offsetof(MgmtData, ptr) == 88,
              "generic record offsets");

// NVM mailbox record (callback 23), both drivers.
struct NvmData {
  uint32_t cmd;
  uint32_t param_offset;
  uint32_t param_size;
  uint32_t param;
  uint32_t mcp_resp;
  uint32_t mcp_param;
  uint32_t txn_size;
  uint32_t rv;
  uint32_t unused;
  // Nine 32-bit words come before it, which puts it at byte 36. Natural alignment would move it to
  // 40 and grow the record from 44 to 48 bytes, so the packing matters here.
  uint64_t buf;
};
static_assert(sizeof(NvmData) == 44, "nvm record");
static_assert(offsetof(NvmData, mcp_resp) == 16 && offsetof(NvmData, txn_size) == 24 &&
                  offsetof(NvmData, rv) == 28 && offsetof(NvmData, buf) == 36,
              "nvm record offsets");

struct KpnModuleData {
  char drv_name[32];
  char drv_version[32];
  char fw_version[32];
  char pci_bus_info[32];
  uint32_t nvm_size;
};
static_assert(sizeof(KpnModuleData) == 132, "kpnentv module record");
static_assert(offsetof(KpnModuleData, pci_bus_info) == 96 &&
                  offsetof(KpnModuleData, nvm_size) == 128,
              "kpnentv module offsets");

// The first 132 bytes equal KpnModuleData; only vmkapi is added at the end. Code that handles both
// drivers can share that front part but must copy the length that belongs to the driver.
struct Vb3ModuleData {
  char drv_name[32];
  char drv_version[32];
  char fw_version[32];
  char pci_bus_info[32];
  uint32_t nvm_size;
  uint32_t vmkapi;
};
static_assert(sizeof(Vb3ModuleData) == 136, "vbre3 module record");
static_assert(offsetof(Vb3ModuleData, vmkapi) == 132, "vbre3 module offsets");

// kpnentv instance information: N modes (16 in the older form, 64 in the newer).
template <int N>
struct KpnInstanceInfo {
  uint8_t MAC[8];  // 6-byte address, 2 pad bytes
  uint32_t MTU;
  uint16_t link_speed;
  uint8_t link_status;
  uint8_t duplexity;
  uint8_t port_type;
  uint32_t supportedCableTypes;
  uint8_t phy_addr;
  uint8_t transceiver_type;
  uint8_t autonegotiationSupported;
  uint8_t autonegotiation;
  // Everything before the array has the same offset in both forms; the two bytes after it move
  // with N. The array starts at 25, so its size byte is at 25 + 4 * 16 = 89 in the older form and
  // at 25 + 4 * 64 = 281 in the newer. Writing the newer record into a buffer meant for the older
  // one would overrun it by 283 - 91 = 192 bytes.
  uint32_t supportedModesArray[N];
  uint8_t supportedModesArraySize;
  uint8_t npar_mode;
};
using KpnInstanceInfo20 = KpnInstanceInfo<16>;
using KpnInstanceInfo24 = KpnInstanceInfo<64>;
static_assert(sizeof(KpnInstanceInfo20) == 91, "kpnentv instance record");
static_assert(sizeof(KpnInstanceInfo24) == 283, "kpnentv instance record, newer hosts");
static_assert(offsetof(KpnInstanceInfo20, MTU) == 8 && offsetof(KpnInstanceInfo20, link_speed) == 12 &&
                  offsetof(KpnInstanceInfo20, supportedCableTypes) == 17 &&
                  offsetof(KpnInstanceInfo20, phy_addr) == 21 &&
                  offsetof(KpnInstanceInfo20, supportedModesArray) == 25 &&
                  offsetof(KpnInstanceInfo20, supportedModesArraySize) == 89 &&
                  offsetof(KpnInstanceInfo20, npar_mode) == 90,
              "kpnentv instance offsets");
static_assert(offsetof(KpnInstanceInfo24, supportedModesArraySize) == 281 &&
                  offsetof(KpnInstanceInfo24, npar_mode) == 282,
              "kpnentv instance offsets, newer hosts");

// Has the same fields as the 64-mode KpnInstanceInfo, but the address takes 6 bytes with no
// padding. Each later field therefore lies two bytes earlier, MTU at 6 instead of 8 for example,
// and one record cannot be cast to the other.
struct Vb3InstanceInfo {
  uint8_t MAC[6];
  uint32_t MTU;
  uint16_t link_speed;
  uint8_t link_status;
  uint8_t duplexity;
  uint8_t port_type;
  uint32_t supportedCableTypes;
  uint8_t phy_addr;
  uint8_t transceiver_type;
  uint8_t autonegotiationSupported;
  uint8_t autonegotiation;
  uint32_t supportedModesArray[64];
  uint8_t supportedModesArraySize;
  uint8_t npar_mode;
};
static_assert(sizeof(Vb3InstanceInfo) == 281, "vbre3 instance record");
static_assert(offsetof(Vb3InstanceInfo, MTU) == 6 && offsetof(Vb3InstanceInfo, link_speed) == 10 &&
                  offsetof(Vb3InstanceInfo, supportedCableTypes) == 15 &&
                  offsetof(Vb3InstanceInfo, phy_addr) == 19 &&
                  offsetof(Vb3InstanceInfo, supportedModesArray) == 23 &&
                  offsetof(Vb3InstanceInfo, supportedModesArraySize) == 279 &&
                  offsetof(Vb3InstanceInfo, npar_mode) == 280,
              "vbre3 instance offsets");

// Head of the statistics records (callback 21); the per-queue blocks follow.
struct StatsHead {
  // The order of the names is the wire order, and the asserts check only the total of 26 counters.
  // Swapping two names would still build but would report the wrong counters.
  uint64_t rxPkts, txPkts, rxBytes, txBytes, rxErrors, txErrors, rxDrops, txDrops;
  uint64_t rxMulticastPkts, rxBroadcastPkts, txMulticastPkts, txBroadcastPkts, collisions;
  uint64_t rxLengthErrors, rxOverflowErrors, rxCRCErrors, rxFrameAlignErrors, rxFifoErrors;
  uint64_t rxMissErrors, txAbortedErrors, txCarrierErrors, txFifoErrors, txHeartbeatErrors;
  uint64_t txWindowErrors, num_fp_queues, num_tc;
};
static_assert(sizeof(StatsHead) == 26 * 8, "statistics head");
// The head's 208 bytes plus 12 blocks of 3296 bytes: 208 + 39552 = 39760. The vbre3 blocks are 64
// bytes shorter, giving 208 + 12 * 3232 = 38992, so a block offset must use the stride of its own
// driver.
constexpr uint32_t kKpnStatsSize = 39760;
constexpr uint32_t kVb3StatsSize = 38992;
static_assert(kKpnStatsSize == sizeof(StatsHead) + 12 * 3296, "kpnentv statistics size");
static_assert(kVb3StatsSize == sizeof(StatsHead) + 12 * 3232, "vbre3 statistics size");

// rv follows ten single bytes and so starts at 22, which is not a multiple of 4.
struct KpnPfData {
  uint32_t pfid;
  uint32_t min_bw;
  uint32_t max_bw;
  uint8_t mac_addr[6];
  uint8_t max_num_vf;
  uint8_t enabled;
  uint8_t sriov_enabled;
  uint8_t type;
  uint32_t rv;
};
static_assert(sizeof(KpnPfData) == 26 && offsetof(KpnPfData, rv) == 22, "kpnentv pf record");

// Stops where KpnPfData has its rv. There is no room for a status here, and writing one at byte 22
// would go past the end of the record.
struct Vb3PfData {
  uint32_t pfid;
  uint32_t min_bw;
  uint32_t max_bw;
  uint8_t mac_addr[6];
  uint8_t max_num_vf;
  uint8_t enabled;
  uint8_t sriov_enabled;
  uint8_t type;
};
static_assert(sizeof(Vb3PfData) == 22 && offsetof(Vb3PfData, type) == 21, "vbre3 pf record");

// The lone entity_id byte puts flags at 3, data at 5 and len at 9. In an array the records follow
// each other every 13 bytes, so most of them start misaligned.
struct KpnNvmCfgParam {
  uint16_t option_id;
  uint8_t entity_id;
  uint16_t flags;
  uint32_t data;
  uint32_t len;
};
static_assert(sizeof(KpnNvmCfgParam) == 13 && offsetof(KpnNvmCfgParam, flags) == 3 &&
                  offsetof(KpnNvmCfgParam, data) == 5 && offsetof(KpnNvmCfgParam, len) == 9,
              "option record");

// Seven 32-bit words put buf at byte 28; natural alignment would move it to 32 and make the record
// 40 bytes long.
struct KpnSfpData {
  uint32_t cmd;
  uint32_t offset;
  uint32_t size;
  uint32_t addr;
  uint32_t port;
  uint32_t rv;
  uint32_t sub_cmd;
  uint64_t buf;
};
static_assert(sizeof(KpnSfpData) == 36 && offsetof(KpnSfpData, sub_cmd) == 24 &&
                  offsetof(KpnSfpData, buf) == 28,
              "transceiver record");

struct KpnRdmaInfo {
  uint32_t mtu;
  char dev_name[16];
};
static_assert(sizeof(KpnRdmaInfo) == 20, "rdma info");

struct KpnFecParam {
  uint32_t fec_active;
  uint32_t fec;
  uint32_t reserved;
};
static_assert(sizeof(KpnFecParam) == 12, "fec record");

struct KpnRdmaStats {
  uint64_t counters[27];
  uint64_t reserved[8];
};
static_assert(sizeof(KpnRdmaStats) == 280, "rdma statistics");

// Its fields fall on their natural boundaries, so packing changes nothing in this one.
struct Vb3PhyData {
  uint32_t phy_id;
  uint16_t reg_num;
  uint16_t val_in;
  uint16_t val_out;
  uint16_t magic;
  uint32_t rv;
};
static_assert(sizeof(Vb3PhyData) == 16 && offsetof(Vb3PhyData, val_out) == 8 &&
                  offsetof(Vb3PhyData, rv) == 12,
              "phy record");

// Inline payloads of the vbre3 parameter commands.
struct Vb3Pause {
  // The pad byte fills the first word, so the two advertisement words start at 4 and 8.
  uint8_t autoNegotiate, rxPauseEnabled, txPauseEnabled, pad;
  uint32_t localDeviceAdvertise;
  uint32_t linkPartnerAdvertise;
};
static_assert(sizeof(Vb3Pause) == 12 && offsetof(Vb3Pause, localDeviceAdvertise) == 4, "pause");

struct Vb3Wol {
  uint32_t supported;
  uint32_t enabled;
  uint8_t secureONPassword[16];
};
static_assert(sizeof(Vb3Wol) == 24, "wol");

// Four limits, then the four current values in the same order, so a current value lies 16 bytes
// after its limit: txMaxPending at 12, txPending at 28.
struct Vb3Ring {
  uint32_t rxMaxPending, rxMiniMaxPending, rxJumboMaxPending, txMaxPending;
  uint32_t rxPending, rxMiniPending, rxJumboPending, txPending;
};
static_assert(sizeof(Vb3Ring) == 32, "ring");

#pragma pack(pop)

// Record sizes of the DCBX answers.
constexpr uint32_t kDcbxGetSize = 1128;
// Smaller than kDcbxGetSize by 484 bytes, so a buffer of this size cannot take an answer of the
// other.
constexpr uint32_t kKpnDcbxSize = 644;

// Mailbox codes.
constexpr uint32_t kNvmRead = 0x50000;
constexpr uint32_t kNvmWrite = 0x60000;
constexpr uint32_t kPutFileBegin = 0x10000;
constexpr uint32_t kPutFileData = 0x20000;
constexpr uint32_t kPhyData = 0x2A0000;
// Has the same value as kPutFileBegin. Requests and answers are separate sets of codes, so a
// number has a meaning only together with the field it was read from.
constexpr uint32_t kMcpOk = 0x10000;
constexpr uint32_t kMcpAccepted = 0x400000;
constexpr uint32_t kMcpRefused = 0x200000;
constexpr uint32_t kSfpMailbox = 0x160000;

}  // namespace wire
}  // namespace zvsim
