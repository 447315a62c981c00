// Driver-side records of the simulated storage drivers (channel callbacks and character-device
// ioctls). Packed, native byte order. Kept apart from the libraries' own copies on purpose, so
// an offset fault on either side shows up in the tests.
#pragma once

#include <stddef.h>
#include <stdint.h>

namespace zvsim {
namespace storwire {

#pragma pack(push, 1)

// Fixes the byte layout of the records that pass between a simulated storage driver and its
// callers: counts, host numbers, PCI identity, iSCSI and FC ports, sessions, targets, FCFs,
// statistics and SCSI commands. The fill functions of storage_model.h write the PCI, port,
// session, target, FCF and statistics records from one SPort. Reserved tails bring the larger
// records to round sizes such as 384, 512 and 1024 bytes. The assert after each record pins its
// size, and often some offsets, so an edit that moves a pinned field stops the build.
struct CountRec {
  int32_t hba_cnt;
  int32_t status;
};
static_assert(sizeof(CountRec) == 8, "count");

struct HostNoRec {
  uint64_t inst;
  uint32_t host_no;
  uint32_t status;
};
static_assert(sizeof(HostNoRec) == 16, "host number");

struct Hdr {
  uint32_t host_no;
  uint32_t status;
};
static_assert(sizeof(Hdr) == 8, "header");

struct Pci {
  uint16_t vendor_id, device_id, subvendor_id, subsystem_id;
  uint16_t domain_num, bus_num, device_num, function_num, revision, port_num;
  uint32_t pcie_speed, pcie_width, chip_rev_id;
  uint8_t reserved[32];
};
static_assert(sizeof(Pci) == 64 && offsetof(Pci, port_num) == 18 && offsetof(Pci, chip_rev_id) == 28, "pci");

// Comes first in both port records. Its 369 bytes are an odd count, so the fields after it are
// misaligned: wwnn of FcPort starts at byte 369. Reach them through the packed struct or memcpy,
// not through a plain uint64_t pointer.
struct Ident {
  char manufacturer[64];
  char model_name[32];
  char model_desc[128];
  char serial_num[32];
  char driver_version[32];
  char driver_date[32];
  char driver_name[16];
  uint8_t driver_loaded;
  char fw_version[32];
};
static_assert(sizeof(Ident) == 369, "identity");

struct IscsiPort {
  Ident id;
  char iqn[256];
  uint8_t mac[6];
  uint16_t ipv4_port;
  uint8_t is_dhcp;
  uint8_t ipv4addr[4];
  uint8_t subnet[4];
  uint8_t gateway[4];
  uint16_t ipv6_port;
  uint8_t ipv6addr[16];
  uint8_t ipv6_linklocal[16];
  uint8_t ipv6_router[16];
  uint8_t vlan_enabled;
  uint8_t vlan_priority;
  uint16_t port_state;
  uint16_t port_sup_speed;
  uint16_t port_speed;
  uint32_t session_cnt;
  uint32_t mtu;
  uint32_t vlan;
  uint32_t mfw_version;
  char hba_name[32];
  uint8_t reserved[16];
};
static_assert(sizeof(IscsiPort) == 768 && offsetof(IscsiPort, mac) == 625 &&
                  offsetof(IscsiPort, port_state) == 698 && offsetof(IscsiPort, session_cnt) == 704 &&
                  offsetof(IscsiPort, hba_name) == 720,
              "iSCSI port");

struct IscsiSess {
  uint32_t sess_num;
  uint64_t sess_unique;
  char init_iqn[256];
  uint16_t init_ipv4_port;
  uint8_t init_ipv4addr[4];
  uint16_t init_ipv6_port;
  uint8_t init_ipv6addr[16];
  uint8_t init_mac[6];
  char tgt_iqn[256];
  uint16_t tgt_ipv4_port;
  uint8_t tgt_ipv4addr[4];
  uint16_t tgt_ipv6_port;
  uint8_t tgt_ipv6addr[16];
  uint8_t tgt_mac[6];
  char isid[13];
  uint32_t state;
  uint64_t recovery_state;
  uint64_t old_recovery_state;
  // Read by position through the kW constants below. Slot i lies at byte 617 + 4 * i, so
  // kWInitialR2t = 25 is at 717, and kWMaxConns = 37 is the last slot.
  uint32_t words[38];  // tmf_active ... max_conns
  uint64_t nop_times[4];
  uint32_t tail[11];   // last_nooput_sn ... iscsi_cid
  uint8_t reserved[179];
};
static_assert(sizeof(IscsiSess) == 1024 && offsetof(IscsiSess, tgt_iqn) == 298 &&
                  offsetof(IscsiSess, isid) == 584 && offsetof(IscsiSess, state) == 597 &&
                  offsetof(IscsiSess, words) == 617 && offsetof(IscsiSess, tail) == 801,
              "iSCSI session");
// Positions in IscsiSess::words and ::tail.
enum { kWInitialR2t = 25, kWMaxR2t = 26, kWImmData = 27, kWFirstBurst = 28, kWMaxBurst = 29,
       kWPduInorder = 32, kWDataseqInorder = 33, kWErl = 34, kWNumActiveConn = 36, kWMaxConns = 37 };
// Positions in tail, not in words. kTIscsiCid = 10 is the last of its 11 slots, at byte 801 + 40 =
// 841.
enum { kTCid = 9, kTIscsiCid = 10 };

struct IscsiTgt {
  uint32_t scsi_bus_num;
  uint32_t scsi_tgt_num;
  char iqn[256];
  uint8_t mac[6];
  char isid[13];
  uint16_t ipv4_port;
  uint8_t ipv4addr[4];
  uint16_t ipv6_port;
  uint8_t ipv6addr[16];
  uint16_t port_type;
  uint32_t lun_count;
  uint8_t reserved[71];
};
static_assert(sizeof(IscsiTgt) == 384 && offsetof(IscsiTgt, ipv4_port) == 283 &&
                  offsetof(IscsiTgt, lun_count) == 309,
              "iSCSI target");

struct FcPort {
  Ident id;
  uint64_t wwnn;
  uint64_t wwpn;
  uint32_t portid;
  uint16_t port_type;
  uint32_t link_state;
  uint16_t port_sup_speed;
  uint16_t port_speed;
  uint8_t mac[6];
  uint32_t tgt_cnt, fcf_cnt, mtu, vlan, npiv_count, npiv_index;
  // The name therefore starts at rest + 4 in the newer layout and at rest + 0 in the older one.
  // Both sides must agree on the layout beforehand; fillFcPort takes it as its newerLayout
  // argument.
  uint8_t rest[83];  // newer: mfw_version, hba_name[32] at 433; older: hba_name[32] at 429
};
static_assert(sizeof(FcPort) == 512 && offsetof(FcPort, link_state) == 391 &&
                  offsetof(FcPort, tgt_cnt) == 405 && offsetof(FcPort, rest) == 429,
              "FC port");

struct FcStats {
  uint64_t c[30];
  uint64_t reserved[34];
};
static_assert(sizeof(FcStats) == 512, "FC stats");

struct FcTgt {
  uint32_t scsi_bus_num;
  uint32_t scsi_tgt_num;
  uint64_t wwnn;
  uint64_t wwpn;
  uint32_t portid;
  uint16_t port_state;
  uint8_t reserved[34];
};
static_assert(sizeof(FcTgt) == 64 && offsetof(FcTgt, port_state) == 28, "FC target");

struct Fcf {
  uint32_t fcf_num;
  uint64_t switch_name;
  uint64_t fabric_name;
  uint32_t fc_map;
  uint16_t vfid;
  uint8_t fcf_mac[6];
  uint8_t fcoe_mac[6];
  uint8_t flogi_sent;
  uint8_t priority;
  uint16_t flags;
  uint32_t ka_timeout;
  uint8_t fcf_selected;
  uint8_t reserved[17];
};
static_assert(sizeof(Fcf) == 64 && offsetof(Fcf, fcf_mac) == 26 && offsetof(Fcf, ka_timeout) == 42, "FCF");

constexpr uint32_t kInlineData = 262144;

// The 292 bytes before data match the head of ScsiAddr field for field, so a change to one head
// has to be made in the other. With its buffer the record takes 292 + 262144 = 262436 bytes, which
// is a lot for a thread's stack.
struct ScsiInline {
  uint32_t lun_ext, tgt, lun;
  uint8_t direction;
  uint8_t cdb_len;
  uint8_t cdb[16];
  uint16_t sense_len;
  uint8_t sense[256];
  uint32_t data_len;
  uint8_t data[kInlineData];
};
static_assert(sizeof(ScsiInline) == 262436 && offsetof(ScsiInline, data) == 292, "inline SCSI");

struct ScsiAddr {
  uint32_t lun_ext, tgt, lun;
  uint8_t direction;
  uint8_t cdb_len;
  uint8_t cdb[16];
  uint16_t sense_len;
  uint8_t sense[256];
  uint32_t data_len;
  // Sits where ScsiInline has its first data byte. A 64-bit integer instead of a pointer keeps the
  // record at 320 bytes for 32-bit and 64-bit callers alike.
  uint64_t data_addr;
  uint8_t reserved[20];
};
static_assert(sizeof(ScsiAddr) == 320 && offsetof(ScsiAddr, data_addr) == 292, "addressed SCSI");

struct IoHdr {
  char signature[8];
  uint16_t addrmode;
  uint16_t version;
  uint16_t subcode;
  // Starts at byte 14, right after the three 16-bit fields. Without the packing it would move to
  // 16 and push hbaselect and the address off their places.
  uint32_t status;
  uint16_t hbaselect;
  uint64_t ioctlstructaddr;
  uint8_t reserved3[36];
};
static_assert(sizeof(IoHdr) == 64 && offsetof(IoHdr, hbaselect) == 18 &&
                  offsetof(IoHdr, ioctlstructaddr) == 20,
              "ioctl header");

#pragma pack(pop)

}  // namespace storwire
}  // namespace zvsim
