// Driver-side records of the legacy NIC drivers' private request (SIOCDEVPRIVATE).
// The ethtool and MII records are the standard Linux ones (<linux/ethtool.h>, <linux/mii.h>).
#pragma once

#include <stddef.h>
#include <stdint.h>

namespace zvsim {
namespace wire {

constexpr unsigned long kSiocDevPrivate = 0x89F0;
constexpr unsigned long kSiocNice = 0x89F7;

#pragma pack(push, 1)

struct PrivRegReq {
  uint32_t reg_offset;
  uint32_t reg_value;
  uint32_t reg_access_type;  // 0 chip register, 1 PCI configuration
};
static_assert(sizeof(PrivRegReq) == 12, "register request");

struct PrivNicParam {
  uint32_t version;
  uint32_t mtu;
  uint8_t current_mac_addr[8];
};
static_assert(sizeof(PrivNicParam) == 16, "nic param");

struct PrivLldpGet {
  uint32_t ver_num;
  uint32_t config_lldp_params[6];
  uint32_t reserved[20];
  uint32_t admin_status;
  uint32_t remote_chassis_id[4];
  uint32_t remote_port_id[4];
  uint32_t local_chassis_id[2];
  uint32_t local_port_id[2];
};
static_assert(sizeof(PrivLldpGet) == 160 && offsetof(PrivLldpGet, admin_status) == 108 &&
                  offsetof(PrivLldpGet, local_port_id) == 152,
              "lldp record");

constexpr uint32_t kDcbxConfigOffset = 12;
constexpr uint32_t kDcbxConfigSize = 252;
constexpr uint32_t kDcbxSetSize = 264;

struct PrivSelfTest {
  uint32_t cmd;
  uint32_t flags;
  uint32_t reserved;
  uint32_t len;
  uint64_t data[16];
};
static_assert(sizeof(PrivSelfTest) == 144 && offsetof(PrivSelfTest, data) == 16, "self-test");

// The old diagnostic request of the Harrow3 driver obc6830 (0x89F7), carried inside the 40-byte
// interface request after its 16-byte name: the command, four zero bytes, 16 data bytes.
struct NiceReq {
  char name[16];
  uint32_t cmd;
  uint32_t zero;
  uint8_t data[16];
};
static_assert(sizeof(NiceReq) == 40 && offsetof(NiceReq, data) == 24, "nice request");

struct PrivReq {
  uint32_t cmd;
  uint8_t cmd_req[1128];
};
static_assert(sizeof(PrivReq) == 1132 && offsetof(PrivReq, cmd_req) == 4, "private request");

#pragma pack(pop)

// Private commands.
enum : uint32_t {
  kPrivEnable = 1,
  kPrivDisable = 2,
  kPrivRegRead = 3,
  kPrivRegWrite = 4,
  kPrivGetNicParam = 5,
  kPrivGetNicStatus = 6,
  kPrivPciCfgRead = 7,
  kPrivGetLldp = 9,
  kPrivGetDcbx = 10,
  kPrivSetDcbx = 11,
  kPrivSelfTest = 12,
};

}  // namespace wire
}  // namespace zvsim
